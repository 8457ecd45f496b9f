// Fuzz target of the header probe that tells the stored depth and TIFF colour map of BMP, PNG and
// TIFF files. In the test build it replays the seeds.
#include <QFile>

#include <cstdlib>

#include "fixtures/fuzz_target.h"
#include "fixtures/memory_file.h"
#include "platform/codecs/codec_parts.h"

VELLORA_FUZZ_TARGET(FuzzProbe) {
  static MemoryFile memory;
  if (!memory.Set(data, size)) return 0;
  QFile file;
  if (!file.open(memory.Fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return 0;
  const codecs::StoredLayout layout = codecs::ProbeLayout(file);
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
