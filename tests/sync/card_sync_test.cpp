// Tests of the card sync with a stand-in renderer whose pictures are made from the source's bytes
// and the settings, as the real one's are: what is written, kept, renamed and removed, and what a
// damaged manifest, a run cut short, a second run and a user's own files do.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/codecs.h"
#include "sync/card_fingerprint.h"
#include "sync/card_manifest.h"
#include "sync/card_names.h"
#include "sync/card_sync.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened reads as an empty string, so a missing file and an empty one look
// the same to the tests.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Missing parent folders are made first, so a test can write straight to "2026/a.jpg". An existing
// file is truncated and rewritten in place, which keeps its inode. The temporary stream closes at
// the end of the statement, so the bytes are there for the next sync.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The modification time of path set to seconds since 1970.
void SetTime(const std::string& path, int64_t seconds) {
  // The first element is the access time, the second the modification time; both get the same
  // value. A failed ASSERT leaves this helper but not the test that called it.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Holds a library folder, a card folder and the knobs a test turns between runs. GoogleTest builds
// a new fixture for each test, so the counters start afresh there, but within one test rendered_
// and warnings_ carry over from sync to sync unless the test resets them.
class CardSyncTest : public testing::Test {
 protected:
  // Runs a sync of the given inputs (files or folders under the library) onto the card.
  SyncReport Sync(const std::vector<std::string>& inputs, int look = 1, int limit = 0, bool dryRun = false) {
    SyncRequest request;
    request.card = card_.Path();
    for (const std::string& input : inputs) request.inputs.push_back(lib_ / input);
    for (const std::string& input : request.inputs) {
      // A folder is expanded one level deep, so nested folders have to be passed as inputs of
      // their own. directory_iterator promises no order; sorting gives the sync the same source
      // list on every run.
      if (fs::is_directory(input)) {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(input)) files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        request.sources.insert(request.sources.end(), files.begin(), files.end());
      } else {
        request.sources.push_back(input);
      }
    }
    request.settings = settings_;
    request.look = look;
    request.limit = limit;
    request.dryRun = dryRun;
    request.jobs = jobs_;
    SyncCallbacks callbacks;
    // Warnings pile up over all syncs of a test, while plan_ is cleared below and holds the steps
    // of the latest run.
    callbacks.warn = [this](const std::string& file, const std::string& message) { warnings_ += file + ": " + message + "\n"; };
    callbacks.planned = [this](const SyncStep& step) { plan_.push_back(step); };
    // A negative cancelAfter_ switches cancelling off. Otherwise the run is asked to stop once
    // rendered_ has reached it, and as rendered_ is not reset here, earlier renders count too.
    callbacks.cancelled = [this] { return cancelAfter_ >= 0 && rendered_ >= cancelAfter_; };
    plan_.clear();
    SyncReport report;
    std::string error;
    // A refused sync fails the test with its error text, so tests that expect a refusal call
    // SyncCard themselves.
    EXPECT_TRUE(SyncCard(request, [this, look](const std::string& source, const std::string& target, std::string& why) {
      return Render(source, target, look, why);
    }, callbacks, report, error)) << error;
    return report;
  }

  // Stands in for the real renderer. A source starting with "broken" fails before it is counted,
  // so rendered_ leaves out unreadable sources. The picture depends on the source's bytes, the
  // look, SaveExt and Level but not on the source's path, so two sources with equal bytes give
  // equal pictures.
  bool Render(const std::string& source, const std::string& target, int look, std::string& why) {
    const std::string bytes = Read(source);
    if (bytes.rfind("broken", 0) == 0) {
      why = "unreadable (not a picture, or damaged)";
      return false;
    }
    ++rendered_;
    const std::string picture = "picture of " + HashBytes(bytes) + " look " + std::to_string(look) + " ext " +
                                settings_.SaveExt + " level " + std::to_string(settings_.Level);
    return WriteDataFile(target, std::vector<uint8_t>(picture.begin(), picture.end()), &why);
  }

  // The card's file names (the manifest and the work folder left out) with their contents.
  std::map<std::string, std::string> Card() const {
    // Folders on the card are listed as well as files, so a DCIM folder adds one to the size. Each
    // call also checks that the work folder is gone.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(card_.Path())) {
      const std::string name = e.path().filename().string();
      EXPECT_NE(name, kCardWorkFolder) << "the work folder stays behind";
      if (name != kManifestName) files[name] = Read(e.path().string());
    }
    return files;
  }
  Manifest Recorded() const { return ParseManifest(Read(card_ / std::string(kManifestName))); }
  static ino_t Inode(const std::string& path) {
    // Returns 0 if stat fails. A picture replaced by a new file would normally show another inode,
    // even with identical bytes, which comparing contents can't reveal.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  TempDir lib_, card_;
  Settings settings_;
  int jobs_ = 1;
  // Atomic because a sync with several jobs may call Render from more than one thread.
  std::atomic<int> rendered_{0};
  int cancelAfter_ = -1;
  std::string warnings_;
  std::vector<SyncStep> plan_;
};

