// The row loops' thread team: every index exactly once on any split, team sizes by the work, and
// several loops open at once (the batch tool's jobs) each complete.
// The cores a process may use follow its affinity mask and its cgroup quota.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/thread_team.h"
#include "platform/usable_cores.h"

namespace {

struct RunCase {
  int first, last, grain;
  int64_t work;
};

class ParallelRunsCover : public ::testing::TestWithParam<RunCase> {};

TEST_P(ParallelRunsCover, EveryIndexOnceInRunsOfAtMostTheGrain) {
  const RunCase c = GetParam();
  std::vector<std::atomic<int>> seen(c.last > c.first ? c.last - c.first : 0);
  std::atomic<bool> tooLong{false}, outside{false};
  ParallelRuns(c.first, c.last, c.grain, c.work, [&](int begin, int end) {
    if (begin < c.first || end > c.last || begin >= end) outside = true;
    // One call for the whole range is the one-thread case; otherwise runs keep to the grain.
    const bool whole = begin == c.first && end == c.last;
    if (!whole && end - begin > std::max(1, c.grain)) tooLong = true;
    for (int i = begin; i < end && !outside; ++i) seen[i - c.first].fetch_add(1);
  });
  EXPECT_FALSE(outside);
  EXPECT_FALSE(tooLong);
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << "index " << c.first + i;
}

INSTANTIATE_TEST_SUITE_P(
    Splits, ParallelRunsCover,
    ::testing::Values(RunCase{0, 0, 4, int64_t(1) << 30},          // nothing to do
                      RunCase{5, 3, 4, int64_t(1) << 30},          // empty, reversed
                      RunCase{0, 1, 1, int64_t(1) << 30},          // one index
                      RunCase{1, 532, 4, int64_t(1) << 30},        // looks' rows, many threads
                      RunCase{0, 533, 16, int64_t(1) << 30},       // runs not dividing the range
                      RunCase{0, 1000, 0, int64_t(1) << 30},       // grain 0 taken as 1
                      RunCase{0, 1000, 8, 100},                    // too little work: one call
                      RunCase{-50, 50, 3, int64_t(1) << 30}));     // negative indices

TEST(ThreadTeam, SizeFollowsTheWorkTheCapAndTheCallersShare) {
  struct Case {
    int64_t work;
    int share, team;
  } cases[] = {
      {0, 64, 1},
      {2 * kWorkPerThread - 1, 64, 1},
      {3 * kWorkPerThread, 64, 3},
      {int64_t(1) << 40, 64, kTeamCap},
      {int64_t(1) << 40, 2, 2},
      {int64_t(1) << 40, 1, 1},
      {int64_t(1) << 40, 0, 1},  // never below one
  };
  for (const Case& c : cases)
    EXPECT_EQ(TeamSize(c.work, c.share), c.team) << "work " << c.work << ", share " << c.share;
}

TEST(ThreadTeam, TheCallersShareBoundsTheLiveTeam) {
  const int before = ThreadShare();
  SetThreadShare(1);
  EXPECT_EQ(TeamFor(int64_t(1) << 40), 1);
  SetThreadShare(64);
  // The idle cores bound it further, and they change with the machine's load.
  EXPECT_LE(TeamFor(int64_t(1) << 40), kTeamCap);
  EXPECT_GE(TeamFor(int64_t(1) << 40), 1);
  SetThreadShare(before);
}

TEST(ThreadTeam, IdleCoresFromTheRunnableThreads) {
  struct Case {
    const char* line;
    int online, idle;
  } cases[] = {
      {"0.00 0.98 4.37 1/612 12345\n", 15, 14},  // only the reader runs
      {"15.02 14.90 12.00 16/700 999", 15, 0},    // every core busy, the reader waiting
      {"30.00 30.00 30.00 40/700 999", 15, 0},    // more runnable than cores
      {"3.00 3.00 3.00 5/300 999", 8, 3},
      {"0.00 0.00 0.00 1/1 1", 1, 0},
      {"", 15, 0},
      {"garbage", 15, 0},
      {"1.0 1.0 1.0 0/10 1", 15, 0},              // no runnable count: nothing known
  };
  for (const Case& c : cases) EXPECT_EQ(IdleCoresOf(c.line, c.online), c.idle) << '"' << c.line << '"';
  EXPECT_EQ(IdleCoresOf(nullptr, 4), 0);
}

TEST(ThreadTeam, ALoopInsideALoopRunsOnItsThread) {
  std::atomic<int> innerTeams{0}, total{0};
  ParallelRows(0, 64, 1, int64_t(1) << 30, [&](int) {
    if (TeamFor(int64_t(1) << 30) != 1) innerTeams.fetch_add(1);
    const std::thread::id self = std::this_thread::get_id();
    ParallelRows(0, 16, 1, int64_t(1) << 30, [&](int) {
      if (std::this_thread::get_id() != self) innerTeams.fetch_add(1);
      total.fetch_add(1);
    });
  });
  EXPECT_EQ(innerTeams.load(), 0);
  EXPECT_EQ(total.load(), 64 * 16);
}

TEST(ThreadTeam, LoopsOpenAtOnceFromSeveralThreadsAllComplete) {
  constexpr int kCallers = 6, kRounds = 50, kRows = 300;
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&] {
      SetThreadShare(4);
      for (int round = 0; round < kRounds; ++round) {
        std::vector<int> rows(kRows, 0);
        ParallelRows(0, kRows, 2, int64_t(1) << 30, [&](int y) { rows[y] += y; });
        for (int y = 0; y < kRows; ++y)
          if (rows[y] != y) wrong.fetch_add(1);
      }
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

TEST(UsableCores, QuotaLinesOfTheCpuController) {
  struct Case {
    const char* line;
    std::optional<int> cores;
  } cases[] = {
      {"max 100000", std::nullopt},    // no limit
      {"200000 100000", 2},
      {"150000 100000", 2},            // a part of a core is a core
      {"50000 100000", 1},
      {"", std::nullopt},
      {"200000", std::nullopt},
      {"-1 100000", std::nullopt},
      {"100000 0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CoresOfCpuMax(c.line), c.cores) << '"' << c.line << '"';
}

TEST(UsableCores, FollowTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const int mine = UsableCores();
  EXPECT_LE(mine, CPU_COUNT(&before));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableCores(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(UsableCores(), mine);
}
