// Tests of the artist renderings and of the faces that the artist and vivid renderings keep: the
// face mask, determinism, the measures on real photos (faces, distance from the photo, tones, the
// difference between two looks, blacks) and large frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/random.h"
#include "color/colour_manage.h"
#include "effects/artist_common.h"
#include "effects/face_mask.h"
#include "effects/looks.h"
#include "effects/look_params.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "platform/face_detect.h"
#include "platform/thread_team.h"

namespace {

const std::string kPortrait = std::string(VELLORA_CORPUS) + "/portrait/astronaut.jpg";
const std::string kFaceLeft = std::string(VELLORA_CORPUS) + "/subject/face_left_1200x600.jpg";
const std::string kFlower = std::string(VELLORA_CORPUS) + "/photo/flower.jpg";
const std::string kLandscape = std::string(VELLORA_CORPUS) + "/photo/exif-72dpi-int.jpg";
// Grey gravel in dim light: dark and low in contrast, where two looks most easily meet.
const std::string kDimPhoto = std::string(VELLORA_CORPUS) + "/jpeg/stone_2000x1072.jpg";

// Grey values (0.299 R + 0.587 G + 0.114 B) of a 32-bit B, G, R, A raster.
struct Grey {
  int width = 0, height = 0;
  std::vector<double> v;
  double at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
};

Grey GreyOf(const CImageEx& rgb) {
  Grey g{rgb.GetWidth(), rgb.GetHeight(), {}};
  g.v.resize(static_cast<size_t>(g.width) * g.height);
  for (int y = 0; y < g.height; ++y) {
    const uint8_t* p = rgb.Row(y);
    for (int x = 0; x < g.width; ++x)
      g.v[static_cast<size_t>(y) * g.width + x] = 0.114 * p[4 * x] + 0.587 * p[4 * x + 1] + 0.299 * p[4 * x + 2];
  }
  return g;
}

// The mean structural similarity (Wang et al. 2004: Gaussian window of sigma 1.5, K1 0.01, K2 0.03,
// range 255) of the two pictures over the box [x0, x0 + w) x [y0, y0 + h).
double Ssim(const Grey& a, const Grey& b, int x0, int y0, int w, int h) {
  constexpr int r = 5;
  double k[2 * r + 1], total = 0;
  for (int i = -r; i <= r; ++i) total += k[i + r] = std::exp(-0.5 * i * i / (1.5 * 1.5));
  for (double& v : k) v /= total;
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double sum = 0;
  int n = 0;
  for (int y = y0 + r; y < y0 + h - r; ++y)
    for (int x = x0 + r; x < x0 + w - r; ++x) {
      double ma = 0, mb = 0, aa = 0, bb = 0, ab = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          const double wgt = k[dy + r] * k[dx + r];
          const double va = a.at(x + dx, y + dy), vb = b.at(x + dx, y + dy);
          ma += wgt * va;
          mb += wgt * vb;
          aa += wgt * va * va;
          bb += wgt * vb * vb;
          ab += wgt * va * vb;
        }
      const double sa = aa - ma * ma, sb = bb - mb * mb, sab = ab - ma * mb;
      sum += ((2 * ma * mb + c1) * (2 * sab + c2)) / ((ma * ma + mb * mb + c1) * (sa + sb + c2));
      ++n;
    }
  return n > 0 ? sum / n : 1.0;
}

double Mean(const Grey& g) {
  double s = 0;
  for (double v : g.v) s += v;
  return s / static_cast<double>(g.v.size());
}

// Root mean square difference of two RGB rasters of one size over all three channels, 0-255.
double Rmse(const CImageEx& a, const CImageEx& b) {
  double s = 0;
  for (int y = 0; y < a.GetHeight(); ++y) {
    const uint8_t* p = a.Row(y);
    const uint8_t* q = b.Row(y);
    for (int x = 0; x < 3 * a.GetWidth(); ++x) {
      const double d = double(p[x / 3 * 4 + x % 3]) - double(q[x / 3 * 4 + x % 3]);
      s += d * d;
    }
  }
  return std::sqrt(s / (3.0 * a.GetWidth() * a.GetHeight()));
}

