// The raster image: geometry of both row orders, block copies, fills, the alpha operations and
// the release of the variant-cache chain.
#include <gtest/gtest.h>

#include <cstring>

#include "image/image_ex.h"

namespace {

// Writes four bytes in the order blue, green, red, alpha, so the image must be 32-bit; on a
// narrower one it would overwrite the neighbouring pixels.
void SetPixel(CImageEx& image, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  uint8_t* p = image.GetPixelAddress(x, y);
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = a;
}

// Reads four bytes, so it also needs a 32-bit image. The bytes are widened to int so that a failed
// comparison prints numbers and expected values can be written as plain arithmetic.
std::array<int, 4> Pixel(const CImageEx& image, int x, int y) {
  const uint8_t* p = image.GetPixelAddress(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Covers the used bytes of each row and leaves the padding alone. Steps of 7 along a row and 31
// between rows, cut to a byte, make neighbours differ, so a shifted row or column shows up in a
// comparison. Byte (0, 0) is 1, which tells it apart from a freshly zeroed image.
void FillPattern(CImageEx& image) {
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth() * image.GetBPP() / 8; ++x) image.Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 31 + 1);
}

TEST(CImageEx, CreateGivesZeroedBottomUpRowsPaddedToFourBytes) {
  struct Case {
    int bpp, width, height, rowBytes;
  };
  // Row sizes are the pixel bits rounded up to whole 32-bit units: 33 pixels of 1 bit need 64
  // bits, or 8 bytes, and 5 pixels of 24 bits need 15 bytes, padded to 16.
  const Case cases[] = {{1, 33, 2, 8}, {4, 9, 3, 8}, {8, 5, 2, 8}, {16, 3, 2, 8}, {24, 5, 3, 16}, {32, 3, 2, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    CImageEx image;
    ASSERT_TRUE(image.Create(c.bpp, c.width, c.height, c.bpp == 32));
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
    EXPECT_EQ(image.GetBPP(), c.bpp);
    // The pitch is the step from one row to the next one down the picture, so it is negative when
    // the top row is stored last.
    EXPECT_EQ(image.GetPitch(), -c.rowBytes);
    EXPECT_EQ(image.HasAlpha(), c.bpp == 32);
    // The top row lies at the highest address of the block.
    EXPECT_EQ(image.GetBits(), image.LowestAddress() + (c.height - 1) * c.rowBytes);
    EXPECT_EQ(image.BlockBytes(), static_cast<size_t>(c.rowBytes * c.height));
    for (size_t i = 0; i < image.BlockBytes(); ++i) ASSERT_EQ(image.LowestAddress()[i], 0);
    EXPECT_EQ(image.GetColorTableEntry(200), 0u);
    EXPECT_FALSE(image.Create(c.bpp, c.width, c.height, false)) << "a full image refuses Create";
  }
  CImageEx refused;
  // A zero width and an unsupported depth both fail and leave the image empty, with a pitch of 0.
  EXPECT_FALSE(refused.Create(32, 0, 5, false));
  EXPECT_FALSE(refused.Create(12, 5, 5, false));
  EXPECT_TRUE(refused.IsNull());
  EXPECT_EQ(refused.GetPitch(), 0);
}

TEST(CImageEx, AttachReadsTheRowOrderOfTheBlock) {
  for (const bool topDown : {true, false}) {
    SCOPED_TRACE(topDown);
    // The sign of the height chooses the row order: negative puts the top row first in memory,
    // positive puts it last.
    PixelBlockPtr block = CreatePixelBlock(3, topDown ? -4 : 4, 32);
    // Taken before the move, because the block pointer is empty afterwards.
    uint8_t* lowest = block->bits;
    CImageEx image;
    image.Attach(std::move(block));
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_EQ(image.GetPitch(), topDown ? 12 : -12);
    EXPECT_EQ(image.GetBits(), topDown ? lowest : lowest + 3 * 12);
    EXPECT_EQ(image.GetPixelAddress(0, 0), image.GetBits());
    // One pitch down plus two pixels of 4 bytes; the same sum holds for both signs of the pitch.
    EXPECT_EQ(image.GetPixelAddress(2, 1), image.GetBits() + image.GetPitch() + 8);
    EXPECT_FALSE(image.HasAlpha());
    // Detaching hands back the very same memory and leaves the image empty.
    PixelBlockPtr back = image.Detach();
    EXPECT_EQ(back->bits, lowest);
    EXPECT_TRUE(image.IsNull());
  }
}

TEST(CImageEx, CopyFromCopiesPixelsPaletteAndSetsAlpha) {
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown);
    CImageEx source;
    source.Attach(CreatePixelBlock(5, topDown ? -3 : 3, 8));
    source.SetGreyPalette();
    FillPattern(source);
    CImageEx copy;
    copy.CopyFrom(source);
    ASSERT_FALSE(copy.IsNull());
    // The source was attached without alpha and in either row order; the copy has alpha set and
    // runs bottom-up in both cases.
    EXPECT_TRUE(copy.HasAlpha());
    EXPECT_LT(copy.GetPitch(), 0);
    EXPECT_EQ(copy.GetColorTableEntry(77), 0x4D4D4Du);
    // Compared row by row because the two row orders may differ, and over 5 bytes only, which
    // leaves out the 3 bytes of padding.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(copy.Row(y), source.Row(y), 5), 0) << y;
  }
}

