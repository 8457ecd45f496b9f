// Tests of the picture list: folder scanning, merging, removing, stepping and the file date.
#include "files/image_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "files/file_dialogs.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// ".JPG" is listed twice on purpose, to show that one file does not enter twice. ".JPE" is absent,
// so such files count as unreadable here.
CodecCatalogue TestCatalogue() {
  CodecCatalogue c;
  c.ReadableExts = {".BMP", ".DIB", ".JPG", ".JPEG", ".GIF", ".PNG", ".TIF", ".TIFF", ".JPG"};
  return c;
}

// Gives each test its own folder and an empty list. The member order matters: root_ is initialised
// from temp_, so temp_ must be declared first.
class ImageFileTest : public ::testing::Test {
 protected:
  // Makes missing parent folders, so a name like "sub/z.jpg" works. The temporary stream closes at
  // the end of its statement, so the file is complete on disk before its path is returned.
  std::string Touch(const std::string& relative) {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p.string();
  }
  std::string Root() const { return root_.string(); }

  TempDir temp_;
  const fs::path root_{temp_.Path()};
  CImageFile list_{TestCatalogue()};
};

TEST_F(ImageFileTest, FolderGivesItsReadableFilesSortedIgnoringCaseOnly) {
  // The last names must all be left out: an unlisted extension, none, ".jpe" and a bare dot.
  // "sub/z.jpg" shows that subfolders are not entered, and "dir.jpg" that a folder with a
  // picture's extension is not taken for a picture.
  for (const char* name : {"IMG_10.JPG", "img_9.jpg", "imgA.jpg", "Img_b.png", "b.JPG", "a.jpg", "notes.txt",
                           "noext", "photo.jpe", "trailing.", "sub/z.jpg", "dir.jpg/inner.jpg"})
    Touch(name);
  ASSERT_TRUE(list_.AddDropped({Root()}));
  // '_' (0x5F) sorts before every letter once capitals are folded; digits compare as characters.
  const std::vector<std::string> expected = {Root() + "/a.jpg",     Root() + "/b.JPG",     Root() + "/IMG_10.JPG",
                                             Root() + "/img_9.jpg", Root() + "/Img_b.png", Root() + "/imgA.jpg"};
  // IMG_10 precedes img_9 because '1' is less than '9'. Img_b precedes imgA because '_' (0x5F) is
  // less than 'a' (0x61); folding to capitals instead would swap them, as 'A' is 0x41.
  EXPECT_EQ(list_.Pictures, expected);
  EXPECT_EQ(list_.Current, 0);
}

TEST_F(ImageFileTest, SameFolderTwiceAddsNothingAndSelectsFirstListed) {
  for (const char* name : {"c.jpg", "a.jpg", "b.jpg"}) Touch(name);
  ASSERT_TRUE(list_.AddDropped({Root()}));
  // Two steps take Current from 0 to 2, so the 0 expected at the end can only come from the second
  // drop.
  list_.Next();
  list_.Next();
  const auto before = list_.Pictures;
  EXPECT_TRUE(list_.AddDropped({Root()}));
  EXPECT_EQ(list_.Pictures, before);
  EXPECT_EQ(list_.Current, 0);
}

// Files are known by the file itself: a.png beside A.png are two pictures, while the same file
// under another spelling of its path is the one already listed.
TEST_F(ImageFileTest, FilesDifferingOnlyInCaseAreTwoPictures) {
  // Needs a file system that tells case apart; otherwise both calls would write the same file.
  const std::string lower = Touch("a.png"), upper = Touch("A.png");
  fs::create_symlink(lower, root_ / "link.png");
  struct Step {
    std::string add;
    std::vector<std::string> expected;
    int current;
  } steps[] = {
      {lower, {lower}, 0},
      {upper, {upper, lower}, 0},  // inserted before the current entry
      {lower, {upper, lower}, 1},
      {Root() + "/./A.png", {upper, lower}, 0},
      {(root_ / "link.png").string(), {upper, lower}, 1},
  };
  // The steps share one list, so each expectation builds on the step before. Adding a listed file
  // still returns true and moves Current to it.
  for (const Step& s : steps) {
    EXPECT_TRUE(list_.AddDropped({s.add})) << s.add;
    EXPECT_EQ(list_.Pictures, s.expected) << s.add;
    EXPECT_EQ(list_.Current, s.current) << s.add;
  }
  // A folder holding both gives both, in the folder's order where they compare equal.
  CImageFile fresh{TestCatalogue()};
  // The link would otherwise be scanned as a further name for a.png and blur the count.
  fs::remove(root_ / "link.png");
  ASSERT_TRUE(fresh.AddDropped({Root()}));
  // Only the count is checked, because the two names compare equal and the order in which a folder
  // yields them is not fixed.
  EXPECT_EQ(fresh.Pictures.size(), 2u);
}

