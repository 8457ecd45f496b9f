// vellora-batch: converts many pictures from the command line exactly as Vellora saves them.
#include <omp.h>

#include <cstdio>
#include <cstdlib>

#include "batch/batch_options.h"
#include "batch/batch_runner.h"
#include "platform/codecs.h"
#include "platform/memory_policy.h"
#include "platform/settings_backend.h"
#include "platform/text_draw.h"

int main(int argc, char** argv) {
  // A run cut short by a signal leaves only complete files.
  InstallTemporaryFileCleanup();
  KeepFreedPictureMemory();
  // On a busy machine threads that wait for a core cost more than they bring: unless the user
  // says otherwise, each parallel pass takes only the cores that are free.
  if (std::getenv("OMP_DYNAMIC") == nullptr) omp_set_dynamic(1);
  std::string error;
  auto parsed = ParseCommandLine(argc, argv, error);
  if (!parsed) {
    std::fprintf(stderr, "vellora-batch: %s\nTry 'vellora-batch --help' for more information.\n", error.c_str());
    return 2;
  }
  if (parsed->options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed->options.version) {
    std::puts("vellora-batch 1.0");
    return 0;
  }
  // The stored settings are read, never written.
  if (!parsed->options.noSettings) {
    IniSettingsBackend store;
    LoadSettings(parsed->options.settings, store);
  }
  if (!ApplyOptions(*parsed, error)) {
    std::fprintf(stderr, "vellora-batch: %s\nTry 'vellora-batch --help' for more information.\n", error.c_str());
    return 2;
  }
  // Text drawing and the codecs' plugins need a GUI application object (offscreen).
  EnsureGuiApplication();
  return RunBatch(parsed->options);
}
