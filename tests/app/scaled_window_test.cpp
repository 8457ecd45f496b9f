// The main window under a high scale factor on small screens, in both languages: the whole
// window stays on the screen, and no control is too small for its text. The scale factor and
// the screen are fixed for a process's life, so each screen is checked in a fresh run of this
// test program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

#include "app/config_dialog.h"
#include "app/core/commands.h"
#include "app/dialogs.h"
#include "app/file_folder_dialog.h"
#include "app/main_window.h"
#include "app/slide_dialog.h"
#include "app/text_dialog.h"
#include "base/random.h"
#include "fixtures/temp_dir.h"
#include "platform/language.h"
#include "platform/settings_backend.h"
#include "platform/text_draw.h"

namespace fs = std::filesystem;

namespace {

constexpr char kChildVariable[] = "VELLORA_SCALED_WINDOW_RUN";

void Settle(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

int LongestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// The checks, in the run that has the scaled screen.
void CheckWindowInLanguage(const std::string& language) {
  SCOPED_TRACE(language);
  ASSERT_TRUE(InstallLanguage(language));
  TempDir dir;
  IniSettingsBackend store(dir / "settings.ini");
  CRandom random;
  VelloraWindow window(store, random);
  Settle(300);  // the frame becomes known
  window.Controller().OnDrop({VELLORA_CORPUS "/photo/exif-72dpi-int.jpg"});
  Settle(100);

  const QRect room = window.screen()->availableGeometry();
  EXPECT_TRUE(room.contains(window.frameGeometry())) << "frame " << window.frameGeometry().width() << "x"
                                                     << window.frameGeometry().height() << " on " << room.width()
                                                     << "x" << room.height();
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (!child->isVisible() || child->isWindow()) continue;
    const std::string name = child->metaObject()->className() + (" " + child->objectName().toStdString());
    SCOPED_TRACE(name);
    // Directly placed controls lie inside the client area.
    if (child->parentWidget() == &window) {
      EXPECT_TRUE(window.rect().contains(child->geometry()));
    }
    const QFontMetrics metrics(child->font());
    const QRect inside = child->contentsRect();
    if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
      EXPECT_LE(LongestLine(metrics, label->text()), inside.width()) << label->text().toStdString();
      // A line's ink (the template's captions are a pixel lower than the font's full height), or
      // all lines with their spacing.
      const int lines = static_cast<int>(label->text().count(QLatin1Char('\n'))) + 1;
      const int needed = lines == 1 ? metrics.tightBoundingRect(label->text()).height()
                                    : metrics.lineSpacing() * (lines - 1) + metrics.height();
      EXPECT_LE(needed, inside.height()) << label->text().toStdString();
    } else if (auto* button = qobject_cast<QAbstractButton*>(child); button && !button->text().isEmpty()) {
      EXPECT_LE(metrics.horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))), inside.width())
          << button->text().toStdString();
    } else if (auto* group = qobject_cast<QGroupBox*>(child); group && !group->title().isEmpty()) {
      EXPECT_LE(metrics.horizontalAdvance(group->title()), inside.width()) << group->title().toStdString();
    }
  }
  auto* tabs = qobject_cast<QTabBar*>(window.Control(Ctl::TabBar));
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < tabs->count(); ++i) {
    EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << i;
    EXPECT_LE(QFontMetrics(tabs->font()).horizontalAdvance(tabs->tabText(i)), tabs->tabRect(i).width()) << i;
  }
  const QRect preview = window.Control(Ctl::Preview)->geometry();
  EXPECT_FALSE(preview.isEmpty());
  EXPECT_TRUE(window.Control(Ctl::PreviewFrame)->geometry().contains(preview));

  // The dialogs, as their commands open them, lie on the screen too.
  FontDesc font;
  const std::function<QDialog*()> dialogs[] = {
      [&] { return new CConfigDialog(&window, ConfigValues{}); },
      [&] { return new CSlideDialog(&window, SlideValues{}); },
      [&] { return new CTextDialog(&window, TextValues{}, font); },
      [&] { return new CMemoDialog(&window, MemoValues{}, font); },
      [&] { return new CFileFolderDialog(std::string(), &window); },
  };
  for (const auto& make : dialogs) {
    std::unique_ptr<QDialog> dialog(make());
    SCOPED_TRACE(dialog->metaObject()->className());
    FitToScreen(*dialog);
    dialog->show();
    Settle(100);
    EXPECT_TRUE(room.contains(dialog->frameGeometry()))
        << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
  }
  window.Controller().OnCommand(Cmd::Exit);
}

TEST(ScaledWindow, StaysOnSmallScreensWithEveryTextWhole) {
  if (qEnvironmentVariableIsSet(kChildVariable)) {
    // As the program sets it up: its font, with the substitutes for the Windows font names.
    InstallFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("MS UI Gothic"), 9));
    for (const char* language : {"ja", "en"}) CheckWindowInLanguage(language);
    InstallLanguage("ja");
    return;
  }
  struct Case {
    int width, height;
    const char* scale;
  } cases[] = {
      {1280, 800, "2"},    // 640 x 400: too low for the sizing limits
      {1024, 768, "2"},    // 512 x 384: too narrow as well
      {1280, 1024, "1.5"},  // holds the limits: the window as everywhere
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.scale);
    const std::string config = dir / ("screen_" + std::to_string(c.width) + ".json");
    std::ofstream(config) << R"({ "windowFrameMargins": true, "screens": [ { "name": "small", "x": 0, "y": 0, )"
                          << R"("width": )" << c.width << R"(, "height": )" << c.height
                          << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })";
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, "1");
    environment.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + config));
    environment.insert("QT_SCALE_FACTOR", c.scale);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=ScaledWindow.StaysOnSmallScreensWithEveryTextWhole")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
  }
}

}  // namespace
