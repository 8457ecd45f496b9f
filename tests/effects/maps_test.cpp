// Tests of the analysis-map passes: exact edge strengths, masks, mean normalisation, the seven-tap blur.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "color/colour_manage.h"
#include "effects/analysis_maps.h"
#include "effects/vellora_img.h"
#include "base/random.h"
#include "platform/thread_team.h"
#include "platform/usable_cores.h"

namespace {

// Checks the passes that turn a Lab picture into edge and detail maps, mostly on images small
// enough to work out the expected values by hand. Helpers build uniform images, a test disturbs a
// pixel or two, runs one pass in place and compares the pixels. The last tests run the map
// builders on an engine, where edge strength, mask and floor act together. Many expected numbers
// depend on where a pass truncates, so rounding instead would fail here. The thread share outlives
// a test, so tests that change it set it again before they end.
constexpr int kWeights[4] = {164, 159, 145, 124};

// Returns void because the ASSERT macros need that. A failed one leaves only this helper, so the
// calling test goes on.
void MakeLab(CImageEx& image, int w, int h, uint32_t word) {
  image.Release();
  ASSERT_TRUE(image.Create(32, w, h, false));
  image.FillPixels(word);
}

// Sets only the w pixel bytes of each row, so it does not depend on how far apart the rows lie in
// memory.
void MakeGrey(CImageEx& image, int w, int h, uint8_t value) {
  image.Release();
  ASSERT_TRUE(image.Create(8, w, h, false));
  image.SetGreyPalette();
  for (int y = 0; y < h; ++y) std::memset(image.Row(y), value, static_cast<size_t>(w));
}

uint32_t At(const CImageEx& image, int x, int y) { return image.Row32(y)[x]; }

// Holds for a border one pixel wide. Wider pictures, where the edge pass reaches further, need
// their own test of the band.
bool OnBorder(const CImageEx& image, int x, int y) {
  return x == 0 || y == 0 || x == image.GetWidth() - 1 || y == image.GetHeight() - 1;
}

// The weights run from the centre tap outwards: element 0 is used once, elements 1 to 3 once on
// each side.
TEST(Blur7Weights, AreTheTruncatedGaussianRow) {
  int weights[4] = {};
  MakeBlur7Weights(weights);
  EXPECT_EQ(std::vector<int>(weights, weights + 4), (std::vector<int>{164, 159, 145, 124}));
}

// The longer side becomes the given side and the other is scaled and truncated: 2000 x 160 / 3000
// = 106.67 gives 106. Very long pictures would truncate to 0 (32 x 160 / 100000), so the result is
// held at 1 at least.
TEST(FitSize, KeepsProportionsAndNeverReachesZero) {
  struct Case {
    int w, h, side, fw, fh;
  } cases[] = {
      {3000, 2000, 800, 800, 533}, {3000, 2000, 160, 160, 106}, {2000, 3000, 800, 533, 800},
      {1000, 999, 800, 800, 799},  {500, 500, 120, 120, 120},   {100, 4000, 160, 4, 160},
      {32, 100000, 160, 1, 160},   {100000, 32, 640, 640, 1},
  };
  for (const Case& c : cases) {
    const FitDimensions fit = FitSize(c.w, c.h, c.side);
    EXPECT_EQ(fit.width, c.fw) << c.w << "x" << c.h << " to " << c.side;
    EXPECT_EQ(fit.height, c.fh) << c.w << "x" << c.h << " to " << c.side;
  }
}

// One centre pixel among eight equal neighbours, in a 5 x 5 image of the neighbours' colour.
struct EdgeCase {
  const char* name;
  uint32_t centre, ground;
  // A pixel with L above this keeps only a quarter of its strength. 1023 turns that off, as no
  // 10-bit L exceeds it.
  int threshold;
  int centreL;     // expected L at the centre
  int neighbourL;  // expected L at the eight neighbours
};

// A strength is the sum of the Lab distances to the eight neighbours, times 0.58, truncated and
// capped at 1023. Black on white gives 8 x 1020 x 0.58 = 4732 at the centre, so 1023. Each
// neighbour differs from the centre alone: 1020 x 0.58 = 591, and 591 / 4 = 147 because its own L
// is above 614.
TEST(EdgeStrength, ExactStrengthsBorderAndChroma) {
  const EdgeCase cases[] = {
      {"flat", LabPixel(500, 600, 400), LabPixel(500, 600, 400), 614, 0, 0},
      {"black on white", LabPixel(0, 512, 512), LabPixel(1020, 512, 512), 614, 1023, 147},
      {"black on white, no quartering", LabPixel(0, 512, 512), LabPixel(1020, 512, 512), 1023, 1023, 591},
      // 800 x 0.58 and 100 x 0.58 fall just below 464 and 58 in double precision: truncation shows.
      {"L 700 among 600, light", LabPixel(700, 512, 512), LabPixel(600, 512, 512), 614, 115, 57},
      {"L 700 among 600, detail threshold", LabPixel(700, 512, 512), LabPixel(600, 512, 512), 1023, 463, 57},
      // Chroma differences count like lightness: sqrt(30^2 + 40^2) = 50 per neighbour.
      {"chroma only", LabPixel(300, 542, 552), LabPixel(300, 512, 512), 614, 231, 28},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CImageEx image;
    MakeLab(image, 5, 5, c.ground);
    image.Row32(2)[2] = c.centre;
    EdgeStrength(image, c.threshold);
    ASSERT_EQ(image.GetWidth(), 5);
    ASSERT_EQ(image.GetHeight(), 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        const uint32_t p = At(image, x, y);
        if (OnBorder(image, x, y)) {
          EXPECT_EQ(p, 0u) << x << "," << y;
          continue;
        }
        const uint32_t own = x == 2 && y == 2 ? c.centre : c.ground;
        EXPECT_EQ(LabL(p), x == 2 && y == 2 ? c.centreL : c.neighbourL) << x << "," << y;
        EXPECT_EQ(LabA(p), LabA(own));
        EXPECT_EQ(LabB(p), LabB(own));
        // Three 10-bit fields fill the low 30 bits; the top two must stay clear, since whole words
        // are compared elsewhere.
        EXPECT_EQ(p >> 30, 0u);
      }
    }
  }
}

