// The conversion of many pictures: inputs gathered and sorted, output names chosen, each picture
// rendered by its own engine with its own generator, in parallel jobs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "output/output_picture.h"
#include "platform/codecs.h"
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

// Creates the output folder and any above it; false with the reason (a file in the way, the
// system's error) when it is not a folder afterwards.
bool MakeOutputFolder(const std::string& folder, std::string& why);

// The output path for each input in order: BaseName + extension in the folder, or the first free
// BaseName-n (n = 1, 2, ...) as the program's Save As suggests; with overwrite always BaseName.
// Names are reserved in order, so two inputs never get the same name.
std::vector<std::string> ChooseOutputNames(const std::vector<std::string>& pictures, const std::string& folder,
                                           const std::string& ext, bool overwrite);

// Settles what happens to each item before any rendering: an output that is one of the sources
// (the same file by device and inode, through links too) is refused, the item failing with a
// message naming both; with skipExisting an output whose name exists in any form is skipped.
void SettleOutputs(std::vector<BatchItem>& items, bool skipExisting);

// Where a run writes: the output folder opened once, and what a name that is taken when the
// picture is written means.
struct OutputTarget {
  const OutputFolder* folder = nullptr;
  bool overwrite = false;     // the name's entry is replaced, a link itself rather than its file
  bool skipExisting = false;  // a name taken by then means the picture is done: skipped
  std::string ext;            // the output extension, for the next free BaseName-n
};

// Converts one picture with a fresh engine and generator; writes item.output atomically. With
// strict a picture with data missing fails and nothing is written. With a target the write goes
// through its folder and claims its name only when the picture is complete: a name taken by
// then (by another run, say) gives the next free BaseName-n, and item.output says which.
// decoded, when given, is the input's decoding for the frame's working size, made ahead.
void ConvertOne(BatchItem& item, int look, const Settings& settings, const OverlayState& overlays,
                bool strict = false, const OutputTarget* target = nullptr, DecodeResult* decoded = nullptr);

// What --info tells about one picture: the facts of the program's information panel.
struct PictureInfo {
  std::string path;
  int bits = 0;  // decoded depth, 1-32
  bool indexed = false;
  bool profile = false;  // its own ICC profile was used
  int width = 0, height = 0;
  std::string date;  // as the panel shows it; may be empty
  bool dateTaken = false;  // date is the picture's own date taken, not the file's
};

// The information of one picture, or false with an error.
bool InfoOf(const std::string& path, PictureInfo& info, std::string& error);
// One "Label: value" line per fact, labels in the installed language.
std::string InfoLines(const PictureInfo& info);
// One JSON object, keys in English: path, name, format, bits, indexed, profile, width, height, date.
std::string InfoJson(const PictureInfo& info);
// text as the inside of a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonEscaped(const std::string& text);

// Runs the whole batch; returns the exit status (0 all converted, 1 some failed). Ends with a
// summary line on stderr (unless quiet and all went well).
int RunBatch(BatchOptions& options);

// --sync: keeps options.outputDir (a frame's card) in step with the inputs and prints the plan
// (--dry-run) or the summary "N new, M updated, K removed, U unchanged, F failed" on stderr.
// Returns 0 when the card is in step, 1 when some pictures failed or the run stopped early.
int RunSync(BatchOptions& options);
