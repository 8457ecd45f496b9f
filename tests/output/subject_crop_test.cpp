// Subject-aware crop placement and blurred margins: placement rules on constructed boxes, the
// table of real pictures checked by the face boxes held in the saved picture, and the margins.
#include "output/subject_crop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/random.h"
#include "effects/analysis_maps.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "output/output_picture.h"
#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "platform/face_detect.h"

namespace {

std::string Data(const char* name) { return std::string(VELLORA_SOURCE_DIR) + "/tests/data/subject/" + name; }

bool Holds(const CropOrigin& o, int cw, int ch, const FaceBox& f) {
  return f.x >= o.x && f.y >= o.y && f.x + f.width <= o.x + cw && f.y + f.height <= o.y + ch;
}

// The share of the face's box inside the window.
double Coverage(const CropOrigin& o, int cw, int ch, const FaceBox& f) {
  const int l = std::max(f.x, o.x), t = std::max(f.y, o.y);
  const int r = std::min(f.x + f.width, o.x + cw), b = std::min(f.y + f.height, o.y + ch);
  if (r <= l || b <= t) return 0;
  return static_cast<double>(r - l) * (b - t) / (static_cast<double>(f.width) * f.height);
}

std::vector<FaceBox> FacesIn(const CImageEx& picture) {
  const size_t rowBytes = static_cast<size_t>(picture.GetWidth()) * 4;
  std::vector<uint8_t> pixels(rowBytes * picture.GetHeight());
  for (int y = 0; y < picture.GetHeight(); ++y) std::memcpy(pixels.data() + rowBytes * y, picture.Row(y), rowBytes);
  return DetectFaces(pixels.data(), picture.GetWidth(), picture.GetHeight(), static_cast<int>(rowBytes));
}

TEST(PlaceCropWindow, StaysInsideAndNeverCutsAFaceItCanHold) {
  CRandom random;
  for (int trial = 0; trial < 500; ++trial) {
    const int w = 200 + random.Next() % 1000, h = 200 + random.Next() % 1000;
    const int cw = 1 + random.Next() % w, ch = 1 + random.Next() % h;
    std::vector<FaceBox> faces;
    const int n = random.Next() % 4;
    for (int i = 0; i < n; ++i) {
      const int side = 8 + random.Next() % (std::min(w, h) / 2);
      faces.push_back({static_cast<int>(random.Next() % (w - side)), static_cast<int>(random.Next() % (h - side)),
                       side, side});
    }
    const CropOrigin o = PlaceCropWindow(w, h, cw, ch, faces, nullptr);
    SCOPED_TRACE(::testing::Message() << w << "x" << h << " window " << cw << "x" << ch << " faces " << n);
    EXPECT_GE(o.x, 0);
    EXPECT_GE(o.y, 0);
    EXPECT_LE(o.x + cw, w);
    EXPECT_LE(o.y + ch, h);
    // The largest face is held whole whenever it (grown by its margins) fits the window alone and
    // no other face is in the way.
    if (n == 1 && faces[0].width * 5 / 4 + 2 <= cw && faces[0].height * 4 / 3 + 2 <= ch) {
      EXPECT_TRUE(Holds(o, cw, ch, faces[0]));
    }
  }
}

TEST(PlaceCropWindow, ConstructedCases) {
  struct Case {
    const char* name;
    int w, h, cw, ch;
    std::vector<FaceBox> faces;
    int x, y;  // expected corner, -1 = only the held faces are checked
    std::vector<int> held;
  } cases[] = {
      {"no faces, no map: centre", 1200, 600, 800, 600, {}, 200, 0, {}},
      {"whole picture", 800, 600, 800, 600, {{10, 10, 50, 50}}, 0, 0, {0}},
      {"face at the left edge", 1200, 600, 800, 600, {{0, 200, 150, 150}}, 0, 0, {0}},
      {"face at the right edge", 1200, 600, 800, 600, {{1040, 200, 150, 150}}, 400, 0, {0}},
      {"face near the top", 600, 1100, 600, 800, {{220, 60, 160, 160}}, 0, 0, {0}},
      {"face near the bottom", 600, 1100, 600, 800, {{220, 900, 160, 160}}, 0, 300, {0}},
      {"two faces beat one", 1400, 600, 800, 600, {{40, 250, 120, 120}, {260, 250, 120, 120}, {1250, 250, 140, 140}},
       -1, -1, {0, 1}},
      {"one large face beats two small", 1400, 600, 800, 600,
       {{40, 250, 60, 60}, {200, 250, 60, 60}, {1100, 200, 200, 200}}, -1, -1, {2}},
      {"face larger than the window: centred on it", 1200, 600, 300, 200, {{500, 100, 400, 400}}, 550, 220, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CropOrigin o = PlaceCropWindow(c.w, c.h, c.cw, c.ch, c.faces, nullptr);
    if (c.x >= 0) {
      EXPECT_EQ(o.x, c.x);
      EXPECT_EQ(o.y, c.y);
    }
    for (size_t i = 0; i < c.faces.size(); ++i) {
      const bool expected = std::find(c.held.begin(), c.held.end(), static_cast<int>(i)) != c.held.end();
      if (c.x < 0 || expected) {
        EXPECT_EQ(Holds(o, c.cw, c.ch, c.faces[i]), expected) << "face " << i;
      }
    }
  }
}

TEST(PlaceCropWindow, DetailMapDrawsTheWindowAndEvenDetailKeepsTheCentre) {
  CImageEx map;
  ASSERT_TRUE(map.Create(8, 160, 80, false));
  map.SetGreyPalette();
  for (int y = 0; y < 80; ++y) std::memset(map.Row(y), 40, 160);
  // Even detail: centred.
  CropOrigin o = PlaceCropWindow(1200, 600, 800, 600, {}, &map);
  EXPECT_EQ(o.x, 200);
  // Detail in the right quarter: the window moves to hold it.
  for (int y = 20; y < 60; ++y) std::memset(map.Row(y) + 120, 255, 40);
  o = PlaceCropWindow(1200, 600, 800, 600, {}, &map);
  EXPECT_EQ(o.x, 400);
  EXPECT_EQ(o.y, 0);
}

TEST(FaceDetector, MissingCascadesFindNothing) {
  std::vector<uint8_t> grey(100 * 100 * 4, 128);
  EXPECT_FALSE(FaceDetectorAvailable("/nonexistent"));
  EXPECT_TRUE(DetectFaces(grey.data(), 100, 100, 400, "/nonexistent").empty());
  EXPECT_TRUE(DetectFaces(nullptr, 100, 100, 400).empty());
}

// The faces of real photos at both working sizes of the program: the people, and no face in rock,
// leaves or buildings (a face there would be cropped on and painted as one).
TEST(FaceDetector, FindsThePeopleAndNoTextures) {
  ASSERT_TRUE(FaceModuleLoaded()) << "the face detector's module was not found beside the executable";
  if (!FaceDetectorAvailable()) GTEST_SKIP() << "no cascade files under " << kCascadeFolder;
  const struct {
    const char* file;
    int faces[2];  // at 640 and 800
  } cases[] = {{"portrait/astronaut.jpg", {1, 1}},
               {"subject/face_left_1200x600.jpg", {1, 1}},
               {"subject/faces_far_1400x600.jpg", {3, 3}},
               {"subject/face_top_600x1100.jpg", {1, 1}},
               // Six people whose faces are 35-55 pixels at 800 (a twentieth of the shorter side and
               // more), the smaller ones 30-45 at 640: the cascades see three or four of them.
               {"subject/group_800x600.jpg", {3, 4}},
               {"photo/Landscape_6.jpg", {0, 0}},
               {"photo/flower.jpg", {0, 0}},
               {"photo/iphone_hdr_NO.jpg", {0, 0}},
               {"photo/sugarshack_mpo.jpg", {0, 0}},
               {"photo/xmp_test_crop.jpg", {0, 0}},
               {"subject/detail_right_1200x600.jpg", {0, 0}}};
  for (const auto& c : cases) {
    for (const int i : {0, 1}) {
      const int size = i == 0 ? 640 : 800;
      SCOPED_TRACE(::testing::Message() << c.file << " at " << size);
      CRandom random;
      CVelloraImg engine(random);
      ASSERT_TRUE(engine.LoadPicture(std::string(VELLORA_SOURCE_DIR) + "/tests/data/" + c.file, size));
      const std::vector<FaceBox> faces = FacesOf(engine);
      EXPECT_EQ(static_cast<int>(faces.size()), c.faces[i]);
      for (const FaceBox& f : faces) {
        // A face of a frame's picture: about a twentieth of the shorter side or more, inside it.
        EXPECT_GE(f.width * 30, std::min(engine.WorkWidth, engine.WorkHeight));
        EXPECT_GE(f.x, 0);
        EXPECT_GE(f.y, 0);
        EXPECT_LE(f.x + f.width, engine.WorkWidth);
        EXPECT_LE(f.y + f.height, engine.WorkHeight);
      }
    }
  }
}

// The pictures of the table: a frame of 640 x 480 (or a large one) in crop mode; the faces found
// in the working copy, the window chosen there, and the faces found again in the saved picture.
struct PictureCase {
  const char* file;
  int frameWidth, frameHeight;
  int faces;         // faces in the picture
  int heldFaces;     // faces the subject window holds whole
  int centreHolds;   // faces the centred window holds whole (the case is not trivial)
  enum { kAny, kRight, kCentre } detail;
};

class SubjectPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(SubjectPictures, WindowHoldsTheSubjectAndTheSavedFileShowsIt) {
  // The module is built with the programs: only missing cascades (opencv-data) excuse a skip.
  ASSERT_TRUE(FaceModuleLoaded()) << "the face detector's module was not found beside the executable";
  if (!FaceDetectorAvailable()) GTEST_SKIP() << "no cascade files under " << kCascadeFolder;
  const PictureCase& c = GetParam();
  Settings s;
  s.Width = c.frameWidth;
  s.Height = c.frameHeight;
  s.Clip = true;
  s.SubjectCrop = true;
  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(Data(c.file), WorkSizeFor(s)));
  const PreviewGeometry g =
      ComputePreviewGeometry(engine.WorkWidth, engine.WorkHeight, s.Width, s.Height, kDefaultPreviewBox, true);
  const std::vector<FaceBox> faces = FacesOf(engine);
  ASSERT_EQ(static_cast<int>(faces.size()), c.faces);
  const CropOrigin o = SubjectCropOrigin(engine, g.cropWidth, g.cropHeight);
  const CropOrigin centre{(engine.WorkWidth - g.cropWidth) / 2, (engine.WorkHeight - g.cropHeight) / 2};
  int held = 0, centreHeld = 0;
  for (const FaceBox& f : faces) {
    held += Coverage(o, g.cropWidth, g.cropHeight, f) == 1.0;
    centreHeld += Coverage(centre, g.cropWidth, g.cropHeight, f) == 1.0;
  }
  EXPECT_EQ(held, c.heldFaces);
  EXPECT_EQ(centreHeld, c.centreHolds);
  EXPECT_GE(o.x, 0);
  EXPECT_GE(o.y, 0);
  EXPECT_LE(o.x + g.cropWidth, engine.WorkWidth);
  EXPECT_LE(o.y + g.cropHeight, engine.WorkHeight);
  // The flower of the detail picture spans columns 830-1170 of 1200.
  if (c.detail == PictureCase::kRight) {
    EXPECT_LE(o.x, engine.WorkWidth * 830 / 1200);
    EXPECT_GE(o.x + g.cropWidth, engine.WorkWidth * 1170 / 1200);
    EXPECT_LT(centre.x + g.cropWidth, engine.WorkWidth * 1170 / 1200);
  }
  if (c.detail == PictureCase::kCentre) {
    EXPECT_EQ(o.x, centre.x);
    EXPECT_EQ(o.y, centre.y);
  }

  // The saved picture: the preview's window carried to the frame, with the faces still whole in it.
  OutputParams p = OutputParamsFor(s, 0, g.cropWidth, g.cropHeight);
  p.cropX = o.x;
  p.cropY = o.y;
  CImageEx out;
  ASSERT_TRUE(ComposeOutputPicture(engine, p, out));
  EXPECT_EQ(std::max(out.GetWidth(), out.GetHeight()), std::max(c.frameWidth, c.frameHeight));
  if (c.faces > 0) {
    CImageEx small;
    if (std::max(out.GetWidth(), out.GetHeight()) > 800) {
      const FitDimensions fit = FitSize(out.GetWidth(), out.GetHeight(), 800);
      ResizeTo(out, small, fit.width, fit.height, 32);
    } else {
      small.CopyFrom(out);
    }
    EXPECT_EQ(static_cast<int>(FacesIn(small).size()), c.heldFaces);
  }
  // The batch tool's placement on its own copy of the picture is the program's.
  OutputParams batch = OutputParamsFor(s, 0, g.cropWidth, g.cropHeight);
  PlaceSubjectCrop(engine, batch);
  EXPECT_EQ(batch.cropX, o.x);
  EXPECT_EQ(batch.cropY, o.y);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SubjectPictures,
    testing::Values(PictureCase{"face_top_600x1100.jpg", 640, 480, 1, 1, 0, PictureCase::kAny},
                    PictureCase{"face_left_1200x600.jpg", 640, 480, 1, 1, 0, PictureCase::kAny},
                    PictureCase{"face_left_1200x600.jpg", 2048, 1536, 1, 1, 0, PictureCase::kAny},
                    PictureCase{"faces_far_1400x600.jpg", 640, 480, 3, 2, 0, PictureCase::kAny},
                    PictureCase{"detail_right_1200x600.jpg", 640, 480, 0, 0, 0, PictureCase::kRight},
                    PictureCase{"uniform_1200x600.jpg", 640, 480, 0, 0, 0, PictureCase::kCentre}),
    [](const testing::TestParamInfo<PictureCase>& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.find('.')) + "_" + std::to_string(info.param.frameWidth);
      return name;
    });

