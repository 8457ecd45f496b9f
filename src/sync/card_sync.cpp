// The card sync: plan from the manifest, the sources and what is on the card, then removals,
// updates and new pictures, each picture written whole in the work folder and moved into place.
#include "sync/card_sync.h"
#include "sync/card_sync_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/text_util.h"
#include "files/image_file.h"
#include "output/caption.h"
#include "platform/codecs.h"
#include "platform/metadata.h"
#include "sync/card_fingerprint.h"
#include "sync/card_manifest.h"
#include "sync/card_names.h"

namespace card_sync_run {

bool CardSync::OpenCard(std::string& error) {
  card_ = Normal(request_.card);
  std::error_code ec;
  if (!request_.dryRun) fs::create_directories(fs::path(card_), ec);
  if (!fs::exists(fs::path(card_), ec)) {
    if (request_.dryRun) return true;  // an empty card to be
    error = "cannot create the folder";
    report_.problem = SyncProblem::CannotUse;
    return false;
  }
  folder_.reset(::open(card_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_.get() < 0) {
    error = std::string("cannot open the folder: ") + std::strerror(errno);
    report_.problem = SyncProblem::CannotUse;
    return false;
  }
  // The lock goes with the descriptor: a run that ends in any way releases it.
  if (::flock(folder_.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    error = "another sync of this card is running; try again when it has finished";
    report_.problem = SyncProblem::Busy;
    return false;
  }
  return true;
}

void CardSync::ReadCard() {
  if (folder_.get() < 0) return;
  std::string text;
  if (ReadText(OnCard(kManifestName), text)) {
    ManifestDamage damage;
    manifest_ = ParseManifest(text, &damage);
    if (damage.unknownFormat || damage.badLines > 0)
      Warn(OnCard(kManifestName), "damaged or edited by hand; rebuilt from the pictures on the card (" +
                                      std::to_string(damage.badLines) + " lines left out)");
  }
  // Temporary files of writes whose process was killed (a manifest being replaced).
  if (!request_.dryRun) RemoveStaleTemporaryFiles(folder_.get());
  // Pictures a run cut short was writing: never complete under their own names, so never wanted.
  const std::string work = OnCard(kCardWorkFolder);
  std::error_code ec;
  if (!request_.dryRun && fs::is_directory(fs::path(work), ec)) {
    for (const auto& e : fs::directory_iterator(fs::path(work), ec)) fs::remove(e.path(), ec);
  }
  if (DIR* dir = ::fdopendir(::dup(folder_.get()))) {
    // The copy shares its position with the folder's descriptor, which other listings move.
    ::rewinddir(dir);
    while (const dirent* d = ::readdir(dir)) {
      const std::string name = d->d_name;
      if (name != "." && name != "..") present_[CardNameKey(name)] = name;
    }
    ::closedir(dir);
  }
}

// Owned entries are the ones whose picture is on the card as the sync wrote it.
void CardSync::CheckEntries() {
  live_.assign(manifest_.entries.size(), false);
  toRemove_.assign(manifest_.entries.size(), false);
  std::set<std::string> settled;
  // The latest line of a name that the card's file matches is the picture's; a name's older lines
  // stand for what its file held before.
  for (size_t i = manifest_.entries.size(); i-- > 0;) {
    ManifestEntry& e = manifest_.entries[i];
    const auto at = present_.find(CardNameKey(e.name));
    if (at == present_.end()) continue;  // deleted on the card: made again if its source is synced
    if (settled.count(at->first)) continue;
    e.name = at->second;
    const FileStamp stamp = StampOf(OnCard(e.name));
    bool same = stamp.regular && stamp.size == e.outputSize;
    if (same && stamp.time != e.outputTime) {
      // Copied, or the card kept a coarser time: the bytes decide.
      std::string hash;
      same = HashFile(OnCard(e.name), hash) && hash == e.outputHash;
      if (same) {
        e.outputTime = stamp.time;
        dirty_ = true;
      }
    }
    if (same) {
      live_[i] = true;
      settled.insert(at->first);
    }
    // Otherwise an older line may match; when none does, the file was changed on the card and is no
    // longer the sync's (it is never removed or replaced).
  }
  // Lines that stand for nothing on the card go at the next writing.
  for (size_t i = 0; i < live_.size(); ++i) dirty_ = dirty_ || !live_[i];
}

void CardSync::Study(SourceWork& w) {
  w.stamp = StampOf(w.path);
  const auto owned = entryOf_.find(w.path);
  if (owned != entryOf_.end()) {
    w.entry = owned->second;
    inRun_[w.entry] = true;
  }
  const ManifestEntry* e = w.entry >= 0 ? &manifest_.entries[w.entry] : nullptr;
  if (!w.stamp.regular) {
    w.failed = true;
    Warn(w.path, "cannot be read");
    return;
  }
  if (e && e->sourceSize == w.stamp.size && e->sourceTime == w.stamp.time) {
    w.hash = e->sourceHash;
  } else if (!HashFile(w.path, w.hash)) {
    w.failed = true;
    Warn(w.path, "cannot be read");
    return;
  }
  const bool sameBytes = e && e->sourceHash == w.hash;
  const Settings& s = request_.settings;
  const bool captions = (s.TextVisible && HasCaptionPlaceholders(s.TextString)) ||
                        (s.MemoVisible && HasCaptionPlaceholders(s.MemoString));
  PictureMetadata metadata;
  if (captions || !sameBytes) metadata = ReadPictureMetadata(w.path);
  if (sameBytes) {
    w.dateTaken = e->dateTaken;
  } else {
    const std::optional<int64_t> taken = DateTakenSeconds(metadata);
    w.dateTaken = taken ? *taken : w.stamp.time / 1000000000;
  }
  std::string text = s.TextString, memo = s.MemoString;
  if (captions) {
    const CaptionValues values = CaptionValuesFor(w.path, metadata, FileDateText(w.path));
    text = ExpandCaption(text, values);
    memo = ExpandCaption(memo, values);
  }
  w.settings = SettingsFingerprint(s, request_.look, text, memo);
  if (!e) {
    w.action = SyncAction::New;
  } else if (sameBytes && e->settings == w.settings && EqualsNoCase(ExtensionOf(e->name), s.SaveExt)) {
    w.action = SyncAction::Unchanged;
    if (e->sourceTime != w.stamp.time) {
      // Touched, not changed: only the record follows.
      manifest_.entries[w.entry].sourceTime = w.stamp.time;
      dirty_ = true;
    }
  } else {
    w.action = SyncAction::Update;
  }
}

// The most recent pictures stay, counting the card's pictures of other runs too.
void CardSync::ApplyLimit() {
  if (request_.limit <= 0) return;
  struct Item {
    int64_t date;
    std::string path;
    SourceWork* work;
    int entry;
  };
  std::vector<Item> items;
  for (SourceWork& w : works_)
    if (!w.failed) items.push_back({w.dateTaken, w.path, &w, -1});
  for (size_t i = 0; i < manifest_.entries.size(); ++i) {
    if (!live_[i] || toRemove_[i]) continue;
    if (!inRun_[i]) items.push_back({manifest_.entries[i].dateTaken, manifest_.entries[i].source, nullptr, static_cast<int>(i)});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.date != b.date ? a.date > b.date : a.path < b.path;
  });
  for (size_t k = static_cast<size_t>(request_.limit); k < items.size(); ++k) {
    if (items[k].work) {
      items[k].work->excluded = true;
      if (items[k].work->entry >= 0) toRemove_[items[k].work->entry] = true;
    } else {
      toRemove_[items[k].entry] = true;
    }
  }
}

bool CardSync::Reserved(const std::string& name, const SourceWork* by) const {
  const auto at = claimed_.find(CardNameKey(name));
  return at != claimed_.end() && at->second != by;
}

void CardSync::PlanNames() {
  // Names the card's own pictures hold stay theirs (also those about to be removed).
  for (size_t i = 0; i < manifest_.entries.size(); ++i)
    if (live_[i]) claimed_[CardNameKey(manifest_.entries[i].name)] = nullptr;
  for (SourceWork& w : works_) {
    if (w.failed || w.excluded) continue;
    if (w.entry >= 0) {
      const ManifestEntry& e = manifest_.entries[w.entry];
      claimed_[CardNameKey(e.name)] = &w;
      if (w.action == SyncAction::Update && !EqualsNoCase(ExtensionOf(e.name), request_.settings.SaveExt))
        w.names = CardNameCandidates(w.path, request_.settings.SaveExt);
    } else {
      // A picture of this source that the card changed or lost keeps the first claim on its name.
      std::vector<std::string> names;
      for (const ManifestEntry& e : manifest_.entries)
        if (e.source == w.path && EqualsNoCase(ExtensionOf(e.name), request_.settings.SaveExt)) {
          names.push_back(e.name);
          w.former.insert(e.name);
        }
      for (const std::string& n : CardNameCandidates(w.path, request_.settings.SaveExt)) names.push_back(n);
      w.names = std::move(names);
    }
    if (w.names.empty()) continue;
    // The planned name: the first no other picture holds. Which name the picture finally gets is
    // settled when it is written (a file of the user's may stand at the planned one).
    const auto free = std::find_if(w.names.begin(), w.names.end(), [&](const std::string& n) { return !Reserved(n, &w); });
    if (free == w.names.end()) continue;
    const std::string name = *free;
    claimed_[CardNameKey(name)] = &w;
    w.names.erase(free);
    w.names.insert(w.names.begin(), name);
  }
}

void CardSync::Report() {
  if (!cb_.planned) return;
  for (size_t i = 0; i < manifest_.entries.size(); ++i)
    if (toRemove_[i]) cb_.planned({SyncAction::Remove, manifest_.entries[i].name, ""});
  for (const SourceWork& w : works_) {
    if (w.failed || w.excluded) continue;
    const std::string name = w.names.empty() ? manifest_.entries[w.entry].name : w.names.front();
    cb_.planned({w.action, name, w.path});
  }
}

bool CardSync::Remove(int i) {
  const ManifestEntry& e = manifest_.entries[i];
  live_[i] = false;
  toRemove_[i] = false;
  dirty_ = true;
  // Only a picture still exactly as the sync wrote it.
  if (!Matches(OnCard(e.name), e.outputSize, e.outputHash)) {
    Warn(OnCard(e.name), "changed on the card since it was written; left as it is");
    return false;
  }
  if (::unlinkat(folder_.get(), e.name.c_str(), 0) != 0) {
    const int why = errno;
    live_[i] = true;
    Warn(OnCard(e.name), std::string("cannot be removed: ") + std::strerror(why));
    if (why == EROFS || why == EIO) Stop(ProblemOfError(why), std::string("the card cannot be written: ") + std::strerror(why));
    return false;
  }
  return true;
}

size_t CardSync::Estimate() const {
  int64_t sum = 0, count = 0;
  for (size_t i = 0; i < manifest_.entries.size(); ++i) {
    if (!live_[i] || !EqualsNoCase(ExtensionOf(manifest_.entries[i].name), request_.settings.SaveExt)) continue;
    sum += manifest_.entries[i].outputSize;
    ++count;
  }
  const size_t byFormat =
      EstimatedPictureBytes(int64_t(request_.settings.Width) * request_.settings.Height, request_.settings.SaveExt);
  // What this card's pictures take, with room to spare; the format's guess while it holds none.
  return count > 0 ? static_cast<size_t>(sum / count) * 5 / 4 : byFormat;
}

void CardSync::Stop(SyncProblem problem, const std::string& reason) {
  if (stop_.exchange(true)) return;
  report_.stopped = true;
  report_.stopReason = reason;
  report_.problem = problem;
}

void CardSync::SaveManifest() {
  if (request_.dryRun || !dirty_) return;
  Manifest kept;
  for (size_t i = 0; i < manifest_.entries.size(); ++i)
    if (live_[i]) kept.entries.push_back(manifest_.entries[i]);
  std::sort(kept.entries.begin(), kept.entries.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.name < b.name; });
  const std::string text = FormatManifest(kept);
  std::string why;
  // Through the card folder opened at the start, replacing whatever the name holds (never a link's file).
  WritePlace place;
  place.folder = folder_.get();
  place.name = kManifestName;
  place.mode = WriteMode::Replace;
  if (!WriteDataFile(place, std::vector<uint8_t>(text.begin(), text.end()), &why)) {
    Warn(OnCard(kManifestName), "cannot be written: " + why);
    if (IsStopError(why)) Stop(ProblemOfText(why), "the card cannot be written: " + why);
    return;
  }
  dirty_ = false;
}

ManifestEntry CardSync::EntryFor(const SourceWork& w, const std::string& name, const FileStamp& out,
                                const std::string& hash) const {
  ManifestEntry e;
  e.name = name;
  e.source = w.path;
  e.sourceSize = w.stamp.size;
  e.sourceTime = w.stamp.time;
  e.sourceHash = w.hash;
  e.settings = w.settings;
  e.dateTaken = w.dateTaken;
  e.outputSize = out.size;
  e.outputTime = out.time;
  e.outputHash = hash;
  return e;
}


bool CardSync::Run(std::string& error) {
  if (!OpenCard(error)) return false;
  ReadCard();
  CheckEntries();
  inRun_.assign(manifest_.entries.size(), false);
  for (size_t i = 0; i < manifest_.entries.size(); ++i)
    if (live_[i]) entryOf_[manifest_.entries[i].source] = static_cast<int>(i);
  std::set<std::string> seen;
  for (const std::string& source : request_.sources) {
    const std::string path = Normal(source);
    if (!seen.insert(path).second) continue;  // named twice: one picture
    works_.push_back(SourceWork{});
    works_.back().path = path;
  }
  // A card that holds its own sources would take its pictures for sources on the next run.
  struct stat cardStat {};
  if (folder_.get() >= 0 && ::fstat(folder_.get(), &cardStat) == 0) {
    for (const SourceWork& w : works_) {
      struct stat st {};
      if (::stat(FolderOf(w.path).c_str(), &st) == 0 && st.st_dev == cardStat.st_dev && st.st_ino == cardStat.st_ino) {
        error = "holds the picture " + w.path + " that is to be synced to it; choose another folder for the card";
        report_.problem = SyncProblem::HoldsSources;
        return false;
      }
    }
  }
  for (SourceWork& w : works_) Study(w);
  // Pictures whose source is gone: deleted, or no longer in a folder this run syncs.
  for (size_t i = 0; i < manifest_.entries.size(); ++i) {
    if (!live_[i] || inRun_[i]) continue;
    std::error_code ec;
    const std::string& source = manifest_.entries[i].source;
    if ((coverage_.Covers(source) || !fs::exists(fs::path(source), ec))) toRemove_[i] = true;
  }
  ApplyLimit();
  PlanNames();
  Report();
  for (const SourceWork& w : works_) {
    if (w.failed) ++report_.failed;
    else if (!w.excluded && w.action != SyncAction::Unchanged) ++total_;
  }
  for (size_t i = 0; i < manifest_.entries.size(); ++i) total_ += toRemove_[i] ? 1 : 0;
  if (request_.dryRun) {
    for (const SourceWork& w : works_) {
      if (w.failed || w.excluded) continue;
      if (w.action == SyncAction::New) ++report_.added;
      else if (w.action == SyncAction::Update) ++report_.updated;
      else ++report_.unchanged;
    }
    for (size_t i = 0; i < manifest_.entries.size(); ++i) report_.removed += toRemove_[i] ? 1 : 0;
    return true;
  }
  // Removals first: they make room.
  for (size_t i = 0; i < manifest_.entries.size() && !stop_; ++i) {
    if (!toRemove_[i]) continue;
    if (cb_.cancelled && cb_.cancelled()) {
      Stop(SyncProblem::Cancelled, "cancelled");
      break;
    }
    if (Remove(static_cast<int>(i))) ++report_.removed;
    ++done_;
    if (cb_.progress) cb_.progress(done_, total_);
  }
  for (const SourceWork& w : works_)
    if (!w.failed && !w.excluded && w.action == SyncAction::Unchanged) ++report_.unchanged;
  // Written whole before pictures are added to it line by line, and whole again at the end.
  if (total_ > 0) dirty_ = true;
  SaveManifest();
  if (!stop_) RenderAll();
  SaveManifest();
  std::error_code ec;
  fs::remove(fs::path(OnCard(kCardWorkFolder)), ec);
  return true;
}


}  // namespace card_sync_run

