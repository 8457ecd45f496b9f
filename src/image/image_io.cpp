// Reading and writing raster images through the image codec service.
#include <string>
#include <utility>

#include "image/image_ex.h"
#include "platform/codec_service.h"
#include "platform/codecs.h"

namespace {

// The text from the last dot of the path's last component, dot included; empty without a dot.
std::string Extension(const std::string& path) {
  // The slash is found first so that a dot in a folder name is not taken for an extension:
  // "photos.v2/scan" gives nameStart 10 and dot 6, hence an empty result.
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return std::string();
  return path.substr(dot);
}

}  // namespace

// The image and info are both reset before any step can fail, so after a false return info holds
// no figures from an earlier load.
bool CImageEx::Load(const std::string& path, int sizeHint, LoadInfo* info) {
  Release();
  if (info) *info = LoadInfo{};
  if (!StartCodecService()) return false;
  DecodedPicture picture;
  if (!DecodePictureFile(path, sizeHint, picture)) return false;
  return Adopt(std::move(picture), info);
}

bool CImageEx::Adopt(DecodedPicture&& picture, LoadInfo* info) {
  Release();
  if (info) *info = LoadInfo{};
  const bool alpha = picture.hasAlpha;
  Attach(std::move(picture.block));
  // A picture that arrives without a block ends here, with info still at its reset values.
  if (IsNull()) return false;
  SetHasAlpha(alpha);
  if (info) {
    // The size reported is the picture's full size, which can differ from that of the attached
    // raster; the bit depth is the raster's own.
    info->width = picture.fullWidth;
    info->height = picture.fullHeight;
    info->bitsPerPixel = GetBPP();
    info->truncated = picture.truncated;
    info->reduction = picture.reduction;
    info->leadX = picture.leadX;
    info->leadY = picture.leadY;
  }
  return true;
}

bool CImageEx::Save(const std::string& path, std::string* why) const { return Save(path, OutputMetadata{}, why); }

bool CImageEx::Save(const std::string& path, const OutputMetadata& metadata, std::string* why) const {
  WritePlace place;
  place.name = path;
  return Save(place, metadata, why);
}

bool CImageEx::Save(WritePlace& place, const OutputMetadata& metadata, std::string* why) const {
  const std::string& path = place.name;
  // It returns false so that a check can report and leave in one statement; why may be null.
  const auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (IsNull()) return fail("no picture");
  if (!StartCodecService()) return fail("the image codec service is not running");
  const std::string ext = Extension(path);
  const CodecDescriptor* encoder = EncoderForExtension(ext);
  // An empty extension gets its own message, since there would be no format to name.
  if (!encoder) return fail(ext.empty() ? "no extension to choose the format" : "no encoder for " + ext + " files");
  return EncodePictureFile(place, encoder->codecId, *Block(), HasAlpha(), metadata, why);
}
