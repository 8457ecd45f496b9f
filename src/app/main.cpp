// Program start: the application object, the splash, the main window as the one main loop.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "platform/beep.h"
#include "platform/codecs.h"
#include "platform/memory_policy.h"
#include "platform/settings_backend.h"
#include "platform/text_draw.h"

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

}  // namespace

// The application object: prepares the platform services, shows the splash and runs the main
// window; the process ends when the main window has ended.
class CVelloraApp {
 public:
  int Run(int argc, char** argv) {
    defaultHandler = qInstallMessageHandler(QuietMessages);
    InstallTemporaryFileCleanup();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tamberlyn");
    QApplication::setApplicationName("Vellora");
    InstallFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("MS UI Gothic"), 9));
    SetBeepFallback([](BeepKind) { QApplication::beep(); });

    bool splash = std::getenv("VELLORA_NO_SPLASH") == nullptr;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--no-splash") {
        splash = false;
      } else if (arg == "--help" || arg == "-h") {
        PrintUsage();
        return 0;
      } else if (arg == "--version") {
        std::printf("vellora 1.0\n");
        return 0;
      } else if (arg.rfind("--", 0) == 0) {
        std::fprintf(stderr, "vellora: unknown option %s\n", arg.c_str());
        PrintUsage();
        return 2;
      } else {
        paths.push_back(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath().toStdString());
      }
    }

    if (splash) ShowAboutBox(nullptr, true);

    IniSettingsBackend store;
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
  CVelloraApp app;
  return app.Run(argc, argv);
}
