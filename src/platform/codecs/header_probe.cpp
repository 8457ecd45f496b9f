// Header probes: the depth and colour map a file stores, where Qt widens them.
#include "platform/codecs/codec_parts.h"

#include <algorithm>
#include <cstring>

namespace codecs {

namespace {

// Reads just enough of a BMP, PNG or TIFF header to fill a StoredLayout with the bits per pixel as
// stored, before any widening. ProbeLayout tells the formats apart by the signature in the first
// 70 bytes and handles BMP and PNG from those bytes alone; TIFF goes on to ProbeTiff, which
// follows offsets through the file. For BMP it also notes the 5-5-5 layout and rows missing at the
// end, for palette TIFFs the colour map. No errors are reported: on unknown or damaged input the
// layout comes back with whatever was set by then.
uint32_t Le16(const uint8_t* q) { return q[0] | (q[1] << 8); }
uint32_t Le32(const uint8_t* q) { return Le16(q) | (Le16(q + 2) << 16); }

}  // namespace

// Bits per sample times samples per pixel of the first directory of a classic or big TIFF, and
// the colour map of a palette picture.
StoredLayout TiffLayout(const uint8_t* h, size_t n) {
  StoredLayout layout;
  if (n < 16) return layout;
  const bool little = h[0] == 'I';
  auto u16 = [&](const uint8_t* q) -> uint32_t { return little ? Le16(q) : ((q[0] << 8) | q[1]); };
  auto u32 = [&](const uint8_t* q) -> uint32_t { return little ? Le32(q) : ((u16(q) << 16) | u16(q + 2)); };
  auto u64 = [&](const uint8_t* q) -> uint64_t {
    return little ? (u32(q) | (uint64_t(u32(q + 4)) << 32)) : ((uint64_t(u32(q)) << 32) | u32(q + 4));
  };
  const uint32_t version = u16(h + 2);
  if (version != 42 && version != 43) return layout;
  const bool big = version == 43;
  const uint64_t ifd = big ? u64(h + 8) : u32(h + 4);
  const uint64_t countSize = big ? 8 : 2, entrySize = big ? 20 : 12, valueAt = big ? 12 : 8;
  if (ifd > n || n - ifd < countSize) return layout;
  const uint8_t* c = h + ifd;
  const uint64_t count = std::min<uint64_t>(std::min<uint64_t>(big ? u64(c) : u16(c), 512), (n - ifd - countSize) / entrySize);
  const uint8_t* e = c + countSize;
  uint32_t bitsPerSample = 1, samples = 1, photometric = 0;
  uint64_t bitsAt = 0, mapCount = 0, mapAt = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = e + i * entrySize;
    const uint32_t tag = u16(entry), type = u16(entry + 2);
    const uint64_t values = big ? u64(entry + 4) : u32(entry + 4);
    const uint8_t* value = entry + valueAt;
    if (type != 3) continue;  // the tags read here are SHORTs
    // SHORT values that fit sit in the entry itself; more are stored at an offset.
    const bool inline_ = values * 2 <= uint64_t(big ? 8 : 4);
    if (tag == 258) {
      if (inline_) bitsPerSample = u16(value);
      else bitsAt = big ? u64(value) : u32(value);
    }
    if (tag == 277) samples = u16(value);
    if (tag == 262) photometric = u16(value);
    if (tag == 320 && !inline_) {
      mapCount = values;
      mapAt = big ? u64(value) : u32(value);
    }
  }
  if (bitsAt != 0) bitsPerSample = bitsAt <= n && n - bitsAt >= 2 ? u16(h + bitsAt) : 0;
  layout.bits = static_cast<int>(bitsPerSample * samples);
  if (photometric != 3 || samples != 1 || (bitsPerSample != 4 && bitsPerSample != 8)) return layout;
  const uint32_t entriesCount = 1u << bitsPerSample;
  if (mapCount != 3u * entriesCount || mapAt > n || (n - mapAt) / 2 < mapCount) return layout;
  const uint8_t* m = h + mapAt;
  std::vector<uint32_t> v(mapCount);
  bool wide = false;
  for (uint64_t i = 0; i < mapCount; ++i) {
    v[i] = u16(m + 2 * i);
    wide = wide || v[i] > 255;
  }
  // As libtiff does: maps written with 8-bit values are taken as they are.
  auto cvt = [&](uint32_t x) { return wide ? x >> 8 : x; };
  layout.tiffColourMap.resize(entriesCount);
  for (uint32_t i = 0; i < entriesCount; ++i)
    layout.tiffColourMap[i] = (cvt(v[i]) << 16) | (cvt(v[entriesCount + i]) << 8) | cvt(v[2 * entriesCount + i]);
  return layout;
}

