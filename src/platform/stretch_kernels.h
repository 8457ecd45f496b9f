// The vector inner loops of the halftone stretch. One source, compiled by Highway for every
// instruction set it knows (SSSE3 to AVX-512 on x86, NEON and SVE on ARM, a portable 128-bit
// emulation elsewhere); the best one for the running processor is picked on the first call (on
// x86 by our own checks, elsewhere by Highway's).
// Every result is an exact integer or an exact quotient, so all targets give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stretch_kernels {

// out[j] = sum over the pairs p of w0 * rows[2p][j] + w1 * rows[2p + 1][j] for j in [0, n), where
// pairWeights[p] holds w0 in its low and w1 in its high 16 bits (each at most 32767).
void VerticalPairSums(const uint8_t* const* rows, const int32_t* pairWeights, int pairs, int n, int32_t* out);
void VerticalPairSums(const uint8_t* const* rows, const int32_t* pairWeights, int pairs, int n, double* out);

// Horizontal taps in double for the double path: destination pixel x takes count[x] values from
// source pixel start[x] on with weights[x * stride ...].
struct DoubleTaps {
  const int* count;
  const int* start;
  const double* weights;
  size_t stride;
};

// One destination row of 8, 24 or 32 bits from vertical sums with `channels` (1, 3 or 4) values
// per source pixel: the rounded quotient (s + half) * inv of every channel. acc holds one spare
// value past the row.
void HorizontalDoubleRow(int channels, const double* acc, const DoubleTaps& taps, int outW, double half, double inv,
                         int dstBpp, uint8_t* out);

// Rounded division of sums s in [0, 255 * d] by d below 2^23: q = ((s + d / 2) * m) >> k with
// m = ceil(2^k / d) and 2^k >= 256 * d * d. With N = s + d / 2 < 256 * d and e = m * d - 2^k < d,
// N * m / 2^k exceeds N / d by N * e / (d * 2^k) < 1 / d, which never reaches the next integer.
struct IntDivider {
  uint64_t half;
  uint32_t m;
  int k;
  explicit IntDivider(uint64_t d) : half(d / 2) {
    k = 0;
    while ((uint64_t(1) << k) < 256 * d * d) ++k;
    m = static_cast<uint32_t>(((uint64_t(1) << k) + d - 1) / d);
  }
};

// What the integer path writes into a 32-bit destination.
enum class Store {
  Colour,       // colour channels, fourth byte 0 (the plain stretch)
  ColourAlpha,  // all four channels through the filter
  ColourConst,  // colour channels, fourth byte a given constant
  AlphaOnly,    // fourth byte only; the colour bytes already in the destination stay
};

// Horizontal taps laid out for `group` destination pixels per vector: for group g and tap t,
// 4 * group words (each pixel's weight four times), and the first source index of every pixel.
// Every group runs over all `stride` taps (weights past a pixel's own count are zero), so the
// loop has a fixed length and no data-dependent branch; the pixels of a short last group repeat
// the row's last pixel under zero weights.
struct PairTaps {
  std::vector<int32_t> weights;
  std::vector<int32_t> starts;
  int stride = 0;
  int group = 1;
  int groups = 0;
};

// Destination pixels per vector of the horizontal integer pass on this processor.
int PixelsPerGroup();

// One destination row of a 32-bit destination from integer vertical sums (four per source
// pixel). acc must hold stride spare pixels of zeros past the row; taps.group must be
// PixelsPerGroup().
void HorizontalIntRow(Store mode, const int32_t* acc, const PairTaps& taps, int outW, const IntDivider& div,
                      uint32_t constAlpha, uint8_t* out);

// The instruction sets this processor runs that the loops were compiled for, best first (the
// one in use unless a test chose another), their names, and the choice of one for the tests
// that compare them; an index out of range changes nothing.
int InstructionSetCount();
const char* InstructionSetName(int index);
void UseInstructionSetForTest(int index);

}  // namespace stretch_kernels
