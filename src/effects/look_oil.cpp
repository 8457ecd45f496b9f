// The oil-painting look: the base layer repainted with three brush passes, on paper grain.
#include "effects/brush_painter.h"
#include "effects/looks.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"

void RenderOil(CImageEx& entry, const LookParams& params, CVelloraImg& engine) {
  RefreshBaseLayer(engine, params);
  PaintBrushStrokes(entry, params, engine, 3);
  ApplyTexture(entry, GetTexture(0, entry, engine));
}
