// Tests of the real main window offscreen: drop, keys through the accelerator filter, preview,
// title, the information panel and how the window ends.
#include "app/main_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QElapsedTimer>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <filesystem>
#include <fstream>
#include <QWheelEvent>
#include <QToolButton>

#include "app/core/commands.h"
#include "platform/settings_backend.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

QApplication* ownedApp = nullptr;

// Windows get a frame around them once shown, as under a window manager (the offscreen
// platform's own frame, 2 pixels on each side), so that outer and client sizes differ.
const bool framedPlatform = [] {
  const fs::path config = fs::temp_directory_path() / ("vellora_offscreen_" + std::to_string(::getpid()) + ".json");
  std::ofstream(config) << R"({ "windowFrameMargins": true, "screens": [ { "name": "offscreen", "x": 0, "y": 0,
    "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })";
  if (qEnvironmentVariable("QT_QPA_PLATFORM") == QStringLiteral("offscreen"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config.string()));
  return true;
}();

void EnsureApp() {
  static int argc = 1;
  static char name[] = "window_test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) ownedApp = new QApplication(argc, argv);
}

// The application object exists before any test runs, since the text drawing of the platform
// layer would otherwise start a plain GUI application of its own first.
class WindowAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnsureApp(); }
  void TearDown() override {
    delete ownedApp;
    ownedApp = nullptr;
  }
};
const auto* const windowEnvironment = ::testing::AddGlobalTestEnvironment(new WindowAppEnvironment);


const std::string kFlower = VELLORA_CORPUS "/photo/flower.jpg";
const std::string kExif = VELLORA_CORPUS "/photo/exif-72dpi-int.jpg";

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    ini_ = (dir_ / "settings.ini").string();
    store_ = std::make_unique<IniSettingsBackend>(ini_);
    window_ = std::make_unique<VelloraWindow>(*store_, random_);
    // Shown by its own fade-in, as in the program.
    QApplication::processEvents();
  }
  void TearDown() override {
    window_.reset();
    store_.reset();
  }

  // Types a key into the window's focus widget, as the keyboard would.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
  }
  VelloraWindow& W() { return *window_; }
  CVelloraDlg& C() { return window_->Controller(); }

  TempDir temp_;
  const fs::path dir_{temp_.Path()};
  std::string ini_;
  std::unique_ptr<IniSettingsBackend> store_;
  CRandom random_;
  std::unique_ptr<VelloraWindow> window_;
};

TEST_F(WindowTest, DroppedPhotosAreShownAndKeysChangeLooksFramesAndPictures) {
  EXPECT_EQ(W().windowTitle(), " Vellora");
  EXPECT_FALSE(W().MenuAction(Cmd::Save)->isEnabled());
  C().OnDrop({kFlower, kExif});
  // The list is sorted: the EXIF photo comes first.
  EXPECT_EQ(W().windowTitle().toStdString(), " Vellora : " + kExif + " (1/2)");
  const QImage shown = W().ShownImage(Ctl::Preview);
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.size(), QSize(C().PreviewWidth, C().PreviewHeight));
  EXPECT_EQ(W().Control(Ctl::Preview)->size(), shown.size());
  // 500 x 450 in the 640 x 480 frame shape, fitted: the full height of the shape.
  EXPECT_EQ(shown.height(), C().PreviewBox * 3 / 4);
  EXPECT_EQ(shown.width(), C().PreviewBox * 3 / 4 * 500 / 450);
  EXPECT_TRUE(W().MenuAction(Cmd::Save)->isEnabled());
  EXPECT_FALSE(W().Control(Ctl::LevelSlider)->isEnabled());
  // The preview lies inside its frame.
  const QRect frame = W().Control(Ctl::PreviewFrame)->geometry();
  EXPECT_TRUE(frame.contains(W().Control(Ctl::Preview)->geometry()));

  auto* tabs = qobject_cast<QTabBar*>(W().Control(Ctl::TabBar));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 6);
  EXPECT_EQ(tabs->tabText(3), QString::fromUtf8("水彩風"));

  Key(Qt::Key_2, Qt::ControlModifier, "2");
  EXPECT_EQ(C().CurrentLook, 1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(W().Control(Ctl::LevelSlider)->isEnabled());
  Key(Qt::Key_Right);
  EXPECT_EQ(C().CurrentLook, 2);
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(C().CurrentLook, 0);

  // "[" is frame +: from 0 it wraps to 4; "]" steps back.
  const QImage plain = W().ShownImage(Ctl::Preview);
  Key(Qt::Key_BracketLeft, Qt::NoModifier, "[");
  EXPECT_EQ(C().Config.Border, 4);
  EXPECT_EQ(qobject_cast<QSlider*>(W().Control(Ctl::FrameSlider))->value(), 4);
  const QImage framed = W().ShownImage(Ctl::Preview);
  EXPECT_EQ(framed.size(), plain.size());
  EXPECT_NE(framed, plain);
  Key(Qt::Key_BracketRight, Qt::NoModifier, "]");
  EXPECT_EQ(C().Config.Border, 0);

  Key(Qt::Key_Down);
  EXPECT_EQ(W().windowTitle().toStdString(), " Vellora : " + kFlower + " (2/2)");
  EXPECT_EQ(W().ShownImage(Ctl::Preview).size(), QSize(C().PreviewWidth, C().PreviewHeight));
  Key(Qt::Key_Up);
  EXPECT_EQ(W().windowTitle().toStdString(), " Vellora : " + kExif + " (1/2)");
}

