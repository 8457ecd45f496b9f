// Tests of vellora-batch --sync as a process on real photographs: a run killed at random moments,
// a card that turns read-only or fills up, two syncs of one card at once, a damaged manifest. After
// each, every picture on the card decodes whole and the manifest parses; the next run completes
// the card without duplicates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/codecs.h"
#include "sync/card_fingerprint.h"
#include "sync/card_manifest.h"
#include "sync/card_names.h"
#include "sync/card_sync.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

const std::string kTool = std::string(VELLORA_BINARY_DIR) + "/src/vellora-batch";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// vellora-batch running with its stderr in a file.
class Sync {
 public:
  Sync(const std::vector<std::string>& args, const fs::path& errors) : errors_(errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {kTool, "--sync", "--no-settings", "-q"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (posix_spawn(&pid_, kTool.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool Running() {
    int status = 0;
    if (pid_ <= 0) return false;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return false;
  }
  void Kill(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  std::string Errors() const { return ReadAll(errors_); }
  ~Sync() {
    Kill(SIGKILL);
    Wait();
  }

 private:
  fs::path errors_;
  pid_t pid_ = -1;
  int exited_ = -1;
};

class SyncProcess : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kTool)) GTEST_SKIP() << "no " << kTool;
    fs::create_directories(lib_ / "a");
    fs::create_directories(lib_ / "b");
    fs::create_directories(card_);
    const std::string corpus = VELLORA_CORPUS;
    int n = 0;
    for (const char* folder : {"/photo", "/jpeg"}) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(corpus + folder)) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const fs::path& f : files) {
        // Every picture twice, once in each folder: the two of one name get two names on the card.
        fs::copy_file(f, lib_ / "a" / f.filename());
        if (n++ % 3 == 0) fs::copy_file(f, lib_ / "b" / f.filename());
      }
    }
  }

  // Mounts a tmpfs of its own at the card, in a mount namespace of this test process; false where
  // the machine does not allow it.
  bool MountCard(const std::string& options) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", card_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  bool RemountCard(unsigned long flags, const std::string& options) {
    return ::mount("tmpfs", card_.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
  }

  std::vector<std::string> Args(std::vector<std::string> extra = {}) const {
    extra.insert(extra.end(), {"-o", card_.string(), (lib_ / "a").string(), (lib_ / "b").string()});
    return extra;
  }

  // The pictures on the card; fails the test for any that does not decode whole, and for a
  // manifest that does not parse cleanly or lists a picture that is not there as it says.
  std::set<std::string> CheckCard() const {
    std::set<std::string> pictures;
    for (const auto& e : fs::directory_iterator(card_)) {
      const std::string name = e.path().filename().string();
      if (name == kManifestName || name == kCardWorkFolder || (name.size() > 4 && name.substr(name.size() - 4) == ".txt")) continue;
      DecodedPicture decoded;
      std::string why;
      EXPECT_TRUE(DecodePictureFile(e.path().string(), 0, decoded, &why)) << name << ": " << why;
      EXPECT_FALSE(decoded.truncated) << name;
      EXPECT_NE(name.rfind(".vellora-", 0), 0u) << "a temporary name: " << name;
      pictures.insert(name);
    }
    if (fs::exists(card_ / kManifestName)) {
      ManifestDamage damage;
      const Manifest m = ParseManifest(ReadAll(card_ / kManifestName), &damage);
      EXPECT_FALSE(damage.unknownFormat);
      EXPECT_EQ(damage.badLines, 0);
      // Each picture the manifest names is one of the files it records under that name (a run cut
      // short records a picture just before it takes its name).
      std::map<std::string, std::set<std::string>> recorded;
      for (const ManifestEntry& e : m.entries) recorded[e.name].insert(e.outputHash);
      for (const auto& [name, hashes] : recorded) {
        std::string hash;
        if (!fs::exists(card_ / name)) continue;
        EXPECT_TRUE(HashFile((card_ / name).string(), hash) && hashes.count(hash)) << name;
      }
    }
    return pictures;
  }

  // A finishing run: it must complete the card, one picture per source and nothing else.
  void ExpectComplete() {
    Sync finish(Args(), dir_ / "finish.txt");
    EXPECT_EQ(finish.Wait(), 0) << finish.Errors();
    const std::set<std::string> pictures = CheckCard();
    EXPECT_EQ(pictures.size(), Sources());
    std::set<std::string> keys;
    for (const std::string& p : pictures) EXPECT_TRUE(keys.insert(CardNameKey(p)).second) << p;
    EXPECT_EQ(ParseManifest(ReadAll(card_ / kManifestName)).entries.size(), Sources());
    EXPECT_FALSE(fs::exists(card_ / kCardWorkFolder));
  }
  size_t Sources() const {
    size_t n = 0;
    for (const char* f : {"a", "b"})
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(lib_ / f)) ++n;
    return n;
  }
  // Waits until the card holds at least n pictures or the run has ended.
  // Makes the card read-only under a running sync. The kernel refuses that (EBUSY) while a file
  // on it is open for writing, as the sync's pictures are for a moment each: tried again until
  // it takes, as long as the run goes on.
  bool MakeCardReadOnlyUnder(Sync& run) {
    while (run.Running()) {
      if (RemountCard(MS_RDONLY, "")) return true;
      if (errno != EBUSY) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  void WaitForPictures(Sync& run, size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (run.Running() && std::chrono::steady_clock::now() < deadline) {
      size_t count = 0;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(card_, ec))
        count += e.path().filename().string()[0] != '.' ? 1 : 0;
      if (count >= n) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  TempDir temp_;
  const fs::path dir_{temp_.Path()};
  const fs::path lib_{dir_ / "lib"};
  const fs::path card_{dir_ / "card"};
};

TEST_F(SyncProcess, ASecondRunRewritesNothingAndADamagedManifestIsRebuilt) {
  Sync first(Args(), dir_ / "first.txt");
  ASSERT_EQ(first.Wait(), 0) << first.Errors();
  const std::set<std::string> pictures = CheckCard();
  ASSERT_EQ(pictures.size(), Sources());
  std::map<std::string, ino_t> inodes;
  for (const std::string& p : pictures) inodes[p] = fs::status(card_ / p).type() == fs::file_type::regular ? 0 : 1;
  struct stat st {};
  for (const std::string& p : pictures) inodes[p] = ::stat((card_ / p).c_str(), &st) == 0 ? st.st_ino : 0;
  std::ofstream(card_ / "holiday-notes.txt") << "mine";
  // A damaged manifest, then a sound one: neither run writes a picture.
  for (const std::string& manifest : {std::string("\x01garbage\tpicture\t\n"), std::string()}) {
    if (!manifest.empty()) std::ofstream(card_ / kManifestName, std::ios::binary) << manifest;
    Sync again(Args({"-j", "3"}), dir_ / "again.txt");
    EXPECT_EQ(again.Wait(), 0) << again.Errors();
    const std::string summary = again.Errors();
    EXPECT_EQ(again.Errors().find("new,"), std::string::npos) << "quiet and in step: no summary\n" << summary;
    for (const std::string& p : pictures) EXPECT_EQ(::stat((card_ / p).c_str(), &st) == 0 ? st.st_ino : 0, inodes[p]) << p;
    EXPECT_EQ(CheckCard(), pictures);
  }
  EXPECT_EQ(ReadAll(card_ / "holiday-notes.txt"), "mine");
}

// The card holds what a save writes: the same bytes as the batch tool's plain conversion, with an
// overlay drawn once for all and a caption drawn for each picture.
TEST_F(SyncProcess, TheCardHoldsWhatASaveWrites) {
  for (const char* text : {"Summer", "{name}"}) {
    SCOPED_TRACE(text);
    fs::remove_all(card_);
    fs::remove_all(dir_ / "plain");
    const std::vector<std::string> look = {"--look", "soft", "--text", text, "--memo", "frame"};
    std::vector<std::string> plain = {kTool, "--no-settings", "-q", "-o", (dir_ / "plain").string(), (lib_ / "a").string()};
    plain.insert(plain.begin() + 1, look.begin(), look.end());
    std::vector<char*> argv;
    for (std::string& a : plain) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, kTool.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> args = look;
    args.insert(args.end(), {"-o", card_.string(), (lib_ / "a").string()});
    Sync sync(args, dir_ / "sync.txt");
    ASSERT_EQ(sync.Wait(), 0) << sync.Errors();
    size_t compared = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "plain")) {
      EXPECT_EQ(ReadAll(card_ / e.path().filename()), ReadAll(e.path())) << e.path().filename();
      ++compared;
    }
    EXPECT_EQ(compared, CheckCard().size());
  }
}

