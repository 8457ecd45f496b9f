// Shared helpers of the colour tests: the exact reference of the Lab working format, pictures, files.
#include "color/colour_test_support.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace {

// The D50 white that XYZ is divided by, so that white gives 1 in each component and therefore L
// 100 with a and b near 0.
constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};

double F(double t) {
  // About 0.008856. Here the straight line meets the cube root, both giving 6/29, so F has no jump
  // and FInverse can switch at 6/29.
  const double limit = (6.0 / 29.0) * (6.0 / 29.0) * (6.0 / 29.0);
  return t > limit ? std::cbrt(t) : t * (841.0 / 108.0) + 16.0 / 116.0;
}
double FInverse(double f) { return f > 6.0 / 29.0 ? f * f * f : (f - 16.0 / 116.0) * (108.0 / 841.0); }

// Holding the value in ten bits keeps a negative or too large one from spilling into the
// neighbouring fields of the packed word.
uint32_t Floor10(double v) { return static_cast<uint32_t>(std::clamp(std::floor(v), 0.0, 1023.0)); }

// Field 510 decodes to 510.5 * 100 / 1020, about 50.05. Field 0 is the exception, so that black
// stays exactly black.
double DecodeL(uint32_t f) { return f == 0 ? 0.0 : (f + 0.5) * 100.0 / 1020.0; }
// The centres of bins 511 and 512 would be -0.125 and +0.125; both count as 0 so that greys come
// back without a tint. Field 513 gives 0.375.
double DecodeAB(uint32_t f) { return (f == 511 || f == 512) ? 0.0 : (f + 0.5) / 4.0 - 128.0; }

}  // namespace

RgbModel BuiltInModel() {
  // The entries are 16.16 fixed-point numerators, with rows X, Y, Z and columns red, green, blue.
  // The Y row adds up to exactly 65536, so white has Y = 1.
  const double s = 65536.0;
  return RgbModel{{{0x6FA4 / s, 0x6296 / s, 0x24A2 / s}, {0x38F6 / s, 0xB787 / s, 0x0F83 / s},
                   {0x038F / s, 0x18DC / s, 0xB6CF / s}},
                  563.0 / 256.0};
}

bool ModelFromProfile(const std::string& path, RgbModel* model) {
  cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
  if (h == nullptr) return false;
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  bool ok = true;
  for (int c = 0; c < 3 && ok; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, colorants[c]));
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, trcs[c]));
    // Type 1 is a pure power curve; tabulated and other parametric curves are turned down. The
    // null tests must come first, as the last call reads the curve.
    ok = xyz != nullptr && curve != nullptr && cmsGetToneCurveParametricType(curve) == 1;
    if (!ok) break;
    model->m[0][c] = xyz->X;
    model->m[1][c] = xyz->Y;
    model->m[2][c] = xyz->Z;
    // The tag data belongs to the profile, so the numbers are copied out before it is closed. On a
    // false return the model may be partly filled.
    model->gamma = cmsGetToneCurveParams(curve)[0];
  }
  cmsCloseProfile(h);
  return ok;
}

uint32_t ExactToLab(const RgbModel& model, int r, int g, int b) {
  const double lin[3] = {std::pow(r / 255.0, model.gamma), std::pow(g / 255.0, model.gamma),
                         std::pow(b / 255.0, model.gamma)};
  double f[3];
  for (int i = 0; i < 3; ++i)
    f[i] = F((model.m[i][0] * lin[0] + model.m[i][1] * lin[1] + model.m[i][2] * lin[2]) / kWhite[i]);
  // White in the built-in model gives the fields 1020, 512 and 511: its a lies just above 0 and
  // its b just below, which is why both middle fields decode as neutral.
  const double L = 116.0 * f[1] - 16.0, a = 500.0 * (f[0] - f[1]), bb = 200.0 * (f[1] - f[2]);
  return (Floor10(L * 1020.0 / 100.0) << 20) | (Floor10(a * 4.0 + 512.0) << 10) | Floor10(bb * 4.0 + 512.0);
}

