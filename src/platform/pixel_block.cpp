// Allocation of pixel blocks.
#include "platform/pixel_block.h"

#include <cstdlib>

// Pixel memory comes from calloc in the factory and is released with free here, so bits must hold
// C-allocator memory or null, which free ignores.
PixelBlock::~PixelBlock() { std::free(bits); }

PixelBlockPtr CreatePixelBlock(int width, int height, int bitsPerPixel) {
  if (width <= 0 || height == 0) return nullptr;
  switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return nullptr;
  }
  // Widened before negating, because the lowest int has no positive counterpart in 32 bits.
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  // Width 5 at 24 bits: 120 + 31 = 151, 151 / 32 = 4 words, 16 bytes.
  const int64_t rowBytes = ((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32) * 4;
  const int64_t bytes = rowBytes * rows;
  if (bytes <= 0 || static_cast<uint64_t>(bytes) > kMaxPixelBlockBytes) return nullptr;
  // calloc hands out zeroed pages lazily, which keeps large fresh blocks cheap.
  auto* memory = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (!memory) return nullptr;
  auto block = std::make_unique<PixelBlock>();
  block->width = width;
  block->height = height;
  block->bitsPerPixel = bitsPerPixel;
  block->bits = memory;
  block->size = static_cast<size_t>(bytes);
  return block;
}
