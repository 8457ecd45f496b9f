// Saved pictures carry the source's date taken, camera and (only when asked) position, read back
// with exiftool; the file time follows the date taken when asked; captions name each picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "batch/batch_runner.h"
#include "output/save_road.h"
#include "fixtures/temp_dir.h"
#include "platform/text_draw.h"

namespace {

const std::string kData = std::string(VELLORA_SOURCE_DIR) + "/tests/data/";

bool HaveExiftool() { return std::system("command -v exiftool >/dev/null 2>&1") == 0; }

// The tag's value as exiftool prints it (-s3), empty when the file has none.
std::string Exif(const std::string& file, const std::string& tag) {
  const std::string command = "exiftool -q -s3 -" + tag + " '" + file + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct Expected {
  const char* source;
  const char* dateTimeOriginal;
  const char* subSec;
  const char* offset;
  const char* dateTime;
  const char* make;
  const char* model;
  bool gps;
  long long takenUtc;  // the date taken in seconds since 1970
};

TEST(SavedMetadata, FieldsReadBackWithExiftool) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is not installed";
  ASSERT_TRUE(EnsureGuiApplication());
  const Expected sources[] = {
      {"flower_exif.jpg", "2003:12:14 12:01:44", "250", "+09:00", "2004:01:02 03:04:05", "Canon",
       "Canon PowerShot S40", true, 1071370904},
      {"flower_rotated.heic", "2003:12:14 12:01:44", "250", "+09:00", "2003:12:14 12:01:44", "Canon",
       "Canon PowerShot S40", false, 1071370904},
  };
  TempDir dir;
  for (const char* ext : {".jpg", ".png", ".webp", ".tif"}) {
    for (const Expected& e : sources) {
      for (const bool keepGps : {false, true}) {
        SCOPED_TRACE(std::string(e.source) + " to " + ext + (keepGps ? " keeping GPS" : ""));
        Settings s;
        s.TextVisible = s.MemoVisible = false;
        s.SaveExt = ext;
        s.KeepGps = keepGps;
        s.DateAsMtime = keepGps;
        OverlayState overlays;
        BatchItem item;
        item.input = kData + e.source;
        item.output = dir / (std::string("out") + (keepGps ? "_gps" : "") + ext);
        ConvertOne(item, 0, s, overlays);
        ASSERT_TRUE(item.ok) << item.error;
        EXPECT_EQ(Exif(item.output, "DateTimeOriginal"), e.dateTimeOriginal);
        EXPECT_EQ(Exif(item.output, "SubSecTimeOriginal"), e.subSec);
        EXPECT_EQ(Exif(item.output, "OffsetTimeOriginal"), e.offset);
        EXPECT_EQ(Exif(item.output, "ModifyDate"), e.dateTime);
        EXPECT_EQ(Exif(item.output, "Make"), e.make);
        EXPECT_EQ(Exif(item.output, "Model"), e.model);
        EXPECT_EQ(Exif(item.output, "Orientation#"), "1");
        EXPECT_EQ(Exif(item.output, "ThumbnailLength"), "");
        EXPECT_EQ(!Exif(item.output, "GPSLatitude").empty(), keepGps && e.gps);
        struct stat st {};
        ASSERT_EQ(::stat(item.output.c_str(), &st), 0);
        if (keepGps) EXPECT_EQ(static_cast<long long>(st.st_mtime), e.takenUtc);
        else EXPECT_NE(static_cast<long long>(st.st_mtime), e.takenUtc);
        // The pixels are still a picture of the right size.
        CImageEx back;
        ASSERT_TRUE(back.Load(item.output));
        EXPECT_LT(back.GetWidth(), back.GetHeight()) << "both sources stand upright";
      }
    }
  }
}

// Sources without EXIF and formats that carry none are written as before.
TEST(SavedMetadata, NothingToKeep) {
  ASSERT_TRUE(EnsureGuiApplication());
  TempDir dir;
  for (const char* ext : {".jpg", ".bmp", ".gif"}) {
    for (const char* source : {"adobergb.heic", "flower_exif.jpg"}) {
      SCOPED_TRACE(std::string(source) + " to " + ext);
      Settings s;
      s.TextVisible = s.MemoVisible = false;
      s.SaveExt = ext;
      s.DateAsMtime = true;
      OverlayState overlays;
      BatchItem item;
      item.input = kData + source;
      item.output = dir / (std::string(source) + ext);
      ConvertOne(item, 0, s, overlays);
      ASSERT_TRUE(item.ok) << item.error;
      if (HaveExiftool() && std::string(source) == "adobergb.heic") {
        EXPECT_EQ(Exif(item.output, "Make"), "");
      }
    }
  }
}

// {name} makes each picture's caption its own: two pictures with the same text differ.
TEST(SavedMetadata, CaptionsArePerPicture) {
  ASSERT_TRUE(EnsureGuiApplication());
  TempDir dir;
  Settings s;
  s.SaveExt = ".png";
  s.TextVisible = true;
  s.TextString = "{date} {name}";
  s.TextSize = -40;
  s.TextColor = 0x0000FF;
  OverlayState overlays;
  OverlaysFor(s, CaptionValues{}, overlays);
  CImageEx pictures[2];
  const char* inputs[2] = {"flower.heic", "flower_grid.heic"};
  for (int i = 0; i < 2; ++i) {
    BatchItem item;
    item.input = kData + inputs[i];
    item.output = dir / (std::to_string(i) + ".png");
    ConvertOne(item, 0, s, overlays);
    ASSERT_TRUE(item.ok) << item.error;
    ASSERT_TRUE(pictures[i].Load(item.output));
  }
  // The mask of the literal text would be the same on both; the expanded names differ in length.
  int red[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    pictures[i].ConvertTo32Bit();
    for (int y = 0; y < pictures[i].GetHeight(); ++y)
      for (int x = 0; x < pictures[i].GetWidth(); ++x) {
        const uint8_t* p = pictures[i].GetPixelAddress(x, y);
        if (p[2] == 255 && p[1] == 0 && p[0] == 0) ++red[i];
      }
  }
  EXPECT_GT(red[0], 0);
  EXPECT_GT(red[1], red[0]) << "flower_grid is the longer name";
}

}  // namespace
