// The vector inner loops of the halftone stretch, compiled once per instruction set.
#include "platform/stretch_kernels.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the named file again for each instruction set being compiled, so the
// path must lead back to this file. The code up to HWY_AFTER_NAMESPACE is built anew each time in
// its own namespace, while the part under HWY_ONCE is built a single time and ties the versions
// together.
#define HWY_TARGET_INCLUDE "platform/stretch_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace stretch_kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 256-bit vectors where the processor has them; elsewhere 128 bits, which every target has. The
// lane order of the interleaving and the pixel groups below follow from this one constant.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
constexpr size_t kBlocks = 2;
#else
constexpr size_t kBlocks = 1;
#endif

// One column of the vertical sum in plain arithmetic. The vector loop uses it for its leftover
// columns, so both must agree exactly. With pairWeights[p] = 0x00030005 the weights are w0 = 5 and
// w1 = 3, and bytes 10 and 20 add 5 * 10 + 3 * 20 = 110.
int32_t PairSum(const uint8_t* const* rows, const int32_t* pairWeights, int pairs, int j) {
  int32_t sum = 0;
  for (int p = 0; p < pairs; ++p) {
    // The cast through int16_t sign-extends the low half as the shift does the high half, which
    // matches the signed 16-bit lanes the vector loop multiplies.
    const int32_t w0 = static_cast<int16_t>(pairWeights[p] & 0xFFFF), w1 = pairWeights[p] >> 16;
    sum += w0 * rows[2 * p][j] + w1 * rows[2 * p + 1][j];
  }
  return sum;
}

#if HWY_TARGET == HWY_SCALAR
// Processors without a vector unit that Highway knows (x86 before SSSE3): plain loops.
template <typename Out>
void SumPairs(const uint8_t* const* rows, const int32_t* pairWeights, int pairs, int n, Out* out) {
  for (int j = 0; j < n; ++j) out[j] = PairSum(rows, pairWeights, pairs, j);
}
#else
// SumPairs picks between the two StoreSums overloads by the type of its output pointer; this one
// stores the 32-bit lanes as they are.
template <class D32, class V>
void StoreSums(D32 d32, V sums, int32_t* out) {
  hn::StoreU(sums, d32, out);
}

// A double is twice as wide as a sum, so the vector is converted and stored in two halves.
// Together they fill as many elements as the int32_t overload does, which lets SumPairs use the
// same offsets for both. The conversion is exact, since a double holds any 32-bit integer.
template <class D32, class V>
void StoreSums(D32, V sums, double* out) {
  const hn::Half<D32> dh;
  const hn::Rebind<double, decltype(dh)> dd;
  hn::StoreU(hn::PromoteTo(dd, hn::LowerHalf(dh, sums)), dd, out);
  hn::StoreU(hn::PromoteTo(dd, hn::UpperHalf(dh, sums)), dd, out + hn::Lanes(dd));
}

