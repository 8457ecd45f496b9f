// Questions about names in the file system that saving asks.
#include "platform/file_names.h"

#include <sys/stat.h>

bool NameTaken(const std::string& path) {
  struct stat st {};
  // lstat: a link counts as itself, wherever it leads.
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}
