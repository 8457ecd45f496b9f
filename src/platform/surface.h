// Drawing surfaces bound to pixel blocks: 1:1 copies with format conversion and halftone stretching.
#pragma once

#include "platform/pixel_block.h"

enum class StretchMode { Halftone };

// A pixel block bound for drawing. Images hand these out through their drawing context.
struct DrawingSurface {
  PixelBlock* block = nullptr;
  StretchMode mode = StretchMode::Halftone;
};

// Copies the whole of src 1:1 to (0, 0) of dst, clipped to dst. Palette indices are expanded
// through src's palette, 16- and 24-bit pixels are widened; a 32-bit destination gets 0 in its
// fourth byte unless both blocks are 32-bit (then the words are copied as they are).
// Destinations of 24 or 32 bits are supported. Returns false for unsupported formats.
bool BlitBlock(const PixelBlock& src, PixelBlock& dst);

// Halftone stretch of the source rectangle (sx, sy, sw, sh) onto the rectangle (0, 0, dw, dh) of
// dst: when reducing, every destination pixel is the exact area average of the source area it
// covers (fractional coverage weighted); when enlarging, a smooth interpolation. Only the colour
// channels are carried: a 32-bit destination gets 0 in its fourth byte. Sources of 8 (through the
// palette), 16, 24 and 32 bits; destinations of 24 and 32 bits, and 8 bits (blue channel of the
// 32-bit result, for grey masks). Rows may be computed in parallel; the result is identical to
// the sequential one. Returns false for unsupported formats or an empty rectangle.
bool StretchBlock(const PixelBlock& src, int sx, int sy, int sw, int sh, PixelBlock& dst, int dw, int dh);

// StretchBlock of a whole block whose pixels each stand for unit x unit pixels of a picture of
// extentWidth x extentHeight pixels (a block reduced by a decoder), which covers the block from
// (leadX, leadY) in those units: a partial first or last row or column of the block stands for
// only the part of the picture it covers, so the picture keeps its geometry. The picture must
// reach into the block's last pixel on each side. With unit 1 and the block's own size it is the
// plain stretch of the whole block.
bool StretchBlockExtent(const PixelBlock& src, int unit, int leadX, int leadY, int extentWidth, int extentHeight,
                        PixelBlock& dst, int dw, int dh);

// StretchBlock for a 32-bit source and destination that also carries the fourth byte: the colour
// of the source rectangle (sx, sy, sw, sh) goes to (0, 0, dw, dh) of dst as StretchBlock puts it,
// and the fourth bytes there are the same stretch of the source's fourth bytes in the rectangle
// (ax, ay, aw, ah), which may be the colour rectangle or another one (such as the whole source).
// The alpha bytes equal those of a grey plane of the source's fourth bytes stretched by
// StretchBlock. Returns false for other depths or an empty or outside rectangle.
bool StretchBlockWithAlpha(const PixelBlock& src, int sx, int sy, int sw, int sh, int ax, int ay, int aw, int ah,
                           PixelBlock& dst, int dw, int dh);

// A reducing stretch fed one source row at a time, top row first, for decoders that fit a picture
// while they decode it, so that it never exists at its decoded size. The source is
// srcWidth x srcHeight 32-bit pixels (fourth byte ignored), each standing for denom / num x
// denom / num pixels of a picture of extentWidth x extentHeight: the rows of a decoder scaled by
// num / denom, ceil(extent * num / denom) on each side, whose partial last row and column weigh
// only what they cover. Every destination pixel is the exact area average of the picture area it
// covers, fourth byte 0, as StretchBlockExtent would give it.
// A window of the picture for RowStretch: the part (x, y, width, height) of the picture fitted to
// copyWidth x copyHeight, in that copy's pixels.
struct StretchWindow {
  int copyWidth = 0, copyHeight = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

class RowStretch {
 public:
  RowStretch();
  ~RowStretch();
  RowStretch(const RowStretch&) = delete;
  RowStretch& operator=(const RowStretch&) = delete;
  // Prepares the stretch into the whole of dst (32 bits). False when a side would grow, the
  // sizes do not describe such a source, the weights are too fine for the exact paths or memory
  // is lacking. With a window, dst gets only that part of the picture; weights too fine for the
  // integer paths are then rounded to 1/2048 of a pixel's (no longer the exact average). With an
  // EXIF orientation other than 1, the source rows are as stored and dst is upright: each
  // destination row is put where Orient would put it (the window is in the stored picture).
  bool Start(int srcWidth, int srcHeight, int num, int denom, int extentWidth, int extentHeight, PixelBlock& dst,
             const StretchWindow* window = nullptr, int orientation = 1);
  // Where the next source row goes (srcWidth * 4 bytes).
  uint8_t* NextRow();
  // The row at NextRow() is complete; the destination rows it completes are written.
  void Push();
  // The rows not pushed are taken as black, so that every destination row is written.
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
