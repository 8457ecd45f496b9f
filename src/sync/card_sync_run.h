// The card sync's run, shared by its two halves: planning (card_sync.cpp) and writing the
// pictures (card_sync_write.cpp). Private to the sync library.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/text_util.h"
#include "sync/card_fingerprint.h"
#include "sync/card_manifest.h"
#include "sync/card_names.h"
#include "sync/card_sync.h"

namespace card_sync_run {

namespace fs = std::filesystem;

// A manifest larger than this is not one the sync wrote.
inline constexpr std::streamoff kMaxManifestBytes = 64 << 20;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

inline std::string Normal(const std::string& path) {
  std::error_code ec;
  return fs::absolute(fs::path(path), ec).lexically_normal().string();
}

inline bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxManifestBytes) return false;
  in.seekg(0);
  text.resize(static_cast<size_t>(size));
  in.read(text.data(), size);
  return static_cast<bool>(in);
}

inline bool Matches(const std::string& path, int64_t size, const std::string& hash) {
  const FileStamp stamp = StampOf(path);
  std::string actual;
  return stamp.regular && stamp.size == size && HashFile(path, actual) && actual == hash;
}

// Moves from into place as to when to is free; EEXIST when it is not.
inline int MoveNoReplace(int folder, const char* from, const char* to) {
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the name was just found free and the card is locked.
  struct stat st {};
  if (::fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

inline SyncProblem ProblemOfError(int error) {
  return error == ENOSPC || error == EDQUOT ? SyncProblem::Full : SyncProblem::CannotWrite;
}

inline SyncProblem ProblemOfText(const std::string& why) {
  for (const int e : {ENOSPC, EDQUOT})
    if (why.find(std::strerror(e)) != std::string::npos) return SyncProblem::Full;
  return SyncProblem::CannotWrite;
}

inline bool IsStopError(const std::string& why) {
  for (const int e : {ENOSPC, EROFS, EDQUOT, EIO})
    if (why.find(std::strerror(e)) != std::string::npos) return true;
  return false;
}

// The sources a run speaks for: the ones it was given, and every file in a folder it was given.
class Coverage {
 public:
  explicit Coverage(const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
      std::error_code ec;
      const std::string path = Normal(input);
      if (fs::is_directory(fs::path(path), ec)) folders_.insert(JoinPath(path, ""));
      else files_.insert(path);
    }
  }
  bool Covers(const std::string& source) const {
    return files_.count(source) != 0 || folders_.count(FolderOf(source)) != 0;
  }

 private:
  std::set<std::string> files_, folders_;
};

// One source of this run.
struct SourceWork {
  std::string path;
  FileStamp stamp;
  std::string hash;
  std::string settings;
  int64_t dateTaken = 0;
  int entry = -1;  // its manifest entry
  SyncAction action = SyncAction::New;
  bool failed = false;
  bool excluded = false;  // beyond --limit
  bool written = false;
  std::set<std::string> former;  // names of this source's pictures that the card has changed since
  std::vector<std::string> names;  // New and renamed updates: the names to try, in order
};

class CardSync {
 public:
  CardSync(const SyncRequest& request, const CardRenderer& render, const SyncCallbacks& callbacks,
           SyncReport& report)
      : request_(request), render_(render), cb_(callbacks), report_(report), coverage_(request.inputs) {}

  bool Run(std::string& error);

 private:
  void Warn(const std::string& file, const std::string& message) {
    if (cb_.warn) cb_.warn(file, message);
  }
  std::string OnCard(const std::string& name) const { return JoinPath(card_, name); }
  bool OpenCard(std::string& error);
  void ReadCard();
  void CheckEntries();
  void Study(SourceWork& work);
  void ApplyLimit();
  void PlanNames();
  void Report();
  bool Remove(int entry);
  void RenderAll();
  void RenderOne(SourceWork& work, size_t index);
  bool Claim(SourceWork& work, const std::string& staged, const std::string& hash, ManifestEntry& placed,
             bool& adopted);
  ManifestEntry EntryFor(const SourceWork& work, const std::string& name, const FileStamp& out,
                         const std::string& hash) const;
  int Put(const std::string& staged, const ManifestEntry& entry, bool replace);
  void Failed(const std::string& file, int error);
  void Record(const SourceWork& work, const ManifestEntry& entry);
  void Stop(SyncProblem problem, const std::string& reason);
  void SaveManifest();
  bool Reserved(const std::string& name, const SourceWork* by) const;
  size_t Estimate() const;

  const SyncRequest& request_;
  const CardRenderer& render_;
  const SyncCallbacks& cb_;
  SyncReport& report_;
  Coverage coverage_;
  std::string card_;
  Descriptor folder_;
  Manifest manifest_;
  std::vector<bool> live_;         // entries still on the card and owned
  std::vector<bool> toRemove_;
  std::map<std::string, std::string> present_;  // card key -> name of every entry in the card folder
  std::map<std::string, const SourceWork*> claimed_;  // card key -> the source whose name it is now
  std::vector<SourceWork> works_;
  std::map<std::string, int> entryOf_;  // source path -> its owned entry
  std::vector<bool> inRun_;             // entries whose source is among this run's
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  size_t done_ = 0, total_ = 0;
  bool dirty_ = false;
};


}  // namespace card_sync_run
