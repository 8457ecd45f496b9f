// Fuzz target of the JPEG and TIFF profile readers; in the test build it replays the seed corpus.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "color/embedded_profile.h"
#include "fixtures/fuzz_target.h"

// Both readers on arbitrary bytes: they must never read outside [data, data + size) (the
// sanitizers watch that), and a profile they return is never empty nor larger than the input.
VELLORA_FUZZ_TARGET(FuzzProfiles) {
  const std::optional<std::vector<uint8_t>> jpeg = FindJpegProfile(data, size);
  if (jpeg && (jpeg->empty() || jpeg->size() > size)) std::abort();
  const std::optional<std::vector<uint8_t>> tiff = FindTiffProfile(data, size);
  if (tiff && (tiff->empty() || tiff->size() > size)) std::abort();
  return 0;
}

#ifndef VELLORA_FUZZING
#include <gtest/gtest.h>

#include <filesystem>

#include "color/colour_test_support.h"

namespace {

// Every seed, and every prefix of it, in a buffer of exactly its size so that a read past the end
// is a heap overflow the sanitizer build reports.
void Replay(const std::vector<uint8_t>& bytes, size_t step) {
  for (size_t n = 0; n <= bytes.size(); n += step) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
    if (n) std::memcpy(exact.get(), bytes.data(), n);
    FuzzProfiles(exact.get(), n);
  }
}

TEST(FuzzProfiles, SeedCorpusAndRealFilesReplayCleanly) {
  const std::filesystem::path seeds = std::filesystem::path(VELLORA_SOURCE_DIR) / "tests/fixtures/icc_seeds";
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    if (entry.path().extension() == ".py") continue;
    Replay(ReadFileBytes(entry.path().string()), 1);
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
  const std::string corpus = VELLORA_CORPUS;
  for (const char* file : {"/jpeg/flower2.jpg", "/tiff/hopper.iccprofile.tif", "/bad/truncated_jpeg.jpg",
                           "/bad/crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif", "/bad/test_ifd_loop_to_first.tif"})
    Replay(ReadFileBytes(corpus + file), 97);
}

}  // namespace
#endif