// Whole steps of 16 * kBlocks columns go through vectors and the remainder through PairSum, so
// nothing past column n is read or written. With two blocks and n = 37, one step covers columns 0
// to 31 and PairSum the last five.
template <typename Out>
void SumPairs(const uint8_t* const* rows, const int32_t* pairWeights, int pairs, int n, Out* out) {
  const hn::FixedTag<uint8_t, 16 * kBlocks> d8;
  const hn::Half<decltype(d8)> d8h;
  const hn::FixedTag<int16_t, 8 * kBlocks> d16;
  const hn::FixedTag<int32_t, 4 * kBlocks> d32;
  constexpr int kStep = static_cast<int>(16 * kBlocks);
  constexpr size_t kPart = 4 * kBlocks;
  int j = 0;
  for (; j + kStep <= n; j += kStep) {
    // A step's bytes become 32-bit sums four times as wide, hence four accumulators of kPart
    // columns each. They stay in registers over all row pairs, and the output is written once per
    // step.
    auto a0 = hn::Zero(d32), a1 = a0, a2 = a0, a3 = a0;
    auto b0 = a0, b1 = a0, b2 = a0, b3 = a0;  // second halves of the products; empty on x86
    for (int p = 0; p < pairs; ++p) {
      const auto r0 = hn::LoadU(d8, rows[2 * p] + j);
      const auto r1 = hn::LoadU(d8, rows[2 * p + 1] + j);
      // Repeating the packed word puts w0 in the even and w1 in the odd 16-bit lanes, the same
      // alternation the interleaving below gives the bytes of the two rows.
      const auto w = hn::BitCast(d16, hn::Set(d32, pairWeights[p]));
      // Within each 128-bit block the two rows' bytes alternate, so every 16-bit pair after
      // widening is one column of both rows, ready for a pairwise multiply-add.
      const auto lo = hn::InterleaveLower(d8, r0, r1), hi = hn::InterleaveUpper(d8, r0, r1);
      // The bytes are unsigned, so widening fills with zeros: 255 stays 255 in the signed lanes
      // the multiplication expects.
      const auto loLow = hn::PromoteTo(d16, hn::LowerHalf(d8h, lo));
      const auto loHigh = hn::PromoteTo(d16, hn::UpperHalf(d8h, lo));
      const auto hiLow = hn::PromoteTo(d16, hn::LowerHalf(d8h, hi));
      const auto hiHigh = hn::PromoteTo(d16, hn::UpperHalf(d8h, hi));
      // With one block the columns run lo, then hi; with two, the first block of each comes first.
      if constexpr (kBlocks == 1) {
        a0 = hn::ReorderWidenMulAccumulate(d32, loLow, w, a0, b0);
        a1 = hn::ReorderWidenMulAccumulate(d32, loHigh, w, a1, b1);
        a2 = hn::ReorderWidenMulAccumulate(d32, hiLow, w, a2, b2);
        a3 = hn::ReorderWidenMulAccumulate(d32, hiHigh, w, a3, b3);
      } else {
        // With 32 columns, lo holds columns 0-7 and 16-23, and hi holds 8-15 and 24-31. Taking
        // loLow, hiLow, loHigh, hiHigh therefore puts columns 0-7, 8-15, 16-23 and 24-31 into a0
        // to a3, the order in which they are stored.
        a0 = hn::ReorderWidenMulAccumulate(d32, loLow, w, a0, b0);
        a1 = hn::ReorderWidenMulAccumulate(d32, hiLow, w, a1, b1);
        a2 = hn::ReorderWidenMulAccumulate(d32, loHigh, w, a2, b2);
        a3 = hn::ReorderWidenMulAccumulate(d32, hiHigh, w, a3, b3);
      }
    }
    // The multiply-accumulate may leave part of its products in the b vectors, in an order that
    // depends on the target. This call adds each neighbouring pair and restores column order;
    // storing a0 alone would be right only where b0 stays empty.
    StoreSums(d32, hn::RearrangeToOddPlusEven(a0, b0), out + j);
    StoreSums(d32, hn::RearrangeToOddPlusEven(a1, b1), out + j + kPart);
    StoreSums(d32, hn::RearrangeToOddPlusEven(a2, b2), out + j + 2 * kPart);
    StoreSums(d32, hn::RearrangeToOddPlusEven(a3, b3), out + j + 3 * kPart);
  }
  for (; j < n; ++j) out[j] = PairSum(rows, pairWeights, pairs, j);
}
#endif

// The templates are wrapped in plain functions so that each instruction set has one named function
// whose address can go into a KernelSet or Highway's export table.
void SumPairsToInt(const uint8_t* const* rows, const int32_t* pairWeights, int pairs, int n, int32_t* out) {
  SumPairs(rows, pairWeights, pairs, n, out);
}

void SumPairsToDouble(const uint8_t* const* rows, const int32_t* pairWeights, int pairs, int n, double* out) {
  SumPairs(rows, pairWeights, pairs, n, out);
}

// Quotients are at least 1 / divisor (above 2^-30) from the next integer and the computed
// product is within 2^-44 of the true one, so this nudge makes truncation exact.
constexpr double kNudge = 1.0 / (1 << 30);