// Look `look` of the engine's picture at the working size, in the given rendering, copied into out.
void Rendered(CVelloraImg& engine, int look, Rendering rendering, CImageEx& out, int level = 2) {
  out.Release();
  const CImageEx* image = engine.Render({look, {level, rendering}, 0, engine.WorkWidth, engine.WorkHeight, 0, 0});
  if (image != nullptr) out.CopyFrom(*image);
}

Grey GreyRendered(CVelloraImg& engine, int look, Rendering rendering, int level = 2) {
  CImageEx out;
  Rendered(engine, look, rendering, out, level);
  return GreyOf(out);
}

std::vector<uint8_t> Bytes(const CImageEx& image) {
  std::vector<uint8_t> b;
  for (int y = 0; y < image.GetHeight(); ++y)
    b.insert(b.end(), image.Row(y), image.Row(y) + static_cast<size_t>(image.GetWidth()) * 4);
  return b;
}

TEST(FaceMask, OneOverTheFaceFallingToNothingAround) {
  std::vector<float> mask;
  BuildFaceMask(200, 100, {}, mask);
  EXPECT_TRUE(mask.empty());
  BuildFaceMask(200, 100, {{20, 20, 40, 40}, {150, 30, 20, 20}}, mask);
  ASSERT_EQ(mask.size(), 200u * 100u);
  auto at = [&](int x, int y) { return mask[static_cast<size_t>(y) * 200 + x]; };
  EXPECT_FLOAT_EQ(at(40, 38), 1.f) << "the face's middle";
  EXPECT_FLOAT_EQ(at(160, 39), 1.f) << "the second face";
  EXPECT_FLOAT_EQ(at(100, 90), 0.f) << "far from both";
  EXPECT_FLOAT_EQ(at(199, 99), 0.f);
  // Feathered: from the middle outwards the mask never rises, and it passes through the middle values.
  bool partial = false;
  for (int x = 41; x < 100; ++x) {
    EXPECT_LE(at(x, 38), at(x - 1, 38)) << x;
    partial = partial || (at(x, 38) > 0.1f && at(x, 38) < 0.9f);
  }
  EXPECT_TRUE(partial);
  // A face at the border is clipped, not refused.
  BuildFaceMask(50, 50, {{-10, 30, 40, 40}}, mask);
  EXPECT_FLOAT_EQ(mask[static_cast<size_t>(48) * 50 + 10], 1.f);
}

// Vivid keeps faces by RestoreFaceDetail's road computed only under the mask: the same pixels as the
// whole planes give, for faces in the middle and against the borders.
TEST(FaceMask, KeepFacesGivesTheWholePlanesPixels) {
  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(kFlower, 640));
  const CImageEx& work = engine.WorkLab;
  const int w = work.GetWidth(), h = work.GetHeight();
  // A "look": the photo moved and its colours turned, so that look and photo differ everywhere.
  CImageEx look;
  look.CopyFrom(work);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = work.Row32(y)[std::min(w - 1, x + 7)];
      look.Row32(y)[x] = LabPixel(std::min(1020, LabL(p) * 9 / 10 + 60), 1023 - LabA(p), LabB(p));
    }
  const std::vector<std::vector<FaceBox>> cases = {
      {{w / 3, h / 4, w / 5, w / 5}}, {{-20, -10, 90, 90}, {w - 50, h - 60, 70, 70}}, {{w / 2, h / 3, 24, 24}}};
  for (const std::vector<FaceBox>& faces : cases) {
    SCOPED_TRACE(faces.size());
    std::vector<float> mask;
    BuildFaceMask(w, h, faces, mask);
    int largest = 0;
    for (const FaceBox& f : faces) largest = std::max(largest, f.width);
    CImageEx expected;
    expected.CopyFrom(look);
    LabPlanes lookPlanes, photoPlanes;
    ToPlanes(expected, lookPlanes);
    ToPlanes(work, photoPlanes);
    RestoreFaceDetail(lookPlanes, photoPlanes, mask, std::clamp(float(largest) / 10.f, 2.f, 40.f), 0.85f);
    FromPlanes(lookPlanes, expected);
    CImageEx kept;
    kept.CopyFrom(look);
    KeepFaces(kept, work, faces, mask);
    int differing = 0, changed = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        differing += kept.Row32(y)[x] != expected.Row32(y)[x];
        changed += kept.Row32(y)[x] != look.Row32(y)[x];
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(changed, 0);
  }
}

