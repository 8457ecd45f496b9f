// Questions about names in the file system that saving asks.
#include "platform/file_names.h"

#include <sys/stat.h>

bool NameTaken(const std::string& path) {
  struct stat st {};
  // lstat: a link counts as itself, wherever it leads.
  return ::lstat(path.c_str(), &st) == 0;
}
