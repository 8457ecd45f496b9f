// Writing and reading the card manifest's text.
#include "sync/card_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sync/card_names.h"

namespace {

// ParseManifest compares the start of the text with this line, so changing it makes existing
// manifests report unknownFormat. Both heading lines begin with '#', which the parser skips.
constexpr const char* kHeader = "# Vellora card manifest 1";
constexpr const char* kColumns =
    "# picture\tname\tsource\tsource size\tsource time\tsource sha256\tsettings\tdate taken\tsize\ttime\tsha256";
// Counts the leading "picture" tag too; it must agree with the columns above, FormatManifestLine
// and the indices in ParseEntry.
constexpr size_t kFields = 11;

// The result holds no raw tab or line break, so a line can be split at those before its fields are
// decoded. Backslashes are doubled so that a name containing a literal \t does not come back as a
// tab.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// The inverse of Escaped. A lone backslash at the end or an unknown escape fails, and out then
// holds only the part decoded so far.
bool Unescaped(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

bool Number(const std::string& text, int64_t& value) {
  // 20 characters are enough for the longest 64-bit value, -9223372036854775808.
  if (text.empty() || text.size() > 20) return false;
  char* end = nullptr;
  // strtoll reports overflow only through errno and never clears it, so an older error would
  // otherwise reject a good number.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0) return false;
  value = v;
  return true;
}

// Only lower-case digits pass, the form in which HashFile and HashBytes write them.
bool Hash(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool ParseEntry(const std::string& line, ManifestEntry& e) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // Two tabs in a row give an empty field, so later fields keep their positions.
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (f.size() != kFields || f[0] != "picture") return false;
  // Checks run in column order and fill e as they go; the comma expressions store a field and then
  // test the next. After a failure e is partly filled and has to be discarded.
  return Unescaped(f[1], e.name) && IsCardSafeName(e.name) && Unescaped(f[2], e.source) && !e.source.empty() &&
         e.source[0] == '/' && Number(f[3], e.sourceSize) && e.sourceSize >= 0 && Number(f[4], e.sourceTime) &&
         Hash(f[5]) && (e.sourceHash = f[5], !f[6].empty()) && (e.settings = f[6], Number(f[7], e.dateTaken)) &&
         Number(f[8], e.outputSize) && e.outputSize >= 0 && Number(f[9], e.outputTime) && Hash(f[10]) &&
         (e.outputHash = f[10], true);
}

}  // namespace

std::string FormatManifestLine(const ManifestEntry& e) {
  return "picture\t" + Escaped(e.name) + "\t" + Escaped(e.source) + "\t" + std::to_string(e.sourceSize) + "\t" +
         std::to_string(e.sourceTime) + "\t" + e.sourceHash + "\t" + Escaped(e.settings) + "\t" +
         std::to_string(e.dateTaken) + "\t" + std::to_string(e.outputSize) + "\t" + std::to_string(e.outputTime) +
         "\t" + e.outputHash + "\n";
}

std::string FormatManifest(const Manifest& manifest) {
  std::string text = std::string(kHeader) + "\n" + kColumns + "\n";
  for (const ManifestEntry& e : manifest.entries) text += FormatManifestLine(e);
  return text;
}

bool AppendManifestLine(const std::string& path, const ManifestEntry& entry, std::string* why) {
  const std::string line = FormatManifestLine(entry);
  // Without O_CREAT the manifest must already exist; O_APPEND puts each write at the file's
  // current end.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  bool ok = fd >= 0;
  size_t done = 0;
  // write may accept only part of the line, so the rest is offered again from done; a return of 0
  // counts as failure rather than looping forever.
  while (ok && done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fdatasync(fd) == 0;
  // Kept before close, which may overwrite errno.
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!ok && why) *why = std::strerror(error != 0 ? error : EIO);
  return ok;
}

Manifest ParseManifest(const std::string& text, ManifestDamage* damage) {
  ManifestDamage found;
  Manifest manifest;
  // An unknown heading is only reported; the lines below are still parsed.
  found.unknownFormat = text.compare(0, std::char_traits<char>::length(kHeader), kHeader) != 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool cut = end == std::string::npos;  // a last line without its end may be cut short
    if (cut) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // An editor may have saved the file with CRLF endings. A carriage return belonging to a field
    // is escaped, so this one can only be part of the line's end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    ManifestEntry e;
    // An unfinished last line is refused even if it would parse, since an append may have been
    // interrupted there.
    if (cut || !ParseEntry(line, e)) {
      ++found.badLines;
      continue;
    }
    manifest.entries.push_back(std::move(e));
  }
  if (damage) *damage = found;
  return manifest;
}