using card_sync_run::CardSync;


bool SyncCard(const SyncRequest& request, const CardRenderer& render, const SyncCallbacks& callbacks,
              SyncReport& report, std::string& error) {
  report = SyncReport{};
  CardSync sync(request, render, callbacks, report);
  return sync.Run(error);
}

std::string SyncSummary(const SyncReport& r) {
  return std::to_string(r.added) + " new, " + std::to_string(r.updated) + " updated, " + std::to_string(r.removed) +
         " removed, " + std::to_string(r.unchanged) + " unchanged, " + std::to_string(r.failed) + " failed";
}

std::vector<std::string> CardNameCandidates(const std::string& source, const std::string& ext) {
  const std::string base = BaseNameOf(source);
  const std::string mark = "~" + HashBytes(source).substr(0, 6);
  std::vector<std::string> names{CardSafeName(base, "", ext), CardSafeName(base, mark, ext)};
  for (int n = 2; n <= 99; ++n) names.push_back(CardSafeName(base, mark + "-" + std::to_string(n), ext));
  return names;
}

size_t EstimatedPictureBytes(int64_t pixels, const std::string& ext) {
  // Bytes per pixel, generous for painterly looks, which compress worse than photographs.
  const std::string e = ToLowerAscii(ext);
  double perPixel = 4.1;  // TIFF, BMP and anything unknown: uncompressed 32 bits and headers
  if (e == ".jpg" || e == ".jpeg" || e == ".jpe" || e == ".jfif") perPixel = 0.9;
  else if (e == ".webp") perPixel = 0.6;
  else if (e == ".png") perPixel = 3.2;
  else if (e == ".gif") perPixel = 1.1;
  return static_cast<size_t>(static_cast<double>(pixels) * perPixel) + 64 * 1024;
}
