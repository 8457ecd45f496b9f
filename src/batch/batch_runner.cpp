// The conversion of many pictures by parallel jobs, each with its own engine and generator.
#include "batch/batch_runner.h"
#include "batch/memory_budget.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "effects/analysis_maps.h"
#include "output/caption.h"
#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "output/subject_crop.h"
#include "files/image_file.h"
#include "files/info_text.h"
#include "overlay/overlay.h"
#include "platform/file_names.h"
#include "platform/usable_cores.h"
#include "base/random.h"
#include "base/text_util.h"

namespace fs = std::filesystem;

namespace {

const char* const kDataMissing = "damaged: part of the picture's data is missing";

// Progress on stderr: a bar on a terminal, one line per file otherwise.
class Progress {
 public:
  Progress(size_t total, bool quiet) : total_(total), quiet_(quiet), terminal_(isatty(STDERR_FILENO) == 1) {
    start_ = std::chrono::steady_clock::now();
  }
  void Done(const BatchItem& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (item.skipped) {
      if (!quiet_ && !terminal_)
        std::fprintf(stderr, "%zu/%zu %s: skipped, %s exists\n", done_, total_, item.input.c_str(), item.output.c_str());
      if (!quiet_ && terminal_) Draw();
      return;
    }
    if (!item.ok || item.truncated) {
      if (terminal_ && !quiet_) std::fputs("\r\033[K", stderr);
      if (item.ok)
        std::fprintf(stderr, "vellora-batch: %s: warning: %s; converted as far as it goes\n", item.input.c_str(),
                     kDataMissing);
      else
        std::fprintf(stderr, "vellora-batch: %s: %s\n", item.input.c_str(), item.error.c_str());
    }
    if (item.ok && !quiet_ && !terminal_) {
      std::fprintf(stderr, "%zu/%zu %s -> %s\n", done_, total_, item.input.c_str(), item.output.c_str());
    }
    if (!quiet_ && terminal_) Draw();
  }
  void Finish() {
    if (!quiet_ && terminal_) std::fputs("\n", stderr);
  }

 private:
  void Draw() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? done_ / seconds : 0;
    const double left = rate > 0 ? (total_ - done_) / rate : 0;
    const int width = 30;
    const int filled = total_ ? static_cast<int>(width * done_ / total_) : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\r[%s] %zu/%zu %3d%% %.1f/s %d:%02d left", bar.c_str(), done_, total_,
                 total_ ? static_cast<int>(100 * done_ / total_) : 100, rate, static_cast<int>(left) / 60,
                 static_cast<int>(left) % 60);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  size_t total_, done_ = 0;
  bool quiet_, terminal_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::vector<std::string> GatherInputs(const std::vector<std::string>& inputs,
                                      const std::function<void(const std::string&, const std::string&)>& bad) {
  // Not an input's fault: every picture then fails on its own, and the summary counts those.
  CImageFile list([](const std::string& text) { std::fprintf(stderr, "vellora-batch: %s\n", text.c_str()); });
  std::vector<std::string> batch;
  std::set<std::string> named;  // the files named themselves, not found in a folder
  for (const std::string& input : inputs) {
    std::error_code error;
    const fs::path path = fs::path(input);
    if (!fs::exists(path, error)) {
      bad(input, fs::is_symlink(fs::symlink_status(path, error)) ? "a link whose target is missing"
                                                                 : "no such file or folder");
      continue;
    }
    const size_t before = batch.size();
    list.AddItem(fs::absolute(path, error).lexically_normal().string(), batch);
    if (batch.size() != before) {
      if (!fs::is_directory(path, error)) named.insert(batch.begin() + static_cast<ptrdiff_t>(before), batch.end());
      continue;
    }
    if (fs::is_directory(path, error))
      bad("", "no pictures in " + input);
    else
      bad(input, "not a readable picture type");
  }
  // Only regular files are read: a pipe, a device or a socket may never end. A link the user
  // names is followed; one found in a folder is not, since it may lead anywhere.
  std::vector<std::string> files;
  for (std::string& picture : batch) {
    std::error_code error;
    const bool own = named.count(picture) != 0;
    const fs::file_status status = own ? fs::status(picture, error) : fs::symlink_status(picture, error);
    if (fs::is_symlink(status)) {
      bad(picture, "skipped: a link inside a folder (name it to convert the file it leads to)");
    } else if (!fs::is_regular_file(status)) {
      bad(picture, "skipped: not a regular file (a pipe, device or socket)");
    } else {
      files.push_back(std::move(picture));
    }
  }
  list.MergeBatch(files);
  return list.Pictures;
}

std::vector<std::string> ChooseOutputNames(const std::vector<std::string>& pictures, const std::string& folder,
                                           const std::string& ext, bool overwrite) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::set<std::string> reserved;
  std::vector<std::string> names;
  for (const std::string& picture : pictures) {
    const std::string base = dir + BaseNameOf(picture);
    std::string name = base + ext;
    const auto taken = [&](const std::string& candidate) {
      return reserved.count(candidate) != 0 || (!overwrite && NameTaken(candidate));
    };
    for (int n = 1; taken(name); ++n) name = base + "-" + std::to_string(n) + ext;
    reserved.insert(name);
    names.push_back(name);
  }
  return names;
}

