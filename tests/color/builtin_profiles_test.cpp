// Tests of the built-in ICC profiles: their fields read back with LittleCMS, their transform against transicc.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <unistd.h>

#include "color/colour_manage.h"
#include "color/colour_test_support.h"
#include "platform/resources.h"

namespace {

// Checks the ICC profiles stored as resources 132 (RGB to XYZ) and 131 (Lab to Lab) at two levels:
// raw big-endian words taken from their bytes, and the same data as LittleCMS decodes it. Raw
// values pin the stored numbers exactly, while the decoded ones show that the library accepts and
// understands them. The last test runs nine colours through CColorManage and through the transicc
// program and compares the Lab results. Be32 does no bounds check, so callers establish the size
// first.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The s15.16 words of an XYZ tag, straight from its bytes.
std::vector<uint32_t> RawXyz(cmsHPROFILE h, cmsTagSignature sig) {
  // An XYZ tag is a 4-byte type signature, 4 reserved bytes and three 4-byte numbers, 20 in all,
  // so the values start at offset 8. A missing or shorter tag gives an empty vector, which fails
  // the caller's comparison.
  uint8_t raw[20] = {};
  if (cmsReadRawTag(h, sig, raw, sizeof raw) != 20) return {};
  const std::vector<uint8_t> b(raw, raw + 20);
  return {Be32(b, 8), Be32(b, 12), Be32(b, 16)};
}

// A profile without a description gives an empty string; a longer text is cut to 63 characters and
// the terminator.
std::string Description(cmsHPROFILE h) {
  const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(h, cmsSigProfileDescriptionTag));
  char text[64] = {};
  if (mlu) cmsMLUgetASCII(mlu, cmsNoLanguage, cmsNoCountry, text, sizeof text);
  return text;
}

// Comparing whole sets makes an extra tag fail as well as a missing one, whatever their order in
// the file.
std::set<uint32_t> Tags(cmsHPROFILE h) {
  std::set<uint32_t> tags;
  for (cmsInt32Number i = 0; i < cmsGetTagCount(h); ++i) tags.insert(cmsGetTagSignature(h, i));
  return tags;
}

struct HeaderCase {
  int id;
  size_t size;
  cmsProfileClassSignature cls;
  cmsColorSpaceSignature space, pcs;
};

TEST(BuiltInProfiles, HeaderFields) {
  const HeaderCase cases[] = {{132, 460, cmsSigDisplayClass, cmsSigRgbData, cmsSigXYZData},
                              {131, 548, cmsSigColorSpaceClass, cmsSigLabData, cmsSigLabData}};
  for (const HeaderCase& c : cases) {
    const std::vector<uint8_t> bytes = LoadResourceData(c.id);
    // Stops here on a wrong size, since the reads below reach byte 79.
    ASSERT_EQ(bytes.size(), c.size) << c.id;
    // An ICC header begins with the profile's own length, which must agree with the resource.
    EXPECT_EQ(Be32(bytes, 0), c.size) << c.id;
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(h, nullptr) << c.id;
    EXPECT_EQ(cmsGetEncodedICCversion(h), 0x02000000u) << c.id;
    EXPECT_EQ(cmsGetDeviceClass(h), c.cls) << c.id;
    EXPECT_EQ(cmsGetColorSpace(h), c.space) << c.id;
    EXPECT_EQ(cmsGetPCS(h), c.pcs) << c.id;
    EXPECT_EQ(cmsGetHeaderRenderingIntent(h), 0u) << c.id;
    // Offsets 68 to 79 hold the illuminant of the connection space as s15.16 numbers: 0xF6D6 /
    // 65536 is 0.9642, 0x10000 is 1.0 and 0xD32D / 65536 is 0.8249, which is D50.
    EXPECT_EQ(Be32(bytes, 68), 0xF6D6u) << c.id;
    EXPECT_EQ(Be32(bytes, 72), 0x10000u) << c.id;
    EXPECT_EQ(Be32(bytes, 76), 0xD32Du) << c.id;
    cmsCloseProfile(h);
  }
}

TEST(BuiltInProfiles, RgbProfileTags) {
  const std::vector<uint8_t> bytes = LoadResourceData(132);
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Tags(h), (std::set<uint32_t>{cmsSigProfileDescriptionTag, cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                         cmsSigBlueColorantTag, cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag,
                                         cmsSigMediaWhitePointTag, cmsSigCopyrightTag}));
  EXPECT_EQ(Description(h), "sRGB");
  // The middle words, the Y of red, green and blue, add up to exactly 0x10000, so full white has a
  // Y of 1.0. The media white point is about 0.9505, 1.0, 1.0891 (D65), unlike the D50 in the
  // header.
  const struct {
    cmsTagSignature sig;
    std::vector<uint32_t> xyz;
  } xyz[] = {{cmsSigRedColorantTag, {0x6FA4, 0x38F6, 0x038F}},
             {cmsSigGreenColorantTag, {0x6296, 0xB787, 0x18DC}},
             {cmsSigBlueColorantTag, {0x24A2, 0x0F83, 0xB6CF}},
             {cmsSigMediaWhitePointTag, {0xF354, 0x10000, 0x116CF}}};
  for (const auto& x : xyz) EXPECT_EQ(RawXyz(h, x.sig), x.xyz) << std::hex << x.sig;
  for (cmsTagSignature trc : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
    uint8_t raw[14] = {};
    ASSERT_EQ(cmsReadRawTag(h, trc, raw, sizeof raw), 14u);
    // After 8 bytes of type and reserved space comes the entry count, 1, and then a single u8.8
    // gamma: 0x0233 is 563, and 563 / 256 is about 2.199. LittleCMS presents such a curve as
    // parametric type 1, a plain power.
    EXPECT_EQ(std::vector<uint8_t>(raw + 8, raw + 14), (std::vector<uint8_t>{0, 0, 0, 1, 0x02, 0x33}));
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, trc));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(cmsGetToneCurveParametricType(curve), 1);
    EXPECT_EQ(cmsGetToneCurveParams(curve)[0], 563.0 / 256.0);
  }
  cmsCloseProfile(h);
}

