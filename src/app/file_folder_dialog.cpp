// The file-or-folder open dialog on Qt's own file dialog, and the picker that runs it.
#include "app/file_folder_dialog.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

#include "app/dialogs.h"
#include "files/catalogue.h"
#include "platform/qt_path.h"

namespace {

// Runs one dialog over parent, starting in lastFolder when it still exists, and moves lastFolder
// to where the accepted dialog ended.
std::optional<std::vector<std::string>> RunFileFolderDialog(QWidget* parent, const std::string& filter,
                                                            QString& lastFolder) {
  CFileFolderDialog dialog(filter, parent);
  if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) dialog.setDirectory(lastFolder);
  FitToScreen(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  lastFolder = dialog.directory().absolutePath();
  return dialog.ChosenPaths();
}

}  // namespace

CFileFolderDialog::CFileFolderDialog(const std::string& openFilter, QWidget* parent) : QFileDialog(parent) {
  // The widget-based dialog is the same on every desktop and lets the Open button be watched.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFiles);
  setSizeGripEnabled(true);
  FitFileColumns(*this);
  const QStringList filters = QtNameFilters(openFilter);
  if (!filters.isEmpty()) setNameFilters(filters);

  if (auto* box = findChild<QDialogButtonBox*>()) openButton_ = box->button(QDialogButtonBox::Open);
  nameEdit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (openButton_) {
    openButton_->installEventFilter(this);
    openButton_->setEnabled(true);
  }
}

void FitFileColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column)
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

QStringList CFileFolderDialog::QtNameFilters(const std::string& openFilter) {
  QStringList out;
  for (const auto& [description, patterns] : SplitFilter(openFilter)) {
    QString list = QString::fromStdString(patterns);
    list.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString text = QString::fromStdString(description);
    // A description that already ends in its own patterns shows them once, in Qt's form.
    const QString own = QStringLiteral(" (") + QString::fromStdString(patterns) + QLatin1Char(')');
    if (text.endsWith(own)) text.chop(own.size());
    out << text + QStringLiteral(" (") + list + QLatin1Char(')');
  }
  return out;
}

bool CFileFolderDialog::NothingChosen() const {
  if (nameEdit_ && !nameEdit_->text().trimmed().isEmpty()) return false;
  // After a folder is entered, Qt's selection can still hold that folder, now the shown one,
  // although nothing in the list is chosen.
  const QString shown = QDir::cleanPath(directory().absolutePath());
  for (const QString& file : selectedFiles())
    if (QDir::cleanPath(file) != shown) return false;
  return true;
}

void CFileFolderDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  if (openButton_ && NothingChosen()) openButton_->setEnabled(true);
}

void CFileFolderDialog::AcceptFolder() {
  const QString shown = directory().absolutePath();
  // The folder may have vanished while the dialog was open; then the press does nothing.
  if (!QFileInfo(shown).isDir()) return;
  folder_ = shown;
  folderChosen_ = true;
  QDialog::accept();
}

bool CFileFolderDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched != openButton_) return QFileDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::EnabledChange:
      // Qt disables Open while nothing is chosen; here that press means "this folder".
      if (!openButton_->isEnabled() && !reenabling_ && NothingChosen()) {
        reenabling_ = true;
        openButton_->setEnabled(true);
        reenabling_ = false;
      }
      break;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A completed click: pressed on the button and released inside it.
      if (mouse->button() == Qt::LeftButton && openButton_->isDown() &&
          openButton_->rect().contains(mouse->position().toPoint()) && NothingChosen()) {
        openButton_->setDown(false);
        AcceptFolder();
        return true;
      }
      break;
    }
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Space counts only with the mouse on the button (its border included), as a click would.
      const QRect button(openButton_->mapToGlobal(QPoint(0, 0)), openButton_->size());
      if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && openButton_->isDown() &&
          button.contains(QCursor::pos()) && NothingChosen()) {
        openButton_->setDown(false);
        AcceptFolder();
        return true;
      }
      break;
    }
    default: break;
  }
  return QFileDialog::eventFilter(watched, event);
}

std::vector<std::string> CFileFolderDialog::ChosenPaths() const {
  std::vector<std::string> out;
  if (result() != QDialog::Accepted) return out;
  if (folderChosen_) {
    out.push_back(NativePathOf(folder_));
    return out;
  }
  for (const QString& file : selectedFiles()) out.push_back(NativePathOf(file));
  return out;
}

std::optional<std::vector<std::string>> CFileFolderPicker::PickOpen(const std::string& filter) {
  return RunFileFolderDialog(parent_, filter, lastFolder_);
}

std::optional<std::vector<std::string>> PickPicturesToOpen(QWidget* parent, const std::string& filter) {
  // One folder memory for the main window's open command, for the whole run.
  static QString lastFolder;
  return RunFileFolderDialog(parent, filter, lastFolder);
}
