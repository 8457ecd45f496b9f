// The size a picture file declares, checked against what its data could possibly hold, before any
// pixel memory is taken: a few bytes must not claim gigabytes.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"

#include <algorithm>
#include <cstring>

namespace codecs {

namespace {

uint32_t Le16(const uint8_t* q) { return q[0] | (q[1] << 8); }
uint32_t Le32(const uint8_t* q) { return Le16(q) | (Le16(q + 2) << 16); }
uint32_t Be32(const uint8_t* q) { return (uint32_t(q[0]) << 24) | (q[1] << 16) | (q[2] << 8) | q[3]; }

// Pictures this small pass whatever their data: they cost a few megabytes at most.
constexpr uint64_t kAlwaysAllowedPixels = uint64_t(1) << 20;

// The most bytes of raw sample data one byte of each kind of coded data can turn into, with room
// to spare: deflate's limit is about 1032:1; an LZW code of 9 to 12 bits yields at most 4096
// bytes; PackBits turns 2 bytes into 128.
constexpr uint64_t kDeflateRatio = 1032;
constexpr uint64_t kLzwRatio = 4096 * 8 / 9;
constexpr uint64_t kPackBitsRatio = 64;
// A BMP RLE delta escape skips 255 x 255 pixels in 4 bytes.
constexpr uint64_t kBmpRlePixelsPerByte = 255 * 255 / 4 + 1;
// WebP codes a flat area in next to no bits; only an absurd claim is caught.
constexpr uint64_t kWebpPixelsPerByte = 65536;

bool TooBig(DecodeFailure* why) {
  TooLarge(why);
  return false;
}
// A bomb: a few bytes that claim a huge picture are damaged data, not a large picture.
bool Forged(DecodeFailure* why, const char* format) {
  SetWhy(why, std::string(format) + ": declared picture larger than its data could hold");
  return false;
}

}  // namespace

bool BoundGif(const uint8_t* h, size_t n, PictureHeader& out, DecodeFailure* why) {
  const uint64_t fileSize = std::max<uint64_t>(out.fileBytes, n);
  if (n < 10) return true;
  out.width = static_cast<int>(Le16(h + 6));
  out.height = static_cast<int>(Le16(h + 8));
  // A screen of 0 takes the first frame's size, which the decoder checks itself.
  if (out.width == 0 || out.height == 0) return true;
  const uint64_t pixels = uint64_t(out.width) * out.height;
  if (pixels > kAlwaysAllowedPixels && pixels > fileSize * kLzwRatio) return Forged(why, "GIF");
  return true;
}

bool BoundPng(const uint8_t* h, size_t n, PictureHeader& out, DecodeFailure* why) {
  const uint64_t fileSize = std::max<uint64_t>(out.fileBytes, n);
  if (n < 29 || std::memcmp(h + 12, "IHDR", 4) != 0) return true;
  const uint32_t w = Be32(h + 16), hh = Be32(h + 20);
  if (w > uint32_t(kMaxPictureSide) || hh > uint32_t(kMaxPictureSide)) return TooBig(why);
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(hh);
  const uint32_t depth = h[24];
  uint32_t channels = 1;
  switch (h[25]) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
  }
  // Filtered rows as the deflate stream holds them: a filter byte and the packed samples.
  const uint64_t raw = (((uint64_t(w) * channels * depth) + 7) / 8 + 1) * hh;
  if (uint64_t(w) * hh > kAlwaysAllowedPixels && raw > fileSize * kDeflateRatio) return Forged(why, "PNG");
  return true;
}

