// Tests of the painterly layers: kernels, adaptive blur, chroma gain, tone curve, erosion, layer markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "color/colour_manage.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "base/random.h"
#include "platform/thread_team.h"

namespace {

// The callback runs exactly once per pixel, row by row from the left. Callers that draw from a
// CRandom inside it depend on that order for a reproducible picture.
CImageEx* MakeLab(CImageEx& image, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  image.Release();
  image.Create(32, w, h, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.Row32(y)[x] = pixel(x, y);
  return &image;
}

// Values are cut to eight bits, so a callback result above 255 wraps round rather than saturating:
// 256 would be stored as 0.
void MakeGrey(CImageEx& image, int w, int h, const std::function<int(int, int)>& value) {
  image.Release();
  image.Create(8, w, h, false);
  image.SetGreyPalette();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.Row(y)[x] = static_cast<uint8_t>(value(x, y));
}

// Copying goes through Row32 row by row and takes only the width's pixels, so two pictures compare
// equal on pixels alone, whatever may lie between their rows in memory.
std::vector<uint32_t> Words(const CImageEx& image) {
  std::vector<uint32_t> words;
  for (int y = 0; y < image.GetHeight(); ++y)
    words.insert(words.end(), image.Row32(y), image.Row32(y) + image.GetWidth());
  return words;
}

// A picture of every field value: noise from the program's own generator.
uint32_t Noise(CRandom& random) {
  // Separate initialisers are evaluated left to right. Three Next() calls written as arguments of
  // LabPixel would have no fixed order, and the noise could then differ between compilers.
  const uint32_t L = random.Next() & 1023, a = random.Next() & 1023, b = random.Next() & 1023;
  return LabPixel(L, a, b);
}

// Filling the table in the constructor lets the tests hold it as a const object.
struct KernelTable {
  int k[16][16];
  KernelTable() { MakeKernelTable(k); }
};

// The blur written straight from its description, one pixel and one tap at a time.
void ReferenceBlur(CImageEx& image, int t, const CImageEx& detailMap, const int kernels[16][16]) {
  const int w = image.GetWidth(), h = image.GetHeight();
  CImageEx d;
  // The map is brought to the picture's size first, so that every pixel has a detail value of its
  // own to choose its kernel by.
  ResizeTo(detailMap, d, w, h, 8);
  // `at` fetches a pixel by its position along one axis, so the same arithmetic serves rows and
  // columns. The caller must keep pos - 15 and pos + 15 inside the picture, since no tap is
  // clamped.
  auto filter = [&](auto at, int pos, int dvalue) {
    // Low detail selects a wide kernel. At strength 3, detail 0 gives 255 * 255 * 3 = 195075,
    // shifted by 14 to row 11; detail 255 gives row 0 at any strength.
    const int* K = kernels[((255 - dvalue) * (255 - dvalue) * t) >> 14];
    // Chroma is weighted as an offset from 512 because the kernels total less than 1024. Neutral
    // then stays at 512, whereas weighting the raw 512 with a total of 1022 would give 511 and
    // tint greys. Lightness has no such offset and darkens slightly.
    int sL = K[0] * LabL(at(pos)), sA = K[0] * (LabA(at(pos)) - 512), sB = K[0] * (LabB(at(pos)) - 512);
    for (int i = 1; i < 16; ++i) {
      sL += K[i] * (LabL(at(pos - i)) + LabL(at(pos + i)));
      sA += K[i] * ((LabA(at(pos - i)) - 512) + (LabA(at(pos + i)) - 512));
      sB += K[i] * ((LabB(at(pos - i)) - 512) + (LabB(at(pos + i)) - 512));
    }
    // Lightness needs only the upper limit, as its sum has no negative terms. The chroma sums can
    // be negative and are limited at both ends.
    return LabPixel(std::min(1023, sL >> 10), std::clamp((sA >> 10) + 512, 0, 1023),
                    std::clamp((sB >> 10) + 512, 0, 1023));
  };
  // tmp starts as a copy, so the 15 pixels at the left and right ends that the row pass does not
  // reach keep their values. With a width below 31 the pass reaches no pixel.
  std::vector<uint32_t> src = Words(image), tmp = src;
  for (int y = 0; y < h; ++y)
    for (int x = 15; x <= w - 16; ++x)
      tmp[y * w + x] = filter([&](int i) { return src[y * w + i]; }, x, d.Row(y)[x]);
  // The column pass reads the finished row pass, not the source, and covers the left and right
  // margins too. Starting from tmp leaves the top and bottom 15 rows as the row pass made them.
  std::vector<uint32_t> out = tmp;
  for (int x = 0; x < w; ++x)
    for (int y = 15; y <= h - 16; ++y)
      out[y * w + x] = filter([&](int i) { return tmp[i * w + x]; }, y, d.Row(y)[x]);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.Row32(y)[x] = out[y * w + x];
  // The gain comes once, after both passes and over the whole picture, margins included.
  // AdaptiveBlur can match this only if it applies the gain itself.
  ChromaGain(image);
}

TEST(KernelTableTest, RowsAndTotals) {
  const KernelTable t;
  const std::vector<int> k0 = {408, 248, 55, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<int> k3 = {102, 99, 90, 77, 62, 46, 33, 22, 13, 8, 4, 2, 1, 0, 0, 0};
  const std::vector<int> k15 = {38, 38, 37, 37, 37, 36, 35, 34, 33, 32, 31, 30, 28, 27, 26, 24};
  EXPECT_EQ(std::vector<int>(t.k[0], t.k[0] + 16), k0);
  EXPECT_EQ(std::vector<int>(t.k[3], t.k[3] + 16), k3);
  EXPECT_EQ(std::vector<int>(t.k[15], t.k[15] + 16), k15);
  const int expectedTotals[3][2] = {{0, 1022}, {3, 1016}, {15, 1008}};
  for (int k = 0; k < 16; ++k) {
    int total = t.k[k][0];
    // The centre tap counts once and each other tap twice, for its two sides: row 0 gives 408 + 2
    // * (248 + 55 + 4) = 1022.
    for (int i = 1; i < 16; ++i) total += 2 * t.k[k][i];
    // A total above 1024 would brighten flat areas. The lower bound limits the loss in one pass to
    // 19 parts in 1024, before rounding down.
    EXPECT_GE(total, 1005) << k;
    EXPECT_LE(total, 1022) << k;
    for (const auto& e : expectedTotals)
      if (e[0] == k) {
        EXPECT_EQ(total, e[1]);
      }
  }
}

TEST(KernelIndexTest, Bands) {
  struct Band {
    int strength, low, high, kernel;
  };
  // Both ends of a band are inclusive, and the bands of each strength cover 0 to 255 without a
  // gap. The limits come from the squared distance to 255: at strength 1, detail 33 gives 222 *
  // 222 = 49284, just over 3 * 16384, so row 3, while detail 34 gives 48841 and row 2.
  const Band bands[] = {
      {1, 0, 33, 3},    {1, 34, 73, 2},   {1, 74, 127, 1},  {1, 128, 255, 0},  {2, 0, 15, 7},
      {2, 16, 33, 6},   {2, 34, 52, 5},   {2, 53, 73, 4},   {2, 74, 98, 3},    {2, 99, 127, 2},
      {2, 128, 164, 1}, {2, 165, 255, 0}, {3, 0, 9, 11},    {3, 10, 21, 10},   {3, 22, 33, 9},
      {3, 34, 45, 8},   {3, 46, 59, 7},   {3, 60, 73, 6},   {3, 74, 89, 5},    {3, 90, 107, 4},
      {3, 108, 127, 3}, {3, 128, 150, 2}, {3, 151, 181, 1}, {3, 182, 255, 0},
  };
  for (const Band& b : bands)
    for (int d = b.low; d <= b.high; ++d) EXPECT_EQ(KernelIndex(d, b.strength), b.kernel) << b.strength << " " << d;
  // Strength 0 makes the product zero, so row 0 results for every detail value.
  for (int d = 0; d < 256; ++d) EXPECT_EQ(KernelIndex(d, 0), 0);
}

// A uniform grey blurred with kernel 0 (total 1022) everywhere: 500 -> 499 in one pass, 498 in two.
TEST(AdaptiveBlurTest, UniformGreyDarkensByPass) {
  const KernelTable t;
  struct Case {
    int w, h;
  };
  // The sizes separate the passes: 40 x 36 has room for both, 20 x 40 is too narrow for the row
  // pass, and 40 x 20 too low for the column pass.
  for (const Case c : {Case{40, 36}, Case{20, 40}, Case{40, 20}}) {
    CImageEx image, detail;
    MakeLab(image, c.w, c.h, [](int, int) { return LabPixel(500, 512, 512); });
    MakeGrey(detail, 10, 9, [](int, int) { return 255; });
    AdaptiveBlur(image, 2, detail, t.k);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const bool across = x >= 15 && x <= c.w - 16, down = y >= 15 && y <= c.h - 16;
        // Each pass rounds down: 500 * 1022 >> 10 is 499, and 499 * 1022 >> 10 is 498. In the 40 x
        // 36 picture only x 15 to 24 with y 15 to 20 gets both.
        const int expected = across && down ? 498 : (across || down ? 499 : 500);
        const uint32_t p = image.Row32(y)[x];
        ASSERT_EQ(LabL(p), expected) << c.w << "x" << c.h << " at " << x << "," << y;
        ASSERT_EQ(LabA(p), 512);
        ASSERT_EQ(LabB(p), 512);
      }
  }
}

TEST(AdaptiveBlurTest, NothingAtStrengthZeroOrOutsideRange) {
  const KernelTable t;
  CRandom random;
  CImageEx image, detail;
  MakeLab(image, 48, 40, [&](int, int) { return Noise(random); });
  MakeGrey(detail, 12, 10, [](int x, int) { return x * 20; });
  const std::vector<uint32_t> before = Words(image);
  // Valid strengths for a blur are 1 to 3. The noise has strong chroma, so equality also shows
  // that the chroma gain is skipped. One image serves all three calls, as none may alter it.
  for (int strength : {0, -1, 4}) {
    AdaptiveBlur(image, strength, detail, t.k);
    EXPECT_EQ(Words(image), before) << strength;
  }
}

// The fast blur (skipped zero taps, rows in parallel) against the direct formula, at one thread and
// at all, for every strength, on noise with a varying detail map and odd sizes.
TEST(AdaptiveBlurTest, MatchesDirectFormulaAtAnyThreadCount) {
  const KernelTable t;
  // Kept so that the thread share can be put back after each strength; otherwise later tests would
  // run with the count set here.
  const int threads = ThreadShare();
  for (int strength = 1; strength <= 3; ++strength) {
    CRandom random;
    CImageEx source, detail, expected;
    MakeLab(source, 77, 53, [&](int, int) { return Noise(random); });
    // The detail map's 20 x 14 does not divide 77 x 53 evenly, so the resampling of the map has to
    // agree as well.
    MakeGrey(detail, 20, 14, [&](int, int) { return random.Next() & 255; });
    expected.CopyFrom(source);
    ReferenceBlur(expected, strength, detail, t.k);
    for (int n : {1, threads}) {
      SetThreadShare(n);
      CImageEx image;
      // The blur works in place, so each thread count needs a fresh copy of the source.
      image.CopyFrom(source);
      AdaptiveBlur(image, strength, detail, t.k);
      EXPECT_EQ(Words(image), Words(expected)) << "strength " << strength << " threads " << n;
    }
    SetThreadShare(threads);
  }
}

TEST(ChromaGainTest, PushesFromNeutralAndClamps) {
  struct Case {
    int in, out;
  };
  // The offset from 512 grows by a little over 9 % and is rounded down, not towards zero: +100
  // becomes +109 but -100 becomes -110, and -1 becomes -2 while +1 stays. Both ends of the range
  // are held by the clamp.
  const Case cases[] = {{612, 621}, {412, 402}, {512, 512}, {1023, 1023}, {0, 0}, {513, 513}, {511, 510}};
  for (const Case& c : cases) {
    CImageEx image;
    // One pixel varies the first chroma field and the other the second, so a gain applied to only
    // one of them, or a mix-up between them, shows.
    MakeLab(image, 2, 1, [&](int x, int) { return x == 0 ? LabPixel(777, c.in, 512) : LabPixel(777, 512, c.in); });
    ChromaGain(image);
    EXPECT_EQ(image.Row32(0)[0], LabPixel(777, c.out, 512)) << c.in;
    EXPECT_EQ(image.Row32(0)[1], LabPixel(777, 512, c.out)) << c.in;
  }
}

TEST(ToneCurveTest, KneesFittedToTheBrightest) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> histogram;  // (L, count) of a 100-pixel picture
    std::vector<std::pair<int, int>> curve;      // (L in the picture, L after)
    double knee = kToneKnee;
  };
  // W is the white point and K the knee. Up to K the expected value is L * 512 / K; above it, 512
  // + (L - K) * 512 / (W - K), rounded down and at most 1023. In "vivid dark", 100 gives 133 and
  // 600 gives 512 + 216 * 512 / 384 = 800.
  const Case cases[] = {
      // Fewer than 5 pixels at 768 or above: W 768, K 253.
      {"dark",
       {{0, 10}, {252, 10}, {253, 10}, {400, 56}, {767, 10}, {768, 2}, {1023, 2}},
       {{0, 0}, {252, 509}, {253, 512}, {400, 658}, {767, 1023}, {768, 1023}, {1023, 1023}}},
      // More than 5 % at 1023: W 1023, K 337.
      {"white", {{100, 80}, {337, 10}, {1022, 4}, {1023, 6}}, {{100, 151}, {337, 512}, {1022, 1023}, {1023, 1023}}},
      // Exactly 5 % at 900: W 900, K 297.
      {"five", {{100, 94}, {600, 1}, {900, 5}}, {{100, 172}, {600, 769}, {900, 1023}}},
      // 4 % there is too few: W falls back to 768.
      {"four", {{100, 96}, {900, 4}}, {{100, 202}, {900, 1023}}},
      // The vivid knee: W 768, K 384; the shadows are lifted by a third instead of doubled.
      {"vivid dark",
       {{100, 40}, {384, 20}, {600, 36}, {768, 4}},
       {{100, 133}, {384, 512}, {600, 800}, {768, 1023}},
       kVividToneKnee},
      // W 1023, K 511: below the knee the lightness is nearly kept.
      {"vivid white", {{100, 80}, {511, 10}, {1023, 10}}, {{100, 100}, {511, 512}, {1023, 1023}}, kVividToneKnee},
  };
  for (const Case& c : cases) {
    std::vector<int> values;
    for (auto [L, n] : c.histogram) values.insert(values.end(), n, L);
    // The picture is filled from values[0] to values[99], so a histogram that does not add up to
    // 100 must stop the test here.
    ASSERT_EQ(values.size(), 100u) << c.name;
    CImageEx image;
    MakeLab(image, 10, 10, [&](int x, int y) { return LabPixel(values[y * 10 + x], 300, 700); });
    ToneCurve(image, c.knee);
    for (int i = 0; i < 100; ++i) {
      const uint32_t p = image.Row32(i / 10)[i % 10];
      const auto it = std::find_if(c.curve.begin(), c.curve.end(), [&](auto e) { return e.first == values[i]; });
      // Every lightness in a histogram needs an entry in its curve, because the iterator is
      // dereferenced next.
      ASSERT_NE(it, c.curve.end());
      EXPECT_EQ(LabL(p), it->second) << c.name << " L " << values[i];
      EXPECT_EQ(LabA(p), 300);
      EXPECT_EQ(LabB(p), 700);
    }
  }
}

