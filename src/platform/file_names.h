// Questions about names in the file system that saving asks.
#pragma once

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>

// Whether the name exists in any form: a file, a folder, a FIFO or device, or a symbolic link,
// even one that leads nowhere. Writing under such a name would replace or fail on something the
// user has, so it is never offered as a free name.
bool NameTaken(const std::string& path);

// The file a path leads to, links followed: two paths name the same file exactly when their
// identities are equal (hard links and links through folders included).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};
// nullopt when the path leads to nothing (it does not exist, or a link on the way is dangling).
std::optional<FileIdentity> IdentityOf(const std::string& path);
