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

// An open ICC profile. Move-only; closes the profile when destroyed.
class ColourProfile {
 public:
  // Opens a profile held in memory. The bytes are copied: the caller keeps and may free its
  // buffer. None when LittleCMS cannot parse the profile or the profile is not usable: unknown
  // class, data colour space or connection space, or no perceptual path in either direction.
  static std::optional<ColourProfile> OpenFromMemory(const void* data, size_t size);

  ColourProfile(ColourProfile&& other) noexcept;
  ColourProfile& operator=(ColourProfile&& other) noexcept;
  ColourProfile(const ColourProfile&) = delete;
  ColourProfile& operator=(const ColourProfile&) = delete;
  ~ColourProfile();

  bool IsRgb() const;
  bool IsLab() const;

 private:
  friend class ColourTransform;
  explicit ColourProfile(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;  // cmsHPROFILE, owned
};

// A transform through two profiles in order, perceptual intent, best quality. The pixel format of
// each side follows its profile's data colour space (RGB -> Bgrx8, Lab -> Lab10). Matrix-and-curve
// RGB profiles paired with a pass-through Lab profile are computed by an exact own path (double
// precision, results as if rounded from the exact values); every other pair goes through LittleCMS
// without table optimisation. Translate may be called from several threads at once on separate
// buffers.
class ColourTransform {
 public:
  // None when either profile has another colour space than RGB or Lab, when both sides have the
  // same format, or when LittleCMS cannot build the transform. The profiles may be closed
  // afterwards; the transform keeps what it needs.
  static std::unique_ptr<ColourTransform> Create(const ColourProfile& from, const ColourProfile& to);
  ~ColourTransform();
  ColourTransform(const ColourTransform&) = delete;
  ColourTransform& operator=(const ColourTransform&) = delete;

  PixelFormat InputFormat() const { return input_; }
  PixelFormat OutputFormat() const { return output_; }
  // True when the exact matrix-and-curve path is used instead of LittleCMS.
  bool IsExactPath() const;

  // Translates width x height pixels of 32-bit words. `in` and `out` address row 0; row y starts
  // y x stride bytes further on (strides may be negative for bottom-up blocks, at least a row's
  // bytes in size); input and output may be the same buffer with the same stride (in place).
  // The formats must be the transform's; false (nothing written) otherwise. Rows are spread over
  // the thread team; the result does not depend on the number of threads. When the output is
  // Bgrx8 its fourth bytes are left as they were.
  bool Translate(const uint8_t* in, PixelFormat inFormat, int width, int height, ptrdiff_t inStride,
                 uint8_t* out, PixelFormat outFormat, ptrdiff_t outStride) const;

  struct Impl;

 private:
  ColourTransform(PixelFormat input, PixelFormat output, std::unique_ptr<Impl> impl);
  PixelFormat input_;
  PixelFormat output_;
  std::unique_ptr<Impl> impl_;
};

// Decoding of one 10-bit Lab field into the CIE value it stands for, the point of the bin that the
// exact path and the LittleCMS path both use: L 0 is black, other L fields decode to the centre of
// their bin; a and b fields 511 and 512 (the two bins that touch zero) decode to exactly neutral,
// the others to the centre of their bin. L* in 0-100.3, a* and b* in -128-127.9.
double DecodeLabL(int field);
double DecodeLabAB(int field);
