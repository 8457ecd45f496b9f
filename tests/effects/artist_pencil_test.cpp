// The artist colour pencil draws its borders like its middle: no band of streaks where its strokes
// and lines run past the edge of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/random.h"
#include "effects/look_params.h"
#include "effects/looks.h"
#include "effects/vellora_img.h"

namespace {

// Mean absolute second difference of the grey picture across the nearest edge (vertical near the
// top and bottom, horizontal near the sides) over the pixels whose distance from that edge lies in
// [from, to): the strength of the drawn texture (strokes, grain, lines) there, which a band of
// streaks running out to the edge lacks.
double TextureAt(const CImageEx& rgb, int from, int to) {
  const int w = rgb.GetWidth(), h = rgb.GetHeight();
  std::vector<double> g(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = rgb.Row(y);
    for (int x = 0; x < w; ++x)
      g[static_cast<size_t>(y) * w + x] = 0.114 * p[4 * x] + 0.587 * p[4 * x + 1] + 0.299 * p[4 * x + 2];
  }
  auto at = [&](int x, int y) { return g[static_cast<size_t>(y) * w + x]; };
  double sum = 0;
  long count = 0;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const int dx = std::min(x, w - 1 - x), dy = std::min(y, h - 1 - y), d = std::min(dx, dy);
      if (d < from || d >= to) continue;
      sum += dy <= dx ? std::fabs(2 * at(x, y) - at(x, y - 1) - at(x, y + 1))
                      : std::fabs(2 * at(x, y) - at(x - 1, y) - at(x + 1, y));
      ++count;
    }
  return count > 0 ? sum / double(count) : 0.0;
}

// On photos whose edges hold ordinary content, the pencil's outer 12 pixels carry about the
// texture of the 24 pixels inside them: streaks running out to the edge (strokes that repeat the
// border's few grains, or pixels copied outwards) would be smooth across it.
TEST(ArtistPencil, BordersDrawnLikeTheMiddle) {
  for (const char* name : {"/photo/flower.jpg", "/photo/exif-72dpi-int.jpg", "/portrait/astronaut.jpg"}) {
    SCOPED_TRACE(name);
    CRandom random;
    CVelloraImg engine(random);
    ASSERT_TRUE(engine.LoadPicture(std::string(VELLORA_CORPUS) + name, 800));
    for (int level = 0; level < kLevelCount; ++level) {
      const CImageEx* image =
          engine.Render({4, {level, Rendering::Artist}, 0, engine.WorkWidth, engine.WorkHeight, 0, 0});
      ASSERT_NE(image, nullptr);
      const double band = TextureAt(*image, 0, 12), inside = TextureAt(*image, 12, 36);
      std::printf("%-26s level %d border %5.2f inside %5.2f\n", name, level, band, inside);
      EXPECT_GE(band, 0.85 * inside) << "level " << level;
      EXPECT_LE(band, 1.2 * inside) << "level " << level;
    }
  }
}

}  // namespace
