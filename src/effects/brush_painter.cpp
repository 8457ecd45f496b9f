// The brush-stroke painter: dabs that take the mean colour of the similar pixels under the brush.
#include "effects/brush_painter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "color/colour_manage.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"

namespace {

struct BrushPass {
  int half;   // g: half the dab's side and the grid step
  int limit;  // squared colour distance below which a pixel joins the dab
};
constexpr BrushPass kPasses[3] = {{32, 12288}, {16, 6912}, {8, 3072}};

struct DetailBand {
  int low;   // inclusive
  int high;  // exclusive
};
constexpr DetailBand kBandsOfThree[3] = {{0, 128}, {96, 208}, {176, 256}};
constexpr DetailBand kBandsOfTwo[2] = {{0, 160}, {128, 256}};

inline int ClampField(int v) { return v < 0 ? 0 : (v > 1023 ? 1023 : v); }

// The dab's paint: the mean lifted in the mid-tones (at most 32, at 512) and its chroma by 9/8.
uint32_t PaintColour(int meanL, int meanA, int meanB) {
  const int L = meanL + (((512 - std::abs(meanL - 512)) * meanL) >> 13);
  return LabPixel(ClampField(L), ClampField(meanA + (meanA >> 3) + 512), ClampField(meanB + (meanB >> 3) + 512));
}

}  // namespace

void PaintBrushStrokes(CImageEx& entry, CVelloraImg& engine, int passes) {
  RefreshBaseLayer(engine, entry.LevelTag);
  const CImageEx& base = engine.BaseLayer;
  entry.CopyFrom(base);
  if (entry.IsNull() || entry.GetBPP() != 32) return;

  const int w4 = entry.GetWidth() & ~3;
  const int h4 = entry.GetHeight() & ~3;
  const int passCount = passes >= 3 ? 3 : 2;
  const DetailBand* bands = passCount == 3 ? kBandsOfThree : kBandsOfTwo;
  const CImageEx& map = engine.DetailMap;
  const bool haveMap = !map.IsNull() && map.GetBPP() == 8;
  const int scale = engine.MapScale > 0 ? engine.MapScale : 1;
  // Both images are one geometry (a block copy), so one word offset addresses a pixel in either.
  const ptrdiff_t stride = base.GetPitch() / 4;
  const uint32_t* baseTop = base.Row32(0);
  uint32_t* entryTop = entry.Row32(0);
  CRandom& random = engine.Random;

  std::vector<ptrdiff_t> footprint;  // offsets from the dab's top-left pixel where the brush is above 127
  std::vector<ptrdiff_t> accepted;
  for (int pass = 0; pass < passCount; ++pass) {
    const int g = kPasses[pass].half;
    const int limit = kPasses[pass].limit;
    const DetailBand band = bands[pass];
    const CImageEx& brush = engine.Brushes[pass];
    footprint.clear();
    // A brush smaller than the dab paints nothing; the cells still draw their numbers.
    if (!brush.IsNull() && brush.GetBPP() == 8 && brush.GetWidth() >= 2 * g && brush.GetHeight() >= 2 * g) {
      for (int dy = 0; dy < 2 * g; ++dy) {
        const uint8_t* b = brush.Row(dy);
        for (int dx = 0; dx < 2 * g; ++dx)
          if (b[dx] > 127) footprint.push_back(dy * stride + dx);
      }
    }

    for (int y0 = g; y0 < h4; y0 += g) {
      for (int x0 = g; x0 < w4; x0 += g) {
        const int cy = y0 - g / 2 + random.Next() % g;
        if (cy >= h4) continue;
        const int cx = x0 - g / 2 + random.Next() % g;
        if (!(cx < w4 && cx - g >= 0 && cy - g >= 0 && cx + g <= w4 && cy + g <= h4)) continue;
        int d = 0;
        if (haveMap) {
          const int mx = std::min(cx / scale, map.GetWidth() - 1);
          const int my = std::min(cy / scale, map.GetHeight() - 1);
          d = map.Row(my)[mx];
        }
        if (d < band.low || d >= band.high) continue;

        const uint32_t c = base.Row32(cy)[cx];
        const int cL = LabL(c), cA = LabA(c), cB = LabB(c);
        const ptrdiff_t origin = (cy - g) * stride + (cx - g);
        const uint32_t* from = baseTop + origin;
        accepted.clear();
        int sumL = 0, sumA = 0, sumB = 0;
        for (const ptrdiff_t at : footprint) {
          const uint32_t v = from[at];
          const int dL = LabL(v) - cL, dA = LabA(v) - cA, dB = LabB(v) - cB;
          if (dL * dL + dA * dA + dB * dB >= limit) continue;
          accepted.push_back(at);
          sumL += LabL(v);
          sumA += LabA(v) - 512;
          sumB += LabB(v) - 512;
        }
        if (accepted.empty()) continue;
        const int n = static_cast<int>(accepted.size());
        const uint32_t paint = PaintColour(sumL / n, sumA / n, sumB / n);
        uint32_t* to = entryTop + origin;
        for (const ptrdiff_t at : accepted) to[at] = paint;
      }
    }
  }
}
