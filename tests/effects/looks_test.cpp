// Tests of the looks and paper textures: the textures, the look formulas and a golden rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "color/colour_manage.h"
#include "effects/looks.h"
#include "effects/vellora_img.h"
#include "base/random.h"
#include "fixtures/golden_picture.h"
#include "fixtures/temp_dir.h"
#include "platform/thread_team.h"

namespace {

void MakeLab(CImageEx& image, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  image.Release();
  image.Create(32, w, h, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.Row32(y)[x] = pixel(x, y);
}

void MakeGrey(CImageEx& image, int w, int h, const std::function<int(int, int)>& value) {
  image.Release();
  image.Create(8, w, h, false);
  image.SetGreyPalette();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.Row(y)[x] = static_cast<uint8_t>(value(x, y));
}

// ---------------------------------------------------------------------------------------------
// Textures

TEST(ApplyTextureTest, MultipliesLightnessAndRepairsBorders) {
  const int w = 6, h = 5;
  const int column[w] = {128, 64, 255, 128, 100, 200};
  auto L0 = [](int x, int y) { return x == 2 && y == 2 ? 600 : 300 + 50 * x + 20 * y; };
  CImageEx picture, texture;
  MakeLab(picture, w, h, [&](int x, int y) { return LabPixel(L0(x, y), 400 + x, 600 + y); });
  MakeGrey(texture, 8, 8, [&](int x, int) { return x < w ? column[x] : 0; });
  ApplyTexture(picture, texture);
  auto textured = [&](int fromX, int x, int y) {
    return LabPixel(std::min(1023, (L0(fromX, y) * column[x]) >> 7), 400 + fromX, 600 + y);
  };
  for (int y = 1; y < h - 1; ++y) {
    EXPECT_EQ(picture.Row32(y)[0], textured(1, 0, y)) << "column 0 is column 1 textured at column 0";
    for (int x = 1; x < w - 1; ++x) EXPECT_EQ(picture.Row32(y)[x], textured(x, x, y)) << x << "," << y;
    EXPECT_EQ(picture.Row32(y)[w - 1], picture.Row32(y)[w - 2]);
  }
  EXPECT_EQ(LabL(picture.Row32(2)[1]), 390 / 2) << "64 halves";
  EXPECT_EQ(LabL(picture.Row32(2)[2]), 1023) << "255 x 600 capped";
  EXPECT_EQ(LabL(picture.Row32(2)[3]), 490) << "128 keeps";
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(picture.Row32(0)[x], picture.Row32(1)[x]);
    EXPECT_EQ(picture.Row32(h - 1)[x], picture.Row32(h - 2)[x]);
  }
}

// A texture smaller than the picture counts as 128 where it does not reach; tiny pictures survive.
TEST(ApplyTextureTest, SmallTextureAndTinyPictures) {
  CImageEx picture, texture;
  MakeLab(picture, 10, 6, [](int x, int y) { return LabPixel(100 + x + 10 * y, 512, 512); });
  MakeGrey(texture, 4, 4, [](int, int) { return 64; });
  ApplyTexture(picture, texture);
  EXPECT_EQ(LabL(picture.Row32(2)[2]), 122 / 2);
  EXPECT_EQ(LabL(picture.Row32(2)[6]), 126);
  EXPECT_EQ(LabL(picture.Row32(4)[6]), 146);
  for (auto [w, h] : {std::pair{1, 1}, {1, 5}, {5, 1}, {2, 2}}) {
    MakeLab(picture, w, h, [](int, int) { return LabPixel(500, 512, 512); });
    ApplyTexture(picture, texture);
    EXPECT_EQ(picture.GetWidth(), w);
  }
  CImageEx empty;
  ApplyTexture(picture, empty);
  ApplyTexture(empty, texture);
}

TEST(GetTextureTest, UnscrambledFittedAndKeptPerSize) {
  CRandom random;
  CVelloraImg engine(random);
  CImageEx stored[2];
  ASSERT_TRUE(stored[0].LoadResource(151));
  ASSERT_TRUE(stored[1].LoadResource(153));
  for (int index : {0, 1}) {
    CImageEx picture;
    picture.Create(32, 640, 426, false);
    CImageEx& texture = GetTexture(index, picture, engine);
    EXPECT_EQ(&texture, &engine.Textures[index]);
    ASSERT_EQ(texture.GetBPP(), 8);
    ASSERT_EQ(texture.GetWidth(), 640);
    ASSERT_EQ(texture.GetHeight(), 640);
    for (int y : {0, 1, 300, 639})
      for (int x : {0, 1, 255, 256, 639})
        ASSERT_EQ(texture.Row(y)[x], stored[index].Row(y)[x] ^ ((x ^ y) & 255)) << x << "," << y;
    // Kept while the longer side stays; refitted when it changes.
    texture.Row(10)[10] ^= 0x55;
    const int marked = texture.Row(10)[10];
    CImageEx tall;
    tall.Create(32, 300, 640, false);
    EXPECT_EQ(GetTexture(index, tall, engine).Row(10)[10], marked);
    CImageEx large;
    large.Create(32, 800, 533, false);
    CImageEx& fitted = GetTexture(index, large, engine);
    EXPECT_EQ(fitted.GetWidth(), 800);
    EXPECT_EQ(fitted.GetHeight(), 800);
    EXPECT_EQ(fitted.GetBPP(), 8);
  }
  // Paper grain lies around 128; the hatching has strokes above 128 on a ground below it.
  long sum = 0;
  int above = 0, below = 0;
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 800; ++x) {
      sum += engine.Textures[0].Row(y)[x];
      above += engine.Textures[1].Row(y)[x] > 160;
      below += engine.Textures[1].Row(y)[x] < 96;
    }
  EXPECT_NEAR(sum / (800.0 * 800.0), 128.0, 24.0);
  EXPECT_GT(above, 800 * 8);
  EXPECT_GT(below, 800 * 8);
}

