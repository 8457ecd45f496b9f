// Tests of the effects engine: loading and refusing pictures, the variant cache, frames, overlays, output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/looks.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "base/random.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Corpus(const char* name) { return std::string(VELLORA_CORPUS) + "/" + name; }

// Writes a w x h colour gradient (blue fixed at 128, so never a pure primary) with Save.
bool WritePicture(const std::string& path, int w, int h) {
  CImageEx picture;
  if (!picture.Create(32, w, h, false)) return false;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = picture.Row32(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t r = static_cast<uint32_t>(x * 255 / w), g = static_cast<uint32_t>(y * 255 / h);
      row[x] = (r << 16) | (g << 8) | 128u;
    }
  }
  return picture.Save(path);
}

std::vector<uint8_t> Bytes(const CImageEx& image) {
  const uint8_t* p = image.LowestAddress();
  return std::vector<uint8_t>(p, p + image.BlockBytes());
}

// The cache chain as (look, level) of the entries holding pixels, most recent first.
std::vector<std::pair<int, int>> Chain(const CVelloraImg& engine) {
  std::vector<std::pair<int, int>> chain;
  for (const CImageEx* e = engine.CacheHead.Next; e != nullptr; e = e->Next)
    if (!e->IsNull()) chain.emplace_back(e->LookTag, e->LevelTag);
  return chain;
}

class Engine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = std::make_unique<TempDir>();
    dir_ = temp_->Path();
    ASSERT_TRUE(WritePicture(Path("big.jpg"), 3000, 2000));
    ASSERT_TRUE(WritePicture(Path("small.png"), 32, 32));
    ASSERT_TRUE(WritePicture(Path("wide.png"), 6000, 32));
    ASSERT_TRUE(WritePicture(Path("tall.png"), 32, 6000));
    ASSERT_TRUE(WritePicture(Path("four3.png"), 800, 600));
  }
  static void TearDownTestSuite() {
    temp_.reset();
  }
  static std::string Path(const char* name) { return (dir_ / name).string(); }

  // A stand-in for the looks: a grey whose lightness tells the look and level apart.
  void UseStandInLooks() {
    engine.RendererOverride = [this](int look, CImageEx& entry, const LookParams& params, CVelloraImg&) {
      ++renders;
      entry.FillPixels(LabPixel(static_cast<uint32_t>(100 * look + 20 * params.level), 512, 512));
    };
  }

  static std::unique_ptr<TempDir> temp_;
  static fs::path dir_;
  CRandom random;
  CVelloraImg engine{random};
  int renders = 0;
};

std::unique_ptr<TempDir> Engine::temp_;
fs::path Engine::dir_;

