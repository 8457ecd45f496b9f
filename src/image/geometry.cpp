// Resampling and geometry of raster images on the halftone stretch of the platform layer.
#include "image/geometry.h"

#include <algorithm>
#include <cstring>

namespace {

// The stretch writes 8, 24 and 32 bits; other requested depths get 32 bits.
int StretchDepth(int bits) { return (bits == 8 || bits == 24 || bits == 32) ? bits : 32; }

bool Stretch(const CImageEx& source, int sx, int sy, int sw, int sh, CImageEx& target) {
  DrawingSurface* surface = target.GetDrawingContext();
  const bool ok = source.StretchTo(surface, target.GetWidth(), target.GetHeight(), sx, sy, sw, sh);
  target.ReleaseDrawingContext();
  return ok;
}

}  // namespace

void ResizeTo(const CImageEx& source, CImageEx& target, int width, int height, int bits) {
  // When source and target are one image, the old block must outlive the stretch.
  CImageEx moved;
  const CImageEx* src = &source;
  if (&source == &target) {
    moved.TakeBlock(target);
    src = &moved;
  }
  if (bits == 0) bits = src->GetBPP();
  target.Release();
  if (src->IsNull()) return;

  // The 8-bit target is the blue channel of the colour stretch; the stretch writes that channel
  // directly into an 8-bit block with the same bytes.
  if (bits == 8) {
    if (!target.Create(8, width, height, false)) return;
    target.SetGreyPalette();
  } else if (!target.Create(StretchDepth(bits), width, height, true)) {
    return;
  }
  Stretch(*src, 0, 0, src->GetWidth(), src->GetHeight(), target);
}

void ResizeFromExtent(const CImageEx& source, const LoadInfo& extent, CImageEx& target, int width, int height,
                      int bits) {
  if (&source == &target) return;
  if (bits == 0) bits = source.GetBPP();
  target.Release();
  if (source.IsNull()) return;
  if (bits == 8) {
    if (!target.Create(8, width, height, false)) return;
    target.SetGreyPalette();
  } else if (!target.Create(StretchDepth(bits), width, height, true)) {
    return;
  }
  DrawingSurface* surface = target.GetDrawingContext();
  const bool ok = source.StretchExtentTo(surface, width, height, extent);
  target.ReleaseDrawingContext();
  if (!ok) target.Release();
}

void ResizeToFit(const CImageEx& source, int side, CImageEx& target, int bits) {
  const int64_t w = source.GetWidth(), h = source.GetHeight();
  if (w <= 0 || h <= 0) {
    if (&source != &target) target.Release();
    return;
  }
  // A very thin picture would truncate to no pixels at all; it keeps one.
  if (h < w) {
    ResizeTo(source, target, side, std::max<int>(1, static_cast<int>(side * h / w)), bits);
  } else {
    ResizeTo(source, target, std::max<int>(1, static_cast<int>(side * w / h)), side, bits);
  }
}

void StretchCropWithAlpha(CImageEx& target, const CImageEx& source, int width, int height, int cropWidth,
                          int cropHeight, int cropX, int cropY) {
  CImageEx moved;
  const CImageEx* src = &source;
  if (&source == &target) {
    moved.TakeBlock(target);
    src = &moved;
  }
  target.Release();
  if (src->IsNull()) return;
  if (!target.Create(32, width, height, true)) return;

  const int sw = src->GetWidth(), sh = src->GetHeight();
  // A crop larger than the picture (or empty) takes the whole of that side.
  const int cw = (cropWidth > 0 && cropWidth <= sw) ? cropWidth : sw;
  const int ch = (cropHeight > 0 && cropHeight <= sh) ? cropHeight : sh;
  const int cx = cropX >= 0 ? std::min(cropX, sw - cw) : (sw - cw) >> 1;
  const int cy = cropY >= 0 ? std::min(cropY, sh - ch) : (sh - ch) >> 1;

  // The stretch drops alpha, so the alpha of the whole picture goes through the stretch's
  // companion, which filters the fourth bytes exactly as it would a grey plane of them.
  if (src->GetBPP() == 32) {
    StretchBlockWithAlpha(*src->Block(), cx, cy, cw, ch, 0, 0, sw, sh, *target.Block(), width, height);
    return;
  }
  Stretch(*src, cx, cy, cw, ch, target);
  // Narrower pictures carry no alpha: they are opaque, and a uniform plane stretches to itself.
  for (int y = 0; y < height; ++y) {
    uint8_t* t = target.Row(y);
    for (int x = 0; x < width; ++x) t[4 * x + 3] = 255;
  }
}

