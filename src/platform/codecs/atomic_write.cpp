// Atomic file replacement: a complete file appears under its name, or nothing changes. No name
// exists before the file is complete: the data goes to a nameless file (O_TMPFILE) that is linked
// in whole. Where a name cannot be avoided (replacing an existing file, or a file system without
// nameless files) it is short and registered, so that a signal handler or the exit path can
// remove it.
#include "platform/codecs/codec_parts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace codecs {

// ".vellora-", the writing process's id in seven digits, "-" and six letters or digits: fixed
// length, so that it fits wherever the target's name fits and never depends on it, and the id
// tells a later run whether the writer is gone.
constexpr size_t kTemporaryNameLength = 23;
constexpr size_t kPidDigits = 7;

// The temporary names that exist now, each as an open folder and a name in it. A slot is claimed
// through `used`; the handler reads only slots whose folder is published, after the name.
struct PendingName {
  std::atomic<bool> used{false};
  std::atomic<int> folder{-1};
  char name[kTemporaryNameLength + 1] = {};
};

namespace {
constexpr int kPendingSlots = 1024;
PendingName pendingNames[kPendingSlots];
}  // namespace

PendingTemporaryName::PendingTemporaryName(int folder, const char* name) {
  for (;;) {
    for (PendingName& p : pendingNames) {
      bool expected = false;
      if (p.used.compare_exchange_strong(expected, true)) {
        slot_ = &p;
        break;
      }
    }
    if (slot_) break;
    // More writes at once than slots: wait for one to end rather than leave a name unknown.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::strncpy(slot_->name, name, kTemporaryNameLength);
  slot_->name[kTemporaryNameLength] = 0;
  slot_->folder.store(folder, std::memory_order_release);
}

// After the name is gone (renamed or removed): a handler running meanwhile finds nothing to do.
PendingTemporaryName::~PendingTemporaryName() {
  slot_->folder.store(-1, std::memory_order_release);
  slot_->used.store(false, std::memory_order_release);
}

namespace {

void NewTemporaryName(char (&name)[kTemporaryNameLength + 1]) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<uint64_t> counter{0};
  const long pid = static_cast<long>(::getpid()) % 10000000;
  uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(pid) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  std::snprintf(name, sizeof name, ".vellora-%07ld-", pid);
  for (size_t i = 10 + kPidDigits; i < kTemporaryNameLength; ++i) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    name[i] = kLetters[(x >> 40) % (sizeof kLetters - 1)];
  }
  name[kTemporaryNameLength] = 0;
}

