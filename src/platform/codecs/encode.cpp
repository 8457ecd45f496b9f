// Encoding a pixel block into a file with the encoder of a format.
#include "platform/codecs/codec_parts.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstring>

#include "platform/gif_encoder.h"
#include "platform/surface.h"

namespace codecs {

QImage ImageFromBlock(const PixelBlock& b, bool alpha) {
  const int w = b.width, h = b.AbsHeight();
  QImage img;
  switch (b.bitsPerPixel) {
    case 32: {
      img = QImage(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      if (img.isNull()) return img;
      for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(b.Row(y));
        auto* d = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) d[x] = alpha ? s[x] : (s[x] | 0xFF000000u);
      }
      return img;
    }
    case 24:
      img = QImage(w, h, QImage::Format_BGR888);
      if (img.isNull()) return img;
      for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), b.Row(y), static_cast<size_t>(w) * 3);
      return img;
    case 16:
      img = QImage(w, h, QImage::Format_RGB555);
      if (img.isNull()) return img;
      for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), b.Row(y), static_cast<size_t>(w) * 2);
      return img;
    case 8:
    case 4:
    case 1: {
      const int all = 1 << b.bitsPerPixel;
      const int entries = b.paletteSize > 0 && b.paletteSize < all ? b.paletteSize : all;
      img = QImage(w, h, b.bitsPerPixel == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
      if (img.isNull()) return img;
      QList<QRgb> table(entries);
      for (int i = 0; i < entries; ++i) table[i] = 0xFF000000u | b.palette[i];
      img.setColorTable(table);
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = b.Row(y);
        uint8_t* d = img.scanLine(y);
        if (b.bitsPerPixel == 8) std::memcpy(d, s, static_cast<size_t>(w));
        else if (b.bitsPerPixel == 1) std::memcpy(d, s, (static_cast<size_t>(w) + 7) / 8);
        else for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
      }
      return img;
    }
    default:
      return img;
  }
}

// The GIF encoder takes 32-bit pixels: narrower blocks are widened through their palette first.
bool EncodeGifBytes(const PixelBlock& block, bool alpha, std::vector<uint8_t>& bytes, std::string* why) {
  if (block.bitsPerPixel == 32) return EncodeGif(block, alpha, bytes, why);
  PixelBlockPtr wide = CreatePixelBlock(block.width, block.AbsHeight(), 32);
  if (!wide || !BlitBlock(block, *wide)) {
    SetWhy(why, "cannot convert the picture for GIF");
    return false;
  }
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
  } else {
    const QImage img = ImageFromBlock(block, alpha);
    if (img.isNull()) {
      SetWhy(why, "out of memory");
      return false;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, entry->qtWrite);
    if (!writer.write(img)) {
      SetWhy(why, "encoder: " + writer.errorString().toStdString());
      return false;
    }
  }
  if (!EmbedMetadata(entry->format, metadata, bytes, why)) return false;
  // A source without a date taken leaves the time as it is.
  return WriteAtomically(place, bytes.constData(), static_cast<size_t>(bytes.size()), why, finish);
}