TEST_F(Engine, SizesAtBothWorkingSizes) {
  struct Case {
    int size, workW, workH, mapScale;
  } cases[] = {{640, 640, 426, 4}, {800, 800, 533, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(engine.LoadPicture(Path("big.jpg"), c.size));
    EXPECT_EQ(engine.SourceWidth, 3000);
    EXPECT_EQ(engine.SourceHeight, 2000);
    EXPECT_EQ(engine.WorkWidth, c.workW);
    EXPECT_EQ(engine.WorkHeight, c.workH);
    EXPECT_EQ(engine.WorkLab.GetWidth(), c.workW);
    EXPECT_EQ(engine.WorkLab.GetHeight(), c.workH);
    EXPECT_EQ(engine.MapScale, c.mapScale);
    EXPECT_EQ(engine.DetailMap.GetWidth(), 160);
    EXPECT_EQ(engine.DetailMap.GetHeight(), 106);
    EXPECT_EQ(engine.DetailMap.GetBPP(), 8);
    EXPECT_EQ(engine.EdgeMap.GetWidth(), c.workW);
    EXPECT_EQ(engine.EdgeMap.GetHeight(), c.workH);
    EXPECT_EQ(engine.ThumbWidth, 120);
    EXPECT_EQ(engine.ThumbHeight, 79);
    EXPECT_EQ(engine.Thumbnail.GetWidth(), 120);
    EXPECT_EQ(engine.Thumbnail.GetHeight(), 79);
    EXPECT_FALSE(engine.IsIndexed);
    EXPECT_EQ(engine.SourceBits, 24);
    EXPECT_EQ(engine.BaseLevel, -1);
    EXPECT_EQ(engine.LineStrength, -1);
    // Look 0 made at load time: the only entry, opaque, no level, no frame yet.
    const CImageEx* first = engine.CacheHead.Next;
    EXPECT_EQ(Chain(engine), (std::vector<std::pair<int, int>>{{0, -1}}));
    EXPECT_EQ(first->SizeTag, c.size);
    EXPECT_EQ(first->FrameTag, -1);
    EXPECT_EQ(first->GetWidth(), c.workW);
    EXPECT_EQ(first->Row(c.workH / 2)[4 * (c.workW / 2) + 3], 255);
  }
}

TEST_F(Engine, RefusalsLeaveThePreviousPictureAndCache) {
  ASSERT_TRUE(engine.LoadPicture(Path("big.jpg"), 640));
  ASSERT_NE(engine.Render({0, {1}, 2, 320, 240, 568, 426}), nullptr);
  const CImageEx* first = engine.CacheHead.Next;
  const uint8_t* firstBits = first->LowestAddress();
  const uint8_t* thumbBits = engine.Thumbnail.LowestAddress();
  const uint8_t* workBits = engine.WorkLab.LowestAddress();
  const auto chain = Chain(engine);

  struct Case {
    std::string path;
    int size;
  } cases[] = {
      {Corpus("png/Portrait_1_crop_31x1000.png"), 640},  // 31 pixels wide
      {Corpus("bad/PngSuite_README_renamed.jpg"), 640},  // not a picture
      {Corpus("bad/basn0g08_huge_ihdr.png"), 640},       // claims 10^12 pixels
      {Path("does_not_exist.png"), 640},
      {Path("big.jpg"), 500},  // not a multiple of 160
      {Path("big.jpg"), 0},
      {Path("big.jpg"), 1000},  // above 800, not a multiple of 160
      {Path("big.jpg"), kMaxWorkSize + 160},  // above the largest working size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " at " + std::to_string(c.size));
    EXPECT_FALSE(engine.LoadPicture(c.path, c.size));
    EXPECT_TRUE(engine.IsLoaded());
    EXPECT_EQ(engine.CacheHead.Next, first);
    EXPECT_EQ(first->LowestAddress(), firstBits);
    EXPECT_EQ(engine.Thumbnail.LowestAddress(), thumbBits);
    EXPECT_EQ(engine.WorkLab.LowestAddress(), workBits);
    EXPECT_EQ(engine.SourceWidth, 3000);
    EXPECT_EQ(engine.WorkWidth, 640);
    EXPECT_EQ(Chain(engine), chain);
  }

  ASSERT_TRUE(engine.LoadPicture(Path("small.png"), 640));
  EXPECT_EQ(engine.WorkWidth, 640);
  EXPECT_EQ(engine.WorkHeight, 640);
  EXPECT_EQ(engine.SourceWidth, 32);
  EXPECT_EQ(engine.ThumbWidth, 120);
  EXPECT_EQ(Chain(engine), (std::vector<std::pair<int, int>>{{0, -1}}));
}

TEST_F(Engine, ExtremeProportionsKeepAPixelOnEverySide) {
  struct Case {
    const char* file;
    int workW, workH, mapW, mapH, thumbW, thumbH;
  } cases[] = {{"wide.png", 640, 3, 160, 1, 120, 1}, {"tall.png", 3, 640, 1, 160, 1, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(engine.LoadPicture(Path(c.file), 640));
    EXPECT_EQ(engine.WorkWidth, c.workW);
    EXPECT_EQ(engine.WorkHeight, c.workH);
    EXPECT_EQ(engine.DetailMap.GetWidth(), c.mapW);
    EXPECT_EQ(engine.DetailMap.GetHeight(), c.mapH);
    EXPECT_EQ(engine.ThumbWidth, c.thumbW);
    EXPECT_EQ(engine.ThumbHeight, c.thumbH);
    for (int look = 0; look < kLookCount; ++look) {
      for (int frame : {0, 3}) {
        const CImageEx* shown = engine.Render({look, {2}, frame, 320, 240, c.workW, c.workH});
        ASSERT_NE(shown, nullptr) << "look " << look;
        EXPECT_EQ(shown->GetWidth(), 320);
      }
    }
  }
}

TEST_F(Engine, IndexedPicturesReportTheirDepth) {
  struct Case {
    const char* file;
    bool indexed;
    int bits;
  } cases[] = {{"bmp/pal4.bmp", true, 4}, {"bmp/pal8.bmp", true, 8}, {"gif/hopper.gif", true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(engine.LoadPicture(Corpus(c.file), 640));
    EXPECT_EQ(engine.IsIndexed, c.indexed);
    EXPECT_EQ(engine.SourceBits, c.bits);
    EXPECT_EQ(engine.WorkLab.GetBPP(), 32);
  }
}

TEST_F(Engine, CacheKeepsFiveVariantsMostRecentFirst) {
  UseStandInLooks();
  ASSERT_TRUE(engine.LoadPicture(Path("big.jpg"), 640));
  const int w = engine.WorkWidth, h = engine.WorkHeight;
  CImageEx* loaded = engine.CacheHead.Next;
  const std::vector<uint8_t> loadedBytes = Bytes(*loaded);

  // Right after loading, look 0 at any level is the entry made by the load.
  for (int level = 0; level < 3; ++level) EXPECT_EQ(engine.Render({0, {level}, 0, w, h, 0, 0}), loaded);
  EXPECT_EQ(renders, 0);

  using Chained = std::vector<std::pair<int, int>>;
  for (int look = 1; look <= 5; ++look) ASSERT_NE(engine.Render({look, {1}, 0, w, h, w, h}), nullptr);
  EXPECT_EQ(renders, 5);
  EXPECT_EQ(Chain(engine), (Chained{{5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}}));

  // A hit renders nothing and only moves the entry to the front.
  ASSERT_NE(engine.Render({1, {1}, 0, w, h, w, h}), nullptr);
  EXPECT_EQ(renders, 5);
  EXPECT_EQ(Chain(engine), (Chained{{1, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 1}}));

  // Look 0 again is a fresh copy of the working copy and pushes out the oldest, look 2.
  CImageEx* again = engine.Render({0, {1}, 0, w, h, w, h});
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(renders, 5);
  EXPECT_EQ(Chain(engine), (Chained{{0, 1}, {1, 1}, {5, 1}, {4, 1}, {3, 1}}));
  EXPECT_TRUE(Bytes(*again) == loadedBytes);
  EXPECT_EQ(engine.Render({0, {2}, 0, w, h, w, h}), again);
  EXPECT_EQ(engine.Render({0, {0}, 0, w, h, w, h}), again);
  EXPECT_EQ(Chain(engine).size(), 5u);

  // The same look at another level is another variant.
  ASSERT_NE(engine.Render({1, {2}, 0, w, h, w, h}), nullptr);
  EXPECT_EQ(renders, 6);
  EXPECT_EQ(Chain(engine), (Chained{{1, 2}, {0, 1}, {1, 1}, {5, 1}, {4, 1}}));
}

TEST_F(Engine, TheRenderingIsPartOfTheCacheKey) {
  std::vector<int> seenTags;
  engine.RendererOverride = [&](int look, CImageEx& entry, const LookParams& params, CVelloraImg&) {
    const int rendering = static_cast<int>(params.rendering);
    seenTags.push_back(rendering);
    entry.FillPixels(LabPixel(static_cast<uint32_t>(100 * look + 40 * rendering), 512, 512));
  };
  ASSERT_TRUE(engine.LoadPicture(Path("big.jpg"), 640));
  const int w = engine.WorkWidth, h = engine.WorkHeight;
  CImageEx* loaded = engine.CacheHead.Next;
  auto renderingsOf = [&] {
    std::vector<int> tags;
    for (const CImageEx* e = engine.CacheHead.Next; e != nullptr; e = e->Next)
      if (!e->IsNull()) tags.push_back(e->RenderingTag);
    return tags;
  };

  CImageEx* plain = engine.Render({2, {1}, 0, w, h, w, h});
  ASSERT_NE(plain, nullptr);
  const std::vector<uint8_t> plainBytes = Bytes(*plain);
  // Another rendering renders the look once more, as its own variant beside the others.
  const Rendering V = Rendering::Vivid, S = Rendering::Specified, A = Rendering::Artist;
  CImageEx* vivid = engine.Render({2, {1, V}, 0, w, h, w, h});
  ASSERT_NE(vivid, nullptr);
  EXPECT_NE(vivid, plain);
  EXPECT_FALSE(Bytes(*vivid) == plainBytes);
  CImageEx* artist = engine.Render({2, {1, A}, 0, w, h, w, h});
  ASSERT_NE(artist, nullptr);
  EXPECT_NE(artist, vivid);
  EXPECT_NE(artist, plain);
  EXPECT_EQ(seenTags, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Chain(engine), (std::vector<std::pair<int, int>>{{2, 1}, {2, 1}, {2, 1}, {0, -1}}));
  EXPECT_EQ(renderingsOf(), (std::vector<int>{2, 1, 0, 0}));
  // Switching back and forth then comes from the cache.
  EXPECT_EQ(engine.Render({2, {1, S}, 0, w, h, w, h}), plain);
  EXPECT_EQ(engine.Render({2, {1, V}, 0, w, h, w, h}), vivid);
  EXPECT_EQ(engine.Render({2, {1, A}, 0, w, h, w, h}), artist);
  EXPECT_EQ(seenTags.size(), 3u);
  // The unchanged picture has no rendering of its own: one entry whatever the setting.
  EXPECT_EQ(engine.Render({0, {1, V}, 0, w, h, w, h}), loaded);
  EXPECT_EQ(engine.Render({0, {1, A}, 0, w, h, w, h}), loaded);
  EXPECT_EQ(engine.Render({0, {2, S}, 0, w, h, w, h}), loaded);
  EXPECT_EQ(seenTags.size(), 3u);
}

TEST_F(Engine, RefusedRequestsLeaveTheCacheAlone) {
  CImageEx* none = engine.Render({0, {1}, 0, 640, 426, 640, 426});
  EXPECT_EQ(none, nullptr);  // nothing loaded yet
  ASSERT_TRUE(engine.LoadPicture(Path("big.jpg"), 640));
  const int w = engine.WorkWidth, h = engine.WorkHeight;
  const CImageEx* first = engine.CacheHead.Next;

  struct Case {
    int look, level, frame, width, height, cropW, cropH;
  } cases[] = {
      {-1, 1, 0, w, h, w, h}, {6, 1, 0, w, h, w, h},  {0, -1, 0, w, h, w, h},      {0, 3, 0, w, h, w, h},
      {0, 1, -1, w, h, w, h}, {0, 1, 5, w, h, w, h},  {0, 1, 0, 0, h, w, h},       {0, 1, 0, 320, -240, w, h},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine.Render({c.look, {c.level}, c.frame, c.width, c.height, c.cropW, c.cropH}), nullptr)
        << c.look << " " << c.level << " " << c.frame << " " << c.width << "x" << c.height;
  }
  // Looks whose renderer is still missing are refused the same way.
  for (int look = 1; look < kLookCount; ++look) {
    if (Looks[look].render == nullptr) {
      EXPECT_EQ(engine.Render({look, {1}, 0, w, h, w, h}), nullptr) << look;
    }
  }
  EXPECT_EQ(engine.CacheHead.Next, first);
  EXPECT_EQ(Chain(engine), (std::vector<std::pair<int, int>>{{0, -1}}));
  EXPECT_EQ(first->FrameTag, -1);
}

TEST_F(Engine, FrameChangesTouchOnlyAlpha) {
  ASSERT_TRUE(engine.LoadPicture(Path("big.jpg"), 640));
  const int w = engine.WorkWidth, h = engine.WorkHeight;
  ASSERT_FALSE(engine.FrameMasks[1].IsNull());
  CImageEx reference;
  ASSERT_TRUE(reference.Create(32, w, h, true));
  ApplyMask(&engine.FrameMasks[1], reference);

  auto split = [&](const CImageEx& image, std::vector<uint8_t>& colour, std::vector<uint8_t>& alpha) {
    colour.clear();
    alpha.clear();
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = image.Row(y);
      for (int x = 0; x < w; ++x) {
        colour.insert(colour.end(), p + 4 * x, p + 4 * x + 3);
        alpha.push_back(p[4 * x + 3]);
      }
    }
  };
  std::vector<uint8_t> colour0, alpha0, colour, alpha, refColour, refAlpha;
  split(*engine.CacheHead.Next, colour0, alpha0);
  split(reference, refColour, refAlpha);

  const std::vector<uint8_t> opaque(static_cast<size_t>(w) * h, 255);
  const int frames[] = {2, 0, 2};
  for (int frame : frames) {
    SCOPED_TRACE(frame);
    CImageEx* result = engine.Render({0, {1}, frame, w, h, w, h});
    ASSERT_EQ(result, engine.CacheHead.Next);
    EXPECT_EQ(result->FrameTag, frame);
    split(*result, colour, alpha);
    EXPECT_TRUE(colour == colour0);
    EXPECT_TRUE(alpha == (frame == 0 ? opaque : refAlpha));
  }
  // The circle of mask 155: shown in the middle, gone in the corners.
  EXPECT_EQ(alpha[static_cast<size_t>(h / 2) * w + w / 2], 255);
  EXPECT_EQ(alpha[0], 0);
}

TEST_F(Engine, OverlaysGoIntoACopyMemoOverText) {
  ASSERT_TRUE(engine.LoadPicture(Path("big.jpg"), 640));
  const int w = engine.WorkWidth, h = engine.WorkHeight;
  CImageEx* entry = engine.Render({0, {1}, 0, w, h, w, h});
  ASSERT_EQ(entry, engine.CacheHead.Next);  // no overlay: the cache entry itself
  const std::vector<uint8_t> clean = Bytes(*entry);

  const int32_t textPixel = static_cast<int32_t>(0xFFFF0000u), memoPixel = static_cast<int32_t>(0xFF0000FFu);
  auto makeMask = [](CImageEx& mask, int side) {
    ASSERT_TRUE(mask.Create(8, side, side, false));
    mask.SetGreyPalette();
    for (int y = 0; y < side; ++y) std::memset(mask.Row(y), 255, static_cast<size_t>(side));
  };
  makeMask(engine.Overlays.TextMask, 60);
  makeMask(engine.Overlays.MemoMask, 30);
  engine.Overlays.TextColour = textPixel;
  engine.Overlays.MemoColour = memoPixel;
  engine.Overlays.MemoBoxColour = -1;
  engine.Overlays.TextPlace = 0;
  engine.Overlays.MemoPlace = 0;

  CImageEx* shown = engine.Render({0, {1}, 0, w, h, w, h});
  ASSERT_EQ(shown, &engine.Composite);
  int text = 0, memo = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = shown->Row32(y);
    for (int x = 0; x < w; ++x) {
      text += row[x] == static_cast<uint32_t>(textPixel);
      memo += row[x] == static_cast<uint32_t>(memoPixel);
    }
  }
  EXPECT_EQ(memo, 30 * 30);
  EXPECT_EQ(text, 60 * 60 - 30 * 30);
  EXPECT_TRUE(Bytes(*entry) == clean);

  // At another size the overlays are scaled with the picture and the scratch copy is dropped.
  CImageEx* scaled = engine.Render({0, {1}, 0, 320, 213, w, h});
  ASSERT_EQ(scaled, &engine.Output);
  EXPECT_TRUE(engine.Composite.IsNull());
  EXPECT_EQ(scaled->Row32(2)[2], static_cast<uint32_t>(memoPixel));
}

