// Resampling and geometry: fitting sizes, the centred crop with whole-picture alpha, padding
// offsets, masks stretched to the picture and the quarter turn.
#include <gtest/gtest.h>

#include <cstring>

#include "image/geometry.h"

namespace {

// Returns the four bytes in memory order: blue, green, red, alpha. The image must be 32-bit,
// because at a lower depth p[3] would already belong to the next pixel.
std::array<int, 4> Pixel(const CImageEx& image, int x, int y) {
  const uint8_t* p = image.GetPixelAddress(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Writes the top byte of a linear congruential sequence, which wraps modulo 2^32, so a given seed
// repeats the same picture: seed 4 starts with byte 60. Only pixel bytes are written. A 24-bit row
// of 5 pixels gets 15 bytes, and its sixteenth, the padding, stays as Create left it.
void Pattern(CImageEx& image, uint32_t seed) {
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth() * image.GetBPP() / 8; ++x) {
      seed = seed * 1664525u + 1013904223u;
      image.Row(y)[x] = static_cast<uint8_t>(seed >> 24);
    }
}

TEST(ResizeToFit, TruncatesTheShorterSide) {
  struct Case {
    int w, h, side, wantW, wantH;
  };
  // The longer side becomes `side` and the other is scaled and truncated: 2000 * 800 / 3000 =
  // 533.3 gives 533, and 999 * 800 / 1000 = 799.2 gives 799. In the last case 10 * 120 / 4000 =
  // 0.3 would give an empty picture, so the result is held at 1.
  const Case cases[] = {{3000, 2000, 800, 800, 533}, {2000, 3000, 800, 533, 800}, {500, 500, 120, 120, 120},
                        {100, 4000, 160, 4, 160},    {1000, 999, 800, 800, 799},  {4000, 10, 120, 120, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    CImageEx source, target;
    ASSERT_TRUE(source.Create(8, c.w, c.h, false));
    source.SetGreyPalette();
    // With a uniform picture any averaging gives 90 back, so the corner check below depends on the
    // stretch reaching the last pixel and not on the filter's weights.
    std::memset(source.LowestAddress(), 90, source.BlockBytes());
    ResizeToFit(source, c.side, target);
    EXPECT_EQ(target.GetWidth(), c.wantW);
    EXPECT_EQ(target.GetHeight(), c.wantH);
    ASSERT_EQ(target.GetBPP(), 8);
    EXPECT_EQ(target.GetColorTableEntry(90), 0x5A5A5Au);
    EXPECT_EQ(target.Row(c.wantH - 1)[c.wantW - 1], 90);
  }
}

TEST(ResizeTo, EightBitsIsTheBlueChannelAndSourceMayBeTarget) {
  CImageEx colour, wide, grey;
  ASSERT_TRUE(colour.Create(32, 37, 23, true));
  Pattern(colour, 4);
  ResizeTo(colour, wide, 16, 30, 0);
  // A bit count of 0 keeps the depth of the source, and 8 asks for a grey result. Both calls use
  // the same source and size, so the two results can be compared pixel by pixel.
  ResizeTo(colour, grey, 16, 30, 8);
  ASSERT_EQ(wide.GetBPP(), 32);
  // The alpha flag carries over from the source even though the alpha bytes come out as zero, as
  // the loop below checks.
  EXPECT_TRUE(wide.HasAlpha());
  ASSERT_EQ(grey.GetBPP(), 8);
  EXPECT_EQ(grey.GetColorTableEntry(200), 0xC8C8C8u);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(grey.Row(y)[x], wide.Row(y)[4 * x]);
      ASSERT_EQ(wide.Row(y)[4 * x + 3], 0) << "the stretch drops alpha";
    }
  // Here the target's old pixels are also the input, so they must stay readable until the stretch
  // is done. Rows of 32-bit pixels have no padding, which lets the whole blocks be compared.
  ResizeTo(colour, colour, 16, 30, 0);
  ASSERT_EQ(colour.GetWidth(), 16);
  EXPECT_EQ(std::memcmp(colour.LowestAddress(), wide.LowestAddress(), wide.BlockBytes()), 0);
}

TEST(StretchCropWithAlpha, FullCropKeepsColourAndAlphaAligned) {
  // Alpha equal to blue: after the stretch both must still agree everywhere.
  CImageEx source, target;
  ASSERT_TRUE(source.Create(32, 53, 41, true));
  Pattern(source, 9);
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 53; ++x) source.Row(y)[4 * x + 3] = source.Row(y)[4 * x];
  // One size shrinks the 53 x 41 source and the other enlarges it, so both directions of the
  // stretch are covered.
  for (const auto& size : {std::array<int, 2>{20, 17}, std::array<int, 2>{90, 61}}) {
    // The target comes first here, unlike in ResizeTo. A crop of 53 x 41 is the whole source, so
    // colour and alpha are taken from the same area.
    StretchCropWithAlpha(target, source, size[0], size[1], 53, 41);
    ASSERT_EQ(target.GetWidth(), size[0]);
    ASSERT_EQ(target.GetBPP(), 32);
    EXPECT_TRUE(target.HasAlpha());
    for (int y = 0; y < size[1]; ++y)
      for (int x = 0; x < size[0]; ++x) ASSERT_EQ(Pixel(target, x, y)[3], Pixel(target, x, y)[0]) << x << "," << y;
  }
}

TEST(StretchCropWithAlpha, ColourFromTheCentredCropAlphaFromTheWhole) {
  struct Case {
    int sw, sh, cw, ch, x0, y0;
  };
  // x0 and y0 are half of what the crop leaves over, truncated: (600 - 450) / 2 = 75, and for the
  // 7 x 5 source (7 - 4) / 2 = 1 and (5 - 2) / 2 = 1.
  const Case cases[] = {{800, 600, 800, 450, 0, 75}, {7, 5, 4, 2, 1, 1}, {600, 800, 450, 800, 75, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " crop " << c.cw << "x" << c.ch);
    CImageEx source, target;
    ASSERT_TRUE(source.Create(32, c.sw, c.sh, true));
    Pattern(source, 2);
    // Opaque outside the crop, transparent inside it.
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) {
        const bool inside = x >= c.x0 && x < c.x0 + c.cw && y >= c.y0 && y < c.y0 + c.ch;
        source.Row(y)[4 * x + 3] = inside ? 0 : 255;
      }
    // Target of the crop's size: the colour is the crop itself, unscaled.
    StretchCropWithAlpha(target, source, c.cw, c.ch, c.cw, c.ch);
    for (int y = 0; y < c.ch; ++y)
      for (int x = 0; x < c.cw; ++x) {
        const std::array<int, 4> got = Pixel(target, x, y), want = Pixel(source, c.x0 + x, c.y0 + y);
        ASSERT_EQ(got[0], want[0]);
        ASSERT_EQ(got[1], want[1]);
        ASSERT_EQ(got[2], want[2]);
      }
    // The alpha is the whole source squeezed: its opaque border fills the target's edge rows or
    // columns (the tiny case's border is thinner than one target pixel).
    if (c.sw < 100) continue;
    // The 75 opaque rows above the crop shrink to 75 * 450 / 600 = 56.25 target rows, so the first
    // and last rows lie well inside the border and the middle row well inside the clear part.
    if (c.y0 > 0) {
      EXPECT_EQ(Pixel(target, c.cw / 2, 0)[3], 255);
      EXPECT_EQ(Pixel(target, c.cw / 2, c.ch - 1)[3], 255);
      EXPECT_EQ(Pixel(target, c.cw / 2, c.ch / 2)[3], 0);
    }
    if (c.x0 > 0) {
      EXPECT_EQ(Pixel(target, 0, c.ch / 2)[3], 255);
      EXPECT_EQ(Pixel(target, c.cw - 1, c.ch / 2)[3], 255);
    }
  }
}