TEST(EdgeStrength, AboveEightHundredPixelsNeighboursAreAsFarAsOnePixelThere) {
  // At 1920 one pixel of 800 spans 2.4, rounded to 2: a black pixel on white is seen by the
  // pixels two away (once each, quartered above L 614) and by no pixel next to it.
  CImageEx image;
  MakeLab(image, 1920, 9, LabPixel(1020, 512, 512));
  image.Row32(4)[100] = LabPixel(0, 512, 512);
  EdgeStrength(image, 614);
  for (int y = 0; y < 9; ++y)
    for (int x = 90; x < 111; ++x) {
      const int dx = std::abs(x - 100), dy = std::abs(y - 4);
      int expected = 0;
      // The dot sees eight white pixels at the wider reach, so its strength hits the cap as it
      // would in a small picture.
      if (dx == 0 && dy == 0) expected = 1023;
      else if ((dx == 0 || dx == 2) && (dy == 0 || dy == 2)) expected = 147;
      if (y < 2 || y > 6) {
        EXPECT_EQ(At(image, x, y), 0u) << x << "," << y;  // the border is as wide as the reach
      } else {
        EXPECT_EQ(LabL(At(image, x, y)), expected) << x << "," << y;
      }
    }
  for (int y = 0; y < 9; ++y) {
    EXPECT_EQ(At(image, 1, y), 0u);
    EXPECT_EQ(At(image, 1918, y), 0u);
  }
  // The rows split among threads give the same strengths as one thread.
  CRandom noise;
  CImageEx many, one;
  many.Create(32, 1920, 120, false);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 1920; ++x) many.Row32(y)[x] = LabPixel(noise.Next() % 1024, noise.Next() % 1024, 512);
  // The pass overwrites its input, so the copy has to be taken before the first run.
  one.CopyFrom(many);
  EdgeStrength(many, 614);
  // The share is saved here and put back before the assertions, because a failing ASSERT leaves
  // the test at once and would skip a later restore.
  const int threads = ThreadShare();
  SetThreadShare(1);
  EdgeStrength(one, 614);
  SetThreadShare(threads);
  for (int y = 0; y < 120; ++y) ASSERT_EQ(std::memcmp(many.Row32(y), one.Row32(y), 1920 * 4), 0) << y;
}

