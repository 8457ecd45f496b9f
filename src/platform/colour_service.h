// The colour-management service on LittleCMS 2: ICC profiles, two-profile transforms, pixel translation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// Pixel-buffer formats of a translation.
//   Bgrx8: 32-bit words of the bytes B, G, R, x (x is neither read nor written).
//   Lab10: 32-bit words with L in bits 20-29, a in 10-19, b in 0-9, bits 30-31 zero. The fields
//          are the upper ten bits of the 16-bit ICC version-2 Lab encoding: L = floor(L* x 1020 / 100),
//          a = floor(4 a* + 512), b = floor(4 b* + 512), each held in 0-1023.
enum class PixelFormat { Bgrx8 = 8, Lab10 = 1027 };

struct MatrixShaper;

// An open ICC profile. Move-only; closes the profile when destroyed.
class ColourProfile {
 public:
  // Opens a profile held in memory. The bytes are copied: the caller keeps and may free its
  // buffer. None when LittleCMS cannot parse the profile or the profile is not usable: unknown
  // class, data colour space or connection space, or no perceptual path in either direction.
  static std::optional<ColourProfile> OpenFromMemory(const void* data, size_t size);
  // The sRGB colour space of IEC 61966-2.1 (LittleCMS's own, D50-adapted).
  static ColourProfile Srgb();

  ColourProfile(ColourProfile&& other) noexcept;
  ColourProfile& operator=(ColourProfile&& other) noexcept;
  ColourProfile(const ColourProfile&) = delete;
  ColourProfile& operator=(const ColourProfile&) = delete;
  ~ColourProfile();

  bool IsRgb() const;
  bool IsLab() const;

 private:
  friend class ColourTransform;
  friend std::optional<MatrixShaper> ExactPathProfile(const ColourProfile&, const ColourProfile&, bool);
  explicit ColourProfile(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;  // cmsHPROFILE, owned
};

// One row translation of a transform: width 32-bit words from in to out (which may be the same row).
class ColourRows {
 public:
  virtual ~ColourRows() = default;
  // True for an exact own computation rather than LittleCMS.
  virtual bool Exact() const = 0;
  virtual void Row(const uint32_t* in, uint32_t* out, int width) const = 0;
};

// A transform through two profiles in order, perceptual intent, best quality. The pixel format of
// each side follows its profile's data colour space (RGB -> Bgrx8, Lab -> Lab10). Translate may be
// called from several threads at once on separate buffers.
class ColourTransform {
 public:
  // None when either profile has another colour space than RGB or Lab, when both sides have the
  // same format, or when LittleCMS cannot build the transform. The profiles may be closed
  // afterwards; the transform keeps what it needs.
  // This one goes through LittleCMS's full-precision pipeline without table optimisation
  // (CreateColourTransform in color/ chooses the exact path where it applies).
  static std::unique_ptr<ColourTransform> CreateWithLittleCms(const ColourProfile& from, const ColourProfile& to);
  // RGB to RGB through two RGB profiles, 8 bits a channel, perceptual, with LittleCMS's usual
  // optimised tables (as every colour-managed viewer converts): Bgrx8 on both sides, fourth bytes
  // left as they were. None unless both profiles are RGB and LittleCMS builds the transform.
  static std::unique_ptr<ColourTransform> CreateRgbToRgb(const ColourProfile& from, const ColourProfile& to);
  // A transform whose rows are translated by rows; none without rows or with equal formats.
  static std::unique_ptr<ColourTransform> FromRows(PixelFormat input, PixelFormat output, std::unique_ptr<ColourRows> rows);
  ~ColourTransform();
  ColourTransform(const ColourTransform&) = delete;
  ColourTransform& operator=(const ColourTransform&) = delete;

  PixelFormat InputFormat() const { return input_; }
  PixelFormat OutputFormat() const { return output_; }
  // True when an exact own path is used instead of LittleCMS.
  bool IsExactPath() const;

  // Translates width x height pixels of 32-bit words. `in` and `out` address row 0; row y starts
  // y x stride bytes further on (strides may be negative for bottom-up blocks, at least a row's
  // bytes in size); input and output may be the same buffer with the same stride (in place).
  // The formats must be the transform's; false (nothing written) otherwise. Rows are spread over
  // the thread team; the result does not depend on the number of threads. When the output is
  // Bgrx8 its fourth bytes are left as they were.
  bool Translate(const uint8_t* in, PixelFormat inFormat, int width, int height, ptrdiff_t inStride,
                 uint8_t* out, PixelFormat outFormat, ptrdiff_t outStride) const;


 private:
  ColourTransform(PixelFormat input, PixelFormat output, std::unique_ptr<ColourRows> impl);
  PixelFormat input_;
  PixelFormat output_;
  std::unique_ptr<ColourRows> impl_;
};

// Decoding of one 10-bit Lab field into the CIE value it stands for, the point of the bin that the
// exact path and the LittleCMS path both use: L 0 is black, other L fields decode to the centre of
// their bin; a and b fields 511 and 512 (the two bins that touch zero) decode to exactly neutral,
// the others to the centre of their bin. L* in 0-100.3, a* and b* in -128-127.9.
double DecodeLabL(int field);
double DecodeLabAB(int field);

// LittleCMS's D50, the Lab reference white.
constexpr double kLabWhite[3] = {0.9642, 1.0, 0.8249};

// CIE Lab values to a Lab10 word: each field floored and held in 0-1023; NaN (a broken profile)
// gives 0.
inline uint32_t LabField10(double v) {
  // the comparisons are ordered so that NaN gives 0
  v = v > 0.0 ? v : 0.0;
  v = v < 1023.0 ? v : 1023.0;
  return static_cast<uint32_t>(v);
}
inline uint32_t PackLab10(double L, double a, double b) {
  return (LabField10(L * 1020.0 / 100.0) << 20) | (LabField10(a * 4.0 + 512.0) << 10) | LabField10(b * 4.0 + 512.0);
}

// What the exact path needs of a matrix-and-curve RGB profile: its colorant matrix (rows X, Y, Z;
// columns R, G, B, relative to D50) and its tone curves sampled at the 8-bit codes and halfway
// between them.
struct MatrixShaper {
  double matrix[3][3];
  double linear[3][256];      // curve c at v / 255
  double thresholds[3][255];  // curve c at (k - 0.5) / 255, k = 1..255
};

// The RGB profile's matrix and curves when an exact path can stand in for LittleCMS between it
// and the Lab profile in the given direction: the RGB side is matrix-and-curve with no lookup
// table taking precedence for the perceptual intent, and the Lab side hands Lab on unchanged.
std::optional<MatrixShaper> ExactPathProfile(const ColourProfile& rgb, const ColourProfile& lab, bool toLab);
