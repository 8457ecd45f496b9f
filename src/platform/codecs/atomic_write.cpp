// Atomic file replacement: a complete file appears under its name, or nothing changes.
#include "platform/codecs/codec_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace codecs {

namespace {

// The process's file-creation mask, read without changing it (umask() would race with other
// threads creating files).
mode_t CurrentUmask() {
  FILE* status = std::fopen("/proc/self/status", "r");
  mode_t mask = 022;
  if (!status) return mask;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

// Writes bytes to a temporary file beside path and renames it over path once every byte is on
// disk. Any failure removes the temporary file and leaves an existing file at path untouched.

}  // namespace

bool WriteFileAtomically(const std::string& path, const char* data, size_t size, std::string* why) {
  std::error_code ec;
  std::filesystem::path target(path);
  // A link is followed, so that the file it names is replaced and the link stays.
  if (std::filesystem::is_symlink(target, ec)) {
    const std::filesystem::path resolved = std::filesystem::canonical(target, ec);
    if (!ec) target = resolved;
  }
  if (std::filesystem::is_directory(target, ec)) {
    SetWhy(why, "the path is a folder");
    return false;
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string tempName = ".";
  tempName += target.filename().string();
  tempName += ".XXXXXX";
  std::string temp = (folder / tempName).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    SetWhy(why, std::string("cannot create a file in the folder: ") + std::strerror(errno));
    return false;
  }
  auto fail = [&](const char* what) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    SetWhy(why, std::string(what) + ": " + std::strerror(error));
    return false;
  };
  // The new file gets the old one's permissions, or those of any newly created file.
  struct stat old{};
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::fchmod(fd, mode) != 0) return fail("cannot set permissions");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write failed");
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush to disk");
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    SetWhy(why, std::string("close failed: ") + std::strerror(error));
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    SetWhy(why, std::string("cannot replace the file: ") + std::strerror(error));
    return false;
  }
  // The rename itself is made durable with the folder.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace codecs
