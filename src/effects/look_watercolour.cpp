// The watercolour look: a light two-pass brush painting with grainy, broken lines, on paper grain.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "color/colour_manage.h"
#include "effects/brush_painter.h"
#include "effects/looks.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"
#include "image/work_scale.h"

void RenderWatercolour(CImageEx& entry, const LookParams& params, CVelloraImg& engine) {
  RefreshBaseLayer(engine, params);
  RefreshLineLayer(engine, params.level);
  PaintBrushStrokes(entry, params, engine, 2);
  if (entry.IsNull() || entry.GetBPP() != 32) return;

  const CImageEx& lines = engine.LineLayer;
  const bool haveLines = !lines.IsNull() && lines.GetBPP() == 32;
  const int w = entry.GetWidth();
  const int h = entry.GetHeight();
  const int lw = haveLines ? std::min(w, lines.GetWidth()) : 0;
  const int lh = haveLines ? std::min(h, lines.GetHeight()) : 0;
  // Vivid lightens the painting by half as much, so that the colours keep their depth under the lines.
  const int lift = params.rendering == Rendering::Vivid ? 64 : 128;
  CRandom& random = engine.Random;
  // The grain of the lines is one pixel at 800; a larger picture decides per square of the pixels
  // that one pixel there covers, drawing at the first candidate of the square.
  const int grain = ScaledLength(1, std::max(w, h));
  std::vector<int8_t> drawn(static_cast<size_t>(w / grain + 1), -1);
  // One sequential pass, top row first: the lines draw from the shared generator in pixel order.
  for (int y = 0; y < h; ++y) {
    if (y % grain == 0) std::fill(drawn.begin(), drawn.end(), int8_t{-1});
    uint32_t* p = entry.Row32(y);
    const uint32_t* m = y < lh ? lines.Row32(y) : nullptr;
    for (int x = 0; x < w; ++x) {
      const int L = std::min(1023, LabL(p[x]) + lift);
      p[x] = (static_cast<uint32_t>(L) << 20) | (p[x] & 0xFFFFFu);
      if (m == nullptr || x >= lw) continue;
      int c = 1023 - LabL(m[x]);
      if (c < 384)
        c = 384;
      else if (c > 896)
        c = 1023;
      if (c >= L) continue;
      if (grain == 1) {
        if ((random.Next() & 1) == 0) continue;
      } else {
        int8_t& odd = drawn[static_cast<size_t>(x / grain)];
        if (odd < 0) odd = static_cast<int8_t>(random.Next() & 1);
        if (odd == 0) continue;
      }
      p[x] = LabPixel(c, ((LabA(m[x]) - 512) >> 2) + 512, ((LabB(m[x]) - 512) >> 2) + 512);
    }
  }
  ApplyTexture(entry, GetTexture(0, entry, engine));
}
