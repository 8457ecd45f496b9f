// Dates and positions kept only in XMP count as the picture's own; invalid dates are never
// passed on into saved files.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/temp_dir.h"
#include "platform/codecs.h"

namespace {

const std::string kData = VELLORA_CORPUS "/metadata/";

TEST(XmpDates, DateAndPositionFromXmp) {
  const struct {
    const char* file;
    const char* date;
    const char* subSec;
    const char* offset;
    bool gps;
  } cases[] = {
      {"xmp_date_gps.jpg", "2021:07:15 10:20:30", "25", "+09:00", true},
      {"xmp_photoshop_date.jpg", "2019:05:04 00:00:00", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodeResult r = DecodePicture(kData + c.file, 0);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.metadata.dateTimeOriginal, c.date);
    EXPECT_EQ(r.metadata.subSecTimeOriginal, c.subSec);
    EXPECT_EQ(r.metadata.offsetTimeOriginal, c.offset);
    EXPECT_EQ(!r.metadata.gps.empty(), c.gps);
    EXPECT_TRUE(DateTakenSeconds(r.metadata).has_value());
  }
  // 2021-07-15 10:20:30 at +09:00 is 01:20:30 UTC.
  EXPECT_EQ(*DateTakenSeconds(ReadPictureMetadata(kData + "xmp_date_gps.jpg")), 1626312030);
}

// Written into a saved JPEG: the date as EXIF, the position only when it is kept, and neither
// invalid date at all (the camera make still).
TEST(XmpDates, SavedFilesGetValidDatesOnly) {
  const struct {
    const char* file;
    bool keepGps;
    const char* date;
    bool gps;
  } cases[] = {
      {"xmp_date_gps.jpg", false, "2021:07:15 10:20:30", false},
      {"xmp_date_gps.jpg", true, "2021:07:15 10:20:30", true},
      {"exif_zero_date.jpg", false, "", false},
      {"exif_month13.jpg", false, "", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.keepGps ? " keeping the position" : ""));
    DecodeResult r = DecodePicture(kData + c.file, 0);
    ASSERT_TRUE(r.Ok());
    OutputMetadata out;
    out.source = r.metadata;
    out.keepGps = c.keepGps;
    const std::string path = dir / "saved.jpg";
    std::string why;
    ASSERT_TRUE(EncodePictureFile(path, "jpeg", *r.picture.block, false, out, &why)) << why;
    const PictureMetadata back = ReadPictureMetadata(path);
    EXPECT_EQ(back.dateTimeOriginal, c.date);
    EXPECT_EQ(!back.gps.empty(), c.gps);
    if (std::string(c.file).starts_with("exif_")) {
      EXPECT_EQ(back.make, "Test");
      EXPECT_TRUE(back.subSecTimeOriginal.empty());
    }
  }
}

}  // namespace