// The lowest byte of bgr is the first in memory. An 8-bit destination takes that byte alone; at 32
// bits the fourth byte is written too, and is zero because DoubleRowOf fills just the lower three.
// memcpy lets the pixel lie at any alignment.
void StorePixel(uint8_t* out, int x, int dstBpp, uint32_t bgr) {
  switch (dstBpp) {
    case 8: out[x] = static_cast<uint8_t>(bgr); break;
    case 24:
      out[3 * x] = static_cast<uint8_t>(bgr);
      out[3 * x + 1] = static_cast<uint8_t>(bgr >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(bgr >> 16);
      break;
    default: std::memcpy(out + 4 * x, &bgr, 4); break;
  }
}

// C is the number of values per source pixel, fixed at compile time so that the strides and the
// one-channel case cost no test inside the pixel loop.
template <int C>
void DoubleRowOf(const double* acc, const DoubleTaps& tx, int outW, double half, double inv, int dstBpp,
                 uint8_t* out) {
  // Local copies: stores through the byte pointer could otherwise alias the tables.
  const int* const count = tx.count;
  const int* const start = tx.start;
  const double* const weights = tx.weights;
  const size_t stride = tx.stride;
#if HWY_TARGET != HWY_SCALAR
  const hn::FixedTag<double, 2> dd;
  const hn::Rebind<int32_t, decltype(dd)> d32h;
  const hn::FixedTag<int32_t, 4> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const auto h = hn::Set(dd, half), iv = hn::Set(dd, inv), nudge = hn::Set(dd, kNudge);
#endif
  for (int x = 0; x < outW; ++x) {
    const int taps = count[x];
    const double* w = weights + static_cast<size_t>(x) * stride;
    const double* a = acc + static_cast<size_t>(start[x]) * C;
    uint32_t bgr;
    if constexpr (C == 1) {
      double s = 0;
      for (int t = 0; t < taps; ++t) s += w[t] * a[t];
      // The conversion truncates, so half supplies the rounding and kNudge covers the error of
      // multiplying by a reciprocal. If the exact quotient is 3 and the product comes out a hair
      // below it, adding 2^-30 lifts it over 3; without that the result would be 2.
      const uint32_t v = static_cast<uint32_t>((s + half) * inv + kNudge);
      // A one-channel source gives the same value to all three colour bytes, so 24- and 32-bit
      // destinations show it as grey.
      bgr = v | (v << 8) | (v << 16);
    } else {
#if HWY_TARGET == HWY_SCALAR
      double s[3] = {};
      for (int t = 0; t < taps; ++t)
        for (int c = 0; c < 3; ++c) s[c] += w[t] * a[t * C + c];
      bgr = 0;
      for (int c = 0; c < 3; ++c) bgr |= static_cast<uint32_t>((s[c] + half) * inv + kNudge) << (8 * c);
#else
      // Four channels at a time (of a three-channel pixel, the next one's first as well).
      auto s01 = hn::Zero(dd), s23 = hn::Zero(dd);
      for (int t = 0; t < taps; ++t) {
        const auto wt = hn::Set(dd, w[t]);
        s01 = hn::Add(s01, hn::Mul(wt, hn::LoadU(dd, a + t * C)));
        // With three channels this load covers the third channel and the first of the next pixel.
        // At the row's last source pixel that extra value is the spare one acc must hold.
        s23 = hn::Add(s23, hn::Mul(wt, hn::LoadU(dd, a + t * C + 2)));
      }
      // DemoteTo from double to 32-bit integers truncates toward zero like the cast in the
      // one-channel branch, so the same nudge applies.
      const auto q01 = hn::DemoteTo(d32h, hn::Add(hn::Mul(hn::Add(s01, h), iv), nudge));
      const auto q23 = hn::DemoteTo(d32h, hn::Add(hn::Mul(hn::Add(s23, h), iv), nudge));
      uint8_t bytes[4];
      hn::StoreU(hn::DemoteTo(d8, hn::Combine(d32, q23, q01)), d8, bytes);
      // The fourth byte is dropped: it is a mix of neighbouring pixels' first channels when C is
      // 3, and the source's fourth channel when C is 4.
      bgr = (uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16));
#endif
    }
    StorePixel(out, x, dstBpp, bgr);
  }
}

