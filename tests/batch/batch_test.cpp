// Tests of the batch converter: same pixels as the program's save, sizes, transparency, names,
// bad inputs, usage errors and the information mode.
#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "output/settings.h"
#include "output/subject_crop.h"
#include "batch/batch_options.h"
#include "effects/looks.h"
#include "batch/batch_runner.h"
#include "output/save_road.h"
#include "output/output_picture.h"
#include "output/panel_save.h"
#include "image/image_ex.h"
#include "base/random.h"
#include "platform/codecs.h"
#include "platform/colour_service.h"
#include "platform/text_draw.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The next two paths are built from this string. Globals of one source file are initialised in the
// order they are written, so this one has to stay first.
const std::string kCorpus = VELLORA_CORPUS;
const std::string kFlower = kCorpus + "/photo/flower.jpg";          // 480 x 360
const std::string kPortrait = kCorpus + "/jpeg/portrait_2.jpg";     // 113 x 150

// Fixture shared by the tests of this file: input and output files live in a temporary folder that
// belongs to one test, so tests can reuse names such as "out" or "in" without meeting each other's
// files.
class Batch : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without the
    // application object.
    ASSERT_TRUE(EnsureGuiApplication());
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  TempDir temp_;
  // Members are initialised in declaration order, so temp_ has to stay above dir_, which takes its
  // path from it.
  const fs::path dir_{temp_.Path()};
};

// The colour of a pixel of a 24- or 32-bit picture, without alpha.
uint32_t ColourAt(const CImageEx& img, int x, int y) {
  // The bytes of a pixel lie in the order blue, green, red, so the result reads as 0xRRGGBB: the
  // bytes 10 20 30 (hex) give 0x302010. A fourth byte, if there is one, is left out.
  const auto* p = static_cast<const uint8_t*>(img.GetPixelAddress(x, y));
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

// Compares colours, not alpha, so a 24-bit file can be held against a 32-bit picture. A difference
// in size or an unsupported depth just returns false; a differing pixel also records a failure
// with its place. Callers therefore wrap the call in EXPECT_TRUE.
bool SamePixels(const CImageEx& a, const CImageEx& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  // ColourAt reads three bytes per pixel. An indexed picture of 8 bits or less would give palette
  // numbers and run past the end of the row, so it is refused here; callers widen it with
  // Ensure32Bit first.
  if ((a.GetBPP() != 24 && a.GetBPP() != 32) || (b.GetBPP() != 24 && b.GetBPP() != 32)) return false;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x) {
      const uint32_t pa = ColourAt(a, x, y), pb = ColourAt(b, x, y);
      if (pa != pb) {
        // std::hex comes after the coordinates in the stream, so those print in decimal and the
        // two colours in hex. The return below stops at the first difference, which keeps a wholly
        // different picture from flooding the log.
        ADD_FAILURE() << "first difference at (" << x << ", " << y << "): " << std::hex << pa << " vs " << pb;
        return false;
      }
    }
  return true;
}

// Starting settings for the tests, with both captions switched off whatever Settings itself starts
// with. A test that wants overlays turns them on and fills the strings.
Settings Defaults() {
  Settings s;
  s.TextVisible = s.MemoVisible = false;
  return s;
}

// The program's own sequence for one picture in a fresh run: load, show the preview, save.
void SaveAsTheProgramDoes(const std::string& input, int look, const Settings& s, const OverlayState& overlays,
                          CImageEx& out) {
  // A new engine and generator for each call, so no engine state of an earlier picture reaches
  // this one. The ASSERT lines below leave only this helper when they fail; the caller goes on
  // with whatever out holds then.
  CRandom random;
  CVelloraImg engine(random);
  engine.TakeOverlays(overlays);
  ASSERT_TRUE(engine.LoadPicture(input, WorkSizeFor(s)));
  // The geometry depends on the size of the working copy, which is known only once LoadPicture has
  // succeeded, so this cannot move above the load.
  const PreviewGeometry g =
      ComputePreviewGeometry(engine.WorkWidth, engine.WorkHeight, s.Width, s.Height, kDefaultPreviewBox, s.Clip);
  OutputParams p = OutputParamsFor(s, look, g.cropWidth, g.cropHeight);
  // The subject origin replaces the crop origin that OutputParamsFor chose, and only when the
  // frame crops; a fitted picture has no window to move. It must be settled before Render and
  // ComposeOutputPicture, since both are given p.cropX and p.cropY.
  if (s.Clip && s.SubjectCrop) {
    const CropOrigin o = SubjectCropOrigin(engine, g.cropWidth, g.cropHeight);
    p.cropX = o.x;
    p.cropY = o.y;
  }
  // The preview is rendered first, as in the program, and a null result counts as failure. The
  // preview and the saved picture get the same crop size and origin, so they show the same part of
  // the photo.
  ASSERT_NE(engine.Render({look, LookParamsFor(s), s.Border, g.previewWidth, g.previewHeight, g.cropWidth, g.cropHeight, p.cropX, p.cropY}),
            nullptr);
  ASSERT_TRUE(ComposeOutputPicture(engine, p, out));
}

// One combination of options for the comparison below. It is filled by position and the last three
// fields have defaults, so {2, true, 1, false, 2, false, true} means look 2, crop, frame 1, no
// overlays, rendering 2, no blur, subject crop.
struct SameAsProgramCase {
  int look;
  bool clip;
  int frame;
  bool overlays;
  int rendering = 0;  // a value of Rendering
  bool blur = false;
  bool subject = false;
};

// Adds the parameter to the Batch fixture, so the parameterised test keeps the temporary folder
// and the application check.
class BatchSameAsProgram : public Batch, public testing::WithParamInterface<SameAsProgramCase> {};

