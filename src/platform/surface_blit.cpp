// 1:1 copies between pixel blocks with format conversion.
#include <cstring>

#include "platform/surface.h"

namespace {

// Reads pixel x of a row as 0x00RRGGBB.
inline uint32_t ReadPixel(const PixelBlock& b, const uint8_t* row, int x) {
  switch (b.bitsPerPixel) {
    // Pixels run from the top bit down: x = 10 is in byte 1 at shift 7 - 2 = 5.
    case 1: return b.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    // Two pixels share a byte, the even one in the high half: x = 3 takes the low four bits of
    // row[1].
    case 4: return b.palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
    case 8: return b.palette[row[x]];
    case 16: {
      const uint32_t w = row[2 * x] | (row[2 * x + 1] << 8);
      const uint32_t r5 = (w >> 10) & 31, g5 = (w >> 5) & 31, b5 = w & 31;
      // The top bits are repeated below so the range ends stay exact: 31 gives 248 | 7 = 255 and 0
      // stays 0.
      const uint32_t r = (r5 << 3) | (r5 >> 2), g = (g5 << 3) | (g5 >> 2), bl = (b5 << 3) | (b5 >> 2);
      return (r << 16) | (g << 8) | bl;
    }
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v & 0x00FFFFFFu;
    }
  }
}

}  // namespace

bool BlitBlock(const PixelBlock& src, PixelBlock& dst) {
  if (!src.bits || !dst.bits) return false;
  if (dst.bitsPerPixel != 24 && dst.bitsPerPixel != 32) return false;
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.AbsHeight() < dst.AbsHeight() ? src.AbsHeight() : dst.AbsHeight();
  // Copying whole words is the one path that keeps the source's fourth byte; the others go through
  // ReadPixel.
  const bool wordCopy = src.bitsPerPixel == 32 && dst.bitsPerPixel == 32;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = dst.Row(y);
    if (wordCopy) {
      std::memcpy(d, s, static_cast<size_t>(w) * 4);
      continue;
    }
    if (dst.bitsPerPixel == 32) {
      for (int x = 0; x < w; ++x) {
        const uint32_t v = ReadPixel(src, s, x);
        // Copied with memcpy because d is a byte pointer; the three-byte branch below writes the
        // low byte, blue, first.
        std::memcpy(d + 4 * x, &v, 4);
      }
    } else {
      for (int x = 0; x < w; ++x) {
        const uint32_t v = ReadPixel(src, s, x);
        d[3 * x] = static_cast<uint8_t>(v);
        d[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        d[3 * x + 2] = static_cast<uint8_t>(v >> 16);
      }
    }
  }
  return true;
}