// Turns the run-time channel count into the template argument. Any count other than 1 or 3 is read
// as four values per pixel.
void DoubleRow(int channels, const double* acc, const DoubleTaps& taps, int outW, double half, double inv,
               int dstBpp, uint8_t* out) {
  switch (channels) {
    case 1: DoubleRowOf<1>(acc, taps, outW, half, inv, dstBpp, out); break;
    case 3: DoubleRowOf<3>(acc, taps, outW, half, inv, dstBpp, out); break;
    default: DoubleRowOf<4>(acc, taps, outW, half, inv, dstBpp, out); break;
  }
}

// A pixel of the integer path is four 32-bit lanes, exactly one 128-bit block, so blocks and
// pixels per vector are the same number. PairTaps must be laid out for this value.
int GroupPixels() { return static_cast<int>(kBlocks); }

// bytes holds up to two finished pixels, the first in the low 32 bits. Only the first `pixels` of
// them reach the destination, so a short group never writes past the row's end.
template <Store M>
HWY_INLINE void StoreGroup(uint8_t* out, uint64_t bytes, uint32_t constAlpha, int pixels) {
  if constexpr (M == Store::AlphaOnly) {
    // The fourth byte of pixel i sits at bit 32 * i + 24, so bits 24 and 56 for two pixels. The
    // bytes are stored singly to leave the colours between them untouched.
    for (int i = 0; i < pixels; ++i) out[4 * i + 3] = static_cast<uint8_t>(bytes >> (32 * i + 24));
  } else {
    if constexpr (M == Store::Colour) bytes &= 0x00FFFFFF00FFFFFFull;
    // constAlpha must fit in one byte; higher bits of the first copy would run into the second
    // pixel's colour.
    if constexpr (M == Store::ColourConst)
      bytes = (bytes & 0x00FFFFFF00FFFFFFull) | (uint64_t(constAlpha) << 24) | (uint64_t(constAlpha) << 56);
    std::memcpy(out, &bytes, 4 * static_cast<size_t>(pixels));
  }
}

