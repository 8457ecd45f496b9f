// The batch tool's look-0 shortcut (no analysis maps) writes the very file that a full load writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "batch/batch_runner.h"
#include "output/save_road.h"
#include "output/output_picture.h"
#include "base/random.h"
#include "platform/text_draw.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kFlower = std::string(VELLORA_CORPUS) + "/photo/flower.jpg";  // 480 x 360

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ConvertOne's steps with the maps built, as the program's own load builds them.
void WriteWithMaps(const std::string& input, const Settings& s, const OverlayState& overlays, const std::string& out) {
  CRandom random;
  CVelloraImg engine(random);
  engine.TakeOverlays(overlays);
  // Were the flag already set, both files would come from the shortcut and their equality would
  // prove nothing. A failed ASSERT leaves only this helper; the test body carries on with the
  // failure recorded.
  ASSERT_FALSE(engine.SkipAnalysisMaps);
  ASSERT_TRUE(engine.LoadPicture(input, WorkSizeFor(s)));
  ASSERT_FALSE(engine.DetailMap.IsNull());
  const PreviewGeometry g =
      ComputePreviewGeometry(engine.WorkWidth, engine.WorkHeight, s.Width, s.Height, kDefaultPreviewBox, s.Clip);
  const OutputParams p = OutputParamsFor(s, 0, g.cropWidth, g.cropHeight);
  CImageEx picture;
  ASSERT_TRUE(ComposeOutputPicture(engine, p, picture));
  // The metadata goes in too, because the comparison covers the whole file and not just its
  // pixels.
  ASSERT_TRUE(picture.Save(out, OutputMetadataFor(s, engine.Metadata)));
}

struct Look0Case {
  const char* ext;
  int width, height;
  bool clip, transparent;
  int frame;
};

TEST(Look0FastPath, WritesTheSameFileAsAFullLoad) {
  ASSERT_TRUE(EnsureGuiApplication());
  TempDir temp;
  const fs::path dir = temp.Path();
  // The source is 4:3, as are 640x480 and 800x600. 1024x600 (about 1.71) and 333x500 (about 0.67)
  // are not, so the clipped cases include shapes wider and narrower than the source.
  const Look0Case cases[] = {
      {".jpg", 640, 480, true, false, 0},  {".jpg", 800, 600, false, false, 2}, {".png", 640, 480, false, true, 4},
      {".png", 1024, 600, true, false, 1}, {".png", 333, 500, true, true, 3},
  };
  for (const Look0Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ext << " " << c.width << "x" << c.height << (c.clip ? " clip" : " fit")
                                    << " frame " << c.frame);
    Settings s;
    s.TextVisible = s.MemoVisible = false;
    s.SaveExt = c.ext;
    s.Width = c.width;
    s.Height = c.height;
    s.Clip = c.clip;
    s.Transparent = c.transparent;
    s.Border = c.frame;
    s.Color = 0x204060;
    OverlayState overlays;
    // Built once per case and handed to both roads, so a difference cannot come from the overlays.
    OverlaysFor(s, CaptionValues{}, overlays);

    const std::string full = (dir / (std::string("full") + c.ext)).string();
    WriteWithMaps(kFlower, s, overlays, full);
    BatchItem item;
    item.input = kFlower;
    item.output = (dir / (std::string("batch") + c.ext)).string();
    ConvertOne(item, 0, s, overlays);
    ASSERT_TRUE(item.ok) << item.error;
    const std::string want = Bytes(full);
    // Two unreadable files would both read as empty and compare equal.
    ASSERT_FALSE(want.empty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
    EXPECT_TRUE(want == Bytes(item.output));
  }
}

}  // namespace
