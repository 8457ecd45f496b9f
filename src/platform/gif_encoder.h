// GIF89a encoding of 32-bit pixel blocks: palette (exact or quantised) and dithering; giflib writes the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixel_block.h"

// Largest side a GIF can state (16-bit screen and frame sizes).
constexpr int kMaxGifSide = 65535;

// Encodes a 32-bit block (bytes B, G, R, A per pixel; bottom-up or top-down, read top row first)
// as a complete single-frame GIF89a file into out, which is replaced (the caller owns it).
// - A picture of at most 256 colours (255 when some pixel is transparent) keeps its colours
//   exactly, in the order they first appear.
// - Any other picture gets 256 colours by median cut refined with k-means under a weighted RGB
//   distance (green counts most), and serpentine Floyd-Steinberg dithering; a pixel already within
//   about one level of a palette colour takes it and spreads no error, so flat areas stay flat.
// - With hasAlpha, pixels whose alpha is below 128 get the transparent entry (stated in a Graphic
//   Control Extension); the rest are opaque. Without it the fourth byte is ignored.
// Deterministic; reads the block only. Returns false with out empty and a reason in why (if
// given) for other depths, a side outside 1..kMaxGifSide, or lack of memory.
bool EncodeGif(const PixelBlock& block, bool hasAlpha, std::vector<uint8_t>& out, std::string* why = nullptr);
