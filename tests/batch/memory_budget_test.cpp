// The batch's memory budget: jobs that would not fit wait; options set the budget.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "batch/batch_options.h"
#include "batch/batch_runner.h"
#include "batch/memory_budget.h"
#include "fixtures/temp_dir.h"
#include "platform/codecs.h"

namespace {

using namespace std::chrono_literals;

TEST(MemoryBudget, AJobThatWouldNotFitWaitsForTheRunningOnes) {
  struct Case {
    size_t total, first, second;
    bool waits;
  };
  const Case cases[] = {
      {100, 60, 60, true},    // together above the budget
      {100, 60, 40, false},   // exactly fits
      {100, 150, 10, true},   // an oversized job runs alone
      {100, 10, 150, true},   // and waits until it is alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
    MemoryBudget budget(c.total);
    const size_t first = budget.Acquire(c.first);
    std::atomic<bool> started{false};
    std::thread second([&] {
      const MemoryReservation reserved(budget, c.second);
      started = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(started.load(), !c.waits);
    budget.Release(first);
    second.join();
    EXPECT_TRUE(started.load());
  }
}

// With a budget that holds one job at a time, the jobs take turns and every picture is written.
TEST(MemoryBudget, ATightBudgetStillConvertsEveryPicture) {
  namespace fs = std::filesystem;
  TempDir dir;
  fs::create_directories(dir / "in");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
    fs::copy_file(std::string(VELLORA_CORPUS) + "/photo/flower.jpg", dir / "in" + "/" + name);
  fs::copy_file(std::string(VELLORA_CORPUS) + "/png/basn2c08.png", dir / "in/e.png");
  BatchOptions o;
  o.inputs = {dir / "in"};
  o.outputDir = dir / "out";
  o.quiet = true;
  o.jobs = 4;
  o.memoryMB = 64;
  o.settings.TextVisible = o.settings.MemoVisible = false;
  EXPECT_EQ(RunBatch(o), 0);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) EXPECT_TRUE(fs::exists(dir / "out/" + name)) << name;
}

TEST(MemoryBudget, AFrameResolutionCopyCountsItsSize) {
  const std::string photo = std::string(VELLORA_CORPUS) + "/jpeg/stone_2000x1072.jpg";
  PictureHeader header;
  ASSERT_TRUE(ProbePictureHeader(photo, header));
  // Up to 800 pixels the decoder's figure stands as it is.
  EXPECT_EQ(MemoryBudget::NeedOf(photo, 800), DecodeMemoryNeed(header, 800));
  EXPECT_EQ(MemoryBudget::NeedOf(photo, 640), DecodeMemoryNeed(header, 640));
  // Larger copies add their rasters: at least the 100 MiB a 1920 oil picture was measured at.
  EXPECT_GE(MemoryBudget::NeedOf(photo, 1920), size_t(100) << 20);
  EXPECT_GT(MemoryBudget::NeedOf(photo, 3840), 3 * MemoryBudget::NeedOf(photo, 1920));
}

TEST(MemoryBudget, DefaultIsAShareOfThePhysicalMemory) {
  EXPECT_GT(DefaultMemoryBudget(), size_t(64) << 20);
}

TEST(MemoryBudget, MemoryOptionSetsTheBudgetInMegabytes) {
  struct Case {
    const char* value;
    bool ok;
    int mb;
  };
  for (const Case& c : {Case{"512", true, 512}, Case{"64", true, 64}, Case{"10", false, 0}, Case{"lots", false, 0}}) {
    SCOPED_TRACE(c.value);
    const char* argv[] = {"vellora-batch", "--memory", c.value, "-o", "out", "a.jpg"};
    std::string error;
    std::optional<ParsedCommandLine> parsed = ParseCommandLine(6, argv, error);
    ASSERT_TRUE(parsed.has_value()) << error;
    parsed->options.noSettings = true;
    EXPECT_EQ(ApplyOptions(*parsed, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(parsed->options.memoryMB, c.mb);
    } else {
      EXPECT_NE(error.find("--memory"), std::string::npos) << error;
    }
  }
}

}  // namespace