std::array<int, 3> ExactFromLab(const RgbModel& model, uint32_t word, bool* clipped) {
  const double fy = (DecodeL((word >> 20) & 0x3FF) + 16.0) / 116.0;
  const double xyz[3] = {FInverse(fy + DecodeAB((word >> 10) & 0x3FF) / 500.0) * kWhite[0], FInverse(fy) * kWhite[1],
                         FInverse(fy - DecodeAB(word & 0x3FF) / 200.0) * kWhite[2]};
  const double (&m)[3][3] = model.m;
  // The determinant, expanded along the first row; the colorants must be linearly independent, or
  // the division below has no meaning.
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  std::array<int, 3> rgb{};
  bool clip = false;
  for (int r = 0; r < 3; ++r) {
    double lin = 0.0;
    for (int c = 0; c < 3; ++c) {
      // The cyclic indices pick the minor without row c and column r, which is the transposed
      // cofactor an inverse needs, and they bring its sign along. For r = 0, c = 1 the term is m21
      // * m02 - m22 * m01.
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      lin += (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det * xyz[c];
    }
    // Clamped first, because pow of a negative number with a fractional exponent is NaN.
    const double v = 255.0 * std::pow(std::clamp(lin, 0.0, 1.0), 1.0 / model.gamma);
    // Half a level of slack: a value that rounds to 0 or 255 anyway is not clipped.
    if (lin < 0.0 && -lin > std::pow(0.5 / 255.0, model.gamma)) clip = true;
    // With a gamma of 2.2 this limit is about 1.0043.
    if (lin > 1.0 && lin > std::pow(255.5 / 255.0, model.gamma)) clip = true;
    rgb[r] = static_cast<int>(std::floor(v + 0.5));
  }
  if (clipped) *clipped = clip;
  return rgb;
}

std::vector<uint32_t> TestColours(int randomCount) {
  std::vector<uint32_t> colours;
  for (int r = 0; r <= 256; r += 16)
    for (int g = 0; g <= 256; g += 16)
      for (int b = 0; b <= 256; b += 16)
        colours.push_back((uint32_t(std::min(r, 255)) << 16) | (uint32_t(std::min(g, 255)) << 8) | uint32_t(std::min(b, 255)));
  // The standard fixes the output sequence of mt19937, so a given seed yields the same colours on
  // each platform.
  std::mt19937 random(20240101);
  for (int i = 0; i < randomCount; ++i) colours.push_back(random() & 0xFFFFFF);
  return colours;
}

void MakePicture(const std::vector<uint32_t>& colours, int width, CImageEx& image, uint8_t fourth) {
  const int height = static_cast<int>((colours.size() + width - 1) / width);
  image.Release();
  image.Create(32, width, height, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      image.Row32(y)[x] = (uint32_t{fourth} << 24) | (i < colours.size() ? colours[i] : 0u);
    }
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // also reports data that could not be flushed.
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> EmbedProfileInJpeg(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& profile,
                                        size_t chunkSize) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  const size_t chunks = (profile.size() + chunkSize - 1) / chunkSize;
  for (size_t i = 0; i < chunks; ++i) {
    const size_t begin = i * chunkSize;
    const size_t size = std::min(chunkSize, profile.size() - begin);
    // 2 length bytes, 12 of identifier, and one each for number and count. With 65519 data bytes
    // this makes 65535, the most a segment length can hold. Number and count being single bytes, a
    // profile may take at most 255 chunks.
    const size_t length = size + 16;
    const uint8_t head[] = {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length), 'I', 'C', 'C', '_', 'P', 'R',
                            'O',  'F',  'I',  'L',  'E',  0, uint8_t(i + 1), uint8_t(chunks)};
    out.insert(out.end(), head, head + sizeof head);
    out.insert(out.end(), profile.begin() + begin, profile.begin() + begin + size);
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}