// The process id in a temporary name of ours; 0 when the name is not one.
long TemporaryNameOwner(const char* name) {
  if (std::strlen(name) != kTemporaryNameLength || std::strncmp(name, ".vellora-", 9) != 0 ||
      name[9 + kPidDigits] != '-')
    return 0;
  long pid = 0;
  for (size_t i = 9; i < 9 + kPidDigits; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

bool Fail(std::string* why, int error) {
  SetWhy(why, std::strerror(error));
  return false;
}

bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Gives the nameless file a name in the folder; fails with EEXIST when the name is taken.
int LinkNameless(int fd, int folder, const char* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST) return -1;
  // Without /proc the descriptor itself can be linked by a process allowed to.
  return ::linkat(fd, "", folder, name, AT_EMPTY_PATH);
}

// Link failures that mean only that this way of linking is not open to the process.
bool LinkingRefused(int error) { return error == EPERM || error == ENOENT || error == EXDEV || error == EOPNOTSUPP; }

enum class Published { Done, Failed, CannotLink };

Published Refused(int error, std::string* why) {
  if (LinkingRefused(error)) return Published::CannotLink;
  Fail(why, error);
  return Published::Failed;
}

// The names a claim tries in turn: the wanted one, then its alternatives.
class Candidates {
 public:
  explicit Candidates(WritePlace& place) : place_(place), wanted_(place.name) {}
  const std::string& Current() const { return place_.name; }
  // Moves on after a clash; false when there is nothing more to try.
  bool Next() {
    place_.clashed = true;
    if (!place_.alternative || tried_ >= 100000) return false;
    place_.name = place_.alternative(++tried_);
    return !place_.name.empty();
  }
  void Restart() { place_.name = wanted_, tried_ = 0, place_.clashed = false; }

 private:
  WritePlace& place_;
  std::string wanted_;
  int tried_ = 0;
};

// The written file put in place. Claimed: linked straight to the first free candidate, never
// replacing anything. Otherwise linked to its name when free, else to a registered temporary name
// that is renamed over the old entry (a link there is replaced, not followed).
Published PublishNameless(int fd, int folder, WritePlace& place, bool replace, std::string* why) {
  if (place.mode == WriteMode::Claim) {
    Candidates names(place);
    for (;;) {
      if (LinkNameless(fd, folder, names.Current().c_str()) == 0) return Published::Done;
      if (errno != EEXIST) {
        const int error = errno;
        names.Restart();
        return Refused(error, why);
      }
      if (!names.Next()) {
        Fail(why, EEXIST);
        return Published::Failed;
      }
    }
  }
  if (!replace) {
    if (LinkNameless(fd, folder, place.name.c_str()) == 0) return Published::Done;
    if (errno != EEXIST) return Refused(errno, why);
  }
  char temp[kTemporaryNameLength + 1];
  for (int attempt = 0; attempt < 100; ++attempt) {
    NewTemporaryName(temp);
    const PendingTemporaryName pending(folder, temp);
    if (LinkNameless(fd, folder, temp) != 0) {
      if (errno == EEXIST) continue;
      return Refused(errno, why);
    }
    if (::renameat(folder, temp, folder, place.name.c_str()) != 0) {
      const int error = errno;
      ::unlinkat(folder, temp, 0);
      Fail(why, error);
      return Published::Failed;
    }
    return Published::Done;
  }
  Fail(why, EEXIST);
  return Published::Failed;
}

// A claimed name for a complete temporary file: renamed without replacing, or, where the file
// system cannot rename so, linked (which never replaces) and the temporary name removed.
int ClaimByName(int folder, const char* temp, const char* name) {
  if (::renameat2(folder, temp, folder, name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (::linkat(folder, temp, folder, name, 0) != 0) return -1;
  ::unlinkat(folder, temp, 0);
  return 0;
}

// The same through a registered temporary name from the start.
bool WriteThroughTemporaryName(int folder, WritePlace& place, const char* data, size_t size, bool keepMode,
                               mode_t mode, const std::function<void(int)>& finish, std::string* why) {
  char temp[kTemporaryNameLength + 1];
  for (int attempt = 0; attempt < 100; ++attempt) {
    NewTemporaryName(temp);
    const PendingTemporaryName pending(folder, temp);
    const int fd = ::openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Fail(why, errno);
    }
    const bool written = (!keepMode || ::fchmod(fd, mode) == 0) && WriteAll(fd, data, size) &&
                         (finish(fd), ::fsync(fd) == 0);
    const int error = errno;
    if (::close(fd) != 0 || !written) {
      const int closeError = written ? errno : error;
      ::unlinkat(folder, temp, 0);
      return Fail(why, closeError);
    }
    if (place.mode == WriteMode::Claim) {
      Candidates names(place);
      while (ClaimByName(folder, temp, names.Current().c_str()) != 0) {
        const int claimError = errno;
        if (claimError != EEXIST || !names.Next()) {
          ::unlinkat(folder, temp, 0);
          return Fail(why, claimError);
        }
      }
      return true;
    }
    if (::renameat(folder, temp, folder, place.name.c_str()) != 0) {
      const int renameError = errno;
      ::unlinkat(folder, temp, 0);
      return Fail(why, renameError);
    }
    return true;
  }
  return Fail(why, EEXIST);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void OnEndingSignal(int signal) {
  const int saved = errno;
  RemovePendingTemporaryFiles();
  errno = saved;
  // The handler was reset on entry: the signal now ends the process as it would have.
  std::raise(signal);
}

}  // namespace

bool WriteAtomically(WritePlace& place, const char* data, size_t size, std::string* why,
                     const std::function<void(int)>& finish) {
  place.clashed = false;
  const std::function<void(int)> noFinish = [](int) {};
  const std::function<void(int)>& beforePublishing = finish ? finish : noFinish;
  Descriptor ownFolder(-1);
  int folder = place.folder;
  if (folder < 0) {
    // A path: its folder is opened for this one write.
    std::error_code ec;
    std::filesystem::path target(place.name);
    // A link is followed, so that the file it names is replaced and the link stays.
    if (place.mode == WriteMode::FollowLink && std::filesystem::is_symlink(target, ec)) {
      const std::filesystem::path resolved = std::filesystem::canonical(target, ec);
      if (!ec) target = resolved;
    }
    std::filesystem::path folderPath = target.parent_path();
    if (folderPath.empty()) folderPath = ".";
    Descriptor opened(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) return Fail(why, errno);
    const std::string prefix = place.name.substr(0, place.name.size() - std::filesystem::path(place.name).filename().string().size());
    WritePlace inFolder = place;
    inFolder.folder = opened.get();
    inFolder.name = target.filename().string();
    if (place.alternative) {
      // Alternatives are paths too: only their last part names the entry.
      inFolder.alternative = [&place](int n) { return std::filesystem::path(place.alternative(n)).filename().string(); };
    }
    const bool ok = WriteAtomically(inFolder, data, size, why, finish);
    place.clashed = inFolder.clashed;
    if (ok && place.mode == WriteMode::Claim) place.name = prefix + inFolder.name;
    return ok;
  }
  const std::string& name = place.name;
  // What the name holds now, the entry itself: a link there is not followed.
  struct stat old {};
  const bool exists = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(old.st_mode) && place.mode != WriteMode::Claim) return Fail(why, EISDIR);
  if (place.mode == WriteMode::FollowLink && exists && S_ISLNK(old.st_mode)) {
    // Reached only with an open folder: the link's file is replaced where it is.
    struct stat target {};
    if (::fstatat(folder, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) return Fail(why, EISDIR);
  }
  // The new file keeps the old one's permissions; a new one gets those of any new file.
  const bool replace = exists && place.mode != WriteMode::Claim;
  const bool keepMode = replace && S_ISREG(old.st_mode);
  const mode_t mode = old.st_mode & 07777;

  bool done = false;
  if (place.nameless) {
    Descriptor fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() >= 0) {
      if ((keepMode && ::fchmod(fd.get(), mode) != 0) || !WriteAll(fd.get(), data, size)) return Fail(why, errno);
      beforePublishing(fd.get());
      if (::fsync(fd.get()) != 0) return Fail(why, errno);
      const Published published = PublishNameless(fd.get(), folder, place, replace, why);
      if (published == Published::Failed) return false;
      done = published == Published::Done;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // The folder refuses files (rights, read-only file system, no space): a named file would too.
      return Fail(why, errno);
    }
  }
  if (!done && !WriteThroughTemporaryName(folder, place, data, size, keepMode, mode, beforePublishing, why))
    return false;
  // The new name is made durable with the folder.
  ::fsync(folder);
  return true;
}

bool WriteFileAtomically(const std::string& path, const char* data, size_t size, std::string* why, bool nameless) {
  WritePlace place;
  place.name = path;
  place.mode = WriteMode::FollowLink;
  place.nameless = nameless;
  return WriteAtomically(place, data, size, why);
}

}  // namespace codecs