// ---------------------------------------------------------------------------------------------
// Formulas of the looks, on engines whose layers are given and whose brushes are empty, so that the
// painter copies the base layer. A 40 x 16 picture has no cell of the two larger passes, so the
// two-pass painter draws no number either.

class LookFormulaTest : public ::testing::Test {
 protected:
  static constexpr int kW = 40, kH = 16;
  LookFormulaTest() : engine(random) {}
  // vivid: the entry asks for the vivid option and the given base layer was made with it.
  void Setup(uint32_t base, const std::function<uint32_t(int, int)>& line, int texture1, int detail,
             bool vivid = false) {
    MakeLab(engine.WorkLab, kW, kH, [&](int, int) { return base; });
    MakeLab(engine.BaseLayer, kW, kH, [&](int, int) { return base; });
    MakeLab(engine.LineLayer, kW, kH, line);
    engine.BaseLevel = 1;
    engine.BaseRendering = vivid ? Rendering::Vivid : Rendering::Specified;
    engine.LineStrength = 3;
    engine.MapScale = 4;
    MakeGrey(engine.DetailMap, kW / 4, kH / 4, [&](int, int) { return detail; });
    MakeGrey(engine.Textures[0], kW, kW, [](int, int) { return 128; });
    MakeGrey(engine.Textures[1], kW, kW, [&](int, int) { return texture1; });
    for (CImageEx& brush : engine.Brushes) brush.Release();
    random = CRandom();
    entry.Release();
    entry.Create(32, kW, kH, true);
    params = {1, vivid ? Rendering::Vivid : Rendering::Specified};
  }
  LookParams params;
  CRandom random;
  CVelloraImg engine;
  CImageEx entry;
};

// Lines darken to 1023 minus the edge strength (at least 384) on about every other candidate pixel,
// drawn in pixel order, with a quarter of the line layer's chroma; weak edges draw nothing. The
// painting is lightened by 128, or by 64 with the vivid option.
TEST_F(LookFormulaTest, WatercolourLines) {
  const int lineL[4] = {100, 500, 900, 0};
  for (const bool vivid : {false, true}) {
    const int lift = vivid ? 64 : 128;
    const int painted = 700 + lift;
    Setup(LabPixel(700, 530, 500), [&](int x, int) { return LabPixel(lineL[x % 4], 612, 412); }, 128, 0, vivid);
    RenderWatercolour(entry, params, engine);
    CRandom replay;
    int drawn = 0, kept = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int c = lineL[x % 4] == 100 ? 1023 : (lineL[x % 4] == 500 ? 523 : (lineL[x % 4] == 900 ? 384 : 1023));
        uint32_t expected = LabPixel(painted, 530, 500);
        if (c < painted && (replay.Next() & 1) != 0) expected = LabPixel(c, 537, 487);
        if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) continue;
        ASSERT_EQ(entry.Row32(y)[x], expected) << x << "," << y << " vivid " << vivid;
        (expected == LabPixel(painted, 530, 500) ? kept : drawn) += 1;
      }
    EXPECT_EQ(random.State(), replay.State()) << "a number for each candidate pixel only";
    EXPECT_GT(drawn, 60);
    EXPECT_GT(kept, 200);
    // Without an edge the look is the painting lightened, capped at 1023.
    Setup(LabPixel(950, 530, 500), [](int, int) { return LabPixel(0, 700, 300); }, 128, 0, vivid);
    RenderWatercolour(entry, params, engine);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(entry.Row32(y)[x], LabPixel(std::min(1023, 950 + lift), 530, 500));
    EXPECT_EQ(random.State(), CRandom().State());
  }
}

