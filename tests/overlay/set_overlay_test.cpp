// The text and memo overlays as the engine holds and composes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "overlay/overlay.h"

namespace {

// Draws text and memo masks into an overlay state, scales them for larger working copies and
// composes them onto plain pictures, then checks sizes, colours and single pixels. Each test fills
// its own state through the setters, and the mask, colour and place kept there are what composing
// later needs. Composing order matters: the overlay drawn last wins where two overlap. The
// background has a zero top byte while drawn pixels have 0xFF, so a pixel left alone can't be
// mistaken for a drawn one.
constexpr uint32_t kBackground = 0x00406080u;

void MakePicture(CImageEx& picture, int width, int height) {
  ASSERT_TRUE(picture.Create(32, width, height, true));
  picture.FillPixels(kBackground);
}

// The ranges are half-open, so x1 and y1 may equal the picture's width and height. The whole
// 32-bit value must match, top byte included.
int CountPixels(const CImageEx& picture, uint32_t value, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += picture.Row32(y)[x] == value;
  return n;
}

TEST(SetOverlay, TextOverlayStoresOpaqueColourAndPlaceAndIsRemovedWithoutText) {
  OverlayState state;
  const std::string text = "テキスト";
  const FontDesc font = FontDescFromSettings("ＭＳ 明朝", -27, 0);
  SetTextOverlay(0x000000FF, state, &text, font, 1, false, 3);  // colour value red
  ASSERT_FALSE(state.TextMask.IsNull());
  // Red sits in the low byte of the value passed in, but in bits 16 to 23 of the stored one, and
  // the top byte is set: 0x000000FF becomes 0xFFFF0000.
  EXPECT_EQ(static_cast<uint32_t>(state.TextColour), 0xFFFF0000u);
  EXPECT_EQ(state.TextPlace, 3);
  EXPECT_EQ(state.TextMask.GetHeight() > 0 && state.TextMask.GetWidth() > state.TextMask.GetHeight(), true);
  // A null text pointer is the request to remove the overlay.
  SetTextOverlay(0, state, nullptr, font, 0, false, 8);
  EXPECT_TRUE(state.TextMask.IsNull());
}

TEST(SetOverlay, MasksAreDrawnAnewAtTheScaleOfALargeWorkingCopy) {
  OverlayState state;
  const std::string text = "Vellora 写真";
  const FontDesc font = FontDescFromSettings("ＭＳ 明朝", -20, 0);
  SetTextOverlay(0, state, &text, font, 0, false, 8);
  SetMemoOverlay(0x00FFFFFF, state, &text, font, 0, false, 1);
  ASSERT_FALSE(state.TextMask.IsNull());
  ASSERT_TRUE(state.TextRedraw && state.MemoRedraw);
  // The factor is side / 800 but never below 1: 1920 gives 2.4, while 640 stays at 1.0 rather than
  // 0.8.
  struct Case {
    int side;
    double factor;
  } cases[] = {{800, 1.0}, {640, 1.0}, {1920, 2.4}, {3840, 4.8}};
  for (const Case& c : cases) {
    OverlayState scaled;
    ScaleOverlays(state, scaled, c.side);
    ASSERT_FALSE(scaled.TextMask.IsNull()) << c.side;
    ASSERT_FALSE(scaled.MemoMask.IsNull()) << c.side;
    // A text of 20 pixels at 800 is one of 48 at 1920: the mask grows with the font.
    EXPECT_NEAR(scaled.TextMask.GetHeight(), state.TextMask.GetHeight() * c.factor, 2 + c.factor) << c.side;
    // The tolerance grows with the factor, since the text is drawn afresh and not stretched: at
    // 1920 the width may be 9.6 pixels off.
    EXPECT_NEAR(scaled.TextMask.GetWidth(), state.TextMask.GetWidth() * c.factor, 4 * c.factor) << c.side;
    EXPECT_NEAR(scaled.MemoMask.GetHeight(), state.MemoMask.GetHeight() * c.factor, 2 + 2 * c.factor) << c.side;
    EXPECT_EQ(scaled.TextColour, state.TextColour);
    EXPECT_EQ(scaled.MemoBoxColour, state.MemoBoxColour);
    EXPECT_EQ(scaled.MemoPlace, state.MemoPlace);
  }
  // Up to 800 the masks are the very pixels drawn for the preview.
  OverlayState same;
  ScaleOverlays(state, same, 800);
  for (int y = 0; y < state.TextMask.GetHeight(); ++y)
    for (int x = 0; x < state.TextMask.GetWidth(); ++x) ASSERT_EQ(same.TextMask.Row(y)[x], state.TextMask.Row(y)[x]);
  // Removing the overlay removes its redraw with it.
  SetTextOverlay(0, state, nullptr, font, 0, false, 8);
  EXPECT_FALSE(state.TextRedraw);
  OverlayState none;
  // A redraw left behind would bring the removed text back here, where scaling draws again.
  ScaleOverlays(state, none, 1920);
  EXPECT_TRUE(none.TextMask.IsNull());
}

TEST(SetOverlay, MemoPositionsBecomeBottomPlacements) {
  const int expected[] = {6, 5, 4};
  const std::string memo = "memo";
  for (int position = 0; position < 3; ++position) {
    OverlayState state;
    SetMemoOverlay(-1, state, &memo, FontDescFromSettings("ＭＳ Ｐゴシック", -21, 0), 0x00FF0000, false, position);
    EXPECT_EQ(state.MemoPlace, expected[position]);
    EXPECT_EQ(static_cast<uint32_t>(state.MemoColour), 0xFF0000FFu);
    EXPECT_EQ(state.MemoBoxColour, -1);
  }
}

// Default memo at the bottom right with a box: the box reaches both picture edges.
TEST(SetOverlay, MemoBoxTouchesBothEdgesAndFollowsTheBackgroundColour) {
  OverlayState state;
  const std::string memo = "2024年 夏";
  SetMemoOverlay(0x00EEDDCC, state, &memo, FontDescFromSettings("ＭＳ Ｐゴシック", -21, 0), 0, false, 2);
  ASSERT_FALSE(state.MemoMask.IsNull());
  const int mw = state.MemoMask.GetWidth(), mh = state.MemoMask.GetHeight();
  CImageEx picture;
  MakePicture(picture, 640, 480);
  ComposeOverlay(state.MemoMask, picture, state.MemoColour, state.MemoBoxColour, state.MemoPlace);
  const uint32_t box = 0xFFCCDDEEu;
  EXPECT_EQ(picture.Row32(479)[639], box);
  // The box starts exactly at (640 - mw, 480 - mh); the next two checks look one row above it and
  // one column left of it.
  EXPECT_EQ(picture.Row32(480 - mh)[640 - mw], box);
  EXPECT_EQ(picture.Row32(479 - mh)[639], kBackground);
  EXPECT_EQ(picture.Row32(479)[639 - mw], kBackground);
  const int area = mw * mh;
  const int boxPixels = CountPixels(picture, box, 640 - mw, 480 - mh, 640, 480);
  const int textPixels = CountPixels(picture, 0xFF000000u, 640 - mw, 480 - mh, 640, 480);
  // Each pixel is either box or pure text colour, so the sum fails if glyph edges are blended.
  EXPECT_EQ(boxPixels + textPixels, area);
  EXPECT_GT(textPixels, 50);

  // A new background colour recolours the box; the mask itself is kept.
  const PixelBlock* block = state.MemoMask.Block();
  SetMemoBoxColour(state, 0x00010203);
  // Red and blue are swapped as for text, but the top byte stays 0. A white box is thus 0x00FFFFFF
  // and distinct from -1, which means no box.
  EXPECT_EQ(static_cast<uint32_t>(state.MemoBoxColour), 0x00030201u);
  // The same block pointer shows that recolouring draws no new mask.
  EXPECT_EQ(state.MemoMask.Block(), block);
  SetMemoBoxColour(state, -1);
  CImageEx plain;
  MakePicture(plain, 640, 480);
  ComposeOverlay(state.MemoMask, plain, state.MemoColour, state.MemoBoxColour, state.MemoPlace);
  EXPECT_EQ(CountPixels(plain, kBackground, 640 - mw, 480 - mh, 640, 480), area - textPixels);
}

// Text first, memo second: where they overlap the memo's box and text win. The box is white,
// whose opaque pixel would read as "no box".
TEST(SetOverlay, MemoIsDrawnOverTheText) {
  OverlayState state;
  const std::string text = "■■■■■■■■■■\r\n■■■■■■■■■■";
  const std::string memo = "メモ";
  SetTextOverlay(0x0000FF00, state, &text, FontDescFromSettings("ＭＳ 明朝", -27, 0), 1, false, 5);
  SetMemoOverlay(0x00FFFFFF, state, &memo, FontDescFromSettings("ＭＳ Ｐゴシック", -21, 0), 0x000000FF, false, 1);
  ASSERT_EQ(state.MemoPlace, 5);
  CImageEx picture;
  MakePicture(picture, 400, 300);
  ComposeOverlay(state.TextMask, picture, state.TextColour, -1, state.TextPlace);
  ComposeOverlay(state.MemoMask, picture, state.MemoColour, state.MemoBoxColour, state.MemoPlace);
  const int mw = state.MemoMask.GetWidth(), mh = state.MemoMask.GetHeight();
  // The shift rounds down as centring does: a mask 101 wide starts at column 149.
  const int x0 = (400 - mw) >> 1, y0 = 300 - mh;
  const uint32_t green = 0xFF00FF00u;
  EXPECT_EQ(CountPixels(picture, green, x0, y0, x0 + mw, 300), 0);
  EXPECT_GT(CountPixels(picture, 0xFFFF0000u, x0, y0, x0 + mw, 300), 20);
  EXPECT_GT(CountPixels(picture, 0xFFFFFFFFu, x0, y0, x0 + mw, 300), mw * mh / 3);
  // Green above the memo proves the text was drawn; without it, finding no green under the memo
  // would prove nothing.
  EXPECT_GT(CountPixels(picture, green, 0, 0, 400, y0), 200);
}

// A vertical memo stands as a column on the bottom edge.
TEST(SetOverlay, VerticalMemoStandsOnTheBottomEdge) {
  OverlayState state;
  const std::string memo = "縦書きのメモ";
  SetMemoOverlay(0x00FFFFFF, state, &memo, FontDescFromSettings("@ＭＳ Ｐゴシック", -21, 0), 0, true, 2);
  ASSERT_FALSE(state.MemoMask.IsNull());
  // Six characters set in a row would be wider than tall, so this ratio holds only for a column.
  EXPECT_GT(state.MemoMask.GetHeight(), 5 * state.MemoMask.GetWidth() / 2);
}

}  // namespace
