// Decoding through Qt's image plugins into pixel blocks of the stored depth.
#include "platform/codecs/codec_parts.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace codecs {

namespace {

// Reads each pixel as a 32-bit word with alpha in the top byte, so the caller must have converted
// the image to ARGB32 first. It returns at the first pixel below 255; only an opaque picture is
// read to the end.
bool AnyTranslucent(const QImage& img) {
  for (int y = 0; y < img.height(); ++y) {
    const auto* p = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((p[x] >> 24) != 0xFF) return true;
  }
  return false;
}

// The RGB picture of a palette file back as indices into its colour map (4 or 8 bits); null when
// some pixel is not in the map.
PixelBlockPtr IndexedFromColourMap(const QImage& source, const std::vector<uint32_t>& map) {
  // RGB32 gives one 32-bit word per pixel whatever the source format; its filler top byte is
  // masked off before the lookup.
  const QImage img = source.convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  // A map of 16 colours packs two pixels to a byte; one of 17 already needs a byte for each.
  const int bits = map.size() <= 16 ? 4 : 8;
  PixelBlockPtr block = NewBlock(w, h, bits);
  if (!block || img.isNull()) return nullptr;
  for (size_t i = 0; i < map.size(); ++i) block->palette[i] = map[i];
  // No masked pixel can equal this start value, since its top byte is set, so the first pixel
  // always goes through the search.
  uint32_t lastColour = 0xFFFFFFFFu;
  uint8_t lastIndex = 0;
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    uint8_t* d = block->Row(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t colour = s[x] & 0x00FFFFFFu;
      if (colour != lastColour) {
        // The search is linear and runs only when the colour changes along the scan. Where the map
        // lists a colour twice, the lower index wins.
        const auto it = std::find(map.begin(), map.end(), colour);
        if (it == map.end()) return nullptr;
        lastColour = colour;
        lastIndex = static_cast<uint8_t>(it - map.begin());
      }
      // In 4 bits the even column takes the high half of the byte and the odd column the low half.
      // The OR needs the new block's bytes to start at zero.
      if (bits == 8) d[x] = lastIndex;
      else d[x >> 1] |= (x & 1) ? lastIndex : static_cast<uint8_t>(lastIndex << 4);
    }
  }
  return block;
}

// Block palettes hold 0x00RRGGBB, so the 0xFF alpha that Qt puts on top of each entry is masked
// off.
void CopyPalette(const QImage& img, PixelBlock& b) {
  const QList<QRgb> table = img.colorTable();
  for (qsizetype i = 0; i < table.size() && i < 256; ++i) b.palette[i] = table[i] & 0x00FFFFFFu;
}

