// The font description: built from the settings, turned back into style bits, shown as a text.
#include <cstdio>
#include <string>
#include <vector>

#include "overlay/overlay.h"
#include "overlay/overlay_strings.h"

namespace {

// The byte length of the first maxChars code points; continuation bytes never start a character,
// so malformed text is still cut between bytes that belong together.
size_t PrefixOfCodePoints(const std::string& text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    if (chars == maxChars) return i;
    ++chars;
  }
  return text.size();
}

}  // namespace

FontDesc FontDescFromSettings(const std::string& face, int size, int style) {
  FontDesc font;
  font.height = size;
  font.weight = (style & kStyleBold) ? 700 : 400;
  font.italic = (style & kStyleItalic) != 0;
  font.underline = (style & kStyleUnderline) != 0;
  font.strikeOut = (style & kStyleStrikeOut) != 0;
  font.faceName = face.substr(0, PrefixOfCodePoints(face, 31));
  return font;
}

int StyleBitsFromFontDesc(const FontDesc& font) {
  return (font.weight > 500 ? kStyleBold : 0) | (font.italic ? kStyleItalic : 0) |
         (font.underline ? kStyleUnderline : 0) | (font.strikeOut ? kStyleStrikeOut : 0);
}

std::string FormatFontDescription(const FontDesc& font, int dpi) {
  // A screen that reports no resolution would divide by zero; such screens are 96 dpi.
  if (dpi <= 0) dpi = 96;
  const long long points = ((static_cast<long long>(dpi) >> 1) - static_cast<long long>(font.height) * 72) / dpi;
  const std::string regularText = Translated(kOverlayContext, kFontStyleRegular);
  const std::string boldText = Translated(kOverlayContext, kFontStyleBold);
  const std::string italicText = Translated(kOverlayContext, kFontStyleItalic);
  const char* regular = (font.weight == 400 && !font.italic) ? regularText.c_str() : "";
  const char* bold = font.weight == 700 ? boldText.c_str() : "";
  const char* italic = font.italic ? italicText.c_str() : "";
  const int points32 = static_cast<int>(points);
  const int length = std::snprintf(nullptr, 0, kFontDescriptionFormat, font.faceName.c_str(), regular, bold, italic,
                                   points32);
  if (length <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::snprintf(buffer.data(), buffer.size(), kFontDescriptionFormat, font.faceName.c_str(), regular, bold, italic,
                points32);
  return std::string(buffer.data(), static_cast<size_t>(length));
}