// Compares the summary texts instead of the fields, so a failure prints both results in words.
void Expect(const SyncReport& r, size_t added, size_t updated, size_t removed, size_t unchanged, size_t failed) {
  SyncReport expected;
  expected.added = added;
  expected.updated = updated;
  expected.removed = removed;
  expected.unchanged = unchanged;
  expected.failed = failed;
  EXPECT_EQ(SyncSummary(r), SyncSummary(expected));
}

TEST_F(CardSyncTest, KeepsTheCardInStepRewritingOnlyWhatChanged) {
  Write(lib_ / "2026/a.jpg", "a");
  Write(lib_ / "2026/b.jpg", "b");
  Write(lib_ / "2026/c.jpg", "c");
  Expect(Sync({"2026"}), 3, 0, 0, 0, 0);
  ASSERT_EQ(Card().size(), 3u);
  EXPECT_EQ(Recorded().entries.size(), 3u);
  Write(card_ / "notes.txt", "mine");
  fs::create_directories(card_ / "DCIM");

  // Nothing changed: nothing written, the very same files.
  const ino_t before = Inode(card_ / "a.jpg");
  // Not reset again in this test: the later checks of 0 and then 1 count renders over all runs
  // from here on.
  rendered_ = 0;
  Expect(Sync({"2026"}), 0, 0, 0, 3, 0);
  EXPECT_EQ(rendered_, 0) << warnings_;
  EXPECT_EQ(Inode(card_ / "a.jpg"), before);

  // A touched source with the same bytes is not rendered again.
  SetTime(lib_ / "2026/a.jpg", 1600000000);
  Expect(Sync({"2026"}), 0, 0, 0, 3, 0);
  EXPECT_EQ(rendered_, 0);

  // One changed source: one picture.
  Write(lib_ / "2026/b.jpg", "b, edited");
  Expect(Sync({"2026"}), 0, 1, 0, 2, 0);
  EXPECT_EQ(rendered_, 1);
  EXPECT_EQ(Inode(card_ / "a.jpg"), before);

  // A source gone: its picture goes, the user's files and folders stay.
  fs::remove(lib_ / "2026/c.jpg");
  Expect(Sync({"2026"}), 0, 0, 1, 2, 0);
  const auto card = Card();
  EXPECT_EQ(card.count("c.jpg"), 0u);
  EXPECT_EQ(card.at("notes.txt"), "mine");
  EXPECT_TRUE(fs::is_directory(card_ / "DCIM"));

  // Another look renders all again; another format renames each picture.
  Expect(Sync({"2026"}, 3), 0, 2, 0, 0, 0);
  settings_.SaveExt = ".png";
  // The look stays 3, so the extension is the one thing that changed. A renamed picture counts as
  // an update, not as one added and one removed.
  Expect(Sync({"2026"}, 3), 0, 2, 0, 0, 0);
  // The four are a.png, b.png, notes.txt and the DCIM folder; a leftover a.jpg or b.jpg would make
  // it more.
  EXPECT_EQ(Card().size(), 4u);
  EXPECT_EQ(Card().count("a.png") + Card().count("b.png") + Card().count("notes.txt") + Card().count("DCIM"), 4u);
}