#if HWY_TARGET == HWY_SCALAR
// T is the number of taps when known at compile time, and 0 means it is read from taps.stride.
template <Store M, int T>
void IntRowOf(const int32_t* acc, const PairTaps& taps, int outW, const IntDivider& div, uint32_t constAlpha,
              uint8_t* out) {
  const int stride = T > 0 ? T : taps.stride;
  for (int x = 0; x < outW; ++x) {
    const int32_t* a = acc + static_cast<size_t>(taps.starts[x]) * 4;
    const int32_t* w = taps.weights.data() + static_cast<size_t>(x) * stride * 4;
    uint64_t bytes = 0;
    for (int c = 0; c < 4; ++c) {
      uint32_t s = 0;
      for (int t = 0; t < stride; ++t) s += static_cast<uint32_t>(a[4 * t + c] * w[4 * t + c]);
      // For a divisor of 3, IntDivider holds half = 1, k = 12 and m = 1366. A sum of 8 gives (9 *
      // 1366) >> 12 = 12294 >> 12 = 3, which is 8 / 3 rounded. The product needs 64 bits, which
      // the type of div.half provides.
      const uint64_t q = ((s + div.half) * div.m) >> div.k;
      bytes |= q << (8 * c);
    }
    StoreGroup<M>(out + 4 * static_cast<size_t>(x), bytes, constAlpha, 1);
  }
}
#else
// Computes kGroup pixels at once: weighted sums in 32-bit lanes, the division of IntDivider in
// 64-bit lanes, then packing to bytes for StoreGroup. The layout of taps must match kGroup, since
// weights and starts are indexed by it.
template <Store M, int T>
void IntRowOf(const int32_t* acc, const PairTaps& taps, int outW, const IntDivider& div, uint32_t constAlpha,
              uint8_t* out) {
  constexpr int kGroup = static_cast<int>(kBlocks);
  const hn::FixedTag<int32_t, 4 * kBlocks> d;
  const hn::Half<decltype(d)> dh;
  const hn::RebindToUnsigned<decltype(d)> du;
  const hn::Repartition<uint64_t, decltype(d)> d64;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const int stride = T > 0 ? T : taps.stride;
  const int32_t* weights = taps.weights.data();
  const int32_t* starts = taps.starts.data();
  const auto half = hn::Set(d, static_cast<int32_t>(div.half));
  const auto m = hn::Set(du, div.m);
  const int k = div.k;
  // groups counts a short last group as well, fullGroups does not. For outW = 5 and two pixels per
  // group, groups is 3 and fullGroups 2, and the third group stores 5 - 4 = 1 pixel.
  const int groups = taps.groups, fullGroups = outW / kGroup;
  for (int g = 0; g < groups; ++g) {
    const int32_t* w = weights + static_cast<size_t>(g) * stride * 4 * kGroup;
    const int32_t* a0 = acc + static_cast<size_t>(starts[kGroup * g]) * 4;
    auto s = hn::Zero(d);
    if constexpr (kGroup == 1) {
      for (int t = 0; t < stride; ++t) s = hn::Add(s, hn::Mul(hn::LoadU(d, a0 + 4 * t), hn::LoadU(d, w + 4 * t)));
    } else {
      // The second start is read even in a short last group, so starts needs an entry for the
      // padding pixel too.
      const int32_t* a1 = acc + static_cast<size_t>(starts[kGroup * g + 1]) * 4;
      for (int t = 0; t < stride; ++t) {
        // The group's first pixel goes into the lower half, matching the order of its weights and
        // of the bytes stored later.
        const auto v = hn::Combine(d, hn::LoadU(dh, a1 + 4 * t), hn::LoadU(dh, a0 + 4 * t));
        s = hn::Add(s, hn::Mul(v, hn::LoadU(d, w + 8 * t)));
      }
    }
    // The rounded quotient of every lane through 32 x 32 -> 64-bit products, even lanes and odd.
    const auto sum = hn::BitCast(du, hn::Add(s, half));
    const auto even = hn::ShiftRightSame(hn::MulEven(sum, m), k);
    // MulEven reads the even 32-bit lanes only, so the odd ones are moved down into even positions
    // for a second multiplication.
    const auto oddSum = hn::BitCast(du, hn::ShiftRight<32>(hn::BitCast(d64, sum)));
    const auto odd = hn::ShiftRightSame(hn::MulEven(oddSum, m), k);
    // Each quotient is at most 255 and fits the low half of its 64-bit lane. The odd ones are
    // shifted back up and merged between the even ones, which restores the channel order.
    const auto q = hn::OddEven(hn::BitCast(du, hn::ShiftLeft<32>(odd)), hn::BitCast(du, even));
    // With one block only four bytes are stored here; the zeros give the other half of the 64-bit
    // word a defined value.
    uint8_t packed[8] = {};
    hn::StoreU(hn::U8FromU32(q), d8, packed);
    uint64_t bytes;
    std::memcpy(&bytes, packed, 8);
    uint8_t* o = out + 4 * kGroup * static_cast<size_t>(g);
    // A full group passes the constant kGroup, so once inlined its copy has a fixed size; the
    // run-time count is left to the row's end.
    if (g < fullGroups) {
      StoreGroup<M>(o, bytes, constAlpha, kGroup);
    } else {
      // The short last group of a row stores only its own pixels.
      StoreGroup<M>(o, bytes, constAlpha, outW - kGroup * g);
    }
  }
}
#endif

// Two and three taps get loops of fixed length; other strides share the version that reads the
// count at run time.
template <Store M>
void IntRowFor(const int32_t* acc, const PairTaps& taps, int outW, const IntDivider& div, uint32_t constAlpha,
               uint8_t* out) {
  switch (taps.stride) {
    case 2: IntRowOf<M, 2>(acc, taps, outW, div, constAlpha, out); break;
    case 3: IntRowOf<M, 3>(acc, taps, outW, div, constAlpha, out); break;
    default: IntRowOf<M, 0>(acc, taps, outW, div, constAlpha, out); break;
  }
}