// A solid w x h overlay mask: every byte counts as text.
void SolidMask(CImageEx& mask, int w, int h) {
  mask.Release();
  ASSERT_TRUE(mask.Create(8, w, h, false));
  mask.SetGreyPalette();
  for (int y = 0; y < h; ++y) std::memset(mask.Row(y), 255, static_cast<size_t>(w));
}

// Crop mode, 800 x 480 frame on a 4:3 picture (working copy 640 x 480, crop 640 x 384 scaled by
// 1.25): an overlay lies at its placement within the crop, so a corner overlay is in the
// output's corner and a bottom one on the output's bottom edge.
TEST_F(Engine, CropModeOverlaysArePlacedOnTheCropRegion) {
  ASSERT_TRUE(engine.LoadPicture(Path("four3.png"), 640));
  ASSERT_EQ(engine.WorkWidth, 640);
  ASSERT_EQ(engine.WorkHeight, 480);
  const uint32_t red = 0xFFFF0000u;
  struct Case {
    int place;
    bool memo;  // as the memo (with its box) or as the text
    int left, top;  // expected top-left of the 40 x 20 mask within the 640 x 384 crop
  } cases[] = {
      {4, true, 600, 364}, {4, false, 600, 364}, {6, true, 0, 364}, {5, true, 300, 364},
      {0, false, 0, 0},    {2, false, 600, 0},   {8, false, 300, 182}, {7, false, 0, 182},
  };
  for (const Case& c : cases) {
    engine.Overlays.TextMask.Release();
    engine.Overlays.MemoMask.Release();
    if (c.memo) {
      SolidMask(engine.Overlays.MemoMask, 40, 20);
      engine.Overlays.MemoColour = static_cast<int32_t>(red);
      engine.Overlays.MemoBoxColour = static_cast<int32_t>(0xFF00FF00u);  // the solid mask covers it whole
      engine.Overlays.MemoPlace = c.place;
    } else {
      SolidMask(engine.Overlays.TextMask, 40, 20);
      engine.Overlays.TextColour = static_cast<int32_t>(red);
      engine.Overlays.TextPlace = c.place;
    }
    CImageEx* out = engine.Render({0, {1}, 0, 800, 480, 640, 384});
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetWidth(), 800);
    // The mask's rectangle scaled by 1.25; inside it (away from the blended rim) only the overlay.
    const int x0 = c.left * 5 / 4, y0 = c.top * 5 / 4, x1 = (c.left + 40) * 5 / 4, y1 = (c.top + 20) * 5 / 4;
    int inside = 0, wrongInside = 0, outsideRed = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 800; ++x) {
        const uint32_t p = out->Row32(y)[x];
        if (x >= x0 + 2 && x < x1 - 2 && y >= y0 + 2 && y < y1 - 2) {
          ++inside;
          wrongInside += p != red;
        } else if (x < x0 - 2 || x >= x1 + 2 || y < y0 - 2 || y >= y1 + 2) {
          outsideRed += p == red;
        }
      }
    }
    EXPECT_GT(inside, 0) << c.place;
    EXPECT_EQ(wrongInside, 0) << "place " << c.place << (c.memo ? " memo" : " text");
    EXPECT_EQ(outsideRed, 0) << "place " << c.place << (c.memo ? " memo" : " text");
  }
}