// Sends one set of settings and overlays down two roads: the program's own sequence, kept in
// memory, and ConvertOne, read back from its file. The output is PNG because it is lossless; a
// JPEG could not be compared pixel by pixel.
TEST_P(BatchSameAsProgram, WritesThePixelsTheProgramSaves) {
  const SameAsProgramCase c = GetParam();
  Settings s = Defaults();
  s.SaveExt = ".png";
  s.Clip = c.clip;
  s.Border = c.frame;
  s.Level = 2;
  s.Rendering = c.rendering;
  s.BlurMargin = c.blur;
  s.SubjectCrop = c.subject;
  // The subject crop's picture has its face at the left edge, where the centred window cuts it.
  const std::string input = c.subject ? kCorpus + "/subject/face_left_1200x600.jpg" : kFlower;
  if (c.overlays) {
    s.TextVisible = s.MemoVisible = true;
    s.TextString = "Vellora\r\n写真";
    s.MemoString = "memo";
    s.MemoFill = true;
    // The colour is stored as 0x00BBGGRR, so this is red C0, green 80, blue 30.
    s.Color = 0x3080C0;
  }
  OverlayState overlays;
  // Turns the caption settings into the overlay state both roads receive. It has to come after the
  // strings and flags above are set, or the overlays would not show them.
  OverlaysFor(s, CaptionValues{}, overlays);
  CImageEx expected;
  SaveAsTheProgramDoes(input, c.look, s, overlays, expected);

  BatchItem item;
  item.input = input;
  item.output = Path("out.png");
  ConvertOne(item, c.look, s, overlays);
  ASSERT_TRUE(item.ok) << item.error;
  CImageEx written;
  ASSERT_TRUE(written.Load(item.output));
  CImageEx expectedCopy;
  expectedCopy.CopyFrom(expected);
  // The file is opaque (no transparency asked for), so it is written and read back as RGB.
  ASSERT_EQ(written.GetBPP(), 24);
  EXPECT_TRUE(SamePixels(written, expectedCopy));
  // Equal pixels alone would also be found if both roads ignored the rendering setting. For a
  // rendering other than 0 the picture is therefore made again with rendering 0 and must differ
  // from the first.
  if (c.rendering != 0) {
    // And it is not the picture as specified.
    s.Rendering = 0;
    CImageEx plain;
    SaveAsTheProgramDoes(input, c.look, s, overlays, plain);
    bool differs = false;
    // Rows are compared as raw bytes, four per pixel, so this relies on the composed pictures
    // being 32-bit. The loop ends at the first row that differs, since one is enough.
    for (int y = 0; y < plain.GetHeight() && !differs; ++y)
      differs = std::memcmp(plain.Row(y), expected.Row(y), static_cast<size_t>(plain.GetWidth()) * 4) != 0;
    EXPECT_TRUE(differs);
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, BatchSameAsProgram,
                         testing::Values(SameAsProgramCase{0, false, 0, false}, SameAsProgramCase{2, true, 1, false},
                                         SameAsProgramCase{3, false, 4, true}, SameAsProgramCase{5, true, 2, true},
                                         SameAsProgramCase{2, true, 1, false, 2, false, true},
                                         SameAsProgramCase{4, false, 0, true, 2},
                                         SameAsProgramCase{3, true, 0, false, 1},
                                         SameAsProgramCase{4, false, 1, true, 1},
                                         SameAsProgramCase{0, false, 0, false, 0, true},
                                         SameAsProgramCase{2, false, 1, true, 0, true},
                                         SameAsProgramCase{0, true, 0, false, 0, false, true},
                                         SameAsProgramCase{3, true, 3, true, 0, false, true}),
                         [](const testing::TestParamInfo<SameAsProgramCase>& info) {
                           // GoogleTest needs a unique name of letters, digits and underscores for
                           // each case. {2, true, 1, false, 2, false, true} becomes
                           // look2CropFrame1ArtistSubject. A new field that tells two cases apart
                           // has to be added here too, or their names clash.
                           const SameAsProgramCase& c = info.param;
                           return "look" + std::to_string(c.look) + (c.clip ? "Crop" : "Fit") + "Frame" +
                                  std::to_string(c.frame) + (c.overlays ? "Overlays" : "") + (c.rendering == 1 ? "Vivid" : c.rendering == 2 ? "Artist" : "") +
                                  (c.blur ? "Blur" : "") + (c.subject ? "Subject" : "");
                         });

// The output must have the size of the frame whatever the mode, except that an upright picture
// turns it: the 113 x 150 portrait in a 640 x 480 frame gives a 480 x 640 file.
TEST_F(Batch, CropAndFitSizesAndMargins) {
  struct Case {
    std::string input;
    bool clip;
    int width, height;      // frame
    int outWidth, outHeight;  // file
    int marginRows;         // rows of background at the top in fit mode (-1: not checked)
  } cases[] = {
      {kFlower, true, 640, 480, 640, 480, -1},
      {kFlower, false, 800, 480, 800, 480, -1},   // 640 x 480 fitted into 800 x 480: margins left and right
      {kPortrait, false, 640, 480, 480, 640, -1},  // upright pictures turn the frame
      {kFlower, false, 800, 600, 800, 600, 0},
  };
  for (const Case& c : cases) {
    Settings s = Defaults();
    s.SaveExt = ".png";
    s.Clip = c.clip;
    s.Width = c.width;
    s.Height = c.height;
    s.Color = 0x0000FF;  // red
    OverlayState none;
    BatchItem item;
    item.input = c.input;
    item.output = Path("size.png");
    ConvertOne(item, 0, s, none);
    ASSERT_TRUE(item.ok) << item.error;
    CImageEx out;
    ASSERT_TRUE(out.Load(item.output));
    EXPECT_EQ(out.GetWidth(), c.outWidth) << c.input << " " << c.width << "x" << c.height;
    EXPECT_EQ(out.GetHeight(), c.outHeight);
    // Picks the one case with margins at the sides. The working copy is 640 wide in an 800 frame,
    // so (800 - 640) / 2 = 80 columns are left at each side, and column 10 lies well inside the
    // left one. The 800 x 600 frame has the picture's own 4:3 shape and leaves no margin.
    if (!c.clip && c.width == 800 && c.height == 480) {
      // The 640 x 480 working copy stands in the middle; 80 columns of red at each side.
      const uint8_t* p = out.GetPixelAddress(10, 240);
      EXPECT_EQ(p[2], 255);
      EXPECT_EQ(p[1], 0);
      EXPECT_EQ(p[0], 0);
    }
  }
}

// Covers both ends of the range, 16 and 8192, and a capital X between the numbers. The values just
// outside, 15 and 8193, are in UsageErrors. Nothing is converted, so a.jpg need not exist.
TEST_F(Batch, SizesUpTo8192AreAccepted) {
  for (const char* size : {"16x16", "8192x8192", "1920x1080", "1366X768"}) {
    const char* args[] = {"vellora-batch", "--size", size, "-o", "x", "a.jpg"};
    std::string error;
    auto parsed = ParseCommandLine(static_cast<int>(std::size(args)), args, error);
    ASSERT_TRUE(parsed) << size << ": " << error;
    // Parsing and applying are two steps that can each refuse an option and put the reason in
    // error, so an accepted size has to pass both.
    EXPECT_TRUE(ApplyOptions(*parsed, error)) << size << ": " << error;
  }
}

// Mean absolute Laplacian of the grey picture: the energy of its finest detail.
double DetailEnergy(const CImageEx& picture) {
  // The weights for red, green and blue add up to 256 (77 + 150 + 29), so the shift by 8 brings
  // the sum back to 0-255 and white stays 255.
  const auto grey = [&](int x, int y) {
    const uint8_t* p = picture.GetPixelAddress(x, y);
    return (p[2] * 77 + p[1] * 150 + p[0] * 29) >> 8;
  };
  // Each inner pixel is weighed against its four neighbours. A flat area adds 0; a lone pixel 10
  // levels brighter than its surroundings adds 40 for itself and 10 for each of the four around
  // it. The outermost rows and columns are left out because they lack a neighbour.
  double sum = 0;
  for (int y = 1; y + 1 < picture.GetHeight(); ++y)
    for (int x = 1; x + 1 < picture.GetWidth(); ++x)
      sum += std::abs(4 * grey(x, y) - grey(x - 1, y) - grey(x + 1, y) - grey(x, y - 1) - grey(x, y + 1));
  // The mean is taken over the inner pixels alone, so pictures of the same size compare fairly.
  // The picture has to be larger than 2 in both directions, or this would divide by zero.
  return sum / ((picture.GetWidth() - 2.0) * (picture.GetHeight() - 2.0));
}

// Renders a large frame through ConvertOne and compares its fine detail with the same frame
// enlarged from a small working copy. The size checks alone would not notice if the batch merely
// stretched a small render.
TEST_F(Batch, LargeFramesAreRenderedAtTheirOwnResolution) {
  const std::string photo = std::string(VELLORA_CORPUS) + "/jpeg/stone_2000x1072.jpg";
  // The oil look paints its finest dabs over part of the detail, so it gains less.
  const struct {
    int look;
    double gain;
  } cases[] = {{0, 1.8}, {2, 1.4}};
  for (const auto& [look, gain] : cases) {
    Settings s = Defaults();
    s.SaveExt = ".png";
    s.Clip = true;
    s.Width = 1920;
    s.Height = 1080;
    OverlayState none;
    BatchItem item;
    item.input = photo;
    item.output = Path("large_" + std::to_string(look) + ".png");
    ConvertOne(item, look, s, none);
    ASSERT_TRUE(item.ok) << item.error;
    CImageEx out;
    ASSERT_TRUE(out.Load(item.output));
    ASSERT_EQ(out.GetWidth(), 1920);
    ASSERT_EQ(out.GetHeight(), 1080);
    out.Ensure32Bit();
    // The same frame stretched from the 800-pixel working copy, as before frames had their own
    // resolution: the real render holds far more fine detail.
    CRandom random;
    CVelloraImg engine(random);
    // Loading at 800 forces the small working copy; ComposeAtWorkSize then renders at that size
    // and enlarges the result to the 1920 x 1080 frame.
    ASSERT_TRUE(engine.LoadPicture(photo, 800));
    const PreviewGeometry g =
        ComputePreviewGeometry(engine.WorkWidth, engine.WorkHeight, s.Width, s.Height, kDefaultPreviewBox, s.Clip);
    CImageEx upscaled;
    ASSERT_TRUE(ComposeAtWorkSize(engine, OutputParamsFor(s, look, g.cropWidth, g.cropHeight), upscaled));
    ASSERT_EQ(upscaled.GetWidth(), 1920);
    const double real = DetailEnergy(out), stretched = DetailEnergy(upscaled);
    // The margin is a factor, so it does not depend on how detailed the photo is: if the stretched
    // picture scored 2.0, look 0 would have to exceed 3.6 and look 2 would have to exceed 2.8.
    EXPECT_GT(real, gain * stretched) << "look " << look << ": " << real << " against " << stretched;
  }
}

// A large frame of look 0 is decoded straight to the part of the picture it shows, at its own
// size: the working copy is the frame. It shows what rendering the whole large copy and then its
// crop or fit shows, up to one resampling instead of two; a frame, overlays, an upright picture and
// margins keep their places.
TEST_F(Batch, LargeFramesDecodeOnlyWhatTheFrameShows) {
  const std::string photo = kCorpus + "/photo/iphone_hdr_NO.jpg";  // 3264 x 2448
  CImageEx landscape;
  ASSERT_TRUE(landscape.Load(photo));
  CImageEx upright;
  // Width and height are exchanged, because the picture made here is the landscape photo turned by
  // a quarter.
  ASSERT_TRUE(upright.Create(24, landscape.GetHeight(), landscape.GetWidth(), false));
  // A clockwise quarter turn: the pixel at (x, y) comes from column y of row height - 1 - x, so
  // the top left corner is filled from the bottom left corner of the photo. The offsets of 3 bytes
  // per pixel need both pictures to be 24-bit.
  for (int y = 0; y < upright.GetHeight(); ++y)
    for (int x = 0; x < upright.GetWidth(); ++x)
      std::memcpy(upright.Row(y) + 3 * x, landscape.Row(landscape.GetHeight() - 1 - x) + 3 * y, 3);
  const std::string portrait = Path("upright.jpg");
  ASSERT_TRUE(upright.Save(portrait));
  struct Case {
    std::string input;
    bool clip;
    int frame, width, height;
    bool overlays;
    bool upright;  // the picture stands upright: the frame turns
  };
  // A vector rather than an array, because the bitmap and EXIF cases are added further down, once
  // their files have been written.
  std::vector<Case> cases = {
      {photo, true, 0, 1920, 1080, false, false},   {photo, false, 2, 1920, 1080, false, false},
      {photo, true, 1, 2560, 1440, true, false},    {portrait, true, 0, 1920, 1080, false, true},
      {portrait, false, 0, 1600, 900, true, true},
  };
  // Other formats are decoded whole (here reduced by 2 for 1366 x 768) and narrowed after.
  const std::string bitmap = Path("photo.bmp");
  ASSERT_TRUE(landscape.Save(bitmap));
  cases.push_back({bitmap, true, 0, 1366, 768, false, false});
  cases.push_back({bitmap, false, 1, 1920, 1080, true, false});
  // Every EXIF orientation of a real photo (stored 1200 x 1800, orientation 6): the region is
  // taken from the stored rows and turned.
  std::ifstream in(kCorpus + "/photo/Landscape_6.jpg", std::ios::binary);
  std::string exif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The length 10 is given because the pattern contains zero bytes; built from the literal alone,
  // the string would end at the first of them, after two bytes. The last byte of the match, at tag
  // + 9, holds the orientation.
  const size_t tag = exif.find(std::string("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06", 10));
  ASSERT_NE(tag, std::string::npos);
  for (int o = 1; o <= 8; ++o) {
    // One byte is changed in the same buffer on each round, so the eight files differ in nothing
    // but their orientation.
    exif[tag + 9] = static_cast<char>(o);
    const std::string path = Path("orientation_" + std::to_string(o) + ".jpg");
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // flushed and closed before a decoder opens it.
    std::ofstream(path, std::ios::binary) << exif;
    // The photo is stored upright, 1200 x 1800. Orientations 1 to 4 keep the sides as stored, so
    // the frame turns to 810 x 1440; 5 to 8 swap them, and it stays 1440 x 810.
    cases.push_back({path, true, 0, 1440, 810, false, o < 5});
    // Fit mode is tried with one orientation that keeps the sides and one that swaps them.
    if (o == 3 || o == 6) cases.push_back({path, false, 0, 1440, 810, false, o < 5});
  }
  // Likeness of two pictures in decibels, higher meaning closer, taken over the three colour bytes
  // of 32-bit pixels with alpha skipped. Both must have the size of the first, which is why the
  // sizes are asserted before it is called.
  const auto psnr = [](const CImageEx& a, const CImageEx& b) {
    double sum = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
      for (int x = 0; x < a.GetWidth(); ++x)
        for (int c = 0; c < 3; ++c) {
          const double d = double(a.Row(y)[4 * x + c]) - b.Row(y)[4 * x + c];
          sum += d * d;
        }
    const double mse = sum / (3.0 * a.GetWidth() * a.GetHeight());
    // Identical pictures have a mean error of 0, which cannot be divided by; 99 stands in as a
    // value above any limit used here.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + (c.clip ? " crop" : " fit"));
    Settings s = Defaults();
    s.Clip = c.clip;
    s.Border = c.frame;
    s.Width = c.width;
    s.Height = c.height;
    if (c.overlays) {
      s.TextVisible = s.MemoVisible = true;
      s.TextString = "Vellora";
      s.MemoString = "memo";
    }
    OverlayState overlays;
    OverlaysFor(s, CaptionValues{}, overlays);
    // Both arrays are indexed by the bool of the loop below: 0 is the picture made from the whole
    // copy, 1 the one made from the planned region.
    CImageEx saved[2];
    int64_t workPixels[2] = {0, 0};
    for (const bool region : {false, true}) {
      CRandom random;
      CVelloraImg engine(random);
      engine.SkipAnalysisMaps = engine.OutputOnly = true;
      engine.DirectAbove = WorkSizeFor(s);
      // The region planner is the one thing that differs between the two rounds, and it is set
      // before LoadPicture so that the load can use it. Any difference between the saved pictures
      // then comes from it.
      if (region) engine.RegionPlan = OutputRegionPlanner(s, 0);
      ASSERT_TRUE(engine.LoadPicture(c.input, FrameWorkSize(s.Width, s.Height)));
      workPixels[region] = int64_t(engine.WorkWidth) * engine.WorkHeight;
      engine.TakeOverlays(overlays);
      ASSERT_TRUE(ComposeSaved(engine, PreviewedOutputParams(engine, s, 0), saved[region]));
    }
    // An upright picture turns the frame, so a 1920 x 1080 case must come out as 1080 x 1920.
    EXPECT_EQ(saved[1].GetWidth(), c.upright ? c.height : c.width);
    EXPECT_EQ(saved[1].GetHeight(), c.upright ? c.width : c.height);
    ASSERT_EQ(saved[1].GetWidth(), saved[0].GetWidth());
    ASSERT_EQ(saved[1].GetHeight(), saved[0].GetHeight());
    // At most rather than equal: in fit mode the margins belong to the saved picture but are not
    // part of the copy. The check after it makes sure that the whole copy really was larger, so
    // the region saved something.
    EXPECT_LE(workPixels[1], int64_t(saved[1].GetWidth()) * saved[1].GetHeight()) << "the copy is what the frame shows";
    EXPECT_GT(workPixels[0], workPixels[1]);
    // 38 dB is a mean squared error of about 10.3 (65025 / 10^3.8), or roughly 3 levels per
    // channel. That leaves room for the different resampling, while a picture shifted or turned
    // wrongly would normally fall far below it.
    EXPECT_GT(psnr(saved[0], saved[1]), 38.0);
  }
}

// Above the program's working size look 0 takes the decoded colours straight to the frame; below
// it every colour goes through Lab as it always has. Saturated colours show the difference: the
// Lab working format rounds a channel near 0 of a bright colour by several levels.
TEST_F(Batch, LargeFramesKeepTheColoursOfAnUntaggedPicture) {
  const uint32_t colours[] = {0x00FFFF, 0xFF0010, 0x10FF20, 0x2030FF};  // R, G, B
  for (const uint32_t colour : colours) {
    SCOPED_TRACE(colour);
    CImageEx flat;
    ASSERT_TRUE(flat.Create(24, 2000, 1500, false));
    for (int y = 0; y < 1500; ++y)
      for (int x = 0; x < 2000; ++x) {
        uint8_t* p = flat.Row(y) + 3 * x;
        // The colour is 0xRRGGBB and the bytes go in as blue, green, red: 0xFF0010 is stored as 10
        // 00 FF.
        p[0] = static_cast<uint8_t>(colour);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour >> 16);
      }
    const std::string input = Path("flat.png");
    ASSERT_TRUE(flat.Save(input));
    for (const bool large : {true, false}) {
      Settings s = Defaults();
      s.SaveExt = ".png";
      s.Clip = true;
      // The same flat picture goes through a frame above the working size and one below it. As it
      // has a single colour, neither scaling nor cropping can change the result, which leaves the
      // colour road as the difference.
      s.Width = large ? 3840 : 640;
      s.Height = large ? 2160 : 480;
      BatchItem item;
      item.input = input;
      item.output = Path(large ? "large.png" : "small.png");
      ConvertOne(item, 0, s, OverlayState{});
      ASSERT_TRUE(item.ok) << item.error;
      CImageEx out;
      ASSERT_TRUE(out.Load(item.output));
      out.Ensure32Bit();
      const auto* p = static_cast<const uint8_t*>(out.GetPixelAddress(out.GetWidth() / 2, out.GetHeight() / 2));
      // Puts the bytes back into the order of the constants above, so the two numbers can be
      // compared directly.
      const uint32_t got = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      // The large frame has to return the exact value. The small one has to miss it, which proves
      // that the two sizes take different roads; a colour that came through Lab unchanged could
      // not show this and would fail here.
      if (large)
        EXPECT_EQ(got, colour) << std::hex << got;
      else
        EXPECT_NE(got, colour) << "the frame below the working size keeps the Lab round trip";
    }
  }
}