TEST_F(LookFormulaTest, ColourPencilWhitensAlongTheHatching) {
  struct Case {
    int L, T, D;
    uint32_t out;
    bool vivid = false;
  };
  const Case cases[] = {
      {400, 255, 0, LabPixel(910, 512, 512)},    // white paper grey
      {400, 100, 200, LabPixel(468, 600, 450)},  // lifted, colour kept
      {400, 0, 100, LabPixel(412, 600, 450)},    // T 0: lifted to 512 - D
      {450, 0, 100, LabPixel(450, 600, 450)},    // already lighter than 512 - D
      {1000, 255, 0, LabPixel(1023, 512, 512)},  // beyond white
      {300, 128, 0, LabPixel(662, 600, 450)},
      {700, 255, 250, LabPixel(959, 512, 512)},
      {700, 0, 255, LabPixel(700, 600, 450)},
      // Vivid: the offset is 384, so darker pixels stay and the paper greys less.
      {400, 255, 0, LabPixel(782, 512, 512), true},    // still white paper grey above 768
      {400, 100, 200, LabPixel(400, 600, 450), true},  // 340: stays
      {300, 128, 0, LabPixel(534, 600, 450), true},    // lifted, colour kept
      {200, 0, 0, LabPixel(384, 600, 450), true},      // T 0: lifted to 384 - D
      {1000, 255, 0, LabPixel(1023, 512, 512), true},  // beyond white
  };
  for (const Case& c : cases) {
    Setup(LabPixel(c.L, 600, 450), [](int, int) { return LabPixel(0, 512, 512); }, c.T, c.D, c.vivid);
    RenderColourPencil(entry, params, engine);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(entry.Row32(y)[x], c.out) << c.L << " " << c.T << " " << c.D << " vivid " << c.vivid;
  }
}

TEST_F(LookFormulaTest, NostalgicWarmMonochrome) {
  struct Case {
    int baseL, baseA, baseB, lineL;
    uint32_t out;
    bool vivid = false;
  };
  const Case cases[] = {
      {600, 512, 300, 0, LabPixel(812, 512, 575)},
      {0, 612, 700, 1023, LabPixel(384, 518, 575)},
      {500, 412, 512, 500, LabPixel(512, 505, 575)},
      {1023, 511, 512, 0, LabPixel(1023, 511, 575)},
      // Vivid: the lines are subtracted from the base lightness, never below 192.
      {600, 512, 300, 0, LabPixel(600, 512, 575), true},
      {700, 512, 512, 300, LabPixel(400, 512, 575), true},
      {0, 612, 700, 1023, LabPixel(192, 518, 575), true},
      {500, 412, 512, 500, LabPixel(192, 505, 575), true},
      {1023, 511, 512, 0, LabPixel(1023, 511, 575), true},
  };
  for (const Case& c : cases) {
    Setup(LabPixel(c.baseL, c.baseA, c.baseB), [&](int, int) { return LabPixel(c.lineL, 900, 100); }, 128, 0, c.vivid);
    RenderNostalgic(entry, params, engine);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(entry.Row32(y)[x], c.out) << c.baseL << " " << c.lineL << " vivid " << c.vivid;
  }
}

// ---------------------------------------------------------------------------------------------
// Golden rendering: a small synthetic scene with its own maps, brushes and textures, every look at
// every level from a fresh engine and a fresh generator.

// Neither side a multiple of 4 or of the grid steps: the painter's skips and margins all occur.
constexpr int kGoldenW = 130, kGoldenH = 133;

