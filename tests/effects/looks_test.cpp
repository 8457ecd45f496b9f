// Tests of the looks and paper textures: the textures, the look formulas and a golden rendering.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "color/colour_manage.h"
#include "effects/looks.h"
#include "effects/vellora_img.h"
#include "base/random.h"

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
  void Setup(uint32_t base, const std::function<uint32_t(int, int)>& line, int texture1, int detail) {
    MakeLab(engine.WorkLab, kW, kH, [&](int, int) { return base; });
    MakeLab(engine.BaseLayer, kW, kH, [&](int, int) { return base; });
    MakeLab(engine.LineLayer, kW, kH, line);
    engine.BaseLevel = 1;
    engine.LineStrength = 3;
    engine.MapScale = 4;
    MakeGrey(engine.DetailMap, kW / 4, kH / 4, [&](int, int) { return detail; });
    MakeGrey(engine.Textures[0], kW, kW, [](int, int) { return 128; });
    MakeGrey(engine.Textures[1], kW, kW, [&](int, int) { return texture1; });
    for (CImageEx& brush : engine.Brushes) brush.Release();
    random = CRandom();
    entry.Release();
    entry.Create(32, kW, kH, true);
    entry.LevelTag = 1;
  }
  CRandom random;
  CVelloraImg engine;
  CImageEx entry;
};

// Lines darken to 1023 minus the edge strength (at least 384) on about every other candidate pixel,
// drawn in pixel order, with a quarter of the line layer's chroma; weak edges draw nothing.
TEST_F(LookFormulaTest, WatercolourLines) {
  const int lineL[4] = {100, 500, 900, 0};
  Setup(LabPixel(700, 530, 500), [&](int x, int) { return LabPixel(lineL[x % 4], 612, 412); }, 128, 0);
  RenderWatercolour(entry, engine);
  CRandom replay;
  int drawn = 0, kept = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int c = lineL[x % 4] == 100 ? 1023 : (lineL[x % 4] == 500 ? 523 : (lineL[x % 4] == 900 ? 384 : 1023));
      uint32_t expected = LabPixel(828, 530, 500);
      if (c < 828 && (replay.Next() & 1) != 0) expected = LabPixel(c, 537, 487);
      if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) continue;
      ASSERT_EQ(entry.Row32(y)[x], expected) << x << "," << y;
      (expected == LabPixel(828, 530, 500) ? kept : drawn) += 1;
    }
  EXPECT_EQ(random.State(), replay.State()) << "a number for each candidate pixel only";
  EXPECT_GT(drawn, 60);
  EXPECT_GT(kept, 200);
  // Without an edge the look is the painting lightened by 128, capped at 1023.
  Setup(LabPixel(950, 530, 500), [](int, int) { return LabPixel(0, 700, 300); }, 128, 0);
  RenderWatercolour(entry, engine);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(entry.Row32(y)[x], LabPixel(1023, 530, 500));
  EXPECT_EQ(random.State(), CRandom().State());
}

TEST_F(LookFormulaTest, ColourPencilWhitensAlongTheHatching) {
  struct Case {
    int L, T, D;
    uint32_t out;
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
  };
  for (const Case& c : cases) {
    Setup(LabPixel(c.L, 600, 450), [](int, int) { return LabPixel(0, 512, 512); }, c.T, c.D);
    RenderColourPencil(entry, engine);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(entry.Row32(y)[x], c.out) << c.L << " " << c.T << " " << c.D;
  }
}

