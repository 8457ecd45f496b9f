// The list of opened pictures with its current position, and the codec catalogue it filters by.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "files/catalogue.h"

class OpenPicker;

// The ordered paths of every picture opened in this run and the index of the current one.
// Invariant: Current is -1 exactly when Pictures is empty, else 0 <= Current < Pictures.size().
// Paths are sorted ignoring the letter case of A-Z only (CompareNoCase); a listed file is known by
// the file itself (device and inode), or by its exact path when it cannot be reached.
// Single-threaded.
class CImageFile {
 public:
  using MessageBox = std::function<void(const std::string&)>;

  // Builds the catalogue from the codec service; messageBox is called once with the failure text
  // when the service cannot start (the lists then stay empty and nothing can be added).
  explicit CImageFile(const MessageBox& messageBox);
  // Takes a ready catalogue (tests, the batch tool).
  explicit CImageFile(const CodecCatalogue& catalogue);

  std::vector<std::string> ReadableExts;  // readable extensions with dot, in the service's case
  std::vector<std::string> SaveExts;      // extension of each save-dialog entry, small letters
  std::vector<std::string> Pictures;      // full paths in viewing order
  std::string OpenFilter;                 // "description|patterns|...||"
  std::string SaveFilter;
  std::string DateText;                   // last result of GetDateText
  int Current = -1;                       // index into Pictures; -1 = none
  bool ExtTyped = false;                  // an extension was typed in the last save dialog

  // Asks the picker for files or a folder and adds the readable ones (MergeBatch). True when the
  // list changed or an already listed picture was chosen; false when cancelled or nothing
  // readable was chosen (the list and Current are then unchanged).
  bool AddFromDialog(OpenPicker& picker);
  // Adds dropped local files and folders, in drop order; result as AddFromDialog. Paths longer
  // than the platform's path limit are skipped.
  bool AddDropped(const std::vector<std::string>& paths);
  // Appends to batch the readable files directly inside the folder at path (never those of its
  // sub-folders), or the path itself when it is not a folder and its extension is readable.
  void AddItem(const std::string& path, std::vector<std::string>& batch) const;
  // Appends folder + "/" + name (or name alone when folder is empty) to batch when the name's
  // extension, dot included, is one of ReadableExts ignoring case. A name without dot never is.
  void AddIfReadable(const std::string& name, const std::string& folder, std::vector<std::string>& batch) const;
  // Drops batch paths of files already listed (one per listed entry), sorts the rest stably ignoring case,
  // inserts them before Current (or appends to an empty list) and sets Current: to the first
  // already listed entry that was chosen, else to 0 for a list that was empty, else it stays and
  // designates the first inserted path. batch is consumed.
  void MergeBatch(std::vector<std::string>& batch);
  // Removes the current entry; Current stays (0 when it passed the end, -1 when the list is empty).
  void RemoveCurrent();
  // Empties the list; Current becomes -1.
  void RemoveAll();
  // Steps Current by one with wrap-around; nothing on an empty list.
  void Previous();
  void Next();

  int Count() const { return static_cast<int>(Pictures.size()); }
  // The path at index, or an empty text when index is out of range.
  std::string Entry(int index) const;

  // The date of the current entry's file ("%Y/%m/%d %H:%M", local time): the earlier of its birth
  // and last-write times where the file system records both, else its last-write time; empty
  // when there is no current entry or the file cannot be read. Also kept in DateText.
  const std::string& GetDateText();

 private:
  void TakeCatalogue(const CodecCatalogue& catalogue);
  bool MergeIfAny(std::vector<std::string>& batch);
};

// The date text of the file at path as GetDateText computes it; empty when it cannot be read.
std::string FileDateText(const std::string& path);
