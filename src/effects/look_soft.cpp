// The soft look: the painterly base layer on paper grain.
#include "effects/looks.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"

void RenderSoft(CImageEx& entry, const LookParams& params, CVelloraImg& engine) {
  RefreshBaseLayer(engine, params);
  entry.CopyFrom(engine.BaseLayer);
  ApplyTexture(entry, GetTexture(0, entry, engine));
}
