// Tests of the colour service: which profiles open, which pairs transform, the LittleCMS path's accuracy.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

#include "color/colour_test_support.h"
#include "color/embedded_profile.h"
#include "color/lab_exact.h"
#include "platform/colour_service.h"
#include "platform/resources.h"
#include "platform/thread_team.h"

namespace {

using Bytes = std::vector<uint8_t>;
const std::string kCorpus = VELLORA_CORPUS;

// Gives an empty optional for bytes that do not open, so a test has to check the result before it
// dereferences it.
std::optional<ColourProfile> Open(const Bytes& b) { return ColourProfile::OpenFromMemory(b.data(), b.size()); }

// The 400 kB table-based RGB profile ("TIFF RGB", A2B0 and B2A0 lookup tables) of a corpus JPEG.
Bytes TableProfile() {
  // The profile is cut out of the JPEG by FindJpegProfile. If the file has none, the result is an
  // empty vector, which callers notice through their own size check or because Open then fails.
  const Bytes file = ReadFileBytes(kCorpus + "/jpeg/icc_profile_big.jpg");
  const std::optional<Bytes> p = FindJpegProfile(file.data(), file.size());
  return p ? *p : Bytes();
}

TEST(ColourService, WhichProfilesOpen) {
  const Bytes lab = LoadResourceData(131);
  // Byte 36 starts the "acsp" signature of the ICC header. Changing that one byte leaves the size
  // and all other content as they were, so a refusal can only come from the signature.
  Bytes badSignature = lab;
  badSignature[36] = 'X';
  // The cases cover opening alone: a CMYK profile counts as openable here although the next test
  // shows that no transform to Lab is made from it. The header-only case keeps the 128 bytes of
  // the ICC header and cuts off the tag table that follows.
  const struct {
    const char* name;
    Bytes bytes;
    bool opens;
  } cases[] = {
      {"built-in Lab", lab, true},
      {"built-in RGB", LoadResourceData(132), true},
      {"Adobe RGB (v4)", ReadFileBytes(kCorpus + "/profiles/colord_AdobeRGB1998.icc"), true},
      {"CMYK", ReadFileBytes(kCorpus + "/profiles/ghostscript_ps_cmyk.icc"), true},
      {"bad signature", badSignature, false},
      {"header only", Bytes(lab.begin(), lab.begin() + 128), false},
      {"empty", Bytes(), false},
      {"text", Bytes(600, 'a'), false},
  };
  for (const auto& c : cases) {
    // Only the case named "empty" may have no bytes. Any other empty entry means its fixture was
    // not read, and the test stops there instead of blaming the colour service.
    ASSERT_TRUE(!c.bytes.empty() || std::string(c.name) == "empty") << c.name << ": fixture missing";
    EXPECT_EQ(Open(c.bytes).has_value(), c.opens) << c.name;
  }
}

TEST(ColourService, TransformsOnlyBetweenRgbAndLab) {
  const std::optional<ColourProfile> rgb = Open(LoadResourceData(132)), lab = Open(LoadResourceData(131));
  ASSERT_TRUE(rgb && lab);
  const auto toLab = CreateColourTransform(*rgb, *lab);
  const auto fromLab = CreateColourTransform(*lab, *rgb);
  ASSERT_TRUE(toLab && fromLab);
  EXPECT_TRUE(toLab->IsExactPath());
  EXPECT_TRUE(fromLab->IsExactPath());
  EXPECT_EQ(toLab->InputFormat(), PixelFormat::Bgrx8);
  EXPECT_EQ(toLab->OutputFormat(), PixelFormat::Lab10);
  EXPECT_EQ(fromLab->InputFormat(), PixelFormat::Lab10);
  // Both profiles open, yet a pair of the same kind yields no transform: one side has to be RGB
  // and the other Lab.
  EXPECT_FALSE(CreateColourTransform(*rgb, *rgb));
  EXPECT_FALSE(CreateColourTransform(*lab, *lab));
  const Bytes cmykBytes = ReadFileBytes(kCorpus + "/profiles/ghostscript_ps_cmyk.icc");
  const Bytes greyBytes = ReadFileBytes(kCorpus + "/profiles/Gray.icc");
  const auto cmyk = Open(cmykBytes);
  const auto grey = Open(greyBytes);
  // Both must have opened before they are dereferenced below; it also ties the two refusals to the
  // colour space and not to an unreadable file.
  ASSERT_TRUE(cmyk && grey) << "the CMYK and grey profiles of tests/data/profiles open";
  EXPECT_FALSE(CreateColourTransform(*cmyk, *lab));
  EXPECT_FALSE(CreateColourTransform(*grey, *lab));

  // A translation with formats other than the transform's writes nothing.
  uint32_t pixel = 0x00123456;
  // The two formats are passed the wrong way round, with source and target on the same pixel, so
  // even a partial write would show in the comparison that follows.
  EXPECT_FALSE(toLab->Translate(reinterpret_cast<uint8_t*>(&pixel), PixelFormat::Lab10, 1, 1, 4,
                                reinterpret_cast<uint8_t*>(&pixel), PixelFormat::Bgrx8, 4));
  EXPECT_EQ(pixel, 0x00123456u);
}

// A table-based profile goes through LittleCMS; both directions agree with LittleCMS's own
// unoptimised double-precision transform through the same fields.
TEST(ColourService, TableProfilesFollowLittleCms) {
  const Bytes tableBytes = TableProfile();
  // Pins the whole joined profile: a lost chunk would change the size and fail here, before any
  // colour is compared.
  ASSERT_EQ(tableBytes.size(), 399788u);
  const Bytes labBytes = LoadResourceData(131);
  const std::optional<ColourProfile> table = Open(tableBytes), lab = Open(labBytes);
  ASSERT_TRUE(table && lab);
  const auto toLab = CreateColourTransform(*table, *lab);
  const auto fromLab = CreateColourTransform(*lab, *table);
  ASSERT_TRUE(toLab && fromLab);
  EXPECT_FALSE(toLab->IsExactPath());
  EXPECT_FALSE(fromLab->IsExactPath());

  cmsHPROFILE t = cmsOpenProfileFromMem(tableBytes.data(), static_cast<cmsUInt32Number>(tableBytes.size()));
  cmsHPROFILE l = cmsOpenProfileFromMem(labBytes.data(), static_cast<cmsUInt32Number>(labBytes.size()));
  // Without these flags LittleCMS may replace the pipeline by a precomputed approximation and
  // reuse its last result, which would make the reference less exact.
  const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
  cmsHTRANSFORM refTo = cmsCreateTransform(t, TYPE_RGB_DBL, l, TYPE_Lab_DBL, INTENT_PERCEPTUAL, flags);
  cmsHTRANSFORM refFrom = cmsCreateTransform(l, TYPE_Lab_DBL, t, TYPE_RGB_DBL, INTENT_PERCEPTUAL, flags);
  ASSERT_TRUE(refTo && refFrom);

  const std::vector<uint32_t> colours = TestColours(500);
  // The target starts with 0xEE in each fourth byte, so the check at the end of the loop can tell
  // whether Translate left it alone.
  std::vector<uint32_t> words(colours.size()), back(colours.size(), 0xEE000000u);
  // All colours form one row, so a stride of 0 is enough: there is no second row to step to. The
  // words written here are the input of the reverse translation.
  ASSERT_TRUE(toLab->Translate(reinterpret_cast<const uint8_t*>(colours.data()), PixelFormat::Bgrx8,
                               static_cast<int>(colours.size()), 1, 0, reinterpret_cast<uint8_t*>(words.data()),
                               PixelFormat::Lab10, 0));
  ASSERT_TRUE(fromLab->Translate(reinterpret_cast<const uint8_t*>(words.data()), PixelFormat::Lab10,
                                 static_cast<int>(words.size()), 1, 0, reinterpret_cast<uint8_t*>(back.data()),
                                 PixelFormat::Bgrx8, 0));
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t c = colours[i];
    const double rgb[3] = {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
    cmsCIELab ref;
    cmsDoTransform(refTo, rgb, &ref, 1);
    const uint32_t w = words[i];
    // L 100 maps to field 1020 and L 50 to 510; a and b use four steps per unit around 512, so a =
    // -10.3 gives 470.8 and is floored to 470. The clamp keeps values such as a = 128, which would
    // give 1024, inside ten bits.
    EXPECT_NEAR(int((w >> 20) & 0x3FF), std::clamp(std::floor(ref.L * 1020.0 / 100.0), 0.0, 1023.0), 1) << std::hex << c;
    EXPECT_NEAR(int((w >> 10) & 0x3FF), std::clamp(std::floor(ref.a * 4.0 + 512.0), 0.0, 1023.0), 1) << std::hex << c;
    EXPECT_NEAR(int(w & 0x3FF), std::clamp(std::floor(ref.b * 4.0 + 512.0), 0.0, 1023.0), 1) << std::hex << c;

    // The reverse reference starts from the word that fromLab really received, not from `ref`, so
    // the forward rounding is not counted a second time.
    const cmsCIELab in{DecodeLabL(int((w >> 20) & 0x3FF)), DecodeLabAB(int((w >> 10) & 0x3FF)), DecodeLabAB(int(w & 0x3FF))};
    double out[3];
    cmsDoTransform(refFrom, &in, out, 1);
    for (int ch = 0; ch < 3; ++ch) {
      // Double output can lie outside 0-1, hence the clamp before rounding to the nearest level:
      // 0.5 becomes 127.5 + 0.5, which is 128.
      const int want = static_cast<int>(std::floor(std::clamp(out[ch], 0.0, 1.0) * 255.0 + 0.5));
      // Channels 0, 1 and 2 are red, green and blue, found at shifts 16, 8 and 0.
      EXPECT_NEAR(int((back[i] >> (16 - 8 * ch)) & 0xFF), want, 1) << std::hex << c << " channel " << ch;
    }
    EXPECT_EQ(back[i] >> 24, 0xEEu);  // fourth byte of the target kept
  }
  cmsDeleteTransform(refTo);
  cmsDeleteTransform(refFrom);
  cmsCloseProfile(t);
  cmsCloseProfile(l);
}

// Rows spread over threads give exactly the sequential result, on both paths.
TEST(ColourService, ThreadCountDoesNotChangeTheResult) {
  const Bytes tableBytes = TableProfile();
  const std::optional<ColourProfile> rgb = Open(LoadResourceData(132)), lab = Open(LoadResourceData(131)),
                                     table = Open(tableBytes);
  ASSERT_TRUE(rgb && lab && table);
  std::vector<uint32_t> colours = TestColours(0);
  colours.resize(256 * 200, 0x00FF8040);
  // Mixes the index into the 24 colour bits, for example 0x3779B1 for i = 1, so the constant
  // padding varies too and misplaced rows would show up in the comparison. The fourth byte stays
  // 0.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] ^= static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  // The share outlives this test, so it is remembered here and put back after the loop.
  const int previous = ThreadShare();
  // The built-in RGB profile takes the exact path and the table profile the LittleCMS one;
  // pointers avoid copying the profiles.
  for (const ColourProfile* source : {&*rgb, &*table}) {
    const auto to = CreateColourTransform(*source, *lab);
    ASSERT_TRUE(to);
    std::vector<uint32_t> one(colours.size()), many(colours.size());
    SetThreadShare(1);
    // The stride is 256 pixels of 4 bytes, 1024 in all, and the 200 rows are what can be shared
    // out among threads.
    to->Translate(reinterpret_cast<const uint8_t*>(colours.data()), PixelFormat::Bgrx8, 256, 200, 1024,
                  reinterpret_cast<uint8_t*>(one.data()), PixelFormat::Lab10, 1024);
    SetThreadShare(8);
    to->Translate(reinterpret_cast<const uint8_t*>(colours.data()), PixelFormat::Bgrx8, 256, 200, 1024,
                  reinterpret_cast<uint8_t*>(many.data()), PixelFormat::Lab10, 1024);
    // No tolerance is allowed here: the share may only change who computes a row, not a single bit
    // of it.
    EXPECT_EQ(one, many);
  }
  SetThreadShare(previous);
}

}  // namespace