// A memo longer than an upright crop is wide lies whole inside it: its first letters too.
TEST_F(Engine, AMemoWiderThanTheCropLiesWholeInsideIt) {
  ASSERT_TRUE(engine.LoadPicture(Path("four3.png"), 640));
  const uint32_t red = 0xFFFF0000u;
  CImageEx& mask = engine.Overlays.MemoMask;
  ASSERT_TRUE(mask.Create(8, 400, 20, false));
  mask.SetGreyPalette();
  for (int y = 0; y < 20; ++y)
    for (int x : {0, 1, 2, 3, 4, 5, 394, 395, 396, 397, 398, 399}) mask.Row(y)[x] = 255;
  engine.Overlays.MemoColour = static_cast<int32_t>(red);
  engine.Overlays.MemoBoxColour = -1;
  engine.Overlays.MemoPlace = 4;
  CImageEx* out = engine.Render({0, {1}, 0, 300, 400, 300, 400});
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->GetWidth(), 300);
  const int y = 400 - 6;  // inside the shrunk memo, 300 x 15 at the bottom
  EXPECT_EQ(out->Row32(y)[1], red);
  EXPECT_EQ(out->Row32(y)[298], red);
  EXPECT_NE(out->Row32(y)[150], red);
}

// Over the transparent corners of the oval frame an overlay is drawn as itself: its colour,
// opaque. Nowhere does it raise the alpha of picture colours (a ghost of its shape), in crop or
// fit mode. The picture's blue is 128 everywhere and the text has none, so wherever the text
// adds opacity it must also take blue away.
TEST_F(Engine, OverlaysOverTransparentFrameAreasAreOpaqueText) {
  ASSERT_TRUE(engine.LoadPicture(Path("four3.png"), 640));
  const uint32_t red = 0xFFFF0000u;
  struct Case {
    const char* name;
    int width, height, cropWidth, cropHeight;
  } cases[] = {{"crop", 800, 480, 640, 384}, {"fit", 480, 360, 640, 480}};
  for (const Case& c : cases) {
    engine.Overlays.TextMask.Release();
    CImageEx base;
    base.CopyFrom(*engine.Render({0, {1}, 2, c.width, c.height, c.cropWidth, c.cropHeight}));
    SolidMask(engine.Overlays.TextMask, 60, 30);
    engine.Overlays.TextColour = static_cast<int32_t>(red);
    engine.Overlays.TextPlace = 4;
    CImageEx* out = engine.Render({0, {1}, 2, c.width, c.height, c.cropWidth, c.cropHeight});
    ASSERT_NE(out, nullptr);
    int ghosts = 0, opaqueText = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint8_t* p = out->Row(y) + 4 * x;
        const uint8_t* b = base.Row(y) + 4 * x;
        if (p[3] > b[3] + 8 && b[0] - p[0] < 3) ++ghosts;
        if (b[3] == 0 && out->Row32(y)[x] == red) ++opaqueText;
      }
    }
    EXPECT_EQ(ghosts, 0) << c.name;
    // Most of the mask's area (60 x 30 working pixels) lies in the transparent corner.
    const int scaledArea = 60 * 30 * c.width / c.cropWidth * c.height / c.cropHeight;
    EXPECT_GT(opaqueText, scaledArea / 2) << c.name;
  }
}

