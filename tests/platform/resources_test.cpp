// Tests of the embedded resources: geometry, depth and orientation, and the shapes the engine uses.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// A grey resource read into a plain top-down array.
struct Grey {
  int w = 0, h = 0;
  std::vector<int> v;
  int at(int x, int y) const { return v[size_t(y) * w + x]; }
};

Grey LoadGrey(int id) {
  Grey g;
  PixelBlockPtr b = LoadResourceBitmap(id);
  if (!b || b->bitsPerPixel != 8) return g;
  g.w = b->width;
  g.h = b->AbsHeight();
  g.v.resize(size_t(g.w) * g.h);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) g.v[size_t(y) * g.w + x] = b->Row(y)[x];
  return g;
}

// The stored textures are XOR-scrambled with the low byte of (column XOR row), row 0 the top row.
Grey Unscramble(const Grey& g) {
  Grey out = g;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) out.v[size_t(y) * g.w + x] = g.at(x, y) ^ ((x ^ y) & 255);
  return out;
}

double Share(const Grey& g, const std::function<bool(int)>& test) {
  size_t n = 0;
  for (int v : g.v) n += test(v) ? 1 : 0;
  return double(n) / double(g.v.size());
}

double Mean(const Grey& g) {
  double s = 0;
  for (int v : g.v) s += v;
  return s / double(g.v.size());
}

// Mean absolute difference between a pixel and its neighbour at (dx, dy), over the pixels where
// either of them lies in [lo, hi) (so flat black or white areas do not dilute the measure).
double NeighbourDifference(const Grey& g, int dx, int dy, int lo = 0, int hi = 256) {
  double s = 0;
  size_t n = 0;
  for (int y = 2; y < g.h - 2; ++y)
    for (int x = 2; x < g.w - 2; ++x) {
      const int a = g.at(x, y), b = g.at(x + dx, y + dy);
      if ((a < lo || a >= hi) && (b < lo || b >= hi)) continue;
      s += std::abs(a - b);
      ++n;
    }
  return n ? s / double(n) : 0.0;
}

struct BitmapShape {
  int id;
  int width, height;  // 0: only a small picture is asked for
  int bits;
};

class ResourceBitmap : public testing::TestWithParam<BitmapShape> {};

TEST_P(ResourceBitmap, LoadsWithItsGeometryAndDepth) {
  const BitmapShape s = GetParam();
  PixelBlockPtr b = LoadResourceBitmap(s.id);
  ASSERT_TRUE(b) << s.id;
  EXPECT_EQ(b->bitsPerPixel, s.bits);
  EXPECT_GT(b->height, 0) << "blocks are bottom-up";
  if (s.width) {
    EXPECT_EQ(b->width, s.width);
    EXPECT_EQ(b->height, s.height);
  } else {
    EXPECT_GE(b->width, 8);
    EXPECT_LE(b->width, 400);
    EXPECT_GE(b->height, 8);
    EXPECT_LE(b->height, 400);
  }
  EXPECT_EQ(b->size, size_t(b->RowBytes()) * b->AbsHeight());
  if (s.bits == 8) {
    for (int i = 0; i < 256; ++i) ASSERT_EQ(b->palette[i], uint32_t(i) * 0x010101u) << i;
  }
  // The same pixels as Qt's PNG reader gives (rows from the top, colour stored blue first).
  const QImage qt = QImage(QStringLiteral(":/bitmaps/%1.png").arg(s.id))
                        .convertToFormat(s.bits == 8 ? QImage::Format_Grayscale8 : QImage::Format_BGR888);
  ASSERT_EQ(qt.width(), b->width);
  ASSERT_EQ(qt.height(), b->AbsHeight());
  for (int y = 0; y < qt.height(); ++y)
    ASSERT_EQ(std::memcmp(b->Row(y), qt.constScanLine(y), size_t(b->width) * (s.bits / 8)), 0) << s.id << " row " << y;
}

