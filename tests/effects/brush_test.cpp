// Tests of the brush-stroke painter: the paint colour, the dab area, the passes and the draw order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "color/colour_manage.h"
#include "effects/brush_painter.h"
#include "effects/vellora_img.h"
#include "base/random.h"

namespace {

void MakeLab(CImageEx& image, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  image.Release();
  image.Create(32, w, h, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.Row32(y)[x] = pixel(x, y);
}

void MakeGrey(CImageEx& image, int side, int value) {
  image.Release();
  image.Create(8, side, side, false);
  image.SetGreyPalette();
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) image.Row(y)[x] = static_cast<uint8_t>(value);
}

// An engine whose base layer is given (valid for level 1), with solid brushes of the given bytes
// and a detail map of one value.
class BrushTest : public ::testing::Test {
 protected:
  BrushTest() : engine(random) {}
  void Setup(int w, int h, const std::function<uint32_t(int, int)>& base, int detail, int brush0 = 255,
             int brush1 = 255, int brush2 = 255) {
    MakeLab(engine.WorkLab, w, h, base);
    MakeLab(engine.BaseLayer, w, h, base);
    engine.BaseLevel = 1;
    engine.MapScale = 4;
    engine.DetailMap.Release();
    engine.DetailMap.Create(8, (w + 3) / 4, (h + 3) / 4, false);
    for (int y = 0; y < engine.DetailMap.GetHeight(); ++y)
      for (int x = 0; x < engine.DetailMap.GetWidth(); ++x) engine.DetailMap.Row(y)[x] = static_cast<uint8_t>(detail);
    MakeGrey(engine.Brushes[0], 64, brush0);
    MakeGrey(engine.Brushes[1], 32, brush1);
    MakeGrey(engine.Brushes[2], 16, brush2);
    entry.Release();
    entry.Create(32, w, h, true);
  }
  CRandom random;
  CVelloraImg engine;
  CImageEx entry;
};

// On a flat base every dab paints the lifted mean; nothing beyond W4 x H4 is ever painted.
TEST_F(BrushTest, FlatBasePaintsLiftedMeanInsideTheArea) {
  struct Case {
    int L, a, b;
    int paintL, paintA, paintB;
  };
  const Case cases[] = {
      {512, 592, 512, 544, 602, 512},   // lift 32 at 512, chroma 80 -> 90
      {768, 512, 512, 792, 512, 512},   // lift ((512 - 256) * 768) >> 13 = 24
      {0, 412, 612, 0, 399, 624},       // -100 -> -113, +100 -> +112
      {1023, 1023, 0, 1023, 1023, 0},   // no lift at the top, chroma clamped
      {300, 512, 512, 310, 512, 512},
  };
  for (const Case& c : cases) {
    for (int detail : {0, 100, 200}) {
      Setup(203, 141, [&](int, int) { return LabPixel(c.L, c.a, c.b); }, detail);
      PaintBrushStrokes(entry, {1}, engine, 3);
      const uint32_t base = LabPixel(c.L, c.a, c.b), paint = LabPixel(c.paintL, c.paintA, c.paintB);
      int painted = 0;
      for (int y = 0; y < 141; ++y)
        for (int x = 0; x < 203; ++x) {
          const uint32_t p = entry.Row32(y)[x];
          if (x >= 200 || y >= 140) {
            ASSERT_EQ(p, base) << "painted beyond W4 x H4 at " << x << "," << y;
            continue;
          }
          ASSERT_TRUE(p == base || p == paint) << x << "," << y;
          painted += p == paint && p != base;
        }
      if (paint != base) {
        EXPECT_GT(painted, 203 * 141 / 3) << c.L << " detail " << detail;
      }
    }
  }
}

// Strokes stop at colour edges: a pixel joins a dab only when its squared distance to the centre's
// colour is below the pass's limit (12288 for the 64-pixel brush), so two halves that far apart
// are never mixed and two halves closer than that are.
TEST_F(BrushTest, DabsStopAtColourEdges) {
  struct Case {
    uint32_t left, right;
    bool mixed;
  };
  const Case cases[] = {
      {LabPixel(300, 512, 512), LabPixel(700, 600, 450), false},
      {LabPixel(300, 512, 512), LabPixel(364, 576, 576), false},  // distance 3 x 64^2, at the limit
      {LabPixel(300, 512, 512), LabPixel(363, 576, 576), true},   // just below it
  };
  for (const Case& c : cases) {
    Setup(160, 128, [&](int x, int) { return x < 77 ? c.left : c.right; }, 10);
    PaintBrushStrokes(entry, {1}, engine, 3);
    std::set<uint32_t> seen;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 160; ++x) seen.insert(entry.Row32(y)[x]);
    // Each half alone paints its own lifted colour; mixing gives other means.
    auto paintOf = [](uint32_t p) {
      const int L = LabL(p), a = LabA(p) - 512, b = LabB(p) - 512;
      return LabPixel(L + (((512 - std::abs(L - 512)) * L) >> 13), a + (a >> 3) + 512, b + (b >> 3) + 512);
    };
    const std::set<uint32_t> pure = {c.left, c.right, paintOf(c.left), paintOf(c.right)};
    bool other = false;
    for (uint32_t p : seen) other |= pure.count(p) == 0;
    EXPECT_EQ(other, c.mixed) << LabL(c.right);
    EXPECT_TRUE(seen.count(paintOf(c.left)) || c.mixed);
  }
}