// Blurred margins -----------------------------------------------------------------------------

TEST(BlurredMargins, PictureSharpOnTopEchoAroundOpaqueEverywhere) {
  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(Data("face_top_600x1100.jpg"), 640));
  struct Case {
    int frame;
    bool transparent;
    const char* ext;
    int width, height;
  } cases[] = {{0, false, ".jpg", 640, 480}, {2, false, ".jpg", 640, 480}, {0, true, ".png", 640, 480},
               {3, true, ".png", 1920, 1080}, {0, false, ".jpg", 8192, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frame " << c.frame << " " << c.ext << " " << c.width);
    OutputParams p;
    p.width = c.width;
    p.height = c.height;
    p.frame = c.frame;
    p.transparent = c.transparent;
    p.ext = c.ext;
    p.colour = 0x00FF00;  // green: never in the echo of this picture
    OutputParams blurred = p;
    blurred.blur = true;
    CImageEx plain, echo;
    // The same picture with transparent margins shows where the picture is opaque.
    OutputParams clear = p;
    clear.transparent = true;
    clear.ext = ".png";
    ASSERT_TRUE(ComposeOutputPicture(engine, clear, plain));
    ASSERT_TRUE(ComposeOutputPicture(engine, blurred, echo));
    ASSERT_EQ(echo.GetWidth(), plain.GetWidth());
    ASSERT_EQ(echo.GetHeight(), plain.GetHeight());
    int margin = 0, sameInside = 0, inside = 0;
    const int w = echo.GetWidth(), h = echo.GetHeight();
    for (int y = 0; y < h; y += 7) {
      for (int x = 0; x < w; x += 7) {
        const uint8_t* e = echo.GetPixelAddress(x, y);
        const uint8_t* q = plain.GetPixelAddress(x, y);
        ASSERT_EQ(e[3], 255);
        if (q[3] == 255) {
          ++inside;
          sameInside += std::abs(e[0] - q[0]) <= 1 && std::abs(e[1] - q[1]) <= 1 && std::abs(e[2] - q[2]) <= 1;
        } else if (q[3] == 0) {
          ++margin;
          EXPECT_FALSE(e[0] == 0 && e[1] == 255 && e[2] == 0) << x << "," << y;
        }
      }
    }
    EXPECT_GT(margin, 0);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(sameInside, inside);
  }
}