TEST_F(SyncProcess, ARunKilledAtRandomMomentsIsCompletedWithoutDuplicates) {
  std::mt19937 random(35);
  // How long a whole run takes here, so that the kills fall inside one.
  const auto start = std::chrono::steady_clock::now();
  {
    Sync timing(Args({"-j", "2", "--look", "pencil"}), dir_ / "timing.txt");
    ASSERT_EQ(timing.Wait(), 0) << timing.Errors();
  }
  const auto whole = std::chrono::steady_clock::now() - start;
  for (int round = 0; round < 6; ++round) {
    // Every round renders everything again (another look), so each kill can fall mid-write.
    const char* look = round % 2 ? "pencil" : "soft";
    std::uniform_int_distribution<long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
    const long after = moment(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(after) + " us");
    Sync run(Args({"-j", "2", "--look", look}), dir_ / "run.txt");
    std::this_thread::sleep_for(std::chrono::microseconds(after));  // the random moment itself
    run.Kill(round % 3 == 2 ? SIGINT : SIGKILL);
    run.Wait();
    CheckCard();
  }
  ExpectComplete();
}

TEST_F(SyncProcess, ACardMadeReadOnlyHalfwayStopsCleanly) {
  if (!MountCard("size=64m")) GTEST_SKIP() << "no tmpfs can be mounted here";
  Sync run(Args({"-j", "1", "--look", "oil", "--size", "1920x1080"}), dir_ / "run.txt");
  WaitForPictures(run, 2);
  ASSERT_TRUE(MakeCardReadOnlyUnder(run)) << "the run ended before the card could be made read-only";
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_NE(run.Errors().find("stopped"), std::string::npos) << run.Errors();
  const size_t written = CheckCard().size();
  EXPECT_GE(written, 2u);
  EXPECT_LT(written, Sources());
  ASSERT_TRUE(RemountCard(0, ""));
  Sync finish(Args({"--look", "oil", "--size", "1920x1080"}), dir_ / "finish.txt");
  EXPECT_EQ(finish.Wait(), 0) << finish.Errors();
  EXPECT_EQ(CheckCard().size(), Sources());
}

