// HEIF and AVIF pictures decode as heif-convert shows them: container turn applied once, grids,
// alpha, deep samples reduced to 8 bits; damaged files are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures/temp_dir.h"
#include "image/image_ex.h"

namespace {

const std::string kData = std::string(VELLORA_SOURCE_DIR) + "/tests/data/";

struct HeifCase {
  const char* file;
  int width, height;  // upright, as shown
  int bits;           // as decoded
  bool alpha;
};

bool HaveHeifConvert() { return std::system("heif-convert --version >/dev/null 2>&1") == 0 ||
                                std::system("command -v heif-convert >/dev/null 2>&1") == 0; }

TEST(HeifDecode, MatchesHeifConvert) {
  if (!HaveHeifConvert()) GTEST_SKIP() << "heif-convert (libheif-examples) is not installed";
  const HeifCase cases[] = {
      {"flower.heic", 160, 120, 24, false},
      // Turned by irot; its EXIF orientation (6) names the same turn and must not turn it back.
      {"flower_rotated.heic", 120, 160, 24, false},
      {"flower_grid.heic", 161, 121, 24, false},
      {"flower_alpha.heic", 160, 120, 32, true},
      {"flower_10bit.heic", 160, 120, 24, false},
      {"flower.avif", 160, 120, 24, false},
      {"flower_p3.avif", 160, 120, 24, false},
      {"flower_alpha_10bit.avif", 160, 120, 32, true},
      {"adobergb.heic", 160, 86, 24, false},
  };
  TempDir dir;
  for (const HeifCase& c : cases) {
    SCOPED_TRACE(c.file);
    CImageEx ours;
    LoadInfo info;
    ASSERT_TRUE(ours.Load(kData + c.file, 0, &info));
    EXPECT_EQ(ours.GetWidth(), c.width);
    EXPECT_EQ(ours.GetHeight(), c.height);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(ours.GetBPP(), c.bits);
    EXPECT_EQ(ours.HasAlpha(), c.alpha);

    const std::string reference = dir / (std::string(c.file) + ".png");
    const std::string command = "heif-convert '" + kData + c.file + "' '" + reference + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CImageEx theirs;
    ASSERT_TRUE(theirs.Load(reference));
    ASSERT_EQ(theirs.GetWidth(), c.width);
    ASSERT_EQ(theirs.GetHeight(), c.height);
    ours.ConvertTo32Bit();
    theirs.ConvertTo32Bit();
    // heif-convert writes alpha separately from colour: compare colour where the pixel is visible.
    double sum = 0;
    int64_t count = 0;
    int alphaDiff = 0;
    for (int y = 0; y < c.height; ++y) {
      const uint8_t* a = ours.Row(y);
      const uint8_t* b = theirs.Row(y);
      for (int x = 0; x < c.width; ++x, a += 4, b += 4) {
        if (c.alpha) alphaDiff = std::max(alphaDiff, std::abs(a[3] - b[3]));
        if (c.alpha && b[3] == 0) continue;
        for (int k = 0; k < 3; ++k) sum += std::abs(a[k] - b[k]);
        count += 3;
      }
    }
    ASSERT_GT(count, 0);
    EXPECT_LE(sum / count, 2.0);
    EXPECT_LE(alphaDiff, 1);
  }
}

// With a size hint the picture comes reduced (by 4 here): the same as the full decode averaged
// over 4 x 4 blocks, whichever path the decoder takes for the kind of file (the plain HEVC
// pictures and grids, tiles reduced as they are decoded, through FFmpeg; the others through
// libheif). A wrong matrix or range, or a tile out of place, is far above the bound.
TEST(HeifDecode, ReducedForASizeHint) {
  for (const char* file : {"flower.heic", "flower_rotated.heic", "flower_grid.heic", "flower_tiles.heic",
                           "flower_tiles_turned.heic", "flower.avif", "adobergb.heic", "flower_alpha.heic",
                           "flower_10bit.heic"}) {
    SCOPED_TRACE(file);
    CImageEx full, reduced;
    LoadInfo info;
    ASSERT_TRUE(full.Load(kData + file));
    ASSERT_TRUE(reduced.Load(kData + file, 40, &info));
    EXPECT_EQ(info.width, full.GetWidth());
    EXPECT_EQ(info.height, full.GetHeight());
    ASSERT_EQ(reduced.GetWidth(), (full.GetWidth() + 3) / 4);
    ASSERT_EQ(reduced.GetHeight(), (full.GetHeight() + 3) / 4);
    full.ConvertTo32Bit();
    reduced.ConvertTo32Bit();
    double sum = 0;
    int64_t count = 0;
    for (int oy = 0; oy < reduced.GetHeight(); ++oy)
      for (int ox = 0; ox < reduced.GetWidth(); ++ox) {
        int total[3] = {0, 0, 0}, n = 0;
        for (int y = oy * 4; y < std::min(full.GetHeight(), oy * 4 + 4); ++y)
          for (int x = ox * 4; x < std::min(full.GetWidth(), ox * 4 + 4); ++x, ++n)
            for (int k = 0; k < 3; ++k) total[k] += full.GetPixelAddress(x, y)[k];
        for (int k = 0; k < 3; ++k) {
          sum += std::abs(reduced.GetPixelAddress(ox, oy)[k] - (total[k] + n / 2) / n);
          ++count;
        }
      }
    EXPECT_LE(sum / count, 0.5);
  }
}

TEST(HeifDecode, DamagedFilesAreRefused) {
  std::ifstream in(kData + "flower.heic", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 2000u);
  TempDir dir;
  // The image's declared size (ispe) made one pixel wide: its coded frame is far larger.
  std::string narrowed = bytes;
  const size_t ispe = narrowed.find("ispe");
  ASSERT_NE(ispe, std::string::npos);
  narrowed.replace(ispe + 8, 4, std::string("\0\0\0\1", 4));
  const struct {
    const char* name;
    std::string content;
    bool mayLoad;  // libheif may show what arrived of a cut file; it must not crash either way
  } cases[] = {
      {"header_only.heic", bytes.substr(0, 40), false},
      {"no_image_data.heic", bytes.substr(0, 600), false},
      {"cut_in_half.heic", bytes.substr(0, bytes.size() / 2), true},
      {"declared_one_pixel_wide.heic", narrowed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / c.name, std::ios::binary) << c.content;
    CImageEx image;
    const bool loaded = image.Load(dir / c.name);
    if (!c.mayLoad) {
      EXPECT_FALSE(loaded);
    }
    EXPECT_EQ(loaded, !image.IsNull());
  }
}

}  // namespace
