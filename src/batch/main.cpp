// vellora-batch: converts many pictures from the command line exactly as Vellora saves them.
#include <QString>
#include <QtGlobal>

#include <cstdio>

#include "batch/batch_options.h"
#include "batch/batch_runner.h"
#include "platform/codecs.h"
#include "platform/decoder_process.h"
#include "platform/language.h"
#include "platform/memory_policy.h"
#include "platform/settings_backend.h"
#include "vellora_version.h"

namespace {

QtMessageHandler defaultHandler = nullptr;
bool quiet = false;

// The toolkit's notes say nothing about the pictures: with -q only real trouble reaches the
// terminal, and the note about a missing XDG_RUNTIME_DIR (the offscreen text system needs none)
// never does.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtCriticalMsg && type != QtFatalMsg) {
    if (quiet || message.contains(QStringLiteral("XDG_RUNTIME_DIR"))) return;
  }
  if (defaultHandler) defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  // A run cut short by a signal leaves only complete files.
  InstallTemporaryFileCleanup();
  KeepFreedPictureMemory();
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
    std::printf("vellora-batch %s\n", VELLORA_VERSION);
    return 0;
  }
  // Untrusted pictures are decoded in the helper beside the program, the first one starting while
  // the run sets itself up.
  UseDecoderProcess(DecoderBesideProgram());
  StartDecoderProcessEarly();
  quiet = parsed->options.quiet;
  defaultHandler = qInstallMessageHandler(FilterMessages);
  // The stored settings are read, never written.
  if (!parsed->options.noSettings) {
    IniSettingsBackend store;
    LoadSettings(parsed->options.settings, store);
  }
  if (!ApplyOptions(*parsed, error)) {
    std::fprintf(stderr, "vellora-batch: %s\nTry 'vellora-batch --help' for more information.\n", error.c_str());
    return 2;
  }
  // No application object: the codecs need none, and drawing a text overlay makes its own
  // (offscreen) the first time, on this thread, before the jobs start.
  // The --info labels in the user's language (the stored choice, else the locale's; English
  // under the plain C locale).
  InstallLanguage(ChooseCommandLineLanguage(parsed->options.settings.Language));
  // Under a given --memory, one malloc arena, set before any thread allocates: each further one
  // keeps what its threads freed, out of the budget's sight (16 large pictures at -j 15 peaked at
  // four times --memory 64 with an arena per thread, and within it with one).
  if (parsed->options.memoryMB > 0) LimitMallocArenas(1);
  return RunBatch(parsed->options);
}
