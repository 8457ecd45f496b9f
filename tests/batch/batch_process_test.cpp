// Tests of the vellora-batch program as a process: killed by real signals it leaves only complete
// outputs and no temporary file, failed writes are reported with their reason, and damaged
// pictures are reported (and refused with --strict).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/temp_dir.h"
#include "image/image_ex.h"

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = VELLORA_CORPUS;
const std::string kFlower = kCorpus + "/photo/flower.jpg";  // 480 x 360
const std::string kTool = std::string(VELLORA_BINARY_DIR) + "/src/vellora-batch";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run of the program with its stderr in a file; prepare runs in the child before the exec
// (a status other than 0 ends the child with it).
class ToolRun {
 public:
  ToolRun(const std::vector<std::string>& args, const fs::path& errorFile,
          const std::function<int()>& prepare = nullptr)
      : errorFile_(errorFile) {
    // Everything that allocates is done before the fork: between fork and exec the child calls
    // only what is safe there, whatever threads the test process has.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kTool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_ = fork();
    if (pid_ != 0) return;
    const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) _exit(120);
    if (prepare) {
      const int status = prepare();
      if (status != 0) _exit(status);
    }
    ::execv(kTool.c_str(), argv.data());
    _exit(121);
  }
  bool Started() const { return pid_ > 0; }
  void Kill(int signal) { ::kill(pid_, signal); }
  // The raw wait status.
  int Wait() {
    int status = 0;
    pid_t ended;
    while ((ended = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    return ended == pid_ ? status : -1;
  }
  std::string Errors() const { return ReadText(errorFile_); }

 private:
  fs::path errorFile_;
  pid_t pid_ = -1;
};

class BatchProcess : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kTool)) GTEST_SKIP() << "no " << kTool;
    fs::create_directories(dir_ / "in");
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ec;
    // A test may have taken the write permission away; the folder goes with the fixture.
    fs::permissions(dir_ / "out", fs::perms::owner_all, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Names in out that are not complete pictures of the frame size, and hidden names.
  std::vector<std::string> StrayOrBroken() const {
    std::vector<std::string> bad;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "out", ec)) {
      const std::string name = e.path().filename().string();
      CImageEx picture;
      if (name[0] == '.' || !picture.Load(e.path().string()) || picture.GetWidth() != 640 ||
          picture.GetHeight() != 480)
        bad.push_back(name);
    }
    return bad;
  }

  TempDir temp_;
  const fs::path dir_{temp_.Path()};
};

TEST_F(BatchProcess, AKilledRunLeavesOnlyCompleteOutputs) {
  for (int i = 0; i < 60; ++i) fs::copy_file(kFlower, dir_ / "in" / ("p" + std::to_string(i) + ".jpg"));
  int killed = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const int delayMs : {0, 15, 60}) {
      // Every other round replaces the outputs of the round before, through a temporary name.
      const bool overwrite = delayMs == 15;
      SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delayMs) + " ms" +
                   (overwrite ? " overwriting" : ""));
      if (!overwrite) fs::remove_all(dir_ / "out");
      std::vector<std::string> args = {"-q", "-j", "8", "--no-settings", "-o", Path("out"), Path("in")};
      if (overwrite) args.insert(args.begin(), "--overwrite");
      ToolRun run(args, dir_ / "errors.txt");
      ASSERT_TRUE(run.Started());
      // Killed while writing: once the first outputs have appeared (when overwriting, they are
      // there from the start).
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      std::error_code ec;
      while (!overwrite && fs::is_empty(dir_ / "out", ec) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs + (overwrite ? 250 : 0)));
      run.Kill(signal);
      const int status = run.Wait();
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal);
        ++killed;
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.Errors();
      }
      EXPECT_EQ(StrayOrBroken(), std::vector<std::string>{});
    }
  }
  EXPECT_GT(killed, 4);
}

// A child's preparations; 77 when the machine does not allow them (the case is then skipped).
int RunAsNobody() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 77;
  return 0;
}

struct WriteFailure {
  const char* name;
  std::function<int(const std::string& out)> prepare;  // in the child; 77 = not possible here
  bool outputFolderFirst;                              // out/flower.jpg made a folder beforehand
  bool readOnlyOut;
  const char* reason;
};

