// Encoding through Qt's image plugins (BMP, TIFF, WebP), built into the module vellora-qtimage.so.
#include "platform/codecs/codec_parts.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstring>

namespace codecs {

// Returns a null image when Qt cannot allocate it or the depth is none of those listed. The alpha
// flag matters only at 32 bits.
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
        // Opaque blocks may hold 0 in the fourth byte, while RGB32 expects 0xFF there.
        for (int x = 0; x < w; ++x) d[x] = alpha ? s[x] : (s[x] | 0xFF000000u);
      }
      return img;
    }
    // BGR888 has the block's own byte order, so no channel swap is needed. Rows are copied one at
    // a time because the two strides may differ.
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
      // A 4-bit block with a paletteSize of 6 gets a table of 6 colours; with 0, or with 16 and
      // more, it gets all 16.
      const int entries = b.paletteSize > 0 && b.paletteSize < all ? b.paletteSize : all;
      // QImage has no 4-bit format, so such blocks are unpacked below to one index per byte, high
      // half first.
      img = QImage(w, h, b.bitsPerPixel == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
      if (img.isNull()) return img;
      QList<QRgb> table(entries);
      // The block's entries have an empty top byte, which Qt would take as fully transparent.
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

// Goes through a temporary QImage and lets the plugin named by the row write into the caller's
// byte array through the buffer. A null image from an unlisted depth is reported as out of memory
// too.
bool EncodeWithQtPlugin(const FormatRow& row, const PixelBlock& block, bool alpha, QByteArray& bytes, std::string* why) {
  const QImage img = ImageFromBlock(block, alpha);
  if (img.isNull()) {
    SetWhy(why, "out of memory");
    return false;
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, row.qtWrite);
  if (!writer.write(img)) {
    SetWhy(why, "encoder: " + writer.errorString().toStdString());
    return false;
  }
  return true;
}

}  // namespace codecs