// Settles the store mode once per row, so the pixel loop carries no test for it.
void IntRow(Store mode, const int32_t* acc, const PairTaps& taps, int outW, const IntDivider& div,
            uint32_t constAlpha, uint8_t* out) {
  switch (mode) {
    case Store::Colour: IntRowFor<Store::Colour>(acc, taps, outW, div, constAlpha, out); break;
    case Store::ColourAlpha: IntRowFor<Store::ColourAlpha>(acc, taps, outW, div, constAlpha, out); break;
    case Store::ColourConst: IntRowFor<Store::ColourConst>(acc, taps, outW, div, constAlpha, out); break;
    case Store::AlphaOnly: IntRowFor<Store::AlphaOnly>(acc, taps, outW, div, constAlpha, out); break;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace stretch_kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace stretch_kernels {

namespace {

// One instruction set's versions of the loops.
struct KernelSet {
  // VELLORA_KERNEL_SET and the baseline entry fill these fields by position, so a new or moved
  // field must change in those places as well.
  const char* name;
  // The pointer types are taken from the baseline's functions. The other sets fit because the same
  // source gives them identical signatures.
  decltype(&HWY_STATIC_DISPATCH(SumPairsToInt)) sumPairsToInt;
  decltype(&HWY_STATIC_DISPATCH(SumPairsToDouble)) sumPairsToDouble;
  decltype(&HWY_STATIC_DISPATCH(DoubleRow)) doubleRow;
  decltype(&HWY_STATIC_DISPATCH(GroupPixels)) groupPixels;
  decltype(&HWY_STATIC_DISPATCH(IntRow)) intRow;
};

#define VELLORA_KERNEL_SET(NS) \
  KernelSet { #NS, &NS::SumPairsToInt, &NS::SumPairsToDouble, &NS::DoubleRow, &NS::GroupPixels, &NS::IntRow }

#if HWY_ARCH_X86
// On x86 the choice is made here rather than by Highway's library, whose start-up measures its
// timer for several milliseconds in every process. Each set asks for at least what Highway's
// target of that name requires; the compiler's run-time checks include the operating system's
// support for the wider registers.
bool Supports(std::initializer_list<bool> features) {
  for (bool f : features)
    if (!f) return false;
  return true;
}

bool HasSse4() {
  // Fills the data that __builtin_cpu_supports reads, which matters if this runs from a static
  // initialiser ahead of the compiler's own start-up code.
  __builtin_cpu_init();
  return Supports({__builtin_cpu_supports("sse3") != 0, __builtin_cpu_supports("ssse3") != 0,
                   __builtin_cpu_supports("sse4.1") != 0, __builtin_cpu_supports("sse4.2") != 0,
                   __builtin_cpu_supports("popcnt") != 0, __builtin_cpu_supports("pclmul") != 0,
                   __builtin_cpu_supports("aes") != 0});
}

bool HasAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // F16C and LZCNT, which the compiler's checks do not name.
  const bool f16c = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
  const bool lzcnt = __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & bit_LZCNT) != 0;
  // Leaf 1 is queried again because the LZCNT query has overwritten c.
  const bool movbe = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_MOVBE) != 0;
  return HasSse4() && f16c && lzcnt && movbe &&
         Supports({__builtin_cpu_supports("avx") != 0, __builtin_cpu_supports("avx2") != 0,
                   __builtin_cpu_supports("fma") != 0, __builtin_cpu_supports("bmi") != 0,
                   __builtin_cpu_supports("bmi2") != 0});
}

bool HasAvx3() {
  return HasAvx2() && Supports({__builtin_cpu_supports("avx512f") != 0, __builtin_cpu_supports("avx512vl") != 0,
                                __builtin_cpu_supports("avx512dq") != 0, __builtin_cpu_supports("avx512bw") != 0});
}

// The sets this processor runs, best first; the compiler's baseline always last.
std::vector<KernelSet> RunnableSets() {
  // Each block is compiled only if Highway built that target, as its namespace does not exist
  // otherwise. The order of the blocks is the order of preference, and index 0 is the default.
  std::vector<KernelSet> sets;
#if HWY_TARGETS & HWY_AVX3
  if (HasAvx3()) sets.push_back(VELLORA_KERNEL_SET(N_AVX3));
#endif
#if HWY_TARGETS & HWY_AVX2
  if (HasAvx2()) sets.push_back(VELLORA_KERNEL_SET(N_AVX2));
#endif
#if HWY_TARGETS & HWY_SSE4
  if (HasSse4()) sets.push_back(VELLORA_KERNEL_SET(N_SSE4));
#endif
#if HWY_TARGETS & HWY_SSSE3
  // Repeated here because HasSse4 is not called when that target was not compiled.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) sets.push_back(VELLORA_KERNEL_SET(N_SSSE3));
#endif
  const KernelSet baseline{"baseline", &HWY_STATIC_DISPATCH(SumPairsToInt), &HWY_STATIC_DISPATCH(SumPairsToDouble),
                           &HWY_STATIC_DISPATCH(DoubleRow), &HWY_STATIC_DISPATCH(GroupPixels),
                           &HWY_STATIC_DISPATCH(IntRow)};
  // If the baseline's own target was just added under its name, its function pointer is the same
  // and it is not listed twice. Otherwise the baseline goes in, so the list is never empty and
  // Chosen always has an entry 0.
  if (sets.empty() || sets.back().sumPairsToInt != baseline.sumPairsToInt) sets.push_back(baseline);
  return sets;
}
#else
// Elsewhere Highway's own choice, as one set.
HWY_EXPORT(SumPairsToInt);
HWY_EXPORT(SumPairsToDouble);
HWY_EXPORT(DoubleRow);
HWY_EXPORT(GroupPixels);
HWY_EXPORT(IntRow);

std::vector<KernelSet> RunnableSets() {
  return {KernelSet{"Highway's choice", HWY_DYNAMIC_POINTER(SumPairsToInt), HWY_DYNAMIC_POINTER(SumPairsToDouble),
                    HWY_DYNAMIC_POINTER(DoubleRow), HWY_DYNAMIC_POINTER(GroupPixels), HWY_DYNAMIC_POINTER(IntRow)}};
}
#endif

// Detection runs once, on first use, and the language guards that initialisation against
// concurrent callers. The vector is not changed afterwards, so references into it stay valid.
const std::vector<KernelSet>& Sets() {
  static const std::vector<KernelSet> sets = RunnableSets();
  return sets;
}

// Index into Sets(), where 0 is the best set.
std::atomic<int> chosen{0};

// Needs no range check because UseInstructionSetForTest stores valid indices only. Relaxed order
// is enough: the number guards no other data.
const KernelSet& Chosen() { return Sets()[static_cast<size_t>(chosen.load(std::memory_order_relaxed))]; }

}  // namespace

void VerticalPairSums(const uint8_t* const* rows, const int32_t* pairWeights, int pairs, int n, int32_t* out) {
  Chosen().sumPairsToInt(rows, pairWeights, pairs, n, out);
}

void VerticalPairSums(const uint8_t* const* rows, const int32_t* pairWeights, int pairs, int n, double* out) {
  Chosen().sumPairsToDouble(rows, pairWeights, pairs, n, out);
}

void HorizontalDoubleRow(int channels, const double* acc, const DoubleTaps& taps, int outW, double half, double inv,
                         int dstBpp, uint8_t* out) {
  Chosen().doubleRow(channels, acc, taps, outW, half, inv, dstBpp, out);
}

// The answer belongs to the set now in use. Taps laid out for it do not fit a set with another
// group size.
int PixelsPerGroup() { return Chosen().groupPixels(); }

void HorizontalIntRow(Store mode, const int32_t* acc, const PairTaps& taps, int outW, const IntDivider& div,
                      uint32_t constAlpha, uint8_t* out) {
  Chosen().intRow(mode, acc, taps, outW, div, constAlpha, out);
}

int InstructionSetCount() { return static_cast<int>(Sets().size()); }

const char* InstructionSetName(int index) {
  return index >= 0 && index < InstructionSetCount() ? Sets()[static_cast<size_t>(index)].name : "";
}

// After switching, PairTaps must be rebuilt from a fresh PixelsPerGroup(), as the group size can
// change between 1 and 2. The choice holds for the whole process, not just the calling thread.
void UseInstructionSetForTest(int index) {
  if (index >= 0 && index < InstructionSetCount()) chosen.store(index, std::memory_order_relaxed);
}

}  // namespace stretch_kernels
#endif  // HWY_ONCE