void FillGoldenEngine(CVelloraImg& engine) {
  CRandom noise;
  // Sky, a sun, a red house with a window, green striped ground.
  MakeLab(engine.WorkLab, kGoldenW, kGoldenH, [&](int x, int y) {
    const int n = noise.Next() % 21 - 10;
    int L, a, b;
    if ((x - 95) * (x - 95) + (y - 20) * (y - 20) < 100) {
      L = 980, a = 520, b = 640;
    } else if (x >= 25 && x < 65 && y >= 35 && y < 70) {
      const bool window = x >= 38 && x < 50 && y >= 45 && y < 57;
      L = window ? 250 : 480, a = window ? 500 : 680, b = window ? 470 : 600;
    } else if (y < 55) {
      L = 700 + y * 3, a = 500, b = 400 + y;
    } else {
      L = 420 + ((x + y) / 6 % 2) * 90, a = 400, b = 620;
    }
    return LabPixel(std::clamp(L + n, 0, 1023), a + n / 2, b - n / 3);
  });
  // Detail high at the house and the sun, low in the sky; one map pixel per four.
  engine.MapScale = 4;
  MakeGrey(engine.DetailMap, kGoldenW / 4, kGoldenH / 4, [](int x, int y) {
    const bool house = x >= 5 && x < 17 && y >= 8 && y < 18;
    const bool sun = x >= 21 && x < 27 && y >= 2 && y < 8;
    return house ? 200 : (sun ? 150 : (y > 13 ? 90 : 20 + x));
  });
  // Edge map: lightness differences across the centre, weak ones removed, the border all zero.
  MakeLab(engine.EdgeMap, kGoldenW, kGoldenH, [&](int x, int y) -> uint32_t {
    if (x == 0 || y == 0 || x == kGoldenW - 1 || y == kGoldenH - 1) return 0;
    const uint32_t* up = engine.WorkLab.Row32(y - 1);
    const uint32_t* row = engine.WorkLab.Row32(y);
    const uint32_t* down = engine.WorkLab.Row32(y + 1);
    int e = 2 * (std::abs(LabL(row[x + 1]) - LabL(row[x - 1])) + std::abs(LabL(down[x]) - LabL(up[x])));
    e = e < 160 ? 0 : std::min(e, 1023);
    return LabPixel(e, LabA(row[x]), LabB(row[x]));
  });
  // Brushes of diagonal streaks rising to the right inside a disc, at 64, 32 and 16.
  for (int i = 0; i < 3; ++i) {
    const int side = 64 >> i;
    MakeGrey(engine.Brushes[i], side, side, [&](int x, int y) {
      const int u = x * 64 / side, v = y * 64 / side;
      const bool disc = (u - 32) * (u - 32) + (v - 32) * (v - 32) < 31 * 31;
      return disc && ((u + 63 - v) / 5) % 4 != 0 ? 255 : 0;
    });
  }
  // Textures of the picture's longer side, so that GetTexture keeps them.
  const int side = std::max(kGoldenW, kGoldenH);
  MakeGrey(engine.Textures[0], side, side, [&](int, int) { return 118 + noise.Next() % 21; });
  MakeGrey(engine.Textures[1], side, side, [&](int x, int y) { return ((x + side - y) / 3) % 3 == 0 ? 230 : 60; });
  engine.BaseLevel = -1;
  engine.LineStrength = -1;
}

// One look at one level and rendering in a fresh engine, translated to RGB as Render translates
// its entries; look 0 is the working copy itself.
void RenderGolden(int look, const LookParams& params, CImageEx& rgb) {
  CRandom random;
  CVelloraImg engine(random);
  FillGoldenEngine(engine);
  CImageEx entry;
  if (look == 0) {
    entry.CopyFrom(engine.WorkLab);
  } else {
    entry.Create(32, kGoldenW, kGoldenH, true);
    entry.LookTag = look;
    Looks[look].render(entry, params, engine);
  }
  ASSERT_EQ(entry.GetWidth(), kGoldenW);
  ASSERT_EQ(entry.GetHeight(), kGoldenH);
  rgb.CopyFrom(entry);
  engine.ColourManager.TranslateFromLab(entry, rgb);
}

// The golden files' word for each rendering (the plain one is "standard", as the dialog says).
const char* RenderingName(Rendering rendering) {
  static const char* const kWords[] = {"standard", "vivid", "artist"};
  static_assert(std::size(kWords) == kRenderingCount);
  return kWords[static_cast<int>(rendering)];
}