// Every artist look is the same picture on one thread and on many, and again on a second render.
TEST(ArtistLooks, TheSameOnAnyNumberOfThreads) {
  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(kFlower, 640));
  const int threads = ThreadShare();
  for (int look = 1; look < kLookCount; ++look) {
    SCOPED_TRACE(Looks[look].batchName);
    SetThreadShare(threads);
    CImageEx many, one, again;
    Rendered(engine, look, Rendering::Artist, many);
    ASSERT_FALSE(many.IsNull());
    engine.CacheHead.Destroy();
    SetThreadShare(1);
    Rendered(engine, look, Rendering::Artist, one);
    engine.CacheHead.Destroy();
    EXPECT_TRUE(Bytes(one) == Bytes(many));
    Rendered(engine, look, Rendering::Artist, again);
    EXPECT_TRUE(Bytes(again) == Bytes(one));
  }
  SetThreadShare(threads);
}

// On portraits the faces stay the person's in the artist and vivid renderings (face SSIM of grey
// against the unchanged picture), while no artist look is the photo again and none moves the
// mean grey by more than 20.
TEST(ArtistLooks, PortraitsKeepTheirFaces) {
  if (!FaceDetectorAvailable()) GTEST_SKIP() << "no face detector";
  struct Case {
    int look;
    double artistFace, vividFace;
  } cases[] = {{1, 0.70, 0.65}, {2, 0.70, 0.65}, {3, 0.70, 0.65}, {4, 0.45, 0.65}, {5, 0.70, 0.65}};
  for (const std::string& photo : {kPortrait, kFaceLeft}) {
    SCOPED_TRACE(photo);
    CRandom random;
    CVelloraImg engine(random);
    ASSERT_TRUE(engine.LoadPicture(photo, 800));
    ASSERT_FALSE(engine.Faces().empty());
    const FaceBox f = engine.Faces()[0];
    const Grey original = GreyRendered(engine, 0, Rendering::Specified);
    for (const Case& c : cases) {
      SCOPED_TRACE(Looks[c.look].batchName);
      const Grey artist = GreyRendered(engine, c.look, Rendering::Artist);
      const Grey vivid = GreyRendered(engine, c.look, Rendering::Vivid);
      const double artistFace = Ssim(original, artist, f.x, f.y, f.width, f.height);
      const double vividFace = Ssim(original, vivid, f.x, f.y, f.width, f.height);
      const double whole = Ssim(original, artist, 0, 0, artist.width, artist.height);
      std::printf("%-12s face artist %.3f vivid %.3f  whole artist %.3f  mean grey %+.1f\n", Looks[c.look].batchName,
                  artistFace, vividFace, whole, Mean(artist) - Mean(original));
      EXPECT_GE(artistFace, c.artistFace);
      EXPECT_GE(vividFace, c.vividFace);
      EXPECT_LE(whole, 0.85);
      EXPECT_LE(std::fabs(Mean(artist) - Mean(original)), 20.0);
    }
  }
}

