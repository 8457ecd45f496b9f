// Pictures decoded in the helper process come back as they decode here: pixels, profile and
// metadata; a helper that cannot run costs only the picture it was given, and the next picture
// gets a fresh one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "fixtures/temp_dir.h"
#include "platform/decoder_process.h"

namespace {

const std::string kData = std::string(VELLORA_SOURCE_DIR) + "/tests/data/";

bool SamePixels(const DecodedPicture& a, const DecodedPicture& b) {
  if (!a.block || !b.block || a.block->width != b.block->width || a.block->AbsHeight() != b.block->AbsHeight() ||
      a.block->bitsPerPixel != b.block->bitsPerPixel || a.hasAlpha != b.hasAlpha)
    return false;
  const size_t row = static_cast<size_t>(a.block->RowBytes());
  for (int y = 0; y < a.block->AbsHeight(); ++y)
    if (std::memcmp(a.block->Row(y), b.block->Row(y), row) != 0) return false;
  return a.fullWidth == b.fullWidth && a.fullHeight == b.fullHeight && a.truncated == b.truncated &&
         a.fitted == b.fitted && a.cropped == b.cropped;
}

class DecoderProcess : public testing::Test {
 protected:
  void SetUp() override {
    if (::access(VELLORA_DECODER_PATH, X_OK) != 0) GTEST_SKIP() << "no " << VELLORA_DECODER_PATH;
    UseDecoderProcess(VELLORA_DECODER_PATH);
  }
  void TearDown() override {
    SetDecoderLimits(DecoderLimits{});
    UseDecoderProcess("");
  }
};

TEST_F(DecoderProcess, ResultsAreThoseOfThisProcess) {
  for (const char* file : {"photo/flower.jpg", "photo/exif-72dpi-int.jpg", "flower.heic", "adobergb.heic",
                           "flower_alpha_10bit.avif", "png/basn6a08.png", "gif/hopper.gif", "tiff/hopper_lzw.tif",
                           "bmp/pal8rle.bmp"}) {
    SCOPED_TRACE(file);
    // Whole, reduced, and fitted to a copy above 64 pixels.
    for (const auto& [hint, above] : {std::pair{0, 0}, std::pair{160, 0}, std::pair{120, 64}}) {
      const DecodeResult here = DecodePicture(kData + file, hint, above);
      const DecodeResult apart = DecodePictureApart(kData + file, hint, above);
      ASSERT_EQ(apart.error, here.error) << apart.detail;
      if (!here.Ok()) continue;
      EXPECT_TRUE(SamePixels(apart.picture, here.picture));
      EXPECT_EQ(apart.format, here.format);
      EXPECT_EQ(apart.iccProfile, here.iccProfile);
      EXPECT_EQ(apart.metadata.dateTimeOriginal, here.metadata.dateTimeOriginal);
      EXPECT_EQ(apart.metadata.make, here.metadata.make);
    }
  }
  // What cannot be opened is refused as it is here, a pipe at once.
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  EXPECT_EQ(DecodePictureApart(dir / "pipe.jpg", 0).error, DecodeError::CannotOpen);
  EXPECT_EQ(DecodePictureApart(dir / "missing.jpg", 0).error, DecodeError::CannotOpen);
}

// The helper asks this process which part of a fitted copy to decode, and decodes only that part,
// as the decoder here does; a planner that declines gets the whole copy.
TEST_F(DecoderProcess, TheRegionOfAFittedCopyIsAskedHere) {
  const std::string photo = kData + "photo/iphone_hdr_NO.jpg";  // 3264 x 2448, fitted to 1440 x 1080
  for (const bool declines : {false, true}) {
    int asked = 0;
    const RegionPlanner planner = [&](int width, int height, OutputRegion& r) {
      ++asked;
      EXPECT_EQ(width, 3264);
      EXPECT_EQ(height, 2448);
      r = {1440, 1080, 100, 90, 1200, 675, 1024, 576};
      return !declines;
    };
    const DecodeResult here = DecodePicture(photo, 1440, 800, &planner);
    const DecodeResult apart = DecodePictureApart(photo, 1440, 800, &planner);
    ASSERT_TRUE(apart.Ok()) << apart.detail;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(apart.picture.cropped, !declines);
    EXPECT_EQ(apart.picture.block->width, declines ? 1440 : 1024);
    EXPECT_TRUE(SamePixels(apart.picture, here.picture));
  }
}

TEST_F(DecoderProcess, AHelperThatFailsCostsOnlyItsPicture) {
  // Too little address space for the helper even to start: the picture fails with a reason.
  DecoderLimits tiny;
  tiny.addressSpace = uint64_t(8) << 20;
  SetDecoderLimits(tiny);
  const DecodeResult failed = DecodePictureApart(kData + "photo/flower.jpg", 0);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_FALSE(failed.Ok());
  EXPECT_NE(failed.detail.find("decoder"), std::string::npos) << failed.detail;
#endif
  // The next picture gets a fresh helper with room enough.
  SetDecoderLimits(DecoderLimits{});
  const DecodeResult next = DecodePictureApart(kData + "photo/flower.jpg", 0);
  ASSERT_TRUE(next.Ok()) << next.detail;
  EXPECT_EQ(next.picture.block->width, 480);
}

TEST_F(DecoderProcess, AHelperStartedEarlyServesOnlyTheSettingsItWasStartedWith) {
  StartDecoderProcessEarly();
  const DecodeResult first = DecodePictureApart(kData + "photo/flower.jpg", 0);
  ASSERT_TRUE(first.Ok()) << first.detail;
  EXPECT_EQ(first.picture.block->width, 480);
#if !defined(__SANITIZE_ADDRESS__)
  // Started before the limits changed, it is not the helper that decodes under the new ones.
  StartDecoderProcessEarly();
  DecoderLimits tiny;
  tiny.addressSpace = uint64_t(8) << 20;
  SetDecoderLimits(tiny);
  EXPECT_FALSE(DecodePictureApart(kData + "photo/flower.jpg", 0).Ok());
#endif
}

TEST_F(DecoderProcess, AHelperWithoutTheModulesRefusesOnlyTheirFormats) {
  // A helper installed without its modules reads what it decodes itself and refuses HEIF and
  // JPEG XL files by name of the missing module, ending on none of them.
  TempDir dir;
  const std::string alone = dir / "vellora-decoder";
  std::filesystem::copy_file(VELLORA_DECODER_PATH, alone);
  UseDecoderProcess(alone);
  EXPECT_TRUE(DecodePictureApart(kData + "photo/flower.jpg", 0).Ok());
  for (const auto& [file, module] : {std::pair{"flower.heic", "vellora-heif.so"},
                                     std::pair{"jxl/alpha_magenta.jxl", "vellora-jxl.so"},
                                     std::pair{"ico/pillow.ico", "vellora-qtimage.so"}}) {
    const DecodeResult refused = DecodePictureApart(kData + file, 0);
    EXPECT_EQ(refused.error, DecodeError::UnknownFormat) << file << ": " << refused.detail;
    EXPECT_NE(refused.detail.find(module), std::string::npos) << refused.detail;
  }
  EXPECT_TRUE(DecodePictureApart(kData + "gif/hopper.gif", 0).Ok());
}

}  // namespace
