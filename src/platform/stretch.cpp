// The halftone stretch: exact area averaging when reducing, bilinear interpolation when enlarging.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/stretch_kernels.h"
#include "platform/surface.h"
#include "platform/thread_team.h"

namespace {

// Weights of one axis in separable form: destination index i takes count[i] consecutive source
// indices from start[i] with weights w[i * stride ...]; the weights of every index sum to norm.
struct AxisTaps {
  std::vector<int> start;
  std::vector<int> count;
  std::vector<uint32_t> w;
  int stride = 1;
  uint32_t norm = 1;
};

// Area weights: destination index i covers [i * S, (i + 1) * S) in units where source index k
// covers [k * U - L, (k + 1) * U - L), the first n source indices only; each weight is the exact
// overlap, so the weights of an index inside the covered range sum to S.
AxisTaps OverlapTaps(int n, int64_t S, int64_t U, int64_t L, int dst) {
  AxisTaps t;
  t.stride = static_cast<int>((S + U - 1) / U) + 1;
  t.norm = static_cast<uint32_t>(S);
  t.start.resize(dst);
  t.count.resize(dst);
  t.w.assign(static_cast<size_t>(dst) * t.stride, 0);
  for (int i = 0; i < dst; ++i) {
    const int64_t lo = i * S, hi = (i + 1) * S;
    const int64_t k0 = (lo + L) / U, k1 = std::min<int64_t>(n, (hi + L + U - 1) / U);  // [k0, k1)
    t.start[i] = static_cast<int>(k0);
    t.count[i] = static_cast<int>(k1 - k0);
    for (int64_t k = k0; k < k1; ++k) {
      const int64_t a = std::max(lo, k * U - L), b = std::min(hi, (k + 1) * U - L);
      t.w[static_cast<size_t>(i) * t.stride + static_cast<size_t>(k - k0)] = static_cast<uint32_t>(b - a);
    }
  }
  return t;
}

// Reduction: source index k spans [k * D, (k + 1) * D) and destination index i [i * S,
// (i + 1) * S), after dividing both sizes by their common divisor to keep the numbers small.
AxisTaps ReduceTaps(int src, int dst) {
  const int64_t g = std::gcd(src, dst);
  return OverlapTaps(src, src / g, dst / g, 0, dst);
}

constexpr int kLinearBits = 8;
constexpr uint32_t kLinearOne = 1u << kLinearBits;

// Enlargement: pixel centres aligned, u = (i + 0.5) * src / dst - 0.5, clamped at the borders;
// the fractional part becomes an 8-bit weight between the two neighbours.
AxisTaps EnlargeTaps(int src, int dst) {
  AxisTaps t;
  t.stride = 2;
  t.norm = kLinearOne;
  t.start.resize(dst);
  t.count.resize(dst);
  t.w.assign(static_cast<size_t>(dst) * 2, 0);
  const int64_t den = 2 * static_cast<int64_t>(dst);
  for (int i = 0; i < dst; ++i) {
    const int64_t num = (2 * static_cast<int64_t>(i) + 1) * src - dst;
    int64_t k = 0;
    int64_t f = 0;
    if (num > 0) {
      k = num / den;
      f = ((num % den) * kLinearOne + den / 2) / den;
      if (f == kLinearOne) {
        ++k;
        f = 0;
      }
    }
    if (k >= src - 1) {
      k = src - 1;
      f = 0;
    }
    t.start[i] = static_cast<int>(k);
    t.count[i] = f ? 2 : 1;
    t.w[static_cast<size_t>(i) * 2] = kLinearOne - static_cast<uint32_t>(f);
    t.w[static_cast<size_t>(i) * 2 + 1] = static_cast<uint32_t>(f);
  }
  return t;
}

AxisTaps IdentityTaps(int n) {
  AxisTaps t;
  t.stride = 1;
  t.norm = 1;
  t.start.resize(n);
  t.count.assign(n, 1);
  t.w.assign(n, 1);
  std::iota(t.start.begin(), t.start.end(), 0);
  return t;
}

AxisTaps MakeTaps(int src, int dst) {
  if (src == dst) return IdentityTaps(dst);
  return src > dst ? ReduceTaps(src, dst) : EnlargeTaps(src, dst);
}

// Reduction of a block whose pixels stand for unit x unit pixels of a picture `extent` pixels
// long that starts `lead` units into the block's first pixel: source index k covers
// [k * unit - lead, (k + 1) * unit - lead) of the picture, clipped to it, so a partial first or last
// pixel weighs only as much as it covers. In units where destination index i covers
// [i * extent, (i + 1) * extent), the weights are the exact overlaps (divided by their common
// divisor). A block covered whole by its pixels gets the plain taps.
AxisTaps ExtentTaps(int n, int unit, int lead, int extent, int dst) {
  if (lead == 0 && static_cast<int64_t>(n) * unit == extent) return MakeTaps(n, dst);
  const int64_t g = std::gcd(std::gcd(int64_t(extent), int64_t(unit) * dst), int64_t(lead) * dst);
  return OverlapTaps(n, extent / g, int64_t(unit) * dst / g, int64_t(lead) * dst / g, dst);
}

// Rounded division by a constant. Dividends up to 256 * d with d below 2^24 use an exact
// multiply and shift (the error of the rounded-up reciprocal stays below 1 / d); larger ones
// go through a double estimate corrected to the exact quotient.
struct Divider {
  uint64_t d;
  uint64_t half;
  uint64_t magic = 0;
  double inv;
  static constexpr int kShift = 56;
  explicit Divider(uint64_t divisor)
      : d(divisor), half(divisor / 2), inv(1.0 / static_cast<double>(divisor)) {
    if (d < (1u << 24)) magic = ((uint64_t(1) << kShift) + d - 1) / d;
  }
  uint32_t RoundSmall(uint32_t x) const { return static_cast<uint32_t>(((x + half) * magic) >> kShift); }
  uint64_t RoundLarge(uint64_t x) const {
    x += half;
    uint64_t q = static_cast<uint64_t>(static_cast<double>(x) * inv);
    if (q * d > x) --q;
    if ((q + 1) * d <= x) ++q;
    return q;
  }
};

// Expands columns [x0, x0 + n) of row y of a palette or 16-bit block to 0x00RRGGBB words.
void ExpandRow(const PixelBlock& b, int y, int x0, int n, uint32_t* out) {
  const uint8_t* row = b.Row(y);
  for (int i = 0; i < n; ++i) {
    const int x = x0 + i;
    uint32_t v;
    switch (b.bitsPerPixel) {
      case 1: v = b.palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
      case 4: v = b.palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]; break;
      case 8: v = b.palette[row[x]]; break;
      default: {
        const uint32_t w = row[2 * x] | (row[2 * x + 1] << 8);
        const uint32_t r5 = (w >> 10) & 31, g5 = (w >> 5) & 31, b5 = w & 31;
        v = (((r5 << 3) | (r5 >> 2)) << 16) | (((g5 << 3) | (g5 >> 2)) << 8) | ((b5 << 3) | (b5 >> 2));
        break;
      }
    }
    out[i] = v & 0x00FFFFFFu;
  }
}

