// The halftone stretch: exact area averaging when reducing, bilinear interpolation when enlarging.
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/surface.h"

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

// Reduction: destination index i covers [i * S, (i + 1) * S) in units where source index k spans
// [k * D, (k + 1) * D); each weight is the exact overlap, so the weights sum to S (after
// dividing both sizes by their common divisor to keep the numbers small).
AxisTaps ReduceTaps(int src, int dst) {
  const int64_t g = std::gcd(src, dst);
  const int64_t S = src / g, D = dst / g;
  AxisTaps t;
  t.stride = static_cast<int>((S + D - 1) / D) + 1;
  t.norm = static_cast<uint32_t>(S);
  t.start.resize(dst);
  t.count.resize(dst);
  t.w.assign(static_cast<size_t>(dst) * t.stride, 0);
  for (int i = 0; i < dst; ++i) {
    const int64_t lo = i * S, hi = (i + 1) * S;
    const int64_t k0 = lo / D, k1 = (hi + D - 1) / D;  // [k0, k1)
    t.start[i] = static_cast<int>(k0);
    t.count[i] = static_cast<int>(k1 - k0);
    for (int64_t k = k0; k < k1; ++k) {
      const int64_t a = std::max(lo, k * D), b = std::min(hi, (k + 1) * D);
      t.w[static_cast<size_t>(i) * t.stride + static_cast<size_t>(k - k0)] = static_cast<uint32_t>(b - a);
    }
  }
  return t;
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

// One destination row from the vertical sums: C bytes per source pixel, the first `channels`
// of them (1 or 3) carried into the row.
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
  const int64_t work = static_cast<int64_t>(job.outH) * job.sw * job.ty.stride;

#pragma omp parallel if (work > (1 << 18))
  {
    std::vector<Acc> acc(static_cast<size_t>(n));
    std::vector<uint32_t> expanded(job.expand ? static_cast<size_t>(job.sw) * job.ty.stride : 0);
    std::vector<const uint8_t*> rows(job.ty.stride);
#pragma omp for schedule(static)
    for (int y = 0; y < job.outH; ++y) {
      const int taps = job.ty.count[y];
      const uint32_t* wy = &job.ty.w[static_cast<size_t>(y) * job.ty.stride];
      for (int t = 0; t < taps; ++t) {
        const int sy = job.sy + job.ty.start[y] + t;
        if (job.expand) {
          uint32_t* e = &expanded[static_cast<size_t>(t) * job.sw];
          ExpandRow(*job.src, sy, job.sx, job.sw, e);
          rows[t] = reinterpret_cast<const uint8_t*>(e);
        } else {
          rows[t] = job.src->Row(sy) + static_cast<size_t>(job.sx) * C;
        }
      }
      VerticalPass<Acc>(rows.data(), wy, taps, n, acc.data());
      HorizontalPass<Acc, Sum, C>(acc.data(), job.tx, job.outW, div, dstBpp, channels, job.dst->Row(y));
    }
  }
}

template <typename Acc, typename Sum>
void RunChannels(const Job& job) {
  switch (job.channels) {
    case 1: Run<Acc, Sum, 1>(job); break;
    case 3: Run<Acc, Sum, 3>(job); break;
    default: Run<Acc, Sum, 4>(job); break;
  }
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

bool StretchBlock(const PixelBlock& src, int sx, int sy, int sw, int sh, PixelBlock& dst, int dw, int dh) {
  if (!src.bits || !dst.bits) return false;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || sx < 0 || sy < 0) return false;
  if (static_cast<int64_t>(sx) + sw > src.width || static_cast<int64_t>(sy) + sh > src.AbsHeight()) return false;
  switch (src.bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (dst.bitsPerPixel != 8 && dst.bitsPerPixel != 24 && dst.bitsPerPixel != 32) return false;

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

  // 32-bit vertical sums hold up to 255 * normY, 32-bit horizontal ones 255 * normX * normY.
  const uint64_t accMax = 255ull * job.ty.norm;
  const uint64_t total = uint64_t(job.tx.norm) * job.ty.norm;
  if (total < (1u << 24))
    RunChannels<uint32_t, uint32_t>(job);
  else if (accMax < (1ull << 32))
    RunChannels<uint32_t, uint64_t>(job);
  else
    RunChannels<uint64_t, uint64_t>(job);
  return true;
}
