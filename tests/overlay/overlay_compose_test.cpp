// Placement, cutting, box and opacity of overlays laid onto pictures.
#include <gtest/gtest.h>

#include <cstdint>

#include "overlay/overlay_compose.h"

namespace {

constexpr uint32_t kBackground = 0x00102030u;  // alpha 0: overlay pixels must still become opaque
constexpr int32_t kText = 0x00ABCDEF;         // no alpha: the composition must add it

void MakePicture(CImageEx& picture, int width, int height) {
  ASSERT_TRUE(picture.Create(32, width, height, true));
  picture.FillPixels(kBackground);
}

// A pattern without short periods, so that any wrong offset into the mask shows.
bool PatternAt(int x, int y) { return ((static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u) >> 13) & 1u; }

void MakeMask(CImageEx& mask, int width, int height, bool patterned) {
  ASSERT_TRUE(mask.Create(8, width, height, false));
  mask.SetGreyPalette();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) mask.Row(y)[x] = (!patterned || PatternAt(x, y)) ? static_cast<uint8_t>(1 + (x + y) % 255) : 0;
}

struct Rect {
  int left, top, right, bottom;  // right and bottom exclusive
};

// The rectangle of picture pixels that no longer hold the background.
Rect ChangedArea(const CImageEx& picture) {
  Rect r{picture.GetWidth(), picture.GetHeight(), 0, 0};
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      if (picture.Row32(y)[x] != kBackground) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r;
}

TEST(ComposeOverlay, NinePlacementsOfA300x40MaskOn800x600) {
  struct Case {
    int place, left, top;
  };
  const Case cases[] = {{0, 0, 0},     {1, 250, 0},   {2, 500, 0},   {3, 500, 280}, {4, 500, 560}, {5, 250, 560},
                        {6, 0, 560},   {7, 0, 280},   {8, 250, 280}, {9, 0, 0},     {-1, 0, 0},    {1000, 0, 0}};
  CImageEx mask;
  MakeMask(mask, 300, 40, false);
  for (const Case& c : cases) {
    CImageEx picture;
    MakePicture(picture, 800, 600);
    ComposeOverlay(mask, picture, kText, -1, c.place);
    const Rect r = ChangedArea(picture);
    EXPECT_EQ(r.left, c.left) << "place " << c.place;
    EXPECT_EQ(r.top, c.top) << "place " << c.place;
    EXPECT_EQ(r.right, c.left + 300) << "place " << c.place;
    EXPECT_EQ(r.bottom, c.top + 40) << "place " << c.place;
    EXPECT_EQ(picture.Row32(c.top)[c.left], 0xFFABCDEFu) << "place " << c.place;
  }
}

// A mask larger than the picture is shrunk in proportion until it fits, and lies whole inside at
// its anchor: a long line by its width, a tall column (vertical text) by its height.
TEST(ComposeOverlay, AnOversizedMaskIsShrunkToLieWholeInside) {
  struct Case {
    int mw, mh, place;
    Rect expected;
  } cases[] = {
      {301, 71, 4, {0, 27, 100, 50}},  // 100 x 23 at the bottom right
      {301, 71, 8, {0, 13, 100, 36}},
      {301, 71, 0, {0, 0, 100, 23}},
      {40, 300, 5, {47, 0, 53, 50}},   // 6 x 50 at the bottom centre
      {40, 300, 3, {94, 0, 100, 50}},
      {120, 50, 6, {0, 9, 100, 50}},   // only the width is too large: 100 x 41
  };
  for (const Case& c : cases) {
    CImageEx mask;
    MakeMask(mask, c.mw, c.mh, false);
    CImageEx picture;
    MakePicture(picture, 100, 50);
    ComposeOverlay(mask, picture, kText, 0x00112233, c.place);
    const Rect r = ChangedArea(picture);
    EXPECT_EQ(r.left, c.expected.left) << c.mw << "x" << c.mh << " place " << c.place;
    EXPECT_EQ(r.top, c.expected.top) << c.mw << "x" << c.mh << " place " << c.place;
    EXPECT_EQ(r.right, c.expected.right) << c.mw << "x" << c.mh << " place " << c.place;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.mw << "x" << c.mh << " place " << c.place;
  }
  // The ends of a long line survive the shrink: a mark at its first and its last columns.
  CImageEx line;
  ASSERT_TRUE(line.Create(8, 400, 20, false));
  line.SetGreyPalette();
  for (int y = 0; y < 20; ++y)
    for (int x : {0, 1, 2, 3, 396, 397, 398, 399}) line.Row(y)[x] = 255;
  CImageEx picture;
  MakePicture(picture, 100, 50);
  ComposeOverlay(line, picture, kText, -1, 4);
  EXPECT_EQ(picture.Row32(48)[0], 0xFFABCDEFu);
  EXPECT_EQ(picture.Row32(48)[99], 0xFFABCDEFu);
  EXPECT_EQ(picture.Row32(48)[50], kBackground);
}

