// FAT-safe file names and their case-blind keys.
#include "sync/card_names.h"

#include <QString>

#include <cstdint>
#include <cstring>

#include "base/text_util.h"

namespace {

// The length of the UTF-8 sequence at s[i] (1-4), or 0 when the bytes there are not one.
size_t SequenceLength(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  size_t n = 0;
  uint32_t code = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) n = 2, code = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, code = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, code = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not characters.
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

bool Forbidden(unsigned char c) { return c < 0x20 || c == 0x7F || std::strchr(":?*\"<>|\\/", c) != nullptr; }

// The names Windows keeps for devices, with or without an extension; a frame's card is often
// read there too.
bool DeviceName(const std::string& stem) {
  const std::string s = ToLowerAscii(stem.substr(0, stem.find('.')));
  for (const char* d : {"con", "prn", "aux", "nul"})
    if (s == d) return true;
  return s.size() == 4 && (s.compare(0, 3, "com") == 0 || s.compare(0, 3, "lpt") == 0) && s[3] >= '1' && s[3] <= '9';
}

// text with forbidden characters and broken bytes replaced by '_'.
std::string Cleaned(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SequenceLength(text, i);
    if (n == 0 || (n == 1 && Forbidden(static_cast<unsigned char>(text[i])))) {
      out += '_';
      ++i;
      continue;
    }
    out.append(text, i, n);
    i += n;
  }
  return out;
}

}  // namespace

size_t Utf16Units(const std::string& text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SequenceLength(text, i);
    units += n == 4 ? 2 : 1;
    i += n == 0 ? 1 : n;
  }
  return units;
}

std::string CardSafeName(const std::string& base, const std::string& suffix, const std::string& ext) {
  const std::string tail = Cleaned(suffix) + Cleaned(ext);
  std::string stem = Cleaned(base);
  const auto trim = [&stem] {
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
  };
  trim();
  if (stem.empty() || DeviceName(stem)) stem += '_';
  // Shortened by whole characters from the end until the name fits.
  const size_t room = kMaxCardNameUnits > Utf16Units(tail) ? kMaxCardNameUnits - Utf16Units(tail) : 1;
  while (Utf16Units(stem) > room) {
    size_t last = stem.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(stem[last]) & 0xC0) == 0x80) --last;
    stem.erase(last);
    trim();
  }
  if (stem.empty()) stem.assign(1, '_');
  std::string name = stem + tail;
  // A tail that ends in dots or spaces (an odd extension) is cut the same way.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return name;
}

std::string CardNameKey(const std::string& name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().normalized(QString::NormalizationForm_C).toStdString();
}

bool IsCardSafeName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  const size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) return CardSafeName(name, "", "") == name;
  return CardSafeName(name.substr(0, dot), "", name.substr(dot)) == name;
}