// A JPEG of w x h, dark above row `edge` (or left of column `edge` when across), light beyond,
// with an EXIF orientation segment when orientation is not 1.
bool WriteEdgeJpeg(const std::string& path, int w, int h, int edge, bool across, int orientation) {
  CImageEx picture;
  if (!picture.Create(32, w, h, false)) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) picture.Row32(y)[x] = ((across ? x : y) < edge) ? 0x000000u : 0xFFFFFFu;
  if (!picture.Save(path)) return false;
  if (orientation == 1) return true;
  std::ifstream in(path, std::ios::binary);
  std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                       0x12, 1, 3, 0, 1, 0, 0, 0, static_cast<char>(orientation), 0, 0, 0, 0, 0, 0, 0};
  jpeg.insert(2, exif, sizeof exif);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << jpeg;
  return true;
}

// A JPEG reduced by the DCT (1/8 here) ends in a partial block that stands for fewer rows of the
// file than its pixels; mapped as a whole it would stretch the picture and move its edges. The
// edge lies at row 18 of 36 (or column 18), so half the working copy is dark, also when an EXIF
// turn brings the partial block to the start.
TEST_F(Engine, ReducedJpegKeepsItsEdgesInPlace) {
  struct Case {
    const char* name;
    int w, h;
    bool across;
    int orientation;
  } cases[] = {
      {"rows", 6400, 36, false, 1},
      {"columns", 36, 6400, true, 1},
      {"turned 180", 6400, 36, false, 3},
      {"turned 90", 6400, 36, false, 6},
      {"mirrored", 36, 6400, true, 2},
  };
  for (const Case& c : cases) {
    const std::string path = Path("edge.jpg");
    ASSERT_TRUE(WriteEdgeJpeg(path, c.w, c.h, 18, c.across, c.orientation)) << c.name;
    ASSERT_TRUE(engine.LoadPicture(path, 800)) << c.name;
    const int turned = c.orientation >= 5;
    EXPECT_EQ(engine.SourceWidth, turned ? c.h : c.w) << c.name;
    CImageEx* shown = engine.Render({0, {1}, 0, engine.WorkWidth, engine.WorkHeight, 0, 0});
    ASSERT_NE(shown, nullptr);
    int64_t sum = 0;
    for (int y = 0; y < shown->GetHeight(); ++y)
      for (int x = 0; x < shown->GetWidth(); ++x) sum += (shown->Row32(y)[x] >> 8) & 0xFF;
    const double light = static_cast<double>(sum) / (255.0 * shown->GetWidth() * shown->GetHeight());
    EXPECT_NEAR(light, 0.5, 0.015) << c.name;
  }
}

