// Reading and writing raster images through the image codec service.
#include <string>
#include <utility>

#include "image/image_ex.h"
#include "platform/codec_service.h"
#include "platform/codecs.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The text from the last dot of the path's last component, dot included; empty without a dot.
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return std::string();
  return path.substr(dot);
}

// First encoder, in the service's order, with a pattern whose extension equals ext ignoring case.
const CodecDescriptor* EncoderFor(const std::string& ext) {
  if (ext.empty()) return nullptr;
  for (const CodecDescriptor& encoder : ImageEncoders()) {
    size_t start = 0;
    while (start <= encoder.patterns.size()) {
      size_t end = encoder.patterns.find(';', start);
      if (end == std::string::npos) end = encoder.patterns.size();
      const std::string pattern = encoder.patterns.substr(start, end - start);
      const size_t dot = pattern.find_last_of('.');
      if (dot != std::string::npos && SameIgnoringCase(pattern.substr(dot), ext)) return &encoder;
      start = end + 1;
    }
  }
  return nullptr;
}

}  // namespace

bool CImageEx::Load(const std::string& path, int sizeHint, LoadInfo* info) {
  Release();
  if (info) *info = LoadInfo{};
  if (!StartCodecService()) return false;
  DecodedPicture picture;
  if (!DecodePictureFile(path, sizeHint, picture)) return false;
  const bool alpha = picture.hasAlpha;
  Attach(std::move(picture.block));
  if (IsNull()) return false;
  SetHasAlpha(alpha);
  if (info) {
    info->width = picture.fullWidth;
    info->height = picture.fullHeight;
    info->bitsPerPixel = GetBPP();
  }
  return true;
}

bool CImageEx::Save(const std::string& path) const {
  if (IsNull()) return false;
  if (!StartCodecService()) return false;
  const CodecDescriptor* encoder = EncoderFor(Extension(path));
  if (!encoder) return false;
  return EncodePictureFile(path, encoder->codecId, *Block(), HasAlpha());
}
