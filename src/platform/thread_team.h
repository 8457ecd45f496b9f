// How many threads a parallel loop gets: enough to pay for waking them, never so many that they
// cost more than they save.
#pragma once

#include <cstdint>

// Most threads one loop uses. Beyond this the looks' loops gain nothing measurable, and on a
// machine that is busy with other work every further thread is one more that may be held back.
constexpr int kTeamCap = 8;

// Work each thread must get before another one is woken, in units of about one simple operation
// on one pixel (a nanosecond or two): waking a sleeping thread and joining it costs about as much.
constexpr int64_t kWorkPerThread = int64_t(1) << 16;

// Team size for a loop of `work` units: 1 below 2 x kWorkPerThread (and inside a parallel region),
// otherwise one thread per kWorkPerThread, at most kTeamCap and at most the calling thread's
// share (omp_set_num_threads).
int TeamFor(int64_t work);