namespace {

// PadToSize of a 32-bit picture that fits the canvas, in the picture's own memory: the block is
// grown, and its rows move to their places in the canvas, each to an address at or above its
// own, so that taking them from the highest address down reads every row before it is written.
bool PadInPlace(CImageEx& image, int width, int height, uint32_t pixel) {
  const int w = image.GetWidth(), h = image.GetHeight();
  const int x = (width - w) >> 1, y = (height - h) >> 1;
  PixelBlockPtr block = image.Detach();
  const bool topDown = block->TopDown();
  const size_t oldPitch = static_cast<size_t>(w) * 4;
  if (!ReshapePixelBlock(*block, width, topDown ? -height : height)) {
    image.Attach(std::move(block));
    return false;
  }
  uint8_t* bits = block->bits;
  // Memory row m of the old block holds picture row (topDown ? m : h - 1 - m).
  for (int m = h - 1; m >= 0; --m) {
    const int row = topDown ? m : h - 1 - m;
    std::memmove(block->Row(y + row) + static_cast<size_t>(x) * 4, bits + static_cast<size_t>(m) * oldPitch, oldPitch);
  }
  const auto fill = [pixel](uint8_t* p, int count) {
    for (int i = 0; i < count; ++i, p += 4) std::memcpy(p, &pixel, 4);
  };
  for (int r = 0; r < height; ++r) {
    uint8_t* row = block->Row(r);
    if (r < y || r >= y + h) {
      fill(row, width);
    } else {
      fill(row, x);
      fill(row + static_cast<size_t>(x + w) * 4, width - x - w);
    }
  }
  image.Attach(std::move(block));
  image.SetHasAlpha(true);
  return true;
}

}  // namespace

void PadToSize(CImageEx& image, int width, int height, int32_t colour, int alpha) {
  const int w = image.GetWidth(), h = image.GetHeight();
  if (w == width && h == height) return;
  if (width <= 0 || height <= 0) return;
  const uint32_t fillPixel = (static_cast<uint32_t>(ColourToPixel(colour)) & 0x00FFFFFFu) |
                             (static_cast<uint32_t>(alpha & 0xFF) << 24);
  if (!image.IsNull() && image.GetBPP() == 32 && w <= width && h <= height && PadInPlace(image, width, height, fillPixel))
    return;
  CImageEx old;
  old.TakeBlock(image);
  if (!image.Create(32, width, height, true)) {
    image.TakeBlock(old);
    return;
  }
  const uint32_t pixel = (static_cast<uint32_t>(ColourToPixel(colour)) & 0x00FFFFFFu) |
                         (static_cast<uint32_t>(alpha & 0xFF) << 24);
  image.FillPixels(pixel);
  if (old.IsNull()) return;
  old.Ensure32Bit();
  if (old.IsNull()) return;

  const int x = (width - w) >> 1, y = (height - h) >> 1;
  if (x >= 0 && y >= 0 && w <= width && h <= height) {
    image.PasteFrom(old, x, y);
    return;
  }
  // A picture larger than the canvas keeps its centre; the part outside is cut off.
  const int sx = std::max(0, -x), sy = std::max(0, -y);
  const int dx = std::max(0, x), dy = std::max(0, y);
  const int cw = std::min(w - sx, width - dx), ch = std::min(h - sy, height - dy);
  for (int r = 0; r < ch; ++r)
    std::memcpy(image.GetPixelAddress(dx, dy + r), old.GetPixelAddress(sx, sy + r), static_cast<size_t>(cw) * 4);
}

void ApplyMask(const CImageEx* mask, CImageEx& image) {
  if (image.IsNull()) return;
  if (mask == nullptr || mask->IsNull()) {
    image.SetAlphaOpaque();
    return;
  }
  CImageEx stretched;
  ResizeTo(*mask, stretched, image.GetWidth(), image.GetHeight(), 8);
  if (stretched.IsNull()) return;
  image.SetAlphaFromGrey(stretched);
}

void RotateGreyClockwise(CImageEx& target, const CImageEx& source) {
  CImageEx moved;
  const CImageEx* src = &source;
  if (&source == &target) {
    moved.TakeBlock(target);
    src = &moved;
  }
  target.Release();
  if (src->IsNull() || src->GetBPP() != 8) return;
  const int sw = src->GetWidth(), sh = src->GetHeight();
  if (!target.Create(8, sh, sw, false)) return;
  target.SetGreyPalette();
  for (int i = 0; i < sw; ++i) {
    uint8_t* t = target.Row(i);
    for (int j = 0; j < sh; ++j) t[j] = src->Row(sh - 1 - j)[i];
  }
}
