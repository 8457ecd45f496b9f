// Tests of CColorManage: Lab against the exact computation, grey conversions, source choice, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <lcms2.h>

#include "color/colour_manage.h"
#include "color/colour_test_support.h"
#include "fixtures/temp_dir.h"
#include "platform/beep.h"
#include "platform/resources.h"

namespace {

const std::string kCorpus = VELLORA_CORPUS;

struct RoundTrip {
  int worstForward = 0;   // largest field difference against the exact Lab
  int worstBack = 0;      // largest channel difference against the exact round trip
  int comparedBack = 0;
};

// Translates the colours into Lab with the manager's current source transform and back with its
// output transform, comparing each step with the exact computation.
// With onlyInGamut, colours that the output has to clip are left out of the second comparison.
RoundTrip Measure(CColorManage& cm, const RgbModel& source, const std::vector<uint32_t>& colours, bool onlyInGamut) {
  CImageEx picture;
  MakePicture(colours, 97, picture);
  cm.TranslateToLab(picture);
  CImageEx rgb;
  cm.TranslateFromLab(picture, rgb);
  const RgbModel builtIn = BuiltInModel();
  RoundTrip result;
  for (size_t i = 0; i < colours.size(); ++i) {
    const int x = static_cast<int>(i % 97), y = static_cast<int>(i / 97);
    const uint32_t c = colours[i];
    const uint32_t exact = ExactToLab(source, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    const uint32_t ours = picture.Row32(y)[x];
    EXPECT_EQ(ours >> 30, 0u);
    const int df = std::max({std::abs(LabL(ours) - LabL(exact)), std::abs(LabA(ours) - LabA(exact)),
                             std::abs(LabB(ours) - LabB(exact))});
    result.worstForward = std::max(result.worstForward, df);
    bool clipped = false;
    const std::array<int, 3> want = ExactFromLab(builtIn, exact, &clipped);
    if (clipped && onlyInGamut) continue;  // out of the output gamut: not compared
    const uint8_t* got = rgb.GetPixelAddress(x, y);
    const int db = std::max({std::abs(got[2] - want[0]), std::abs(got[1] - want[1]), std::abs(got[0] - want[2])});
    if (db > 1 && result.worstBack <= 1)
      ADD_FAILURE() << "colour " << std::hex << c << " -> lab " << ours << " (exact " << exact << ") -> "
                    << std::dec << int(got[2]) << "," << int(got[1]) << "," << int(got[0]) << " exact " << want[0]
                    << "," << want[1] << "," << want[2];
    result.worstBack = std::max(result.worstBack, db);
    ++result.comparedBack;
  }
  return result;
}

TEST(ColourManage, BuiltInRoundTripFollowsTheExactComputation) {
  CColorManage cm;
  ASSERT_TRUE(cm.HasTransforms());
  EXPECT_FALSE(cm.SetSourceFile(kCorpus + "/jpeg/testorig.jpg"));
  const RgbModel model = BuiltInModel();
  const RoundTrip r = Measure(cm, model, TestColours(4000), false);
  EXPECT_LE(r.worstForward, 1);
  EXPECT_LE(r.worstBack, 1);
  EXPECT_EQ(r.comparedBack, 17 * 17 * 17 + 4000);
}

// White, black and neutral greys: the values the looks and the grey conversions rely on.
TEST(ColourManage, NeutralColoursGiveNeutralLab) {
  CColorManage cm;
  ASSERT_TRUE(cm.HasTransforms());
  const RgbModel model = BuiltInModel();
  const struct {
    uint32_t rgb;
    int L;
  } cases[] = {{0xFFFFFF, 1020}, {0x000000, 0}, {0x808080, LabL(ExactToLab(model, 128, 128, 128))},
               {0x404040, LabL(ExactToLab(model, 64, 64, 64))}, {0x0A0A0A, LabL(ExactToLab(model, 10, 10, 10))}};
  std::vector<uint32_t> colours;
  for (const auto& c : cases) colours.push_back(c.rgb);
  CImageEx picture;
  MakePicture(colours, static_cast<int>(colours.size()), picture, 0x7F);
  cm.TranslateToLab(picture);
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t w = picture.Row32(0)[i];
    EXPECT_EQ(LabL(w), cases[i].L) << std::hex << cases[i].rgb;
    EXPECT_NEAR(LabA(w), 512, 1) << std::hex << cases[i].rgb;
    EXPECT_NEAR(LabB(w), 512, 1) << std::hex << cases[i].rgb;
  }
  // Back again: white, black and the greys come out unchanged and the fourth byte stays.
  CImageEx rgb;
  MakePicture(std::vector<uint32_t>(colours.size(), 0), static_cast<int>(colours.size()), rgb, 0xA5);
  cm.TranslateFromLab(picture, rgb);
  for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(rgb.Row32(0)[i], 0xA5000000u | cases[i].rgb);
}

TEST(ColourManage, TranslateFromLabInPlaceAndIntoOtherTargets) {
  CColorManage cm;
  const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFEDCBA, 0x00FFFF};
  CImageEx lab;
  MakePicture(colours, 3, lab);
  cm.TranslateToLab(lab);
  CImageEx separate;
  cm.TranslateFromLab(lab, separate);  // empty target: made to measure
  ASSERT_EQ(separate.GetBPP(), 32);
  ASSERT_EQ(separate.GetWidth(), 3);
  ASSERT_EQ(separate.GetHeight(), 2);
  CImageEx wrong;
  wrong.Create(8, 5, 5, false);
  cm.TranslateFromLab(lab, wrong);  // wrong size and depth: replaced
  ASSERT_EQ(wrong.GetBPP(), 32);
  ASSERT_EQ(wrong.GetWidth(), 3);
  cm.TranslateFromLab(lab, lab);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(lab.Row32(y)[x] & 0xFFFFFF, separate.Row32(y)[x] & 0xFFFFFF);
      EXPECT_EQ(wrong.Row32(y)[x] & 0xFFFFFF, separate.Row32(y)[x] & 0xFFFFFF);
      const uint32_t c = colours[y * 3 + x];
      const std::array<int, 3> want = ExactFromLab(BuiltInModel(), ExactToLab(BuiltInModel(), c >> 16, (c >> 8) & 0xFF, c & 0xFF));
      const uint32_t got = separate.Row32(y)[x];
      EXPECT_NEAR(int((got >> 16) & 0xFF), want[0], 1);
      EXPECT_NEAR(int((got >> 8) & 0xFF), want[1], 1);
      EXPECT_NEAR(int(got & 0xFF), want[2], 1);
    }
}

