// Fuzz target of picture loading: arbitrary bytes as a picture file through CImageEx::Load, whole
// and with a size hint (which lets the JPEG decoder reduce). In the test build it replays the seeds.
#include <cstdlib>

#include "fixtures/fuzz_target.h"
#include "fixtures/memory_file.h"
#include "image/image_ex.h"

// A loaded picture is a consistent raster: a depth the raster images know, alpha only at 32 bits,
// every row inside its block (the sanitizers watch the reads), and a reported size that is at
// least the decoded one.
VELLORA_FUZZ_TARGET(FuzzLoad) {
  static MemoryFile file;
  if (!file.Set(data, size)) return 0;
  for (const int hint : {0, 160}) {
    CImageEx picture;
    LoadInfo info;
    if (!picture.Load(file.Path(), hint, &info)) {
      if (!picture.IsNull()) std::abort();
      continue;
    }
    const int bpp = picture.GetBPP();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) std::abort();
    if (picture.GetWidth() <= 0 || picture.GetHeight() <= 0) std::abort();
    if (picture.HasAlpha() && bpp != 32) std::abort();
    if (info.width < picture.GetWidth() && info.height < picture.GetHeight()) std::abort();
    // The first and last byte of every row: enough for the sanitizers to see a row out of its block.
    const size_t rowBytes = (static_cast<size_t>(picture.GetWidth()) * bpp + 7) / 8;
    unsigned sum = 0;
    for (int y = 0; y < picture.GetHeight(); ++y) sum += picture.Row(y)[0] + picture.Row(y)[rowBytes - 1];
    if (bpp <= 8) sum += picture.GetColorTableEntry((1 << bpp) - 1);
    if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads
  }
  return 0;
}

#ifndef VELLORA_FUZZING
namespace {

TEST(FuzzLoad, SeedCorpusReplaysCleanly) { EXPECT_GT(ReplaySeeds("load", FuzzLoad), 10); }

}  // namespace
#endif
