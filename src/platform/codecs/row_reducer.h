// The rows a decoder produces, reduced on the way to the working size: the decoders hand over
// rows (or the pixels of an interlace pass) and never hold the picture at full size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/decode_result.h"
#include "platform/pixel_block.h"

namespace codecs {

// The largest of 1, 2, 4 and 8 that keeps the longer side at or above sizeHint (as JPEG's DCT
// scaling chooses); 1 without a hint.
int ReductionFor(int width, int height, int sizeHint);

// A decoded opaque picture whose copy at working size sizeHint is above the one at fitAbove
// (FitsAbove) becomes that copy, fitted as the engine fits it (out.fitted), or the region of it
// the planner answers (out.cropped); pictures with alpha, smaller copies and a failed allocation
// stay as they are.
void FitDecoded(DecodedPicture& picture, int sizeHint, int fitAbove, const RegionPlanner* planner = nullptr);

class RowReducer {
 public:
  // How the pixels of a row handed to Put are laid out.
  enum class Layout {
    Index8,  // one palette index per byte (for blocks of 1, 4 or 8 bits)
    Rgb555,  // 16-bit little-endian 5-5-5
    Bgr24,
    Bgrx32,  // the fourth byte is ignored and stays 0
    Bgra32,  // straight alpha
  };

  // Prepares the block of a width x height picture of the given depth, reduced by
  // ReductionFor(width, height, sizeHint). False when memory is lacking.
  bool Start(int width, int height, int bits, Layout layout, int sizeHint);

  int Factor() const { return factor_; }
  // The palette of an indexed block; set before the first Put.
  std::array<uint32_t, 256>& Palette() { return block_->palette; }
  // Every pixel not yet put shows this index (indexed pictures); the default is index 0 or zero
  // bytes. Call before the first Put.
  void Fill(uint8_t index);

  // Row y (top = 0) of the picture: the pixels at columns x0, x0 + step, ... < width, read from
  // row at those same columns (row holds a whole row). Each pixel is put at most once.
  void Put(int y, const uint8_t* row, int x0 = 0, int step = 1);
  // count pixels of row y starting at column x, packed one after the other in pixels.
  void PutSpan(int y, int x, const uint8_t* pixels, int count);

  // The reduced block; a 32-bit block with alpha whose pixels are all opaque gets its fourth
  // bytes cleared and reports no alpha (what opaque 32-bit blocks hold).
  PixelBlockPtr Finish(bool* hasAlpha = nullptr);

 private:
  int Channels() const;
  void Accumulate(int y, int x, const uint8_t* p);
  uint8_t NearestIndex(uint32_t rgb);

  PixelBlockPtr block_;
  Layout layout_ = Layout::Bgr24;
  int width_ = 0, height_ = 0, bits_ = 0, factor_ = 1;
  int outWidth_ = 0, outHeight_ = 0;
  bool translucent_ = false;
  uint8_t fillIndex_ = 0;
  bool filled_ = false;  // Fill was called: sums start from the fill colour
  // Per reduced pixel and channel, the sum over its box (modulo 2^16: the true sums fit).
  std::vector<uint16_t> sums_;
  std::vector<int16_t> nearest_;  // palette index for 5-5-5 colours, -1 = not looked up yet
};

}  // namespace codecs
