// Tests of working copies above 800 pixels: the working size rule, the scaled lengths of the looks,
// and every look rendered at 1920 compared with the same look at 800.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "effects/looks.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "overlay/overlay_compose.h"
#include "image/work_scale.h"
#include "base/random.h"
#include "fixtures/temp_dir.h"

namespace {

const std::string kPhoto = std::string(VELLORA_CORPUS) + "/jpeg/stone_2000x1072.jpg";

TEST(ScaledLength, UnchangedUpTo800AndProportionalAbove) {
  struct Case {
    int length, side, scaled;
  } cases[] = {
      {32, 640, 32}, {32, 800, 32}, {16, 800, 16}, {1, 800, 1},   {15, 800, 15},  {32, 960, 38},
      {32, 1920, 77}, {16, 1920, 38}, {8, 1920, 19}, {1, 1920, 2}, {15, 1920, 36}, {1, 1000, 1},
      {1, 3840, 5},   {20, 1920, 48}, {4, 8320, 42}, {1, 801, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaledLength(c.length, c.side), c.scaled) << c.length << " at " << c.side;
}

TEST(FrameResolution, WorkingSizeFollowsTheFrameButNotBeyondThePhoto) {
  CRandom random;
  CVelloraImg engine(random);
  struct Case {
    int requested, work, mapScale, width, height;
  } cases[] = {
      {640, 640, 4, 640, 343},      {800, 800, 5, 800, 428},
      {960, 960, 6, 960, 514},      {1920, 1920, 12, 1920, 1029},
      {2080, 1920, 12, 1920, 1029},  // the photo is 2000 wide: 1920 is the last multiple of 160
      {3840, 1920, 12, 1920, 1029},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    ASSERT_TRUE(engine.LoadPicture(kPhoto, c.requested));
    EXPECT_EQ(engine.WorkSize, c.work);
    EXPECT_EQ(engine.MapScale, c.mapScale);
    EXPECT_EQ(engine.WorkWidth, c.width);
    EXPECT_EQ(engine.WorkHeight, c.height);
    EXPECT_EQ(engine.DetailMap.GetWidth(), 160);
    EXPECT_EQ(engine.EdgeMap.GetWidth(), c.width);
    EXPECT_EQ(engine.EffectiveWorkSize(c.requested), c.work);
  }
  // A photo smaller than 800 keeps 800 whatever the frame; it is enlarged when saved.
  CImageEx small;
  ASSERT_TRUE(small.Create(32, 600, 400, false));
  TempDir temp;
  const std::string path = temp / "small_600.png";
  ASSERT_TRUE(small.Save(path));
  ASSERT_TRUE(engine.LoadPicture(path, 1920));
  EXPECT_EQ(engine.WorkSize, 800);
  EXPECT_EQ(engine.AtWorkSize(1920), &engine);
}

TEST(FrameResolution, TheLargeCopyIsLoadedOnceAndFollowsTheOverlays) {
  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(kPhoto, 800));
  EXPECT_EQ(engine.AtWorkSize(800), &engine);
  EXPECT_EQ(engine.AtWorkSize(640), &engine);
  EXPECT_EQ(engine.LargeCopy, nullptr);

  // A mask without a redraw function is stretched with the copy.
  ASSERT_TRUE(engine.Overlays.TextMask.Create(8, 40, 20, false));
  engine.Overlays.TextMask.SetGreyPalette();
  engine.Overlays.TextColour = 0x7F123456;
  CVelloraImg* large = engine.AtWorkSize(1920);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(large, &engine);
  EXPECT_EQ(large->WorkWidth, 1920);
  EXPECT_EQ(large->Overlays.TextMask.GetWidth(), 96);
  EXPECT_EQ(large->Overlays.TextColour, 0x7F123456);
  // With a redraw function the mask is drawn anew at the copy's side.
  int redrawnAt = 0;
  engine.Overlays.TextRedraw = [&redrawnAt](CImageEx& mask, int side) {
    redrawnAt = side;
    mask.Create(8, 7, 9, false);
  };
  EXPECT_EQ(engine.AtWorkSize(1920), large);
  EXPECT_EQ(redrawnAt, 1920);
  EXPECT_EQ(large->Overlays.TextMask.GetWidth(), 7);
  // Rendering from it leaves the preview's cache alone.
  const CImageEx* previewFirst = engine.CacheHead.Next;
  ASSERT_NE(large->Render({2, {1}, 0, 1920, 1029, 1920, 1029}), nullptr);
  EXPECT_EQ(engine.CacheHead.Next, previewFirst);
  // Another size loads another copy; a new picture drops it.
  CVelloraImg* wider = engine.AtWorkSize(1280);
  ASSERT_NE(wider, nullptr);
  EXPECT_EQ(wider->WorkWidth, 1280);
  ASSERT_TRUE(engine.LoadPicture(kPhoto, 800));
  EXPECT_EQ(engine.LargeCopy, nullptr);
}

TEST(FrameResolution, ScaledKernelsKeepTheTotalsOf800) {
  // A uniform grey image loses in a blur exactly what the kernel's total lacks of 1024, so the
  // same loss at 1920 as at 800 shows that the stretched kernels total what the 800 ones do.
  int table[16][16];
  MakeKernelTable(table);
  for (int strength = 1; strength <= 3; ++strength)
    for (int detail : {0, 60, 130, 255}) {
      uint32_t centre[2];
      for (int i = 0; i < 2; ++i) {
        const int side = i == 0 ? 800 : 1920;
        CImageEx image, map;
        ASSERT_TRUE(image.Create(32, side, 100, false));
        for (int y = 0; y < 100; ++y) std::fill_n(image.Row32(y), side, LabPixel(1000, 512, 512));
        ASSERT_TRUE(map.Create(8, 16, 4, false));
        map.SetGreyPalette();
        for (int y = 0; y < 4; ++y) std::fill_n(map.Row(y), 16, static_cast<uint8_t>(detail));
        AdaptiveBlur(image, strength, map, table);
        centre[i] = image.Row32(50)[side / 2];
      }
      EXPECT_EQ(centre[1], centre[0]) << "strength " << strength << " detail " << detail;
    }
}

// Measures of a 32-bit RGB picture against another of the same size.
struct Closeness {
  double meanDifference;  // mean absolute difference over the three channels, 0-255
  double edgesOf;         // edge density of the first picture
  double edgesOther;      // and of the second
};

// Grey of a B, G, R pixel.
int GreyOf(uint32_t p) { return (((p >> 16) & 255) * 77 + ((p >> 8) & 255) * 150 + (p & 255) * 29) >> 8; }

// The share of pixels whose grey differs from its right or lower neighbour by more than 24.
double EdgeDensity(const CImageEx& image) {
  const int w = image.GetWidth(), h = image.GetHeight();
  int64_t edges = 0;
  for (int y = 0; y + 1 < h; ++y) {
    const uint32_t* row = image.Row32(y);
    const uint32_t* below = image.Row32(y + 1);
    for (int x = 0; x + 1 < w; ++x) {
      const int g = GreyOf(row[x]);
      if (std::abs(GreyOf(row[x + 1]) - g) + std::abs(GreyOf(below[x]) - g) > 24) ++edges;
    }
  }
  return static_cast<double>(edges) / (static_cast<double>(w - 1) * (h - 1));
}

Closeness Compare(const CImageEx& a, const CImageEx& b) {
  int64_t sum = 0;
  for (int y = 0; y < a.GetHeight(); ++y) {
    const uint32_t* p = a.Row32(y);
    const uint32_t* q = b.Row32(y);
    for (int x = 0; x < a.GetWidth(); ++x)
      for (int shift : {0, 8, 16}) sum += std::abs(static_cast<int>((p[x] >> shift) & 255) - static_cast<int>((q[x] >> shift) & 255));
  }
  return {static_cast<double>(sum) / (3.0 * a.GetWidth() * a.GetHeight()), EdgeDensity(a), EdgeDensity(b)};
}

// Each look at 800 and at 1920 from the same photo, the 1920 one reduced to 800: the pictures must
// agree in colour and tone (mean difference) and in how busy they are (edge density), so a look
// keeps its character at the frame's resolution. Bounds per look, from the renderings looked at
// side by side: the brush looks place their dabs by chance, so their pixels differ more than
// the tone of the whole does. With VELLORA_SHEET_OUT set, the pairs are written there as PNG.
TEST(FrameResolution, EveryLookAt1920ReducedTo800IsCloseToTheLookAt800) {
  struct Bound {
    double meanDifference;
    double edgeRatioLow, edgeRatioHigh;
  };
  // Each bound holds with the lengths scaled and fails for looks 1-5 with the 800-pixel lengths
  // kept at 1920 (mean differences 6.6, 6.6, 6.4, 7.2, 4.4 then; soft edges 2.2 times as dense).
  const Bound bounds[kLookCount] = {
      {2.5, 0.85, 1.25},  // original: only the resampling differs
      {3.5, 0.80, 1.25},  // soft
      {5.5, 0.60, 1.30},  // oil
      {5.5, 0.60, 1.30},  // watercolour
      {6.5, 0.80, 1.20},  // colour pencil
      {3.5, 0.70, 1.20},  // nostalgic
  };
  CRandom randomSmall, randomLarge;
  CVelloraImg small(randomSmall), large(randomLarge);
  ASSERT_TRUE(small.LoadPicture(kPhoto, 800));
  ASSERT_TRUE(large.LoadPicture(kPhoto, 1920));
  ASSERT_EQ(large.WorkWidth, 1920);
  const char* sheet = std::getenv("VELLORA_SHEET_OUT");
  for (int look = 0; look < kLookCount; ++look) {
    SCOPED_TRACE(Looks[look].batchName);
    CImageEx* at800 = small.Render({look, {1}, 0, small.WorkWidth, small.WorkHeight, 0, 0});
    ASSERT_NE(at800, nullptr);
    CImageEx reference;
    reference.CopyFrom(*at800);
    CImageEx* at1920 = large.Render({look, {1}, 0, large.WorkWidth, large.WorkHeight, 0, 0});
    ASSERT_NE(at1920, nullptr);
    CImageEx reduced;
    ResizeTo(*at1920, reduced, small.WorkWidth, small.WorkHeight, 32);
    ASSERT_EQ(reduced.GetWidth(), reference.GetWidth());
    ASSERT_EQ(reduced.GetHeight(), reference.GetHeight());
    const Closeness c = Compare(reduced, reference);
    const double ratio = c.edgesOf / std::max(1e-9, c.edgesOther);
    std::printf("%-12s mean difference %5.2f  edge density 800 %.4f  1920 reduced %.4f  ratio %.2f\n",
                Looks[look].batchName, c.meanDifference, c.edgesOther, c.edgesOf, ratio);
    EXPECT_LE(c.meanDifference, bounds[look].meanDifference);
    EXPECT_GE(ratio, bounds[look].edgeRatioLow);
    EXPECT_LE(ratio, bounds[look].edgeRatioHigh);
    if (sheet != nullptr) {
      reference.SetAlphaOpaque();
      reference.Save(std::string(sheet) + "/" + std::to_string(look) + "_" + Looks[look].batchName + "_800.png");
      CImageEx full;
      full.CopyFrom(*at1920);
      full.SetAlphaOpaque();
      full.Save(std::string(sheet) + "/" + std::to_string(look) + "_" + Looks[look].batchName + "_1920.png");
      reduced.SetAlphaOpaque();
      reduced.Save(std::string(sheet) + "/" + std::to_string(look) + "_" + Looks[look].batchName + "_1920to800.png");
    }
  }
}

}  // namespace
