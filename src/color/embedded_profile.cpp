// The ICC profile embedded in a picture file, found by the format registry and opened with the
// colour service.
#include "color/embedded_profile.h"

#include "platform/codecs.h"

std::optional<ColourProfile> ReadEmbeddedProfile(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadPictureProfile(path);
  if (bytes.empty()) return std::nullopt;
  return ColourProfile::OpenFromMemory(bytes.data(), bytes.size());
}