void SettleOutputs(std::vector<BatchItem>& items, bool skipExisting) {
  std::map<FileIdentity, const std::string*> sources;
  for (const BatchItem& item : items)
    if (const auto id = IdentityOf(item.input)) sources.emplace(*id, &item.input);
  for (BatchItem& item : items) {
    const auto id = IdentityOf(item.output);
    const auto source = id ? sources.find(*id) : sources.end();
    if (source != sources.end()) {
      item.error = "refused to write " + item.output + ": it is the source picture " + *source->second;
    } else if (skipExisting && NameTaken(item.output)) {
      item.skipped = true;
    }
  }
}

void BuildOverlays(const Settings& s, OverlayState& overlays) {
  const FontDesc textFont = FontDescFromSettings(s.TextFont, s.TextSize, s.TextStyle);
  const bool textVertical = IsVerticalFace(s.TextFont);
  SetTextOverlay(s.TextColor, overlays, s.TextVisible ? &s.TextString : nullptr, textFont, s.TextAlign,
                 textVertical, s.TextPosition);
  const FontDesc memoFont = FontDescFromSettings(s.MemoFont, s.MemoSize, s.MemoStyle);
  const bool memoVertical = IsVerticalFace(s.MemoFont);
  SetMemoOverlay(s.MemoFill ? s.Color : -1, overlays, s.MemoVisible ? &s.MemoString : nullptr, memoFont,
                 s.MemoColor, memoVertical, s.MemoPosition);
}

void CopyOverlays(const OverlayState& from, OverlayState& to) {
  to.TextMask.CopyFrom(from.TextMask);
  to.MemoMask.CopyFrom(from.MemoMask);
  if (!to.TextMask.IsNull()) to.TextMask.SetGreyPalette();
  if (!to.MemoMask.IsNull()) to.MemoMask.SetGreyPalette();
  to.TextColour = from.TextColour;
  to.MemoColour = from.MemoColour;
  to.MemoBoxColour = from.MemoBoxColour;
  to.TextPlace = from.TextPlace;
  to.MemoPlace = from.MemoPlace;
  to.TextRedraw = from.TextRedraw;
  to.MemoRedraw = from.MemoRedraw;
}

void ConvertOne(BatchItem& item, int look, const Settings& s, const OverlayState& overlays, bool strict) {
  CRandom random;
  CVelloraImg engine(random);
  // Look 0 reads neither analysis map; building them would be a third of the load for nothing.
  // The subject crop reads the detail map when the picture has no faces.
  engine.SkipAnalysisMaps = look == 0 && !(s.Clip && s.SubjectCrop);
  engine.OutputOnly = true;
  // No preview here: the picture is loaded once, at the frame's own resolution.
  if (!engine.LoadPicture(item.input, FrameWorkSize(s.Width, s.Height))) {
    LoadInfo info;
    CImageEx probe;
    if (probe.Load(item.input, 32, &info) && (info.width < 32 || info.height < 32))
      item.error = "too small (under 32 x 32 pixels)";
    else
      item.error = "unreadable (not a picture, or damaged)";
    return;
  }
  item.truncated = engine.SourceTruncated;
  if (item.truncated && strict) {
    item.error = kDataMissing;
    return;
  }
  // Captions with placeholders are drawn for this picture; the text renderer runs one at a time.
  const bool textCaption = s.TextVisible && HasCaptionPlaceholders(s.TextString);
  const bool memoCaption = s.MemoVisible && HasCaptionPlaceholders(s.MemoString);
  if (textCaption || memoCaption) {
    static std::mutex drawing;
    const std::lock_guard<std::mutex> lock(drawing);
    Settings own = s;
    const CaptionValues values = CaptionValuesFor(item.input, engine.Metadata, FileDateText(item.input));
    own.TextString = ExpandCaption(s.TextString, values);
    own.MemoString = ExpandCaption(s.MemoString, values);
    OverlayState captioned;
    BuildOverlays(own, captioned);
    engine.TakeOverlays(captioned);
  } else {
    engine.TakeOverlays(overlays);
  }
  // The crop is the program's: taken on its preview's working copy, then carried to this one.
  const FitDimensions shown = FitSize(engine.SourceWidth, engine.SourceHeight, WorkSizeFor(s));
  const PreviewGeometry g =
      ComputePreviewGeometry(shown.width, shown.height, s.Width, s.Height, kDefaultPreviewBox, s.Clip);
  OutputParams params = OutputParamsFor(s, look, g.cropWidth, g.cropHeight);
  ScaleCrop(params, shown.width, shown.height, engine.WorkWidth, engine.WorkHeight);
  if (s.SubjectCrop) PlaceSubjectCrop(engine, params);
  CImageEx picture;
  if (!ComposeAtWorkSize(engine, params, picture)) {
    item.error = "cannot render the picture";
    return;
  }
  std::string why;
  if (!picture.Save(item.output, OutputMetadataFor(s, engine.Metadata), &why)) {
    item.error = "cannot write " + item.output + ": " + why;
    return;
  }
  item.ok = true;
}