INSTANTIATE_TEST_SUITE_P(
    All, ResourceBitmap,
    testing::Values(BitmapShape{144, 0, 0, 24}, BitmapShape{145, 0, 0, 24}, BitmapShape{146, 0, 0, 8},
                    BitmapShape{147, 0, 0, 24}, BitmapShape{148, 0, 0, 24}, BitmapShape{149, 0, 0, 24},
                    BitmapShape{150, 160, 160, 8}, BitmapShape{151, 640, 640, 8},
                    BitmapShape{152, 64, 64, 8}, BitmapShape{153, 640, 640, 8},
                    BitmapShape{154, 320, 320, 8}, BitmapShape{155, 320, 320, 8},
                    BitmapShape{156, 320, 320, 8}, BitmapShape{157, 320, 320, 8}),
    [](const testing::TestParamInfo<BitmapShape>& i) { return "Bitmap" + std::to_string(i.param.id); });

TEST(ResourceBitmaps, UnknownIdsGiveNothing) {
  for (int id : {-1, 0, 143, 158, 100000}) EXPECT_FALSE(LoadResourceBitmap(id)) << id;
}

// Colour blocks hold blue, green, red with row 0 at the top, exactly as the embedded picture.
TEST(ResourceBitmaps, ColourBlocksMatchTheEmbeddedPictures) {
  for (int id : {144, 145, 147, 148, 149}) {
    PixelBlockPtr b = LoadResourceBitmap(id);
    ASSERT_TRUE(b) << id;
    QImage ref = QImage(QStringLiteral(":/bitmaps/%1.png").arg(id)).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(ref.width(), b->width);
    ASSERT_EQ(ref.height(), b->AbsHeight());
    int mismatches = 0;
    for (int y = 0; y < ref.height(); ++y)
      for (int x = 0; x < ref.width(); ++x) {
        const uchar* r = ref.constScanLine(y) + 3 * x;
        const uint8_t* p = b->Row(y) + 3 * x;
        mismatches += (p[0] != r[2] || p[1] != r[1] || p[2] != r[0]) ? 1 : 0;
      }
    EXPECT_EQ(mismatches, 0) << id;
  }
}

TEST(ResourceBitmaps, LogosAndArrows) {
  // Upper logo: exact white is keyed out around the drawing, and only there.
  PixelBlockPtr upper = LoadResourceBitmap(144);
  ASSERT_TRUE(upper);
  auto white = [&](int x, int y) {
    const uint8_t* p = upper->Row(y) + 3 * x;
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  const int uw = upper->width, uh = upper->AbsHeight();
  for (auto [x, y] : {std::pair{0, 0}, {uw - 1, 0}, {0, uh - 1}, {uw - 1, uh - 1}}) EXPECT_TRUE(white(x, y));
  int inner = 0;
  for (int y = uh / 4; y < uh * 3 / 4; ++y)
    for (int x = uw / 4; x < uw * 3 / 4; ++x) inner += white(x, y) ? 1 : 0;
  EXPECT_EQ(inner, 0);
  // Lower logo: colour and alpha of the same size, partly transparent.
  PixelBlockPtr colour = LoadResourceBitmap(145);
  Grey alpha = LoadGrey(146);
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->width, alpha.w);
  EXPECT_EQ(colour->AbsHeight(), alpha.h);
  EXPECT_GT(Share(alpha, [](int v) { return v == 0; }), 0.1);
  EXPECT_GT(Share(alpha, [](int v) { return v == 255; }), 0.1);
  // The arrows share one size.
  PixelBlockPtr left = LoadResourceBitmap(148), right = LoadResourceBitmap(149);
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->width, right->width);
  EXPECT_EQ(left->height, right->height);
  EXPECT_LE(left->width, 32);
  EXPECT_LE(left->AbsHeight(), 32);
}

