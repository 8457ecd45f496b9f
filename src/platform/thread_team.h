// Parallel loops over rows that never cost more than one thread would: the calling thread takes
// runs of rows itself, helpers join as they get a core, and the loop ends when the last run is
// done, without waiting for helpers that never started. On a machine busy with other work a
// loop thus takes at most about the time one thread takes; on an idle one the helpers share it.
#pragma once

#include <cstdint>
#include <functional>

// Most threads one loop uses. Beyond this the looks' loops gain nothing measurable, and on a
// machine that is busy with other work every further thread is one more that may be held back.
constexpr int kTeamCap = 8;

// Work each thread must get before another one is woken, in units of about one simple operation
// on one pixel (a nanosecond or two), so a few tenths of a millisecond: on a busy machine a woken
// helper may wait that long for a core, and the loop's end for its run.
constexpr int64_t kWorkPerThread = int64_t(1) << 18;

// Team size for a loop of `work` units: one thread per kWorkPerThread (at least one), at most
// kTeamCap and at most `share`.
int TeamSize(int64_t work, int share);

// The most threads the calling thread's loops use, set per thread: every thread starts with all
// the cores the process may use (UsableCores); a batch job that shares them with other jobs sets
// its part. Values below 1 count as 1.
void SetThreadShare(int threads);
int ThreadShare();

// The cores the process's loops may use: UsableCores, lowered by OMP_NUM_THREADS where it is set
// (the customary limit of a program's threads; 1 makes every loop run on its calling thread).
int TeamCores();

// TeamSize with the calling thread's share of the cores (ThreadShare, never above UsableCores)
// and no more helpers than there are idle cores (IdleCores); 1 inside another parallel loop.
// A helper that has to share a core with other work is held back for whole time slices in the
// middle of its run, and the loop's end waits for it: on a busy machine one thread is faster.
int TeamFor(int64_t work);

// The cores with nothing to run, from the kernel's count of runnable threads (the fourth field of
// /proc/loadavg, "running/total", which counts the reader itself) and the online CPUs; 0 when the
// line cannot be read.
int IdleCoresOf(const char* loadavg, int onlineCpus);

// IdleCoresOf the system's figures, read at most every few milliseconds.
int IdleCores();

// Calls body(begin, end) for consecutive runs of at most `grain` indices covering [first, last),
// on up to TeamFor(work) threads. Runs may be taken in any order and on any thread, so the body
// must write only what its own indices own; then the result equals one sequential pass.
void ParallelRuns(int first, int last, int grain, int64_t work, const std::function<void(int, int)>& body);

// ParallelRuns with a body for one index.
template <typename Body>
void ParallelRows(int first, int last, int grain, int64_t work, Body&& body) {
  ParallelRuns(first, last, grain, work, [&body](int begin, int end) {
    for (int i = begin; i < end; ++i) body(i);
  });
}