// With a width of 1 or 2 each column is a border column, whatever the height, so the whole picture
// must be cleared rather than left with its old L of 800.
TEST(EdgeStrength, ImagesTooSmallForAnInnerPixelBecomeZero) {
  for (const int size : {1, 2}) {
    CImageEx image;
    MakeLab(image, size, 7, LabPixel(800, 512, 512));
    EdgeStrength(image, 614);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < size; ++x) EXPECT_EQ(At(image, x, y), 0u);
  }
}

// Both kinds of image give value x mask / 256, truncated, so even a mask of 255 darkens slightly:
// 1020 becomes 1016. Only Lab images have a floor, where an L below 160 becomes 0: 160 x 255 / 256
// = 159 is dropped, 161 gives 160 and stays. A grey result of 100 is kept. Chroma is untouched,
// even where L becomes 0.
TEST(MaskMultiply, LabFloorAndGreyProduct) {
  struct Case {
    int bits;
    int value;  // L for Lab images, the byte for grey ones
    uint8_t mask;
    int expected;
  } cases[] = {
      {32, 160, 255, 0},     // 159 falls below the floor
      {32, 161, 255, 160},   // exactly the floor stays
      {32, 1020, 255, 1016}, {32, 1023, 128, 511}, {32, 700, 0, 0},
      {8, 200, 128, 100},    {8, 255, 255, 254},   {8, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, value " << c.value << ", mask " << int{c.mask});
    CImageEx image, mask;
    // A mask of another shape: stretched, a uniform mask stays uniform.
    MakeGrey(mask, 3, 2, c.mask);
    if (c.bits == 32) {
      MakeLab(image, 9, 7, LabPixel(static_cast<uint32_t>(c.value), 700, 300));
    } else {
      MakeGrey(image, 9, 7, static_cast<uint8_t>(c.value));
    }
    MaskMultiply(image, mask);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) {
        if (c.bits == 32) {
          const uint32_t p = At(image, x, y);
          ASSERT_EQ(LabL(p), c.expected);
          ASSERT_EQ(LabA(p), 700);
          ASSERT_EQ(LabB(p), 300);
        } else {
          ASSERT_EQ(image.Row(y)[x], c.expected);
        }
      }
    }
  }
}

// The specials add up to 1067 and the other 54 bytes to 54 x 19 = 1026. 2093 / 64 is 32.7, and
// only the truncated mean of 32 gives a factor of exactly 2.
TEST(MeanNormalise, MeanOf32DoublesAndSaturates) {
  CImageEx map;
  MakeGrey(map, 8, 8, 19);
  // Sum 2093 over 64 bytes: mean 32 after truncation.
  const uint8_t specials[] = {0, 1, 63, 64, 100, 127, 128, 129, 200, 255};
  int i = 0;
  for (uint8_t v : specials) {
    map.Row(i / 8)[i % 8] = v;
    ++i;
  }
  MeanNormalise(map);
  i = 0;
  for (uint8_t v : specials) {
    // 127 becomes 254, while 128 would become 256 and must stop at 255 instead of wrapping to 0.
    EXPECT_EQ(map.Row(i / 8)[i % 8], std::min(255, 2 * v)) << "value " << int{v};
    ++i;
  }
  EXPECT_EQ(map.Row(7)[7], 38);
}

// The truncated mean can be 0 although the map is not empty. It cannot serve as a divisor then, so
// the map stays as it is.
TEST(MeanNormalise, MeanZeroChangesNothing) {
  CImageEx map;
  MakeGrey(map, 10, 10, 0);
  map.Row(5)[5] = 99;  // sum 99 over 100 bytes: mean 0
  MeanNormalise(map);
  EXPECT_EQ(map.Row(5)[5], 99);
  EXPECT_EQ(map.Row(0)[0], 0);
}

// The seven taps sum to 164 + 2 x (159 + 145 + 124) = 1020, but the shift divides by 1024, so each
// direction loses a little: 200 x 1020 >> 10 = 199, then 199 x 1020 >> 10 = 198. The three pixels
// at either end of a row or column lack a full set of taps and are not filtered in that direction.
TEST(Blur7, UniformMapDarkensByPassCount) {
  CImageEx map;
  const int w = 12, h = 10;
  MakeGrey(map, w, h, 200);
  Blur7(map, kWeights);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool filteredX = x >= 3 && x <= w - 4;
      const bool filteredY = y >= 3 && y <= h - 4;
      const int expected = filteredX && filteredY ? 198 : (filteredX || filteredY ? 199 : 200);
      EXPECT_EQ(map.Row(y)[x], expected) << x << "," << y;
    }
  }
}