bool InfoOf(const std::string& path, std::string& text, std::string& error) {
  CRandom random;
  CVelloraImg engine(random);
  if (!engine.LoadPicture(path, 640)) {
    error = "unreadable (not a picture, damaged, or under 32 x 32 pixels)";
    return false;
  }
  text = ComposeInfoText(path, engine.SourceBits, engine.IsIndexed, engine.HasProfile, engine.SourceWidth,
                         engine.SourceHeight, FileDateText(path));
  return true;
}

int RunBatch(BatchOptions& options) {
  int status = 0;
  size_t badInputs = 0;  // named inputs that give no picture: each counts as failed
  const auto bad = [&](const std::string& input, const std::string& reason) {
    if (input.empty())
      std::fprintf(stderr, "vellora-batch: %s\n", reason.c_str());
    else
      std::fprintf(stderr, "vellora-batch: %s: %s\n", input.c_str(), reason.c_str());
    status = 1;
    ++badInputs;
  };
  const std::vector<std::string> pictures = GatherInputs(options.inputs, bad);

  if (options.info) {
    for (const std::string& picture : pictures) {
      std::string text, error;
      if (InfoOf(picture, text, error)) {
        std::printf("%s\n%s\n\n", picture.c_str(), text.c_str());
      } else {
        bad(picture, error);
      }
    }
    std::fflush(stdout);
    return status;
  }

  std::error_code error;
  fs::create_directories(fs::path(options.outputDir), error);
  if (!fs::is_directory(fs::path(options.outputDir), error)) {
    std::fprintf(stderr, "vellora-batch: %s: cannot create the output folder\n", options.outputDir.c_str());
    return 1;
  }

  const Settings& s = options.settings;
  // A re-run that skips finished pictures must find the names the first run chose, so those are
  // chosen as in an empty folder.
  const std::vector<std::string> names =
      ChooseOutputNames(pictures, options.outputDir, s.SaveExt, options.overwrite || options.skipExisting);
  std::vector<BatchItem> items(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    items[i].input = pictures[i];
    items[i].output = names[i];
  }
  SettleOutputs(items, options.skipExisting);
  OverlayState overlays;
  BuildOverlays(s, overlays);

  const int cores = UsableCores();
  const int jobs = std::max(1, std::min<int>(options.jobs > 0 ? options.jobs : cores, static_cast<int>(items.size())));
  Progress progress(items.size(), options.quiet);
  std::atomic<size_t> next{0};
  MemoryBudget budget(options.memoryMB > 0 ? size_t(options.memoryMB) << 20 : DefaultMemoryBudget());
  // The jobs and their loops' threads share the cores: jobs x threads never exceeds them.
  const int threadsPerJob = std::max(1, cores / jobs);
  const auto worker = [&](bool parallelJobs) {
    if (parallelJobs) omp_set_num_threads(threadsPerJob);
    for (size_t i; (i = next.fetch_add(1)) < items.size();) {
      if (items[i].error.empty() && !items[i].skipped) {
        const MemoryReservation reserved(budget,
                                         MemoryBudget::NeedOf(items[i].input, FrameWorkSize(s.Width, s.Height)));
        ConvertOne(items[i], options.look, s, overlays, options.strict);
      }
      progress.Done(items[i]);
    }
  };
  if (jobs == 1) {
    worker(false);
  } else {
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) threads.emplace_back(worker, true);
    for (std::thread& t : threads) t.join();
  }
  progress.Finish();
  size_t converted = 0, skipped = 0, damaged = 0;
  for (const BatchItem& item : items) {
    if (item.ok) ++converted;
    else if (item.skipped) ++skipped;
    else status = 1;
    if (item.truncated) ++damaged;
  }
  // Every named input is counted: one that gave no picture is a failure like a picture that did
  // not convert, so the line agrees with the exit status.
  const size_t total = items.size() + badInputs;
  if (!options.quiet || status != 0 || damaged != 0) {
    const std::string skippedText = options.skipExisting ? ", " + std::to_string(skipped) + " skipped" : "";
    std::fprintf(stderr, "vellora-batch: %zu of %zu converted, %zu failed%s, %zu damaged%s\n", converted, total,
                 total - converted - skipped, skippedText.c_str(), damaged,
                 options.strict && damaged ? " (refused by --strict)" : "");
  }
  return status;
}
