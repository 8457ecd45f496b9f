// The halftone stretch: flat stays flat, reduction is the exact area average, enlargement is
// centre-aligned linear, parallel rows equal the sequential result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/surface.h"
#include "platform/thread_team.h"

namespace {

// Advances the caller's state and returns its upper 24 bits, so one seed gives the same bytes on
// every run. The low bits of such a generator repeat soonest, the lowest eight within 256 steps,
// and the shift drops them.
uint32_t Lcg(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

PixelBlockPtr Block(int w, int h, int bpp) {
  PixelBlockPtr b = CreatePixelBlock(w, h, bpp);
  EXPECT_TRUE(b);
  return b;
}

// With entry i grey of level i, an index equals its colour, so 8-bit pixels compare directly with
// the blue bytes of a colour block.
void SetGrey(PixelBlock& b) {
  for (uint32_t i = 0; i < 256; ++i) b.palette[i] = (i << 16) | (i << 8) | i;
}

// Colour pixel x of row y of a 24- or 32-bit block as {b, g, r}.
std::array<int, 3> At(const PixelBlock& b, int x, int y) {
  const uint8_t* p = b.Row(y) + x * (b.bitsPerPixel / 8);
  return {p[0], p[1], p[2]};
}

// The seed is a copy, so the caller must change its own variable to get a different picture. In
// 32-bit blocks the fourth byte is random too.
PixelBlockPtr Random(int w, int h, uint32_t seed, int bpp = 32) {
  PixelBlockPtr b = Block(w, h, bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * bpp / 8; ++x) b->Row(y)[x] = static_cast<uint8_t>(Lcg(seed));
  return b;
}

struct FlatCase {
  int srcBpp, dstBpp, sw, sh, dw, dh;
};

// Weights that do not add up to exactly one would show in a flat picture as a wrong level. The
// sizes mix directions: 30x7 to 11x29 reduces the width and enlarges the height.
TEST(StretchBlock, FlatStaysFlat) {
  const FlatCase cases[] = {
      {32, 32, 60, 40, 8, 5},  {32, 32, 7, 5, 23, 17}, {32, 24, 30, 7, 11, 29}, {24, 32, 13, 11, 5, 3},
      {24, 24, 5, 5, 5, 5},    {16, 32, 9, 9, 4, 20},  {8, 32, 17, 3, 6, 9},    {8, 24, 4, 4, 9, 9},
      {32, 8, 31, 29, 7, 47},  {8, 8, 100, 3, 9, 41},
  };
  for (const FlatCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.srcBpp << "->" << c.dstBpp << " " << c.sw << "x" << c.sh << "->" << c.dw
                                      << "x" << c.dh);
    PixelBlockPtr src = Block(c.sw, c.sh, c.srcBpp);
    // 16-bit holds 5 bits per channel: 0x18 -> 0xC6, 0x05 -> 0x29, 0x1F -> 0xFF.
    const uint8_t want[3] = {static_cast<uint8_t>(c.srcBpp == 16 ? 0xC6 : 37),
                             static_cast<uint8_t>(c.srcBpp == 16 ? 0x29 : 150),
                             static_cast<uint8_t>(c.srcBpp == 16 ? 0xFF : 201)};
    for (int y = 0; y < c.sh; ++y) {
      uint8_t* row = src->Row(y);
      for (int x = 0; x < c.sw; ++x) {
        if (c.srcBpp == 8) {
          // Index 77 differs from each expected channel, so a stretch that took the index for the
          // colour would fail.
          row[x] = 77;
        } else if (c.srcBpp == 16) {
          // Red in bits 10 to 14, green in 5 to 9, blue lowest: 0x7CB8. Five bits widen by
          // repeating their top three: 0x18 is 24, and 24 * 8 + 24 / 4 = 198 = 0xC6.
          const uint16_t v = (0x1F << 10) | (0x05 << 5) | 0x18;
          std::memcpy(row + 2 * x, &v, 2);
        } else {
          const int n = c.srcBpp / 8;
          for (int k = 0; k < 3; ++k) row[n * x + k] = want[k];
          // A non-zero fourth byte, so that the check for 0 in 32-bit targets catches one copied
          // from the source.
          if (n == 4) row[4 * x + 3] = 99;
        }
      }
    }
    src->palette[77] = (uint32_t(want[2]) << 16) | (uint32_t(want[1]) << 8) | want[0];
    PixelBlockPtr dst = Block(c.dw, c.dh, c.dstBpp);
    ASSERT_TRUE(StretchBlock(*src, 0, 0, c.sw, c.sh, *dst, c.dw, c.dh));
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        const uint8_t* p = dst->Row(y) + x * (c.dstBpp / 8);
        ASSERT_EQ(p[0], want[0]);
        if (c.dstBpp == 8) continue;
        ASSERT_EQ(p[1], want[1]);
        ASSERT_EQ(p[2], want[2]);
        if (c.dstBpp == 32) {
          ASSERT_EQ(p[3], 0);
        }
      }
  }
}