TEST_F(CardSyncTest, NamesAreCardSafeDistinctAndStable) {
  Write(lib_ / "x/p.jpg", "x");
  Write(lib_ / "y/P.JPG", "y");
  Write(lib_ / "y/what?.jpg", "w");
  Write(lib_ / "y/trail. .jpg", "t");
  Expect(Sync({"x", "y"}), 4, 0, 0, 0, 0);
  std::set<std::string> keys;
  for (const auto& [name, bytes] : Card()) {
    EXPECT_TRUE(IsCardSafeName(name)) << name;
    // insert reports false for a key already present, so two names that clash on the card fail
    // here even if their spelling differs.
    EXPECT_TRUE(keys.insert(CardNameKey(name)).second) << name;
  }
  std::map<std::string, std::string> nameOf;
  for (const ManifestEntry& e : Recorded().entries) nameOf[e.source] = e.name;
  EXPECT_EQ(nameOf[lib_ / "x/p.jpg"], "p.jpg");
  EXPECT_EQ(nameOf[lib_ / "y/what?.jpg"], "what_.jpg");
  EXPECT_EQ(nameOf[lib_ / "y/trail. .jpg"], "trail.jpg");
  const std::string second = nameOf[lib_ / "y/P.JPG"];
  // The exact name given to y/P.JPG is left open; it just must not clash with p.jpg.
  EXPECT_NE(CardNameKey(second), CardNameKey("p.jpg"));
  // The first one gone, the second keeps its name; with the manifest lost it gets it again.
  fs::remove(lib_ / "x/p.jpg");
  // Folder x is now empty but still an input, so its picture is removed. The freed p.jpg must not
  // tempt the sync to rename y/P.JPG's picture.
  Expect(Sync({"x", "y"}), 0, 0, 1, 3, 0);
  EXPECT_EQ(Card().count(second), 1u);
  fs::remove(card_ / std::string(kManifestName));
  Write(lib_ / "x/p.jpg", "x");
  // Without a manifest, the three pictures still on the card are recognised and count as
  // unchanged; just x/p.jpg is new.
  Expect(Sync({"x", "y"}), 1, 0, 0, 3, 0);
  EXPECT_EQ(Card().size(), 4u);
}

TEST_F(CardSyncTest, TheUsersFilesAreNeverReplacedOrRemoved) {
  Write(lib_ / "p/a.jpg", "a");
  Write(lib_ / "p/b.jpg", "b");
  Write(card_ / "A.JPG", "the user's own a");  // takes a's name without regard to case
  Expect(Sync({"p"}), 2, 0, 0, 0, 0);
  auto card = Card();
  EXPECT_EQ(card.at("A.JPG"), "the user's own a");
  // The user's A.JPG, b.jpg, and a's picture under some other name.
  EXPECT_EQ(card.size(), 3u);
  // A picture the user edited on the card is theirs now: kept when its source goes ...
  Write(card_ / "b.jpg", "edited on the card");
  fs::remove(lib_ / "p/b.jpg");
  // b.jpg counts neither as removed nor as unchanged; the one unchanged picture is a's.
  Expect(Sync({"p"}), 0, 0, 0, 1, 0);
  EXPECT_EQ(Card().at("b.jpg"), "edited on the card");
  // ... and a hand-made entry claiming a user's file does not make it the sync's.
  std::string text = Read(card_ / std::string(kManifestName));
  // Copying a real entry keeps the forged one well formed. Its source lies in the synced folder
  // and doesn't exist, so a sync that trusted the entry would delete A.JPG.
  ManifestEntry forged = Recorded().entries.at(0);
  forged.name = "A.JPG";
  forged.source = lib_ / "p/gone.jpg";
  Manifest m = Recorded();
  m.entries.push_back(forged);
  Write(card_ / std::string(kManifestName), FormatManifest(m));
  Expect(Sync({"p"}), 0, 0, 0, 1, 0);
  EXPECT_EQ(Card().at("A.JPG"), "the user's own a");
}