TEST(CImageEx, PasteFromPlacesRowsAndClipsWhatDoesNotFit) {
  CImageEx source, same;
  ASSERT_TRUE(source.Create(32, 4, 3, true));
  FillPattern(source);
  ASSERT_TRUE(same.Create(32, 4, 3, true));
  same.PasteFrom(source, 0, 0);
  // Rows of 32-bit pixels have no padding, so comparing the whole blocks compares nothing but
  // pixels.
  EXPECT_EQ(std::memcmp(same.LowestAddress(), source.LowestAddress(), source.BlockBytes()), 0);

  CImageEx canvas;
  ASSERT_TRUE(canvas.Create(32, 10, 8, true));
  // The 4 x 3 source covers columns 5 to 8 and rows 4 to 6, so (8, 6) is its last pixel and (4, 4)
  // lies just outside.
  canvas.PasteFrom(source, 5, 4);
  EXPECT_EQ(Pixel(canvas, 5, 4), Pixel(source, 0, 0));
  EXPECT_EQ(Pixel(canvas, 8, 6), Pixel(source, 3, 2));
  EXPECT_EQ(Pixel(canvas, 4, 4), (std::array<int, 4>{0, 0, 0, 0}));
  // Overhanging every edge: only the overlap is written (the sanitizer build checks the rest).
  canvas.PasteFrom(source, 8, 7);
  EXPECT_EQ(Pixel(canvas, 9, 7), Pixel(source, 1, 0));
  // A negative position cuts off the source's first two columns and first row, so its pixel (2, 1)
  // lands at the canvas origin.
  canvas.PasteFrom(source, -2, -1);
  EXPECT_EQ(Pixel(canvas, 0, 0), Pixel(source, 2, 1));
}

TEST(CImageEx, FillPixelsFillsEveryRow) {
  // A height of 1 is the edge case with no further row to fill after the first.
  for (const int height : {1, 4}) {
    CImageEx image;
    ASSERT_TRUE(image.Create(32, 3, height, true));
    image.FillPixels(0x80112233u);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(image, x, y), (std::array<int, 4>{0x33, 0x22, 0x11, 0x80}));
  }
}

