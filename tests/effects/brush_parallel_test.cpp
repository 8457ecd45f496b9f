// Tests that the brush painter, which measures its dabs in parallel, paints exactly what one
// straightforward sequential pass paints and leaves the generator in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "color/colour_manage.h"
#include "effects/brush_painter.h"
#include "effects/vellora_img.h"
#include "base/random.h"
#include "platform/thread_team.h"

namespace {

// The painter written as one loop: each dab measured and painted before the next cell is drawn.
void ReferencePaint(CImageEx& entry, const CImageEx& base, const CImageEx& map, int scale, const CImageEx* brushes,
                    CRandom& random, int passes) {
  // g is both the grid step and half the side of a dab; limit is the squared colour distance a
  // pixel must stay below to join it. 12288 is 3 x 64 x 64, so a pixel off by 64 in all three
  // channels is just refused.
  struct Pass {
    int g, limit;
  };
  const Pass table[3] = {{32, 12288}, {16, 6912}, {8, 3072}};
  // Half-open detail ranges that overlap: with three passes detail 100 takes dabs of the first
  // two, 150 only of the second.
  const int bands3[3][2] = {{0, 128}, {96, 208}, {176, 256}};
  const int bands2[2][2] = {{0, 160}, {128, 256}};
  // Dabs are measured on base and written to entry, so a later dab covers earlier ones but never
  // picks up their paint.
  entry.CopyFrom(base);
  const int w4 = entry.GetWidth() & ~3, h4 = entry.GetHeight() & ~3;
  // Any count below 3 paints two passes and any above paints three, so 1 acts as 2 and 4 as 3.
  const int count = passes >= 3 ? 3 : 2;
  for (int pass = 0; pass < count; ++pass) {
    const int g = table[pass].g;
    const int low = count == 3 ? bands3[pass][0] : bands2[pass][0];
    const int high = count == 3 ? bands3[pass][1] : bands2[pass][1];
    const CImageEx& brush = brushes[pass];
    // A brush smaller than the dab paints nothing, but its cells must still draw their numbers, so
    // this is tested only after the draws.
    const bool usable = brush.GetWidth() >= 2 * g && brush.GetHeight() >= 2 * g;
    for (int y0 = g; y0 < h4; y0 += g)
      for (int x0 = g; x0 < w4; x0 += g) {
        const int cy = y0 - g / 2 + random.Next() % g;
        // Leaving before the column is drawn is part of the sequence: such a cell takes one
        // number, the others two. Drawing both first would shift all later dabs.
        if (cy >= h4) continue;
        const int cx = x0 - g / 2 + random.Next() % g;
        // Dabs are skipped whole rather than clipped. With g 32, y0 32 and a remainder of 5, cy is
        // 21 and the dab would start at row -11.
        if (cx >= w4 || cx - g < 0 || cy - g < 0 || cx + g > w4 || cy + g > h4) continue;
        const int d = map.Row(std::min(cy / scale, map.GetHeight() - 1))[std::min(cx / scale, map.GetWidth() - 1)];
        if (d < low || d >= high || !usable) continue;
        const uint32_t c = base.Row32(cy)[cx];
        // Membership is kept because the paint is the mean of all members, known only once the
        // whole dab has been scanned.
        std::vector<uint8_t> flag(4 * g * g, 0);
        int n = 0, sL = 0, sA = 0, sB = 0;
        for (int dy = 0; dy < 2 * g; ++dy)
          for (int dx = 0; dx < 2 * g; ++dx) {
            if (brush.Row(dy)[dx] <= 127) continue;
            const uint32_t v = base.Row32(cy - g + dy)[cx - g + dx];
            const int dL = LabL(v) - LabL(c), dA = LabA(v) - LabA(c), dB = LabB(v) - LabB(c);
            if (dL * dL + dA * dA + dB * dB >= table[pass].limit) continue;
            flag[dy * 2 * g + dx] = 1;
            ++n;
            sL += LabL(v);
            sA += LabA(v) - 512;
            sB += LabB(v) - 512;
          }
        // The centre always matches its own colour, but the brush may have a hole there, so a dab
        // can end up empty and the division must be avoided.
        if (n == 0) continue;
        const int mL = sL / n, ma = sA / n, mb = sB / n;
        // The lift is strongest in the upper mid-tones and vanishes at both ends: 512 gains (512 x
        // 512) >> 13 = 32, while 0 and 1023 stay put.
        const int L = std::clamp(mL + (((512 - std::abs(mL - 512)) * mL) >> 13), 0, 1023);
        // Chroma grows by an eighth around 512. The shift rounds down, so +100 becomes +112 but
        // -100 becomes -113.
        const uint32_t paint =
            LabPixel(L, std::clamp(ma + (ma >> 3) + 512, 0, 1023), std::clamp(mb + (mb >> 3) + 512, 0, 1023));
        for (int dy = 0; dy < 2 * g; ++dy)
          for (int dx = 0; dx < 2 * g; ++dx)
            if (flag[dy * 2 * g + dx] != 0) entry.Row32(cy - g + dy)[cx - g + dx] = paint;
      }
  }
}

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

struct Picture {
  const char* name;
  int w, h;
  int kind;  // 0 smooth gradient, 1 noise, 2 flat blocks with hard edges
};

uint32_t PixelOf(const Picture& p, int x, int y) {
  switch (p.kind) {
    case 0:
      return LabPixel((x * 1023) / p.w, 412 + (y * 200) / p.h, 512 + ((x + y) % 97));
    case 1: {
      const uint32_t r = Hash(static_cast<uint32_t>(y * 4099 + x));
      return LabPixel(300 + (r & 255), 480 + ((r >> 8) & 63), 480 + ((r >> 16) & 63));
    }
    default: {
      const uint32_t r = Hash(static_cast<uint32_t>((y / 23) * 131 + x / 37));
      return LabPixel(r & 1023, 400 + ((r >> 10) & 255), 400 + ((r >> 20) & 255));
    }
  }
}

// A round-ish brush with a ragged rim, so the footprint is neither full nor aligned to 64 pixels.
void MakeBrush(CImageEx& brush, int side, uint32_t seed) {
  brush.Release();
  brush.Create(8, side, side, false);
  brush.SetGreyPalette();
  const int r2 = side * side / 4;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Doubled coordinates keep the centre of an even-sided brush exact in integers.
      const int dx = 2 * x + 1 - side, dy = 2 * y + 1 - side;
      const int d2 = (dx * dx + dy * dy) / 4;
      const int jitter = static_cast<int>(Hash(seed + static_cast<uint32_t>(y * side + x)) % 40);
      // 200 and 60 lie on either side of the painter's threshold of 127. At side 16 the jitter
      // term reaches 78 against an r2 of 64, so holes can appear even at the centre.
      brush.Row(y)[x] = static_cast<uint8_t>(d2 + jitter * side / 8 < r2 ? 200 : 60);
    }
}