TEST_F(CardSyncTest, ADamagedManifestIsRebuiltFromTheCard) {
  for (const char* n : {"a", "b", "c", "d"}) Write(lib_ / (std::string("p/") + n + ".jpg"), n);
  Expect(Sync({"p"}), 4, 0, 0, 0, 0);
  Write(card_ / "mine.jpg", "the user's");
  const auto before = Card();
  const std::string good = Read(card_ / std::string(kManifestName));
  // The last text keeps what precedes the first picture line, drops the real entries and adds one
  // for mine.jpg with a source that doesn't exist.
  const std::string damaged[] = {
      "",                                           // emptied
      good.substr(0, good.size() / 2),              // cut
      "\x01\x02 garbage \xff\n\n\t\t\n",            // overwritten
      good.substr(0, good.find("\npicture\t") + 1) + "picture\tmine.jpg\t/nowhere.jpg\t1\t1\t" + std::string(64, 'a') +
          "\tx\t0\t10\t0\t" + std::string(64, 'b') + "\n",  // edited to claim a file of the user's
  };
  for (const std::string& text : damaged) {
    Write(card_ / std::string(kManifestName), text);
    rendered_ = 0;
    const SyncReport r = Sync({"p"});
    // Each pass damages the manifest the pass before rebuilt. The four pictures must be matched to
    // their sources again without being written anew.
    EXPECT_EQ(r.added + r.updated, 0u) << text;
    EXPECT_EQ(r.unchanged, 4u) << text;
    EXPECT_EQ(Card(), before) << "no duplicates, nothing of the user's touched";
    // Four and not five: mine.jpg must not be taken into the rebuilt manifest.
    EXPECT_EQ(Recorded().entries.size(), 4u);
  }
  // Warnings are gathered over all four passes, so this asks for at least one mention, not one per
  // damaged text.
  EXPECT_NE(warnings_.find("damaged"), std::string::npos);
}

TEST_F(CardSyncTest, ARunCutShortIsCompletedWithoutDuplicates) {
  for (int i = 0; i < 8; ++i) Write(lib_ / ("p/" + std::to_string(i) + ".jpg"), std::to_string(i));
  // With jobs_ at 1 the stop falls after exactly three pictures, which leaves 8 - 3 = 5 not
  // written.
  cancelAfter_ = 3;
  const SyncReport cut = Sync({"p"});
  EXPECT_TRUE(cut.stopped);
  EXPECT_EQ(cut.added, 3u);
  EXPECT_EQ(cut.notWritten, 5u);
  EXPECT_EQ(Card().size(), 3u);
  EXPECT_EQ(Recorded().entries.size(), 3u);
  // Pictures whose record was lost (the process died before the manifest was written) and a
  // picture left in the work folder.
  fs::remove(card_ / std::string(kManifestName));
  // Write makes the work folder again. The next run has to clear it, or Card() fails, and must not
  // take the half picture for 7.jpg's.
  Write(card_ / (std::string(kCardWorkFolder) + "/7.jpg"), "half a pict");
  cancelAfter_ = -1;
  rendered_ = 0;
  Expect(Sync({"p"}), 5, 0, 0, 3, 0);
  EXPECT_EQ(Card().size(), 8u);
  EXPECT_EQ(Recorded().entries.size(), 8u);
}

TEST_F(CardSyncTest, ManyJobsAtOnceGiveTheSameCard) {
  // The 24 writes land on three files, since i % 3 picks the folder: p/0, p/1 and p/2 end up
  // holding "21", "22" and "23". With the 24 files of q that makes 27 sources, three of them
  // called same.jpg and three with the same bytes as a file in q.
  for (int i = 0; i < 24; ++i) Write(lib_ / ("p/" + std::to_string(i % 3) + "/same.jpg"), std::to_string(i));
  for (int i = 0; i < 24; ++i) Write(lib_ / ("q/" + std::to_string(i) + ".jpg"), std::to_string(i));
  jobs_ = 6;
  const SyncReport r = Sync({"q", "p/0", "p/1", "p/2"});
  Expect(r, 27, 0, 0, 0, 0);
  std::set<std::string> keys;
  for (const auto& [name, bytes] : Card()) EXPECT_TRUE(keys.insert(CardNameKey(name)).second) << name;
  EXPECT_EQ(keys.size(), 27u);
  // A second parallel run finds all 27 unchanged, so the names given to the three same.jpg sources
  // hold from run to run.
  Expect(Sync({"q", "p/0", "p/1", "p/2"}), 0, 0, 0, 27, 0);
}

