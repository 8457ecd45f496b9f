// Tests of the atomic file write: whole files under their names by both ways of writing, the
// system's reason on failure, no stray names, and the removal of a pending temporary name by a
// signal or the exit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/file_size_limit.h"
#include "fixtures/temp_dir.h"
#include "platform/codecs.h"
#include "platform/codecs/codec_parts.h"
#include "platform/file_names.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Write(const std::string& path, const std::string& bytes, std::string* why, bool nameless) {
  return codecs::WriteFileAtomically(path, bytes.data(), bytes.size(), why, nameless);
}

TEST(AtomicWrite, BothWaysWriteWholeFilesUnderTheirNamesOnly) {
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless file" : "temporary name");
    TempDir dir;
    std::string why;
    // A new name.
    ASSERT_TRUE(Write(dir / "new.png", "first", &why, nameless)) << why;
    EXPECT_EQ(ReadBytes(dir / "new.png"), "first");
    // An existing file is replaced and keeps its permissions.
    ASSERT_EQ(::chmod((dir / "new.png").c_str(), 0640), 0);
    ASSERT_TRUE(Write(dir / "new.png", "second, longer", &why, nameless)) << why;
    EXPECT_EQ(ReadBytes(dir / "new.png"), "second, longer");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Through a link the file it names is replaced and the link stays.
    fs::create_symlink(dir / "new.png", dir / "link.png");
    ASSERT_TRUE(Write(dir / "link.png", "third", &why, nameless)) << why;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(ReadBytes(dir / "new.png"), "third");
    // A name as long as a name may be: the temporary name does not grow with it.
    const std::string longest(255 - 4, 'n');
    ASSERT_TRUE(Write(dir / (longest + ".jpg"), "long", &why, nameless)) << why;
    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.png", "new.png", longest + ".jpg"}));
  }
}

// A claim takes only a free name, the next alternative at a taken one; a replace puts the file
// in place of a link rather than writing through it. Both ways of writing behave alike.
TEST(AtomicWrite, ClaimsNeverReplaceAndReplacesNeverFollowLinks) {
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless file" : "temporary name");
    TempDir dir;
    std::string why;
    const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::ofstream(dir / "a.jpg") << "theirs";
    std::ofstream(dir / "a-1.jpg") << "theirs too";
    fs::create_symlink(dir / "outside.jpg", dir / "dangling.jpg");
    std::ofstream(dir / "outside.jpg") << "outside";
    WritePlace claim;
    claim.folder = folder;
    claim.name = "a.jpg";
    claim.mode = WriteMode::Claim;
    claim.nameless = nameless;
    claim.alternative = [](int n) { return "a-" + std::to_string(n) + ".jpg"; };
    ASSERT_TRUE(codecs::WriteAtomically(claim, "ours", 4, &why)) << why;
    EXPECT_EQ(claim.name, "a-2.jpg");
    EXPECT_TRUE(claim.clashed);
    EXPECT_EQ(ReadBytes(dir / "a-2.jpg"), "ours");
    EXPECT_EQ(ReadBytes(dir / "a.jpg"), "theirs");
    // Without alternatives a clash fails, and a link counts as taken.
    WritePlace only = claim;
    only.name = "dangling.jpg";
    only.alternative = nullptr;
    EXPECT_FALSE(codecs::WriteAtomically(only, "ours", 4, &why));
    EXPECT_TRUE(only.clashed);
    EXPECT_EQ(why, "File exists");
    // A replace at a link: the link goes, the file it named stays as it was.
    WritePlace replace = only;
    replace.mode = WriteMode::Replace;
    ASSERT_TRUE(codecs::WriteAtomically(replace, "ours", 4, &why)) << why;
    EXPECT_FALSE(fs::is_symlink(dir / "dangling.jpg"));
    EXPECT_EQ(ReadBytes(dir / "dangling.jpg"), "ours");
    EXPECT_EQ(ReadBytes(dir / "outside.jpg"), "outside");
    ::close(folder);
    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a-1.jpg", "a-2.jpg", "a.jpg", "dangling.jpg", "outside.jpg"}));
  }
}