// The same road for a picture with its own profile: its colours are brought to sRGB by the
// profile (LittleCMS's own conversion), not taken as they are stored. A real photo large enough
// for the road, tagged with a real Adobe RGB profile.
TEST_F(Batch, LargeFramesConvertAPicturesOwnProfile) {
  // This picture only supplies its profile; its pixels are not used. The photo that carries the
  // profile is built below.
  DecodeResult tag = DecodePicture(std::string(VELLORA_CORPUS) + "/adobergb.png", 0);
  ASSERT_FALSE(tag.iccProfile.empty());
  CImageEx stored;
  ASSERT_TRUE(stored.Load(std::string(VELLORA_CORPUS) + "/photo/Landscape_6.jpg"));
  stored.Ensure32Bit();
  // Alpha is set to opaque before saving, so the PNG has no transparent pixels that could change
  // how its colours come out.
  stored.SetAlphaOpaque();
  const std::string photo = Path("tagged.png");
  ASSERT_TRUE(stored.Save(photo));
  {
    // An iCCP chunk after IHDR.
    std::ifstream in(photo, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // compressBound gives the largest size the result can have. compress then writes the real size
    // back into packedSize, and the string is cut to it below, so no unused bytes end up in the
    // chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(tag.iccProfile.size()));
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, tag.iccProfile.data(),
                       static_cast<uLong>(tag.iccProfile.size())),
              Z_OK);
    packed.resize(packedSize);
    // The chunk as the PNG standard lays it out: the type iCCP, the profile name "icc" ended by a
    // zero, a zero for the compression method, then the zlib data. The zeros are added as single
    // characters because a literal would end at the first one.
    const std::string body = std::string("iCCPicc") + '\0' + '\0' + packed;
    // The checksum of a PNG chunk covers its type and data but not its length field, which is
    // exactly what body holds.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    const auto bigEndian = [](uint32_t v) {
      return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The length field counts the data alone, so the four bytes of the type are taken off. Both
    // numbers are stored with the highest byte first.
    const std::string chunk = bigEndian(static_cast<uint32_t>(body.size() - 4)) + body + bigEndian(crc);
    // 8 bytes of signature and 25 of IHDR (4 length, 4 type, 13 data, 4 checksum) put the new
    // chunk at offset 33. The profile has to stand before the image data.
    png.insert(8 + 25, chunk);
    std::ofstream(photo, std::ios::binary) << png;
  }
  DecodeResult decoded = DecodePicture(photo, 0);
  // Shows that the chunk was built correctly and is read back. Without this a broken chunk would
  // leave an untagged photo, and the test would be about something else.
  ASSERT_EQ(decoded.iccProfile, tag.iccProfile);
  const auto profile = ColourProfile::OpenFromMemory(tag.iccProfile.data(), tag.iccProfile.size());
  ASSERT_TRUE(profile);
  const auto toSrgb = ColourTransform::CreateRgbToRgb(*profile, ColourProfile::Srgb());
  ASSERT_TRUE(toSrgb);
  CImageEx managed;
  // The conversion below works in place, with the same rows as source and target, so it runs on a
  // copy. The untouched values in stored are still needed for the comparison at the end.
  managed.CopyFrom(stored);
  ASSERT_TRUE(toSrgb->Translate(managed.Row(0), PixelFormat::Bgrx8, managed.GetWidth(), managed.GetHeight(),
                                managed.GetPitch(), managed.Row(0), PixelFormat::Bgrx8, managed.GetPitch()));
  // Mean chroma: Adobe RGB values shown as they are look washed out; the stretch keeps the mean.
  const auto chroma = [](const CImageEx& img) {
    // The spread between the strongest and weakest channel, averaged over the picture: a pixel of
    // 10, 200, 50 adds 190 and a grey one adds 0. A mean can be compared between pictures of
    // different sizes.
    double sum = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
      for (int x = 0; x < img.GetWidth(); ++x) {
        const auto* p = static_cast<const uint8_t*>(img.GetPixelAddress(x, y));
        sum += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
      }
    return sum / (double(img.GetWidth()) * img.GetHeight());
  };
  Settings s = Defaults();
  s.SaveExt = ".png";
  s.Clip = true;
  // The frame has the photo's 3:2 shape, so the crop takes nothing away and the mean of the output
  // covers the same scene as the mean of the whole photo.
  s.Width = 1800;
  s.Height = 1200;
  // Guards the purpose of the test: if the working size were raised past this frame, the picture
  // would take the smaller road and the checks below would say nothing about the large one.
  ASSERT_GT(FrameWorkSize(s.Width, s.Height), WorkSizeFor(s));
  BatchItem item;
  item.input = photo;
  item.output = Path("large.png");
  ConvertOne(item, 0, s, OverlayState{});
  ASSERT_TRUE(item.ok) << item.error;
  CImageEx out;
  ASSERT_TRUE(out.Load(item.output));
  out.Ensure32Bit();
  // The profile has to move the mean by more than 3 levels for the next check to mean something.
  // An output that ignored the profile would stay near stored, more than 3 below managed, and miss
  // the tolerance of 1.
  EXPECT_GT(chroma(managed), chroma(stored) + 3) << "the profile moves the colours";
  EXPECT_NEAR(chroma(out), chroma(managed), 1.0) << out.GetWidth() << "x" << out.GetHeight();
}