// acc[j] = sum of w[t] * rows[t][j]: the vertical pass over the bytes of the source rows.
template <typename Acc>
void VerticalPass(const uint8_t* const* rows, const uint32_t* w, int taps, int n, Acc* acc) {
  {
    const uint8_t* s = rows[0];
    const Acc wt = w[0];
    for (int j = 0; j < n; ++j) acc[j] = wt * s[j];
  }
  for (int t = 1; t < taps; ++t) {
    const uint8_t* s = rows[t];
    const Acc wt = w[t];
    for (int j = 0; j < n; ++j) acc[j] += wt * s[j];
  }
}

struct Job {
  const PixelBlock* src;
  PixelBlock* dst;
  int sx, sy, sw, sh;
  int outW, outH;  // destination pixels actually written (clipped to dst)
  int channels;    // bytes per source pixel in the vertical pass (1, 3 or 4)
  bool expand;     // source rows are expanded to 32-bit words first
  bool grey;       // one channel computed, replicated for colour destinations
  AxisTaps tx, ty;
};

// The source rows that output row y reads, from column sx on; rows of narrow pixels are
// widened to 32 bits into expanded (one row of sw pixels per tap) first.
void GatherRows(const Job& job, int y, int bytesPerPixel, uint32_t* expanded, const uint8_t** rows) {
  const int taps = job.ty.count[y];
  for (int t = 0; t < taps; ++t) {
    const int sy = job.sy + job.ty.start[y] + t;
    if (job.expand) {
      uint32_t* e = expanded + static_cast<size_t>(t) * job.sw;
      ExpandRow(*job.src, sy, job.sx, job.sw, e);
      rows[t] = reinterpret_cast<const uint8_t*>(e);
    } else {
      rows[t] = job.src->Row(sy) + static_cast<size_t>(job.sx) * bytesPerPixel;
    }
  }
}

// The multiply-adds of a job, which decide how many threads its rows are spread over.
int64_t WorkOf(const Job& job) {
  const int64_t rows = job.outH;
  return rows * (int64_t(job.sw) * job.ty.stride + int64_t(job.outW) * job.tx.stride) * job.channels;
}

// Rows are handed out four at a time.
constexpr int kRowGrain = 4;