// Only a one-pixel white line rising from lower left to upper right survives the erosion.
TEST(DiagonalErosionTest, KeepsOnlyRisingDiagonalLines) {
  struct Case {
    const char* name;
    std::function<bool(int, int)> onLine;
    bool kept;
  };
  const Case cases[] = {
      {"rising", [](int x, int y) { return x + y == 8; }, true},
      {"falling", [](int x, int y) { return x == y; }, false},
      {"horizontal", [](int, int y) { return y == 4; }, false},
      {"vertical", [](int x, int) { return x == 4; }, false},
  };
  for (const Case& c : cases) {
    CImageEx image;
    // The chroma encodes the pixel's position, so the checks below would notice chroma taken from
    // a neighbour along with the lightness.
    MakeLab(image, 9, 9, [&](int x, int y) { return LabPixel(c.onLine(x, y) ? 900 : 100, 300 + x, 600 + y); });
    DiagonalErosion(image);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) {
        const uint32_t p = image.Row32(y)[x];
        // The outermost pixels lack a full set of neighbours and are expected as zero words,
        // chroma included, not as neutral black.
        if (x == 0 || y == 0 || x == 8 || y == 8) {
          EXPECT_EQ(p, 0u) << c.name;
          continue;
        }
        // A minimum along the rising diagonal gives this result: at (4, 4) the neighbours (5, 3)
        // and (3, 5) are 900 for the rising line and 100 for the other three.
        EXPECT_EQ(LabL(p), c.onLine(x, y) && c.kept ? 900 : 100) << c.name << " " << x << "," << y;
        EXPECT_EQ(LabA(p), 300 + x);
        EXPECT_EQ(LabB(p), 600 + y);
      }
  }
}

