// The save dialog as the main window runs it.
#include <QFileDialog>
#include <QFileInfo>

#include "app/dialogs.h"
#include "app/file_folder_dialog.h"
#include "platform/qt_path.h"

// Runs a modal save dialog drawn by Qt and returns the chosen path with the 1-based number of the
// name filter in force, or nullopt when it is cancelled or yields no file. The folder and the
// suggested name both come from initialPath, split by QFileInfo. The filter list must be set
// before an entry is selected, and the same list later turns the selected text back into its
// number, with 1 standing in when the text is not found.
std::optional<WidgetOps::SaveChoice> RunSaveDialog(QWidget* parent, const std::string& filter,
                                                   const std::string& initialPath, int filterEntry) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The dialog's own confirmation for an existing name stays on; no extension is added by it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setDefaultSuffix(QString());
  dialog.setSizeGripEnabled(true);
  FitFileColumns(dialog);
  const QStringList filters = CFileFolderDialog::QtNameFilters(filter);
  dialog.setNameFilters(filters);
  if (filterEntry >= 1 && filterEntry <= filters.size()) dialog.selectNameFilter(filters[filterEntry - 1]);
  const QFileInfo initial(QtPathOf(initialPath));
  dialog.setDirectory(initial.absolutePath());
  dialog.selectFile(initial.fileName());
  FitToScreen(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  WidgetOps::SaveChoice choice;
  choice.path = NativePathOf(dialog.selectedFiles().front());
  const int index = filters.indexOf(dialog.selectedNameFilter());
  choice.filterEntry = index >= 0 ? index + 1 : 1;
  return choice;
}
