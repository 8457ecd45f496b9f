// Shared pieces of the artist renderings: float planes of the Lab working copy, Gaussian blurs,
// bilinear sampling, position-seeded noise and the source every artist renderer reads.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "image/image_ex.h"

// Lab working pixels as three float planes: L 0-1023, a and b as offsets from neutral (-512-511).
struct LabPlanes {
  int width = 0;
  int height = 0;
  std::vector<float> L, a, b;
  void Resize(int w, int h);
};

// What an artist renderer reads: the working copy, the level (0-2, the strength of the
// abstraction), the feathered face mask (width x height values 0-1, empty without faces) and the
// paper grain (8-bit, about 128, at least as large as the picture; may be empty).
struct ArtistSource {
  const CImageEx* work = nullptr;
  int level = 1;
  const std::vector<float>* faces = nullptr;
  const CImageEx* paper = nullptr;
};

// What every artist renderer starts from: the working copy as planes, its size, the level
// (clamped to 0-2), the length scale and whether there are faces.
struct ArtistStart {
  explicit ArtistStart(const ArtistSource& src);
  LabPlanes photo;
  int w, h, level;
  float scale;
  bool faces;
};

// The working copy's pixels as planes.
void ToPlanes(const CImageEx& lab, LabPlanes& out);
// The planes rounded and clamped into the fields of a 32-bit Lab image of their size (created).
void FromPlanes(const LabPlanes& in, CImageEx& lab);

// Separable Gaussian blur of a w x h plane, borders continued by their edge pixels (so the edges
// are treated like the middle); src and dst may be the same plane. Rows in parallel, the same
// result on any number of threads.
void GaussianBlur(const float* src, float* dst, int w, int h, float sigma);
// GaussianBlur's taps: the weights of offsets 0 to r (sum over -r..r is 1), r = ceil(3 sigma).
std::vector<float> GaussianTaps(float sigma);
// A row of w values into line, with r copies of each edge value before and after (w + 2r values).
void PadRow(const float* row, int w, int r, std::vector<float>& line);
// The box of a w x h mask's non-zero values (x1, y1 inclusive); false when there is none.
bool MaskBox(const std::vector<float>& mask, int w, int h, int& x0, int& y0, int& x1, int& y1);

// The plane halved in each direction by averaging 2 x 2 blocks (an odd last row or column alone).
void HalvePlane(const float* src, int w, int h, std::vector<float>& dst, int& hw, int& hh);
// A half-size plane (hw x hh) stretched back to w x h by bilinear interpolation at the block
// centres.
void DoublePlane(const float* src, int hw, int hh, std::vector<float>& dst, int w, int h);

// Bilinear sample at (x, y), coordinates clamped into the plane.
inline float SampleBilinear(const float* p, int w, int h, float x, float y) {
  x = x < 0.f ? 0.f : (x > float(w - 1) ? float(w - 1) : x);
  y = y < 0.f ? 0.f : (y > float(h - 1) ? float(h - 1) : y);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
  const float fx = x - float(x0), fy = y - float(y0);
  const float* r0 = p + static_cast<size_t>(y0) * w;
  const float* r1 = p + static_cast<size_t>(y1) * w;
  const float top = r0[x0] + fx * (r0[x1] - r0[x0]);
  const float bottom = r1[x0] + fx * (r1[x1] - r1[x0]);
  return top + fy * (bottom - top);
}

// Noise seeded by the pixel's position, 0 to 1: a rendering is the same on every run and thread.
inline float HashNoise(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFFu) * (1.f / 16777216.f);
}

// A plane of smooth noise of w x h, mean about 0.5, spread about 0.1-0.2, whose blobs are about
// `scale` pixels across.
void SmoothNoise(std::vector<float>& out, int w, int h, float scale, uint32_t seed);

// Noise of one pixel's grain at 800 pixels (HashNoise), of a grain stretched by `scale` on larger
// copies, so that a larger frame shows the same texture; 0-1.
void GrainNoise(std::vector<float>& out, int w, int h, float scale, uint32_t seed);

// The artist renderings' lengths are set for an 800-pixel working copy; a larger copy stretches
// them by its longer side / 800 (as the other looks do), a smaller one keeps them.
float ArtistLengthScale(int w, int h);

// The paper grain at (x, y) as -1 to 1 (0 where the texture does not reach).
inline float PaperGrain(const CImageEx* paper, int x, int y) {
  if (paper == nullptr || paper->IsNull() || paper->GetBPP() != 8 || x >= paper->GetWidth() || y >= paper->GetHeight())
    return 0.f;
  return (static_cast<float>(paper->Row(y)[x]) - 128.f) * (1.f / 128.f);
}

// The face mask's value at pixel i, 0 without faces.
inline float FaceAt(const ArtistSource& src, size_t i) {
  return src.faces != nullptr && !src.faces->empty() ? (*src.faces)[i] : 0.f;
}

// Runs body(y) for every row in parallel; each call must write only row y of its outputs.
void ForRows(int h, int64_t workPerRow, const std::function<void(int)>& body);

// Inside the face mask, brings back the photo's structure finer than sigma (the lightness at
// full strength, the colour at half): out + m x strength x (photo's detail - out's detail), so the
// rendering's tone, colour and paper go on across the face while eyes and mouth are the photo's.
void RestoreFaceDetail(LabPlanes& out, const LabPlanes& photo, const std::vector<float>& mask, float sigma,
                       float strength);