// The passes and their brushes: only the brush of a pass whose band holds the detail paints, and two
// passes never reach the 16-pixel brush.
TEST_F(BrushTest, PassesUseTheirBrushAndBand) {
  struct Case {
    int passes, detail, brush0, brush1, brush2;
    bool painted;
  };
  const Case cases[] = {
      {2, 255, 0, 0, 255, false},  // 16-pixel brush never used with two passes
      {3, 255, 0, 0, 255, true},
      {2, 0, 0, 255, 255, false},  // detail 0 gets only pass-0 dabs
      {3, 0, 0, 255, 255, false},
      {3, 0, 255, 0, 0, true},
      {3, 150, 0, 0, 255, false},  // 150 lies in pass 1's band only
      {3, 150, 0, 255, 0, true},
      {2, 150, 0, 255, 0, true},   // ... and in both bands of two passes
      {2, 150, 255, 0, 0, true},
      {2, 128, 0, 0, 0, false},    // no brush byte above 127
      {3, 100, 127, 127, 127, false},
  };
  for (const Case& c : cases) {
    Setup(160, 128, [](int, int) { return LabPixel(512, 592, 512); }, c.detail, c.brush0, c.brush1, c.brush2);
    PaintBrushStrokes(entry, {1}, engine, c.passes);
    bool painted = false;
    for (int y = 0; y < 128 && !painted; ++y)
      for (int x = 0; x < 160; ++x) painted |= entry.Row32(y)[x] != LabPixel(512, 592, 512);
    EXPECT_EQ(painted, c.painted) << c.passes << " passes, detail " << c.detail;
  }
}

// Two numbers per cell, one when the jittered row lies outside the area: the generator ends where a
// replay of the grid alone leaves it, whatever the cells painted.
TEST_F(BrushTest, DrawsOneOrTwoNumbersPerCell) {
  for (auto [w, h, passes] : {std::tuple{203, 141, 3}, {160, 128, 2}, {97, 61, 3}, {40, 16, 2}}) {
    CRandom fresh;
    random = fresh;
    Setup(w, h, [](int x, int y) { return LabPixel((x * 37 + y * 11) % 1024, 512, 512); }, 120);
    PaintBrushStrokes(entry, {1}, engine, passes);
    CRandom replay;
    const int w4 = w & ~3, h4 = h & ~3;
    for (int pass = 0; pass < passes; ++pass) {
      const int g = 32 >> pass;
      for (int y0 = g; y0 < h4; y0 += g)
        for (int x0 = g; x0 < w4; x0 += g)
          if (y0 - g / 2 + replay.Next() % g < h4) replay.Next();
    }
    EXPECT_EQ(random.State(), replay.State()) << w << "x" << h;
  }
}

}  // namespace
