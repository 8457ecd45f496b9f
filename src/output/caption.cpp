// Captions from metadata: the placeholder values of a picture and their replacement in a text.
#include "output/caption.h"

#include <cstdio>
#include <string_view>

#include "base/text_util.h"
#include "output/settings.h"

// Fills the placeholder values of one picture and writes them into caption texts. The date values
// come together from the metadata or together from the file date, and stay empty when neither
// serves. One scanner does both expansion and detection, differing only in what it emits to, so
// the two agree on what counts as a placeholder.
CaptionValues CaptionValuesFor(const std::string& path, const PictureMetadata& metadata, const std::string& fileDate) {
  CaptionValues v;
  if (const std::optional<DateFields> taken = ParseExifDate(metadata.dateTimeOriginal)) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", taken->year, taken->month, taken->day);
    v.date = text;
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", taken->year, taken->month, taken->day, taken->hour,
                  taken->minute);
    v.dateTime = text;
    v.year = v.date.substr(0, 4);
  } else if (fileDate.size() >= 10) {
    // At least ten characters are present here, so both cuts below hold a full date and year.
    v.dateTime = fileDate;
    v.date = fileDate.substr(0, 10);
    v.year = fileDate.substr(0, 4);
  }
  v.name = BaseNameOf(path);
  std::string folder = FolderOf(path);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // Trailing slashes are gone by now, so "/photos/trip/" gives "trip", while "/" has become empty
  // and gives an empty name.
  const size_t slash = folder.find_last_of('/');
  v.folder = slash == std::string::npos ? folder : folder.substr(slash + 1);
  return v;
}

namespace {

// The value a placeholder name stands for, or null when it is none of ours.
const std::string* ValueOf(std::string_view name, const CaptionValues& v) {
  if (name == "date") return &v.date;
  if (name == "datetime") return &v.dateTime;
  if (name == "year") return &v.year;
  if (name == "name") return &v.name;
  if (name == "folder") return &v.folder;
  return nullptr;
}

// Walks text, handing each piece of output to emit; returns whether anything was replaced.
template <typename Emit>
bool Walk(const std::string& text, const CaptionValues* values, Emit emit) {
  static const CaptionValues kNone;
  // Detection passes no values; matching depends on the name alone, so empty ones serve.
  const CaptionValues& v = values ? *values : kNone;
  bool changed = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Doubled braces are tested before placeholders, so "{{date}}" comes out as the literal
    // "{date}".
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      emit(std::string_view(&text[i], 1));
      i += 2;
      changed = true;
      continue;
    }
    if (c == '{') {
      const size_t close = text.find('}', i + 1);
      if (close != std::string::npos) {
        // An unknown name emits only its opening brace and scanning resumes just after it, so
        // "{x{year}" still gets its year replaced.
        if (const std::string* value = ValueOf(std::string_view(text).substr(i + 1, close - i - 1), v)) {
          emit(std::string_view(*value));
          // Scanning continues behind the placeholder, so braces inside an inserted value are
          // never expanded.
          i = close + 1;
          changed = true;
          continue;
        }
      }
    }
    emit(std::string_view(&text[i], 1));
    ++i;
  }
  return changed;
}

}  // namespace

std::string ExpandCaption(const std::string& text, const CaptionValues& values) {
  std::string out;
  out.reserve(text.size());
  // Each placeholder may stand for hundreds of bytes: the filled-in caption keeps the bound of a
  // typed one. Four bytes per character are the most UTF-8 takes.
  constexpr size_t kEnough = kMaxOverlayText * 4;
  Walk(text, &values, [&out](std::string_view piece) {
    if (out.size() < kEnough) out.append(piece.substr(0, kEnough - out.size()));
  });
  TruncateCharacters(out, kMaxOverlayText);
  return out;
}

bool HasCaptionPlaceholders(const std::string& text) {
  if (text.find_first_of("{}") == std::string::npos) return false;
  return Walk(text, nullptr, [](std::string_view) {});
}