// Four columns cannot hold seven taps, so the row direction is skipped. The ten rows still allow
// filtering down the columns, at rows 3 to 6.
TEST(Blur7, NarrowMapIsNotFilteredAlongItsRows) {
  // Constant columns: only horizontal filtering could mix them.
  const uint8_t columns[4] = {0, 100, 200, 255};
  CImageEx map;
  MakeGrey(map, 4, 10, 0);
  for (int y = 0; y < 10; ++y) std::memcpy(map.Row(y), columns, 4);
  Blur7(map, kWeights);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int expected = y >= 3 && y <= 6 ? (1020 * columns[x]) >> 10 : columns[x];
      EXPECT_EQ(map.Row(y)[x], expected) << x << "," << y;
    }
  }
}

// In 13 x 13 the filtered range is 3 to 9, exactly the reach of the impulse at 6, so no unfiltered
// edge disturbs the result. Each direction truncates by itself: the centre gets 164 x 255 >> 10 =
// 40, then 164 x 40 >> 10 = 6.
TEST(Blur7, ImpulseSpreadsByTheWeightsInBothDirections) {
  CImageEx map;
  MakeGrey(map, 13, 13, 0);
  map.Row(6)[6] = 255;
  Blur7(map, kWeights);
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 13; ++x) {
      const int dx = std::abs(x - 6), dy = std::abs(y - 6);
      const int expected = dx <= 3 && dy <= 3 ? (kWeights[dy] * ((kWeights[dx] * 255) >> 10)) >> 10 : 0;
      EXPECT_EQ(map.Row(y)[x], expected) << x << "," << y;
    }
  }
}

// Fills a Lab image with reproducible noise.
void FillNoise(CImageEx& image, int w, int h) {
  image.Release();
  ASSERT_TRUE(image.Create(32, w, h, false));
  // A new generator for each call, so that both runs of the thread test start from the same
  // picture.
  CRandom random;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = image.Row32(y);
    for (int x = 0; x < w; ++x) {
      // Moderate contrast around the light threshold: strengths stay below the cap, some quartered.
      const uint32_t L = 560 + static_cast<uint32_t>(random.Next()) % 120;
      const uint32_t a = 496 + static_cast<uint32_t>(random.Next()) % 32;
      const uint32_t b = 496 + static_cast<uint32_t>(random.Next()) % 32;
      row[x] = LabPixel(L, a, b);
    }
  }
}

// Copies the whole pixel block from its lowest address, so two images of equal size and format can
// be compared at once.
std::vector<uint8_t> Bytes(const CImageEx& image) {
  const uint8_t* p = image.LowestAddress();
  return std::vector<uint8_t>(p, p + image.BlockBytes());
}

// The edge strength of one inner pixel, summed directly from its eight neighbours.
uint32_t DirectEdge(const CImageEx& image, int x, int y, int threshold) {
  // The caller must pass an inner pixel, as the neighbours are read without a bounds check. It
  // holds only for pictures whose reach is one pixel.
  const uint32_t c = At(image, x, y);
  double sum = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const uint32_t n = At(image, x + dx, y + dy);
      const int dL = LabL(n) - LabL(c), da = LabA(n) - LabA(c), db = LabB(n) - LabB(c);
      sum += std::sqrt(static_cast<double>(dL * dL + da * da + db * db));
    }
  }
  // Capping comes before quartering, so a light pixel never gets more than 1023 / 4 = 255.
  int e = std::min(1023, static_cast<int>(sum * 0.58));
  if (LabL(c) > threshold) e /= 4;
  return LabPixel(static_cast<uint32_t>(e), static_cast<uint32_t>(LabA(c)), static_cast<uint32_t>(LabB(c)));
}

