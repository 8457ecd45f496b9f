// Tests of what a batch run may touch and what it reports: no output ever replaces one of the
// run's own source pictures (however the two names lead to it), --skip-existing leaves finished
// outputs alone, the summary line counts every named input so that it agrees with the exit
// status, and what was asked for but cannot be done is said.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_runner.h"
#include "fixtures/temp_dir.h"
#include "platform/text_draw.h"

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = VELLORA_CORPUS;
const std::string kFlower = kCorpus + "/photo/flower.jpg";       // 480 x 360
const std::string kPortrait = kCorpus + "/jpeg/portrait_2.jpg";  // 113 x 150

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BatchRun : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(EnsureGuiApplication()); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs the tool's command line in-process; returns the exit status, stderr in errors_.
  int Run(std::vector<std::string> args) {
    std::vector<const char*> argv = {"vellora-batch", "-q", "--no-settings"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::string error;
    auto parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), error);
    if (!parsed || !ApplyOptions(*parsed, error)) {
      errors_ = error;
      return 2;
    }
    testing::internal::CaptureStderr();
    const int status = RunBatch(parsed->options);
    errors_ = testing::internal::GetCapturedStderr();
    return status;
  }

  TempDir temp_;
  const fs::path dir_{temp_.Path()};
  std::string errors_;
};

// However the output's name leads to a source picture, that output is refused and counted as
// failed, the source stays byte for byte, and the other pictures are written.
TEST_F(BatchRun, NoOutputReplacesASourcePicture) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    // Prepares in/ and out/; returns the source that the output would hit.
    std::string (*prepare)(const fs::path& dir);
    std::string output;  // the name refused, under out/
    bool flowerToo = false;  // in/flower.jpg is an input beside the source
  } cases[] = {
      {"the output folder is the source's folder", {"--overwrite"},
       [](const fs::path& d) {
         fs::copy_file(kFlower, d / "out" / "flower.jpg");
         return (d / "out" / "flower.jpg").string();
       },
       "flower.jpg"},
      {"the output folder is a link to the source's folder", {"--overwrite"},
       [](const fs::path& d) {
         fs::remove(d / "out");
         fs::create_directory_symlink(d / "in", d / "out");
         return (d / "in" / "flower.jpg").string();
       },
       "flower.jpg"},
      {"the output name is a link to the source", {"--overwrite"},
       [](const fs::path& d) {
         fs::create_symlink(d / "in" / "flower.jpg", d / "out" / "flower.jpg");
         return (d / "in" / "flower.jpg").string();
       },
       "flower.jpg"},
      {"the output name is a hard link of the source", {"--overwrite"},
       [](const fs::path& d) {
         fs::create_hard_link(d / "in" / "flower.jpg", d / "out" / "flower.jpg");
         return (d / "in" / "flower.jpg").string();
       },
       "flower.jpg"},
      {"another input of the run sits at the output name", {"--overwrite", "--format", "png"},
       [](const fs::path& d) {
         fs::copy_file(kCorpus + "/png/basn2c08.png", d / "out" / "flower.png");
         return (d / "out" / "flower.png").string();
       },
       "flower.png", true},
      {"skipping existing outputs", {"--skip-existing"},
       [](const fs::path& d) {
         fs::copy_file(kFlower, d / "out" / "flower.jpg");
         return (d / "out" / "flower.jpg").string();
       },
       "flower.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "in");
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
    fs::copy_file(kFlower, dir_ / "in" / "flower.jpg");
    fs::copy_file(kPortrait, dir_ / "in" / "portrait.jpg");
    const std::string source = c.prepare(dir_);
    const std::string before = Bytes(source);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", Path("out"), source, Path("in/portrait.jpg")});
    if (c.flowerToo) args.push_back(Path("in/flower.jpg"));
    EXPECT_EQ(Run(args), 1) << errors_;
    EXPECT_EQ(Bytes(source), before);
    const std::string want = "refused to write " + Path("out/" + c.output) + ": it is the source picture ";
    EXPECT_NE(errors_.find(want), std::string::npos) << errors_;
    EXPECT_TRUE(fs::exists(dir_ / "out" / ("portrait" + fs::path(c.output).extension().string())));
    EXPECT_NE(errors_.find(" failed"), std::string::npos) << errors_;
  }
}

// Without --overwrite the free-name rule writes beside the source.
TEST_F(BatchRun, WithoutOverwriteTheSourceGetsANumberedNeighbour) {
  fs::copy_file(kFlower, dir_ / "flower.jpg");
  const std::string before = Bytes(dir_ / "flower.jpg");
  EXPECT_EQ(Run({"-o", dir_.string(), Path("flower.jpg")}), 0) << errors_;
  EXPECT_EQ(Bytes(dir_ / "flower.jpg"), before);
  EXPECT_TRUE(fs::exists(dir_ / "flower-1.jpg"));
}

