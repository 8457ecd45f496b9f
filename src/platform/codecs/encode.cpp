// Encoding a pixel block into a file with the encoder of a format.
#include "platform/codecs/codec_parts.h"

#include <QByteArray>

#include <cstring>

#include "platform/gif_encoder.h"
#include "platform/surface.h"

namespace codecs {

// The GIF encoder takes 32-bit pixels: narrower blocks are widened through their palette first.
bool EncodeGifBytes(const PixelBlock& block, bool alpha, std::vector<uint8_t>& bytes, std::string* why) {
  if (block.bitsPerPixel == 32) return EncodeGif(block, alpha, bytes, why);
  PixelBlockPtr wide = CreatePixelBlock(block.width, block.AbsHeight(), 32);
  if (!wide || !BlitBlock(block, *wide)) {
    SetWhy(why, "cannot convert the picture for GIF");
    return false;
  }
  // A block widened from a narrower depth has no meaningful alpha, hence false whatever the caller
  // passed.
  return EncodeGif(*wide, false, bytes, why);
}

}  // namespace codecs

using namespace codecs;

bool EncodePictureFile(const std::string& path, const std::string& codecId, const PixelBlock& block, bool hasAlpha,
                       std::string* why) {
  return EncodePictureFile(path, codecId, block, hasAlpha, OutputMetadata{}, why);
}

bool EncodePictureFile(const std::string& path, const std::string& codecId, const PixelBlock& block, bool hasAlpha,
                       const OutputMetadata& metadata, std::string* why) {
  WritePlace place;
  place.name = path;
  return EncodePictureFile(place, codecId, block, hasAlpha, metadata, why);
}

bool EncodePictureFile(WritePlace& place, const std::string& codecId, const PixelBlock& block, bool hasAlpha,
                       const OutputMetadata& metadata, std::string* why) {
  // The date taken goes on the file before it has a name: whatever name it gets, it is whole.
  const auto finish = [&metadata](int fd) {
    if (metadata.dateAsMtime) SetModificationTime(fd, metadata.source);
  };
  const FormatRow* entry = RowForCodec(codecId);
  if (!entry || !entry->writable) {
    SetWhy(why, "no encoder " + codecId);
    return false;
  }
  if (!block.bits || block.width <= 0 || block.height == 0) {
    SetWhy(why, "no picture");
    return false;
  }
  const bool alpha = hasAlpha && block.bitsPerPixel == 32;

  // The whole file is encoded in memory first (output pictures are frame-sized), so that nothing
  // touches the disk unless the encoder succeeded.
  QByteArray bytes;
  if (entry->format == ImageFormat::JPEG) {
    if (!EncodeJpeg(block, bytes, why)) return false;
  } else if (entry->format == ImageFormat::PNG) {
    if (!EncodePng(block, alpha, bytes, why)) return false;
  } else if (entry->format == ImageFormat::GIF) {
    std::vector<uint8_t> gif;
    if (!EncodeGifBytes(block, alpha, gif, why)) return false;
    return WriteAtomically(place, reinterpret_cast<const char*>(gif.data()), gif.size(), why, finish);
  } else if (!EncodeWithQt(*entry, block, alpha, bytes, why)) {
    return false;
  }
  std::vector<uint8_t> tagged;
  if (!EmbedMetadata(entry->format, metadata, reinterpret_cast<const uint8_t*>(bytes.constData()),
                     static_cast<size_t>(bytes.size()), tagged, why))
    return false;
  // A source without a date taken leaves the time as it is.
  if (!tagged.empty())
    return WriteAtomically(place, reinterpret_cast<const char*>(tagged.data()), tagged.size(), why, finish);
  return WriteAtomically(place, bytes.constData(), static_cast<size_t>(bytes.size()), why, finish);
}