TEST(ColourManage, GreyConversions) {
  CColorManage cm;
  const struct {
    int grey;
    uint32_t word;
  } toLab[] = {{0, 0x80200u}, {128, LabPixel(512, 512, 512)}, {255, LabPixel(1020, 512, 512)}, {1, LabPixel(4, 512, 512)}};
  CImageEx grey;
  ASSERT_TRUE(grey.Create(8, 4, 1, false));
  for (int i = 0; i < 4; ++i) grey.Row(0)[i] = static_cast<uint8_t>(toLab[i].grey);
  CImageEx lab;
  cm.GreyToLab(grey, lab);
  ASSERT_EQ(lab.GetBPP(), 32);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lab.Row32(0)[i], toLab[i].word) << toLab[i].grey;

  const struct {
    int L;
    int grey;
  } toGrey[] = {{1023, 255}, {3, 0}, {4, 1}, {1020, 255}, {513, 128}};
  CImageEx words;
  ASSERT_TRUE(words.Create(32, 5, 1, false));
  for (int i = 0; i < 5; ++i) words.Row32(0)[i] = LabPixel(toGrey[i].L, 700, 100);
  cm.LabToGrey(words, words);  // same object
  ASSERT_EQ(words.GetBPP(), 8);
  EXPECT_EQ(words.GetColorTableEntry(200), 0x00C8C8C8u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(words.Row(0)[i], toGrey[i].grey) << toGrey[i].L;

  // Every grey survives GreyToLab then LabToGrey, in place.
  CImageEx all;
  ASSERT_TRUE(all.Create(8, 16, 16, false));
  for (int i = 0; i < 256; ++i) all.Row(i / 16)[i % 16] = static_cast<uint8_t>(i);
  cm.GreyToLab(all, all);
  cm.LabToGrey(all, all);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(all.Row(i / 16)[i % 16], i);
}