TEST_F(ImageFileTest, FolderDroppedWithAFileInsideGivesThatFileTwice) {
  Touch("a.jpg");
  Touch("b.jpg");
  // The batch is compared with the list, not with itself, so a.jpg enters once through the folder
  // and once by name, and sorting puts the two side by side.
  ASSERT_TRUE(list_.AddDropped({Root(), Root() + "/a.jpg"}));
  const std::vector<std::string> expected = {Root() + "/a.jpg", Root() + "/a.jpg", Root() + "/b.jpg"};
  EXPECT_EQ(list_.Pictures, expected);
}

TEST_F(ImageFileTest, NothingReadableLeavesListUnchanged) {
  Touch("a.jpg");
  Touch("readme.txt");
  ASSERT_TRUE(list_.AddDropped({Root() + "/a.jpg"}));
  // The overlong name has a readable extension, so it gets past the extension check and must be
  // refused as a file that cannot be reached, without an exception.
  EXPECT_FALSE(list_.AddDropped({Root() + "/readme.txt", Root() + "/missing", std::string(5000, 'x') + ".jpg"}));
  EXPECT_EQ(list_.Pictures, std::vector<std::string>{Root() + "/a.jpg"});
  EXPECT_EQ(list_.Current, 0);
}

TEST(ImageFileNames, AddIfReadableTakesOnlyListedExtensions) {
  const CImageFile list(TestCatalogue());
  // The extension starts at the last dot of the file name, so the dot in the folder "dir.jpg" does
  // not count. Joining adds a slash only where the folder lacks one. Names alone decide; the paths
  // need not exist.
  struct Case {
    const char* name;
    const char* folder;
    const char* added;  // nullptr = not taken
  } cases[] = {
      {"x.jpg", "", "x.jpg"},
      {"x.JpG", "/p", "/p/x.JpG"},
      {"x.jpg", "/", "/x.jpg"},
      {"x.jpg", "/p/", "/p/x.jpg"},
      {"a.b.tiff", "/p", "/p/a.b.tiff"},
      {"x.jpe", "/p", nullptr},
      {"x", "/p", nullptr},
      {"x.", "/p", nullptr},
      {"/p/dir.jpg/file", "", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> batch;
    list.AddIfReadable(c.name, c.folder, batch);
    // ".JPG" is listed twice in the catalogue; the file still enters once.
    if (c.added)
      EXPECT_EQ(batch, std::vector<std::string>{c.added}) << c.name;
    else
      EXPECT_TRUE(batch.empty()) << c.name;
  }
}

TEST(ImageFileMerge, InsertsBeforeCurrentAndChoosesTheNewCurrent) {
  using V = std::vector<std::string>;
  // The batch is sorted, paths already listed are taken out, and the rest goes in before Current.
  // Current then moves to the first path of the sorted batch, new or old. With A, B, C at 1 and
  // the batch C, D, only D is inserted, at 1; C shifts from 2 to 3 and is selected.
  struct Case {
    V list;
    int current;
    V batch;
    V expected;
    int expectedCurrent;
  } cases[] = {
      {{}, -1, {"c", "A", "b"}, {"A", "b", "c"}, 0},
      {{"A", "B", "C"}, 1, {"C", "D"}, {"A", "D", "B", "C"}, 3},
      {{"A", "B", "C"}, 1, {"E", "D"}, {"A", "D", "E", "B", "C"}, 1},
      {{"A", "B", "C"}, 1, {"A"}, {"A", "B", "C"}, 0},
      {{"A", "B", "C"}, 2, {"B", "C"}, {"A", "B", "C"}, 1},
      // Paths of no reachable file are known by their exact spelling: "a" is not "A".
      {{"A", "B", "C"}, 1, {"a"}, {"A", "a", "B", "C"}, 1},
      // One listed entry removes one batch path: the second B is inserted.
      {{"A", "B"}, 0, {"B", "B"}, {"B", "A", "B"}, 2},
      // Equal paths keep their batch order.
      {{"Z"}, 0, {"x.JPG", "X.jpg"}, {"x.JPG", "X.jpg", "Z"}, 0},
  };
  for (const Case& c : cases) {
    CImageFile list(TestCatalogue());
    list.Pictures = c.list;
    list.Current = c.current;
    // Works on a copy, so a failure message still prints the batch as it was given.
    V batch = c.batch;
    list.MergeBatch(batch);
    EXPECT_EQ(list.Pictures, c.expected) << ::testing::PrintToString(c.batch);
    EXPECT_EQ(list.Current, c.expectedCurrent) << ::testing::PrintToString(c.batch);
  }
}

TEST(ImageFileSteps, RemoveAndWrapAround) {
  using V = std::vector<std::string>;
  // Removing keeps the index, which then names the following picture; removing the last one wraps
  // to 0. An emptied list has Current at -1, and removing from an empty list changes nothing.
  struct Case {
    V list;
    int current;
    V after;
    int currentAfter;
  } cases[] = {
      {{"A", "B", "C"}, 2, {"A", "B"}, 0},
      {{"A", "B", "C"}, 1, {"A", "C"}, 1},
      {{"A"}, 0, {}, -1},
      {{}, -1, {}, -1},
  };
  for (const Case& c : cases) {
    CImageFile list(TestCatalogue());
    list.Pictures = c.list;
    list.Current = c.current;
    list.RemoveCurrent();
    EXPECT_EQ(list.Pictures, c.after);
    EXPECT_EQ(list.Current, c.currentAfter);
  }

  CImageFile list(TestCatalogue());
  // Stepping through an empty list must leave -1 alone, since there is no size to wrap around.
  list.Next();
  list.Previous();
  EXPECT_EQ(list.Current, -1);
  list.Pictures = {"A", "B", "C"};
  list.Current = 0;
  list.Previous();
  EXPECT_EQ(list.Current, 2);
  list.Next();
  EXPECT_EQ(list.Current, 0);
  list.RemoveAll();
  EXPECT_TRUE(list.Pictures.empty());
  EXPECT_EQ(list.Current, -1);
  // An index outside the list gives an empty string instead of reading past the end.
  EXPECT_EQ(list.Entry(0), "");
}

// Stands in for the open dialog: it keeps the filter it was handed and returns a preset answer,
// where nullopt means that the user cancelled.
class FakePicker : public OpenPicker {
 public:
  explicit FakePicker(std::optional<std::vector<std::string>> answer) : answer_(std::move(answer)) {}
  std::optional<std::vector<std::string>> PickOpen(const std::string& filter) override {
    filter_ = filter;
    return answer_;
  }
  std::string filter_;

 private:
  std::optional<std::vector<std::string>> answer_;
};

TEST_F(ImageFileTest, AddFromDialogPassesFilterAndHonoursCancel) {
  Touch("b.png");
  Touch("a.gif");
  // Set by hand because the test catalogue carries no filter text; the picker must receive it
  // unchanged.
  list_.OpenFilter = "All|*.PNG;*.GIF||";
  FakePicker cancel(std::nullopt);
  EXPECT_FALSE(list_.AddFromDialog(cancel));
  EXPECT_EQ(cancel.filter_, "All|*.PNG;*.GIF||");
  FakePicker unreadable(std::vector<std::string>{Root() + "/b.txt"});
  EXPECT_FALSE(list_.AddFromDialog(unreadable));
  // A picked folder is expanded and sorted just like a dropped one.
  FakePicker folder(std::vector<std::string>{Root()});
  EXPECT_TRUE(list_.AddFromDialog(folder));
  EXPECT_EQ(list_.Pictures, (std::vector<std::string>{Root() + "/a.gif", Root() + "/b.png"}));
  EXPECT_EQ(list_.Current, 0);
}

TEST_F(ImageFileTest, DateTextIsTheEarlierTimeAndEmptyWhenVanished) {
  const std::string path = Touch("old.jpg");
  // Last write set far before the file's birth (now): the earlier one is shown, in local time.
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 101 and 1 mean February 2001.
  local.tm_year = 2001 - 1900;
  local.tm_mon = 1;
  local.tm_mday = 3;
  local.tm_hour = 4;
  local.tm_min = 5;
  // The seconds are cut off, not rounded: 04:05:30 is shown as 04:05.
  local.tm_sec = 30;
  // A negative value lets mktime work out daylight saving itself, so the hour comes back the same
  // in any time zone.
  local.tm_isdst = -1;
  const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  // With nothing listed there is no file to ask, and the text is empty.
  EXPECT_EQ(list_.GetDateText(), "");
  ASSERT_TRUE(list_.AddDropped({path}));
  EXPECT_EQ(list_.GetDateText(), "2001/02/03 04:05");
  EXPECT_EQ(list_.DateText, "2001/02/03 04:05");
  fs::remove(path);
  // The entry is still listed although its file is gone; DateText must be emptied too, or the old
  // date would stay on show.
  EXPECT_EQ(list_.GetDateText(), "");
  EXPECT_EQ(list_.DateText, "");
}

}  // namespace