TEST_F(LookFormulaTest, NostalgicWarmMonochrome) {
  struct Case {
    int baseL, baseA, baseB, lineL;
    uint32_t out;
  };
  const Case cases[] = {
      {600, 512, 300, 0, LabPixel(812, 512, 575)},
      {0, 612, 700, 1023, LabPixel(384, 518, 575)},
      {500, 412, 512, 500, LabPixel(512, 505, 575)},
      {1023, 511, 512, 0, LabPixel(1023, 511, 575)},
  };
  for (const Case& c : cases) {
    Setup(LabPixel(c.baseL, c.baseA, c.baseB), [&](int, int) { return LabPixel(c.lineL, 900, 100); }, 128, 0);
    RenderNostalgic(entry, engine);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(entry.Row32(y)[x], c.out) << c.baseL << " " << c.lineL;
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

uint64_t Checksum(const CImageEx& image) {
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      hash ^= image.Row32(y)[x];
      hash *= 1099511628211ull;
    }
  return hash;
}

// Renders one look at one level in a fresh engine; writes it as a PNG when VELLORA_GOLDEN_OUT names
// a folder (to look at it).
uint64_t RenderGolden(int look, int level) {
  CRandom random;
  CVelloraImg engine(random);
  FillGoldenEngine(engine);
  CImageEx entry;
  entry.Create(32, kGoldenW, kGoldenH, true);
  entry.LookTag = look;
  entry.LevelTag = level;
  Looks[look].render(entry, engine);
  EXPECT_EQ(entry.GetWidth(), kGoldenW);
  EXPECT_EQ(entry.GetHeight(), kGoldenH);
  const uint64_t sum = Checksum(entry);
  if (const char* dir = std::getenv("VELLORA_GOLDEN_OUT")) {
    CImageEx rgb;
    rgb.CopyFrom(entry);
    engine.ColourManager.TranslateFromLab(entry, rgb);
    rgb.SetAlphaOpaque();
    rgb.Save(std::string(dir) + "/golden_" + Looks[look].batchName + "_" + std::to_string(level) + ".png");
    if (look == 1 && level == 0) {
      rgb.CopyFrom(engine.WorkLab);
      engine.ColourManager.TranslateFromLab(engine.WorkLab, rgb);
      rgb.SetAlphaOpaque();
      rgb.Save(std::string(dir) + "/golden_source.png");
    }
  }
  return sum;
}

TEST(LooksGoldenTest, EveryLookAtEveryLevel) {
  // Looked at as pictures before they were stored here (see VELLORA_GOLDEN_OUT above).
  const uint64_t expected[kLookCount][3] = {
      {0, 0, 0},
      {0x85b0d975a969114a, 0xc1c9cd2d412f75c5, 0x263959d70e9c6f5b},
      {0x2fef2c57647185df, 0x9ae7b7d67072949f, 0x9015afea2b043f84},
      {0xef5ac0b0ef90e06e, 0x7d9c8d1b316934f9, 0x43fd3a0ed24beff2},
      {0x1e40dbadb60493e2, 0xc5326b9200c4ec7a, 0x57ecee34d1ad5962},
      {0xbe46ee62f8db9589, 0x8769ce3b99b3f189, 0xa109a1386d2eed89},
  };
  const int threads = omp_get_max_threads();
  for (int n : {threads, 1}) {
    omp_set_num_threads(n);
    for (int look = 1; look < kLookCount; ++look)
      for (int level = 0; level < 3; ++level) {
        const uint64_t sum = RenderGolden(look, level);
        EXPECT_EQ(sum, expected[look][level]) << Looks[look].batchName << " level " << level << " threads " << n
                                              << " checksum 0x" << std::hex << sum;
      }
  }
  omp_set_num_threads(threads);
}

// ---------------------------------------------------------------------------------------------
// Looking at real photographs: every look, level and frame of a few corpus pictures written as
// PNG into VELLORA_LOOKS_OUT (default /tmp/vellora_looks). Run with --gtest_also_run_disabled_tests.

TEST(LooksOnPhotos, DISABLED_WriteCorpusRenderings) {
  const char* env = std::getenv("VELLORA_LOOKS_OUT");
  const std::string dir = env ? env : "/tmp/vellora_looks";
  std::filesystem::create_directories(dir);
  // VELLORA_LOOKS_PHOTOS may name other pictures (absolute paths, separated by ':').
  std::vector<std::string> photos;
  if (const char* list = std::getenv("VELLORA_LOOKS_PHOTOS")) {
    std::string rest = list;
    for (size_t at; (at = rest.find(':')) != std::string::npos; rest.erase(0, at + 1)) photos.push_back(rest.substr(0, at));
    if (!rest.empty()) photos.push_back(rest);
  } else {
    for (const char* name : {"photo/Portrait_1.jpg", "photo/exif-72dpi-int.jpg", "photo/flower.jpg",
                             "photo/HMD_Nokia_8.3_5G.jpg", "jpeg/flower2.jpg", "photo/iphone_hdr_NO.jpg"})
      photos.push_back(std::string(VELLORA_CORPUS) + "/" + name);
  }
  CRandom random;
  CVelloraImg engine(random);
  for (const std::string& photo : photos) {
    ASSERT_TRUE(engine.LoadPicture(photo, 800)) << photo;
    std::string stem = std::filesystem::path(photo).stem().string();
    for (int look = 0; look < kLookCount; ++look)
      for (int level = 0; level < 3; ++level)
        for (int frame = 0; frame < 5; ++frame) {
          if (frame != 0 && level != 1) continue;
          CImageEx* out = engine.Render(look, level, frame, engine.WorkWidth, engine.WorkHeight, engine.WorkWidth,
                                        engine.WorkHeight);
          ASSERT_NE(out, nullptr);
          CImageEx copy;
          copy.CopyFrom(*out);
          copy.CompositeOnColor(0xFFFFFF);
          copy.Save(dir + "/" + stem + "_" + Looks[look].batchName + "_l" + std::to_string(level) + "_f" +
                    std::to_string(frame) + ".png");
        }
  }
}

}  // namespace