// The engine's input pictures are filled in directly, without loading a photo, so the layer
// functions are tested on known pixels.
class LayerEngineTest : public ::testing::Test {
 protected:
  LayerEngineTest() : engine(random) {
    MakeLab(engine.WorkLab, 64, 48, [&](int x, int y) { return LabPixel((x * 13 + y * 7) % 1000, 400 + x, 600 - y); });
    MakeLab(engine.EdgeMap, 64, 48, [&](int x, int y) { return LabPixel((x * y) % 700, 512 + y, 512 - x); });
    MakeGrey(engine.DetailMap, 16, 12, [&](int x, int y) { return (x * 16 + y * 5) & 255; });
    // Must agree with the sizes above: 64 / 16 and 48 / 12 are both 4.
    engine.MapScale = 4;
    // The markers -1 match no level or strength the tests ask for, so the first refresh has to
    // build its layer.
    engine.BaseLevel = -1;
    engine.LineStrength = -1;
  }
  // Has to be declared before engine: members are constructed in declaration order, and engine's
  // constructor is handed this generator.
  CRandom random;
  CVelloraImg engine;
};

TEST_F(LayerEngineTest, BaseLayerPerLevelAndOptionAndKept) {
  // The vivid option only moves the tone curve's knee; each (level, option) pair is its own layer.
  for (bool vivid : {false, true})
    for (int level : {0, 1, 2}) {
      const Rendering rendering = vivid ? Rendering::Vivid : Rendering::Specified;
      const Rendering other = vivid ? Rendering::Specified : Rendering::Vivid;
      RefreshBaseLayer(engine, {level, rendering});
      EXPECT_EQ(engine.BaseLevel, level);
      EXPECT_EQ(engine.BaseRendering, rendering);
      CImageEx expected;
      expected.CopyFrom(engine.WorkLab);
      // The expected layer repeats the steps in their order: blur, tone curve, erosion. At level 0
      // the blur changes nothing and the other two still apply.
      AdaptiveBlur(expected, level, engine.DetailMap, engine.KernelTable);
      ToneCurve(expected, vivid ? kVividToneKnee : kToneKnee);
      DiagonalErosion(expected);
      EXPECT_EQ(Words(engine.BaseLayer), Words(expected)) << level << " vivid " << vivid;
      // The erosion clears the border, so the OR of the first and last rows must be zero in every
      // column.
      for (int x = 0; x < 64; ++x) EXPECT_EQ(engine.BaseLayer.Row32(0)[x] | engine.BaseLayer.Row32(47)[x], 0u);
      // Asked again for the same level and option the layer is not remade.
      engine.BaseLayer.Row32(5)[5] = 12345;
      RefreshBaseLayer(engine, {level, rendering});
      EXPECT_EQ(engine.BaseLayer.Row32(5)[5], 12345u);
      // The other option at the same level is remade.
      RefreshBaseLayer(engine, {level, other});
      EXPECT_NE(engine.BaseLayer.Row32(5)[5], 12345u);
      EXPECT_EQ(engine.BaseRendering, other);
      RefreshBaseLayer(engine, {level, rendering});
    }
}

