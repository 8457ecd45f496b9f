// Composition of the picture information text from the loaded picture's facts.
#include "files/info_text.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "files/files_strings.h"
#include "base/text_util.h"

namespace {

// printf-style formatting into a string of whatever length the arguments need.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the copy for the writing pass is taken before it.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  // A length of 0, or the negative result of a formatting error, leaves out empty.
  if (n > 0) {
    // The count leaves out the terminator that vsnprintf writes, so the buffer is one byte larger
    // and is cut back afterwards: "%d x %d" with 640 and 480 measures 9, grows to 10 and ends at
    // 9.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace

std::string FormatName(std::string_view extension) {
  if (extension.size() < 2 || extension[0] != '.') return {};
  switch (FoldAscii(extension[1])) {
    case 'a': return "AVIF";
    case 'b': return "BMP";
    case 'g': return "GIF";
    case 'h': return "HEIF";
    // The second letter decides here as well: ".jxl" gives JPEG XL, while ".jpg" and a bare ".j"
    // give JPEG.
    case 'j': return FoldAscii(extension.size() > 2 ? extension[2] : 0) == 'x' ? "JPEG XL" : "JPEG";
    case 'p': return "PNG";
    case 't': return "TIFF";
    default: return {};
  }
}

std::string DateTakenText(const PictureMetadata& metadata) {
  const std::optional<DateFields> f = ParseExifDate(metadata.dateTimeOriginal);
  if (!f) return {};
  const std::tm tm = CalendarTime(*f);
  char text[128];
  // strftime returns 0 when the text does not fit and leaves the buffer undefined; taking the
  // length from its result turns that into an empty string.
  const size_t n = std::strftime(text, sizeof text, FilesStrings::kDatePattern, &tm);
  return std::string(text, n);
}

std::string FormatLine(std::string_view formatName, int bits) {
  // A string_view need not end in a terminator, which %s relies on, hence the copy.
  const std::string name(formatName);
  return Printf(FilesStrings::kFormatLine, name.c_str(), bits);
}

std::string ColourLine(bool indexed, bool embeddedProfile) {
  return Printf(FilesStrings::kColourLine, indexed ? Translated(FilesStrings::kContext, FilesStrings::kIndexed).c_str() : "",
                embeddedProfile ? Translated(FilesStrings::kContext, FilesStrings::kProfile).c_str() : FilesStrings::kSrgb);
}

std::string ComposeInfoText(const std::string& path, int bits, bool indexed, bool embeddedProfile,
                            int width, int height, const std::string& date, bool dateTaken) {
  const std::string name = BaseNameOf(path);
  const std::string format = FormatLine(FormatName(ExtensionOf(path)), bits);
  const std::string colour = ColourLine(indexed, embeddedProfile);
  // The translated layout is itself the format string, so a translation must take three strings,
  // two ints and a string in this order; the format attribute cannot check a text chosen at run
  // time.
  return Printf(Translated(FilesStrings::kContext, dateTaken ? FilesStrings::kInfoLayoutTaken : FilesStrings::kInfoLayout).c_str(), name.c_str(), format.c_str(), colour.c_str(), width, height, date.c_str());
}

std::vector<std::pair<std::string, std::string>> InfoFields(const std::string& path, int bits, bool indexed,
                                                            bool embeddedProfile, int width, int height,
                                                            const std::string& date, bool dateTaken) {
  using namespace FilesStrings;
  std::string colour = ColourLine(indexed, embeddedProfile);
  if (!colour.empty() && colour[0] == ' ') colour.erase(0, 1);  // no "インデックス" before it
  // Format and colour come from the helpers that ComposeInfoText uses, so both views agree. An
  // empty date still gets its pair.
  return {{Translated(kContext, kLabelPath), path},
          {Translated(kContext, kLabelName), BaseNameOf(path)},
          {Translated(kContext, kLabelFormat), FormatLine(FormatName(ExtensionOf(path)), bits)},
          {Translated(kContext, kLabelColour), colour},
          {Translated(kContext, kLabelSize), Printf("%d x %d", width, height)},
          {Translated(kContext, dateTaken ? kLabelDateTaken : kLabelDate), date}};
}