// Which files bring their own profile: found by content, and only a profile that opens.
TEST(ColourManage, SourceTransformPerPictureFile) {
  const struct {
    const char* file;
    bool embedded;
  } cases[] = {
      {"jpeg/flower2.jpg", true},                        // sRGB profile in one chunk
      {"jpeg/icc_profile_big.jpg", true},                // seven chunks
      {"icc/icc_profile_big_chunks_reordered.jpg", true},
      {"jpeg/P3-sRGB-green_crop.JPG", true},                  // extension in capitals
      {"photo/xmp_test_crop.jpg", true},                      // Adobe RGB
      {"icc/exif-72dpi-int_prophoto16_crop_II.tif", true},
      {"icc/exif-72dpi-int_prophoto16_crop_MM.tif", true},
      {"tiff/hopper.iccprofile.tif", true},
      {"icc/flower2_icc_junk600_before_soi.jpg", false},
      {"icc/flower2_icc_bad_signature.jpg", false},      // profile rejected by the colour service
      {"jpeg/P3-sRGB-red_crop_profile_ignored.jpeg", true},   // the container is found by content, not by name
      {"tiff/tiff_strip_planar_16bit_RGBa.tiff", true},
      {"png/icc_profile.png", true},                     // iCCP
      {"jpeg/testorig.jpg", false},                      // no profile
      {"bad/empty.jpg", false},
      {"jpeg/no_such_file.jpg", false},
  };
  CColorManage cm;
  for (const auto& c : cases) {
    EXPECT_EQ(cm.SetSourceFile(kCorpus + "/" + c.file), c.embedded) << c.file;
    EXPECT_EQ(cm.HasEmbeddedSource(), c.embedded) << c.file;
  }
}

