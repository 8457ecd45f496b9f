// The dialogs of the program, each run modally over the main window; nullopt when cancelled.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/widget_ops.h"

class QBoxLayout;
class QColor;
class QDialog;
class QSize;
class QWidget;

// Adds the OK (default) and Cancel buttons at the end of a dialog's layout, wired to accept and reject.
void AddOkCancel(QDialog* dialog, QBoxLayout* layout);

std::optional<SlideValues> RunSlideDialog(QWidget* parent, const SlideValues& values);
std::optional<ConfigValues> RunConfigDialog(QWidget* parent, const ConfigValues& values);
// The text and memo dialogs fill font from the values at their start and update it when the font
// chooser runs.
std::optional<TextValues> RunTextDialog(QWidget* parent, const TextValues& values, FontDesc& font);
std::optional<MemoValues> RunMemoDialog(QWidget* parent, const MemoValues& values, FontDesc& font);
// The save dialog (the toolkit's own, non-native, with its own overwrite confirmation).
std::optional<WidgetOps::SaveChoice> RunSaveDialog(QWidget* parent, const std::string& filter,
                                                   const std::string& initialPath, int filterEntry);
// Send to Frame's folder picker (folders only, starting at start); nullopt when cancelled.
std::optional<std::string> PickCardFolder(QWidget* parent, const std::string& start);
// Runs work on another thread behind a modal progress dialog whose Cancel (also Escape and the
// close box) work sees through its hooks; returns when work is done, rethrowing what it threw.
void RunWithProgressDialog(QWidget* parent, const std::string& label,
                           const std::function<void(const WidgetOps::ProgressHooks&)>& work);
// The open picker: files, or the folder shown when Open is pressed with nothing chosen.
std::optional<std::vector<std::string>> PickPicturesToOpen(QWidget* parent, const std::string& filter);
// The about box; as the start-up splash it fades in, closes after five seconds or on a click on
// its picture.
void ShowAboutBox(QWidget* parent, bool splash);
// Loads Qt's own Japanese catalogue for the standard dialogs; false when it is not installed
// (they then speak English). Needs the application object.
bool InstallQtTranslations();
// The help page in the program's own help viewer.
void OpenHelpViewer(QWidget* parent);
// The free area of the screen a window of the program is on, less the window manager's frame
// around its owner.
QSize FreeScreenRoom(const QWidget& widget);
// Holds a dialog to its screen's free area before it is shown (a high scale factor on a small
// screen): where even its smallest size is too large, its layouts first tighten their spacing and
// margins. A dialog that fits is left as it is.
void FitToScreen(QWidget& dialog);
// Qt's colour chooser (its own, non-native) over parent, held to the screen; an invalid colour
// when cancelled.
QColor PickColour(const QColor& initial, QWidget* parent);