TEST(StretchBlock, IntegerRatioGivesExactMeans) {
  // 4 x 4 to 2 x 2: each target pixel is the rounded mean of one 2 x 2 quarter.
  PixelBlockPtr src = Block(4, 4, 32);
  const int blue[4][4] = {{0, 10, 100, 101}, {20, 30, 102, 103}, {255, 255, 7, 8}, {255, 254, 9, 10}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      src->Row(y)[4 * x] = static_cast<uint8_t>(blue[y][x]);
      // Green runs opposite to blue, so its halves come from other sums: top right is (1020 - 406)
      // / 4 = 153.5, up to 154, where 255 minus the blue result would give 153.
      src->Row(y)[4 * x + 1] = static_cast<uint8_t>(255 - blue[y][x]);
      src->Row(y)[4 * x + 2] = 200;
    }
  PixelBlockPtr dst = Block(2, 2, 32);
  ASSERT_TRUE(StretchBlock(*src, 0, 0, 4, 4, *dst, 2, 2));
  const int want[2][2] = {{15, 102}, {255, 9}};  // 60/4, 406/4 = 101.5 up, 1019/4 = 254.75, 34/4 = 8.5 up
  const int wantGreen[2][2] = {{240, 154}, {0, 247}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(At(*dst, x, y)[0], want[y][x]) << x << "," << y;
      EXPECT_EQ(At(*dst, x, y)[1], wantGreen[y][x]) << x << "," << y;
      EXPECT_EQ(At(*dst, x, y)[2], 200);
    }
}

// Area average with fractional coverage, computed directly in two dimensions.
double ReferenceAverage(const PixelBlock& src, int sx, int sy, int sw, int sh, int dw, int dh, int x, int y,
                        int c) {
  // Source pixels per target pixel. For 7 to 3, fx is 2.333 and target pixel 1 spans 2.333 to
  // 4.667: source pixels 2, 3 and 4 with weights 0.667, 1 and 0.667, which the final division by
  // the area brings to a sum of one.
  const double fx = double(sw) / dw, fy = double(sh) / dh;
  const double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
  double sum = 0;
  // The bound v < sh matters for the last row, where y1 may come out a hair above sh by
  // floating-point rounding.
  for (int v = static_cast<int>(y0); v < y1 && v < sh; ++v) {
    const double cy = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
    for (int u = static_cast<int>(x0); u < x1 && u < sw; ++u) {
      const double cx = std::min<double>(u + 1, x1) - std::max<double>(u, x0);
      sum += cx * cy * src.Row(sy + v)[(src.bitsPerPixel / 8) * (sx + u) + c];
    }
  }
  return sum / (fx * fy);
}

TEST(StretchBlock, FractionalReductionIsRoundedAreaAverage) {
  struct Case {
    int bpp, w, h, sx, sy, sw, sh, dw, dh;
  };
  // The last case has weights too large for the paired 16-bit sums and takes the general path.
  const Case cases[] = {{32, 7, 5, 0, 0, 7, 5, 3, 2},       {32, 40, 30, 3, 2, 31, 23, 7, 5},
                        {24, 101, 67, 0, 0, 101, 67, 13, 9}, {24, 9, 9, 1, 1, 8, 7, 3, 7},
                        {32, 2, 40000, 1, 0, 1, 40000, 1, 39999}};
  uint32_t seed = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh);
    PixelBlockPtr src = Random(c.w, c.h, ++seed, c.bpp);
    PixelBlockPtr dst = Block(c.dw, c.dh, 32);
    ASSERT_TRUE(StretchBlock(*src, c.sx, c.sy, c.sw, c.sh, *dst, c.dw, c.dh));
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const double ref = ReferenceAverage(*src, c.sx, c.sy, c.sw, c.sh, c.dw, c.dh, x, y, ch);
          // A correctly rounded mean lies at most 0.5 from the exact one; the small extra absorbs
          // the error of the double sums.
          ASSERT_LE(std::abs(At(*dst, x, y)[ch] - ref), 0.5 + 1e-6) << x << "," << y << " channel " << ch;
        }
  }
}