// A buffer of at least `size` elements owned by the calling thread, kept between calls so that
// the runs of rows allocate nothing after the first; Slot tells apart buffers of the same type.
template <typename T, int Slot = 0>
T* Grown(size_t size) {
  thread_local std::vector<T> buffer;
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

// General path, exact in integers for every size the fast path refuses. One destination row
// from the vertical sums: C values per source pixel, the first `channels` of them (1 or 3)
// carried into the row.
template <typename Acc, typename Sum, int C>
void HorizontalPass(const Acc* acc, const AxisTaps& tx, int outW, const Divider& div, int dstBpp,
                    int channels, uint8_t* out) {
  for (int x = 0; x < outW; ++x) {
    const int taps = tx.count[x];
    const uint32_t* wx = &tx.w[static_cast<size_t>(x) * tx.stride];
    const Acc* a = acc + static_cast<size_t>(tx.start[x]) * C;
    Sum s[C] = {};
    for (int t = 0; t < taps; ++t)
      for (int c = 0; c < C; ++c) s[c] += static_cast<Sum>(wx[t]) * a[static_cast<size_t>(t) * C + c];
    uint8_t v[3];
    for (int c = 0; c < 3; ++c) {
      const int k = c < channels ? c : 0;
      if constexpr (sizeof(Sum) == 4)
        v[c] = static_cast<uint8_t>(div.RoundSmall(s[k]));
      else
        v[c] = static_cast<uint8_t>(div.RoundLarge(s[k]));
    }
    switch (dstBpp) {
      case 8: out[x] = v[0]; break;
      case 24:
        out[3 * x] = v[0];
        out[3 * x + 1] = v[1];
        out[3 * x + 2] = v[2];
        break;
      default:
        out[4 * x] = v[0];
        out[4 * x + 1] = v[1];
        out[4 * x + 2] = v[2];
        out[4 * x + 3] = 0;
        break;
    }
  }
}

template <typename Acc, typename Sum, int C>
void Run(const Job& job) {
  const int n = job.sw * C;
  const Divider div(static_cast<uint64_t>(job.tx.norm) * job.ty.norm);
  const int dstBpp = job.dst->bitsPerPixel;
  const int channels = C == 1 || dstBpp == 8 ? 1 : 3;
  ParallelRuns(0, job.outH, kRowGrain, WorkOf(job), [&](int first, int last) {
    Acc* acc = Grown<Acc>(static_cast<size_t>(n));
    uint32_t* expanded = Grown<uint32_t, 1>(job.expand ? static_cast<size_t>(job.sw) * job.ty.stride : 0);
    const uint8_t** rows = Grown<const uint8_t*>(job.ty.stride);
    for (int y = first; y < last; ++y) {
      const int taps = job.ty.count[y];
      const uint32_t* wy = &job.ty.w[static_cast<size_t>(y) * job.ty.stride];
      GatherRows(job, y, C, expanded, rows);
      VerticalPass<Acc>(rows, wy, taps, n, acc);
      HorizontalPass<Acc, Sum, C>(acc, job.tx, job.outW, div, dstBpp, channels, job.dst->Row(y));
    }
  });
}

template <typename Acc, typename Sum>
void RunChannels(const Job& job) {
  switch (job.channels) {
    case 1: Run<Acc, Sum, 1>(job); break;
    case 3: Run<Acc, Sum, 3>(job); break;
    default: Run<Acc, Sum, 4>(job); break;
  }
}


// Fast path: vertical sums of two rows at a time with 16-bit multiply-adds, horizontal sums in
// double (every product and sum is an integer below 2^53, so exact), and a rounded quotient
// that stays exact while the divisor is below 2^30.
constexpr uint32_t kMaxPairWeight = 32767;
constexpr uint64_t kMaxFastTotal = uint64_t(1) << 30;

bool FastPathFits(const Job& job) {
  const uint64_t total = uint64_t(job.tx.norm) * job.ty.norm;
  if (total >= kMaxFastTotal || 255ull * job.ty.norm >= (1ull << 31)) return false;
  return std::all_of(job.ty.w.begin(), job.ty.w.end(), [](uint32_t w) { return w <= kMaxPairWeight; });
}

// The taps of output row y as pairs of rows (an odd one padded with a zero weight): rows[2p] and
// rows[2p + 1] under the two 16-bit weights of pairWeights[p]. Returns the number of pairs.
int PairRows(const AxisTaps& ty, int y, const uint8_t** rows, int32_t* pairWeights) {
  const int taps = ty.count[y];
  const uint32_t* wy = &ty.w[static_cast<size_t>(y) * ty.stride];
  const int pairs = (taps + 1) / 2;
  if (taps & 1) rows[taps] = rows[taps - 1];
  for (int p = 0; p < pairs; ++p) {
    const uint32_t w0 = wy[2 * p], w1 = 2 * p + 1 < taps ? wy[2 * p + 1] : 0;
    pairWeights[p] = static_cast<int32_t>(w0 | (w1 << 16));
  }
  return pairs;
}

template <int C>
void RunFast(const Job& job) {
  const int n = job.sw * C;
  const uint64_t total = uint64_t(job.tx.norm) * job.ty.norm;
  const double half = static_cast<double>(total / 2), inv = 1.0 / static_cast<double>(total);
  const int dstBpp = job.dst->bitsPerPixel;
  const std::vector<double> wx(job.tx.w.begin(), job.tx.w.end());
  const stretch_kernels::DoubleTaps horizontal{job.tx.count.data(), job.tx.start.data(), wx.data(),
                                               static_cast<size_t>(job.tx.stride)};
  const int maxPairs = (job.ty.stride + 1) / 2;
  ParallelRuns(0, job.outH, kRowGrain, WorkOf(job), [&](int first, int last) {
    // One value past the row: the last pixel's sums are loaded four lanes at a time.
    double* acc = Grown<double>(static_cast<size_t>(n) + 1);
    acc[n] = 0;
    uint32_t* expanded = Grown<uint32_t, 1>(job.expand ? static_cast<size_t>(job.sw) * job.ty.stride : 0);
    const uint8_t** rows = Grown<const uint8_t*>(static_cast<size_t>(maxPairs) * 2);
    int32_t* pairWeights = Grown<int32_t>(maxPairs);
    for (int y = first; y < last; ++y) {
      GatherRows(job, y, C, expanded, rows);
      const int pairs = PairRows(job.ty, y, rows, pairWeights);
      stretch_kernels::VerticalPairSums(rows, pairWeights, pairs, n, acc);
      stretch_kernels::HorizontalDoubleRow(C, acc, horizontal, job.outW, half, inv, dstBpp, job.dst->Row(y));
    }
  });
}

// Integer path for 32-bit sources: vertical sums in 32-bit integers, horizontal sums of whole
// pixels (four channels each) per vector, the same rounded quotient as the double path. Exact
// while every weighted sum (at most 255 * total) fits a signed 32-bit integer.
using stretch_kernels::Store;

bool IntPathFits(const Job& job) {
  if (job.channels != 4 || job.expand || !FastPathFits(job)) return false;
  // Below 2^23 the sums fit 32 bits and the quotient's multiplier fits 32 bits (see IntDivider).
  return uint64_t(job.tx.norm) * job.ty.norm < (1ull << 23);
}

void MakePairTaps(const AxisTaps& tx, int outW, stretch_kernels::PairTaps& out) {
  const int group = stretch_kernels::PixelsPerGroup();
  out.stride = tx.stride;
  out.group = group;
  out.groups = (outW + group - 1) / group;
  const size_t lanes = 4 * static_cast<size_t>(group);
  out.weights.assign(static_cast<size_t>(out.groups) * tx.stride * lanes, 0);
  out.starts.assign(static_cast<size_t>(out.groups) * group, tx.start[outW - 1]);
  for (int x = 0; x < outW; ++x) {
    const int g = x / group, slot = x % group;
    out.starts[static_cast<size_t>(x)] = tx.start[x];
    for (int t = 0; t < tx.count[x]; ++t)
      for (int c = 0; c < 4; ++c)
        out.weights[(static_cast<size_t>(g) * tx.stride + t) * lanes + 4 * slot + c] =
            static_cast<int32_t>(tx.w[static_cast<size_t>(x) * tx.stride + t]);
  }
}

void RunInt(const Job& job, Store mode, uint32_t constAlpha) {
  const int n = job.sw * 4;
  const stretch_kernels::IntDivider div(uint64_t(job.tx.norm) * job.ty.norm);
  const int maxPairs = (job.ty.stride + 1) / 2;
  thread_local stretch_kernels::PairTaps pairTaps;
  MakePairTaps(job.tx, job.outW, pairTaps);
  const stretch_kernels::PairTaps& horizontal = pairTaps;

  ParallelRuns(0, job.outH, kRowGrain, WorkOf(job), [&](int first, int last) {
    // Zeros past the row: the last group of pixels loads whole vectors of taps.
    const size_t accSize = static_cast<size_t>(n) + 4 * static_cast<size_t>(job.tx.stride) + 4;
    int32_t* acc = Grown<int32_t>(accSize);
    std::fill(acc + n, acc + accSize, 0);
    const uint8_t** rows = Grown<const uint8_t*>(static_cast<size_t>(maxPairs) * 2);
    int32_t* pairWeights = Grown<int32_t, 1>(maxPairs);
    for (int y = first; y < last; ++y) {
      for (int t = 0; t < job.ty.count[y]; ++t)
        rows[t] = job.src->Row(job.sy + job.ty.start[y] + t) + static_cast<size_t>(job.sx) * 4;
      const int pairs = PairRows(job.ty, y, rows, pairWeights);
      stretch_kernels::VerticalPairSums(rows, pairWeights, pairs, n, acc);
      stretch_kernels::HorizontalIntRow(mode, acc, horizontal, job.outW, div, constAlpha, job.dst->Row(y));
    }
  });
}

// Whether the palette's blue channel is the index itself (and, when all channels are needed,
// every entry is the grey (i, i, i)).
bool IdentityGreyPalette(const PixelBlock& b, bool blueOnly) {
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t e = b.palette[i] & 0x00FFFFFFu;
    if (blueOnly ? (e & 0xFF) != i : e != ((i << 16) | (i << 8) | i)) return false;
  }
  return true;
}

}  // namespace