bool WriteDataFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why) {
  return codecs::WriteFileAtomically(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), why);
}

bool WriteDataFile(WritePlace& place, const std::vector<uint8_t>& bytes, std::string* why) {
  return codecs::WriteAtomically(place, reinterpret_cast<const char*>(bytes.data()), bytes.size(), why);
}

void RemoveStaleTemporaryFiles(int folder) {
  const int listing = ::dup(folder);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  ::rewinddir(dir);
  const long self = static_cast<long>(::getpid()) % 10000000;
  while (const dirent* e = ::readdir(dir)) {
    const long owner = codecs::TemporaryNameOwner(e->d_name);
    if (owner <= 0 || owner == self) continue;
    // A writer that still runs may yet rename its file; only a gone one's is left over.
    if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(folder, e->d_name, 0);
  }
  ::closedir(dir);
}

OutputFolder::OutputFolder(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), error_(fd_ < 0 ? errno : 0) {}

OutputFolder::~OutputFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::string OutputFolder::Error() const { return std::strerror(error_); }

void RemovePendingTemporaryFiles() {
  for (codecs::PendingName& p : codecs::pendingNames) {
    const int folder = p.folder.load(std::memory_order_acquire);
    if (folder >= 0) ::unlinkat(folder, p.name, 0);
  }
}

void InstallTemporaryFileCleanup() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  std::atexit(RemovePendingTemporaryFiles);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    ::sigaction(signal, nullptr, &previous);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = codecs::OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
  // A file-size limit then fails the write with its reason instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
}