TEST_F(SyncProcess, AFullCardStopsCleanlyAndTheNextRunCompletesIt) {
  if (!MountCard("size=400k")) GTEST_SKIP() << "no tmpfs can be mounted here";
  Sync run(Args({"-j", "2"}), dir_ / "run.txt");
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_NE(run.Errors().find("full"), std::string::npos) << run.Errors();
  const std::set<std::string> written = CheckCard();
  EXPECT_GE(written.size(), 1u);
  EXPECT_LT(written.size(), Sources());
  EXPECT_EQ(ParseManifest(ReadAll(card_ / kManifestName)).entries.size(), written.size());
  ASSERT_TRUE(RemountCard(0, "size=64m"));
  ExpectComplete();
}

TEST_F(SyncProcess, TwoSyncsOfOneCardAtOnce) {
  Sync slow(Args({"-j", "1", "--look", "oil", "--size", "1920x1080"}), dir_ / "slow.txt");
  WaitForPictures(slow, 1);
  ASSERT_TRUE(slow.Running()) << "the first run ended before the second began";
  Sync second(Args(), dir_ / "second.txt");
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.Errors().find("another sync of this card is running"), std::string::npos) << second.Errors();
  EXPECT_EQ(slow.Wait(), 0) << slow.Errors();
  EXPECT_EQ(CheckCard().size(), Sources());
}

}  // namespace