TEST(BuiltInProfiles, LabProfileTagsAreIdentities) {
  const std::vector<uint8_t> bytes = LoadResourceData(131);
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Tags(h), (std::set<uint32_t>{cmsSigProfileDescriptionTag, cmsSigAToB0Tag, cmsSigBToA0Tag,
                                         cmsSigMediaWhitePointTag, cmsSigCopyrightTag}));
  EXPECT_EQ(Description(h), "Lab");
  EXPECT_EQ(RawXyz(h, cmsSigMediaWhitePointTag), (std::vector<uint32_t>{0xF6D6, 0x10000, 0xD32D}));
  for (cmsTagSignature sig : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
    // The 124 bytes are a 52-byte header, 12 bytes of input curves, 48 of grid (2 x 2 x 2 points
    // of three 16-bit values) and 12 of output curves.
    uint8_t raw[124] = {};
    ASSERT_EQ(cmsReadRawTag(h, sig, raw, sizeof raw), 124u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 4), "mft2");
    // Bytes 8, 9 and 10 are the input channels, the output channels and the grid points per axis.
    EXPECT_EQ(raw[8], 3);
    EXPECT_EQ(raw[9], 3);
    EXPECT_EQ(raw[10], 2);
    const auto* lut = static_cast<cmsPipeline*>(cmsReadTag(h, sig));
    ASSERT_NE(lut, nullptr);
    // The second channel falls as the first rises (0x1234 goes with 0xEDCB), so swapped channels
    // would show. Interpolating between only two grid points must still return each input exactly.
    for (const cmsUInt16Number v : {0, 1, 0x1234, 0x8000, 0xFF00, 0xFFFF}) {
      const cmsUInt16Number in[3] = {v, static_cast<cmsUInt16Number>(0xFFFF - v), 0x4000};
      cmsUInt16Number out[3] = {};
      cmsPipelineEval16(in, out, lut);
      EXPECT_EQ(std::vector<int>(out, out + 3), std::vector<int>(in, in + 3)) << std::hex << sig;
    }
  }
  cmsCloseProfile(h);
}

// Lab of the nine reference colours from the built-in transform against LittleCMS's transicc, not
// optimised, perceptual, through the same two profiles.
TEST(BuiltInProfiles, AgreesWithTransicc) {
  if (::access("/usr/bin/transicc", X_OK) != 0) GTEST_SKIP() << "transicc (Debian liblcms2-utils) is not installed";
  // transicc reads the profiles from the source tree, whereas CColorManage uses its built-in ones.
  const std::string dir = std::string(VELLORA_SOURCE_DIR) + "/resources/profiles";
  const std::vector<uint32_t> colours = {0xFFFFFF, 0x000000, 0x808080, 0xFF0000, 0x00FF00,
                                         0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
  TempDir temp;
  const std::string folder = temp.Path();
  std::string input;
  // One line per colour with decimal channels: 0xFF0000 becomes "255 0 0".
  for (uint32_t c : colours)
    input += std::to_string(c >> 16) + " " + std::to_string((c >> 8) & 0xFF) + " " + std::to_string(c & 0xFF) + "\n";
  ASSERT_TRUE(WriteFileBytes(folder + "/in.txt", std::vector<uint8_t>(input.begin(), input.end())));
  const std::string command = "/usr/bin/transicc -n -c0 -t0 -i '" + dir + "/132.icc' -o '" + dir + "/131.icc' < '" +
                              folder + "/in.txt' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::array<double, 3>> lab;
  double L, a, b;
  while (std::fscanf(pipe, "%lf %lf %lf", &L, &a, &b) == 3) lab.push_back({L, a, b});
  // The loop above has read until no further triple parsed; a non-zero exit status fails here, and
  // the count check below catches missing lines.
  ASSERT_EQ(::pclose(pipe), 0);
  ASSERT_EQ(lab.size(), colours.size());

  CColorManage cm;
  CImageEx picture;
  // All colours lie in one row, so index i means the same colour in the picture, in colours and in
  // lab.
  MakePicture(colours, static_cast<int>(colours.size()), picture);
  cm.TranslateToLab(picture);
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t w = picture.Row32(0)[i];
    // The packed fields scale L from 0..100 to 0..1020 and store a and b in quarter steps around
    // 512. An L of 53.585 gives 546.567 and so 546, and an a of -0.3 gives 510.8 and so 510. One
    // step of difference is allowed.
    EXPECT_NEAR(LabL(w), std::floor(lab[i][0] * 1020.0 / 100.0), 1) << std::hex << colours[i];
    EXPECT_NEAR(LabA(w), std::floor(lab[i][1] * 4.0 + 512.0), 1) << std::hex << colours[i];
    EXPECT_NEAR(LabB(w), std::floor(lab[i][2] * 4.0 + 512.0), 1) << std::hex << colours[i];
    std::printf("  %06X  transicc %8.4f %8.4f %8.4f  ours L %4d a %4d b %4d\n", colours[i], lab[i][0], lab[i][1],
                lab[i][2], LabL(w), LabA(w), LabB(w));
  }
}

}  // namespace
