// A picture with its own profile comes out in sRGB (IEC 61966-2.1): an sRGB-tagged picture as its
// untagged twin, wide-gamut photos as LittleCMS converts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <lcms2.h>

#include "base/random.h"
#include "effects/vellora_img.h"
#include "platform/codecs.h"

namespace {

// Renders small pictures through the effects engine and measures the pixels against a reference. A
// helper loads a path, renders it and copies the raster out; the tests then compare row by row.
// The reference is an untagged twin, then a direct LittleCMS conversion of the decoded pixels, and
// for HDR the rendered SDR picture, compared in Lab.
const std::string kData = std::string(VELLORA_CORPUS) + "/colour/";

// The picture's look 0 at its working size, which for these small pictures is their own size.
void Rendered(CVelloraImg& engine, const std::string& path, CImageEx& out) {
  ASSERT_TRUE(engine.LoadPicture(path, 320)) << path;
  CImageEx* picture = engine.Render({0, {0}, 0, engine.WorkWidth, engine.WorkHeight, engine.WorkWidth, engine.WorkHeight});
  ASSERT_NE(picture, nullptr);
  // The first test loads a second picture into the same engine and still needs this result, so the
  // caller gets a raster of its own.
  out.CopyFrom(*picture);
}

TEST(TaggedColour, SrgbTaggedPictureComesOutAsItsUntaggedTwin) {
  CRandom random;
  CVelloraImg engine(random);
  CImageEx tagged, twin;
  Rendered(engine, kData + "ramp_srgb.png", tagged);
  EXPECT_TRUE(engine.HasProfile);
  Rendered(engine, kData + "ramp.png", twin);
  // The same engine has just loaded the tagged picture, so this also shows that the flag does not
  // carry over to the next load.
  EXPECT_FALSE(engine.HasProfile);
  ASSERT_EQ(tagged.GetWidth(), twin.GetWidth());
  int worst = 0;
  for (int y = 0; y < twin.GetHeight(); ++y)
    for (int x = 0; x < twin.GetWidth(); ++x)
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(tagged.Row(y)[4 * x + c] - twin.Row(y)[4 * x + c]));
  // The maximum is checked, not the mean: a single channel two steps off fails.
  EXPECT_LE(worst, 1);
}

TEST(TaggedColour, WideGamutPhotosMatchLittleCms) {
  for (const char* file : {"adobergb_photo.jpg", "p3_ring.jpg"}) {
    SCOPED_TRACE(file);
    const std::string path = kData + file;
    CRandom random;
    CVelloraImg engine(random);
    CImageEx ours;
    Rendered(engine, path, ours);
    EXPECT_TRUE(engine.HasProfile);
    const DecodeResult decoded = DecodePicture(path, 0);
    ASSERT_TRUE(decoded.Ok());
    const PixelBlock& b = *decoded.picture.block;
    // The transform reads TYPE_BGR_8 and the loop indexes 3 * x + c, so both need three bytes per
    // pixel.
    ASSERT_EQ(b.bitsPerPixel, 24);
    ASSERT_EQ(ours.GetWidth(), b.width);
    ASSERT_EQ(ours.GetHeight(), b.AbsHeight());
    cmsHPROFILE own = cmsOpenProfileFromMem(decoded.iccProfile.data(), static_cast<cmsUInt32Number>(decoded.iccProfile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Double output keeps the LittleCMS result unrounded, on a scale of 0 to 1.
    cmsHTRANSFORM xf = cmsCreateTransform(own, TYPE_BGR_8, srgb, TYPE_BGR_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(xf, nullptr);
    double sum = 0, asIs = 0;
    const int count = b.width * b.AbsHeight() * 3;
    std::vector<double> want(static_cast<size_t>(b.width) * 3);
    for (int y = 0; y < b.AbsHeight(); ++y) {
      cmsDoTransform(xf, b.Row(y), want.data(), static_cast<cmsUInt32Number>(b.width));
      for (int x = 0; x < b.width; ++x)
        for (int c = 0; c < 3; ++c) {
          // Clipped to what an 8-bit channel can hold; 0.5 becomes 127.5 and is rounded to 128
          // below.
          const double w = std::clamp(want[3 * x + c], 0.0, 1.0) * 255.0;
          sum += std::fabs(ours.Row(y)[4 * x + c] - std::lround(w));
          asIs += std::fabs(int(b.Row(y)[3 * x + c]) - std::lround(w));
        }
    }
    cmsDeleteTransform(xf);
    cmsCloseProfile(own);
    cmsCloseProfile(srgb);
    EXPECT_LT(sum / count, 1.5);
    // Read as sRGB the pixels would be far off: the comparison can tell.
    EXPECT_GT(asIs / count, 1.0);
  }
}

}  // namespace

namespace {

// HDR pictures (PQ and HLG) are tone-mapped to SDR: they look like the SDR picture they were
// made from, not washed out or dim.
TEST(TaggedColour, HdrPicturesLookLikeTheirSdrOriginals) {
  const std::string hdr = std::string(VELLORA_CORPUS) + "/hdr/";
  CRandom random;
  CVelloraImg reference(random);
  CImageEx sdr;
  Rendered(reference, hdr + "flower_sdr.png", sdr);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // TYPE_BGRA_8 fits the four-byte pixels of the rendered rasters; the fourth byte takes no part
  // in the colour. One transform serves both pictures.
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_BGRA_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(toLab, nullptr);
  for (const char* file : {"flower_pq.avif", "flower_hlg.avif"}) {
    SCOPED_TRACE(file);
    CVelloraImg engine(random);
    CImageEx ours;
    Rendered(engine, hdr + file, ours);
    ASSERT_EQ(ours.GetWidth(), sdr.GetWidth());
    ASSERT_EQ(ours.GetHeight(), sdr.GetHeight());
    double sum = 0;
    std::vector<cmsCIELab> a(ours.GetWidth()), b(ours.GetWidth());
    for (int y = 0; y < ours.GetHeight(); ++y) {
      cmsDoTransform(toLab, ours.Row(y), a.data(), static_cast<cmsUInt32Number>(ours.GetWidth()));
      cmsDoTransform(toLab, sdr.Row(y), b.data(), static_cast<cmsUInt32Number>(ours.GetWidth()));
      // The distance is a straight line in Lab: 3 apart in L and 4 in a give 5, which as the
      // picture's mean would just fail the limit below.
      for (int x = 0; x < ours.GetWidth(); ++x) sum += cmsDeltaE(&a[x], &b[x]);
    }
    EXPECT_LT(sum / (ours.GetWidth() * ours.GetHeight()), 5.0);
  }
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
}

}  // namespace