TEST_F(CardSyncTest, LimitKeepsTheMostRecentByDateTaken) {
  for (int i = 0; i < 5; ++i) {
    Write(lib_ / ("p/" + std::to_string(i) + ".jpg"), std::to_string(i));
    // The files are a day apart, so a higher number means a more recent picture: 4.jpg is the
    // newest.
    SetTime(lib_ / ("p/" + std::to_string(i) + ".jpg"), 1500000000 + i * 86400);  // no EXIF: the file's date
  }
  Expect(Sync({"p"}, 1, 3), 3, 0, 0, 0, 0);
  auto card = Card();
  EXPECT_EQ(card.count("2.jpg") + card.count("3.jpg") + card.count("4.jpg"), 3u);
  // Lowering the limit from 3 to 1 removes 2.jpg and 3.jpg although their sources still exist.
  Expect(Sync({"p"}, 1, 1), 0, 0, 2, 1, 0);
  EXPECT_EQ(Card().count("4.jpg"), 1u);
  EXPECT_EQ(Card().size(), 1u);
}

TEST_F(CardSyncTest, ADryRunChangesNothing) {
  Write(lib_ / "p/a.jpg", "a");
  Write(lib_ / "p/b.jpg", "b");
  Expect(Sync({"p"}), 2, 0, 0, 0, 0);
  Write(lib_ / "p/a.jpg", "a2");
  fs::remove(lib_ / "p/b.jpg");
  Write(lib_ / "p/c.jpg", "c");
  const auto card = Card();
  const std::string manifest = Read(card_ / std::string(kManifestName));
  rendered_ = 0;
  // The report counts what a real run would do: c new, a updated, b removed. The checks below show
  // that nothing was rendered or written.
  Expect(Sync({"p"}, 1, 0, true), 1, 1, 1, 0, 0);
  EXPECT_EQ(rendered_, 0);
  EXPECT_EQ(Card(), card);
  EXPECT_EQ(Read(card_ / std::string(kManifestName)), manifest);
  std::map<std::string, SyncAction> plan;
  for (const SyncStep& s : plan_) plan[s.name] = s.action;
  EXPECT_EQ(plan["a.jpg"], SyncAction::Update);
  EXPECT_EQ(plan["b.jpg"], SyncAction::Remove);
  EXPECT_EQ(plan["c.jpg"], SyncAction::New);
}

TEST_F(CardSyncTest, FoldersNotInTheRunKeepTheirPictures) {
  Write(lib_ / "2025/old.jpg", "old");
  Write(lib_ / "2026/new.jpg", "new");
  Write(lib_ / "2026/broken.jpg", "broken");
  Expect(Sync({"2025"}), 1, 0, 0, 0, 0);
  const SyncReport r = Sync({"2026"});
  // The unreadable source counts as failed and doesn't stop new.jpg. 2025's picture is left out of
  // the unchanged count too.
  Expect(r, 1, 0, 0, 0, 1);
  EXPECT_NE(warnings_.find("broken.jpg: unreadable"), std::string::npos);
  EXPECT_EQ(Card().size(), 2u) << "2025's picture stays: that folder was not synced";
}

TEST_F(CardSyncTest, ACardThatHoldsItsSourcesIsRefused) {
  Write(card_ / "a.jpg", "a");
  SyncRequest request;
  request.card = card_.Path();
  request.inputs = {card_.Path()};
  request.sources = {card_ / "a.jpg"};
  SyncReport report;
  std::string error;
  // The null renderer shows that the refusal has to come before any picture is made.
  EXPECT_FALSE(SyncCard(request, nullptr, {}, report, error));
  EXPECT_NE(error.find("choose another folder"), std::string::npos) << error;
  EXPECT_EQ(Card().size(), 1u);
  EXPECT_FALSE(fs::exists(card_ / std::string(kManifestName)));
}

TEST_F(CardSyncTest, ASecondSyncOfOneCardIsRefused) {
  Write(lib_ / "p/a.jpg", "a");
  // A flock belongs to the open file description, so this lock conflicts with one SyncCard takes
  // through its own open of the folder, even within the same process. Closing the descriptor
  // releases it.
  const int held = ::open(card_.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  SyncRequest request;
  request.card = card_.Path();
  request.sources = {lib_ / "p/a.jpg"};
  SyncReport report;
  std::string error;
  EXPECT_FALSE(SyncCard(request, nullptr, {}, report, error));
  EXPECT_NE(error.find("another sync"), std::string::npos) << error;
  ::close(held);
  EXPECT_TRUE(Card().empty());
}

}  // namespace
