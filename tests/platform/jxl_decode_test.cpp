// JPEG XL through libjxl: lossless pixels as their source, the profile, alpha, orientation and
// the Exif and XMP boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <lcms2.h>

#include "platform/codecs.h"

namespace {

// Each test decodes a sample picture with DecodePicture and holds the result against something
// known independently. Pixel checks go through MeanDifference, which compares a decoded block with
// the decoded PNG source or with a copy of that source converted by LittleCMS. The other checks
// read single alpha bytes, block sizes and metadata fields. Ok() is asserted before a block is
// touched, so a failed decode ends the test with its detail text.
const std::string kData = VELLORA_CORPUS "/";

// Bounds come from a alone, so b must have the same depth and be at least as large. Only pixel
// bytes count, not row padding: 160 pixels at 24 bits give 480 bytes a row.
double MeanDifference(const PixelBlock& a, const PixelBlock& b) {
  double sum = 0;
  const int bytes = a.width * a.bitsPerPixel / 8;
  for (int y = 0; y < a.AbsHeight(); ++y)
    for (int x = 0; x < bytes; ++x) sum += std::abs(a.Row(y)[x] - b.Row(y)[x]);
  return sum / (double(bytes) * a.AbsHeight());
}

TEST(JxlDecode, LosslessAndLossyWithTheirProfile) {
  const DecodeResult source = DecodePicture(kData + "jxl/adobergb_source.png", 0);
  ASSERT_TRUE(source.Ok());
  const struct {
    const char* file;
    double mean;
  } cases[] = {{"jxl/adobergb_lossless.jxl", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodeResult r = DecodePicture(kData + c.file, 0);
    ASSERT_TRUE(r.Ok()) << r.detail;
    EXPECT_EQ(r.format, ImageFormat::JXL);
    const PixelBlock& b = *r.picture.block;
    ASSERT_EQ(b.bitsPerPixel, 24);
    ASSERT_EQ(b.width, 160);
    ASSERT_EQ(b.AbsHeight(), 120);
    // The sum is of absolute values, so a limit of 0.0 demands that every byte be equal.
    EXPECT_LE(MeanDifference(b, *source.picture.block), c.mean);
    EXPECT_FALSE(r.iccProfile.empty());
  }
  // The lossless file carries its source's profile as it was.
  EXPECT_EQ(DecodePicture(kData + "jxl/adobergb_lossless.jxl", 0).iccProfile, source.iccProfile);

  // The lossy one comes out in sRGB: near LittleCMS's conversion of its source.
  const DecodeResult lossy = DecodePicture(kData + "jxl/adobergb_lossy.jxl", 0);
  ASSERT_TRUE(lossy.Ok()) << lossy.detail;
  EXPECT_TRUE(lossy.iccProfile.empty());
  PixelBlockPtr converted = CreatePixelBlock(160, 120, 24);
  cmsHPROFILE adobe = cmsOpenProfileFromMem(source.iccProfile.data(), static_cast<cmsUInt32Number>(source.iccProfile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM xf = cmsCreateTransform(adobe, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(xf, nullptr);
  // One call per row, 160 pixels each, leaves any padding between rows out of the conversion.
  for (int y = 0; y < 120; ++y) cmsDoTransform(xf, source.picture.block->Row(y), converted->Row(y), 160);
  cmsDeleteTransform(xf);
  cmsCloseProfile(adobe);
  cmsCloseProfile(srgb);
  EXPECT_LE(MeanDifference(*lossy.picture.block, *converted), 3.0);
}

TEST(JxlDecode, AlphaOrientationAndMetadata) {
  const DecodeResult alpha = DecodePicture(kData + "jxl/alpha_magenta.jxl", 0);
  ASSERT_TRUE(alpha.Ok()) << alpha.detail;
  EXPECT_TRUE(alpha.picture.hasAlpha);
  EXPECT_EQ(alpha.picture.block->bitsPerPixel, 32);
  // Alpha is the fourth byte of a pixel, so x = 150 has it at byte 603 of the row.
  EXPECT_EQ(alpha.picture.block->Row(2)[4 * 150 + 3], 0);
  EXPECT_EQ(alpha.picture.block->Row(60)[4 * 60 + 3], 255);

  const DecodeResult turned = DecodePicture(kData + "jxl/oriented_exif_xmp.jxl", 0);
  ASSERT_TRUE(turned.Ok()) << turned.detail;
  EXPECT_EQ(turned.picture.block->width, 149);
  EXPECT_EQ(turned.picture.block->AbsHeight(), 227);
  EXPECT_EQ(turned.metadata.dateTimeOriginal, "2022:03:04 05:06:07");
  EXPECT_EQ(turned.metadata.make, "Test");
  EXPECT_FALSE(turned.metadata.gps.empty());  // from the XMP box
  // Reduced for a size hint like the other streaming decoders.
  const DecodeResult reduced = DecodePicture(kData + "jxl/oriented_exif_xmp.jxl", 100);
  ASSERT_TRUE(reduced.Ok());
  // 227 halved and rounded up is 114, so the result may stay larger than the hint of 100.
  EXPECT_EQ(reduced.picture.block->AbsHeight(), 114);
  EXPECT_EQ(reduced.picture.fullHeight, 227);
}

}  // namespace
