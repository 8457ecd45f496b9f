// The brush-stroke painter: dabs that take the mean colour of the similar pixels under the brush.
#include "effects/brush_painter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "color/colour_manage.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"
#include "image/work_scale.h"
#include "image/geometry.h"
#include "platform/thread_team.h"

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

// The brush of one pass as offsets from the dab's top-left pixel where its byte is above 127, row
// by row; rowStart[dy] is the first offset of row dy and rowStart[2g] the count.
struct Footprint {
  std::vector<ptrdiff_t> offsets;
  std::vector<int> rowStart;
  int words = 0;  // 64-bit words of one dab's flag mask
};

// One accepted cell in draw order, then its paint once the flags are known.
struct Dab {
  int pass;
  int cx, cy;
  size_t maskAt;  // first word of its flags in the shared mask store
  uint32_t paint = 0;
  bool paints = false;
};

}  // namespace

void PaintBrushStrokes(CImageEx& entry, const LookParams& params, CVelloraImg& engine, int passes) {
  RefreshBaseLayer(engine, params);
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

  // Above 800 pixels the dabs and their grid grow with the picture, each brush fitted afresh from
  // the large one so that the streaks keep their shape.
  const int side = LongerSide(entry);
  int halves[3];
  CImageEx scaledBrushes[3];
  for (int pass = 0; pass < passCount; ++pass) {
    halves[pass] = ScaledLength(kPasses[pass].half, side);
    if (halves[pass] != kPasses[pass].half && !engine.Brushes[0].IsNull())
      ResizeToFit(engine.Brushes[0], 2 * halves[pass], scaledBrushes[pass], 8);
  }

  Footprint footprints[3];
  for (int pass = 0; pass < passCount; ++pass) {
    const int g = halves[pass];
    const CImageEx& brush = scaledBrushes[pass].IsNull() ? engine.Brushes[pass] : scaledBrushes[pass];
    Footprint& f = footprints[pass];
    f.rowStart.assign(2 * g + 1, 0);
    // A brush smaller than the dab paints nothing; the cells still draw their numbers.
    const bool usable = !brush.IsNull() && brush.GetBPP() == 8 && brush.GetWidth() >= 2 * g && brush.GetHeight() >= 2 * g;
    for (int dy = 0; dy < 2 * g; ++dy) {
      f.rowStart[dy] = static_cast<int>(f.offsets.size());
      if (!usable) continue;
      const uint8_t* b = brush.Row(dy);
      for (int dx = 0; dx < 2 * g; ++dx)
        if (b[dx] > 127) f.offsets.push_back(dy * stride + dx);
    }
    f.rowStart[2 * g] = static_cast<int>(f.offsets.size());
    f.words = static_cast<int>((f.offsets.size() + 63) / 64);
  }

  // A dab's test and means read only the base layer, never the entry, so dabs do not depend on one
  // another: the grid is walked first, in draw order, which keeps the generator's sequence; the
  // dabs are then measured in parallel, and painted last in that same order.
  std::vector<Dab> dabs;
  size_t maskWords = 0;
  for (int pass = 0; pass < passCount; ++pass) {
    const int g = halves[pass];
    const DetailBand band = bands[pass];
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
        if (footprints[pass].offsets.empty()) continue;
        dabs.push_back(Dab{pass, cx, cy, maskWords});
        maskWords += footprints[pass].words;
      }
    }
  }
  if (dabs.empty()) return;

  std::vector<uint64_t> masks(maskWords, 0);
  const int dabCount = static_cast<int>(dabs.size());
  ParallelRows(0, dabCount, 16, int64_t(maskWords) * 128, [&](int i) {
    Dab& dab = dabs[i];
    const int g = halves[dab.pass];
    const int limit = kPasses[dab.pass].limit;
    const std::vector<ptrdiff_t>& offsets = footprints[dab.pass].offsets;
    uint64_t* mask = masks.data() + dab.maskAt;
    const uint32_t c = base.Row32(dab.cy)[dab.cx];
    const int cL = LabL(c), cA = LabA(c), cB = LabB(c);
    const uint32_t* from = baseTop + (dab.cy - g) * stride + (dab.cx - g);
    int n = 0, sumL = 0, sumA = 0, sumB = 0;
    const int count = static_cast<int>(offsets.size());
    for (int k = 0; k < count; ++k) {
      const uint32_t v = from[offsets[k]];
      const int dL = LabL(v) - cL, dA = LabA(v) - cA, dB = LabB(v) - cB;
      if (dL * dL + dA * dA + dB * dB >= limit) continue;
      mask[k >> 6] |= uint64_t{1} << (k & 63);
      ++n;
      sumL += LabL(v);
      sumA += LabA(v) - 512;
      sumB += LabB(v) - 512;
    }
    if (n == 0) return;
    dab.paint = PaintColour(sumL / n, sumA / n, sumB / n);
    dab.paints = true;
  });

  // Each band of rows replays every dab in order but writes only its own rows, so every pixel
  // sees the same sequence of writes as in one sequential pass and the last dab wins as there.
  constexpr int kBandRows = 8;
  const int bandCount = (h4 + kBandRows - 1) / kBandRows;
  const int64_t bandWork = int64_t(bandCount) * dabCount + int64_t(maskWords) * 64;
  ParallelRows(0, bandCount, 1, bandWork, [&](int bandIndex) {
    const int ya = bandIndex * kBandRows;
    const int yb = std::min(h4, ya + kBandRows);
    for (const Dab& dab : dabs) {
      if (!dab.paints) continue;
      const int g = halves[dab.pass];
      const int top = dab.cy - g;
      if (top >= yb || top + 2 * g <= ya) continue;
      const Footprint& f = footprints[dab.pass];
      const uint64_t* mask = masks.data() + dab.maskAt;
      uint32_t* to = entryTop + top * stride + (dab.cx - g);
      // The brush's rows are consecutive runs of offsets, so the band's rows are one run of flags.
      const int kBegin = f.rowStart[std::max(0, ya - top)];
      const int kEnd = f.rowStart[std::min(2 * g, yb - top)];
      for (int word = kBegin >> 6; word << 6 < kEnd; ++word) {
        uint64_t bits = mask[word];
        const int first = word << 6;
        if (first < kBegin) bits &= ~uint64_t{0} << (kBegin - first);
        if (kEnd - first < 64) bits &= (uint64_t{1} << (kEnd - first)) - 1;
        while (bits != 0) {
          to[f.offsets[first + std::countr_zero(bits)]] = dab.paint;
          bits &= bits - 1;
        }
      }
    }
  });
}