TEST(ComposeOverlay, BoxFillsTheCoveredAreaOpaqueAndTextLiesOnIt) {
  CImageEx mask;
  MakeMask(mask, 30, 20, true);
  CImageEx picture;
  MakePicture(picture, 50, 40);
  ComposeOverlay(mask, picture, kText, 0x00112233, 4);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) {
      uint32_t expected = kBackground;
      if (x >= 20 && y >= 20) expected = PatternAt(x - 20, y - 20) ? 0xFFABCDEFu : 0xFF112233u;
      ASSERT_EQ(picture.Row32(y)[x], expected) << x << "," << y;
    }
}

TEST(ComposeOverlay, NothingHappensWithoutAMaskOrA32BitPicture) {
  CImageEx empty;
  CImageEx picture;
  MakePicture(picture, 20, 10);
  ComposeOverlay(empty, picture, kText, 0x00112233, 0);
  EXPECT_EQ(ChangedArea(picture).right, 0);

  CImageEx mask;
  MakeMask(mask, 5, 5, false);
  CImageEx grey;
  ASSERT_TRUE(grey.Create(8, 20, 10, false));
  ComposeOverlay(mask, grey, kText, 0x00112233, 0);
  EXPECT_EQ(grey.Row(0)[0], 0);
  CImageEx none;
  ComposeOverlay(mask, none, kText, -1, 0);
  EXPECT_TRUE(none.IsNull());
}

}  // namespace

// A memo whose colour is its box's would vanish: it takes black or white, whichever stands out
// more on the box; any other colour, or no box, keeps the memo's own.
TEST(MemoTextPixel, AMemoTheColourOfItsBoxTurnsBlackOrWhite) {
  struct Case {
    uint32_t text;
    int32_t box;
    uint32_t expected;
  } cases[] = {
      {0xFF000000u, 0x000000, 0xFFFFFFFFu},    // the defaults: black on black
      {0xFFFFFFFFu, 0xFFFFFF, 0xFF000000u},    // white on white
      {0xFFFFFF00u, 0xFFFF00, 0xFF000000u},    // yellow
      {0xFF000080u, 0x000080, 0xFFFFFFFFu},    // navy
      {0xFF777777u, 0x777777, 0xFF000000u},    // a middle grey stands out more against black
      {0xFF606060u, 0x606060, 0xFFFFFFFFu},    // a darker one against white
      {0xFF000000u, 0x010000, 0xFF000000u},    // another colour, however close, is kept
      {0xFF000000u, -1, 0xFF000000u},          // no box
  };
  for (const Case& c : cases) {
    OverlayState state;
    state.MemoColour = static_cast<int32_t>(c.text);
    state.MemoBoxColour = c.box;
    EXPECT_EQ(static_cast<uint32_t>(MemoTextPixel(state)), c.expected) << std::hex << c.text << " on " << c.box;
  }
}
