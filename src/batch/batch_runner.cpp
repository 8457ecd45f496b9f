// The conversion of many pictures by parallel jobs, each with its own engine and generator.
#include "batch/batch_runner.h"
#include "batch/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "output/caption.h"
#include "output/panel_save.h"
#include "output/save_params.h"
#include "output/save_road.h"
#include "files/image_file.h"
#include "files/info_text.h"
#include "platform/decoder_process.h"
#include "platform/file_names.h"
#include "platform/memory_policy.h"
#include "platform/text_draw.h"
#include "platform/usable_cores.h"
#include "base/random.h"
#include "base/text_util.h"
#include "platform/thread_team.h"

namespace fs = std::filesystem;

namespace {

const char* const kDataMissing = "damaged: part of the picture's data is missing";

// A thread of its own that decodes a job's next picture while the job renders: one task at a
// time, and the thread keeps its decoder helper between pictures, as a job's own thread does.
class DecodeAhead {
 public:
  explicit DecodeAhead(int share) : thread_([this, share] { Serve(share); }) {}
  ~DecodeAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Hands task to the thread; the one before must be waited for.
  void Start(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task_ = std::move(task);
    }
    changed_.notify_all();
  }
  // Until the task handed over is done.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !task_; });
  }
  void Run(std::function<void()> task) {
    Start(std::move(task));
    Wait();
  }

 private:
  void Serve(int share) {
    SetThreadShare(share);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || task_; });
      if (!task_) return;
      lock.unlock();
      task_();
      lock.lock();
      task_ = nullptr;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool stop_ = false;
  std::thread thread_;  // last: started once the rest is ready
};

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
    // Assumes the average speed so far: 5 of 20 pictures in 10 seconds is 0.5 a second, so the
    // other 15 need 30 seconds, shown as 0:30.
    const double left = rate > 0 ? (total_ - done_) / rate : 0;
    const int width = 30;
    // Multiplying first keeps the whole-number division useful: 30 * 5 / 20 gives 7 marks, while 5
    // / 20 alone would be 0.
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