// A real wide-gamut profile embedded into a photo is used, follows the exact computation for the
// colours the output can show, and makes saturated colours more saturated than sRGB does.
// A picture's own profile brings it to sRGB (IEC 61966-2.1): what comes out of Lab is what
// LittleCMS makes of it in full precision, within what the 10-bit Lab fields keep; an sRGB-tagged
// picture comes out as its untagged twin.
TEST(ColourManage, EmbeddedProfilesGiveTheirSrgbColours) {
  TempDir temp;
  const std::vector<uint8_t> photo = ReadFileBytes(kCorpus + "/jpeg/testorig.jpg");
  ASSERT_FALSE(photo.empty());
  const struct {
    const char* profile;
    double meanLimit;  // mean channel difference against the reference, in levels
  } cases[] = {{"profiles/colord_sRGB.icc", 0.5},
               {"profiles/colord_AdobeRGB1998.icc", 1.0},
               {"profiles/colord_ProPhotoRGB.icc", 1.0},
               {"profiles/compatibleWithAdobeRGB1998.icc", 1.0}};
  const std::vector<uint32_t> colours = TestColours(3000);
  const int width = 97, height = static_cast<int>((colours.size() + width - 1) / width);
  CImageEx untagged;
  MakePicture(colours, width, untagged);
  CColorManage plain;
  plain.TranslateToLab(untagged);
  plain.TranslateFromLab(untagged, untagged);
  for (const auto& c : cases) {
    const std::vector<uint8_t> icc = ReadFileBytes(kCorpus + "/" + c.profile);
    ASSERT_FALSE(icc.empty()) << c.profile << ": fixture missing";
    SCOPED_TRACE(c.profile);
    const std::string path = temp / "embedded.jpg";
    ASSERT_TRUE(WriteFileBytes(path, EmbedProfileInJpeg(photo, icc, 300)));
    CColorManage cm;
    ASSERT_TRUE(cm.SetSourceFile(path));
    CImageEx picture;
    MakePicture(colours, width, picture);
    cm.TranslateToLab(picture);
    CImageEx rgb;
    cm.TranslateFromLab(picture, rgb);

    // The reference: LittleCMS in double precision, rounded.
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM xf = cmsCreateTransform(from, TYPE_RGB_8, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(xf, nullptr);
    double sum = 0, sumTwin = 0;
    int worst = 0, worstTwin = 0, count = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
      const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
      const uint8_t in[3] = {uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i])};
      double out[3];
      cmsDoTransform(xf, in, out, 1);
      const uint8_t* got = rgb.GetPixelAddress(x, y);
      const uint8_t* twin = untagged.GetPixelAddress(x, y);
      for (int ch = 0; ch < 3; ++ch) {
        const int want = static_cast<int>(std::lround(std::clamp(out[ch], 0.0, 1.0) * 255.0));
        const int d = std::abs(got[2 - ch] - want);
        sum += d;
        worst = std::max(worst, d);
        const int dt = std::abs(got[2 - ch] - twin[2 - ch]);
        sumTwin += dt;
        worstTwin = std::max(worstTwin, dt);
        ++count;
      }
    }
    cmsDeleteTransform(xf);
    cmsCloseProfile(from);
    cmsCloseProfile(srgb);
    EXPECT_LT(sum / count, c.meanLimit);
    // Saturated colours near black in one channel are where the 10-bit fields lose most.
    EXPECT_LE(worst, 20);
    if (std::string(c.profile).ends_with("_sRGB.icc")) {
      EXPECT_LE(worstTwin, 1);
    } else {
      EXPECT_GT(sumTwin / count, 2.0);  // the profile does change the colours
    }
  }
  (void)height;
}

// Colour management reports the failure through HasTransforms; telling the user is the caller's job.
TEST(ColourManage, MissingOrInvalidBuiltInProfilesReportNoTransforms) {
  const std::vector<uint8_t> rgb = LoadResourceData(132);
  const std::vector<uint8_t> lab = LoadResourceData(131);
  ASSERT_EQ(rgb.size(), 460u);
  ASSERT_EQ(lab.size(), 548u);
  std::vector<uint8_t> damaged = lab;
  damaged[36] = 'x';  // the "acsp" signature
  const struct {
    const char* name;
    std::vector<uint8_t> rgb, lab;
    bool works;
  } cases[] = {{"both", rgb, lab, true},
               {"no rgb", {}, lab, false},
               {"no lab", rgb, {}, false},
               {"damaged lab", rgb, damaged, false},
               {"swapped", lab, rgb, false}};
  std::vector<BeepKind> beeps;
  SetBeepObserver([&](BeepKind k) { beeps.push_back(k); });
  for (const auto& c : cases) {
    beeps.clear();
    CColorManage cm([&](int id) { return id == 132 ? c.rgb : id == 131 ? c.lab : std::vector<uint8_t>(); });
    EXPECT_EQ(cm.HasTransforms(), c.works) << c.name;
    EXPECT_TRUE(beeps.empty()) << c.name;
    // Without transforms nothing is touched and nothing breaks.
    CImageEx picture;
    MakePicture({0x123456}, 1, picture);
    cm.TranslateToLab(picture);
    EXPECT_EQ(picture.Row32(0)[0] != 0x123456u, c.works) << c.name;
    EXPECT_EQ(cm.SetSourceFile(kCorpus + "/jpeg/flower2.jpg"), c.works) << c.name;
  }
  SetBeepObserver(nullptr);
}

}  // namespace