namespace {

bool ValidRect(const PixelBlock& src, int sx, int sy, int sw, int sh) {
  if (sw <= 0 || sh <= 0 || sx < 0 || sy < 0) return false;
  return static_cast<int64_t>(sx) + sw <= src.width && static_cast<int64_t>(sy) + sh <= src.AbsHeight();
}

Job MakeJob(const PixelBlock& src, int sx, int sy, int sw, int sh, PixelBlock& dst, int dw, int dh) {
  Job job;
  job.src = &src;
  job.dst = &dst;
  job.sx = sx;
  job.sy = sy;
  job.sw = sw;
  job.sh = sh;
  job.outW = std::min(dw, dst.width);
  job.outH = std::min(dh, dst.AbsHeight());
  job.grey = src.bitsPerPixel == 8 && IdentityGreyPalette(src, dst.bitsPerPixel == 8);
  job.expand = !job.grey && src.bitsPerPixel <= 16;
  job.channels = job.grey ? 1 : (job.expand ? 4 : src.bitsPerPixel / 8);
  job.tx = MakeTaps(sw, dw);
  job.ty = MakeTaps(sh, dh);
  return job;
}

// The colour stretch of a prepared job, by the fastest path that is exact for its sizes.
void RunColour(const Job& job) {
  if (job.dst->bitsPerPixel == 32 && IntPathFits(job)) {
    RunInt(job, Store::Colour, 0);
    return;
  }
  if (FastPathFits(job)) {
    switch (job.channels) {
      case 1: RunFast<1>(job); break;
      case 3: RunFast<3>(job); break;
      default: RunFast<4>(job); break;
    }
    return;
  }
  // 32-bit vertical sums hold up to 255 * normY, 32-bit horizontal ones 255 * normX * normY.
  const uint64_t accMax = 255ull * job.ty.norm;
  const uint64_t total = uint64_t(job.tx.norm) * job.ty.norm;
  if (total < (1u << 24))
    RunChannels<uint32_t, uint32_t>(job);
  else if (accMax < (1ull << 32))
    RunChannels<uint32_t, uint64_t>(job);
  else
    RunChannels<uint64_t, uint64_t>(job);
}

// Whether every fourth byte of the rectangle is the same; that byte in *value.
bool UniformAlpha(const PixelBlock& src, int sx, int sy, int sw, int sh, uint8_t* value) {
  const uint8_t first = src.Row(sy)[static_cast<size_t>(sx) * 4 + 3];
  for (int y = sy; y < sy + sh; ++y) {
    const uint8_t* p = src.Row(y) + static_cast<size_t>(sx) * 4 + 3;
    uint8_t diff = 0;
    for (int x = 0; x < sw; ++x) diff |= static_cast<uint8_t>(p[4 * x] ^ first);
    if (diff) return false;
  }
  *value = first;
  return true;
}

// The fourth bytes of the rectangle as a grey plane stretched by the ordinary path into the
// destination's fourth bytes (for sizes the integer path cannot take).
bool StretchAlphaPlane(const PixelBlock& src, int ax, int ay, int aw, int ah, PixelBlock& dst, int dw, int dh) {
  PixelBlockPtr plane = CreatePixelBlock(aw, ah, 8);
  PixelBlockPtr stretched = CreatePixelBlock(dw, dh, 8);
  if (!plane || !stretched) return false;
  for (uint32_t i = 0; i < 256; ++i) plane->palette[i] = (i << 16) | (i << 8) | i;
  for (int y = 0; y < ah; ++y) {
    const uint8_t* s = src.Row(ay + y) + static_cast<size_t>(ax) * 4;
    uint8_t* p = plane->Row(y);
    for (int x = 0; x < aw; ++x) p[x] = s[4 * x + 3];
  }
  RunColour(MakeJob(*plane, 0, 0, aw, ah, *stretched, dw, dh));
  const int outW = std::min(dw, dst.width), outH = std::min(dh, dst.AbsHeight());
  for (int y = 0; y < outH; ++y) {
    uint8_t* t = dst.Row(y);
    const uint8_t* a = stretched->Row(y);
    for (int x = 0; x < outW; ++x) t[4 * x + 3] = a[x];
  }
  return true;
}

void FillAlpha(PixelBlock& dst, int dw, int dh, uint8_t value) {
  const int outW = std::min(dw, dst.width), outH = std::min(dh, dst.AbsHeight());
  for (int y = 0; y < outH; ++y) {
    uint8_t* t = dst.Row(y);
    for (int x = 0; x < outW; ++x) t[4 * x + 3] = value;
  }
}

}  // namespace

