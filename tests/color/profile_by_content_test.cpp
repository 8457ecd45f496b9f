// The embedded profile is found by what the file holds, whatever its name: JPEG, TIFF, PNG iCCP,
// WebP ICCP, HEIF and AVIF (ICC or nclx); damaged or unusable ones fall back to sRGB.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "color/colour_manage.h"
#include "color/embedded_profile.h"
#include "fixtures/temp_dir.h"

namespace {

const std::string kData = std::string(VELLORA_SOURCE_DIR) + "/tests/data/";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ProfileByContent, AnyNameFindsTheProfile) {
  const struct {
    const char* file;
    bool profile;
  } cases[] = {
      {"adobergb.jpg", true},  {"adobergb.tif", true},  {"adobergb.png", true}, {"adobergb.webp", true},
      {"tiff/adobergb_bigtiff.tif", true},  // 64-bit directory
      {"tiff/hopper_bigtiff.tif", false},
      {"adobergb.heic", true},  // ICC in the colr box
      {"flower_p3.avif", true},   // nclx Display P3, built with LittleCMS
      {"flower.avif", false},     // nclx sRGB: the built-in profile
      {"flower.heic", false},     // no colour box
      {"photo/flower.jpg", false},
  };
  TempDir dir;
  CColorManage cm;
  ASSERT_TRUE(cm.HasTransforms());
  for (const auto& c : cases) {
    // Each under its own name, the four-letter and double extensions, and names of other formats.
    for (const char* name : {"", "picture.jpeg", "picture.JPG.jpeg", "picture.tiff", "picture.png", "picture.dat"}) {
      const std::string path = *name ? dir / name : kData + c.file;
      if (*name) std::filesystem::copy_file(kData + c.file, path, std::filesystem::copy_options::overwrite_existing);
      SCOPED_TRACE(std::string(c.file) + " as " + (*name ? name : "itself"));
      EXPECT_EQ(ReadEmbeddedProfile(path).has_value(), c.profile);
      EXPECT_EQ(cm.SetSourceFile(path), c.profile);
    }
  }
}

// Displaying P3 pixels through their profile makes the picture more saturated than reading the same
// pixels as sRGB: the nclx description reaches the transform.
TEST(ProfileByContent, NclxP3ChangesTheColours) {
  CColorManage cm;
  CImageEx p3, srgb;
  ASSERT_TRUE(p3.Load(kData + "flower_p3.avif"));
  ASSERT_TRUE(srgb.Load(kData + "flower.avif"));
  p3.ConvertTo32Bit();
  srgb.ConvertTo32Bit();
  ASSERT_TRUE(cm.SetSourceFile(kData + "flower_p3.avif"));
  cm.TranslateToLab(p3);
  ASSERT_FALSE(cm.SetSourceFile(kData + "flower.avif"));
  cm.TranslateToLab(srgb);
  int64_t chromaP3 = 0, chromaSrgb = 0;
  for (int y = 0; y < p3.GetHeight(); ++y)
    for (int x = 0; x < p3.GetWidth(); ++x) {
      const uint32_t a = p3.Row32(y)[x], b = srgb.Row32(y)[x];
      chromaP3 += std::abs(LabA(a) - 512) + std::abs(LabB(a) - 512);
      chromaSrgb += std::abs(LabA(b) - 512) + std::abs(LabB(b) - 512);
    }
  EXPECT_GT(chromaP3, chromaSrgb + chromaSrgb / 20);
}

TEST(ProfileByContent, DamagedChunksGiveNone) {
  const std::string png = ReadAll(kData + "adobergb.png");
  const std::string webp = ReadAll(kData + "adobergb.webp");
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(webp.empty());
  const size_t iccp = png.find("iCCP");
  const size_t riff = webp.find("ICCP");
  ASSERT_NE(iccp, std::string::npos);
  ASSERT_NE(riff, std::string::npos);
  auto at = [](std::string s, size_t pos, const std::string& with) { return s.replace(pos, with.size(), with); };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"png_stream_garbled.png", at(png, iccp + 40, std::string(24, '\x5a'))},
      {"png_chunk_past_end.png", at(png, iccp - 4, std::string("\x7f\xff\xff\xff", 4))},
      {"png_cut_inside.png", png.substr(0, iccp + 30)},
      {"webp_chunk_past_end.webp", at(webp, riff + 4, std::string("\xff\xff\xff\x7f", 4))},
      {"webp_profile_garbled.webp", at(webp, riff + 8 + 36, "xxxx")},  // the 'acsp' signature
  };
  TempDir dir;
  CColorManage cm;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    EXPECT_FALSE(ReadEmbeddedProfile(dir / c.name).has_value());
    EXPECT_FALSE(cm.SetSourceFile(dir / c.name));
  }
  // Bounds of the chunk walkers on bytes too short to hold anything.
  const uint8_t tiny[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  EXPECT_FALSE(FindPngProfile(tiny, sizeof tiny));
  const uint8_t riffOnly[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P', 'I', 'C', 'C', 'P', 9, 0};
  EXPECT_FALSE(FindWebpProfile(riffOnly, sizeof riffOnly));
}

}  // namespace
