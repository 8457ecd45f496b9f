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
#include <filesystem>

#include "app/core/commands.h"
#include "platform/settings_backend.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

QApplication* ownedApp = nullptr;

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

TEST_F(WindowTest, EscapeEndsWithoutStoringAndExitStores) {
  C().OnDrop({kFlower});
  Key(Qt::Key_BracketLeft, Qt::NoModifier, "[");
  Key(Qt::Key_Escape);
  EXPECT_EQ(W().result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(ini_));

  W().show();
  Key(Qt::Key_Q, Qt::ControlModifier, "q");
  EXPECT_EQ(W().result(), QDialog::Accepted);
  IniSettingsBackend reread(ini_);
  EXPECT_EQ(reread.ReadInt("1.0", "Border", -1), 4);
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

}  // namespace