TEST_F(BatchProcess, AFailedWriteNamesItsReason) {
  fs::copy_file(kFlower, dir_ / "in" / "flower.jpg");
  const WriteFailure cases[] = {
      {"read-only folder", [](const std::string&) { return RunAsNobody(); }, false, true, "Permission denied"},
      // A disk of 8 KB, in a mount namespace of the child's own so that it goes with the child.
      {"full disk",
       [](const std::string& out) {
         if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=8k") != 0)
           return 77;
         return 0;
       },
       false, false, "No space left on device"},
      // As the shell's ulimit -f: the signal of the limit keeps its default action.
      {"file-size limit",
       [](const std::string&) {
         std::signal(SIGXFSZ, SIG_DFL);
         const rlimit small{4096, RLIM_INFINITY};
         return setrlimit(RLIMIT_FSIZE, &small) == 0 ? 0 : 77;
       },
       false, false, "File too large"},
      {"folder at the output name", nullptr, true, false, "Is a directory"},
  };
  for (const WriteFailure& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path("out");
    fs::remove_all(out);
    fs::create_directories(out);
    if (c.outputFolderFirst) fs::create_directories(dir_ / "out" / "flower.jpg");
    if (c.readOnlyOut) fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                                fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
    std::vector<std::string> args = {"-q", "--no-settings", "-o", out, Path("in")};
    if (c.outputFolderFirst) args.insert(args.begin(), "--overwrite");
    const auto prepare = c.prepare;
    ToolRun run(args, dir_ / "errors.txt", prepare ? std::function<int()>([&] { return prepare(out); }) : nullptr);
    ASSERT_TRUE(run.Started());
    const int status = run.Wait();
    fs::permissions(out, fs::perms::owner_all);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      std::printf("[  SKIPPED ] %s: not possible on this machine\n", c.name);
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string want = "cannot write " + out + "/flower.jpg: " + c.reason;
    EXPECT_NE(run.Errors().find(want), std::string::npos) << run.Errors();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, c.outputFolderFirst ? std::vector<std::string>{"flower.jpg"} : std::vector<std::string>{});
  }
}

// Two runs into one folder at once: each name is claimed only when its picture is written, so
// neither run replaces the other's outputs and every picture of both is there.
TEST_F(BatchProcess, ConcurrentRunsIntoOneFolderLoseNothing) {
  constexpr int kPictures = 24;
  for (int i = 0; i < kPictures; ++i) fs::copy_file(kFlower, dir_ / "in" / ("p" + std::to_string(i) + ".jpg"));
  fs::create_directories(dir_ / "out");
  const std::vector<std::string> args = {"-q", "-j", "4", "--no-settings", "-o", Path("out"), Path("in")};
  ToolRun first(args, dir_ / "errors1.txt");
  ToolRun second(args, dir_ / "errors2.txt");
  ASSERT_TRUE(first.Started() && second.Started());
  const int firstStatus = first.Wait(), secondStatus = second.Wait();
  ASSERT_TRUE(WIFEXITED(firstStatus) && WIFEXITED(secondStatus));
  EXPECT_EQ(WEXITSTATUS(firstStatus), 0) << first.Errors();
  EXPECT_EQ(WEXITSTATUS(secondStatus), 0) << second.Errors();
  EXPECT_EQ(StrayOrBroken(), std::vector<std::string>{});
  size_t outputs = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "out")) outputs += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(outputs, size_t(2 * kPictures));
}

// A run killed mid-write cannot remove its temporary file; the next run into the folder removes
// those of writers that are gone, and leaves a running writer's alone.
TEST_F(BatchProcess, TemporariesOfGoneWritersAreRemovedByTheNextRun) {
  fs::copy_file(kFlower, dir_ / "in" / "flower.jpg");
  fs::create_directories(dir_ / "out");
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  int status = 0;
  ASSERT_EQ(waitpid(gone, &status, 0), gone);
  char stale[32], alive[32], other[32];
  std::snprintf(stale, sizeof stale, ".vellora-%07d-abcdef", static_cast<int>(gone));
  std::snprintf(alive, sizeof alive, ".vellora-%07d-abcdef", static_cast<int>(::getpid()));
  std::snprintf(other, sizeof other, ".vellora-notapid-abc");
  for (const char* name : {stale, alive, other}) std::ofstream(dir_ / "out" / name) << "part";
  ToolRun run({"-q", "--no-settings", "-o", Path("out"), Path("in")}, dir_ / "errors.txt");
  ASSERT_TRUE(run.Started());
  status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << run.Errors();
  EXPECT_FALSE(fs::exists(dir_ / "out" / stale));
  EXPECT_TRUE(fs::exists(dir_ / "out" / alive));
  EXPECT_TRUE(fs::exists(dir_ / "out" / other));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "flower.jpg"));
}

}  // namespace
