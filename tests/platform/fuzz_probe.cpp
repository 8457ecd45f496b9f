// Fuzz target of the header probes that tell the stored depth and TIFF colour map of BMP, PNG and
// TIFF files, and of the size bounds, each as the registry's row for the content. In the test
// build it replays the seeds.
#include <cstdlib>

#include "fixtures/fuzz_target.h"
#include "platform/codecs/codec_parts.h"

VELLORA_FUZZ_TARGET(FuzzProbe) {
  const codecs::FormatRow* row = codecs::RowForContent(data, size);
  if (!row) return 0;
  PictureHeader header;
  header.format = row->format;
  header.fileBytes = size;
  if (row->bound) row->bound(data, size, header, nullptr);
  if (!row->layout) return 0;
  const codecs::StoredLayout layout = row->layout(data, size);
  const size_t entries = layout.tiffColourMap.size();
  if (entries != 0 && entries != 16 && entries != 256) std::abort();
  for (const uint32_t colour : layout.tiffColourMap)
    if (colour > 0x00FFFFFFu) std::abort();
  return 0;
}

#ifndef VELLORA_FUZZING
namespace {

TEST(FuzzProbe, SeedCorpusReplaysCleanly) { EXPECT_GT(ReplaySeeds("probe", FuzzProbe), 5); }

}  // namespace
#endif
