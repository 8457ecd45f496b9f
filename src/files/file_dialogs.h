// The dialogs through which the picture list asks the user for files, realised by the GUI.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Asks the user for pictures to open: one or more files, or one folder.
class OpenPicker {
 public:
  virtual ~OpenPicker() = default;
  // Shows the open dialog with the filter text (catalogue syntax "description|patterns|...||")
  // and waits for the user. Returns the chosen absolute paths in the dialog's order (files, or a
  // single folder), or nothing when the dialog was cancelled.
  virtual std::optional<std::vector<std::string>> PickOpen(const std::string& filter) = 0;
};