// On every kind of photo (a dim grey one among them, where looks meet most easily): soft and oil
// are two looks (at least 8 % RMSE apart), every artist look stays within 20 levels of the photo's
// mean grey and is not the photo again.
TEST(ArtistLooks, LooksApartAndTonesKept) {
  for (const std::string& photo : {kFlower, kLandscape, kPortrait, kDimPhoto, kFaceLeft}) {
    SCOPED_TRACE(photo);
    CRandom random;
    CVelloraImg engine(random);
    ASSERT_TRUE(engine.LoadPicture(photo, 800));
    const Grey originalGrey = GreyRendered(engine, 0, Rendering::Specified);
    CImageEx soft, oil;
    Rendered(engine, 1, Rendering::Artist, soft);
    Rendered(engine, 2, Rendering::Artist, oil);
    const double apart = 100.0 * Rmse(soft, oil) / 255.0;
    std::printf("soft - oil %.1f %%\n", apart);
    EXPECT_GE(apart, 8.0);
    for (int look = 1; look < kLookCount; ++look) {
      const Grey g = GreyRendered(engine, look, Rendering::Artist);
      EXPECT_LE(std::fabs(Mean(g) - Mean(originalGrey)), 20.0) << Looks[look].batchName;
      EXPECT_LE(Ssim(originalGrey, g, 0, 0, g.width, g.height), 0.85) << Looks[look].batchName;
    }
  }
}

// The colour pencil keeps blacks black: a patch of grey 12 in a photo comes out at 50 or below.
TEST(ArtistLooks, PencilBlacksStayBlack) {
  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(kFlower, 640));
  // The patch in the working copy, as the colour transform makes sRGB 12, 12, 12.
  CImageEx patch;
  ASSERT_TRUE(patch.Create(32, 1, 1, false));
  patch.Row32(0)[0] = 0xFF0C0C0Cu;
  engine.ColourManager.TranslateToLab(patch);
  const uint32_t black = patch.Row32(0)[0];
  for (int y = 100; y < 220; ++y)
    for (int x = 200; x < 320; ++x) engine.WorkLab.Row32(y)[x] = black;
  for (int level = 0; level < 3; ++level) {
    engine.CacheHead.Destroy();
    const Grey g = GreyRendered(engine, 4, Rendering::Artist, level);
    double s = 0;
    for (int y = 120; y < 200; ++y)
      for (int x = 220; x < 300; ++x) s += g.at(x, y);
    EXPECT_LE(s / (80.0 * 80.0), 50.0) << "level " << level;
  }
}

// A frame of more pixels renders the artist looks with their lengths scaled: the look at 1920 is
// close to the look at 800, both reduced to 200 (the strokes' grain itself differs, since the
// larger copy has the finer detail of the photo to draw).
TEST(ArtistLooks, LargeFramesScaleTheirLengths) {
  const std::string photo = std::string(VELLORA_CORPUS) + "/jpeg/stone_2000x1072.jpg";
  CRandom randomSmall, randomLarge;
  CVelloraImg small(randomSmall), large(randomLarge);
  ASSERT_TRUE(small.LoadPicture(photo, 800));
  ASSERT_TRUE(large.LoadPicture(photo, 1920));
  for (int look = 1; look < kLookCount; ++look) {
    SCOPED_TRACE(Looks[look].batchName);
    CImageEx at800, at1920, from800, from1920;
    Rendered(small, look, Rendering::Artist, at800, 1);
    Rendered(large, look, Rendering::Artist, at1920, 1);
    ResizeTo(at800, from800, 200, 107, 32);
    ResizeTo(at1920, from1920, 200, 107, 32);
    const double difference = 100.0 * Rmse(from1920, from800) / 255.0;
    std::printf("%-12s 1920 against 800 at 200: %.1f %% RMSE\n", Looks[look].batchName, difference);
    // The pencil draws the finer texture of the larger copy with more lines.
    const double bounds[kLookCount] = {0, 2.0, 5.0, 4.0, 7.5, 2.0};
    EXPECT_LE(difference, bounds[look]);
  }
}

}  // namespace
