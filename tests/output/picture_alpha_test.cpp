// A picture's own transparency: laid over the background colour in fit and crop mode, kept as
// transparency where transparent output is chosen, and the colour stored under alpha 0 never
// shows.
#include <gtest/gtest.h>

#include <string>

#include "base/random.h"
#include "output/output_picture.h"

namespace {

const std::string kData = std::string(VELLORA_CORPUS) + "/alpha/";

bool IsMagenta(const uint8_t* p) { return p[2] > 160 && p[0] > 160 && p[1] < 100; }

TEST(PictureAlpha, StoredColourUnderTransparencyNeverShows) {
  const struct {
    const char* file;
    bool clip;
    bool transparent;
  } cases[] = {
      {"alpha_magenta.png", false, false}, {"alpha_magenta.png", true, false}, {"alpha_magenta.png", false, true},
      {"alpha_magenta.png", true, true},   {"alpha_magenta.heic", false, false}, {"alpha_magenta.heic", true, true},
  };
  const int32_t background = 0x00FFFF00;  // cyan: blue 255, green 255, red 0
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.clip ? " crop" : " fit") + (c.transparent ? " transparent" : " opaque"));
    CRandom random;
    CVelloraImg engine(random);
    engine.Background = background;
    ASSERT_TRUE(engine.LoadPicture(kData + c.file, 640));
    ASSERT_FALSE(engine.PictureAlpha.IsNull());
    OutputParams params;
    params.look = 0;
    params.width = 640;
    params.height = 480;
    params.clip = c.clip;
    params.colour = background;
    params.transparent = c.transparent;
    params.ext = ".png";
    params.cropWidth = engine.WorkWidth;
    params.cropHeight = engine.WorkHeight * 3 / 4;
    CImageEx out;
    ASSERT_TRUE(ComposeAtWorkSize(engine, params, out));
    int magenta = 0, clear = 0, cyan = 0;
    for (int y = 0; y < out.GetHeight(); ++y)
      for (int x = 0; x < out.GetWidth(); ++x) {
        const uint8_t* p = out.Row(y) + 4 * x;
        magenta += IsMagenta(p);
        clear += p[3] == 0;
        cyan += p[0] > 240 && p[1] > 240 && p[2] < 15 && p[3] == 255;
      }
    EXPECT_EQ(magenta, 0);
    // The corners of the picture lie outside its disc.
    const int corner = c.clip ? 0 : (out.GetWidth() - engine.WorkWidth * out.GetHeight() / engine.WorkHeight) / 2;
    const uint8_t* p = out.Row(2) + 4 * (corner + 2);
    if (c.transparent) {
      EXPECT_GT(clear, out.GetWidth() * out.GetHeight() / 4);
      EXPECT_EQ(p[3], 0);
    } else {
      EXPECT_EQ(clear, 0);
      EXPECT_GT(cyan, out.GetWidth() * out.GetHeight() / 4);
    }
    // The preview keeps showing the picture laid over the background.
    CImageEx* preview = engine.Render({0, {1}, 0, engine.WorkWidth, engine.WorkHeight, engine.WorkWidth, engine.WorkHeight});
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Row(2)[4 * 2 + 3], 255);
    EXPECT_GT(preview->Row(2)[4 * 2], 240);
  }
}

}  // namespace
