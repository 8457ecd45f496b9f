// The colour-pencil look: a three-pass brush painting whitened along the hatching where detail is low.
#include <algorithm>
#include <cstdint>

#include "color/colour_manage.h"
#include "effects/brush_painter.h"
#include "effects/looks.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "platform/thread_team.h"

void RenderColourPencil(CImageEx& entry, const LookParams& params, CVelloraImg& engine) {
  RefreshBaseLayer(engine, params);
  PaintBrushStrokes(entry, params, engine, 3);
  if (entry.IsNull() || entry.GetBPP() != 32) return;
  const int w = entry.GetWidth();
  const int h = entry.GetHeight();
  const CImageEx& hatching = GetTexture(1, entry, engine);
  CImageEx detail;
  ResizeTo(engine.DetailMap, detail, w, h, 8);
  const bool haveDetail = !detail.IsNull() && detail.GetBPP() == 8 && detail.GetWidth() == w && detail.GetHeight() == h;
  const bool haveHatching = !hatching.IsNull() && hatching.GetBPP() == 8;
  const int tw = haveHatching ? hatching.GetWidth() : 0;
  const int th = haveHatching ? hatching.GetHeight() : 0;
  // The paper shows through wherever the painting is darker than offset - detail; vivid lowers that
  // floor from about L* 44 to L* 31, so the shadows stay drawn.
  const int offset = params.rendering == Rendering::Vivid ? 384 : 512;

  ParallelRows(1, h - 1, 4, int64_t(w) * h * 4, [&](int y) {
    uint32_t* p = entry.Row32(y);
    if (w >= 2) p[0] = p[1];
    const uint8_t* t = y < th ? hatching.Row(y) : nullptr;
    const uint8_t* d = haveDetail ? detail.Row(y) : nullptr;
    for (int x = 0; x < w; ++x) {
      const int L = LabL(p[x]);
      // Missing hatching counts as 128 and a missing detail map as 0 (no detail).
      const int tv = (t != nullptr && x < tw) ? t[x] : 128;
      const int v = ((tv * L) >> 8) - (d != nullptr ? d[x] : 0) + offset;
      if (v <= L) continue;
      if (v > 1023)
        p[x] = LabPixel(1023, 512, 512);
      else if (v > 768)
        p[x] = LabPixel(v, 512, 512);
      else
        p[x] = (static_cast<uint32_t>(v) << 20) | (p[x] & 0xFFFFFu);
    }
    if (w >= 2) p[w - 1] = p[w - 2];
  });
  if (h >= 2) {
    std::copy_n(entry.Row32(1), w, entry.Row32(0));
    std::copy_n(entry.Row32(h - 2), w, entry.Row32(h - 1));
  }
}
