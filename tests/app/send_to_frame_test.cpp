// Tests of Send to Frame through the recording widget fake: the card folder asked for and kept,
// the opened pictures synced with the look shown, Cancel, a card another sync holds, and one card
// kept in step together with vellora-batch --sync.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/core/app_strings.h"
#include "app/core/commands.h"
#include "app/core/main_controller.h"
#include "fake_widget_ops.h"
#include "fixtures/temp_dir.h"
#include "platform/settings_backend.h"
#include "sync/card_manifest.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

const std::string kCorpus = VELLORA_CORPUS;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SendToFrame : public testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<IniSettingsBackend>((dir_ / "settings.ini").string());
    dlg_ = std::make_unique<CVelloraDlg>(ops_, *store_, random_);
    dlg_->Initialise();
    fs::create_directories(photos_);
    for (const char* name : {"photo/flower.jpg", "jpeg/cat.jpg", "jpeg/hopper_gray.jpg"})
      fs::copy_file(kCorpus + "/" + name, photos_ / fs::path(name).filename());
    dlg_->OnDrop({photos_.string()});
    ASSERT_TRUE(dlg_->PictureLoaded());
  }
  // Send to Frame onto the card; the last message it showed.
  std::string Send() {
    ops_.cardAnswers.push_back(card_.string());
    ops_.messages.clear();
    dlg_->OnCommand(Cmd::SendToFrame);
    return ops_.messages.empty() ? std::string() : ops_.messages.back().first;
  }
  std::map<std::string, std::string> Card() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(card_))
      if (e.path().filename() != kManifestName) files[e.path().filename().string()] = ReadAll(e.path());
    return files;
  }

  TempDir temp_;
  const fs::path dir_{temp_.Path()};
  const fs::path photos_{dir_ / "photos"};
  const fs::path card_{dir_ / "card"};
  std::unique_ptr<IniSettingsBackend> store_;
  CRandom random_;
  FakeWidgetOps ops_;
  std::unique_ptr<CVelloraDlg> dlg_;
};

TEST_F(SendToFrame, SyncsTheOpenedPicturesAndKeepsTheFolder) {
  EXPECT_EQ(Send(), "追加 3 枚、更新 0 枚、削除 0 枚、変更なし 0 枚、失敗 0 枚");
  EXPECT_EQ(Card().size(), 3u);
  EXPECT_EQ(ops_.progressLabels.back(), "フォトフレームへ送っています…");
  EXPECT_EQ(dlg_->Config.CardDir, card_.string());
  EXPECT_EQ(ops_.beeps.back(), BeepKind::Information);
  // The picker starts at the folder of the last time.
  EXPECT_EQ(Send(), "追加 0 枚、更新 0 枚、削除 0 枚、変更なし 3 枚、失敗 0 枚");
  EXPECT_EQ(ops_.cardFolderStarts.back(), card_.string());
  // Another look: every picture again.
  dlg_->OnCommand(Cmd::Look1);
  EXPECT_EQ(Send(), "追加 0 枚、更新 3 枚、削除 0 枚、変更なし 0 枚、失敗 0 枚");
  // The picker cancelled: nothing happens.
  const auto before = Card();
  ops_.cardAnswers.push_back(std::nullopt);
  ops_.messages.clear();
  dlg_->OnCommand(Cmd::SendToFrame);
  EXPECT_TRUE(ops_.messages.empty());
  EXPECT_EQ(Card(), before);
}

TEST_F(SendToFrame, CancelStopsAndTheNextSendFinishes) {
  ops_.cancelAfter = 0;
  const std::string cut = Send();
  EXPECT_NE(cut.find("途中で止めました。3 枚は送っていません。"), std::string::npos) << cut;
  EXPECT_EQ(ops_.beeps.back(), BeepKind::Error);
  EXPECT_TRUE(Card().empty());
  ops_.cancelAfter.reset();
  EXPECT_EQ(Send(), "追加 3 枚、更新 0 枚、削除 0 枚、変更なし 0 枚、失敗 0 枚");
}

TEST_F(SendToFrame, TheFolderOfThePicturesIsRefusedAndNotKept) {
  ops_.cardAnswers.push_back(photos_.string());
  dlg_->OnCommand(Cmd::SendToFrame);
  ASSERT_FALSE(ops_.messages.empty());
  EXPECT_EQ(ops_.messages.back().first, "送る写真の入っているフォルダーには送れません。別のフォルダーを選んでください。");
  EXPECT_TRUE(dlg_->Config.CardDir.empty());
  EXPECT_FALSE(fs::exists(photos_ / kManifestName));
}

TEST_F(SendToFrame, ACardThatAnotherSyncHoldsIsRefused) {
  fs::create_directories(card_);
  const int held = ::open(card_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(Send(), "このカードには、ほかの送信が書き込んでいます。終わってからもう一度送ってください。");
  EXPECT_EQ(ops_.beeps.back(), BeepKind::Error);
  ::close(held);
  EXPECT_TRUE(Card().empty());
}

// vellora-batch --sync on the card with the program's settings.
int BatchSync(const std::vector<std::string>& args) {
  const std::string tool = std::string(VELLORA_BINARY_DIR) + "/src/vellora-batch";
  std::vector<std::string> all = {tool, "--sync", "--no-settings", "-q"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SendToFrame, TheProgramAndTheBatchToolKeepOneCard) {
  if (!fs::exists(std::string(VELLORA_BINARY_DIR) + "/src/vellora-batch")) GTEST_SKIP() << "no vellora-batch";
  dlg_->OnCommand(Cmd::Look2);
  // A caption drawn for each picture, as the text dialog would set it.
  dlg_->Config.TextString = "{name}";
  dlg_->Config.TextVisible = true;
  Send();
  const auto sent = Card();
  ASSERT_EQ(sent.size(), 3u);
  // The batch tool finds the card in step: nothing written.
  const fs::path manifest = card_ / kManifestName;
  const auto time = fs::last_write_time(manifest);
  EXPECT_EQ(BatchSync({"--look", "2", "--text", "{name}", "-o", card_.string(), photos_.string()}), 0);
  EXPECT_EQ(Card(), sent);
  EXPECT_EQ(fs::last_write_time(manifest), time) << "nothing to record";
  // A folder added by the batch tool stays when the program sends its own pictures again.
  const fs::path more = dir_ / "more";
  fs::create_directories(more);
  fs::copy_file(kCorpus + "/jpeg/testorig.jpg", more / "testorig.jpg");
  EXPECT_EQ(BatchSync({"--look", "2", "--text", "{name}", "-o", card_.string(), photos_.string(), more.string()}), 0);
  EXPECT_EQ(Card().size(), 4u);
  EXPECT_EQ(Send(), "追加 0 枚、更新 0 枚、削除 0 枚、変更なし 3 枚、失敗 0 枚");
  EXPECT_EQ(Card().size(), 4u);
  EXPECT_EQ(ParseManifest(ReadAll(manifest)).entries.size(), 4u);
}

}  // namespace