TEST_F(Engine, OutputSizeAndCrop) {
  ASSERT_TRUE(engine.LoadPicture(Path("big.jpg"), 640));
  const int w = engine.WorkWidth, h = engine.WorkHeight;
  CImageEx* out = engine.Render({0, {1}, 2, 320, 240, 568, 426});
  ASSERT_EQ(out, &engine.Output);
  EXPECT_EQ(out->GetWidth(), 320);
  EXPECT_EQ(out->GetHeight(), 240);
  EXPECT_EQ(out->GetBPP(), 32);
  EXPECT_TRUE(out->HasAlpha());
  // The frame's alpha spans the whole output although the colour is cropped.
  EXPECT_EQ(out->Row(120)[4 * 160 + 3], 255);
  EXPECT_EQ(out->Row(0)[3], 0);
  // At the working size the crop is not looked at.
  CImageEx* full = engine.Render({0, {1}, 2, w, h, 100, 100});
  ASSERT_EQ(full, engine.CacheHead.Next);
  EXPECT_EQ(full->GetWidth(), w);
  EXPECT_EQ(full->GetHeight(), h);
}

TEST_F(Engine, ReleaseKeepsResourcesAndOverlays) {
  UseStandInLooks();
  ASSERT_TRUE(engine.LoadPicture(Path("big.jpg"), 640));
  ASSERT_NE(engine.Render({3, {2}, 1, 320, 240, 568, 426}), nullptr);
  ASSERT_TRUE(engine.Overlays.MemoMask.Create(8, 10, 10, false));
  engine.ReleasePicture();
  EXPECT_FALSE(engine.IsLoaded());
  EXPECT_EQ(engine.Render({0, {1}, 0, 640, 426, 640, 426}), nullptr);
  for (const CImageEx& entry : engine.Variants) {
    EXPECT_TRUE(entry.IsNull());
    EXPECT_EQ(entry.LookTag, -1);
    EXPECT_EQ(entry.LevelTag, -1);
    EXPECT_EQ(entry.FrameTag, -1);
  }
  for (const CImageEx* image : {&engine.WorkLab, &engine.DetailMap, &engine.EdgeMap, &engine.Thumbnail,
                                &engine.Composite, &engine.Output})
    EXPECT_TRUE(image->IsNull());
  EXPECT_FALSE(engine.Overlays.MemoMask.IsNull());
  EXPECT_FALSE(engine.CentreWeight.IsNull());
  EXPECT_EQ(engine.Brushes[1].GetWidth(), 32);
  EXPECT_EQ(engine.Brushes[2].GetWidth(), 16);
  // Loading again after a release starts a fresh cache.
  ASSERT_TRUE(engine.LoadPicture(Path("small.png"), 800));
  EXPECT_EQ(Chain(engine), (std::vector<std::pair<int, int>>{{0, -1}}));
}

}  // namespace