bool BoundBmp(const uint8_t* h, size_t n, PictureHeader& out, DecodeFailure* why) {
  const uint64_t fileSize = std::max<uint64_t>(out.fileBytes, n);
  if (n < 26) return true;
  const uint32_t headerSize = Le32(h + 14);
  int64_t w = 0, hh = 0;
  uint32_t bits = 0, compression = 0;
  if (headerSize == 12) {
    w = Le16(h + 18);
    hh = Le16(h + 20);
    bits = Le16(h + 24);
  } else if (headerSize >= 40 && n >= 34) {
    w = static_cast<int32_t>(Le32(h + 18));
    hh = static_cast<int32_t>(Le32(h + 22));
    bits = Le16(h + 28);
    compression = Le32(h + 30);
  } else {
    return true;  // the decoder refuses the header
  }
  if (hh < 0) hh = -hh;
  if (w <= 0 || hh <= 0) return true;
  if (w > kMaxPictureSide || hh > kMaxPictureSide) return TooBig(why);
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(hh);
  const uint64_t pixels = uint64_t(w) * hh;
  if (pixels <= kAlwaysAllowedPixels) return true;
  const uint64_t dataOffset = Le32(h + 10);
  const uint64_t data = fileSize > dataOffset ? fileSize - dataOffset : 0;
  if (compression == 1 || compression == 2) {
    if (pixels > (data + 1) * kBmpRlePixelsPerByte) return Forged(why, "BMP");
    return true;
  }
  if (compression == 0 || compression == 3 || compression == 6) {
    if (bits == 0 || bits > 32) return true;
    const uint64_t rows = uint64_t(PixelBlock::RowBytesFor(static_cast<int>(w), static_cast<int>(bits))) * hh;
    // A file cut short still shows what it holds; one holding less than half its rows is no
    // picture but a claim.
    if (rows > 2 * data) return Forged(why, "BMP");
  }
  return true;
}

bool BoundWebp(const uint8_t* h, size_t n, PictureHeader& out, DecodeFailure* why) {
  const uint64_t fileSize = std::max<uint64_t>(out.fileBytes, n);
  if (n < 30) return true;
  uint64_t w = 0, hh = 0;
  if (std::memcmp(h + 12, "VP8 ", 4) == 0) {
    w = Le16(h + 26) & 0x3FFF;
    hh = Le16(h + 28) & 0x3FFF;
  } else if (std::memcmp(h + 12, "VP8L", 4) == 0) {
    const uint32_t v = Le32(h + 21);
    w = (v & 0x3FFF) + 1;
    hh = ((v >> 14) & 0x3FFF) + 1;
  } else if (std::memcmp(h + 12, "VP8X", 4) == 0) {
    // The canvas's sides are 24-bit fields: a 32-bit read of the second would pass the header's end.
    w = (Le16(h + 24) | (uint32_t(h[26]) << 16)) + 1;
    hh = (Le16(h + 27) | (uint32_t(h[29]) << 16)) + 1;
  } else {
    return true;
  }
  if (w > uint64_t(kMaxPictureSide) || hh > uint64_t(kMaxPictureSide)) return TooBig(why);
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(hh);
  if (w * hh > kAlwaysAllowedPixels && w * hh > fileSize * kWebpPixelsPerByte) return Forged(why, "WebP");
  return true;
}

