// The palette of a GIF and the index of every pixel: exact for pictures of few colours, else
// quantised (median cut refined by k-means) with error diffusion that spares flat areas.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pixel_block.h"

struct GifPalette {
  std::vector<uint32_t> colours;  // 0x00RRGGBB; the transparent entry, if any, is the last
  int transparent = -1;
};

// Takes one row of palette indices; false stops the rows.
using GifRowSink = std::function<bool(std::vector<uint8_t>& indices)>;

class SmallColourSet;

// The indexed form of a 32-bit block (bytes B, G, R, A; read top row first), as EncodeGif
// describes it. With hasAlpha, pixels whose alpha is below 128 take the transparent entry.
// Deterministic; reads the block, which must outlive the indexer. Throws std::bad_alloc.
class GifIndexer {
 public:
  GifIndexer(const PixelBlock& block, bool hasAlpha);
  ~GifIndexer();
  GifIndexer(const GifIndexer&) = delete;
  GifIndexer& operator=(const GifIndexer&) = delete;

  const GifPalette& Palette() const { return palette_; }
  // Hands the rows of indices to put, top row first (dithering carries its error downward, so
  // the rows come once and in order); false as soon as put returns false.
  bool IndexRows(const GifRowSink& put) const;

 private:
  const PixelBlock& block_;
  bool alpha_;
  GifPalette palette_;
  size_t opaqueCount_ = 0;
  std::unique_ptr<SmallColourSet> exact_;  // the colours' indices when the palette is exact
};
