// Tests of the picture information text.
#include "files/info_text.h"

#include <gtest/gtest.h>

namespace {

// Compares the text of ComposeInfoText with the exact layout, and the dates of DateTakenText with
// their shown form. Each section is a label, a blank line and a value indented by two spaces, with
// a blank line before the next label. The caller passes the date as finished text, so
// DateTakenText runs first and its result goes in with a flag that selects the label.
TEST(InfoText, JpegWithProfileGivesTheWholeLayout) {
  EXPECT_EQ(ComposeInfoText("/photos/trip.2019/beach.jpg", 24, false, true, 900, 600, "2019/08/01 17:45"),
            "ファイル名\n\n  beach\n\nフォーマット\n\n  JPEG  24 bit\n\nカラー\n\n   プロファイル\n\n"
            "サイズ\n\n  900 x 600\n\n作成日時\n\n  2019/08/01 17:45");
}

TEST(InfoText, FormatAndColourLines) {
  // The format name follows the extension in either case, and an extension without a name leaves
  // just the depth. The colour text starts with a space unless the picture is indexed, so that
  // line shows three spaces after the indent is added.
  struct Case {
    const char* path;
    int bits;
    bool indexed;
    bool profile;
    const char* name;
    const char* format;
    const char* colour;
  } cases[] = {
      {"/p/anim.gif", 8, true, false, "anim", "GIF  8 bit", "インデックス sRGB"},
      {"/p/fax.TIF", 1, true, false, "fax", "TIFF  1 bit", "インデックス sRGB"},
      {"/p/alpha.png", 32, false, false, "alpha", "PNG  32 bit", " sRGB"},
      {"/p/old.Bmp", 4, true, false, "old", "BMP  4 bit", "インデックス sRGB"},
      {"/p/legacy.dib", 24, false, false, "legacy", "  24 bit", " sRGB"},
      {"/p/%s%d.ico", 32, false, false, "%s%d", "  32 bit", " sRGB"},
      {"/p/noext", 24, false, false, "noext", "  24 bit", " sRGB"},
      {"/p/still.jxl", 24, false, true, "still", "JPEG XL  24 bit", " プロファイル"},
  };
  for (const Case& c : cases) {
    const std::string text = ComposeInfoText(c.path, c.bits, c.indexed, c.profile, 10, 20, "2000/01/01 00:00");
    const std::string expected = std::string("ファイル名\n\n  ") + c.name + "\n\nフォーマット\n\n  " + c.format +
                                 "\n\nカラー\n\n  " + c.colour + "\n\nサイズ\n\n  10 x 20\n\n作成日時\n\n  2000/01/01 00:00";
    EXPECT_EQ(text, expected) << c.path;
  }
}

TEST(InfoText, VanishedFileKeepsTheRestWithAnEmptyDateLine) {
  const std::string text = ComposeInfoText("/gone/x.jpeg", 24, false, false, 640, 480, "");
  // Compares only the tail: the label and the indent stay even when no date follows.
  EXPECT_EQ(text.substr(text.size() - std::string("作成日時\n\n  ").size()), "作成日時\n\n  ");
  EXPECT_NE(text.find("  640 x 480\n"), std::string::npos);
}

// A picture that tells when it was taken shows that date, under its own label; one that tells
// none, or an invalid one, the file's.
TEST(InfoText, DateTakenReplacesTheFileDate) {
  // Both separators are accepted and the seconds are dropped. Zeros, a month of 13 and an empty
  // field all give an empty text.
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"2021:07:15 10:20:30", "2021/07/15 10:20"}, {"2019-05-04 00:00:00", "2019/05/04 00:00"},
               {"0000:00:00 00:00:00", ""}, {"2020:13:01 10:00:00", ""}, {"", ""}};
  for (const auto& c : cases) {
    PictureMetadata m;
    m.dateTimeOriginal = c.stored;
    EXPECT_EQ(DateTakenText(m), c.shown) << c.stored;
  }
  // The last argument, left out in the calls above, changes the label from file date to date
  // taken.
  const std::string text = ComposeInfoText("/p/a.jpg", 24, false, false, 10, 20, "2021/07/15 10:20", true);
  EXPECT_EQ(text.substr(text.size() - std::string("撮影日時\n\n  2021/07/15 10:20").size()), "撮影日時\n\n  2021/07/15 10:20");
}

}  // namespace
