// Caption placeholders: what each stands for, braces, and the date's fallback to the file date.
#include <gtest/gtest.h>

#include "output/caption.h"
#include "output/settings.h"

namespace {

// Checks the two steps by which a caption gets its text: one turns a picture's path, metadata and
// file date into a set of values, the other puts those values into the caption's placeholders. The
// first test fills the values by hand, so the expansion is checked apart from the way they are
// derived.
TEST(Caption, Placeholders) {
  CaptionValues v;
  v.date = "2003/12/14";
  v.dateTime = "2003/12/14 12:01";
  v.year = "2003";
  v.name = "flower";
  v.folder = "holiday";
  const struct {
    const char* text;
    const char* expanded;
    // True in just the rows where the expansion changes the text, so {{date}} counts although only
    // its doubled braces collapse and no value goes in.
    bool placeholders;
  } cases[] = {
      {"{date}", "2003/12/14", true},
      {"{datetime} {year}", "2003/12/14 12:01 2003", true},
      {"{name} in {folder}", "flower in holiday", true},
      {"{{date}}", "{date}", true},
      {"{{{name}}}", "{flower}", true},
      {"{unknown} {", "{unknown} {", false},
      {"a } b {", "a } b {", false},
      {"no braces", "no braces", false},
      {"{DATE}", "{DATE}", false},
      {"", "", false},
      {"撮影 {date}\r\n{name}", "撮影 2003/12/14\r\nflower", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExpandCaption(c.text, v), c.expanded);
    EXPECT_EQ(HasCaptionPlaceholders(c.text), c.placeholders);
  }
}

// Placeholders for long names must not multiply a caption without bound: the filled-in caption
// keeps the bound of a typed one, in whole characters.
TEST(Caption, FilledInCaptionsAreBounded) {
  CaptionValues v;
  v.name = std::string(200, 'n') + "名前";
  v.folder = std::string(255, 'f');
  std::string text;
  while (text.size() + 14 <= kMaxOverlayText) text += "{folder}{name}";
  const std::string expanded = ExpandCaption(text, v);
  size_t characters = 0;
  for (unsigned char c : expanded) characters += (c & 0xC0) != 0x80;
  EXPECT_EQ(characters, kMaxOverlayText);
  EXPECT_EQ(expanded.substr(0, 255), v.folder);
}

TEST(Caption, ValuesOfAPicture) {
  PictureMetadata taken;
  taken.dateTimeOriginal = "2015:04:10 20:12:23";
  const struct {
    const char* path;
    PictureMetadata metadata;
    // The date taken loses its seconds, 20:12:23 giving 20:12. With neither a date taken nor a
    // file date, date, dateTime and year stay empty.
    const char* fileDate;
    const char* date;
    const char* dateTime;
    const char* year;
    const char* name;
    const char* folder;
  } cases[] = {
      {"/photos/holiday/IMG_0001.HEIC", taken, "2020/01/02 03:04", "2015/04/10", "2015/04/10 20:12", "2015", "IMG_0001",
       "holiday"},
      // Without a date taken (or with a broken one) the file date stands in.
      {"/photos/holiday/scan.png", PictureMetadata{}, "2020/01/02 03:04", "2020/01/02", "2020/01/02 03:04", "2020",
       "scan", "holiday"},
      {"/photos/x/broken.jpg", PictureMetadata{"2015:13:40 99:00:00", "", "", "", "", "", {}}, "2021/05/06 07:08",
       "2021/05/06", "2021/05/06 07:08", "2021", "broken", "x"},
      {"relative.jpg", PictureMetadata{}, "", "", "", "", "relative", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const CaptionValues v = CaptionValuesFor(c.path, c.metadata, c.fileDate);
    EXPECT_EQ(v.date, c.date);
    EXPECT_EQ(v.dateTime, c.dateTime);
    EXPECT_EQ(v.year, c.year);
    EXPECT_EQ(v.name, c.name);
    EXPECT_EQ(v.folder, c.folder);
  }
}

}  // namespace