TEST_F(WindowTest, WorkAsideRunsOnAnotherThreadWhileTheWindowGoesOnAndItsFailureComesBack) {
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> timerFired{false}, firedDuringWork{false};
  std::thread::id worker;
  QTimer::singleShot(10, [&] { timerFired = true; });
  W().RunAside([&] {
    worker = std::this_thread::get_id();
    // The window's thread delivers its events meanwhile; a generous wait for a loaded machine.
    for (int i = 0; i < 500 && !timerFired; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    firedDuringWork = timerFired.load();
  });
  EXPECT_NE(worker, gui);
  EXPECT_TRUE(firedDuringWork);
  EXPECT_THROW(W().RunAside([] { throw std::runtime_error("out of memory"); }), std::runtime_error);
}

TEST_F(WindowTest, TheInformationTextFitsItsPanel) {
  C().OnDrop({kExif});
  auto* info = qobject_cast<QLabel*>(W().Control(Ctl::InfoText));
  ASSERT_NE(info, nullptr);
  ASSERT_FALSE(info->text().isEmpty());
  EXPECT_EQ(info->text().toStdString(), C().InfoText);
  const QRect room = info->contentsRect();
  const QRect needed = QFontMetrics(info->font()).boundingRect(QRect(0, 0, room.width(), 100000),
                                                               Qt::TextWordWrap | Qt::AlignLeft, info->text());
  EXPECT_LE(needed.height(), room.height());
  EXPECT_LE(needed.width(), room.width());
  // The text stays inside the information frame.
  EXPECT_TRUE(W().Control(Ctl::InfoFrame)->geometry().contains(info->geometry()));
}

TEST_F(WindowTest, EscapeTheCloseBoxAltF4AndQuittingStoreTheSettingsAsExitDoes) {
  struct Case {
    const char* how;
    std::function<void(VelloraWindow&)> end;
    int result;
  } cases[] = {
      {"Escape", [this](VelloraWindow&) { Key(Qt::Key_Escape); }, QDialog::Rejected},
      {"close box", [](VelloraWindow& w) { w.close(); }, QDialog::Rejected},
      {"Alt+F4", [this](VelloraWindow&) { Key(Qt::Key_F4, Qt::AltModifier); }, QDialog::Rejected},
      {"Ctrl+Q", [this](VelloraWindow&) { Key(Qt::Key_Q, Qt::ControlModifier, "q"); }, QDialog::Accepted},
      // The session ending quits the application while the window runs.
      {"quit", [](VelloraWindow& w) {
         QTimer::singleShot(0, [] { QCoreApplication::quit(); });
         w.Run();
       }, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    window_.reset();
    store_.reset();
    fs::remove(ini_);
    store_ = std::make_unique<IniSettingsBackend>(ini_);
    window_ = std::make_unique<VelloraWindow>(*store_, random_);
    QApplication::processEvents();
    C().OnDrop({kFlower});
    Key(Qt::Key_BracketLeft, Qt::NoModifier, "[");
    QApplication::setActiveWindow(&W());
    c.end(W());
    EXPECT_EQ(W().result(), c.result);
    IniSettingsBackend reread(ini_);
    EXPECT_EQ(reread.ReadInt("1.0", "Border", -1), 4);
  }
}

TEST_F(WindowTest, ZoomStepsAndFullScreenDoNotEndTheMainLoop) {
  C().OnDrop({kFlower});
  std::vector<std::string> done;
  // Each step hides the window for a moment; the loop must go on until the exit command.
  QTimer::singleShot(0, &W(), [&] {
    C().OnCommand(Cmd::ZoomOut);
    done.push_back("zoom out " + std::to_string(C().ZoomStep));
    C().OnCommand(Cmd::FullScreen);
    done.push_back(C().FullScreen ? "full screen" : "windowed");
    C().OnCommand(Cmd::FullScreen);
    done.push_back(C().FullScreen ? "full screen" : "windowed");
    C().OnCommand(Cmd::ZoomIn);
    done.push_back("zoom in " + std::to_string(C().ZoomStep));
    C().OnCommand(Cmd::Exit);
  });
  EXPECT_EQ(W().Run(), QDialog::Accepted);
  const std::vector<std::string> expected = {"zoom out 0", "full screen", "windowed", "zoom in 1"};
  EXPECT_EQ(done, expected);
  EXPECT_TRUE(fs::exists(ini_));
}


// Waits while events are handled, long enough for the window to learn its frame.
void Settle(int milliseconds = 300) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(WindowTest, TheStoredRectangleComesBackTheSameAtEveryStart) {
  ASSERT_TRUE(framedPlatform);
  window_.reset();
  store_->WriteInt("1.0", "XY", 100 * 65536 + 60);
  store_->WriteInt("1.0", "WH", 640 * 65536 + 448);
  store_->Flush();
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    store_ = std::make_unique<IniSettingsBackend>(ini_);
    window_ = std::make_unique<VelloraWindow>(*store_, random_);
    Settle();
    const QRect outer = W().frameGeometry();
    EXPECT_EQ(outer, QRect(100, 60, 640, 448));
    EXPECT_NE(outer.size(), W().geometry().size());  // the frame is really there
    C().OnCommand(Cmd::Exit);
    window_.reset();
    IniSettingsBackend reread(ini_);
    EXPECT_EQ(reread.ReadInt("1.0", "WH", 0), 640 * 65536 + 448);
    EXPECT_EQ(reread.ReadInt("1.0", "XY", 0), 100 * 65536 + 60);
  }
}

TEST_F(WindowTest, TheWindowKeepsItsMinimumAndTheSixTabsFitAtEveryStep) {
  C().OnDrop({kFlower});
  Settle();
  // Dragged smaller than allowed: the outer size stays at 640 x 448, and the exit button and the
  // information panel stay inside.
  W().resize(560, 300);
  Settle(50);
  EXPECT_GE(W().frameGeometry().width(), 640);
  EXPECT_GE(W().frameGeometry().height(), 448);
  for (int id : {Ctl::Exit, Ctl::SaveButton, Ctl::InfoFrame})
    EXPECT_TRUE(W().rect().contains(W().Control(id)->geometry())) << id;
  auto* tabs = qobject_cast<QTabBar*>(W().Control(Ctl::TabBar));
  ASSERT_NE(tabs, nullptr);
  for (int step = 0; step <= C().MaxZoomStep; ++step) {
    SCOPED_TRACE(step);
    while (C().ZoomStep > step) C().OnCommand(Cmd::ZoomOut);
    while (C().ZoomStep < step) C().OnCommand(Cmd::ZoomIn);
    Settle(50);
    ASSERT_EQ(C().ZoomStep, step);
    EXPECT_LE(tabs->sizeHint().width(), tabs->width());
    for (int i = 0; i < tabs->count(); ++i) EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << i;
    for (const QToolButton* arrow : tabs->findChildren<QToolButton*>()) EXPECT_FALSE(arrow->isVisible());
  }
}

TEST_F(WindowTest, LongNamesLoseTheirMiddleAndTheDateKeepsItsLine) {
  struct Case {
    const char* name;
    bool elided;
  } cases[] = {{"a.jpg", false}, {"canon_hdr_NO_truncated_name_of_a_long_camera_file.jpg", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = dir_ / c.name;
    fs::copy_file(kExif, copy, fs::copy_options::overwrite_existing);
    C().OnDrop({copy.string()});
    auto* info = qobject_cast<QLabel*>(W().Control(Ctl::InfoText));
    ASSERT_NE(info, nullptr);
    const QStringList shown = info->text().split('\n');
    const QStringList composed = QString::fromStdString(C().InfoText).split('\n');
    ASSERT_EQ(shown.size(), composed.size());
    const QFontMetrics metrics(info->font());
    const QRect room = info->contentsRect();
    EXPECT_FALSE(info->wordWrap());
    for (const QString& line : shown) EXPECT_LE(metrics.horizontalAdvance(line), room.width()) << line.toStdString();
    EXPECT_LE(metrics.lineSpacing() * shown.size(), room.height());
    // Every line but the name's is shown whole, the date with its time.
    for (int i = 0; i < shown.size(); ++i) {
      if (i != 2) {
        EXPECT_EQ(shown[i], composed[i]);
      }
    }
    EXPECT_EQ(shown[2].contains(QChar(0x2026)), c.elided) << shown[2].toStdString();
    // The panel names the picture without its extension; an elided name keeps both its ends.
    EXPECT_TRUE(shown[2].trimmed().startsWith(c.elided ? "canon" : "a")) << shown[2].toStdString();
    EXPECT_TRUE(shown[2].endsWith(c.elided ? "file" : "a")) << shown[2].toStdString();
    C().OnCommand(Cmd::CloseAll);
  }
}

TEST_F(WindowTest, TheWheelChangesTheStateBehindSlidersAndTabs) {
  C().OnDrop({kFlower});
  C().OnCommand(Cmd::Look2);
  struct Case {
    int control;
    std::function<int()> state;
  } cases[] = {
      {Ctl::LevelSlider, [this] { return C().Config.Level; }},
      {Ctl::FrameSlider, [this] { return C().Config.Border; }},
      {Ctl::TabBar, [this] { return C().CurrentLook; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    QWidget* control = W().Control(c.control);
    ASSERT_NE(control, nullptr);
    const int before = c.state();
    const QImage shownBefore = W().ShownImage(Ctl::Preview);
    const QPointF at(control->width() / 2.0, control->height() / 2.0);
    // One notch down: sliders (minimum at the top) go one position further, tabs to the next.
    QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &wheel);
    QApplication::processEvents();
    const int after = c.state();
    EXPECT_NE(after, before);
    if (auto* slider = qobject_cast<QSlider*>(control)) {
      EXPECT_EQ(slider->value(), after);
    }
    if (auto* tabs = qobject_cast<QTabBar*>(control)) {
      EXPECT_EQ(tabs->currentIndex(), after);
    }
    EXPECT_NE(W().ShownImage(Ctl::Preview), shownBefore);
  }
}

// With the background colour on screen, the preview control's own background is that colour while
// a picture is shown: it shows through the frame mask's transparent corners.
TEST_F(WindowTest, ThePreviewsBackgroundIsTheBackgroundColourOnScreen) {
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display);
    C().Config.Display = display;
    C().Config.Color = 0x0000FF;  // red
    C().Config.Border = 2;        // the circle: its corners are transparent
    C().OnDrop({kFlower});
    QWidget* preview = W().Control(Ctl::Preview);
    const QColor expected = display ? QColor(255, 0, 0) : W().palette().color(QPalette::Window);
    EXPECT_EQ(preview->autoFillBackground(), display);
    EXPECT_EQ(preview->palette().color(QPalette::Window), expected);
    const QImage painted = preview->grab().toImage();
    ASSERT_FALSE(painted.isNull());
    EXPECT_EQ(painted.pixelColor(1, 1), expected);
    C().OnCommand(Cmd::CloseAll);
    // Without a picture the dialog's own colours apply.
    EXPECT_FALSE(preview->autoFillBackground());
  }
}

TEST_F(WindowTest, FullScreenShowsTheSharpPresentationAboveTheHiddenWindow) {
  C().Config.Display = true;
  C().Config.Color = 0x000000;
  C().OnDrop({kFlower});
  Key(Qt::Key_Space, Qt::NoModifier, " ");
  ASSERT_TRUE(C().FullScreen);
  QWidget* presentation = W().Presentation();
  ASSERT_NE(presentation, nullptr);
  EXPECT_TRUE(presentation->isVisible());
  EXPECT_TRUE(presentation->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(W().isVisible());
  // The preview is rendered at the screen's scale, not blown up from a grab.
  const QSize screen = presentation->screen()->geometry().size();
  const double scale = std::min(screen.width() / 640.0, screen.height() / 480.0);
  const QImage shown = W().PresentedImage();
  EXPECT_EQ(shown.width(), static_cast<int>(C().PreviewWidth * scale));
  EXPECT_EQ(shown.height(), static_cast<int>(C().PreviewHeight * scale));
  // Escape in the presentation leaves full screen and brings the window back.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(presentation, &escape);
  EXPECT_FALSE(C().FullScreen);
  EXPECT_FALSE(presentation->isVisible());
  EXPECT_TRUE(W().isVisible());
}

}  // namespace

TEST_F(WindowTest, TabReachesEveryControlInReadingOrderAndTheArrowsKeepTheirCommandsEverywhere) {
  C().OnDrop({kExif, kFlower});
  Key(Qt::Key_2, Qt::ControlModifier, "2");  // a painterly look, so that the level slider is in use
  QApplication::setActiveWindow(&W());
  W().Control(Ctl::TabBar)->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), W().Control(Ctl::TabBar));
  const int order[] = {Ctl::PreviousPicture, Ctl::PreviousLook, Ctl::NextLook, Ctl::NextPicture,
                       Ctl::LevelSlider,     Ctl::FrameSlider,  Ctl::SaveButton, Ctl::Exit};
  for (int id : order) {
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), W().Control(id)) << "control " << id;
  }
  Key(Qt::Key_Backtab, Qt::ShiftModifier);  // Save
  Key(Qt::Key_Backtab, Qt::ShiftModifier);  // the frame slider
  ASSERT_EQ(QApplication::focusWidget(), W().Control(Ctl::FrameSlider));

  // The accelerator table comes first: a focused slider or tab bar does not take the arrows.
  auto* frame = qobject_cast<QSlider*>(W().Control(Ctl::FrameSlider));
  for (int id : {Ctl::FrameSlider, Ctl::LevelSlider, Ctl::TabBar, Ctl::SaveButton}) {
    SCOPED_TRACE(id);
    W().Control(id)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), W().Control(id));
    const std::string title = W().windowTitle().toStdString();
    const int border = C().Config.Border, level = C().Config.Level, look = C().CurrentLook;
    Key(Qt::Key_Down);
    EXPECT_NE(W().windowTitle().toStdString(), title);
    Key(Qt::Key_Up);
    EXPECT_EQ(W().windowTitle().toStdString(), title);
    Key(Qt::Key_Right);
    EXPECT_EQ(C().CurrentLook, look + 1);  // one step, not one by the table and one by the tab bar
    Key(Qt::Key_Left);
    EXPECT_EQ(C().CurrentLook, look);
    EXPECT_EQ(C().Config.Border, border);
    EXPECT_EQ(C().Config.Level, level);
    EXPECT_EQ(frame->value(), border);
  }
  // A focused slider keeps its paging keys; the level and frame keys act wherever the focus is.
  frame->setFocus();
  Key(Qt::Key_PageDown);
  EXPECT_EQ(frame->value(), 1);
  EXPECT_EQ(C().Config.Border, 1);
  Key(Qt::Key_End);
  EXPECT_EQ(C().Config.Border, 4);
  Key(Qt::Key_Home);
  EXPECT_EQ(C().Config.Border, 0);
  Key(Qt::Key_BracketLeft, Qt::NoModifier, "[");
  EXPECT_EQ(C().Config.Border, 4);
  Key(Qt::Key_Period, Qt::NoModifier, ".");
  EXPECT_EQ(C().Config.Level, 2);
}
