#include "platform/thread_team.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>

namespace {

// OpenMP's threads wait for work asleep rather than spinning. A spinning thread burns a core for
// a while after every parallel loop; on a machine busy with other work that core is taken from
// the thread still computing, so a run with many threads could take longer than with one. The
// runtime reads its wait policy once, while it is loaded, before main() or any constructor runs;
// only an executable's pre-initialisers run earlier. Every program that sizes its loops here
// links this file, and with it this pre-initialiser. A policy set in the environment is kept.
void PreferPassiveWaiting(int, char**, char**) { setenv("OMP_WAIT_POLICY", "passive", 0); }

__attribute__((section(".preinit_array"), used)) void (*const kPreferPassiveWaiting)(int, char**, char**) =
    &PreferPassiveWaiting;

}  // namespace

int TeamFor(int64_t work) {
  if (omp_in_parallel()) return 1;
  const int most = std::min(omp_get_max_threads(), kTeamCap);
  return static_cast<int>(std::clamp<int64_t>(work / kWorkPerThread, 1, std::max(1, most)));
}