// The goldens were looked at as pictures (tests/data/golden) before they were stored; they pin
// every look, level and rendering down to the last pixel, on every thread count.
TEST(LooksGoldenTest, EveryLookLevelAndRendering) {
  const int threads = ThreadShare();
  for (int n : {threads, 1}) {
    SetThreadShare(n);
    CImageEx source;
    RenderGolden(0, {}, source);
    EXPECT_TRUE(MatchesGolden(source, "looks/original")) << "threads " << n;
    for (int look = 1; look < kLookCount; ++look)
      for (int level = 0; level < kLevelCount; ++level) {
        CImageEx specified;
        // The artist rendering reads neither the maps nor the brushes this scene is made of; its
        // goldens are made from a photo (below).
        for (int r = 0; r <= static_cast<int>(Rendering::Vivid); ++r) {
          const Rendering rendering = static_cast<Rendering>(r);
          CImageEx rgb;
          RenderGolden(look, {level, rendering}, rgb);
          const std::string name = std::string("looks/") + Looks[look].batchName + "_" + std::to_string(level) + "_" +
                                   RenderingName(rendering);
          EXPECT_TRUE(MatchesGolden(rgb, name)) << "threads " << n;
          // Each rendering is a picture of its own.
          if (r == 0) {
            specified.CopyFrom(rgb);
          } else {
            bool same = true;
            for (int y = 0; y < kGoldenH && same; ++y)
              for (int x = 0; x < kGoldenW && same; ++x) same = specified.Row32(y)[x] == rgb.Row32(y)[x];
            EXPECT_FALSE(same) << name;
          }
        }
      }
  }
  SetThreadShare(threads);
}

// The artist rendering works on the photograph itself (its working copy and faces, not the maps
// and brushes of the scene above): its goldens are a faceless corpus photo at working size 640,
// each picture scaled to a quarter by Render as the preview scales it.
TEST(LooksGoldenTest, ArtistRenderingOfEveryLookAndLevel) {
  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(std::string(VELLORA_CORPUS) + "/photo/flower.jpg", 640));
  const int w = engine.WorkWidth / 4, h = engine.WorkHeight / 4;
  for (int look = 1; look < kLookCount; ++look)
    for (int level = 0; level < kLevelCount; ++level) {
      const CImageEx* shown = engine.Render({look, {level, Rendering::Artist}, 0, w, h, 0, 0});
      ASSERT_NE(shown, nullptr) << Looks[look].batchName;
      CImageEx picture;
      picture.CopyFrom(*shown);
      EXPECT_TRUE(MatchesGolden(picture, std::string("looks/") + Looks[look].batchName + "_" + std::to_string(level) +
                                             "_" + RenderingName(Rendering::Artist)));
    }
}

// A golden comparison that fails shows where: one pixel changed gives the actual picture and a
// difference picture with exactly that pixel marked, both named in the message.
TEST(LooksGoldenTest, AChangedPixelShowsInTheDifferencePicture) {
  CImageEx picture;
  RenderGolden(0, {}, picture);
  ASSERT_TRUE(MatchesGolden(picture, "looks/original"));
  picture.Row32(40)[17] ^= 0x000100u;
  const TempDir out;
  const ::testing::AssertionResult result = MatchesGolden(picture, "looks/original", out.Path());
  ASSERT_FALSE(result);
  const std::string actualPath = out / "looks/original_actual.png", diffPath = out / "looks/original_diff.png";
  const std::string message = result.message();
  EXPECT_NE(message.find("1 of"), std::string::npos) << message;
  EXPECT_NE(message.find(actualPath), std::string::npos) << message;
  EXPECT_NE(message.find(diffPath), std::string::npos) << message;
  CImageEx actual, diff;
  ASSERT_TRUE(actual.Load(actualPath));
  ASSERT_TRUE(diff.Load(diffPath));
  actual.ConvertTo32Bit();
  diff.ConvertTo32Bit();
  EXPECT_EQ(actual.Row32(40)[17] & 0xFFFFFFu, picture.Row32(40)[17] & 0xFFFFFFu);
  int marked = 0;
  for (int y = 0; y < diff.GetHeight(); ++y)
    for (int x = 0; x < diff.GetWidth(); ++x)
      if ((diff.Row32(y)[x] & 0xFFFFFFu) == 0xFF0000u) {
        ++marked;
        EXPECT_EQ(x, 17);
        EXPECT_EQ(y, 40);
      }
  EXPECT_EQ(marked, 1);
}

// Lightness of a Lab picture in L* (field / 10.23): mean and standard deviation.
struct LightnessStats {
  double mean = 0;
  double spread = 0;
};