bool MakeOutputFolder(const std::string& folder, std::string& why) {
  std::error_code error;
  fs::create_directories(fs::path(folder), error);
  if (fs::is_directory(fs::path(folder))) return true;
  // Say what is in the way: the folder itself, or one above it, may be a file.
  for (fs::path p = fs::path(folder); !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (fs::exists(st) && !fs::is_directory(st)) {
      why = (p == fs::path(folder) ? std::string("it is a file, not a folder") : p.string() + " is a file, not a folder");
      return false;
    }
    if (p == p.parent_path()) break;
  }
  why = error ? error.message() : "it is not a folder";
  return false;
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
      // Names reserved in this run count even with overwrite, so two inputs with the same base
      // name do not replace each other's result; overwrite lifts only the NameTaken check.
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

// Why a picture was refused, as the batch tool words it.
static const char* RefusalText(DecodeError error) {
  switch (error) {
    case DecodeError::CannotOpen: return "cannot open the file";
    case DecodeError::UnknownFormat: return "unreadable (not a picture of a known format)";
    case DecodeError::TooLarge: return "too large to load";
    case DecodeError::TooSmall: return "too small (under 32 x 32 pixels)";
    case DecodeError::None:
    case DecodeError::Damaged: break;
  }
  return "unreadable (damaged)";
}

// Look 0 keeps the decoded colours above the program's own working size (DirectAbove), unless
// the subject crop needs the Lab copy's maps.
static bool KeepsOutputColours(int look, const Settings& s) { return look == 0 && !(s.Clip && s.SubjectCrop); }

void ConvertOne(BatchItem& item, int look, const Settings& s, const OverlayState& overlays, bool strict,
                const OutputTarget* target, DecodeResult* decoded) {
  CRandom random;
  CVelloraImg engine(random);
  engine.SkipAnalysisMaps = SkipsAnalysisMaps(s, look);
  // Its one output: only the part of a large copy that it shows is decoded.
  engine.RegionPlan = OutputRegionPlanner(s, look);
  engine.OutputOnly = true;
  // Above the program's own working size it renders a large copy; so does this.
  engine.DirectAbove = KeepsOutputColours(look, s) ? WorkSizeFor(s) : 0;
  // No preview here: the picture is loaded once, at the frame's own resolution.
  engine.Background = s.Color;
  if (decoded) engine.Decoded = std::move(*decoded);
  if (!engine.LoadPicture(item.input, FrameWorkSize(s.Width, s.Height))) {
    // The decoder's words say which part of the file is wrong ("HEIF: grid repeats a tile").
    item.error = RefusalText(engine.LoadError);
    if (!engine.LoadDetail.empty() && engine.LoadError != DecodeError::TooSmall) item.error += ": " + engine.LoadDetail;
    return;
  }
  item.truncated = engine.SourceTruncated;
  if (item.truncated && strict) {
    item.error = kDataMissing;
    return;
  }
  // Captions with placeholders are drawn for this picture.
  if (OverlaysDependOnPicture(s)) {
    OverlayState captioned;
    OverlaysFor(s, CaptionValuesFor(item.input, engine.Metadata, FileDateText(item.input)), captioned);
    engine.TakeOverlays(captioned);
  } else {
    engine.TakeOverlays(overlays);
  }
  CImageEx picture;
  if (!ComposeSaved(engine, PreviewedOutputParams(engine, s, look), picture)) {
    item.error = "cannot render the picture";
    return;
  }
  std::string why;
  if (!target) {
    if (!WriteSavedPicture(picture, item.output, s, OutputMetadataFor(s, engine.Metadata), &why)) {
      item.error = "cannot write " + item.output + ": " + why;
      return;
    }
    item.ok = true;
    return;
  }
  const fs::path planned(item.output);
  WritePlace place;
  place.folder = target->folder->Descriptor();
  place.name = planned.filename().string();
  place.mode = target->overwrite ? WriteMode::Replace : WriteMode::Claim;
  if (!target->overwrite && !target->skipExisting) {
    place.alternative = [base = BaseNameOf(item.input), ext = target->ext](int n) {
      return base + "-" + std::to_string(n) + ext;
    };
  }
  if (!WriteSavedPicture(picture, place, s, OutputMetadataFor(s, engine.Metadata), &why)) {
    if (target->skipExisting && place.clashed) {
      item.skipped = true;
      return;
    }
    item.error = "cannot write " + item.output + ": " + why;
    return;
  }
  item.output = (planned.parent_path() / place.name).string();
  item.ok = true;
}

bool InfoOf(const std::string& path, PictureInfo& info, std::string& error) {
  CRandom random;
  CVelloraImg engine(random);
  if (!engine.LoadPicture(path, 640)) {
    error = RefusalText(engine.LoadError);
    return false;
  }
  info.path = path;
  info.bits = engine.SourceBits;
  info.indexed = engine.IsIndexed;
  info.profile = engine.HasProfile;
  info.width = engine.SourceWidth;
  info.height = engine.SourceHeight;
  info.date = DateTakenText(engine.Metadata);
  info.dateTaken = !info.date.empty();
  if (!info.dateTaken) info.date = FileDateText(path);
  return true;
}

std::string InfoLines(const PictureInfo& i) {
  std::string text;
  for (const auto& [label, value] : InfoFields(i.path, i.bits, i.indexed, i.profile, i.width, i.height, i.date, i.dateTaken))
    text += label + ": " + value + "\n";
  return text;
}

std::string JsonEscaped(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++k;
    } else if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      ++k;
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++k;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++k;
    } else {
      // A whole UTF-8 sequence passes; a stray byte does not make the document invalid.
      const size_t length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      bool whole = length != 0 && k + length <= text.size();
      for (size_t m = 1; whole && m < length; ++m) whole = (static_cast<unsigned char>(text[k + m]) & 0xC0) == 0x80;
      if (whole && length == 3) {
        const unsigned char d = static_cast<unsigned char>(text[k + 1]);
        whole = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);  // overlong, surrogate
      }
      if (whole && length == 4) {
        const unsigned char d = static_cast<unsigned char>(text[k + 1]);
        whole = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
      }
      if (whole) {
        out.append(text, k, length);
        k += length;
      } else {
        out += "\xEF\xBF\xBD";
        ++k;
      }
    }
  }
  return out;
}

std::string InfoJson(const PictureInfo& i) {
  const auto text = [](const std::string& t) { return "\"" + JsonEscaped(t) + "\""; };
  return "{\"path\": " + text(i.path) + ", \"name\": " + text(BaseNameOf(i.path)) +
         ", \"format\": " + text(FormatName(ExtensionOf(i.path))) + ", \"bits\": " + std::to_string(i.bits) +
         ", \"indexed\": " + (i.indexed ? "true" : "false") + ", \"profile\": " + (i.profile ? "true" : "false") +
         ", \"width\": " + std::to_string(i.width) + ", \"height\": " + std::to_string(i.height) +
         ", \"date\": " + text(i.date) + "}";
}