// Transparency is asked for in every case and the extension decides whether it is kept. Case does
// not matter, so .PNG counts as .png, but .tiff does not count as .tif and is laid over the
// colour.
TEST_F(Batch, TransparencyOnlyForPngAndTif) {
  struct Case {
    const char* ext;
    bool transparent;
  } cases[] = {{".png", true}, {".tif", true}, {".PNG", true}, {".jpg", false}, {".tiff", false}, {".bmp", false}};
  for (const Case& c : cases) {
    Settings s = Defaults();
    s.SaveExt = c.ext;
    s.Transparent = true;
    s.Width = 800;
    s.Height = 480;
    s.Color = 0x00FF00;  // green
    OverlayState none;
    BatchItem item;
    item.input = kFlower;
    item.output = Path(std::string("t") + c.ext);
    ConvertOne(item, 0, s, none);
    ASSERT_TRUE(item.ok) << c.ext << ": " << item.error;
    CImageEx out;
    ASSERT_TRUE(out.Load(item.output)) << c.ext;
    out.Ensure32Bit();
    // The 800 x 480 frame leaves 80 columns at each side of the picture, so column 5 is margin,
    // with neither photo nor edge near it.
    const uint8_t* margin = out.GetPixelAddress(5, 100);
    if (c.transparent) {
      EXPECT_TRUE(out.HasAlpha()) << c.ext;
      EXPECT_EQ(margin[3], 0) << c.ext;
    } else {
      // Laid over the colour (JPEG only near it).
      EXPECT_NEAR(margin[1], 255, 3) << c.ext;
      EXPECT_NEAR(margin[2], 0, 3) << c.ext;
    }
  }
}