LightnessStats Lightness(const CImageEx& lab) {
  double sum = 0, squares = 0;
  const double n = static_cast<double>(lab.GetWidth()) * lab.GetHeight();
  for (int y = 0; y < lab.GetHeight(); ++y)
    for (int x = 0; x < lab.GetWidth(); ++x) {
      const double L = LabL(lab.Row32(y)[x]) / 10.23;
      sum += L;
      squares += L * L;
    }
  const double mean = sum / n;
  return {mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
}

// ---------------------------------------------------------------------------------------------
// The vivid option on a real photograph at level 2, through Render: every look gets darker and its
// lightness spread wider, by at least the smallest steps seen on the portraits, landscapes and
// low-key photos it was judged on (knee alone about -6 / +2 L*, the nostalgic mix -16 / +7).

struct VividCase {
  int look;
  double meanDrop;    // at least this much darker on average (L*)
  double spreadGain;  // standard deviation of L* wider by at least this much
};

class VividOnPhoto : public ::testing::TestWithParam<VividCase> {};

LightnessStats RenderedLightness(CVelloraImg& engine, int look, Rendering rendering) {
  CImageEx* out = engine.Render({look, {2, rendering}, 0, engine.WorkWidth, engine.WorkHeight, 0, 0});
  EXPECT_NE(out, nullptr);
  if (out == nullptr) return {};
  CImageEx lab;
  lab.CopyFrom(*out);
  engine.ColourManager.TranslateToLab(lab);
  return Lightness(lab);
}

TEST_P(VividOnPhoto, DarkerAndWiderThanThePlainLook) {
  const VividCase c = GetParam();
  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(std::string(VELLORA_CORPUS) + "/photo/flower.jpg", 640));
  const LightnessStats plain = RenderedLightness(engine, c.look, Rendering::Specified);
  const LightnessStats vivid = RenderedLightness(engine, c.look, Rendering::Vivid);
  std::printf("%s: L* mean %.1f -> %.1f, spread %.1f -> %.1f\n", Looks[c.look].batchName, plain.mean, vivid.mean,
              plain.spread, vivid.spread);
  EXPECT_LE(vivid.mean, plain.mean - c.meanDrop) << Looks[c.look].batchName;
  EXPECT_GE(vivid.spread, plain.spread + c.spreadGain) << Looks[c.look].batchName;
}

INSTANTIATE_TEST_SUITE_P(EveryLook, VividOnPhoto,
                         ::testing::Values(VividCase{1, 5.0, 1.5}, VividCase{2, 5.0, 1.5}, VividCase{3, 9.0, 2.5},
                                           VividCase{4, 7.0, 2.5}, VividCase{5, 15.0, 7.0}),
                         [](const ::testing::TestParamInfo<VividCase>& info) {
                           return std::string(Looks[info.param.look].batchName);
                         });

// With the option off, a photo renders through Render exactly as a look renderer called on an entry
// that never heard of the option (the renderings the golden test pins down).
TEST(VividOffOnPhoto, BitIdenticalToThePlainLook) {
  const std::string path = std::string(VELLORA_CORPUS) + "/photo/flower.jpg";
  for (int look = 1; look < kLookCount; ++look) {
    CRandom randomA, randomB;
    CVelloraImg viaRender(randomA), direct(randomB);
    ASSERT_TRUE(viaRender.LoadPicture(path, 640));
    ASSERT_TRUE(direct.LoadPicture(path, 640));
    CImageEx* out = viaRender.Render({look, {2}, 0, viaRender.WorkWidth, viaRender.WorkHeight, 0, 0});
    ASSERT_NE(out, nullptr);
    CImageEx entry, rgb;
    entry.Create(32, direct.WorkWidth, direct.WorkHeight, true);
    entry.LookTag = look;
    Looks[look].render(entry, {2}, direct);
    rgb.Create(32, direct.WorkWidth, direct.WorkHeight, true);
    direct.ColourManager.TranslateFromLab(entry, rgb);
    bool same = true;
    for (int y = 0; y < rgb.GetHeight() && same; ++y)
      for (int x = 0; x < rgb.GetWidth() && same; ++x)
        same = (out->Row32(y)[x] & 0xFFFFFFu) == (rgb.Row32(y)[x] & 0xFFFFFFu);
    EXPECT_TRUE(same) << Looks[look].batchName;
  }
}

}  // namespace
