// The stretch's fast paths against a plain reference: every destination byte is the rounded
// weighted sum of the source, whatever path computed it, with alpha carried when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/stretch_kernels.h"
#include "platform/surface.h"
#include "platform/thread_team.h"
#include "platform/usable_cores.h"

namespace {

// One axis of the filter written out plainly: weights[i][k] for destination i and source k.
struct Axis {
  std::vector<std::vector<int64_t>> weights;
  int64_t norm = 1;
};

Axis ReferenceAxis(int src, int dst) {
  Axis a;
  a.weights.assign(dst, std::vector<int64_t>(src, 0));
  if (src == dst) {
    for (int i = 0; i < dst; ++i) a.weights[i][i] = 1;
  } else if (src > dst) {
    // Exact coverage: destination i spans [i S, (i + 1) S), source k spans [k D, (k + 1) D).
    const int64_t g = std::gcd(src, dst), S = src / g, D = dst / g;
    a.norm = S;
    for (int i = 0; i < dst; ++i)
      for (int k = 0; k < src; ++k)
        a.weights[i][k] = std::max<int64_t>(0, std::min((i + 1) * S, (k + 1) * D) - std::max(i * S, k * D));
  } else {
    // Centre-aligned linear with 8-bit fractions, clamped at the last source pixel.
    a.norm = 256;
    for (int i = 0; i < dst; ++i) {
      const int64_t num = (2 * int64_t(i) + 1) * src - dst, den = 2 * int64_t(dst);
      int64_t k = 0, f = 0;
      if (num > 0) {
        k = num / den;
        f = ((num % den) * 256 + den / 2) / den;
        if (f == 256) ++k, f = 0;
      }
      if (k >= src - 1) k = src - 1, f = 0;
      a.weights[i][k] += 256 - f;
      if (f) a.weights[i][k + 1] += f;
    }
  }
  return a;
}

// Channel c of the stretch of rectangle (sx, sy, sw, sh) of a 32-bit block at (x, y) of dw x dh.
int Reference(const PixelBlock& src, int sx, int sy, const Axis& ax, const Axis& ay, int x, int y, int c) {
  int64_t sum = 0;
  const std::vector<int64_t>& wy = ay.weights[y];
  const std::vector<int64_t>& wx = ax.weights[x];
  for (size_t k = 0; k < wy.size(); ++k) {
    if (!wy[k]) continue;
    const uint8_t* row = src.Row(sy + static_cast<int>(k)) + 4 * sx;
    for (size_t j = 0; j < wx.size(); ++j)
      if (wx[j]) sum += wy[k] * wx[j] * row[4 * j + c];
  }
  const int64_t total = ax.norm * ay.norm;
  return static_cast<int>((sum + total / 2) / total);
}

PixelBlockPtr Noise(int w, int h, uint32_t seed) {
  PixelBlockPtr b = CreatePixelBlock(w, h, 32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 4 * w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      b->Row(y)[x] = static_cast<uint8_t>(seed >> 24);
    }
  return b;
}

struct Case {
  int srcW, srcH;    // source block
  int sx, sy, sw, sh;  // colour rectangle
  int ax, ay, aw, ah;  // alpha rectangle
  int dw, dh;
};

// Reductions and enlargements on each axis, identity on one axis, odd sizes, centred crops with
// the alpha of the whole block, a rectangle touching the far edges, single pixels.
const Case kCases[] = {
    {80, 53, 0, 0, 80, 53, 0, 0, 80, 53, 64, 43},     // whole, mild reduction
    {80, 53, 4, 0, 71, 53, 0, 0, 80, 53, 64, 48},     // crop, reduction
    {80, 53, 4, 0, 71, 53, 0, 0, 80, 53, 80, 60},     // crop, enlargement
    {32, 32, 0, 0, 32, 32, 0, 0, 32, 32, 65, 43},     // enlargement, odd width
    {31, 17, 0, 0, 31, 17, 0, 0, 31, 17, 31, 40},     // identity across, enlarged down
    {97, 41, 0, 0, 97, 41, 0, 0, 97, 41, 13, 41},     // strong reduction across, identity down
    {97, 41, 5, 3, 87, 35, 0, 0, 97, 41, 29, 70},     // mixed: reduce across, enlarge down
    {60, 40, 0, 0, 60, 40, 0, 0, 60, 40, 1, 1},       // everything into one pixel
    {7, 5, 6, 4, 1, 1, 0, 0, 7, 5, 9, 7},             // one source pixel of colour at the corner
    {50, 50, 13, 0, 37, 50, 0, 0, 50, 50, 37, 50},    // crop at its own size
    {33, 29, 0, 0, 33, 29, 0, 0, 33, 29, 33, 29},     // identity
};

TEST(StretchFastPaths, ColourMatchesTheReference) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "@" << c.sx << "," << c.sy << " -> " << c.dw << "x"
                                    << c.dh);
    PixelBlockPtr src = Noise(c.srcW, c.srcH, 7u + c.dw);
    PixelBlockPtr dst = CreatePixelBlock(c.dw, c.dh, 32);
    ASSERT_TRUE(StretchBlock(*src, c.sx, c.sy, c.sw, c.sh, *dst, c.dw, c.dh));
    const Axis ax = ReferenceAxis(c.sw, c.dw), ay = ReferenceAxis(c.sh, c.dh);
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        const uint8_t* p = dst->Row(y) + 4 * x;
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(p[ch], Reference(*src, c.sx, c.sy, ax, ay, x, y, ch)) << x << "," << y;
        ASSERT_EQ(p[3], 0) << x << "," << y;
      }
  }
}