// Runs fn in a child process without root's right to write anywhere; its exit status, or -1.
template <typename Fn>
int AsOrdinaryUser(Fn fn) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(fn());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

TEST(AtomicWrite, FailuresKeepTheOldFileAndGiveTheSystemsReason) {
  const std::string old = "the picture saved last time";
  const std::string big(64 * 1024, 'x');
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless file" : "temporary name");
    TempDir dir;
    std::string why;
    std::ofstream(dir / "keep.jpg", std::ios::binary) << old;

    // A file-size limit, as a full disk, cuts the write short.
    {
      FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.Active());
      EXPECT_FALSE(Write(dir / "keep.jpg", big, &why, nameless));
    }
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(ReadBytes(dir / "keep.jpg"), old);

    fs::create_directory(dir / "folder.jpg");
    EXPECT_FALSE(Write(dir / "folder.jpg", "x", &why, nameless));
    EXPECT_EQ(why, "Is a directory");
    EXPECT_FALSE(Write(dir / "missing/a.jpg", "x", &why, nameless));
    EXPECT_EQ(why, "No such file or directory");

    // A folder without the right to write in it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    const int status = AsOrdinaryUser([&] {
      std::string reason;
      const bool ok = Write(dir / "keep.jpg", "new", &reason, nameless);
      return ok ? 1 : reason == "Permission denied" ? 0 : 2;
    });
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(dir / "keep.jpg"), old);

    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.jpg", "keep.jpg"}));
  }
}

// A child that holds a registered temporary name when the signal comes, or when it exits.
struct EndingCase {
  const char* name;
  int signal;           // 0: the child exits normally
  bool ignoredBefore;   // the signal was ignored when the cleanup was installed
  bool dies;
};

TEST(AtomicWrite, ASignalOrTheExitRemovesAPendingTemporaryName) {
  const EndingCase cases[] = {
      {"SIGINT", SIGINT, false, true},
      {"SIGTERM", SIGTERM, false, true},
      {"SIGHUP", SIGHUP, false, true},
      {"exit", 0, false, false},
      // Ignored stays ignored (nohup); the exit still removes the name.
      {"SIGHUP under nohup", SIGHUP, true, false},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.ignoredBefore) std::signal(c.signal, SIG_IGN);
      InstallTemporaryFileCleanup();
      const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
      const codecs::PendingTemporaryName pending(folder, ".vellora-abc123");
      const int fd = ::openat(folder, ".vellora-abc123", O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0 || ::write(fd, "part", 4) != 4) _exit(3);
      if (c.signal) ::kill(::getpid(), c.signal);
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.dies) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(dir.Count(), 0u);
  }

  // A file-size limit makes the write fail with its reason rather than end the process.
  TempDir dir;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    InstallTemporaryFileCleanup();
    rlimit small{4096, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
    std::string why;
    const std::string big(64 * 1024, 'x');
    const bool ok = Write(dir / "a.jpg", big, &why, true);
    _exit(!ok && why == "File too large" && dir.Count() == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NameTaken, EveryKindOfNameIsTaken) {
  TempDir dir;
  std::ofstream(dir / "file.jpg") << "x";
  fs::create_directory(dir / "folder.jpg");
  ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
  fs::create_symlink(dir / "nowhere.jpg", dir / "dangling.jpg");
  fs::create_symlink(dir / "loop.jpg", dir / "loop.jpg");
  fs::create_symlink(dir / "file.jpg", dir / "link.jpg");
  const struct {
    const char* name;
    bool taken;
  } cases[] = {{"file.jpg", true},   {"folder.jpg", true},    {"fifo.jpg", true},  {"dangling.jpg", true},
               {"loop.jpg", true},   {"link.jpg", true},      {"free.jpg", false}, {"missing/a.jpg", false}};
  for (const auto& c : cases) EXPECT_EQ(NameTaken(dir / c.name), c.taken) << c.name;
}

}  // namespace