int RunBatch(BatchOptions& options) {
  if (options.sync) return RunSync(options);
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
    // Text: a block of lines per picture, blank lines between them. JSON: one array, a picture
    // that cannot be read as {"path", "error"}.
    if (options.infoJson) std::fputs("[", stdout);
    for (size_t k = 0; k < pictures.size(); ++k) {
      PictureInfo info;
      std::string error;
      const bool read = InfoOf(pictures[k], info, error);
      if (!read) bad(pictures[k], error);
      if (options.infoJson) {
        const std::string object = read ? InfoJson(info)
                                        : "{\"path\": \"" + JsonEscaped(pictures[k]) + "\", \"error\": \"" +
                                              JsonEscaped(error) + "\"}";
        std::printf("%s\n  %s", k ? "," : "", object.c_str());
      } else if (read) {
        std::printf("%s%s", k ? "\n" : "", InfoLines(info).c_str());
      }
    }
    if (options.infoJson) std::fputs(pictures.empty() ? "]\n" : "\n]\n", stdout);
    std::fflush(stdout);
    return status;
  }

  const Settings& s = options.settings;
  for (const std::string& warning : options.warnings) std::fprintf(stderr, "vellora-batch: warning: %s\n", warning.c_str());
  for (const auto& [shown, face, option] : {std::tuple{s.TextVisible, &s.TextFont, "--text-font"},
                                            std::tuple{s.MemoVisible, &s.MemoFont, "--memo-font"}}) {
    if (!shown || !InstalledFamilyFor(*face).empty()) continue;
    const bool fallback = !InstalledFamilyFor(kFallbackFamily).empty();
    std::fprintf(stderr, "vellora-batch: warning: %s: no font '%s' is installed; drawn in %s instead\n", option,
                 face->c_str(), fallback ? kFallbackFamily : "the system's default font");
  }

  if (std::string why; !MakeOutputFolder(options.outputDir, why)) {
    std::fprintf(stderr, "vellora-batch: cannot create the output folder %s: %s\n", options.outputDir.c_str(),
                 why.c_str());
    return 1;
  }

  // Opened once: a folder swapped for a link meanwhile does not move the writes.
  const OutputFolder folder(options.outputDir);
  if (!folder.IsOpen()) {
    std::fprintf(stderr, "vellora-batch: %s: cannot open the output folder: %s\n", options.outputDir.c_str(),
                 folder.Error().c_str());
    return 1;
  }
  RemoveStaleTemporaryFiles(folder.Descriptor());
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
  OverlaysFor(s, CaptionValues{}, overlays);
  OutputTarget target;
  target.folder = &folder;
  target.overwrite = options.overwrite;
  target.skipExisting = options.skipExisting;
  target.ext = s.SaveExt;

  const int cores = UsableCores();
  const int jobs = std::max(1, std::min<int>(options.jobs > 0 ? options.jobs : cores, static_cast<int>(items.size())));
  Progress progress(items.size(), options.quiet);
  std::atomic<size_t> next{0};
  MemoryBudget budget(options.memoryMB > 0 ? size_t(options.memoryMB) << 20 : DefaultMemoryBudget());
  // The jobs and their loops' threads share the cores: jobs x threads never exceeds them.
  const int threadsPerJob = std::max(1, cores / jobs);
  // Where a job has several pictures and a core to spare, it decodes each next picture while it
  // renders the one before (the decoding runs in its helper process): each such decoding holds
  // its picture's share of the budget from its start, so the memory stays bounded as before.
  // OMP_NUM_THREADS=1 asks for one thread: then none decodes ahead.
  const bool decodeAhead = jobs < std::min(cores, TeamCores()) && items.size() > size_t(jobs);
  const int workSize = FrameWorkSize(s.Width, s.Height);
  const bool sharedBudget = jobs > 1 || decodeAhead;
  // A picture made ready for its conversion: its share of the budget, and its decoding if ahead.
  struct Readied {
    size_t index = 0;
    std::unique_ptr<MemoryReservation> reserved;
    std::optional<DecodeResult> decoded;
  };
  const RegionPlanner planner = OutputRegionPlanner(s, options.look);
  const auto ready = [&](Readied& r, bool decode) {
    const BatchItem& item = items[r.index];
    if (!item.error.empty() || item.skipped) return;
    // The header is read from the whole file, which is held meanwhile: that too is a share.
    // With one picture in flight the budget admits it whatever its share: no header is read.
    size_t need = 0;
    if (sharedBudget) {
      const MemoryReservation probing(budget, MemoryBudget::ProbeNeedOf(item.input));
      need = MemoryBudget::NeedOf(item.input, workSize);
    }
    r.reserved = std::make_unique<MemoryReservation>(budget, need);
    // Fitted by the decoder as ConvertOne's engine has it fitted (CVelloraImg::Decoded).
    if (decode) r.decoded = DecodePictureApart(item.input, workSize, KeepsOutputColours(options.look, s) ? WorkSizeFor(s) : 0, &planner);
  };
  const auto worker = [&](bool parallelJobs) {
    if (parallelJobs) SetThreadShare(threadsPerJob);
    std::optional<DecodeAhead> ahead;
    if (decodeAhead) ahead.emplace(threadsPerJob);
    Readied current;
    current.index = next.fetch_add(1);
    if (current.index < items.size()) {
      if (ahead) ahead->Run([&] { ready(current, true); });
      else ready(current, false);
    }
    while (current.index < items.size()) {
      Readied following;
      following.index = next.fetch_add(1);
      const bool more = following.index < items.size();
      if (ahead && more) ahead->Start([&] { ready(following, true); });
      BatchItem& item = items[current.index];
      if (current.reserved) {
        ConvertOne(item, options.look, s, overlays, options.strict, &target,
                   current.decoded ? &*current.decoded : nullptr);
        current.decoded.reset();
        // Under a given budget, given back before the share is: the next job's share must be
        // memory the process no longer holds.
        if (options.memoryMB > 0) ReturnFreedMemory();
        current.reserved.reset();
      }
      progress.Done(item);
      if (more) {
        if (ahead) ahead->Wait();
        else ready(following, false);
      }
      current = std::move(following);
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