bool BoundTiff(const uint8_t* h, size_t n, PictureHeader& out, DecodeFailure* why) {
  const uint64_t fileSize = std::max<uint64_t>(out.fileBytes, n);
  if (n < 16) return true;
  const bool little = h[0] == 'I';
  auto u16 = [&](const uint8_t* q) -> uint32_t { return little ? Le16(q) : ((q[0] << 8) | q[1]); };
  auto u32 = [&](const uint8_t* q) -> uint32_t { return little ? Le32(q) : Be32(q); };
  auto u64 = [&](const uint8_t* q) -> uint64_t {
    return little ? (u32(q) | (uint64_t(u32(q + 4)) << 32)) : ((uint64_t(u32(q)) << 32) | u32(q + 4));
  };
  const uint32_t version = u16(h + 2);
  if (version != 42 && version != 43) return true;
  const bool big = version == 43;
  const uint64_t ifd = big ? u64(h + 8) : u32(h + 4);
  const uint64_t countSize = big ? 8 : 2, entrySize = big ? 20 : 12, valueAt = big ? 12 : 8;
  // Read within the bytes at hand; the file's size only judges the claim.
  if (ifd >= n || n - ifd < countSize) return true;
  const uint8_t* c = h + ifd;
  const uint64_t count = std::min<uint64_t>(std::min<uint64_t>(big ? u64(c) : u16(c), 512),
                                            (n - ifd - countSize) / entrySize);
  const uint8_t* e = c + countSize;
  const int64_t entriesSize = static_cast<int64_t>(count * entrySize);
  uint64_t w = 0, hh = 0, bits = 1, samples = 1, compression = 1;
  for (int64_t i = 0; i + static_cast<int64_t>(entrySize) <= entriesSize; i += static_cast<int64_t>(entrySize)) {
    const uint8_t* entry = e + i;
    const uint32_t tag = u16(entry), type = u16(entry + 2);
    const uint8_t* value = entry + valueAt;
    // First value of a SHORT or LONG held in the entry (bits per sample: the first sample's). A
    // LONG8 fits only in a big TIFF's 8-byte value field.
    const bool long8 = type == 16 && big;
    const uint64_t v = type == 3 ? u16(value) : type == 4 ? u32(value) : long8 ? u64(value) : 0;
    if (type != 3 && type != 4 && !long8) continue;
    switch (tag) {
      case 256: w = v; break;
      case 257: hh = v; break;
      case 258:
        if (big ? u64(entry + 4) * 2 <= 8 : u32(entry + 4) * 2 <= 4) bits = v;
        else bits = 8;  // per-sample depths stored elsewhere: assume the common depth
        break;
      case 259: compression = v; break;
      case 277: samples = v; break;
      default: break;
    }
  }
  if (w == 0 || hh == 0) return true;
  if (w > uint64_t(kMaxPictureSide) || hh > uint64_t(kMaxPictureSide)) return TooBig(why);
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(hh);
  if (w * hh <= kAlwaysAllowedPixels) return true;
  uint64_t ratio = 0;
  switch (compression) {
    case 1: ratio = 2; break;  // uncompressed: at least half the strips in the file
    case 32773: ratio = kPackBitsRatio; break;
    case 5: ratio = kLzwRatio; break;
    case 7:
    case 6:
    case 8:
    case 32946: ratio = kDeflateRatio; break;
    case 2:
    case 3:
    case 4: ratio = std::max<uint64_t>(kDeflateRatio, w); break;  // fax codes a blank row in a bit
    case 34925:
    case 50000:
    case 50001: ratio = 65536; break;
    default: return true;  // libtiff decides about other schemes
  }
  const uint64_t raw = (w * std::min<uint64_t>(samples, 16) * std::min<uint64_t>(bits, 64) + 7) / 8 * hh;
  if (raw > fileSize * ratio) return Forged(why, "TIFF");
  return true;
}

}  // namespace codecs

using namespace codecs;

bool ProbePictureHeader(const std::string& path, PictureHeader& header, std::string* why) {
  header = PictureHeader{};
  // Whole, as the decoder will: a TIFF's directory or a HEIF's item descriptions may lie anywhere.
  FileBytes file;
  if (!file.Read(path)) {
    SetWhy(why, "cannot open the file");
    return false;
  }
  header.fileBytes = file.fileSize();
  const FormatRow* row = RowForContent(file.data(), file.size());
  if (!row) return true;
  header.format = row->format;
  if (!row->bound) return true;
  DecodeFailure failure;
  if (row->bound(file.data(), file.size(), header, &failure)) return true;
  SetWhy(why, failure.detail);
  return false;
}

size_t DecodeMemoryNeed(const PictureHeader& header, int sizeHint) {
  // Unknown sizes: what an ordinary camera picture takes.
  if (header.width <= 0 || header.height <= 0) return size_t(64) << 20;
  const int d = header.format == ImageFormat::ICO ? 1 : ReductionFor(header.width, header.height, sizeHint);
  const uint64_t out = uint64_t((header.width + d - 1) / d) * ((header.height + d - 1) / d);
  // The reduced block, the decoder's sums beside it and the engine's copies of it; lossless
  // WebP keeps the whole picture while it decodes.
  uint64_t bytes = out * 4 * 4;
  if (header.format == ImageFormat::WEBP) bytes += uint64_t(header.width) * header.height * 4;
  // HEVC and AV1 decode the whole picture first: its planes, up to 16 bits deep, and their RGB.
  if (header.format == ImageFormat::HEIF || header.format == ImageFormat::AVIF)
    bytes += uint64_t(header.width) * header.height * 8;
  // The file's bytes, read whole while it is decoded.
  bytes += std::min<uint64_t>(header.fileBytes, FileBytes::kReadWholeLimit);
  // The working copy, its maps and layers.
  bytes += uint64_t(24) << 20;
  return static_cast<size_t>(bytes);
}
