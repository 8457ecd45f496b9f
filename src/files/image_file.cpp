// The picture list: adding files and folders, merging, removing, stepping, and the file date.
#include "files/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "files/file_dialogs.h"
#include "files/files_strings.h"
#include "base/text_util.h"

CImageFile::CImageFile(const MessageBox& messageBox) {
  CodecCatalogue catalogue;
  BuildCatalogue(catalogue, messageBox);
  TakeCatalogue(catalogue);
}

CImageFile::CImageFile(const CodecCatalogue& catalogue) { TakeCatalogue(catalogue); }

void CImageFile::TakeCatalogue(const CodecCatalogue& catalogue) {
  ReadableExts = catalogue.ReadableExts;
  SaveExts = catalogue.SaveExts;
  OpenFilter = catalogue.OpenFilter;
  SaveFilter = catalogue.SaveFilter;
}

bool CImageFile::MergeIfAny(std::vector<std::string>& batch) {
  if (batch.empty()) return false;
  MergeBatch(batch);
  return true;
}

bool CImageFile::AddFromDialog(OpenPicker& picker) {
  const auto chosen = picker.PickOpen(OpenFilter);
  if (!chosen) return false;
  std::vector<std::string> batch;
  for (const std::string& path : *chosen) AddItem(path, batch);
  return MergeIfAny(batch);
}

bool CImageFile::AddDropped(const std::vector<std::string>& paths) {
  std::vector<std::string> batch;
  for (const std::string& path : paths) {
    // A longer path cannot name a file here; cutting it short could name another one.
    if (path.empty() || path.size() >= PATH_MAX) continue;
    AddItem(path, batch);
  }
  return MergeIfAny(batch);
}

void CImageFile::AddItem(const std::string& path, std::vector<std::string>& batch) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(fs::path(path), ec)) {
    AddIfReadable(path, std::string(), batch);
    return;
  }
  // An unreadable folder or one that vanishes mid-listing contributes what was listed so far.
  fs::directory_iterator it(fs::path(path), fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    AddIfReadable(it->path().filename().string(), path, batch);
  }
}

void CImageFile::AddIfReadable(const std::string& name, const std::string& folder,
                               std::vector<std::string>& batch) const {
  const std::string ext = ExtensionOf(name);
  if (ext.empty()) return;
  const bool readable = std::any_of(ReadableExts.begin(), ReadableExts.end(),
                                    [&](const std::string& known) { return EqualsNoCase(ext, known); });
  if (!readable) return;
  if (folder.empty()) {
    batch.push_back(name);
  } else if (folder.back() == '/') {
    // A folder given with its separator ("/" itself, or a dialog's "dir/") gets no second one, so
    // the same file always has the same path.
    batch.push_back(folder + name);
  } else {
    batch.push_back(folder + "/" + name);
  }
}

namespace {

// What tells two listed files apart: the file itself (device and inode; no path holds a NUL
// byte, so the two kinds never meet), or the exact path where the file cannot be reached. On
// Linux a.png and A.png are two files, while two spellings of one path are one.
std::string FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path;
  std::string key(1, '\0');
  key += std::to_string(static_cast<unsigned long long>(st.st_dev));
  key += ':';
  key += std::to_string(static_cast<unsigned long long>(st.st_ino));
  return key;
}

}  // namespace

void CImageFile::MergeBatch(std::vector<std::string>& batch) {
  // 1. Each listed entry removes the earliest batch path of the same file still there; the queues
  //    hold the batch positions of each file in batch order.
  struct Queue {
    std::vector<size_t> at;
    size_t next = 0;
  };
  std::unordered_map<std::string, Queue> positions;
  positions.reserve(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) positions[FileIdentity(batch[i])].at.push_back(i);
  std::vector<bool> known(batch.size(), false);
  int firstKnown = -1;
  if (!positions.empty()) {
    for (size_t e = 0; e < Pictures.size(); ++e) {
      const auto found = positions.find(FileIdentity(Pictures[e]));
      if (found == positions.end()) continue;
      Queue& q = found->second;
      if (q.next == q.at.size()) continue;
      known[q.at[q.next++]] = true;
      if (firstKnown < 0) firstKnown = static_cast<int>(e);
    }
  }
  std::vector<std::string> fresh;
  fresh.reserve(batch.size());
  for (size_t i = 0; i < batch.size(); ++i)
    if (!known[i]) fresh.push_back(std::move(batch[i]));
  batch.clear();

  // 2. Character order after A-Z folding; equal paths keep their order.
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });

  // 3. Insert before the current entry.
  const int added = static_cast<int>(fresh.size());
  int insertAt = 0;
  if (!fresh.empty()) {
    if (Pictures.empty()) {
      Pictures = std::move(fresh);
    } else {
      insertAt = std::clamp(Current, 0, Count());
      Pictures.insert(Pictures.begin() + insertAt, std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
    }
  }

  // 4. The new current entry.
  if (firstKnown >= 0) {
    Current = firstKnown < insertAt ? firstKnown : firstKnown + added;
  } else if (Current < 0 && !Pictures.empty()) {
    Current = 0;
  }
}

void CImageFile::RemoveCurrent() {
  if (Current < 0 || Current >= Count()) return;
  Pictures.erase(Pictures.begin() + Current);
  if (Current >= Count()) Current = 0;
  if (Pictures.empty()) Current = -1;
}

void CImageFile::RemoveAll() {
  Pictures.clear();
  Current = -1;
}

void CImageFile::Previous() {
  if (Pictures.empty()) return;
  Current = Current - 1 < 0 ? Count() - 1 : Current - 1;
}

void CImageFile::Next() {
  if (Pictures.empty()) return;
  Current = Current + 1 >= Count() ? 0 : Current + 1;
}

std::string CImageFile::Entry(int index) const {
  return index >= 0 && index < Count() ? Pictures[static_cast<size_t>(index)] : std::string();
}

const std::string& CImageFile::GetDateText() {
  DateText = Current >= 0 && Current < Count() ? FileDateText(Pictures[static_cast<size_t>(Current)]) : std::string();
  return DateText;
}

std::string FileDateText(const std::string& path) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0) return {};
  if (!(sx.stx_mask & STATX_MTIME)) return {};
  statx_timestamp when = sx.stx_mtime;
  if (sx.stx_mask & STATX_BTIME) {
    const statx_timestamp& birth = sx.stx_btime;
    if (birth.tv_sec < when.tv_sec || (birth.tv_sec == when.tv_sec && birth.tv_nsec < when.tv_nsec)) when = birth;
  }
  const auto seconds = static_cast<time_t>(when.tv_sec);
  std::tm local {};
  if (!localtime_r(&seconds, &local)) return {};
  char text[128];
  const size_t n = std::strftime(text, sizeof text, FilesStrings::kDatePattern, &local);
  return n == 0 ? std::string() : std::string(text, n);
}