TEST_F(LayerEngineTest, LineLayerIsEdgeMapAtLevelZeroAndOneBlurAbove) {
  RefreshLineLayer(engine, 0);
  EXPECT_EQ(engine.LineStrength, 0);
  EXPECT_EQ(Words(engine.LineLayer), Words(engine.EdgeMap));
  RefreshLineLayer(engine, 1);
  // The marker holds the blur strength, not the level asked for.
  EXPECT_EQ(engine.LineStrength, 3);
  CImageEx expected;
  expected.CopyFrom(engine.EdgeMap);
  AdaptiveBlur(expected, 3, engine.DetailMap, engine.KernelTable);
  EXPECT_EQ(Words(engine.LineLayer), Words(expected));
  // A planted pixel shows whether the layer is rebuilt. Level 2 also needs strength 3, so the
  // layer made for level 1 must be kept and the pixel survive.
  engine.LineLayer.Row32(5)[5] = 12345;
  RefreshLineLayer(engine, 2);
  EXPECT_EQ(engine.LineStrength, 3);
  EXPECT_EQ(engine.LineLayer.Row32(5)[5], 12345u);
}

// A picture of one pixel row or column, or none at all, is handled without harm.
TEST(LayerEdgeCasesTest, DegenerateImages) {
  const KernelTable t;
  CImageEx detail;
  // Detail 0 at strength 3 picks the widest kernel in use, row 11, so the taps reach furthest.
  MakeGrey(detail, 4, 4, [](int, int) { return 0; });
  for (auto [w, h] : {std::pair{1, 1}, {1, 40}, {40, 1}, {2, 2}}) {
    CImageEx image;
    MakeLab(image, w, h, [](int, int) { return LabPixel(600, 520, 500); });
    AdaptiveBlur(image, 3, detail, t.k);
    ToneCurve(image, 0.33);
    DiagonalErosion(image);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(image.Row32(y)[x], 0u);
  }
  // A picture that was never created must pass through all four functions and still be null, so
  // none of them may allocate it.
  CImageEx empty;
  AdaptiveBlur(empty, 2, detail, t.k);
  ChromaGain(empty);
  ToneCurve(empty, 0.33);
  DiagonalErosion(empty);
  EXPECT_TRUE(empty.IsNull());
}

}  // namespace