TEST(PadToSize, CentresWithArithmeticShifts) {
  struct Case {
    int w, h, width, height, x0, y0, alpha;
  };
  // The offset is the spare space shifted right by one: (640 - 601) >> 1 = 19 and (480 - 451) >> 1
  // = 14. When the spare space is odd, the extra column or row goes to the right or bottom, so 3
  // in 4 starts at 0.
  const Case cases[] = {{600, 450, 640, 480, 20, 15, 255}, {601, 451, 640, 480, 19, 14, 0}, {3, 5, 4, 5, 0, 0, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    CImageEx image;
    ASSERT_TRUE(image.Create(32, c.w, c.h, true));
    Pattern(image, 5);
    // Both corners are read before the call, because PadToSize replaces the picture in place.
    const std::array<int, 4> first = Pixel(image, 0, 0), last = Pixel(image, c.w - 1, c.h - 1);
    PadToSize(image, c.width, c.height, 0x00332211, c.alpha);
    ASSERT_EQ(image.GetWidth(), c.width);
    ASSERT_EQ(image.GetHeight(), c.height);
    EXPECT_TRUE(image.HasAlpha());
    EXPECT_EQ(Pixel(image, c.x0, c.y0), first);
    EXPECT_EQ(Pixel(image, c.x0 + c.w - 1, c.y0 + c.h - 1), last);
    // The fill is a colour value with red in its low byte, so 0x00332211 is stored as blue 0x33,
    // green 0x22, red 0x11.
    const std::array<int, 4> margin{0x33, 0x22, 0x11, c.alpha};
    EXPECT_EQ(Pixel(image, c.width - 1, c.height - 1), margin);
    // At offset 0 there is no margin on this side, and x0 - 1 would address a pixel outside the
    // row.
    if (c.x0 > 0) {
      EXPECT_EQ(Pixel(image, c.x0 - 1, c.y0), margin);
    }
    if (c.y0 > 0) {
      EXPECT_EQ(Pixel(image, c.x0, c.y0 - 1), margin);
    }
  }
}

TEST(PadToSize, OwnSizeChangesNothingAndLargerPictureIsCut) {
  CImageEx image;
  ASSERT_TRUE(image.Create(24, 5, 4, false));
  Pattern(image, 8);
  CImageEx copy;
  copy.CopyFrom(image);
  PadToSize(image, 5, 4, 0xFFFFFF, 255);
  EXPECT_EQ(image.GetBPP(), 24);
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_EQ(std::memcmp(image.LowestAddress(), copy.LowestAddress(), copy.BlockBytes()), 0);

  // Wider than the canvas: the centre is kept rather than written past the block.
  CImageEx wide;
  ASSERT_TRUE(wide.Create(32, 6, 2, true));
  Pattern(wide, 3);
  // The offsets are (4 - 6) >> 1 = -1 across and (4 - 2) >> 1 = 1 down, so source pixel (1, 0)
  // lands at (0, 1) and source columns 1 to 4 survive.
  const std::array<int, 4> kept = Pixel(wide, 1, 0);
  PadToSize(wide, 4, 4, 0, 255);
  ASSERT_EQ(wide.GetWidth(), 4);
  EXPECT_EQ(Pixel(wide, 0, 1), kept);
}

TEST(ApplyMask, NoMaskIsOpaqueAndAMaskIsStretchedUnevenly) {
  CImageEx image;
  ASSERT_TRUE(image.Create(32, 640, 427, false));
  Pattern(image, 1);
  ApplyMask(nullptr, image);
  EXPECT_EQ(Pixel(image, 639, 426)[3], 255);

  // Top half of the mask clear, bottom half full: the 160-row border lands at row 213.5.
  CImageEx mask;
  ASSERT_TRUE(mask.Create(8, 320, 320, false));
  mask.SetGreyPalette();
  for (int y = 160; y < 320; ++y) std::memset(mask.Row(y), 255, 320);
  // Row 300 lies in the part where the mask is full; the colour is kept to show that ApplyMask
  // writes only alpha there.
  const std::array<int, 4> colour = Pixel(image, 17, 300);
  ApplyMask(&mask, image);
  EXPECT_EQ(Pixel(image, 0, 212)[3], 0);
  // Row 213 is covered half by the clear part and half by the full part: 255 / 2 = 127.5, rounded
  // to 128. Rows 212 and 214 each lie wholly on one side.
  EXPECT_EQ(Pixel(image, 639, 213)[3], 128);
  EXPECT_EQ(Pixel(image, 320, 214)[3], 255);
  EXPECT_EQ(Pixel(image, 0, 426)[3], 255);
  const std::array<int, 4> after = Pixel(image, 17, 300);
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ((std::array<int, 3>{after[0], after[1], after[2]}), (std::array<int, 3>{colour[0], colour[1], colour[2]}));

  // Exactly the 8-bit resize of the mask.
  CImageEx stretched;
  ResizeTo(mask, stretched, 640, 427, 8);
  for (int y = 0; y < 427; ++y)
    for (int x = 0; x < 640; x += 7) ASSERT_EQ(Pixel(image, x, y)[3], stretched.Row(y)[x]);
}

TEST(RotateGreyClockwise, TurnsAQuarterClockwise) {
  CImageEx source, target;
  ASSERT_TRUE(source.Create(8, 3, 2, false));
  const uint8_t rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
  for (int y = 0; y < 2; ++y) std::memcpy(source.Row(y), rows[y], 3);
  RotateGreyClockwise(target, source);
  ASSERT_EQ(target.GetWidth(), 2);
  ASSERT_EQ(target.GetHeight(), 3);
  EXPECT_EQ(target.GetColorTableEntry(9), 0x090909u);
  // Target (x, y) is source (y, height - 1 - x): the top left 4 comes from column 0 of the bottom
  // row, so the source's left column, read upwards, becomes the top row.
  const uint8_t want[3][2] = {{4, 1}, {5, 2}, {6, 3}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(target.Row(y)[x], want[y][x]) << x << "," << y;
  // Source and target may be the same image. The block comparison below includes the two padding
  // bytes of each row, so these must match too.
  RotateGreyClockwise(source, source);
  ASSERT_EQ(source.GetWidth(), 2);
  EXPECT_EQ(std::memcmp(source.LowestAddress(), target.LowestAddress(), target.BlockBytes()), 0);
}

}  // namespace
