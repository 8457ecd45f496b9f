// Fuzz target of the metadata writer: arbitrary bytes as a picture; when it loads, its metadata
// (whatever its EXIF holds) is written with it into every output format, and each written file
// must load again. In the test build it replays the seeds.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/fuzz_target.h"
#include "fixtures/memory_file.h"
#include "image/image_ex.h"
#include "platform/codecs.h"
#include "platform/metadata.h"

namespace {

// A folder in memory where possible, removed at exit.
struct ScratchFolder {
  ScratchFolder() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    path = (std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path()) /
           ("vellora-fuzz-metadata-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

}  // namespace

VELLORA_FUZZ_TARGET(FuzzMetadataWrite) {
  static MemoryFile file;
  static const ScratchFolder folder;
  if (!file.Set(data, size)) return 0;
  CImageEx picture;
  if (!picture.Load(file.Path(), 64) || picture.GetWidth() > 1024 || picture.GetHeight() > 1024) return 0;
  OutputMetadata metadata;
  metadata.source = ReadPictureMetadata(file.Path());
  metadata.keepGps = true;
  metadata.dateAsMtime = true;
  for (const char* ext : {".jpg", ".png", ".tif", ".webp", ".bmp", ".gif"}) {
    if (!EncoderForExtension(ext)) continue;
    const std::string path = (folder.path / (std::string("out") + ext)).string();
    std::string why;
    if (!picture.Save(path, metadata, &why)) std::abort();
    CImageEx back;
    if (!back.Load(path) || back.GetWidth() != picture.GetWidth() || back.GetHeight() != picture.GetHeight())
      std::abort();
    ReadPictureMetadata(path);
  }
  return 0;
}

#ifndef VELLORA_FUZZING
namespace {

TEST(FuzzMetadataWrite, SeedCorpusReplaysCleanly) {
  EXPECT_GE(ReplaySeeds("metadata", FuzzMetadataWrite, 8), 4);
}

}  // namespace
#endif