TEST(BrushParallelTest, MatchesTheSequentialPaintingAtAnyThreadCount) {
  const Picture pictures[] = {
      {"gradient", 203, 141, 0},
      {"noise", 320, 213, 1},
      {"blocks", 257, 190, 2},
      {"narrow", 102, 301, 2},
  };
  const int allThreads = ThreadShare();
  for (const Picture& pic : pictures) {
    for (const bool smallBrush : {false, true}) {
      CRandom random;
      CVelloraImg engine(random);
      engine.WorkLab.Create(32, pic.w, pic.h, false);
      engine.BaseLayer.Create(32, pic.w, pic.h, false);
      for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) engine.WorkLab.Row32(y)[x] = engine.BaseLayer.Row32(y)[x] = PixelOf(pic, x, y);
      engine.BaseLevel = 1;
      // Must equal the scale handed to ReferencePaint below, or the two would look up different
      // detail cells.
      engine.MapScale = 5;
      engine.DetailMap.Create(8, (pic.w + 4) / 5, (pic.h + 4) / 5, false);
      // Detail values sweep all bands and their overlaps across the picture.
      for (int y = 0; y < engine.DetailMap.GetHeight(); ++y)
        for (int x = 0; x < engine.DetailMap.GetWidth(); ++x)
          engine.DetailMap.Row(y)[x] = static_cast<uint8_t>(Hash(static_cast<uint32_t>(y * 977 + x)) >> 24);
      MakeBrush(engine.Brushes[0], 64, 1);
      // Side 20 is below the 32 that the second pass needs, which exercises the unusable-brush
      // path.
      MakeBrush(engine.Brushes[1], smallBrush ? 20 : 32, 2);
      MakeBrush(engine.Brushes[2], 16, 3);

      for (const int passes : {1, 2, 3, 4}) {
        CImageEx expected;
        // Each run starts at another point of the generator's sequence.
        for (int i = 0; i < passes * 7; ++i) random.Next();
        // The reference runs on a copy, leaving random at the starting point for the painter's own
        // runs.
        CRandom reference = random;
        ReferencePaint(expected, engine.BaseLayer, engine.DetailMap, 5, engine.Brushes, reference, passes);
        int repainted = 0;
        for (int y = 0; y < pic.h; ++y)
          for (int x = 0; x < pic.w; ++x) repainted += expected.Row32(y)[x] != engine.BaseLayer.Row32(y)[x];
        // Without any repainted pixel the comparison would pass on two untouched copies.
        ASSERT_GT(repainted, 0) << pic.name << " passes " << passes;
        const CRandom start = random;
        for (const int threads : {1, allThreads}) {
          SetThreadShare(threads);
          // Rewinds the generator the engine was built on, so each thread count starts from the
          // same state as the reference.
          random = start;
          CImageEx entry;
          entry.Create(32, pic.w, pic.h, true);
          PaintBrushStrokes(entry, {1}, engine, passes);
          EXPECT_EQ(random.State(), reference.State()) << pic.name << " passes " << passes << " threads " << threads;
          bool same = true;
          for (int y = 0; y < pic.h && same; ++y)
            same = std::memcmp(entry.Row32(y), expected.Row32(y), 4 * static_cast<size_t>(pic.w)) == 0;
          EXPECT_TRUE(same) << pic.name << (smallBrush ? " small brush" : "") << " passes " << passes << " threads "
                            << threads;
        }
        random = reference;
      }
      SetThreadShare(allThreads);
    }
  }
}

}  // namespace
