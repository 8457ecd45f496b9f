// Program start: the application object, the splash, the main window as the one main loop.
#include <QApplication>
#include <QFont>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "output/settings.h"
#include "platform/beep.h"
#include "platform/codecs.h"
#include "platform/language.h"
#include "platform/decoder_process.h"
#include "platform/memory_policy.h"
#include "platform/settings_backend.h"
#include "platform/text_draw.h"
#include "vellora_version.h"

namespace {

QtMessageHandler defaultHandler = nullptr;

// Platforms without a compositor cannot fade windows; the fades then simply do nothing, which is
// no reason to fill the terminal with one warning per animation step.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.contains(QStringLiteral("window opacity"))) return;
  if (defaultHandler) defaultHandler(type, context, message);
}

void PrintUsage() {
  std::printf(
      "Usage: vellora [--no-splash] [PICTURE|FOLDER]...\n"
      "Prepares photographs for a digital photo frame.\n\n"
      "  --no-splash   start without the about box (also VELLORA_NO_SPLASH=1)\n"
      "  --help        show this help and exit\n"
      "  --version     show the version and exit\n\n"
      "Pictures and folders given are opened as if they were dropped on the window.\n");
}

struct Arguments {
  bool help = false;
  bool version = false;
  bool noSplash = false;
  std::string unknown;  // the first option not understood
  std::vector<std::string> paths;
};

// Read twice: before the application object exists, so that --help, --version and mistakes need
// no display, and again afterwards, when the toolkit has taken out its own options (-platform ...).
Arguments ParseArguments(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-splash") {
      a.noSplash = true;
    } else if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (arg == "--version") {
      a.version = true;
    } else if (arg.rfind("--", 0) == 0) {
      if (a.unknown.empty()) a.unknown = arg;
    } else {
      a.paths.push_back(arg);
    }
  }
  return a;
}

}  // namespace

// The application object: prepares the platform services, shows the splash and runs the main
// window; the process ends when the main window has ended.
class CVelloraApp {
 public:
  int Run(int argc, char** argv) {
    const Arguments early = ParseArguments(argc, argv);
    if (!early.unknown.empty()) {
      std::fprintf(stderr, "vellora: unknown option %s\nTry 'vellora --help' for more information.\n",
                   early.unknown.c_str());
      return 2;
    }
    if (early.help) {
      PrintUsage();
      return 0;
    }
    if (early.version) {
      std::printf("vellora %s\n", VELLORA_VERSION);
      return 0;
    }

    defaultHandler = qInstallMessageHandler(QuietMessages);
    InstallTemporaryFileCleanup();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral(VELLORA_ORGANISATION));
    QApplication::setApplicationName("Vellora");
    QApplication::setApplicationVersion(QStringLiteral(VELLORA_VERSION));
    // Ties the windows to the installed menu entry (its icon and name under Wayland and in docks).
    QGuiApplication::setDesktopFileName(QStringLiteral(VELLORA_APP_ID));
    InstallFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("MS UI Gothic"), 9));
    SetBeepFallback([](BeepKind) { QApplication::beep(); });

    const Arguments args = ParseArguments(argc, argv);
    const bool splash = std::getenv("VELLORA_NO_SPLASH") == nullptr && !args.noSplash;
    IniSettingsBackend store;
    {
      // The stored choice of language, else the locale's; Japanese when its catalogue is missing.
      // Qt's own texts (standard dialogs, Yes/No) come with it.
      Settings stored;
      LoadSettings(stored, store);
      InstallLanguage(ChooseLanguage(stored.Language));
    }
    std::vector<std::string> paths;
    for (const std::string& path : args.paths) {
      // The name's own bytes: it need not be valid text.
      std::error_code error;
      const std::filesystem::path absolute = std::filesystem::absolute(path, error);
      paths.push_back(error ? path : absolute.lexically_normal().string());
    }

    if (splash) ShowAboutBox(nullptr, true);

    CRandom random;  // the one generator of the process
    VelloraWindow window(store, random);
    if (!paths.empty())
      QTimer::singleShot(0, &window, [&window, paths] { window.Controller().OpenPaths(paths); });
    window.Run();
    return 0;
  }
};

int main(int argc, char** argv) {
  KeepFreedPictureMemory();
  // Untrusted pictures are decoded in the helper beside the program.
  UseDecoderProcess(DecoderBesideProgram());
  CVelloraApp app;
  return app.Run(argc, argv);
}
