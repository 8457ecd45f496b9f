// Text and memo masks drawn with the real fonts: layout, alignment, sideways faces, mnemonics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "overlay/overlay.h"

namespace {

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // exclusive; empty when right <= left
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// Ink (bytes above 0) inside the given rows and columns of a mask.
Box InkBox(const CImageEx& mask, int x0, int y0, int x1, int y1) {
  Box b{x1, y1, x0, y0};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (mask.Row(y)[x] != 0) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}
Box InkBox(const CImageEx& mask) { return InkBox(mask, 0, 0, mask.GetWidth(), mask.GetHeight()); }

int InkCount(const CImageEx& mask, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += mask.Row(y)[x] != 0;
  return n;
}

FontDesc Font(const char* face, int height = -27) { return FontDescFromSettings(face, height, 0); }

TEST(OverlayMask, MaskIsGreyAndTheMarginStaysClear) {
  CImageEx mask;
  RenderOverlayMask(mask, "Memo メモ", Font("ＭＳ Ｐゴシック", -21), 0, false, 4);
  ASSERT_FALSE(mask.IsNull());
  EXPECT_EQ(mask.GetBPP(), 8);
  EXPECT_EQ(mask.GetColorTableEntry(200), 0x00C8C8C8u);
  const Box ink = InkBox(mask);
  EXPECT_GE(ink.left, 4);
  EXPECT_GE(ink.top, 4);
  EXPECT_LE(ink.right, mask.GetWidth() - 4);
  EXPECT_LE(ink.bottom, mask.GetHeight() - 4);

  CImageEx bare;
  RenderOverlayMask(bare, "Memo メモ", Font("ＭＳ Ｐゴシック", -21), 0, false, 0);
  EXPECT_EQ(mask.GetWidth(), bare.GetWidth() + 8);
  EXPECT_EQ(mask.GetHeight(), bare.GetHeight() + 8);
}

// Lines break at CR LF, LF and CR; every line sits in its own band aligned within the widest one.
TEST(OverlayMask, LinesAreAlignedWithinTheWidestLine) {
  const FontDesc font = Font("ＭＳ 明朝");
  CImageEx widest;
  RenderOverlayMask(widest, "写真立て用の画像", font, 0, false, 0);
  ASSERT_FALSE(widest.IsNull());
  const int bandHeight = widest.GetHeight();
  for (const char* text : {"一\r\n写真立て用の画像\r\n二三", "一\n写真立て用の画像\n二三", "一\r写真立て用の画像\r二三"}) {
    for (int alignment = 0; alignment < 3; ++alignment) {
      CImageEx mask;
      RenderOverlayMask(mask, text, font, alignment, false, 0);
      ASSERT_EQ(mask.GetWidth(), widest.GetWidth());
      ASSERT_EQ(mask.GetHeight(), 3 * bandHeight);
      const int w = mask.GetWidth();
      for (int line = 0; line < 3; line += 2) {
        const Box ink = InkBox(mask, 0, line * bandHeight, w, (line + 1) * bandHeight);
        ASSERT_GT(ink.Width(), 0);
        ASSERT_LT(ink.Width(), w / 2);
        const int slack = 4;  // side bearings of the glyphs
        if (alignment == 0) {
          EXPECT_LE(ink.left, slack) << text;
        } else if (alignment == 2) {
          EXPECT_GE(ink.right, w - slack) << text;
        } else {
          EXPECT_NEAR(ink.left + ink.right, w, slack) << text << " line " << line;
        }
      }
    }
  }
}

TEST(OverlayMask, TabsAreNotExpanded) {
  CImageEx tab, space;
  RenderOverlayMask(tab, "a\tb", Font("IPAGothic"), 0, false, 0);
  RenderOverlayMask(space, "a b", Font("IPAGothic"), 0, false, 0);
  EXPECT_EQ(tab.GetWidth(), space.GetWidth());
}

// One ampersand underlines the next character without being drawn; two draw one.
TEST(OverlayMask, AmpersandIsAPrefixMark) {
  const FontDesc font = Font("IPAGothic");
  CImageEx plain, marked, doubled, ampersand;
  RenderOverlayMask(plain, "ab", font, 0, false, 0);
  RenderOverlayMask(marked, "a&b", font, 0, false, 0);
  RenderOverlayMask(doubled, "a&&b", font, 0, false, 0);
  RenderOverlayMask(ampersand, "&&", font, 0, false, 0);
  ASSERT_FALSE(plain.IsNull());
  EXPECT_EQ(marked.GetWidth(), plain.GetWidth());
  EXPECT_EQ(marked.GetHeight(), plain.GetHeight());
  const int half = plain.GetWidth() / 2;  // the half-width 'a' of a 27-pixel font: 13 or 14 pixels
  const int h = plain.GetHeight();
  // Under 'a' nothing changes; under 'b' a line appears below the baseline.
  EXPECT_EQ(InkCount(marked, 0, 0, half - 1, h), InkCount(plain, 0, 0, half - 1, h));
  const Box plainB = InkBox(plain, half, 0, plain.GetWidth(), h);
  const Box markedB = InkBox(marked, half, 0, marked.GetWidth(), h);
  EXPECT_GT(markedB.bottom, plainB.bottom);
  EXPECT_GT(markedB.Width(), plainB.Width());

  ASSERT_FALSE(ampersand.IsNull());
  EXPECT_GT(InkCount(ampersand, 0, 0, ampersand.GetWidth(), ampersand.GetHeight()), 0);
  EXPECT_EQ(doubled.GetWidth(), plain.GetWidth() + ampersand.GetWidth());
  // No underline anywhere: the doubled form reaches no lower than the plain text.
  EXPECT_LE(InkBox(doubled).bottom, InkBox(plain).bottom + 1);
}

// The sideways face lays the text as a column: size swapped, lines right to left, reading downward.
TEST(OverlayMask, AtFaceGivesColumnsReadingTopToBottom) {
  for (const char* text : {"日本語のテキスト", "写真&立て\r\n一二", "a&&b 一"}) {
    CImageEx across, down;
    RenderOverlayMask(across, text, Font("ＭＳ 明朝"), 0, false, 0);
    RenderOverlayMask(down, text, Font("@ＭＳ 明朝"), 0, true, 0);
    ASSERT_FALSE(down.IsNull());
    EXPECT_EQ(down.GetWidth(), across.GetHeight()) << text;
    EXPECT_EQ(down.GetHeight(), across.GetWidth()) << text;
  }

  // First line "一Ｌ" on the right, the shorter second line "日" on the left, both from the top.
  CImageEx mask;
  RenderOverlayMask(mask, "一Ｌ\r\n日", Font("@ＭＳ 明朝"), 0, true, 0);
  ASSERT_FALSE(mask.IsNull());
  const int column = mask.GetWidth() / 2;
  const int em = 27;
  ASSERT_EQ(mask.GetHeight(), 2 * em);
  const Box right = InkBox(mask, column, 0, mask.GetWidth(), mask.GetHeight());
  const Box left = InkBox(mask, 0, 0, column, mask.GetHeight());
  EXPECT_GT(right.bottom, em);  // two characters
  EXPECT_LE(left.bottom, em);   // one character at the top
  // "一" stands upright: a flat stroke in the top cell.
  const Box one = InkBox(mask, column, 0, mask.GetWidth(), em);
  EXPECT_GT(one.Width(), 3 * one.Height());
  // "Ｌ" stands upright, not upside down: its ink gathers at the left and the bottom.
  const Box ell = InkBox(mask, column, em, mask.GetWidth(), 2 * em);
  const int midX = (ell.left + ell.right) / 2, midY = (ell.top + ell.bottom) / 2;
  EXPECT_GT(InkCount(mask, ell.left, midY, midX, ell.bottom), 3 * InkCount(mask, midX, ell.top, ell.right, midY));
}

// In a column, ideographs, kana and full-width symbols stand upright while brackets, the long
// vowel mark and the full-width colon lie along the line, as in Japanese vertical print.
TEST(OverlayMask, ColumnsTurnOnlyTheCharactersThatLieAlongTheLine) {
  struct Case {
    const char* text;
    bool tall;  // the ink of the one character in its column is half again as tall as wide
  } const cases[] = {
      {"一", false},  // a flat stroke stays flat
      {"ー", true},   // the long vowel mark runs down the column
      {"（", false},  // the bracket opens downward, above the text it encloses
      {"「", false},
      {"：", false},  // the colon's dots side by side
      {"§", true},    // a full-width symbol stands
  };
  for (const Case& c : cases) {
    CImageEx mask;
    RenderOverlayMask(mask, c.text, Font("@ＭＳ 明朝"), 0, true, 0);
    ASSERT_FALSE(mask.IsNull()) << c.text;
    const Box ink = InkBox(mask);
    if (c.tall) {
      EXPECT_GT(2 * ink.Height(), 3 * ink.Width()) << c.text;
    } else {
      EXPECT_GT(2 * ink.Width(), 3 * ink.Height()) << c.text;
    }
  }

  // Kana stand upright too: "し" keeps its ink at the left and the bottom.
  CImageEx kana;
  RenderOverlayMask(kana, "し", Font("@ＭＳ 明朝"), 0, true, 0);
  ASSERT_FALSE(kana.IsNull());
  const Box shi = InkBox(kana);
  const int midX = (shi.left + shi.right) / 2, midY = (shi.top + shi.bottom) / 2;
  EXPECT_GT(InkCount(kana, shi.left, midY, midX, shi.bottom),
            3 * InkCount(kana, midX, shi.top, shi.right, midY));
}

// Japanese text comes out in a CJK font: full-width advances and distinct glyphs, not boxes.
TEST(OverlayMask, JapaneseMemoUsesRealGlyphs) {
  for (const char* face : {"ＭＳ Ｐゴシック", "ＭＳ 明朝", "MS Gothic", "SomeMissingFace"}) {
    OverlayState state;
    const std::string memo = "日本語";
    SetMemoOverlay(-1, state, &memo, Font(face, -21), 0, false, 2);
    const CImageEx& mask = state.MemoMask;
    ASSERT_FALSE(mask.IsNull()) << face;
    EXPECT_NEAR(mask.GetWidth() - 8, 3 * 21, 2) << face;
    std::vector<std::vector<int>> profiles;
    for (int g = 0; g < 3; ++g) {
      std::vector<int> columns;
      for (int x = 4 + g * 21; x < 4 + (g + 1) * 21; ++x) columns.push_back(InkCount(mask, x, 0, x + 1, mask.GetHeight()));
      EXPECT_GT(*std::max_element(columns.begin(), columns.end()), 5) << face;
      profiles.push_back(columns);
    }
    EXPECT_NE(profiles[0], profiles[1]) << face;
    EXPECT_NE(profiles[1], profiles[2]) << face;
    EXPECT_NE(profiles[0], profiles[2]) << face;
  }
}

TEST(OverlayMask, EmptyTextLeavesNoMask) {
  CImageEx mask;
  ASSERT_TRUE(mask.Create(8, 4, 4, false));
  RenderOverlayMask(mask, "", Font("ＭＳ 明朝"), 0, false, 4);
  EXPECT_TRUE(mask.IsNull());
  RenderOverlayMask(mask, "\r\n", Font("ＭＳ 明朝"), 0, true, 0);
  EXPECT_TRUE(mask.IsNull());
}

// Sizes and weights from outside (settings files) never break the renderer.
TEST(OverlayMask, OddFontValuesStillRender) {
  struct Case {
    int height, weight;
  };
  const Case cases[] = {{0, 400}, {27, 400}, {-1, 0}, {INT32_MIN, 5000}};
  for (const Case& c : cases) {
    FontDesc font = Font("ＭＳ 明朝", c.height);
    font.weight = c.weight;
    CImageEx mask;
    RenderOverlayMask(mask, "ab", font, 7, false, -3);
    EXPECT_FALSE(mask.IsNull()) << c.height;
  }
}

}  // namespace
