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

// TeamSize with the calling thread's share of the cores (ThreadShare, never above UsableCores);
// 1 inside another parallel loop.
// Teams are not cut to the cores that are idle at the moment: beside a competing load the helpers
// still win their share of the cores, and a loop waits only for runs a helper has begun.
int TeamFor(int64_t work);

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
