// Allocation of pixel blocks.
#include "platform/pixel_block.h"

#include <cstdlib>

// The memory comes from calloc or realloc below, so it must go back through free, not delete; a
// block that never got any holds null, which free ignores.
PixelBlock::~PixelBlock() { std::free(bits); }

bool ReshapePixelBlock(PixelBlock& block, int width, int height) {
  if (width <= 0 || height == 0) return false;
  // Widened before the sign is flipped, because the most negative int has no positive counterpart
  // in 32 bits.
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  const int64_t bytes = ((static_cast<int64_t>(width) * block.bitsPerPixel + 31) / 32) * 4 * rows;
  // A default-constructed block has depth 0, which makes bytes 0 and ends here, before realloc is
  // asked for a size of zero.
  if (bytes <= 0 || static_cast<uint64_t>(bytes) > kMaxPixelBlockBytes) return false;
  // A large block is remapped rather than copied.
  auto* memory = static_cast<uint8_t*>(std::realloc(block.bits, static_cast<size_t>(bytes)));
  // A failed realloc leaves the old memory allocated, so block.bits is overwritten only after this
  // check and the block stays usable.
  if (!memory) return false;
  block.bits = memory;
  block.size = static_cast<size_t>(bytes);
  block.width = width;
  block.height = height;
  return true;
}

PixelBlockPtr CreatePixelBlock(int width, int height, int bitsPerPixel) {
  if (width <= 0 || height == 0) return nullptr;
  switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return nullptr;
  }
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  // Rounds each row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes.
  const int64_t rowBytes = ((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32) * 4;
  const int64_t bytes = rowBytes * rows;
  if (bytes <= 0 || static_cast<uint64_t>(bytes) > kMaxPixelBlockBytes) return nullptr;
  // calloc hands out zeroed pages lazily, which keeps large fresh blocks cheap.
  auto* memory = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (!memory) return nullptr;
  auto block = std::make_unique<PixelBlock>();
  block->width = width;
  // Keeps its sign, from which Row() tells the row order.
  block->height = height;
  block->bitsPerPixel = bitsPerPixel;
  block->bits = memory;
  block->size = static_cast<size_t>(bytes);
  return block;
}