// Picks the block's depth from the image's format and, for true colour, from the depth the file
// stored. Every failure inside the switch leaves the block null and is reported once after it; the
// output is touched only on success.
bool BlockFromImage(QImage img, const StoredLayout& layout, DecodedPicture& out, DecodeFailure* why) {
  const int w = img.width(), h = img.height();
  PixelBlockPtr block;
  bool alpha = false;
  switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
      // Blocks keep the leftmost pixel in the most significant bit, which is Format_Mono's order;
      // after this the rows can be copied as bytes.
      if (img.format() == QImage::Format_MonoLSB) img = img.convertToFormat(QImage::Format_Mono);
      block = NewBlock(w, h, 1);
      if (!block) break;
      CopyPalette(img, *block);
      // Only the bytes that hold pixels are copied, row by row, because Qt pads its scan lines: 10
      // pixels take 2 bytes of a 4-byte line.
      const size_t bytes = (static_cast<size_t>(w) + 7) / 8;
      for (int y = 0; y < h; ++y) std::memcpy(block->Row(y), img.constScanLine(y), bytes);
      break;
    }
    case QImage::Format_Indexed8: {
      // Qt widens 2- and 4-bit palettes to 8 bits; the smallest raster depth that holds them is 4.
      bool fits4 = layout.bits > 0 && layout.bits <= 4 && img.colorCount() <= 16;
      // The colour count does not bound the indices in the rows, so each one is checked: an index
      // of 16 or more would spill into the neighbouring pixel's half byte.
      for (int y = 0; fits4 && y < h; ++y) {
        const uint8_t* s = img.constScanLine(y);
        for (int x = 0; x < w; ++x)
          if (s[x] > 15) { fits4 = false; break; }
      }
      block = NewBlock(w, h, fits4 ? 4 : 8);
      if (!block) break;
      CopyPalette(img, *block);
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = img.constScanLine(y);
        uint8_t* d = block->Row(y);
        if (!fits4) {
          std::memcpy(d, s, static_cast<size_t>(w));
        } else {
          // Indices 10 and 3 in columns 2 and 3 become the byte 0xA3 at offset 1.
          for (int x = 0; x < w; ++x) d[x >> 1] |= (x & 1) ? s[x] : static_cast<uint8_t>(s[x] << 4);
        }
      }
      break;
    }
    // The grey sample is stored unchanged as the index, so the palette has to give entry i the
    // grey level i.
    case QImage::Format_Grayscale8: {
      block = NewBlock(w, h, 8);
      if (!block) break;
      SetGreyPalette(*block);
      for (int y = 0; y < h; ++y) std::memcpy(block->Row(y), img.constScanLine(y), static_cast<size_t>(w));
      break;
    }
    default: {
      // When a colour is missing from the map, the null result is not an error: the picture goes
      // on to the true-colour path below.
      if (!layout.tiffColourMap.empty() && !img.hasAlphaChannel()) {
        block = IndexedFromColourMap(img, layout.tiffColourMap);
        if (block) break;
      }
      alpha = img.hasAlphaChannel();
      img = img.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      if (img.isNull()) break;
      // A picture that only looks like it has alpha (CMYK read through RGBA, icons whose mask
      // hides nothing) is an opaque picture.
      if (alpha) alpha = AnyTranslucent(img);
      // The smaller depths have no room for alpha, so only opaque pictures take them. A 16-bit
      // file that is not 5-5-5 stays at 32 bits.
      int bits = 32;
      if (!alpha && layout.bits == 24) bits = 24;
      if (!alpha && layout.bits == 16 && layout.rgb555) bits = 16;
      block = NewBlock(w, h, bits);
      if (!block) break;
      for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        uint8_t* d = block->Row(y);
        for (int x = 0; x < w; ++x) {
          const uint32_t v = s[x];
          if (bits == 32) {
            // An opaque block carries 0 in the fourth byte, not the 0xFF that Qt writes there.
            const uint32_t a = alpha ? (v & 0xFF000000u) : 0;
            reinterpret_cast<uint32_t*>(d)[x] = (v & 0x00FFFFFFu) | a;
          } else if (bits == 24) {
            d[3 * x] = static_cast<uint8_t>(v);
            d[3 * x + 1] = static_cast<uint8_t>(v >> 8);
            d[3 * x + 2] = static_cast<uint8_t>(v >> 16);
          } else {
            // Keeps the top five bits of each channel: 0xFF8040 gives 31, 16 and 8, packed as
            // 0x7E08 and stored low byte first.
            const uint32_t p = ((v >> 9) & 0x7C00) | ((v >> 6) & 0x03E0) | ((v >> 3) & 0x001F);
            d[2 * x] = static_cast<uint8_t>(p);
            d[2 * x + 1] = static_cast<uint8_t>(p >> 8);
          }
        }
      }
      break;
    }
  }
  if (!block) {
    TooLarge(why, "out of memory");
    return false;
  }
  out.block = std::move(block);
  out.hasAlpha = alpha;
  out.fullWidth = w;
  out.fullHeight = h;
  return true;
}

}  // namespace

bool DecodeWithQtPlugin(const FormatRow& row, const uint8_t* data, size_t size, DecodedPicture& out, DecodeFailure* why) {
  // The stored depth is taken from the file's own bytes, because Qt's image may have been widened
  // by the time it is read.
  const StoredLayout layout = row.layout ? row.layout(data, size) : StoredLayout{};
  // The registry chose the format; only its plugin is asked, whatever the others would claim.
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // The byte array only wraps the caller's memory without copying it, so that memory must stay
  // valid until the read is done.
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, row.qtRead);
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(true);
  if (!reader.canRead()) {
    SetWhy(why, std::string(row.description) + ": not a picture its decoder reads");
    return false;
  }
  // Checked before reading, so that an oversized picture is refused before its pixels are decoded.
  // A plugin that cannot tell the size gives an invalid one and passes on to the check after the
  // read.
  const QSize declared = reader.size();
  if (declared.isValid() && !PictureSizeAllowed(declared.width(), declared.height())) {
    TooLarge(why);
    return false;
  }
  QImage img;
  if (!reader.read(&img) || img.isNull()) {
    SetWhy(why, reader.errorString().toStdString());
    return false;
  }
  // Repeated on the real image, which covers plugins that declared no size or a different one.
  if (!PictureSizeAllowed(img.width(), img.height())) {
    TooLarge(why);
    return false;
  }
  if (!BlockFromImage(std::move(img), layout, out, why)) return false;
  out.truncated = layout.truncated;
  return true;
}

}  // namespace codecs
