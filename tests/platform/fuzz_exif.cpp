// Fuzz target of the EXIF orientation reader, and of turning a picture by what it returns. In the
// test build it replays the seeds.
#include <cstdlib>

#include "fixtures/fuzz_target.h"
#include "platform/codecs/codec_parts.h"

VELLORA_FUZZ_TARGET(FuzzExif) {
  const int orientation = codecs::ExifOrientation(data, size);
  if (orientation < 1 || orientation > 8) std::abort();
  static const PixelBlockPtr block = [] {
    PixelBlockPtr b = CreatePixelBlock(3, 2, 24);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 9; ++x) b->Row(y)[x] = static_cast<uint8_t>(y * 9 + x);
    return b;
  }();
  if (orientation != 1) {
    const PixelBlockPtr turned = codecs::Orient(*block, orientation);
    if (!turned || turned->width * turned->AbsHeight() != 6) std::abort();
  }
  return 0;
}

#ifndef VELLORA_FUZZING
namespace {

TEST(FuzzExif, SeedCorpusReplaysCleanly) { EXPECT_GT(ReplaySeeds("exif", FuzzExif), 3); }

}  // namespace
#endif
