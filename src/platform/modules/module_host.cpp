// The thread team of a decoder module is the program's: the module's loops (TeamFor, ParallelRuns
// of thread_team.h) are handed to the team of the program that loaded it, so that they share its
// helper threads, its idle-core count and the calling job's share of the cores. Linked into the
// modules instead of thread_team.cpp.
#include "platform/codecs/codec_module.h"
#include "platform/thread_team.h"

namespace {
const codecs::ModuleHost* host = nullptr;
}  // namespace

namespace codecs {
void UseModuleHost(const ModuleHost* programs) {
  if (programs) host = programs;
}
}  // namespace codecs

int TeamFor(int64_t work) { return host ? host->teamFor(work) : 1; }

void ParallelRuns(int first, int last, int grain, int64_t work, const std::function<void(int, int)>& body) {
  if (host) {
    host->parallelRuns(first, last, grain, work, body);
  } else if (first < last) {
    body(first, last);
  }
}