TEST_F(Batch, NumberedNamesNeverCollide) {
  std::ofstream(Path("a.jpg")) << "x";
  std::ofstream(Path("a-1.jpg")) << "x";
  std::ofstream(Path("a-3.jpg")) << "x";
  fs::create_directories(Path("b.jpg"));  // a folder of that name counts as present
  // So do a link that leads nowhere and a FIFO.
  fs::create_symlink(Path("nowhere.jpg"), Path("a-4.jpg"));
  ASSERT_EQ(::mkfifo(Path("d.jpg").c_str(), 0600), 0);
  const std::vector<std::string> pictures = {"/x/a.png", "/y/a.JPG", "/x/b.png", "/z/c.tif", "/z/d.png"};
  // Only the stem of each picture counts, not its folder or extension. The first a finds a.jpg and
  // a-1.jpg taken and gets a-2. The second finds a-2 given out in this run and a-3 and a-4 on the
  // disk, and gets a-5.
  const auto names = ChooseOutputNames(pictures, dir_.string(), ".jpg", false);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], Path("a-2.jpg"));
  EXPECT_EQ(names[1], Path("a-5.jpg"));
  EXPECT_EQ(names[2], Path("b-1.jpg"));
  EXPECT_EQ(names[3], Path("c.jpg"));
  EXPECT_EQ(names[4], Path("d-1.jpg"));
  // When overwriting, what is on the disk no longer matters, only the names already given in this
  // run. The first a takes a.jpg and the second a-1.jpg, although files of both names exist.
  const auto replaced = ChooseOutputNames(pictures, dir_.string(), ".jpg", true);
  EXPECT_EQ(replaced[0], Path("a.jpg"));
  EXPECT_EQ(replaced[1], Path("a-1.jpg"));  // the second a in one run still gets its own name
}

// The name is decided when the picture is written, through the folder opened at the start: a
// file or link that appeared at the chosen name meanwhile is neither replaced nor followed (with
// --overwrite the link itself is replaced), and a folder swapped for a link keeps the writes.
TEST_F(Batch, WritesClaimTheirNameThroughTheOpenedFolder) {
  struct Case {
    const char* name;
    bool overwrite;
    const char* planted;  // what sits at a.jpg when the picture is written: "file", "link", "none"
    const char* written;  // the name the picture gets
  } cases[] = {
      {"a file appeared", false, "file", "a-1.jpg"},
      {"a link appeared", false, "link", "a-1.jpg"},
      {"a link appeared, overwriting", true, "link", "a.jpg"},
      {"free", false, "none", "a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / "out", outside = dir_ / "outside.jpg";
    fs::remove_all(out);
    fs::create_directories(out);
    std::ofstream(outside) << "not to be touched";
    // The folder is opened before anything is planted in it, so the file or link below appears
    // after the start, as it would if another program put it there during a run.
    const OutputFolder folder(out.string());
    ASSERT_TRUE(folder.IsOpen());
    if (std::string(c.planted) == "file") std::ofstream(out / "a.jpg") << "theirs";
    if (std::string(c.planted) == "link") fs::create_symlink(outside, out / "a.jpg");
    OutputTarget target;
    target.folder = &folder;
    target.overwrite = c.overwrite;
    target.ext = ".jpg";
    BatchItem item;
    item.input = kFlower;
    item.output = (out / "a.jpg").string();
    // As if the photo were named a.jpg.
    fs::copy_file(kFlower, dir_ / "a.jpg", fs::copy_options::overwrite_existing);
    // The input needs the stem a, so that the name wanted for the output is the planted a.jpg.
    item.input = Path("a.jpg");
    ConvertOne(item, 0, Defaults(), OverlayState{}, false, &target);
    ASSERT_TRUE(item.ok) << item.error;
    // ConvertOne writes the name it really claimed back into the item, so item.output may differ
    // from what was asked: a.jpg goes in and a-1.jpg comes out when the name is taken.
    EXPECT_EQ(item.output, (out / c.written).string());
    CImageEx written;
    EXPECT_TRUE(written.Load((out / c.written).string()));
    // In the overwriting case a link stood at this very name. It must have given way to a regular
    // file, while the file it pointed to keeps its text, as checked next.
    EXPECT_FALSE(fs::is_symlink(out / c.written));
    std::ifstream kept(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not to be touched");
    if (std::string(c.planted) == "file") {
      std::ifstream theirs(out / "a.jpg");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
    }
  }

  // The output folder swapped for a link to another one after the start.
  const fs::path out = dir_ / "swapped", elsewhere = dir_ / "elsewhere";
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  const OutputFolder folder(out.string());
  // The rename happens after the folder was opened. The open folder follows the directory to its
  // new name, while the old path now leads through the link to elsewhere. The picture must land in
  // moved, although item.output still spells the old path.
  fs::rename(out, dir_ / "moved");
  fs::create_directory_symlink(elsewhere, out);
  OutputTarget target;
  target.folder = &folder;
  target.ext = ".jpg";
  BatchItem item;
  item.input = kFlower;
  item.output = (out / "flower.jpg").string();
  ConvertOne(item, 0, Defaults(), OverlayState{}, false, &target);
  ASSERT_TRUE(item.ok) << item.error;
  EXPECT_TRUE(fs::exists(dir_ / "moved" / "flower.jpg"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// One folder holds two good pictures, one that cannot be decoded, one too narrow, a text file and
// a subfolder. The failures must not stop the others, and pictures in the subfolder are not picked
// up.
TEST_F(Batch, BadFilesAmongGoodOnesFailAloneAndTheRestIsWritten) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in / "sub");
  fs::copy_file(kFlower, in / "flower.jpg");
  fs::copy_file(kPortrait, in / "portrait.jpg");
  fs::copy_file(kCorpus + "/bad/xd0n2c08.png", in / "broken.png");
  fs::copy_file(kCorpus + "/png/Portrait_1_crop_31x1000.png", in / "narrow.png");
  fs::copy_file(kFlower, in / "sub" / "not_taken.jpg");
  std::ofstream(in / "notes.txt") << "not a picture";
  BatchOptions o;
  o.inputs = {in.string()};
  o.outputDir = Path("out");
  o.quiet = true;
  o.settings = Defaults();
  testing::internal::CaptureStderr();
  const int status = RunBatch(o);
  const std::string errors = testing::internal::GetCapturedStderr();
  // Two pictures were written, but a single failure is enough for status 1. The messages appear
  // even though quiet is set.
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(fs::exists(Path("out/flower.jpg")));
  EXPECT_TRUE(fs::exists(Path("out/portrait.jpg")));
  EXPECT_FALSE(fs::exists(Path("out/not_taken.jpg")));
  EXPECT_NE(errors.find("narrow.png: too small"), std::string::npos) << errors;
  EXPECT_NE(errors.find("broken.png"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("notes.txt"), std::string::npos) << errors;  // folders add only pictures
}

// Few jobs for many pictures decode each next picture while the one before renders: the files
// written and the messages are those of one job per picture, and a budget too small for two
// pictures at once makes the decoding ahead wait rather than stall.
TEST_F(Batch, DecodingAheadWritesWhatOneJobPerPictureWrites) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  fs::copy_file(kFlower, in / "a_flower.jpg");
  fs::copy_file(kPortrait, in / "b_portrait.jpg");
  fs::copy_file(kCorpus + "/bad/xd0n2c08.png", in / "c_broken.png");
  fs::copy_file(kCorpus + "/bad/truncated_jpeg.jpg", in / "d_truncated.jpg");
  fs::copy_file(kCorpus + "/flower_tiles.heic", in / "e_tiles.heic");
  fs::copy_file(kCorpus + "/png/Portrait_1_crop_31x1000.png", in / "f_narrow.png");
  fs::copy_file(kFlower, in / "g_flower.jpg");
  // Runs the batch over the same inputs with the given jobs and budget and returns its status. It
  // also brings the messages into a form that can be compared: the output folder becomes OUT and
  // the lines are sorted, as jobs finish in no fixed order.
  const auto run = [&](const std::string& out, int jobs, int memoryMB, std::string& errors) {
    BatchOptions o;
    o.inputs = {in.string()};
    o.outputDir = Path(out);
    o.quiet = true;
    o.jobs = jobs;
    o.memoryMB = memoryMB;
    o.settings = Defaults();
    o.look = 2;
    testing::internal::CaptureStderr();
    const int status = RunBatch(o);
    errors = testing::internal::GetCapturedStderr();
    // The messages name the output folder; their order follows the jobs.
    for (size_t at; (at = errors.find(Path(out))) != std::string::npos;) errors.replace(at, Path(out).size(), "OUT");
    std::vector<std::string> lines;
    std::istringstream split(errors);
    for (std::string line; std::getline(split, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    errors.clear();
    for (const std::string& line : lines) errors += line + "\n";
    return status;
  };
  std::string expected;
  // The reference run: seven jobs for seven pictures, so no job has a next picture to decode
  // ahead.
  EXPECT_EQ(run("each", 7, 0, expected), 1);
  EXPECT_NE(expected.find("c_broken.png"), std::string::npos) << expected;
  EXPECT_NE(expected.find("d_truncated.jpg"), std::string::npos) << expected;
  EXPECT_NE(expected.find("f_narrow.png: too small"), std::string::npos) << expected;
  const struct {
    int jobs, memoryMB;
  } cases[] = {{1, 0}, {2, 0}, {1, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", budget " + std::to_string(c.memoryMB) + " MB");
    // A folder of its own for each case, such as ahead1_64 for one job and 64 MB. In a shared one,
    // files left by the case before would take the names and the new ones would be numbered.
    const std::string out = "ahead" + std::to_string(c.jobs) + "_" + std::to_string(c.memoryMB);
    std::string errors;
    EXPECT_EQ(run(out, c.jobs, c.memoryMB, errors), 1);
    EXPECT_EQ(errors, expected);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(Path("each"))) {
      ++files;
      const fs::path mine = Path(out) / entry.path().filename();
      std::ifstream a(entry.path(), std::ios::binary), b(mine, std::ios::binary);
      const std::string bytesA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
      const std::string bytesB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
      // A file that is missing or cannot be opened reads as an empty string, so the check for
      // content keeps two failed reads from passing as equal.
      EXPECT_TRUE(!bytesA.empty() && bytesA == bytesB) << mine;
    }
    // Five of the seven inputs: the truncated JPEG is still converted and counts, although it is
    // named in the messages.
    EXPECT_EQ(files, 5u);  // all but the broken and the narrow picture
  }
}

// A pipe among the inputs would wait for a writer forever, a link in a folder may lead anywhere:
// both are skipped with a message, while a link the user names is followed.
TEST_F(Batch, PipesAndLinksInFoldersAreSkipped) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  fs::copy_file(kFlower, in / "flower.jpg");
  ASSERT_EQ(::mkfifo((in / "pipe.jpg").c_str(), 0600), 0);
  fs::create_symlink(kPortrait, in / "linked.jpg");
  fs::create_symlink(kPortrait, dir_ / "named.jpg");
  BatchOptions o;
  // The same portrait is reached through two links: linked.jpg is found inside the folder and
  // skipped, named.jpg is given as an input of its own and converted.
  o.inputs = {in.string(), Path("named.jpg")};
  o.outputDir = Path("out");
  o.quiet = true;
  o.settings = Defaults();
  testing::internal::CaptureStderr();
  const int status = RunBatch(o);
  const std::string errors = testing::internal::GetCapturedStderr();
  // A skipped pipe or link counts against the run, so the status is 1 although both real pictures
  // were written.
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(fs::exists(Path("out/flower.jpg")));
  EXPECT_TRUE(fs::exists(Path("out/named.jpg")));
  EXPECT_FALSE(fs::exists(Path("out/pipe.jpg")));
  EXPECT_FALSE(fs::exists(Path("out/linked.jpg")));
  EXPECT_NE(errors.find("pipe.jpg: skipped: not a regular file"), std::string::npos) << errors;
  EXPECT_NE(errors.find("linked.jpg: skipped: a link inside a folder"), std::string::npos) << errors;
  // The decoder itself refuses a pipe at once, without waiting for a writer.
  DecodedPicture decoded;
  PictureHeader header;
  // Called on the pipe directly, past the check made when inputs are gathered. If either function
  // opened it and waited, the test would hang here rather than fail.
  EXPECT_FALSE(DecodePictureFile((in / "pipe.jpg").string(), 0, decoded));
  EXPECT_FALSE(ProbePictureHeader((in / "pipe.jpg").string(), header));
}

// A picture with data missing is converted as far as it goes with a warning naming it, or with
// --strict refused; both are counted in the summary line.
TEST_F(Batch, DamagedPicturesAreNamedAndStrictRefusesThem) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  fs::copy_file(kFlower, in / "whole.jpg");
  {
    std::ifstream whole(kFlower, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    // Half the bytes are dropped from the end, so the start of the file with its header survives
    // and part of the picture data is gone.
    bytes.resize(bytes.size() / 2);
    std::ofstream(in / "cut.jpg", std::ios::binary) << bytes;
  }
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "lenient");
    const std::string out = Path(strict ? "strict" : "lenient");
    const std::string input = in.string();
    std::vector<const char*> args = {"vellora-batch", "-q", "--no-settings", "-o", out.c_str(), input.c_str()};
    // Inserted after the program name, which has to stay the first argument. The vector holds
    // plain pointers into out and input, so those strings must live until parsing is done.
    if (strict) args.insert(args.begin() + 1, "--strict");
    std::string error;
    auto parsed = ParseCommandLine(static_cast<int>(args.size()), args.data(), error);
    ASSERT_TRUE(parsed) << error;
    ASSERT_TRUE(ApplyOptions(*parsed, error)) << error;
    EXPECT_EQ(parsed->options.strict, strict);
    testing::internal::CaptureStderr();
    const int status = RunBatch(parsed->options);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, strict ? 1 : 0);
    EXPECT_TRUE(fs::exists(out + "/whole.jpg"));
    EXPECT_EQ(fs::exists(out + "/cut.jpg"), !strict);
    // The same damage is an error line in a strict run and a warning in a lenient one; the path
    // before it is the input's, not the output's.
    const std::string named = (in / "cut.jpg").string() + (strict ? ": damaged" : ": warning: damaged");
    EXPECT_NE(errors.find(named), std::string::npos) << errors;
    EXPECT_EQ(errors.find("whole.jpg"), std::string::npos) << errors;
    // Damaged is counted separately from converted and failed. In the lenient run the cut picture
    // is both converted and damaged, in the strict run both failed and damaged.
    const std::string summary = strict ? "1 of 2 converted, 1 failed, 1 damaged" : "2 of 2 converted, 0 failed, 1 damaged";
    EXPECT_NE(errors.find(summary), std::string::npos) << errors;
  }
}

