// The engine's shortcuts give the same pictures: the final crop-and-stretch against the colour
// stretch plus a separately stretched alpha plane, and loading without the analysis maps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "base/random.h"

namespace {

const std::string kFlower = std::string(VELLORA_CORPUS) + "/photo/flower.jpg";  // 480 x 360

// The final resize done the long way: the colour of the centred crop stretched, then the alpha
// of the whole picture as a grey plane stretched on its own and put into the fourth bytes.
void ReferenceCropStretch(const CImageEx& source, int width, int height, int cw, int ch, CImageEx& out) {
  const int sw = source.GetWidth(), sh = source.GetHeight();
  ASSERT_TRUE(out.Create(32, width, height, true));
  ASSERT_TRUE(StretchBlock(*source.Block(), (sw - cw) >> 1, (sh - ch) >> 1, cw, ch, *out.Block(), width, height));
  CImageEx plane, stretched;
  ASSERT_TRUE(plane.Create(8, sw, sh, false));
  plane.SetGreyPalette();
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) plane.Row(y)[x] = source.Row(y)[4 * x + 3];
  ResizeTo(plane, stretched, width, height, 8);
  ASSERT_FALSE(stretched.IsNull());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.Row(y)[4 * x + 3] = stretched.Row(y)[x];
}

bool SameBytes(const CImageEx& a, const CImageEx& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBPP() != b.GetBPP()) return false;
  for (int y = 0; y < a.GetHeight(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), static_cast<size_t>(a.GetWidth()) * a.GetBPP() / 8) != 0) return false;
  return true;
}

struct SizeCase {
  int frame, width, height, cropWidth, cropHeight;
};

TEST(EngineFastPaths, RenderAtNewSizesMatchesTheSeparateAlphaStretch) {
  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(kFlower, 640));
  ASSERT_EQ(engine.WorkWidth, 640);
  ASSERT_EQ(engine.WorkHeight, 480);
  // Whole picture and centred crops (odd surpluses too), reduced and enlarged, every frame kind:
  // none (uniform alpha), the hard circle, the soft and ragged edges.
  const SizeCase cases[] = {
      {0, 320, 240, 640, 480}, {2, 320, 240, 640, 480}, {1, 400, 300, 639, 479}, {3, 800, 600, 640, 480},
      {4, 800, 480, 640, 384}, {2, 641, 427, 577, 385}, {0, 1001, 751, 611, 459}, {1, 17, 13, 640, 480},
      {4, 640, 427, 640, 427},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " " << c.width << "x" << c.height << " crop "
                                    << c.cropWidth << "x" << c.cropHeight);
    CImageEx variant;
    const CImageEx* entry = engine.Render({0, {1}, c.frame, engine.WorkWidth, engine.WorkHeight, 0, 0});
    ASSERT_NE(entry, nullptr);
    variant.CopyFrom(*entry);
    const CImageEx* shown = engine.Render({0, {1}, c.frame, c.width, c.height, c.cropWidth, c.cropHeight});
    ASSERT_NE(shown, nullptr);
    CImageEx want;
    ReferenceCropStretch(variant, c.width, c.height, c.cropWidth, c.cropHeight, want);
    EXPECT_TRUE(SameBytes(*shown, want));
  }
}

TEST(EngineFastPaths, SkippingTheMapsKeepsLookZeroAndArtistAndRefusesTheOthers) {
  CRandom randomFull, randomLean;
  CVelloraImg full(randomFull), lean(randomLean);
  lean.SkipAnalysisMaps = true;
  ASSERT_TRUE(full.LoadPicture(kFlower, 800));
  ASSERT_TRUE(lean.LoadPicture(kFlower, 800));
  EXPECT_FALSE(full.DetailMap.IsNull());
  EXPECT_FALSE(full.EdgeMap.IsNull());
  EXPECT_TRUE(lean.DetailMap.IsNull());
  EXPECT_TRUE(lean.EdgeMap.IsNull());
  EXPECT_TRUE(SameBytes(full.Thumbnail, lean.Thumbnail));

  const SizeCase cases[] = {{0, 800, 600, 0, 0}, {2, 640, 480, 711, 533}, {4, 800, 600, 711, 533}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " " << c.width << "x" << c.height);
    const CImageEx* a = full.Render({0, {2}, c.frame, c.width, c.height, c.cropWidth, c.cropHeight});
    const CImageEx* b = lean.Render({0, {2}, c.frame, c.width, c.height, c.cropWidth, c.cropHeight});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(SameBytes(*a, *b));
  }

  // Looks drawn from the maps are refused rather than drawn wrong, and the cache stays as it was.
  CImageEx* front = lean.CacheHead.Next;
  for (int look = 1; look <= 5; ++look) EXPECT_EQ(lean.Render({look, {1}, 0, 800, 533, 800, 533}), nullptr) << look;
  EXPECT_EQ(lean.CacheHead.Next, front);
  EXPECT_EQ(front->LookTag, 0);

  // The artist rendering reads neither map: without them it paints the same pixels.
  for (int look = 1; look <= 5; ++look) {
    const CImageEx* a = full.Render({look, {1, Rendering::Artist}, 0, 800, 533, 800, 533});
    ASSERT_NE(a, nullptr) << look;
    CImageEx want;
    want.CopyFrom(*a);
    const CImageEx* b = lean.Render({look, {1, Rendering::Artist}, 0, 800, 533, 800, 533});
    ASSERT_NE(b, nullptr) << look;
    EXPECT_TRUE(SameBytes(want, *b)) << look;
  }

  // The flag is read at each load: cleared, the next picture has its maps again.
  lean.SkipAnalysisMaps = false;
  ASSERT_TRUE(lean.LoadPicture(kFlower, 640));
  EXPECT_FALSE(lean.DetailMap.IsNull());
  EXPECT_FALSE(lean.EdgeMap.IsNull());
  EXPECT_FALSE(lean.MapsSkipped);
}

}  // namespace