// The one-thread run is first proved right against the direct sums. The run with more threads then
// only has to match it byte for byte, after both passes.
TEST(ParallelRows, EdgeStrengthAndMaskMultiplyMatchOneThread) {
  CImageEx mask;
  MakeGrey(mask, 160, 106, 0);
  CRandom random;
  for (int y = 0; y < 106; ++y)
    for (int x = 0; x < 160; ++x) mask.Row(y)[x] = static_cast<uint8_t>(random.Next());

  std::vector<uint8_t> results[2];
  // At least four threads are asked for, so the rows are also divided on a machine with fewer
  // cores.
  const int threads[2] = {1, std::max(4, UsableCores())};
  for (int run = 0; run < 2; ++run) {
    SetThreadShare(threads[run]);
    CImageEx image, original;
    FillNoise(image, 800, 533);
    // The direct sums need the untouched neighbours, which the pass replaces.
    original.CopyFrom(image);
    EdgeStrength(image, 614);
    if (run == 0) {
      // Every pixel against the direct sum of its eight neighbours.
      for (int y = 1; y < 532; ++y)
        for (int x = 1; x < 799; ++x) ASSERT_EQ(At(image, x, y), DirectEdge(original, x, y, 614)) << x << "," << y;
    }
    MaskMultiply(image, mask);
    results[run] = Bytes(image);
  }
  SetThreadShare(UsableCores());
  EXPECT_TRUE(results[0] == results[1]);
}

// Builders on an engine: flat pictures and one black dot.
class MapBuilders : public testing::Test {
 protected:
  // Must stay declared before the engine: members are constructed in this order and the engine
  // takes the generator.
  CRandom random;
  CVelloraImg engine{random};
};

// 300 x 200 fits a longer side of 160 as 160 x 106, the height truncated from 106.67. Without
// contrast the detail is 0 everywhere, and the edge map keeps the chroma of its inner pixels with
// L 0.
TEST_F(MapBuilders, FlatPictureGivesEmptyMapsWithItsChroma) {
  CImageEx picture;
  ASSERT_TRUE(picture.Create(32, 300, 200, false));
  picture.FillPixels(0x00406080u);
  BuildDetailMap(picture, engine);
  ASSERT_EQ(engine.DetailMap.GetBPP(), 8);
  ASSERT_EQ(engine.DetailMap.GetWidth(), 160);
  ASSERT_EQ(engine.DetailMap.GetHeight(), 106);
  for (int y = 0; y < 106; ++y)
    for (int x = 0; x < 160; ++x) ASSERT_EQ(engine.DetailMap.Row(y)[x], 0) << x << "," << y;

  MakeLab(engine.WorkLab, 640, 426, LabPixel(500, 600, 400));
  BuildEdgeMap(engine);
  ASSERT_EQ(engine.EdgeMap.GetWidth(), 640);
  ASSERT_EQ(engine.EdgeMap.GetHeight(), 426);
  for (int y = 0; y < 426; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint32_t expected = OnBorder(engine.EdgeMap, x, y) ? 0u : LabPixel(0, 600, 400);
      ASSERT_EQ(At(engine.EdgeMap, x, y), expected) << x << "," << y;
    }
  }
}

// The dot has strength 1023, weighted by detail / 256: 255 gives 1019, 128 gives 511 and 40 gives
// 159. Its white neighbours have 147 before weighting, already below the floor of 160, so no
// detail value can keep them.
TEST_F(MapBuilders, EdgeMapWeightsByDetailAndDropsWeakEdges) {
  struct Case {
    uint8_t detail;
    int dotL;  // the black dot's weighted strength; its quartered white neighbours always drop
  } cases[] = {{255, 1019}, {128, 511}, {40, 0} /* 159 falls below the floor */};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "detail " << int{c.detail});
    MakeLab(engine.WorkLab, 40, 30, LabPixel(1020, 512, 512));
    engine.WorkLab.Row32(12)[20] = LabPixel(0, 512, 512);
    // A quarter of the picture's size; being uniform, it weights each pixel alike once stretched.
    MakeGrey(engine.DetailMap, 10, 7, c.detail);
    BuildEdgeMap(engine);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        const uint32_t p = At(engine.EdgeMap, x, y);
        if (OnBorder(engine.EdgeMap, x, y)) {
          ASSERT_EQ(p, 0u);
          continue;
        }
        ASSERT_EQ(LabL(p), x == 20 && y == 12 ? c.dotL : 0) << x << "," << y;
        // The low 20 bits hold the two chroma fields, which must survive even where the edge was
        // dropped.
        ASSERT_EQ(p & 0xFFFFFu, LabPixel(0, 512, 512));
      }
    }
  }
}

}  // namespace