// A re-run after an interruption: what is there stays, the rest is written under the names the
// first run would have given, and the summary says how many were skipped.
TEST_F(BatchRun, SkipExistingLeavesFinishedOutputsAlone) {
  fs::create_directories(dir_ / "in");
  fs::create_directories(dir_ / "out");
  fs::copy_file(kFlower, dir_ / "in" / "flower.jpg");
  fs::copy_file(kPortrait, dir_ / "in" / "portrait.jpg");
  fs::copy_file(kCorpus + "/png/basn2c08.png", dir_ / "in" / "flower.png");  // second "flower"
  std::ofstream(dir_ / "out" / "flower.jpg") << "finished before";
  fs::create_symlink(dir_ / "nowhere", dir_ / "out" / "flower-1.jpg");  // a name in any form counts
  EXPECT_EQ(Run({"--skip-existing", "-o", Path("out"), Path("in")}), 0) << errors_;
  EXPECT_EQ(Bytes(dir_ / "out" / "flower.jpg"), "finished before");
  EXPECT_TRUE(fs::is_symlink(dir_ / "out" / "flower-1.jpg"));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "portrait.jpg"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "flower-2.jpg"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "portrait-1.jpg"));

  // Not quiet, the summary names the skipped ones.
  std::vector<const char*> argv = {"vellora-batch", "--no-settings", "--skip-existing", "-o", "", ""};
  const std::string out = Path("out"), in = Path("in");
  argv[4] = out.c_str();
  argv[5] = in.c_str();
  std::string error;
  auto parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), error);
  ASSERT_TRUE(parsed && ApplyOptions(*parsed, error)) << error;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunBatch(parsed->options), 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("0 of 3 converted, 0 failed, 3 skipped, 0 damaged"), std::string::npos) << errors;
  EXPECT_NE(errors.find("skipped, " + out + "/portrait.jpg exists"), std::string::npos) << errors;

  EXPECT_EQ(Run({"--skip-existing", "--overwrite", "-o", out, in}), 2);
  EXPECT_NE(errors_.find("exclude each other"), std::string::npos) << errors_;
}

// Every named input that is not converted counts as failed, so the summary agrees with the exit
// status; a folder without pictures says so.
TEST_F(BatchRun, SummaryCountsEveryNamedInput) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& dir);  // makes dir/bad
    const char* message;
  } cases[] = {
      {"missing", [](const fs::path&) {}, "bad: no such file or folder"},
      {"not a picture type", [](const fs::path& d) { std::ofstream(d / "bad") << "notes"; },
       "bad: not a readable picture type"},
      {"dangling link", [](const fs::path& d) { fs::create_symlink(d / "nowhere.jpg", d / "bad"); },
       "bad: a link whose target is missing"},
      {"empty folder", [](const fs::path& d) { fs::create_directories(d / "bad"); }, "no pictures in "},
      {"folder without pictures",
       [](const fs::path& d) {
         fs::create_directories(d / "bad");
         std::ofstream(d / "bad" / "notes.txt") << "notes";
       },
       "no pictures in "},
      {"not a picture inside", [](const fs::path& d) { std::ofstream(d / "bad.jpg") << "not a JPEG"; },
       "bad.jpg: unreadable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path d = dir_ / c.name;
    fs::create_directories(d);
    c.prepare(d);
    const std::string bad = (d / (std::string(c.name) == "not a picture inside" ? "bad.jpg" : "bad")).string();
    EXPECT_EQ(Run({"-o", (d / "out").string(), kFlower, bad}), 1);
    EXPECT_NE(errors_.find(c.message), std::string::npos) << errors_;
    EXPECT_NE(errors_.find("1 of 2 converted, 1 failed"), std::string::npos) << errors_;
  }
  // Nothing but an empty folder: nothing converted is a failure.
  fs::create_directories(dir_ / "empty");
  EXPECT_EQ(Run({"-o", Path("out"), Path("empty")}), 1);
  EXPECT_NE(errors_.find("vellora-batch: no pictures in " + Path("empty") + "\n"), std::string::npos) << errors_;
  EXPECT_NE(errors_.find("0 of 1 converted, 1 failed"), std::string::npos) << errors_;
}

// Asked for but not done: each says what happened instead of passing in silence.
TEST_F(BatchRun, WarningsAndErrorsNameWhatCannotBeDone) {
  std::ofstream(dir_ / "afile") << "x";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // "" = nothing on stderr
  } cases[] = {
      {{"--transparent", "-o", Path("o1")}, 0,
       "warning: --transparent has no effect on .jpg output (only .png and .tif keep transparency)"},
      {{"--transparent", "--format", "png", "-o", Path("o2")}, 0, ""},
      {{"--text", "Vellora", "--text-font", "No Such Face 12", "-o", Path("o3")}, 0,
       "warning: --text-font: no font 'No Such Face 12' is installed; drawn in "},
      {{"--memo", "2026", "--memo-font", "No Such Face 12", "-o", Path("o4")}, 0, "warning: --memo-font: no font"},
      // The stored defaults are found through their substitutes; a font no overlay uses is not asked for.
      {{"--text", "Vellora", "--text-font", "@ＭＳ 明朝", "--memo-font", "No Such Face 12", "-o", Path("o5")}, 0, ""},
      {{"-o", Path("afile")}, 1, "cannot create the output folder " + Path("afile") + ": it is a file, not a folder"},
      {{"-o", Path("afile/sub")}, 1,
       "cannot create the output folder " + Path("afile/sub") + ": " + Path("afile") + " is a file, not a folder"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    c.args.push_back(kFlower);
    EXPECT_EQ(Run(c.args), c.status) << errors_;
    if (c.message.empty())
      EXPECT_EQ(errors_, "");
    else
      EXPECT_NE(errors_.find("vellora-batch: " + c.message), std::string::npos) << errors_;
  }
}

}  // namespace