TEST(StretchBlock, EnlargementIsCentreAlignedLinear) {
  PixelBlockPtr src = Block(2, 1, 24);
  // Only pixel 1 is set, to white; the expected 0 at the left relies on a new block being zeroed.
  src->Row(0)[3] = src->Row(0)[4] = src->Row(0)[5] = 255;
  PixelBlockPtr dst = Block(4, 3, 32);
  ASSERT_TRUE(StretchBlock(*src, 0, 0, 2, 1, *dst, 4, 3));
  // Target centre x falls at (x + 0.5) * 2 / 4 - 0.5 in the source: -0.25, 0.25, 0.75, 1.25.
  // Outside the two source centres the edge pixel holds; between them 0.25 * 255 = 63.75 gives 64
  // and 0.75 * 255 = 191.25 gives 191. With one source row the three target rows are equal.
  const int want[4] = {0, 64, 191, 255};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(*dst, x, y)[1], want[x]) << x << "," << y;
}

TEST(StretchBlock, EightBitTargetIsBlueChannel) {
  PixelBlockPtr colour = Random(53, 37, 11);
  PixelBlockPtr grey = Block(53, 37, 8);
  SetGrey(*grey);
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 53; ++x) grey->Row(y)[x] = colour->Row(y)[4 * x];
  const int sizes[][2] = {{20, 11}, {53, 37}, {90, 70}, {17, 80}};
  for (const auto& s : sizes) {
    PixelBlockPtr wide = Block(s[0], s[1], 32), fromColour = Block(s[0], s[1], 8), fromGrey = Block(s[0], s[1], 8);
    ASSERT_TRUE(StretchBlock(*colour, 0, 0, 53, 37, *wide, s[0], s[1]));
    ASSERT_TRUE(StretchBlock(*colour, 0, 0, 53, 37, *fromColour, s[0], s[1]));
    ASSERT_TRUE(StretchBlock(*grey, 0, 0, 53, 37, *fromGrey, s[0], s[1]));
    for (int y = 0; y < s[1]; ++y)
      for (int x = 0; x < s[0]; ++x) {
        ASSERT_EQ(fromColour->Row(y)[x], wide->Row(y)[4 * x]);
        ASSERT_EQ(fromGrey->Row(y)[x], wide->Row(y)[4 * x]);
      }
  }
}

TEST(StretchBlock, ParallelEqualsOneThread) {
  PixelBlockPtr src = Random(1203, 901, 3);
  const int sizes[][2] = {{317, 211}, {1500, 1100}, {2000, 300}};
  for (const auto& s : sizes) {
    PixelBlockPtr one = Block(s[0], s[1], 32), many = Block(s[0], s[1], 32);
    const int threads = ThreadShare();
    SetThreadShare(1);
    ASSERT_TRUE(StretchBlock(*src, 0, 0, 1203, 901, *one, s[0], s[1]));
    // A share of one would compare the sequential path with itself, so where the share is one the
    // test asks for four. The share is an upper bound on the team, not its size.
    SetThreadShare(threads > 1 ? threads : 4);
    ASSERT_TRUE(StretchBlock(*src, 0, 0, 1203, 901, *many, s[0], s[1]));
    // Put back before the comparison, since a failed ASSERT leaves the test at once and later
    // tests would inherit the share.
    SetThreadShare(threads);
    ASSERT_EQ(std::memcmp(one->bits, many->bits, one->size), 0) << s[0] << "x" << s[1];
  }
}

TEST(StretchBlock, RefusesBadArgumentsAndClipsToTarget) {
  PixelBlockPtr src = Random(10, 8, 1), dst = Block(4, 4, 32), dst16 = Block(4, 4, 16);
  EXPECT_FALSE(StretchBlock(*src, 0, 0, 11, 8, *dst, 4, 4));
  EXPECT_FALSE(StretchBlock(*src, 2, 1, 9, 7, *dst, 4, 4));
  EXPECT_FALSE(StretchBlock(*src, -1, 0, 5, 5, *dst, 4, 4));
  EXPECT_FALSE(StretchBlock(*src, 0, 0, 0, 8, *dst, 4, 4));
  EXPECT_FALSE(StretchBlock(*src, 0, 0, 10, 8, *dst, 0, 4));
  EXPECT_FALSE(StretchBlock(*src, 0, 0, 10, 8, *dst16, 4, 4));
  // A target rectangle larger than the block is clipped: the written part equals the big stretch.
  PixelBlockPtr big = Block(20, 16, 32);
  ASSERT_TRUE(StretchBlock(*src, 0, 0, 10, 8, *big, 20, 16));
  // The scale still follows 20x16, not the block's 4x4; the 16 bytes compared per row are its four
  // 32-bit pixels.
  ASSERT_TRUE(StretchBlock(*src, 0, 0, 10, 8, *dst, 20, 16));
  for (int y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(dst->Row(y), big->Row(y), 16), 0);
}

}  // namespace
