// Case-insensitive comparison of paths and extensions, and splitting of paths.
#include "base/text_util.h"

// The first byte that differs after folding decides. Bytes compare as unsigned, so UTF-8 bytes
// from 0x80 up sort after ASCII on every platform. When one text is the start of the other, the
// shorter comes first: "ab" sorts before "ABC".
int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

std::string FileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string ExtensionOf(std::string_view path) {
  const std::string name = FileNameOf(path);
  // Only the last component is searched, so a dot in a folder name does not count: "a.b/c" has no
  // extension, while "a.tar.gz" gives ".gz".
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string BaseNameOf(std::string_view path) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool TruncateCharacters(std::string& text, size_t limit) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes belong to the character before them.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The count is compared before it goes up, so the cut falls on the first byte of character
    // limit + 1. With limit 2, "abc" is cut at i = 2, and "ab" returns false untouched.
    if (characters++ == limit) {
      text.resize(i);
      return true;
    }
  }
  return false;
}
