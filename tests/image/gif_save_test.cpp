// Saving raster images as GIF: the extension picks our encoder, the picture comes back through
// Load, and a failed write leaves the existing file as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/file_size_limit.h"
#include "fixtures/temp_dir.h"
#include "image/image_ex.h"

namespace fs = std::filesystem;

namespace {


std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 32-bit picture of 120 colours, asymmetric so that a flip or a channel swap shows; with alpha,
// the left columns are transparent.
void MakePicture(CImageEx& img, bool alpha) {
  ASSERT_TRUE(img.Create(32, 45, 29, alpha));
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 45; ++x) {
      const int i = (x / 3 + y * 5) % 24;
      const uint32_t a = alpha && x < 4 ? 0x10u : 0xFFu;
      img.Row32(y)[x] = (a << 24) | (uint32_t(i * 10) << 16) | (uint32_t(250 - i * 7) << 8) | uint32_t(i * 3 + y % 5);
    }
}

TEST(SaveGif, WritesAndLoadsBack) {
  TempDir dir;
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    CImageEx picture;
    MakePicture(picture, alpha);
    const std::string path = dir / (alpha ? "a.GIF" : "x.gif");
    ASSERT_TRUE(picture.Save(path));
    EXPECT_EQ(ReadBytes(path).rfind("GIF89a", 0), 0u);
    CImageEx back;
    ASSERT_TRUE(back.Load(path));
    ASSERT_EQ(back.GetBPP(), 8);
    ASSERT_EQ(back.GetWidth(), 45);
    ASSERT_EQ(back.GetHeight(), 29);
    for (int y = 0; y < 29; ++y)
      for (int x = alpha ? 4 : 0; x < 45; ++x)
        ASSERT_EQ(back.GetColorTableEntry(back.Row(y)[x]), picture.Row32(y)[x] & 0x00FFFFFFu) << x << "," << y;
  }
  EXPECT_EQ(dir.Count(), 2u);  // no temporary left beside them
}

// Runs Save in a child process without root's rights (root writes into any folder), so that
// the folder's permissions apply. Returns the child's result, or -1 when it could not run.
int SaveAsOrdinaryUser(const CImageEx& picture, const std::string& path) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(picture.Save(path) ? 1 : 0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return WEXITSTATUS(status);
}

// An unwritable folder and a write cut off part-way (the file-size limit stands in for a full
// disk) both fail, keep the old file and leave no temporary file.
TEST(SaveGif, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir / "keep.gif";
  const std::string old = "the picture saved last time";
  // Noise of 200 colours: far more than the size limit below once encoded.
  CImageEx noise;
  ASSERT_TRUE(noise.Create(32, 200, 150, false));
  uint32_t state = 1;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) noise.Row32(y)[x] = ((state = state * 214013 + 2531011) >> 16) % 200 * 0x010203u;
  // Started here, so that the child only encodes and writes.
  ASSERT_TRUE(noise.Save(dir / "warm.gif"));
  fs::remove(dir / "warm.gif");

  std::ofstream(path, std::ios::binary) << old;
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const int result = SaveAsOrdinaryUser(noise, path);
  fs::permissions(dir.Path(), fs::perms::owner_all);
  if (result < 0) {
    ADD_FAILURE() << "could not run the save without rights";
  } else {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(dir.Count(), 1u);
  }

  bool ok;
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Active());
    ok = noise.Save(path);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(dir.Count(), 1u);
}

}  // namespace