TEST_F(Batch, UsageErrors) {
  // One character above the limit. The string is a named local because the cases keep a bare
  // pointer to its text.
  const std::string kLongText(kMaxOverlayText + 1, 'x');
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"vellora-batch", "--look", "7", "-o", "x", "a.jpg"}, "--look"},
      {{"vellora-batch", "--size", "8x600", "-o", "x", "a.jpg"}, "--size"},
      {{"vellora-batch", "--size", "8193x600", "-o", "x", "a.jpg"}, "16-8192"},
      {{"vellora-batch", "--size", "1920x15", "-o", "x", "a.jpg"}, "16-8192"},
      {{"vellora-batch", "--bogus", "a.jpg"}, "unknown option"},
      {{"vellora-batch", "a.jpg"}, "output folder"},
      {{"vellora-batch", "-o", "x"}, "no input"},
      {{"vellora-batch", "--text-align", "top", "-o", "x", "a.jpg"}, "--text-align"},
      {{"vellora-batch", "--background", "12345G", "-o", "x", "a.jpg"}, "--background"},
      {{"vellora-batch", "-o"}, "needs a value"},
      {{"vellora-batch", "--format", "exe", "-o", "x", "a.jpg"}, "--format"},
      {{"vellora-batch", "--format", "", "-o", "x", "a.jpg"}, "--format"},
      {{"vellora-batch", "--format", "../x.jpg", "-o", "x", "a.jpg"}, "--format"},
      {{"vellora-batch", "--background", "blurry", "-o", "x", "a.jpg"}, "--background"},
      {{"vellora-batch", "--blur-strength", "0", "-o", "x", "a.jpg"}, "1-100"},
      {{"vellora-batch", "--blur-strength", "101", "-o", "x", "a.jpg"}, "--blur-strength"},
      {{"vellora-batch", "--crop", "left", "-o", "x", "a.jpg"}, "centre or subject"},
      {{"vellora-batch", "--clip=yes", "-o", "x", "a.jpg"}, "option --clip takes no value"},
      {{"vellora-batch", "--info=xml", "a.jpg"}, "text or json"},
      {{"vellora-batch", "--text", kLongText.c_str(), "-o", "x", "a.jpg"}, "at most 4000 characters"},
      {{"vellora-batch", "--memo", kLongText.c_str(), "-o", "x", "a.jpg"}, "--memo"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto parsed = ParseCommandLine(static_cast<int>(c.args.size()), c.args.data(), error);
    // A mistake may be found while parsing or while applying, and the test leaves open which. If
    // parsing let it through, applying has to refuse it; either way error must hold the expected
    // words.
    if (parsed) {
      EXPECT_FALSE(ApplyOptions(*parsed, error));
    }
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // The program itself answers a usage error with status 2 and a message on stderr.
  const std::string exe = std::string(VELLORA_BINARY_DIR) + "/src/vellora-batch";
  // Runs just where the program has been built, so the rest of the test does not depend on it.
  if (fs::exists(exe)) {
    // std::system returns a wait status, not the exit code, so WEXITSTATUS is needed to get at the
    // 2. The shell passes on the status of the command it ran.
    const int status = std::system((exe + " --look 9 -o /tmp/x a.jpg 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
  }
}

TEST_F(Batch, OptionsOverrideTheSettings) {
  const char* args[] = {"vellora-batch", "--look", "watercolour", "--level", "0",    "--frame",      "3",
                        "--size",        "800x480", "--clip",     "--format", "png", "--background", "FF8000",
                        "--text",        "a\\nb",  "--text-style", "bold,italic", "--vivid", "-o", "out", "in.jpg"};
  std::string error;
  auto parsed = ParseCommandLine(static_cast<int>(std::size(args)), args, error);
  ASSERT_TRUE(parsed) << error;
  ASSERT_TRUE(ApplyOptions(*parsed, error)) << error;
  const BatchOptions& o = parsed->options;
  EXPECT_EQ(o.look, 3);
  EXPECT_EQ(o.settings.Level, 0);
  EXPECT_EQ(o.settings.Border, 3);
  EXPECT_EQ(o.settings.Width, 800);
  EXPECT_EQ(o.settings.Height, 480);
  EXPECT_TRUE(o.settings.Clip);
  EXPECT_EQ(o.settings.SaveExt, ".png");
  EXPECT_EQ(o.settings.Color, 0x0080FF);  // RRGGBB becomes 0x00BBGGRR
  EXPECT_EQ(o.settings.TextString, "a\r\nb");
  EXPECT_TRUE(o.settings.TextVisible);
  EXPECT_FALSE(o.settings.MemoVisible);
  EXPECT_EQ(o.settings.TextStyle, 12);
  EXPECT_EQ(o.settings.Rendering, 1) << "--vivid is --rendering vivid";
  // --no-vivid turns off a stored vivid setting.
  const char* off[] = {"vellora-batch", "--no-vivid", "-o", "out", "in.jpg"};
  auto offParsed = ParseCommandLine(static_cast<int>(std::size(off)), off, error);
  ASSERT_TRUE(offParsed) << error;
  // Set between parsing and applying to play the part of a stored setting. ApplyOptions lays the
  // options over whatever the settings hold at that moment, so --no-vivid must bring the 1 back to
  // 0.
  offParsed->options.settings.Rendering = 1;
  ASSERT_TRUE(ApplyOptions(*offParsed, error)) << error;
  EXPECT_EQ(offParsed->options.settings.Rendering, 0);
  // --rendering names the three; anything else is refused.
  for (const auto& [name, rendering] : {std::pair{"specified", 0}, {"vivid", 1}, {"artist", 2}, {"Artist", 2}}) {
    const char* args[] = {"vellora-batch", "--rendering", name, "-o", "out", "in.jpg"};
    auto parsed = ParseCommandLine(static_cast<int>(std::size(args)), args, error);
    ASSERT_TRUE(parsed) << name << ": " << error;
    ASSERT_TRUE(ApplyOptions(*parsed, error)) << error;
    EXPECT_EQ(parsed->options.settings.Rendering, rendering) << name;
  }
  const char* bad[] = {"vellora-batch", "--rendering", "painted", "-o", "out", "in.jpg"};
  auto badParsed = ParseCommandLine(static_cast<int>(std::size(bad)), bad, error);
  // The left side is tested first, so the result is not dereferenced when parsing has already
  // refused the name.
  EXPECT_TRUE(!badParsed || !ApplyOptions(*badParsed, error));
  EXPECT_NE(error.find("rendering"), std::string::npos) << error;
}

// With a panel the batch tool writes the file the program's save writes, for a look with
// overlays and a frame mask, and the file holds only the panel's written colours.
TEST_F(Batch, PanelPictureIsTheProgramsSave) {
  Settings s = Defaults();
  s.SaveExt = ".png";
  s.Clip = true;
  s.Border = 2;
  s.Width = 320;
  s.Height = 240;
  s.Panel = "spectra6";
  s.PanelDither = 2;
  s.TextVisible = true;
  s.TextString = "Vellora";
  s.Color = 0x3080C0;
  OverlayState overlays;
  OverlaysFor(s, CaptionValues{}, overlays);
  CImageEx composed;
  // This gives the composed picture before the panel's colours are applied; WriteSavedPicture does
  // that with the same settings, so the file it makes is the one to compare with.
  SaveAsTheProgramDoes(kFlower, 3, s, overlays, composed);
  ASSERT_TRUE(WriteSavedPicture(composed, Path("program.png"), s, OutputMetadata{}));
  BatchItem item;
  item.input = kFlower;
  item.output = Path("batch.png");
  ConvertOne(item, 3, s, overlays);
  ASSERT_TRUE(item.ok) << item.error;
  CImageEx program, written;
  ASSERT_TRUE(program.Load(Path("program.png")));
  ASSERT_TRUE(written.Load(item.output));
  // A file with so few colours is stored with 8 bits per pixel or less. SamePixels refuses such
  // depths, so both pictures are widened before the comparison.
  EXPECT_LE(written.GetBPP(), 8);
  program.Ensure32Bit();
  written.Ensure32Bit();
  EXPECT_TRUE(SamePixels(program, written));
  for (int y = 0; y < written.GetHeight(); ++y)
    for (int x = 0; x < written.GetWidth(); ++x) {
      // The mask drops alpha and leaves 0xRRGGBB. The six values allowed are black, white, yellow,
      // red, blue and green; a single pixel blended between two of them would fail.
      const uint32_t c = written.Row32(y)[x] & 0xFFFFFF;
      ASSERT_TRUE(c == 0 || c == 0xFFFFFF || c == 0xFFFF00 || c == 0xFF0000 || c == 0x0000FF || c == 0x00FF00)
          << std::hex << c;
    }
}

TEST_F(Batch, PanelOptions) {
  {
    std::ofstream bad(Path("bad.panel"));
    bad << "black 000000 020202\nwhite FFFFFF C0C0C0 1\n";
  }
  const std::string badPanel = Path("bad.panel");
  struct Case {
    std::vector<const char*> args;
    const char* error;  // null: accepted
    const char* panel;
    const char* ext;
    int dither;
  } cases[] = {
      {{"--panel", "spectra6"}, nullptr, "spectra6", ".png", 0},
      {{"--panel", "acep7", "--format", "bmp", "--dither", "stucki"}, nullptr, "acep7", ".bmp", 3},
      {{"--panel", "gray16", "--format", "bin", "--dither", "blue-noise"}, nullptr, "gray16", ".bin", 4},
      {{"--format", "tif", "--panel", "mono"}, nullptr, "mono", ".tif", 0},
      {{"--panel", "bwr", "--format", "bin"}, "the panel bwr has no raw format", "", "", 0},
      {{"--format", "bin"}, "the raw .bin format needs a panel", "", "", 0},
      {{"--panel", "spectra7"}, "spectra7: not a panel", "", "", 0},
      {{"--panel", badPanel.c_str()}, "bad.panel:2: either every ink has a code or none", "", "", 0},
      {{"--dither", "random"}, "--dither", "", "", 0},
  };
  for (const Case& c : cases) {
    // Every case is framed by the same valid program name, output folder and input, so an error
    // can come only from the options under test.
    std::vector<const char*> args{"vellora-batch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "out", "in.jpg"});
    std::string error;
    auto parsed = ParseCommandLine(static_cast<int>(args.size()), args.data(), error);
    // Parsing accepts even the cases that are wrong; it is ApplyOptions that refuses them. Whether
    // .bin is allowed depends on the panel, and the two options may come in either order.
    ASSERT_TRUE(parsed) << error;
    const bool ok = ApplyOptions(*parsed, error);
    SCOPED_TRACE(c.args[1]);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(parsed->options.settings.Panel, c.panel);
    EXPECT_EQ(parsed->options.settings.SaveExt, c.ext);
    EXPECT_EQ(parsed->options.settings.PanelDither, c.dither);
  }
}

// The margin and crop options, over stored settings in either direction.
TEST_F(Batch, MarginAndCropOptions) {
  struct Case {
    std::vector<const char*> args;
    bool storedBlur, storedSubject;
    bool blur, subject;
    int strength;
    int32_t colour;
  } cases[] = {
      {{"--background", "blur"}, false, false, true, false, 50, 0},
      {{"--background", "blur", "--blur-strength", "80"}, false, false, true, false, 80, 0},
      {{"--background", "FF8000"}, true, false, false, false, 50, 0x0080FF},
      {{"--crop", "subject"}, false, false, false, true, 50, 0},
      {{"--crop", "centre"}, false, true, false, false, 50, 0},
      {{"--crop", "center"}, true, true, true, false, 50, 0},
      {{}, true, true, true, true, 50, 0},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args{"vellora-batch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "out", "in.jpg"});
    std::string error;
    auto parsed = ParseCommandLine(static_cast<int>(args.size()), args.data(), error);
    ASSERT_TRUE(parsed) << error;
    // Stored settings are put in after parsing and before applying. With a stored blur,
    // --background FF8000 must switch the blur off and set the colour, while an empty command line
    // must leave both stored flags as they are.
    parsed->options.settings.BlurMargin = c.storedBlur;
    parsed->options.settings.SubjectCrop = c.storedSubject;
    ASSERT_TRUE(ApplyOptions(*parsed, error)) << error;
    const Settings& s = parsed->options.settings;
    // The last case has no options, so there is no second argument to name it by.
    SCOPED_TRACE(c.args.empty() ? "stored" : c.args[1]);
    EXPECT_EQ(s.BlurMargin, c.blur);
    EXPECT_EQ(s.SubjectCrop, c.subject);
    EXPECT_EQ(s.BlurStrength, c.strength);
    EXPECT_EQ(s.Color, c.colour);
  }
}

// Short options bundle as in other tools (-qo DIR, -j4), and "--" ends the options.
TEST_F(Batch, ShortOptionsBundleAndDoubleDashEndsOptions) {
  struct Case {
    std::vector<const char*> args;
    bool quiet;
    int jobs;
    std::string output;
    std::vector<std::string> inputs;
  } cases[] = {
      {{"vellora-batch", "-qo", "out", "a.jpg"}, true, 0, "out", {"a.jpg"}},
      {{"vellora-batch", "-qj4", "-o", "out", "a.jpg"}, true, 4, "out", {"a.jpg"}},
      {{"vellora-batch", "-j", "3", "-oout", "a.jpg"}, false, 3, "out", {"a.jpg"}},
      {{"vellora-batch", "-o", "out", "--", "-q", "--look"}, false, 0, "out", {"-q", "--look"}},
      {{"vellora-batch", "--output=out", "-", "b.png"}, false, 0, "out", {"-", "b.png"}},
  };
  // The cases show where a value may stand: -qo takes the next argument, -qj4 and -oout carry it
  // within themselves. A lone "-" is an input, and after "--" so are -q and --look. Jobs stay 0
  // when -j is not given.
  for (const Case& c : cases) {
    std::string error;
    auto parsed = ParseCommandLine(static_cast<int>(c.args.size()), c.args.data(), error);
    ASSERT_TRUE(parsed) << c.args[1] << ": " << error;
    ASSERT_TRUE(ApplyOptions(*parsed, error)) << c.args[1] << ": " << error;
    EXPECT_EQ(parsed->options.quiet, c.quiet) << c.args[1];
    EXPECT_EQ(parsed->options.jobs, c.jobs) << c.args[1];
    EXPECT_EQ(parsed->options.outputDir, c.output) << c.args[1];
    EXPECT_EQ(parsed->options.inputs, c.inputs) << c.args[1];
  }
  std::string error;
  const char* unknown[] = {"vellora-batch", "-qz", "a.jpg"};
  EXPECT_FALSE(ParseCommandLine(3, unknown, error));
  // The q in the bundle is fine, so the message has to name the letter that is not known rather
  // than the whole -qz.
  EXPECT_NE(error.find("-z"), std::string::npos) << error;
}

// The help comes from the same declarations as the checks: every look name and declared range.
TEST_F(Batch, HelpShowsTheDeclaredNamesAndRanges) {
  const std::string help = UsageText();
  // Walks the table of looks itself, so a look added there is checked without a change to this
  // test.
  for (const LookEntry& look : Looks) EXPECT_NE(help.find(look.batchName), std::string::npos) << look.batchName;
  EXPECT_NE(help.find("--level N"), std::string::npos);
  EXPECT_NE(help.find("(0-2)"), std::string::npos);
  EXPECT_NE(help.find("(0-8)"), std::string::npos);
  EXPECT_NE(help.find("-q, --quiet"), std::string::npos);
  EXPECT_NE(help.find("--info[=FORM]"), std::string::npos);
  // Within 80 columns.
  std::istringstream lines(help);
  // Below 80 means at most 79. The size is counted in bytes, which equals columns only as long as
  // the help is plain ASCII.
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  // Both spellings lead to look 3, capitals do not matter, and -1 stands for a look that does not
  // exist.
  EXPECT_EQ(ParseLook("watercolor"), 3);
  EXPECT_EQ(ParseLook("Pencil"), 4);
  EXPECT_EQ(ParseLook("6"), -1);
}

// --info: one "Label: value" line per fact (labels in the installed language, Japanese here), or
// one JSON object per picture.
TEST_F(Batch, InfoOnTheCorpus) {
  struct Case {
    std::string file;
    std::vector<std::string> lines;
    std::string json;
  } cases[] = {
      {"/jpeg/flower2.jpg",
       {"ファイル名: flower2", "フォーマット: JPEG  24 bit", "カラー: プロファイル", "サイズ: 300 x 225"},
       "\"name\": \"flower2\", \"format\": \"JPEG\", \"bits\": 24, \"indexed\": false, \"profile\": true, "
       "\"width\": 300, \"height\": 225"},
      {"/gif/hopper.gif", {"フォーマット: GIF  8 bit", "カラー: インデックス sRGB"}, "\"indexed\": true, \"profile\": false"},
      {"/png/basn6a16.png", {"フォーマット: PNG  32 bit", "カラー: sRGB"}, "\"bits\": 32"},
      {"/bmp/pal4.bmp", {"フォーマット: BMP  4 bit", "カラー: インデックス sRGB"}, "\"format\": \"BMP\", \"bits\": 4"},
  };
  for (const Case& c : cases) {
    PictureInfo info;
    std::string error;
    ASSERT_TRUE(InfoOf(kCorpus + c.file, info, error)) << c.file << ": " << error;
    const std::string text = InfoLines(info);
    // rfind with position 0 looks at the very start alone, so this tests that the text begins with
    // the path line without searching the rest.
    EXPECT_EQ(text.rfind("パス: " + kCorpus + c.file + "\n", 0), 0u) << text;
    // The line is searched with a line break on both sides, so it must match whole: 300 x 225
    // would not be found in 300 x 2250. The path line is checked separately above, as nothing
    // comes before it.
    for (const std::string& line : c.lines) EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
    const std::string json = InfoJson(info);
    EXPECT_NE(json.find(c.json), std::string::npos) << json;
    EXPECT_EQ(json.rfind("{\"path\": \"" + kCorpus + c.file + "\"", 0), 0u) << json;
  }
  PictureInfo info;
  std::string error;
  // A picture that cannot be read returns false and must also leave a reason, which the caller can
  // show.
  EXPECT_FALSE(InfoOf(kCorpus + "/bad/empty.jpg", info, error));
  EXPECT_FALSE(error.empty());
  // Paths are bytes: JSON keeps UTF-8 and escapes the rest.
  EXPECT_EQ(JsonEscaped("写真 \"a\"\\b\n\x01"), "写真 \\\"a\\\"\\\\b\\n\\u0001");
  // Each byte that is not part of valid UTF-8 becomes one replacement character: one for FF, two
  // for the unfinished E3 81, two for the overlong C0 80. The literal is split before b because
  // \x81b would otherwise be read as a single escape.
  EXPECT_EQ(JsonEscaped("a\xff\xe3\x81" "b\xc0\x80"), "a\uFFFD\uFFFD\uFFFDb\uFFFD\uFFFD");
}

}  // namespace
