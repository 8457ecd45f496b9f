// EXIF orientation: reading the tag of an APP1 segment and turning a decoded block upright.
#include "platform/codecs/codec_parts.h"

#include <cerrno>
#include <cstring>

namespace codecs {

int ExifOrientation(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const size_t n = size - 6;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
  else return 1;
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? (tiff[at] | (tiff[at + 1] << 8)) : ((tiff[at] << 8) | tiff[at + 1]);
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
  };
  if (u16(2) != 42) return 1;
  const size_t ifd = u32(4);
  if (ifd > n || n - ifd < 2) return 1;
  const uint32_t count = u16(ifd);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + size_t(i) * 12;
    if (entry + 12 > n) return 1;
    if (u16(entry) != 0x0112) continue;
    // SHORT, one value, held in the entry itself.
    if (u16(entry + 2) != 3 || u32(entry + 4) < 1) return 1;
    const uint32_t value = u16(entry + 8);
    return (value >= 1 && value <= 8) ? static_cast<int>(value) : 1;
  }
  return 1;
}

// The picture turned by an EXIF orientation (2-8); blocks of 8, 24 or 32 bits. Null when memory
// is lacking; the source is unchanged.
PixelBlockPtr Orient(const PixelBlock& src, int orientation) {
  const int w = src.width, h = src.AbsHeight();
  const bool swap = orientation >= 5;
  PixelBlockPtr dst = NewBlock(swap ? h : w, swap ? w : h, src.bitsPerPixel);
  if (!dst) return nullptr;
  dst->palette = src.palette;
  const int bpp = BytesPerPixel(src);
  const int dw = dst->width, dh = dst->AbsHeight();
  for (int y = 0; y < dh; ++y) {
    uint8_t* out = dst->Row(y);
    for (int x = 0; x < dw; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(out + x * bpp, src.Row(sy) + sx * bpp, bpp);
    }
  }
  return dst;
}

}  // namespace codecs