TEST(CentreWeight, FallsWithTheDistanceAsTheDetailMapExpects) {
  const Grey g = LoadGrey(150);
  ASSERT_EQ(g.w, 160);
  struct Point {
    int r, value;
  };
  const Point table[] = {{10, 250}, {20, 230}, {30, 205}, {40, 179}, {50, 150}, {60, 121},
                         {70, 93},  {80, 68},  {90, 46},  {100, 27}, {110, 9}};
  EXPECT_GE(g.at(80, 80), 253);
  EXPECT_GE(g.at(79, 79), 253);
  for (const Point& p : table) {
    // right, left, down and up of the centre (between pixels 79 and 80)
    if (p.r < 80) {
      EXPECT_NEAR(g.at(80 + p.r, 80), p.value, 4) << p.r;
      EXPECT_NEAR(g.at(79 - p.r, 79), p.value, 4) << p.r;
      EXPECT_NEAR(g.at(80, 80 + p.r), p.value, 4) << p.r;
      EXPECT_NEAR(g.at(79, 79 - p.r), p.value, 4) << p.r;
    }
    // along the diagonal, where the radius reaches the corners
    const int d = int(std::lround(p.r / std::sqrt(2.0)));
    EXPECT_NEAR(g.at(80 + d, 80 + d), p.value, 4) << "diagonal " << p.r;
  }
  EXPECT_NEAR(g.at(0, 80), 68, 4);
  for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 159}, {159, 159}}) {
    EXPECT_GE(g.at(x, y), 1);
    EXPECT_LE(g.at(x, y), 3);
  }
  // smooth: no step of more than 3 between neighbours
  EXPECT_LE(NeighbourDifference(g, 1, 0), 3.0);
}

struct MaskShare {
  int id;
  double share;  // of pixels at 128 or more
};

class FrameMask : public testing::TestWithParam<MaskShare> {};

TEST_P(FrameMask, CoversItsShareWithBlackCornersAndAFullCentre) {
  const MaskShare m = GetParam();
  const Grey g = LoadGrey(m.id);
  ASSERT_EQ(g.w, 320);
  ASSERT_EQ(g.h, 320);
  EXPECT_NEAR(Share(g, [](int v) { return v >= 128; }), m.share, 0.015) << m.id;
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 319}, {319, 319}}) EXPECT_EQ(g.at(x, y), 0) << m.id;
  for (int y = 120; y < 200; y += 7)
    for (int x = 120; x < 200; x += 7) ASSERT_EQ(g.at(x, y), 255) << m.id << " " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(All, FrameMask,
                         testing::Values(MaskShare{155, 0.785}, MaskShare{156, 0.72}, MaskShare{157, 0.82}),
                         [](const testing::TestParamInfo<MaskShare>& i) { return "Mask" + std::to_string(i.param.id); });

TEST(FrameMasks, SoftRectangleRisesFromTheSides) {
  const Grey g = LoadGrey(154);
  ASSERT_EQ(g.w, 320);
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 319}, {319, 319}}) EXPECT_EQ(g.at(x, y), 0);
  // middle of each side, and 36 pixels in from it
  const struct {
    int x, y, dx, dy;
  } sides[] = {{0, 160, 1, 0}, {319, 160, -1, 0}, {160, 0, 0, 1}, {160, 319, 0, -1}};
  for (const auto& s : sides) {
    EXPECT_NEAR(g.at(s.x, s.y), 20, 5);
    EXPECT_NEAR(g.at(s.x + 36 * s.dx, s.y + 36 * s.dy), 217, 8);
    EXPECT_EQ(g.at(s.x + 80 * s.dx, s.y + 80 * s.dy), 255);
  }
  EXPECT_EQ(g.at(160, 160), 255);
}

TEST(FrameMasks, CircleIsHardEdgedAndTouchesAllSides) {
  const Grey g = LoadGrey(155);
  EXPECT_NEAR(Share(g, [](int v) { return v == 255; }), 0.78, 0.01);
  // only the one-pixel outline is between 0 and 255
  EXPECT_LT(Share(g, [](int v) { return v > 0 && v < 255; }), 0.01);
  for (auto [x, y] : {std::pair{0, 160}, {319, 160}, {160, 0}, {160, 319}}) EXPECT_GE(g.at(x, y), 200);
  EXPECT_EQ(g.at(30, 30), 0);    // outside, near the corner
  EXPECT_EQ(g.at(60, 60), 255);  // inside: radius 141 of 160
}

