// Fuzz target of the HEIF and AVIF road: arbitrary bytes behind a HEIF file's signature, through
// the header probe and the one reading that gives pixels (whole and reduced), colour profile and
// metadata. In the test build it replays the seeds.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures/fuzz_target.h"
#include "fixtures/memory_file.h"
#include "platform/codecs.h"
#include "platform/metadata.h"

// A decoded picture is a consistent block no larger than its header allowed; a refused one
// leaves nothing behind. The sanitizers watch the reads of every row.
VELLORA_FUZZ_TARGET(FuzzHeif) {
  static MemoryFile file;
  // The mutations land behind a fixed file type box, so that every input takes the HEIF road.
  static const uint8_t kType[] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                                  'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
  std::vector<uint8_t> bytes(kType, kType + sizeof kType);
  const bool typed = size >= 8 && std::memcmp(data + 4, "ftyp", 4) == 0;
  if (typed) bytes.clear();
  bytes.insert(bytes.end(), data, data + size);
  if (!file.Set(bytes.data(), bytes.size())) return 0;
  PictureHeader header;
  const bool probed = ProbePictureHeader(file.Path(), header);
  for (const int hint : {0, 64}) {
    const DecodeResult result = DecodePicture(file.Path(), hint);
    const DecodedPicture& decoded = result.picture;
    if (!result.Ok()) {
      if (decoded.block || result.error == DecodeError::None) std::abort();
      continue;
    }
    // The probe refused nothing the decoder takes.
    if (!probed) std::abort();
    const PixelBlock& b = *decoded.block;
    if (b.width <= 0 || b.AbsHeight() <= 0 || !PictureSizeAllowed(b.width, b.AbsHeight())) std::abort();
    // Never more pixels than the header declared (a turn may exchange the sides).
    if (header.width > 0 && int64_t(decoded.fullWidth) * decoded.fullHeight > int64_t(header.width) * header.height)
      std::abort();
    unsigned sum = 0;
    const size_t rowBytes = PixelBlock::RowBytesFor(b.width, b.bitsPerPixel);
    for (int y = 0; y < b.AbsHeight(); ++y) sum += b.Row(y)[0] + b.Row(y)[rowBytes - 1];
    if (sum == 0xFFFFFFFFu) std::abort();
  }
  return 0;
}

#ifndef VELLORA_FUZZING
namespace {

TEST(FuzzHeif, SeedCorpusReplaysCleanly) { EXPECT_GE(ReplaySeeds("heif", FuzzHeif, 32), 6); }

}  // namespace
#endif
