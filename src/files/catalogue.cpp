// The codec catalogue: dialog filter texts and extension lists built from the codec service's decoders.
#include "files/catalogue.h"

#include "files/files_strings.h"
#include "platform/codec_service.h"
#include "platform/codecs.h"

namespace {

// "desc|patterns|" for every decoder kept by the filter, in the service's order.
template <typename Keep>
std::string DecoderEntries(const std::vector<CodecDescriptor>& decoders, Keep keep) {
  std::string text;
  for (const CodecDescriptor& d : decoders) {
    if (!keep(d)) continue;
    text += d.description + " (" + d.patterns + ")|" + d.patterns + "|";
  }
  return text;
}

}  // namespace

void BuildCatalogue(CodecCatalogue& catalogue, const std::function<void(const std::string&)>& messageBox) {
  catalogue = CodecCatalogue{};
  const std::string allPictures = Translated(FilesStrings::kContext, FilesStrings::kAllPictures);
  if (!StartCodecService()) {
    if (messageBox) messageBox(Translated(FilesStrings::kContext, FilesStrings::kCodecStartFailed));
    return;
  }
  const std::vector<CodecDescriptor>& decoders = ImageDecoders();

  std::string allPatterns;
  for (size_t i = 0; i < decoders.size(); ++i) {
    if (i > 0) allPatterns += ";";
    allPatterns += decoders[i].patterns;
  }
  catalogue.OpenFilter = allPictures + "|" + allPatterns + "|" +
                         DecoderEntries(decoders, [](const CodecDescriptor&) { return true; }) + "|";

  // The all-pictures patterns field: each extension from a pattern's first dot to the next ";" or "|".
  const std::string& open = catalogue.OpenFilter;
  const size_t fieldStart = open.find('|') + 1;
  const size_t fieldEnd = open.find('|', fieldStart);
  for (size_t i = fieldStart; i < fieldEnd; ++i) {
    if (open[i] != '.') continue;
    size_t j = i;
    while (j < fieldEnd && open[j] != ';') ++j;
    catalogue.ReadableExts.push_back(open.substr(i, j - i));
    // Skip to the next pattern so that a second dot inside one pattern starts nothing new.
    i = j;
  }

  // Formats that are only read (HEIF, AVIF) are not offered: no encoder could write them.
  const std::vector<CodecDescriptor>& encoders = ImageEncoders();
  const auto writable = [&encoders](const CodecDescriptor& d) {
    for (const CodecDescriptor& e : encoders)
      if (e.format == d.format) return true;
    return false;
  };
  catalogue.SaveFilter = DecoderEntries(decoders, [&writable](const CodecDescriptor& d) {
                           return d.format != ImageFormat::ICO && d.format != ImageFormat::EMF &&
                                  d.format != ImageFormat::WMF && (d.format == ImageFormat::Other || writable(d));
                         }) +
                         "|";

  // Every "|*." starts a patterns field: its first extension, in small letters, names the entry.
  const std::string& save = catalogue.SaveFilter;
  for (size_t i = 0; i + 2 < save.size(); ++i) {
    if (save[i] != '|' || save[i + 1] != '*' || save[i + 2] != '.') continue;
    std::string ext;
    for (size_t j = i + 2; j < save.size() && save[j] != ';' && save[j] != '|'; ++j) {
      const char c = save[j];
      ext += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    catalogue.SaveExts.push_back(ext);
  }
}

std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> entries;
  size_t start = 0;
  while (start < filter.size()) {
    const size_t descEnd = filter.find('|', start);
    // An empty description is the extra "|" that ends the text.
    if (descEnd == std::string::npos || descEnd == start) break;
    const size_t patternsEnd = filter.find('|', descEnd + 1);
    if (patternsEnd == std::string::npos) break;
    entries.emplace_back(filter.substr(start, descEnd - start), filter.substr(descEnd + 1, patternsEnd - descEnd - 1));
    start = patternsEnd + 1;
  }
  return entries;
}