// Streaks from lower left to upper right: neighbours along (1, -1) agree more than along (1, 1).
// A picture turned upside down fails this.
TEST(Streaks, RunFromLowerLeftToUpperRight) {
  const Grey brush = LoadGrey(152);
  const Grey edge = LoadGrey(157);
  const Grey hatch = Unscramble(LoadGrey(153));
  ASSERT_FALSE(brush.v.empty());
  ASSERT_FALSE(edge.v.empty());
  ASSERT_FALSE(hatch.v.empty());
  EXPECT_LT(NeighbourDifference(brush, 1, -1) * 2, NeighbourDifference(brush, 1, 1));
  EXPECT_LT(NeighbourDifference(edge, 1, -1, 1, 255) * 1.3, NeighbourDifference(edge, 1, 1, 1, 255));
  EXPECT_LT(NeighbourDifference(hatch, 1, -1) * 1.3, NeighbourDifference(hatch, 1, 1));
}

TEST(Brush, IsMostlyFullStrengthStreaksOnBlack) {
  const Grey g = LoadGrey(152);
  ASSERT_EQ(g.w, 64);
  const double above = Share(g, [](int v) { return v > 127; });
  EXPECT_NEAR(above, 0.69, 0.01);
  EXPECT_GT(Share(g, [](int v) { return v == 255; }), above * 0.95);
  for (auto [x, y] : {std::pair{0, 0}, {63, 63}}) EXPECT_EQ(g.at(x, y), 0);  // flanks of the stroke
}

TEST(Textures, ScramblingIsItsOwnInverse) {
  for (int id : {151, 153}) {
    const Grey stored = LoadGrey(id);
    ASSERT_EQ(stored.w, 640) << id;
    EXPECT_EQ(Unscramble(Unscramble(stored)).v, stored.v) << id;
    // the stored form is unrecognisable: its values spread over the whole range
    EXPECT_GT(Share(stored, [](int v) { return v < 64 || v >= 192; }), 0.4) << id;
  }
}

TEST(Textures, PaperGrainIsAFineTextureAround128) {
  const Grey t = Unscramble(LoadGrey(151));
  ASSERT_EQ(t.w, 640);
  EXPECT_NEAR(Mean(t), 128.0, 2.0);
  EXPECT_GT(Share(t, [](int v) { return v >= 100 && v <= 156; }), 0.97);
  EXPECT_GT(Share(t, [](int v) { return v < 124 || v > 132; }), 0.2) << "visible grain";
  // not white noise: neighbours are far closer than two random values of the texture
  double var = 0;
  const double mean = Mean(t);
  for (int v : t.v) var += (v - mean) * (v - mean);
  const double sd = std::sqrt(var / double(t.v.size()));
  EXPECT_LT(NeighbourDifference(t, 1, 0), 0.6 * sd * 1.128);
}

TEST(Textures, HatchingIsHighStrokesOnLowToMidValues) {
  const Grey t = Unscramble(LoadGrey(153));
  ASSERT_EQ(t.w, 640);
  const double low = Share(t, [](int v) { return v < 128; });
  const double high = Share(t, [](int v) { return v >= 192; });
  EXPECT_GT(low, 0.5);
  EXPECT_GT(high, 0.08);
  EXPECT_LT(high, 0.4);
}

TEST(ResourceData, ProfilesAreIccFiles) {
  for (int id : {131, 132}) {
    const std::vector<uint8_t> bytes = LoadResourceData(id);
    ASSERT_GT(bytes.size(), 128u) << id;
    const uint32_t declared = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    EXPECT_EQ(declared, bytes.size()) << id;
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "acsp") << id;
  }
  EXPECT_TRUE(LoadResourceData(133).empty());
  EXPECT_TRUE(LoadResourceData(-1).empty());
}

TEST(ResourcePaths, IconsAndHelpAreReachable) {
  for (const char* name : {"128", "163", "164", "165", "166", "help"}) {
    const std::string path = ResourcePath(name);
    ASSERT_FALSE(path.empty()) << name;
    EXPECT_EQ(path.rfind(":/", 0), 0u) << name;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path))) << name;
    if (std::string(name) != "help") {
      const QImage icon(QString::fromStdString(path));
      EXPECT_FALSE(icon.isNull()) << name;
      EXPECT_TRUE(icon.hasAlphaChannel()) << name;
    }
  }
  EXPECT_EQ(ResourcePath("help"), ":/help/index.html");
  for (const char* name : {"", "999", "abc", "12x", "-128", "../bitmaps/150"}) EXPECT_EQ(ResourcePath(name), "") << name;
}

}  // namespace
