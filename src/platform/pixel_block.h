// The pixel block behind every raster image: header, palette and directly addressable memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// A device-independent bitmap. Rows are padded to four bytes. A positive stored height means the
// rows are stored bottom-up (the top row at the highest address), a negative one top-down.
struct PixelBlock {
  int width = 0;
  int height = 0;  // stored height, see above
  int bitsPerPixel = 0;
  // Palette entries as little-endian words: blue bits 0-7, green 8-15, red 16-23, fourth byte 0.
  std::array<uint32_t, 256> palette{};
  int paletteSize = 0;  // entries an encoder writes (a panel's few inks); 0 = all 1 << bitsPerPixel
  uint8_t* bits = nullptr;  // lowest address of the block
  size_t size = 0;          // bytes

  PixelBlock() = default;
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;
  ~PixelBlock();

  int AbsHeight() const { return height < 0 ? -height : height; }
  bool TopDown() const { return height < 0; }
  // Bytes per row: ((width * bits + 31) / 32) * 4.
  int RowBytes() const { return RowBytesFor(width, bitsPerPixel); }
  static int RowBytesFor(int width, int bitsPerPixel) {
    return static_cast<int>(((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32) * 4);
  }
  // Address of row y, with y = 0 the top row.
  uint8_t* Row(int y) { return bits + static_cast<ptrdiff_t>(TopDown() ? y : AbsHeight() - 1 - y) * RowBytes(); }
  const uint8_t* Row(int y) const { return const_cast<PixelBlock*>(this)->Row(y); }
};

using PixelBlockPtr = std::unique_ptr<PixelBlock>;

// Largest block the program allocates (1 GiB); larger requests fail.
constexpr size_t kMaxPixelBlockBytes = size_t(1) << 30;

// A zeroed block of the given geometry (height as stored: positive = bottom-up); palette all zero.
// Returns null for non-positive sizes, unsupported depths or blocks above kMaxPixelBlockBytes.
PixelBlockPtr CreatePixelBlock(int width, int height, int bitsPerPixel);

// Gives the block the geometry width x height (height as stored, depth kept) in its own memory,
// grown or shrunk as needed: the bytes that were there stay where they were, the rest is
// undefined. False (block unchanged) for sizes CreatePixelBlock refuses or when memory is lacking.
bool ReshapePixelBlock(PixelBlock& block, int width, int height);
