// The oil-painting look: the base layer repainted with three brush passes, on paper grain.
#include "effects/brush_painter.h"
#include "effects/looks.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"

void RenderOil(CImageEx& entry, CVelloraImg& engine) {
  RefreshBaseLayer(engine, entry.LevelTag, IsVivid(entry));
  PaintBrushStrokes(entry, engine, 3);
  ApplyTexture(entry, GetTexture(0, entry, engine));
}