TEST(CImageEx, ConvertTo32BitExpandsThroughThePalette) {
  CImageEx grey;
  ASSERT_TRUE(grey.Create(8, 3, 2, false));
  grey.SetGreyPalette();
  grey.Row(0)[0] = 0;
  grey.Row(0)[1] = 128;
  grey.Row(1)[2] = 255;
  // The palette entries carry a zero top byte, so the expanded pixels have alpha 0 while the image
  // reports no alpha.
  grey.ConvertTo32Bit();
  ASSERT_EQ(grey.GetBPP(), 32);
  EXPECT_FALSE(grey.HasAlpha());
  EXPECT_LT(grey.GetPitch(), 0);
  EXPECT_EQ(Pixel(grey, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(Pixel(grey, 1, 0), (std::array<int, 4>{128, 128, 128, 0}));
  EXPECT_EQ(Pixel(grey, 2, 1), (std::array<int, 4>{255, 255, 255, 0}));

  CImageEx colour;
  ASSERT_TRUE(colour.Create(24, 2, 1, false));
  colour.Row(0)[3] = 10;
  colour.Row(0)[4] = 20;
  colour.Row(0)[5] = 30;
  // Unlike the conversion above, this marks the image as having alpha, yet the alpha bytes are
  // still 0; SetAlphaOpaque is what makes such pixels opaque.
  colour.Ensure32Bit();
  EXPECT_TRUE(colour.HasAlpha());
  EXPECT_EQ(Pixel(colour, 1, 0), (std::array<int, 4>{10, 20, 30, 0}));
}

TEST(CImageEx, WhiteTransparentKeysOnlyExactWhite) {
  CImageEx image;
  ASSERT_TRUE(image.Create(24, 3, 1, false));
  const uint8_t rgb[3][3] = {{255, 255, 255}, {254, 255, 255}, {0, 0, 0}};
  std::memcpy(image.Row(0), rgb, 9);
  image.SetWhiteTransparent();
  ASSERT_EQ(image.GetBPP(), 32);
  EXPECT_TRUE(image.HasAlpha());
  EXPECT_EQ(Pixel(image, 0, 0), (std::array<int, 4>{255, 255, 255, 0}));
  EXPECT_EQ(Pixel(image, 1, 0), (std::array<int, 4>{254, 255, 255, 255}));
  EXPECT_EQ(Pixel(image, 2, 0), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST(CImageEx, CompositeOnColorShiftsByEight) {
  struct Case {
    std::array<int, 4> pixel;
    int32_t colour;
    std::array<int, 4> want;
  };
  // Each channel becomes (value * alpha + background * (255 - alpha)) >> 8. Alpha 0 over white
  // gives 255 * 255 >> 8 = 254, not 255, and black at alpha 128 gives 255 * 127 >> 8 = 126. Opaque
  // pixels keep their values: the formula would turn 1 into 0.
  const Case cases[] = {
      {{9, 9, 9, 0}, 0xFFFFFF, {254, 254, 254, 255}},
      {{1, 2, 3, 255}, 0xFFFFFF, {1, 2, 3, 255}},
      {{0, 0, 0, 128}, 0xFFFFFF, {126, 126, 126, 255}},
      {{0, 0, 0, 0}, 0x0000FF, {0, 0, 254, 255}},  // red is the low byte of a colour value
      {{200, 100, 50, 64}, 0x102030, {(200 * 64 + 0x10 * 191) >> 8, (100 * 64 + 0x20 * 191) >> 8, (50 * 64 + 0x30 * 191) >> 8, 255}},
  };
  for (const Case& c : cases) {
    CImageEx image;
    ASSERT_TRUE(image.Create(32, 1, 1, true));
    SetPixel(image, 0, 0, c.pixel[0], c.pixel[1], c.pixel[2], c.pixel[3]);
    image.CompositeOnColor(c.colour);
    EXPECT_EQ(Pixel(image, 0, 0), c.want);
  }
}

TEST(CImageEx, AlphaFromGreyAndOpaque) {
  CImageEx image, grey;
  ASSERT_TRUE(image.Create(24, 3, 2, false));
  // The grey image is one column and one row larger than the picture; the surplus is ignored.
  ASSERT_TRUE(grey.Create(8, 4, 3, false));
  FillPattern(grey);
  image.SetAlphaFromGrey(grey);
  ASSERT_EQ(image.GetBPP(), 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(image, x, y)[3], grey.Row(y)[x]);
  image.SetAlphaOpaque();
  EXPECT_EQ(Pixel(image, 2, 1)[3], 255);
  // A grey image smaller than the picture sets the overlap only.
  CImageEx small;
  // Its single pixel is zero from creation, so it clears the alpha at (0, 0) while the next pixel
  // keeps 255.
  ASSERT_TRUE(small.Create(8, 1, 1, false));
  image.SetAlphaFromGrey(small);
  EXPECT_EQ(Pixel(image, 0, 0)[3], 0);
  EXPECT_EQ(Pixel(image, 1, 0)[3], 255);
}

TEST(CImageEx, DestroyEmptiesTheChainAndResetsItsTags) {
  CImageEx head, a, b;
  for (CImageEx* image : {&head, &a, &b}) {
    ASSERT_TRUE(image->Create(32, 2, 2, true));
    image->SizeTag = 640;
    image->LookTag = 3;
    image->LevelTag = 1;
    image->FrameTag = 2;
    image->RenderingTag = 1;
  }
  head.Next = &a;
  a.Next = &b;
  // Frees the blocks of the head and of the images linked behind it, but resets the tags of the
  // linked ones only.
  head.Destroy();
  EXPECT_TRUE(head.IsNull());
  EXPECT_EQ(head.LookTag, 3) << "the image's own tags stay";
  for (CImageEx* image : {&a, &b}) {
    EXPECT_TRUE(image->IsNull());
    EXPECT_EQ(image->SizeTag, -1);
    EXPECT_EQ(image->LookTag, -1);
    EXPECT_EQ(image->LevelTag, -1);
    EXPECT_EQ(image->FrameTag, -1);
    EXPECT_EQ(image->RenderingTag, -1);
  }
  EXPECT_EQ(a.Next, &b) << "links stay";

  // Release keeps the chain; a ring does not loop forever.
  ASSERT_TRUE(a.Create(32, 1, 1, false));
  ASSERT_TRUE(b.Create(32, 1, 1, false));
  // With a.Next still pointing to b, this closes the ring a, b, a.
  b.Next = &a;
  a.Release();
  EXPECT_FALSE(b.IsNull());
  // The first image is already empty here, and the walk must still go on to free the second and
  // then stop at the ring's start.
  a.Destroy();
  EXPECT_TRUE(b.IsNull());
}

TEST(CImageEx, DestructionReleasesOnlyTheOwnBlock) {
  CImageEx entry;
  ASSERT_TRUE(entry.Create(32, 1, 1, true));
  {
    // The head owns no pixels and goes out of scope while linked; its destructor must not follow
    // the link, since the entry lives on outside this block.
    CImageEx head;
    head.Next = &entry;
  }
  EXPECT_FALSE(entry.IsNull());
}

// A colour value holds red in its low byte, a pixel holds blue there: 0x00332211 has red 0x11 and
// blue 0x33 and becomes 0xFF112233. The value -1 has all bits set and comes back unchanged, the
// same number as opaque white.
TEST(ColourValue, BecomesOpaquePixelWithRedAndBlueSwapped) {
  EXPECT_EQ(static_cast<uint32_t>(ColourToPixel(0x00332211)), 0xFF112233u);
  EXPECT_EQ(static_cast<uint32_t>(ColourToPixel(0x00FFFFFF)), 0xFFFFFFFFu);
  EXPECT_EQ(ColourToPixel(-1), -1);
}

}  // namespace
