// The font description built from settings, its style bits and its button text.
#include <gtest/gtest.h>

#include <string>

#include "overlay/overlay.h"

namespace {

TEST(FontDesc, FromSettingsTakesHeightStyleBitsAndCutsTheFaceAt31Characters) {
  const FontDesc plain = FontDescFromSettings("ＭＳ 明朝", -27, 0);
  EXPECT_EQ(plain.height, -27);
  EXPECT_EQ(plain.weight, 400);
  EXPECT_FALSE(plain.italic || plain.underline || plain.strikeOut);
  EXPECT_EQ(plain.faceName, "ＭＳ 明朝");

  struct Case {
    int style, weight;
    bool italic, underline, strikeOut;
  };
  // The bits are independent: 8 gives weight 700, 4 italic, 2 underline and 1 strike-out. 15 is
  // their sum, so it must set all four at once.
  const Case cases[] = {{8, 700, false, false, false}, {4, 400, true, false, false}, {2, 400, false, true, false},
                        {1, 400, false, false, true},  {15, 700, true, true, true}};
  for (const Case& c : cases) {
    const FontDesc f = FontDescFromSettings("x", -21, c.style);
    EXPECT_EQ(f.weight, c.weight) << c.style;
    EXPECT_EQ(f.italic, c.italic) << c.style;
    EXPECT_EQ(f.underline, c.underline) << c.style;
    EXPECT_EQ(f.strikeOut, c.strikeOut) << c.style;
    // The way back must give the same number, or a saved style would change on each load and save.
    EXPECT_EQ(StyleBitsFromFontDesc(f), c.style);
  }

  std::string longFace;
  for (int i = 0; i < 40; ++i) longFace += "明";
  // Each "明" is three bytes in UTF-8, so the cut keeps 93 of 120 bytes. Cutting at 31 bytes would
  // split the eleventh character.
  EXPECT_EQ(FontDescFromSettings(longFace, -27, 0).faceName.size(), 31u * 3);  // characters, not bytes
  const std::string ascii(40, 'a');
  EXPECT_EQ(FontDescFromSettings(ascii, -27, 0).faceName, std::string(31, 'a'));
}

// Weights from the font chooser are stored as a bold bit and come back as 400 or 700.
TEST(FontDesc, ChooserWeightsRoundTripThroughTheStyleBits) {
  struct Case {
    int weight, storedBits, weightBack;
  };
  // The bold bit starts just above 500: 500 stores 0 and returns as 400, 501 stores 8 and returns
  // as 700.
  const Case cases[] = {{600, 8, 700}, {300, 0, 400}, {500, 0, 400}, {501, 8, 700}, {900, 8, 700}};
  for (const Case& c : cases) {
    FontDesc f = FontDescFromSettings("ＭＳ 明朝", -27, 0);
    f.weight = c.weight;
    const int bits = StyleBitsFromFontDesc(f);
    EXPECT_EQ(bits, c.storedBits) << c.weight;
    EXPECT_EQ(FontDescFromSettings(f.faceName, f.height, bits).weight, c.weightBack) << c.weight;
  }
}

TEST(FontDesc, DescriptionText) {
  struct Case {
    const char* face;
    int height, weight;
    bool italic;
    int dpi;
    const char* expected;
  };
  // Points are (dpi / 2 - height * 72) / dpi in whole numbers: -27 at 96 dpi gives (48 + 1944) /
  // 96 = 20.75, shown as 20. 標準 needs weight 400 without italic, and 太字 needs 700. Weights 300 and
  // 600 show no word, and the spaces around an empty word stay.
  const Case cases[] = {
      {"ＭＳ 明朝", -27, 400, false, 96, "ＭＳ 明朝  標準   20 pt"},
      {"ＭＳ Ｐゴシック", -21, 400, false, 96, "ＭＳ Ｐゴシック  標準   16 pt"},
      {"ＭＳ 明朝", -27, 700, true, 96, "ＭＳ 明朝  太字 斜字  20 pt"},
      {"ＭＳ 明朝", -27, 400, true, 96, "ＭＳ 明朝   斜字  20 pt"},
      {"ＭＳ 明朝", -27, 700, false, 96, "ＭＳ 明朝  太字   20 pt"},
      {"ＭＳ 明朝", -27, 600, false, 96, "ＭＳ 明朝     20 pt"},
      {"ＭＳ 明朝", -27, 300, false, 96, "ＭＳ 明朝     20 pt"},
      {"@ＭＳ 明朝", -27, 400, false, 120, "@ＭＳ 明朝  標準   16 pt"},  // (60 + 1944) / 120
      {"a", 27, 400, false, 96, "a  標準   -19 pt"},                    // -19.75 truncates toward zero
      {"a", -27, 400, false, 0, "a  標準   20 pt"},                     // no resolution: 96 dpi
  };
  for (const Case& c : cases) {
    // The fields are set directly because weights such as 300 and 600 do not survive the style
    // bits.
    FontDesc f;
    f.faceName = c.face;
    f.height = c.height;
    f.weight = c.weight;
    f.italic = c.italic;
    EXPECT_EQ(FormatFontDescription(f, c.dpi), c.expected);
  }
}

}  // namespace
