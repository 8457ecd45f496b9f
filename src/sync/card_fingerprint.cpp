// Settings and file fingerprints for card syncing.
#include "sync/card_fingerprint.h"

#include "output/panel.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

bool SettingChangesOutput(const char* key) {
  // Whole keys are compared, so a longer key that merely begins with one of these still counts.
  for (const char* k : {"SaveDir", "Display", "Mode", "Switch", "Interval", "XY", "WH", "Language", "CardDir"})
    if (std::strcmp(key, k) == 0) return false;
  return true;
}

std::string SettingsFingerprint(const Settings& s, int look, const std::string& captionText,
                                const std::string& captionMemo) {
  // Both visibility flags go in ahead of the loop, which drops the fields of a hidden overlay;
  // showing or hiding one therefore always changes the fingerprint.
  std::string text = "look=" + std::to_string(look) + "\nTextVisible=" + std::to_string(s.TextVisible) +
                     "\nMemoVisible=" + std::to_string(s.MemoVisible) + "\n";
  for (const SettingField& f : kSettingsFields) {
    if (!SettingChangesOutput(f.key)) continue;
    // The key's prefix alone ties a field to its overlay: a field whose key starts with "Text" or
    // "Memo" is left out while that overlay is hidden.
    const bool text_ = std::strncmp(f.key, "Text", 4) == 0, memo = std::strncmp(f.key, "Memo", 4) == 0;
    if ((text_ && !s.TextVisible) || (memo && !s.MemoVisible)) continue;
    std::string value;
    switch (f.kind) {
      case SettingKind::String: value = s.*f.text; break;
      case SettingKind::Integer:
      case SettingKind::FontHeight: value = std::to_string(s.*f.number); break;
      case SettingKind::Boolean: value = s.*f.flag ? "1" : "0"; break;
    }
    // The drawn caption takes the place of the stored template, so two pictures under the same
    // settings differ here when their captions do.
    if (std::strcmp(f.key, "TextString") == 0) value = captionText;
    if (std::strcmp(f.key, "MemoString") == 0) value = captionMemo;
    // Lengths first, so that no two different records make one text.
    text += std::string(f.key) + "=" + std::to_string(value.size()) + ":" + value + "\n";
  }
  // A panel described by a file of the user's changes the pictures when the file does.
  if (!s.Panel.empty() && FindPanelPreset(s.Panel) == nullptr) {
    std::string panel;
    // An unreadable panel file counts as a fixed word, so the fingerprint changes once the file
    // can be read again.
    text += "PanelFile=" + (HashFile(s.Panel, panel) ? panel : std::string("unreadable")) + "\n";
  }
  // The first 32 hexadecimal digits keep 128 of the hash's 256 bits.
  return HashBytes(text).substr(0, 32);
}

// stat follows symbolic links, so the stamp describes the target; on failure the stamp keeps its
// defaults, with exists false.
FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.regular = S_ISREG(st.st_mode);
  stamp.size = st.st_size;
  // Widened before multiplying, since the nanosecond count needs 64 bits.
  stamp.time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

// Reads in pieces of 1 MiB, so memory use does not grow with the file. On failure hash is left as
// it was; a directory may open but then fails at the read.
bool HashFile(const std::string& path, std::string& hash) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  QCryptographicHash sha(QCryptographicHash::Sha256);
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is simply repeated; other errors end the loop and make the
    // result false.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    sha.addData(QByteArrayView(buffer.data(), n));
  }
  ::close(fd);
  if (ok) hash = sha.result().toHex().toStdString();
  return ok;
}

std::string HashBytes(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}