bool StretchBlock(const PixelBlock& src, int sx, int sy, int sw, int sh, PixelBlock& dst, int dw, int dh) {
  if (!src.bits || !dst.bits) return false;
  if (dw <= 0 || dh <= 0 || !ValidRect(src, sx, sy, sw, sh)) return false;
  switch (src.bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (dst.bitsPerPixel != 8 && dst.bitsPerPixel != 24 && dst.bitsPerPixel != 32) return false;
  RunColour(MakeJob(src, sx, sy, sw, sh, dst, dw, dh));
  return true;
}

bool StretchBlockExtent(const PixelBlock& src, int unit, int leadX, int leadY, int extentWidth, int extentHeight,
                        PixelBlock& dst, int dw, int dh) {
  if (!src.bits || !dst.bits || dw <= 0 || dh <= 0 || unit < 1) return false;
  switch (src.bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (dst.bitsPerPixel != 8 && dst.bitsPerPixel != 24 && dst.bitsPerPixel != 32) return false;
  const int64_t coveredX = int64_t(src.width) * unit, coveredY = int64_t(src.AbsHeight()) * unit;
  // The picture must lie within the block and reach into its last pixel on each side.
  if (leadX < 0 || leadY < 0 || leadX >= unit || leadY >= unit || extentWidth <= 0 || extentHeight <= 0 ||
      leadX + int64_t(extentWidth) > coveredX || leadY + int64_t(extentHeight) > coveredY ||
      leadX + int64_t(extentWidth) <= coveredX - unit || leadY + int64_t(extentHeight) <= coveredY - unit)
    return false;
  Job job = MakeJob(src, 0, 0, src.width, src.AbsHeight(), dst, dw, dh);
  job.tx = ExtentTaps(src.width, unit, leadX, extentWidth, dw);
  job.ty = ExtentTaps(src.AbsHeight(), unit, leadY, extentHeight, dh);
  RunColour(job);
  return true;
}

bool StretchBlockWithAlpha(const PixelBlock& src, int sx, int sy, int sw, int sh, int ax, int ay, int aw, int ah,
                           PixelBlock& dst, int dw, int dh) {
  if (!src.bits || !dst.bits || src.bitsPerPixel != 32 || dst.bitsPerPixel != 32) return false;
  if (dw <= 0 || dh <= 0 || !ValidRect(src, sx, sy, sw, sh) || !ValidRect(src, ax, ay, aw, ah)) return false;

  const Job colour = MakeJob(src, sx, sy, sw, sh, dst, dw, dh);
  const bool sameRect = sx == ax && sy == ay && sw == aw && sh == ah;
  // Every weight set sums to its norm, so a uniform alpha stretches to itself exactly.
  uint8_t constant = 0;
  const bool uniform = UniformAlpha(src, ax, ay, aw, ah, &constant);
  if (IntPathFits(colour)) {
    if (uniform) {
      RunInt(colour, Store::ColourConst, constant);
      return true;
    }
    if (sameRect) {
      // One pass: the fourth channel goes through the filter beside the colour.
      RunInt(colour, Store::ColourAlpha, 0);
      return true;
    }
    const Job alpha = MakeJob(src, ax, ay, aw, ah, dst, dw, dh);
    if (IntPathFits(alpha)) {
      RunInt(colour, Store::Colour, 0);
      RunInt(alpha, Store::AlphaOnly, 0);
      return true;
    }
  }
  RunColour(colour);
  if (uniform) {
    FillAlpha(dst, dw, dh, constant);
    return true;
  }
  return StretchAlphaPlane(src, ax, ay, aw, ah, dst, dw, dh);
}

// The rows of a decoder's scaled output (see RowStretch) as taps: source index j covers
// [j * denom, (j + 1) * denom) of the picture in units of 1 / num pixel, destination index i
// [i * extent / dst, (i + 1) * extent / dst) pixels; both scaled by num * dst to stay in integers.
namespace {

AxisTaps ScaledTaps(int n, int num, int denom, int extent, int dst) {
  const int64_t S = int64_t(extent) * num, U = int64_t(denom) * dst, g = std::gcd(S, U);
  return OverlapTaps(n, S / g, U / g, 0, dst);
}

// The part [x, x + width) of the picture at a copy `unit` pixels long, in the same terms:
// destination index i covers [(x + i * width / dst) * extent / unit, ...) of the picture. The
// exact overlaps of such a window are often finer than the integer paths carry; they are then
// rounded to kRegionNorm per destination index (their sum kept exact), a precision far below one
// level of the result.
constexpr uint32_t kRegionNorm = 2048;

AxisTaps RegionTaps(int n, int num, int denom, int extent, int x, int width, int unit, int dst) {
  // In units of 1 / (num * unit * dst) picture pixel: destination i covers
  // [x * num * extent * dst + i * S, ...), source j covers [j * U, (j + 1) * U).
  const int64_t S = int64_t(width) * extent * num, U = int64_t(denom) * unit * dst,
                L = int64_t(x) * extent * num * dst;
  const int64_t g = std::gcd(std::gcd(S, U), L);
  AxisTaps exact = OverlapTaps(n, S / g, U / g, L / g, dst);
  if (exact.norm <= 8 * kRegionNorm) return exact;
  AxisTaps t = exact;
  t.norm = kRegionNorm;
  for (int i = 0; i < dst; ++i) {
    uint32_t* w = &t.w[static_cast<size_t>(i) * t.stride];
    uint32_t sum = 0;
    int largest = 0;
    for (int k = 0; k < t.count[i]; ++k) {
      w[k] = static_cast<uint32_t>((uint64_t(w[k]) * kRegionNorm + exact.norm / 2) / exact.norm);
      sum += w[k];
      if (w[k] > w[largest]) largest = k;
    }
    w[largest] = w[largest] + kRegionNorm - sum;
  }
  return t;
}

}  // namespace

struct RowStretch::State {
  PixelBlock* dst = nullptr;
  int srcWidth = 0, srcHeight = 0, outWidth = 0, outHeight = 0;
  AxisTaps tx, ty;
  int ringRows = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> ring;
  int pushed = 0, next = 0;
  bool exactInt = false;
  int orientation = 1;          // EXIF orientation: destination rows are turned into dst
  std::vector<uint8_t> turned;  // one destination row before it is turned
  // The integer path's taps and divider, or the double path's.
  stretch_kernels::PairTaps pairTaps;
  std::optional<stretch_kernels::IntDivider> divider;
  std::vector<double> wx;
  double half = 0, inv = 0;
  std::vector<int32_t> intSums;
  std::vector<double> doubleSums;
  std::vector<const uint8_t*> rows;
  std::vector<int32_t> pairWeights;

  // Row y of the destination in the source's orientation: where it goes in dst.
  uint8_t* RowOut(int y) { return orientation == 1 ? dst->Row(y) : turned.data(); }
  void Turn(int y) {
    if (orientation == 1) return;
    const uint32_t* row = reinterpret_cast<const uint32_t*>(turned.data());
    const int w = outWidth, h = outHeight;
    for (int x = 0; x < w; ++x) {
      int ux = x, uy = y;  // as Orient turns source (x, y)
      switch (orientation) {
        case 2: ux = w - 1 - x; break;
        case 3: ux = w - 1 - x; uy = h - 1 - y; break;
        case 4: uy = h - 1 - y; break;
        case 5: ux = y; uy = x; break;
        case 6: ux = h - 1 - y; uy = x; break;
        case 7: ux = h - 1 - y; uy = w - 1 - x; break;
        case 8: ux = y; uy = w - 1 - x; break;
        default: break;
      }
      std::memcpy(dst->Row(uy) + static_cast<size_t>(ux) * 4, &row[x], 4);
    }
  }

  void Emit(int y) {
    const int taps = ty.count[y];
    for (int t = 0; t < taps; ++t)
      rows[t] = ring.data() + static_cast<size_t>((ty.start[y] + t) % ringRows) * rowBytes;
    const int pairs = PairRows(ty, y, rows.data(), pairWeights.data());
    const int n = srcWidth * 4;
    if (exactInt) {
      stretch_kernels::VerticalPairSums(rows.data(), pairWeights.data(), pairs, n, intSums.data());
      stretch_kernels::HorizontalIntRow(Store::Colour, intSums.data(), pairTaps, outWidth, *divider, 0, RowOut(y));
    } else {
      const stretch_kernels::DoubleTaps horizontal{tx.count.data(), tx.start.data(), wx.data(),
                                                   static_cast<size_t>(tx.stride)};
      stretch_kernels::VerticalPairSums(rows.data(), pairWeights.data(), pairs, n, doubleSums.data());
      stretch_kernels::HorizontalDoubleRow(4, doubleSums.data(), horizontal, outWidth, half, inv, 32, RowOut(y));
    }
    Turn(y);
  }
};

RowStretch::RowStretch() = default;
RowStretch::~RowStretch() = default;

bool RowStretch::Start(int srcWidth, int srcHeight, int num, int denom, int extentWidth, int extentHeight,
                       PixelBlock& dst, const StretchWindow* window, int orientation) {
  state_.reset();
  if (orientation < 1 || orientation > 8) return false;
  // The stretch runs in the source's orientation; a turned destination has its sides swapped.
  const bool swapped = orientation >= 5;
  const int dw = swapped ? dst.AbsHeight() : dst.width, dh = swapped ? dst.width : dst.AbsHeight();
  if (dst.bitsPerPixel != 32 || num < 1 || denom < 1 || srcWidth < dw || srcHeight < dh || extentWidth < dw ||
      extentHeight < dh || dw <= 0 || dh <= 0)
    return false;
  // The rows must cover the picture exactly as a scaled decoder's do.
  const auto covers = [&](int n, int extent) {
    return int64_t(n) * denom >= int64_t(extent) * num && int64_t(n - 1) * denom < int64_t(extent) * num;
  };
  if (!covers(srcWidth, extentWidth) || !covers(srcHeight, extentHeight)) return false;
  if (window) {
    const StretchWindow& w = *window;
    // Within the copy, and no wider or taller than the destination is.
    if (w.copyWidth <= 0 || w.copyHeight <= 0 || w.x < 0 || w.y < 0 || w.width < dw || w.height < dh ||
        int64_t(w.x) + w.width > w.copyWidth || int64_t(w.y) + w.height > w.copyHeight ||
        w.copyWidth > extentWidth || w.copyHeight > extentHeight)
      return false;
  }
  try {
    auto s = std::make_unique<State>();
    s->dst = &dst;
    s->srcWidth = srcWidth;
    s->srcHeight = srcHeight;
    s->outWidth = dw;
    s->outHeight = dh;
    s->orientation = orientation;
    if (orientation != 1) s->turned.assign(static_cast<size_t>(dw) * 4 + 64, 0);
    if (window) {
      s->tx = RegionTaps(srcWidth, num, denom, extentWidth, window->x, window->width, window->copyWidth, dw);
      s->ty = RegionTaps(srcHeight, num, denom, extentHeight, window->y, window->height, window->copyHeight, dh);
    } else {
      s->tx = ScaledTaps(srcWidth, num, denom, extentWidth, dw);
      s->ty = ScaledTaps(srcHeight, num, denom, extentHeight, dh);
    }
    const uint64_t total = uint64_t(s->tx.norm) * s->ty.norm;
    const bool pairable = std::all_of(s->ty.w.begin(), s->ty.w.end(), [](uint32_t w) { return w <= kMaxPairWeight; });
    if (!pairable || total >= kMaxFastTotal || 255ull * s->ty.norm >= (1ull << 31)) return false;
    s->exactInt = total < (1ull << 23);
    const size_t n = static_cast<size_t>(srcWidth) * 4;
    if (s->exactInt) {
      MakePairTaps(s->tx, dw, s->pairTaps);
      s->divider.emplace(total);
      s->intSums.assign(n + 4 * static_cast<size_t>(s->tx.stride) + 4, 0);
    } else {
      s->wx.assign(s->tx.w.begin(), s->tx.w.end());
      s->half = static_cast<double>(total / 2);
      s->inv = 1.0 / static_cast<double>(total);
      s->doubleSums.assign(n + 1, 0.0);
    }
    s->ringRows = s->ty.stride + 1;
    s->rowBytes = n;
    s->ring.assign(static_cast<size_t>(s->ringRows) * n, 0);
    s->rows.assign(static_cast<size_t>(s->ty.stride) + 1, nullptr);
    s->pairWeights.assign(static_cast<size_t>(s->ty.stride + 1) / 2 + 1, 0);
    state_ = std::move(s);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

uint8_t* RowStretch::NextRow() {
  State& s = *state_;
  return s.ring.data() + static_cast<size_t>(std::min(s.pushed, s.srcHeight - 1) % s.ringRows) * s.rowBytes;
}

void RowStretch::Push() {
  State& s = *state_;
  if (s.pushed >= s.srcHeight) return;
  ++s.pushed;
  while (s.next < s.outHeight && s.ty.start[s.next] + s.ty.count[s.next] <= s.pushed) s.Emit(s.next++);
}

void RowStretch::Finish() {
  State& s = *state_;
  while (s.pushed < s.srcHeight) {
    std::memset(NextRow(), 0, s.rowBytes);
    Push();
  }
}
