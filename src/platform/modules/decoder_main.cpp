// vellora-decoder: the helper process that decodes picture files for the program and the batch
// tool (see platform/decoder_process.h). It speaks only over the socket it gets as its standard
// input, may write no file, and reaches no network where the system lets it drop its own.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/codecs.h"
#include "platform/decoder_process.h"
#include "platform/run_modules.h"

int main(int argc, char** argv) {
  int cpuSeconds = 60;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--cpu-seconds") == 0) cpuSeconds = std::atoi(argv[i + 1]);
  // A network namespace of its own has no interfaces: where unprivileged namespaces or the
  // right to make one are there, the helper has no network at all.
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::unshare(CLONE_NEWNET);
  // Writing a file fails rather than ending the helper (its file-size limit is 0).
  std::signal(SIGXFSZ, SIG_IGN);
  // The socket moves off the standard descriptors, which a library might print to.
  const int channel = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (channel < 0) return 2;
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing >= 0) {
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ModulesInProgramFolder();
  return RunDecoderWorker(channel, channel, cpuSeconds);
}