// Whether an RLE4 or RLE8 stream of bytes [p, p + n) reaches its end of picture (or the last
// row) before the file ends; Qt's decoder shows a cut stream as whole, with black below.
bool RleStreamComplete(const uint8_t* p, size_t n, int64_t height, bool four) {
  const int64_t rows = height < 0 ? -height : height;
  int64_t row = 0;
  for (size_t i = 0; i + 1 < n;) {
    const uint32_t count = p[i], value = p[i + 1];
    i += 2;
    if (count > 0) continue;
    if (value == 0) {
      if (++row >= rows) return true;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (i + 2 > n) return false;
      row += p[i + 1];
      i += 2;
      if (row >= rows) return true;
    } else {
      const size_t bytes = four ? (value + 1) / 2 : value;
      i += (bytes + 1) & ~size_t(1);
    }
  }
  return false;
}

StoredLayout BmpLayout(const uint8_t* h, size_t n) {
  StoredLayout layout;
  if (n < 30) return layout;
  const uint32_t headerSize = Le32(h + 14);
  const uint32_t pixelsAt = Le32(h + 10);
  // Uncompressed rows have a known length: a file that ends before the last one is cut short.
  auto checkLength = [&](int64_t width, int64_t height) {
    if (width <= 0 || layout.bits <= 0 || height == 0) return;
    const int64_t rowBytes = ((width * layout.bits + 31) / 32) * 4;
    const int64_t rows = height < 0 ? -height : height;
    const int64_t available = static_cast<int64_t>(n) - static_cast<int64_t>(pixelsAt);
    // Compared by division: the product of forged sizes could overflow.
    layout.truncated = available < 0 || rowBytes > available / rows;
  };
  if (headerSize == 12) {
    layout.bits = static_cast<int>(Le16(h + 24));
    checkLength(Le16(h + 18), Le16(h + 20));
  } else if (headerSize >= 40 && n >= 34) {
    layout.bits = static_cast<int>(Le16(h + 28));
    const uint32_t compression = Le32(h + 30);
    if (compression == 0 || compression == 3 || compression == 6)
      checkLength(static_cast<int32_t>(Le32(h + 18)), static_cast<int32_t>(Le32(h + 22)));
    if ((compression == 1 || compression == 2) && pixelsAt <= n)
      layout.truncated = !RleStreamComplete(h + pixelsAt, n - pixelsAt, static_cast<int32_t>(Le32(h + 22)), compression == 2);
    if (layout.bits == 16) {
      layout.rgb555 = compression == 0 || (compression == 3 && n >= 66 && Le32(h + 54) == 0x7C00 &&
                                           Le32(h + 58) == 0x03E0 && Le32(h + 62) == 0x001F);
    }
  }
  return layout;
}

StoredLayout PngLayout(const uint8_t* h, size_t n) {
  StoredLayout layout;
  if (n < 26 || std::memcmp(h + 12, "IHDR", 4) != 0) return layout;
  const int depth = h[24];
  switch (h[25]) {
    case 0: layout.bits = depth; break;
    case 2: layout.bits = 3 * depth; break;
    case 3: layout.bits = depth; break;
    case 4: layout.bits = 2 * depth; break;
    case 6: layout.bits = 4 * depth; break;
    default: break;
  }
  return layout;
}

// Whether the first icon's image, the one Qt reads, lies whole in the file.
StoredLayout IcoLayout(const uint8_t* h, size_t n) {
  StoredLayout layout;
  if (n < 22 || Le16(h + 4) == 0) return layout;
  const uint64_t size = Le32(h + 14), offset = Le32(h + 18);
  layout.truncated = offset + size > n;
  return layout;
}

}  // namespace codecs
