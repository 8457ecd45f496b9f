// Uncompressed BMP decoding, row by row into the reduction: palette pictures stay indexed, 5-5-5
// and 24-bit stay as they are, 32-bit RGB keeps its colour. Compressed and bit-field layouts
// other than 5-5-5 are left to the reference decoder.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace codecs {

namespace {

uint32_t Le16(const uint8_t* q) { return q[0] | (q[1] << 8); }
// Each half is already uint32_t, so the shift by 16 cannot overflow a signed int: bytes 78 56 34
// 12 (hex) give 0x12345678.
uint32_t Le32(const uint8_t* q) { return Le16(q) | (Le16(q + 2) << 16); }

// Closes the stream on every return path of the decoder, and does nothing when the open failed.
struct FileCloser {
  FILE* f = nullptr;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace

// NotMine is returned without touching why, and only before the reducer starts; from then on every
// problem is Failed with a reason, except missing rows.
DecodeOutcome DecodeBmp(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  // The rows are read as from a file, from the file's bytes in memory.
  FileCloser file;
  file.f = size > 0 ? ::fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr;
  if (!file.f) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  // Zero-filled, because a short file fills only part of it and the fields past its end must read
  // as zero.
  uint8_t h[14 + 124 + 12] = {};
  const size_t got = std::fread(h, 1, sizeof h, file.f);
  // 26 bytes are the 14-byte file header and the smallest picture header, 12 bytes.
  if (got < 26 || h[0] != 'B' || h[1] != 'M') return DecodeOutcome::NotMine;
  const uint32_t offBits = Le32(h + 10), headerSize = Le32(h + 14);
  int64_t w = 0, hh = 0;
  uint32_t bits = 0, compression = 0, colours = 0;
  if (headerSize == 12) {
    w = Le16(h + 18);
    hh = static_cast<int16_t>(Le16(h + 20));
    bits = Le16(h + 24);
  } else if (headerSize >= 40 && headerSize <= 124 && got >= 14 + 40) {
    w = static_cast<int32_t>(Le32(h + 18));
    hh = static_cast<int32_t>(Le32(h + 22));
    bits = Le16(h + 28);
    compression = Le32(h + 30);
    colours = Le32(h + 46);
  } else {
    return DecodeOutcome::NotMine;
  }
  const bool topDown = hh < 0;
  // The height is held in 64 bits, so negating even -2147483648 does not overflow.
  if (topDown) hh = -hh;
  bool rgb555 = bits == 16 && compression == 0;
  if (bits == 16 && compression == 3 && headerSize >= 40) {
    // The masks follow a 40-byte header, or sit inside a longer one at the same place.
    const uint8_t* m = h + 14 + 40;
    // Masks cut off by the end of the file read as zero, match nothing, and the file is declined.
    rgb555 = Le32(m) == 0x7C00 && Le32(m + 4) == 0x03E0 && Le32(m + 8) == 0x001F;
  }
  const bool plain = compression == 0 && (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32);
  if (!plain && !rgb555) return DecodeOutcome::NotMine;
  if (w <= 0 || hh <= 0) return DecodeOutcome::NotMine;
  if (!PictureSizeAllowed(w, hh)) {
    TooLarge(why);
    return DecodeOutcome::Failed;
  }
  const int width = static_cast<int>(w), height = static_cast<int>(hh);

  RowReducer reducer;
  // Depths 1, 4 and 8 share Index8 because narrower rows are unpacked to one byte per pixel before
  // Put.
  RowReducer::Layout layout = bits <= 8    ? RowReducer::Layout::Index8
                              : bits == 16 ? RowReducer::Layout::Rgb555
                              : bits == 24 ? RowReducer::Layout::Bgr24
                                           : RowReducer::Layout::Bgrx32;
  if (!reducer.Start(width, height, static_cast<int>(bits), layout, sizeHint)) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  if (bits <= 8) {
    const uint32_t entries = 1u << bits;
    // Zero or an excessive count means the full table: at 4 bits, 0 or 300 colours both give 16,
    // so a palette index stays below 1 << bits.
    const uint32_t count = colours > 0 && colours < entries ? colours : entries;
    const int entrySize = headerSize == 12 ? 3 : 4;
    std::vector<uint8_t> table(static_cast<size_t>(count) * entrySize);
    if (std::fseek(file.f, static_cast<long>(14 + headerSize), SEEK_SET) != 0 ||
        std::fread(table.data(), 1, table.size(), file.f) != table.size()) {
      SetWhy(why, "BMP: truncated colour table");
      return DecodeOutcome::Failed;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = table.data() + static_cast<size_t>(i) * entrySize;
      // Entries are stored blue first: bytes 10 20 30 (hex) become 0x302010.
      reducer.Palette()[i] = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
    }
  }
  // The pixels are found by the header's offset, not by the end of the colour table, as the two
  // need not meet.
  if (std::fseek(file.f, static_cast<long>(offBits), SEEK_SET) != 0) {
    SetWhy(why, "BMP: no pixel data");
    return DecodeOutcome::Failed;
  }
  const size_t rowBytes = static_cast<size_t>(PixelBlock::RowBytesFor(width, static_cast<int>(bits)));
  std::vector<uint8_t> row(rowBytes), unpacked(bits < 8 ? static_cast<size_t>(width) : 0);
  int rows = 0;
  for (; rows < height; ++rows) {
    // A short read ends the picture: the incomplete row is dropped and the rows before it are
    // kept.
    if (std::fread(row.data(), 1, rowBytes, file.f) != rowBytes) break;
    // Unless top-down, the first stored row is the lowest: with height 3, rows 0, 1, 2 go to y 2,
    // 1, 0.
    const int y = topDown ? rows : height - 1 - rows;
    const uint8_t* pixels = row.data();
    if (bits < 8) {
      // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 is byte 1 shifted right by
      // 5; at 4 bits, x = 4 is the high half of byte 2 and x = 5 the low half.
      for (int x = 0; x < width; ++x)
        unpacked[x] = bits == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
      pixels = unpacked.data();
    }
    reducer.Put(y, pixels, 0, 1);
  }
  out.block = reducer.Finish();
  if (!out.block) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  out.hasAlpha = false;
  // The size stored in the file, whatever reduction sizeHint led to.
  out.fullWidth = width;
  out.fullHeight = height;
  // Missing rows still count as Done, even when none could be read; this flag alone tells the
  // caller.
  out.truncated = rows < height;
  return DecodeOutcome::Done;
}

}  // namespace codecs
