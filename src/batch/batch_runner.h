// The conversion of many pictures: inputs gathered and sorted, output names chosen, each picture
// rendered by its own engine with its own generator, in parallel jobs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "output/output_picture.h"
#include "effects/vellora_img.h"
#include "overlay/overlay_compose.h"

struct BatchItem {
  std::string input;
  std::string output;  // chosen output path (empty for --info)
  bool ok = false;
  bool skipped = false;    // --skip-existing found the output name taken; nothing written
  bool truncated = false;  // the input had data missing (converted as far as it goes unless strict)
  std::string error;   // reason when not ok
};

// The picture files named by the inputs: files as given (when readable by extension), folders'
// readable files (not their sub-folders), sorted as the picture list sorts them. Inputs that do
// not exist or are not readable pictures, and folders without pictures, are reported through bad
// (input, reason), once each; an empty input means the reason stands alone.
std::vector<std::string> GatherInputs(const std::vector<std::string>& inputs,
                                      const std::function<void(const std::string&, const std::string&)>& bad);

// The output path for each input in order: BaseName + extension in the folder, or the first free
// BaseName-n (n = 1, 2, ...) as the program's Save As suggests; with overwrite always BaseName.
// Names are reserved in order, so two inputs never get the same name.
std::vector<std::string> ChooseOutputNames(const std::vector<std::string>& pictures, const std::string& folder,
                                           const std::string& ext, bool overwrite);

// Settles what happens to each item before any rendering: an output that is one of the sources
// (the same file by device and inode, through links too) is refused, the item failing with a
// message naming both; with skipExisting an output whose name exists in any form is skipped.
void SettleOutputs(std::vector<BatchItem>& items, bool skipExisting);

// The overlay masks the settings ask for (text and memo with their show flags), made once.
void BuildOverlays(const Settings& settings, OverlayState& overlays);
void CopyOverlays(const OverlayState& from, OverlayState& to);

// Converts one picture with a fresh engine and generator; writes item.output atomically. With
// strict a picture with data missing fails and nothing is written.
void ConvertOne(BatchItem& item, int look, const Settings& settings, const OverlayState& overlays,
                bool strict = false);

// The information text of one picture (the program's information panel), or an error.
bool InfoOf(const std::string& path, std::string& text, std::string& error);

// Runs the whole batch; returns the exit status (0 all converted, 1 some failed). Ends with a
// summary line on stderr (unless quiet and all went well).
int RunBatch(BatchOptions& options);
