// Tests of the composition of the saved picture.
#include "output/output_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "base/random.h"
#include "fixtures/temp_dir.h"

namespace {

// Crop mode with a bottom-right memo on a box: the saved picture has the box in its own
// bottom-right corner, touching both edges, opaque over the oval frame's transparent corner.
TEST(OutputPicture, CropModeMemoSitsInTheSavedPicturesCorner) {
  TempDir dir;
  CImageEx photo;
  ASSERT_TRUE(photo.Create(32, 800, 600, false));
  photo.FillPixels(0x00308050u);
  ASSERT_TRUE(photo.Save(dir / "photo.png"));

  CRandom random;
  CVelloraImg engine(random);
  ASSERT_TRUE(engine.LoadPicture(dir / "photo.png", 800));  // 800 x 600, the crop 800 x 480
  CImageEx& mask = engine.Overlays.MemoMask;
  ASSERT_TRUE(mask.Create(8, 48, 24, false));
  mask.SetGreyPalette();
  const uint32_t box = 0xFF0000FFu;
  engine.Overlays.MemoColour = static_cast<int32_t>(0xFFFFFFFFu);
  engine.Overlays.MemoBoxColour = static_cast<int32_t>(box);
  engine.Overlays.MemoPlace = 4;

  OutputParams params;
  params.width = 800;
  params.height = 480;
  params.clip = true;
  params.frame = 2;
  params.transparent = true;
  params.ext = ".png";
  params.cropWidth = 800;
  params.cropHeight = 480;
  CImageEx out;
  ASSERT_TRUE(ComposeOutputPicture(engine, params, out));
  ASSERT_EQ(out.GetWidth(), 800);
  ASSERT_EQ(out.GetHeight(), 480);
  // The box spans 48 x 24 pixels of the crop, which is the output's size.
  for (const auto& [x, y] : {std::pair{799, 479}, std::pair{752, 456}, std::pair{799, 456}, std::pair{752, 479}})
    EXPECT_EQ(out.Row32(y)[x], box) << x << "," << y;
  EXPECT_EQ(out.Row(440)[4 * 700 + 3], 0);  // beside the box the frame's corner stays transparent
}

}  // namespace