TEST(StretchFastPaths, AlphaFollowsItsOwnRectangle) {
  // Noisy alpha, uniform alpha (255 and a middle value) and alpha uniform only inside the crop.
  enum Alpha { kNoise, kOpaque, kConstant, kEdgeOnly };
  for (const Case& c : kCases) {
    for (const Alpha kind : {kNoise, kOpaque, kConstant, kEdgeOnly}) {
      SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "@" << c.sx << "," << c.sy << " -> " << c.dw << "x"
                                      << c.dh << " alpha kind " << kind);
      PixelBlockPtr src = Noise(c.srcW, c.srcH, 11u + c.dh);
      for (int y = 0; y < c.srcH; ++y)
        for (int x = 0; x < c.srcW; ++x) {
          uint8_t& a = src->Row(y)[4 * x + 3];
          if (kind == kOpaque) a = 255;
          if (kind == kConstant) a = 77;
          if (kind == kEdgeOnly) a = (x == 0 && y == c.srcH - 1) ? 3 : 200;
        }
      PixelBlockPtr dst = CreatePixelBlock(c.dw, c.dh, 32);
      ASSERT_TRUE(StretchBlockWithAlpha(*src, c.sx, c.sy, c.sw, c.sh, c.ax, c.ay, c.aw, c.ah, *dst, c.dw, c.dh));
      const Axis ax = ReferenceAxis(c.sw, c.dw), ay = ReferenceAxis(c.sh, c.dh);
      const Axis bx = ReferenceAxis(c.aw, c.dw), by = ReferenceAxis(c.ah, c.dh);
      for (int y = 0; y < c.dh; ++y)
        for (int x = 0; x < c.dw; ++x) {
          const uint8_t* p = dst->Row(y) + 4 * x;
          for (int ch = 0; ch < 3; ++ch)
            ASSERT_EQ(p[ch], Reference(*src, c.sx, c.sy, ax, ay, x, y, ch)) << x << "," << y;
          ASSERT_EQ(p[3], Reference(*src, c.ax, c.ay, bx, by, x, y, 3)) << x << "," << y;
        }
    }
  }
}

