// Tests of the file-or-folder open dialog on the offscreen platform.
#include "app/file_folder_dialog.h"
#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The application object is made by the first test that needs one and destroyed after the last
// test, so that the toolkit releases its font caches before the leak check runs.
QApplication* ownedApp = nullptr;

class AppEnvironment : public ::testing::Environment {
 public:
  // Deleting a null pointer does nothing, which covers a run in which no test created the
  // application.
  void TearDown() override {
    delete ownedApp;
    ownedApp = nullptr;
  }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here. Initialising this
// constant registers it before the tests run.
const auto* const appEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// The arguments are static because QApplication keeps references to them for its whole life. If an
// application already exists, ownedApp stays null and TearDown leaves that object alone.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "file_folder_dialog_test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) ownedApp = new QApplication(argc, argv);
}

QPushButton* OpenButton(QFileDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

// Sends both events directly to the widget, so the click has been handled by the time this
// returns. The button is listed as held in the press and no longer in the release, as with a real
// mouse.
void Click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void PressEnter(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

class FileFolderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    fs::create_directories(root_ / "inner");
    for (const char* name : {"a.jpg", "b.jpg", "inner/c.jpg"}) std::ofstream(root_ / name) << "x";
  }
  QString Root() const { return QString::fromStdString(root_.string()); }

  TempDir temp_;
  // Must be declared after temp_, since members are initialised in declaration order and this one
  // reads its path.
  const fs::path root_{temp_.Path()};
  const std::string filter_ = "すべてのファイル (*.*)|*.JPG;*.PNG|JPEG (*.JPG)|*.JPG||";
};

// The filter alternates labels and patterns, separated by bars. The first label does not end in
// its own patterns, so they are appended with spaces for semicolons; the second already ends in
// "(*.JPG)" and stays unchanged.
TEST_F(FileFolderDialogTest, FilterTextBecomesQtNameFilters) {
  EXPECT_EQ(CFileFolderDialog::QtNameFilters(filter_),
            (QStringList{"すべてのファイル (*.*) (*.JPG *.PNG)", "JPEG (*.JPG)"}));
  EXPECT_TRUE(CFileFolderDialog::QtNameFilters("||").isEmpty());
  CFileFolderDialog dialog(filter_);
  EXPECT_EQ(dialog.nameFilters(), CFileFolderDialog::QtNameFilters(filter_));
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
  // The other tests look up child widgets, which they can find only in Qt's own dialog, not in a
  // native one.
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
}

TEST_F(FileFolderDialogTest, OpenWithNothingChosenReturnsTheShownFolderButEnterDoesNot) {
  CFileFolderDialog dialog(filter_);
  dialog.setDirectory(Root());
  dialog.show();
  QApplication::processEvents();
  QPushButton* open = OpenButton(dialog);
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isEnabled());
  // The object name Qt gives to the file name field of its own dialog.
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);

  // Typing a folder name and Enter enters it; Enter on the empty field then does nothing.
  name->setText("inner");
  PressEnter(name);
  QApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.directory().absolutePath(), Root() + "/inner");
  // The next Enter tests the empty field only if entering the folder has cleared the name.
  ASSERT_TRUE(name->text().isEmpty());
  PressEnter(name);
  QApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(open->isEnabled());

  Click(open);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.ChoseFolder());
  EXPECT_EQ(dialog.ChosenPaths(), std::vector<std::string>{root_.string() + "/inner"});
}

TEST_F(FileFolderDialogTest, TwoChosenFilesWinOverTheFolder) {
  CFileFolderDialog dialog(filter_);
  dialog.setDirectory(Root());
  dialog.show();
  QApplication::processEvents();
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  // Quotes separate several names in one field; both files come from SetUp.
  name->setText("\"a.jpg\" \"b.jpg\"");
  QPushButton* open = OpenButton(dialog);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isEnabled());
  Click(open);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.ChoseFolder());
  EXPECT_EQ(dialog.ChosenPaths(), (std::vector<std::string>{root_.string() + "/a.jpg", root_.string() + "/b.jpg"}));
}

TEST_F(FileFolderDialogTest, PickerReturnsTheChoiceOrNothingAndRemembersTheFolder) {
  CFileFolderPicker picker;
  QString seenFolder;
  // PickOpen blocks until its dialog closes, so the reaction is queued first and fires inside the
  // dialog's event loop. The parameters are captured by value because they are gone by then.
  const auto act = [&](bool accept, const QString& folder) {
    QTimer::singleShot(0, [&, accept, folder] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<CFileFolderDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        // Read before any setDirectory, so it is the folder the dialog opened with. After the
        // second pick it must be the one accepted in the first.
        seenFolder = dialog->directory().absolutePath();
        if (!accept) {
          dialog->reject();
        } else {
          if (!folder.isEmpty()) dialog->setDirectory(folder);
          Click(OpenButton(*dialog));
        }
      }
    });
  };
  act(true, Root() + "/inner");
  const auto chosen = picker.PickOpen(filter_);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, std::vector<std::string>{root_.string() + "/inner"});

  act(false, QString());
  EXPECT_FALSE(picker.PickOpen(filter_).has_value());
  EXPECT_EQ(seenFolder, Root() + "/inner");
}


TEST_F(FileFolderDialogTest, SpaceOnTheOpenButtonCountsOnlyWithTheMouseOnIt) {
  struct Case {
    const char* where;
    bool inside;
  } cases[] = {{"on the button", true}, {"away from it", false}};
  // Each case gets a fresh dialog, because the first one is accepted and closed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    CFileFolderDialog dialog(filter_);
    dialog.setDirectory(Root());
    dialog.show();
    QApplication::processEvents();
    QPushButton* open = OpenButton(dialog);
    ASSERT_NE(open, nullptr);
    open->setFocus();
    const QPoint centre = open->mapToGlobal(QPoint(open->width() / 2, open->height() / 2));
    // Three button heights below the centre is well outside the button, while keyboard focus stays
    // on it.
    QCursor::setPos(c.inside ? centre : centre + QPoint(0, open->height() * 3));
    QApplication::processEvents();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(open, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(open, &release);
    QApplication::processEvents();
    // With the mouse on the button, Space chooses the folder and closes the dialog; away from it,
    // the same keys leave the dialog open with nothing chosen.
    EXPECT_EQ(dialog.ChoseFolder(), c.inside);
    EXPECT_EQ(dialog.isVisible(), !c.inside);
  }
}

}  // namespace