TEST(BlurredMargins, EchoIsSmoothDarkerAndSoftensWithStrength) {
  // A hard black and white split: the echo blurs the edge more with more strength and stays below
  // the picture's brightness.
  CImageEx source;
  ASSERT_TRUE(source.Create(32, 400, 200, true));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) source.Row32(y)[x] = x < 200 ? 0xFF000000u : 0xFFFFFFFFu;
  int previousWidth = 0;
  for (int strength : {1, 30, 100}) {
    CImageEx echo;
    MakeBlurredEcho(source, 1920, 1080, strength, echo);
    ASSERT_EQ(echo.GetWidth(), 1920);
    ASSERT_EQ(echo.GetHeight(), 1080);
    const uint8_t* row = echo.Row(540);
    int maximum = 0, soft = 0;
    for (int x = 0; x < 1920; ++x) {
      maximum = std::max<int>(maximum, row[4 * x]);
      soft += row[4 * x] > 20 && row[4 * x] < 180;
      EXPECT_EQ(row[4 * x + 3], 255);
    }
    EXPECT_LE(maximum, 210) << strength;
    EXPECT_GE(maximum, 190) << strength;
    EXPECT_GT(soft, previousWidth) << strength;
    previousWidth = soft;
  }
}

TEST(SubjectCropSettings, ScaledCornerKeepsItsPlaceAndStaysInside) {
  struct Case {
    int x, cw, from, to, scaledX, scaledW;
  } cases[] = {{-1, 600, 800, 1920, -1, 1440}, {200, 600, 800, 1920, 480, 1440}, {0, 600, 800, 1920, 0, 1440},
               {200, 600, 800, 1919, 480, 1439}, {199, 600, 799, 1920, 478, 1442}};
  for (const Case& c : cases) {
    OutputParams p;
    p.cropX = c.x;
    p.cropWidth = c.cw;
    p.cropHeight = 100;
    ScaleCrop(p, c.from, 400, c.to, 400);
    EXPECT_EQ(p.cropWidth, c.scaledW) << c.x;
    EXPECT_EQ(p.cropX, c.scaledX) << c.x;
    if (p.cropX >= 0) {
      EXPECT_LE(p.cropX + p.cropWidth, c.to);
    }
  }
}

}  // namespace