TEST(StretchFastPaths, LargeNormsTakeTheGeneralPathWithTheSameRule) {
  // Enlarging across (norm 256) while reducing a prime height (norm 32771) gives a product just
  // above what the integer path takes.
  PixelBlockPtr src = Noise(3, 32771, 5);
  PixelBlockPtr dst = CreatePixelBlock(7, 5, 32);
  ASSERT_TRUE(StretchBlockWithAlpha(*src, 0, 0, 3, 32771, 0, 0, 3, 32771, *dst, 7, 5));
  const Axis ax = ReferenceAxis(3, 7), ay = ReferenceAxis(32771, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(dst->Row(y)[4 * x + ch], Reference(*src, 0, 0, ax, ay, x, y, ch));
}

TEST(StretchFastPaths, ParallelRowsEqualOneThread) {
  PixelBlockPtr src = Noise(800, 533, 3);
  const int sizes[][4] = {{640, 480, 710, 533}, {800, 600, 711, 533}, {640, 427, 800, 533}, {1201, 903, 800, 533}};
  for (const auto& s : sizes) {
    PixelBlockPtr one = CreatePixelBlock(s[0], s[1], 32), many = CreatePixelBlock(s[0], s[1], 32);
    const int cx = (800 - s[2]) >> 1, cy = (533 - s[3]) >> 1;
    SetThreadShare(1);
    ASSERT_TRUE(StretchBlockWithAlpha(*src, cx, cy, s[2], s[3], 0, 0, 800, 533, *one, s[0], s[1]));
    SetThreadShare(8);
    ASSERT_TRUE(StretchBlockWithAlpha(*src, cx, cy, s[2], s[3], 0, 0, 800, 533, *many, s[0], s[1]));
    SetThreadShare(UsableCores());
    EXPECT_EQ(0, std::memcmp(one->bits, many->bits, one->size)) << s[0] << "x" << s[1];
  }
}

// Every stretch of these blocks, colour and alpha, at every case's sizes, from every source depth.
std::vector<std::vector<uint8_t>> EveryPath() {
  std::vector<std::vector<uint8_t>> out;
  for (const Case& c : kCases) {
    PixelBlockPtr argb = Noise(c.srcW, c.srcH, 5u + c.dw);
    PixelBlockPtr dst = CreatePixelBlock(c.dw, c.dh, 32);
    EXPECT_TRUE(StretchBlockWithAlpha(*argb, c.sx, c.sy, c.sw, c.sh, c.ax, c.ay, c.aw, c.ah, *dst, c.dw, c.dh));
    out.emplace_back(dst->bits, dst->bits + dst->size);
    for (const int depth : {8, 16, 24}) {
      PixelBlockPtr src = CreatePixelBlock(c.srcW, c.srcH, depth);
      for (int y = 0; y < c.srcH; ++y) std::memcpy(src->Row(y), argb->Row(y), src->RowBytes());
      for (uint32_t i = 0; i < 256; ++i) src->palette[i] = (i * 2654435761u) & 0x00FFFFFFu;
      for (const int dstDepth : {8, 24, 32}) {
        PixelBlockPtr d = CreatePixelBlock(c.dw, c.dh, dstDepth);
        EXPECT_TRUE(StretchBlock(*src, c.sx, c.sy, c.sw, c.sh, *d, c.dw, c.dh));
        out.emplace_back(d->bits, d->bits + d->size);
      }
    }
  }
  return out;
}

// The vector loops are compiled for several instruction sets and one is picked at run time;
// each that this processor runs gives the same bytes, the plain-scalar fallback included.
TEST(StretchFastPaths, EveryInstructionSetGivesTheSameBytes) {
  const std::vector<std::vector<uint8_t>> best = EveryPath();
  const int sets = stretch_kernels::InstructionSetCount();
#if defined(__x86_64__)
  EXPECT_GE(sets, 2);  // at least SSE4 beside the plain fallback on any x86-64 of this century
#endif
  for (int i = 0; i < sets; ++i) {
    stretch_kernels::UseInstructionSetForTest(i);
    const std::vector<std::vector<uint8_t>> got = EveryPath();
    ASSERT_EQ(got.size(), best.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_TRUE(got[k] == best[k]) << stretch_kernels::InstructionSetName(i) << ", stretch " << k;
    }
  }
  stretch_kernels::UseInstructionSetForTest(0);
}

TEST(StretchFastPaths, RefusesWhatItCannotCarry) {
  PixelBlockPtr src = Noise(10, 8, 1), dst = CreatePixelBlock(4, 4, 32);
  PixelBlockPtr narrow = CreatePixelBlock(10, 8, 24), dst24 = CreatePixelBlock(4, 4, 24);
  EXPECT_FALSE(StretchBlockWithAlpha(*narrow, 0, 0, 10, 8, 0, 0, 10, 8, *dst, 4, 4));
  EXPECT_FALSE(StretchBlockWithAlpha(*src, 0, 0, 10, 8, 0, 0, 10, 8, *dst24, 4, 4));
  EXPECT_FALSE(StretchBlockWithAlpha(*src, 0, 0, 10, 8, 1, 0, 10, 8, *dst, 4, 4));
  EXPECT_FALSE(StretchBlockWithAlpha(*src, 0, 0, 11, 8, 0, 0, 10, 8, *dst, 4, 4));
  EXPECT_FALSE(StretchBlockWithAlpha(*src, 0, 0, 10, 8, 0, 0, 0, 8, *dst, 4, 4));
  EXPECT_FALSE(StretchBlockWithAlpha(*src, 0, 0, 10, 8, 0, 0, 10, 8, *dst, 0, 4));
}

}  // namespace
