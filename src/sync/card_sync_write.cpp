// The card sync's writing half: each picture rendered, written whole in the work folder, moved
// to its name and recorded in the manifest.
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

// The picture's line goes into the manifest before the picture takes its name, so that a run cut
// short between the two still knows the file for its own. 0 or the system's error.
int CardSync::Put(const std::string& staged, const ManifestEntry& e, bool replace) {
  std::string why;
  if (!AppendManifestLine(OnCard(kManifestName), e, &why)) {
    Stop(SyncProblem::CannotWrite, "the manifest cannot be written: " + why);
    return EIO;
  }
  const std::string from = std::string(kCardWorkFolder) + "/" + FileNameOf(staged);
  if (replace) return ::renameat(folder_.get(), from.c_str(), folder_.get(), e.name.c_str()) == 0 ? 0 : errno;
  return MoveNoReplace(folder_.get(), from.c_str(), e.name.c_str());
}

void CardSync::Failed(const std::string& file, int error) {
  Warn(file, std::string("cannot be written: ") + std::strerror(error));
  if (error == EROFS || error == ENOSPC || error == EDQUOT || error == EIO)
    Stop(ProblemOfError(error), std::string("the card cannot be written: ") + std::strerror(error));
}

// Settles the picture's name: the first candidate that is free takes it; one where a file already
// stands takes it only when that file is this very picture (written by a run cut short before its
// record). Called with the mutex held.
bool CardSync::Claim(SourceWork& w, const std::string& staged, const std::string& hash, ManifestEntry& placed,
                     bool& adopted) {
  adopted = false;
  const FileStamp mine = StampOf(staged);
  for (const std::string& n : w.names) {
    if (Reserved(n, &w)) continue;
    const std::string target = OnCard(n);
    const FileStamp there = StampOf(target);
    if (there.exists) {
      if (there.regular && there.size == mine.size && Matches(target, mine.size, hash)) {
        placed = EntryFor(w, n, there, hash);
        std::string why;
        if (!AppendManifestLine(OnCard(kManifestName), placed, &why)) {
          Stop(SyncProblem::CannotWrite, "the manifest cannot be written: " + why);
          return false;
        }
        ::unlink(staged.c_str());
        claimed_[CardNameKey(n)] = &w;
        adopted = true;
        return true;
      }
      if (w.former.count(n)) Warn(target, "changed on the card since it was written; left as it is");
      continue;  // the user's own file
    }
    placed = EntryFor(w, n, mine, hash);
    const int moved = Put(staged, placed, false);
    if (moved == EEXIST) continue;
    if (moved != 0) {
      if (!stop_) Failed(target, moved);
      return false;
    }
    claimed_[CardNameKey(n)] = &w;
    return true;
  }
  Warn(w.path, "no free name for it on the card");
  return false;
}

void CardSync::Record(const SourceWork& w, const ManifestEntry& e) {
  if (w.entry >= 0 && live_[w.entry] && CardNameKey(manifest_.entries[w.entry].name) == CardNameKey(e.name)) {
    manifest_.entries[w.entry] = e;
  } else {
    manifest_.entries.push_back(e);
    live_.push_back(true);
    toRemove_.push_back(false);
  }
  dirty_ = true;
}

void CardSync::RenderOne(SourceWork& w, size_t index) {
  const std::string& ext = request_.settings.SaveExt;
  const std::string staged = JoinPath(OnCard(kCardWorkFolder), std::to_string(index) + ext);
  std::string error;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    struct statvfs fsinfo {};
    if (::statvfs(card_.c_str(), &fsinfo) == 0) {
      if (fsinfo.f_flag & ST_RDONLY) {
        Stop(SyncProblem::CannotWrite, "the card is read-only");
        return;
      }
      const uint64_t free = uint64_t(fsinfo.f_bavail) * fsinfo.f_frsize;
      const size_t need = Estimate();
      if (free < need) {
        Stop(SyncProblem::Full, "the card is full (" + std::to_string(free / 1024) + " KB free, a picture needs about " +
             std::to_string(need / 1024) + " KB)");
        return;
      }
    }
  }
  if (!render_(w.path, staged, error)) {
    std::error_code ec;
    fs::remove(fs::path(staged), ec);
    if (IsStopError(error)) {
      const size_t colon = error.rfind(": ");
      Stop(ProblemOfText(error), "the card cannot be written: " + (colon == std::string::npos ? error : error.substr(colon + 2)));
      return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++report_.failed;
    Warn(w.path, error);
    return;
  }
  std::string hash;
  if (!HashFile(staged, hash)) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++report_.failed;
    Warn(w.path, "the written picture cannot be read back");
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  ManifestEntry placed;
  bool replaced = false, adopted = false;
  if (w.names.empty()) {
    // Same name: replaced only while it is still the picture the sync wrote.
    const ManifestEntry& e = manifest_.entries[w.entry];
    if (Matches(OnCard(e.name), e.outputSize, e.outputHash)) {
      placed = EntryFor(w, e.name, StampOf(staged), hash);
      const int moved = Put(staged, placed, true);
      if (moved != 0) {
        if (!stop_) Failed(OnCard(e.name), moved);
        ::unlink(staged.c_str());
        return;
      }
      replaced = true;
    } else {
      live_[w.entry] = false;
      dirty_ = true;
      w.names = CardNameCandidates(w.path, ext);
      w.names.insert(w.names.begin(), e.name);
      w.former.insert(e.name);
    }
  }
  if (!replaced) {
    if (!Claim(w, staged, hash, placed, adopted)) {
      ::unlink(staged.c_str());
      if (!stop_) ++report_.failed;
      return;
    }
    // The picture of the source under its old name (another format) goes once the new one stands.
    if (w.entry >= 0 && live_[w.entry] && CardNameKey(manifest_.entries[w.entry].name) != CardNameKey(placed.name))
      Remove(w.entry);
  }
  // A picture found on the card as this run would write it was left there by a run cut short.
  if (adopted) ++report_.unchanged;
  else if (w.action == SyncAction::New) ++report_.added;
  else ++report_.updated;
  Record(w, placed);
  w.written = true;
  ++done_;
  if (cb_.progress) cb_.progress(done_, total_);
}

void CardSync::RenderAll() {
  std::vector<SourceWork*> queue;
  for (SyncAction action : {SyncAction::Update, SyncAction::New})
    for (SourceWork& w : works_)
      if (!w.failed && !w.excluded && w.action == action) queue.push_back(&w);
  if (queue.empty()) return;
  std::error_code ec;
  fs::create_directory(fs::path(OnCard(kCardWorkFolder)), ec);
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < queue.size();) {
      if (stop_) break;
      if (cb_.cancelled && cb_.cancelled()) {
        Stop(SyncProblem::Cancelled, "cancelled");
        break;
      }
      RenderOne(*queue[i], i);
    }
  };
  const size_t jobs = std::clamp<size_t>(static_cast<size_t>(std::max(1, request_.jobs)), 1, queue.size());
  if (jobs == 1) {
    worker();
  } else {
    std::vector<std::thread> threads;
    for (size_t j = 0; j < jobs; ++j) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
  }
  // What was not written waits for the next run.
  if (stop_)
    for (const SourceWork* w : queue) report_.notWritten += w->written ? 0 : 1;
}


}  // namespace card_sync_run
