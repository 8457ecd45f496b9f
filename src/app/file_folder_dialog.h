// The open dialog that also returns the shown folder when Open is pressed with no file chosen.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "files/file_dialogs.h"

class QLineEdit;
class QPushButton;

// Qt's own (non-native) file dialog in open mode: several existing files, resizable, filters from
// the catalogue's filter text. When the user presses the Open button (mouse click, or Space on the
// focused button with the mouse on it) while no file is chosen, the dialog ends accepted with the folder it shows as
// the single result. Enter in the name field never does that, and chosen files always win.
class CFileFolderDialog : public QFileDialog {
  Q_OBJECT

 public:
  // openFilter in catalogue syntax "description|patterns|...||"; an empty or entry-less text
  // gives no filters (every file is shown).
  explicit CFileFolderDialog(const std::string& openFilter, QWidget* parent = nullptr);

  // Qt name filters for a catalogue filter text: description + " (" + patterns with ';' turned
  // into blanks + ")", one per entry in order; a description ending in its own patterns
  // ("JPEG (*.JPG;*.JPEG)") shows them once.
  static QStringList QtNameFilters(const std::string& openFilter);

  // After the dialog was accepted: the chosen absolute paths in file-system encoding, either the
  // chosen files in the dialog's order or the one folder. Empty when it was not accepted.
  std::vector<std::string> ChosenPaths() const;
  bool ChoseFolder() const { return folderChosen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool NothingChosen() const;
  void AcceptFolder();

  QPushButton* openButton_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  bool folderChosen_ = false;
  bool reenabling_ = false;
  QString folder_;
};

// Qt's file dialog starts its size, type and date columns narrower than their texts ("69.…KiB",
// "JPE…age"): they take their contents' width and the name column the rest.
void FitFileColumns(QFileDialog& dialog);

// The open picker of the main window: runs a CFileFolderDialog modally over parent and starts each
// dialog in the folder where the previous one ended (within this run).
class CFileFolderPicker : public OpenPicker {
 public:
  explicit CFileFolderPicker(QWidget* parent = nullptr) : parent_(parent) {}
  std::optional<std::vector<std::string>> PickOpen(const std::string& filter) override;

 private:
  QWidget* parent_;
  QString lastFolder_;
};
