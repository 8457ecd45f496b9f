// The raster image: lifetime, geometry, drawing surfaces and the whole-image pixel operations.
#include "image/image_ex.h"

#include <cstring>
#include <utility>

#include "platform/codec_service.h"
#include "platform/resources.h"

// Owns one pixel block and keeps a copy of its geometry, so that rows are addressed from the top
// whichever way the block is stored. Blocks enter through Create or Attach and leave through
// Detach or Clear, which keep block, geometry, alpha flag and surface in step. Drawing goes
// through a counted surface that points at the block without owning it. The alpha operations first
// widen the image to 32 bits; that step empties the image when memory runs out, so they test for
// an empty image afterwards.
CImageEx::CImageEx() = default;

CImageEx::~CImageEx() {
  // Only the own block: the images of a chain may already be gone when one is destructed.
  Release();
}

// Resets what belongs to the block and leaves Next and the tags alone. The surface holds a bare
// pointer to the block, so it is cut off here too; a surface still held by a caller then makes the
// blits return false.
void CImageEx::Clear() {
  block_.reset();
  firstRow_ = nullptr;
  width_ = height_ = pitch_ = bpp_ = 0;
  hasAlpha_ = false;
  surfaceCount_ = 0;
  surface_.block = nullptr;
}

void CImageEx::TakeGeometry() {
  const PixelBlock& b = *block_;
  width_ = b.width;
  height_ = b.AbsHeight();
  bpp_ = b.bitsPerPixel;
  const int rowBytes = b.RowBytes();
  if (b.TopDown()) {
    pitch_ = rowBytes;
    firstRow_ = b.bits;
  } else {
    pitch_ = -rowBytes;
    // In a bottom-up block the top row lies last in memory, and the negative pitch walks back from
    // it. With 4 rows of 40 bytes, row 0 is at bits + 120 and row 3 at bits.
    firstRow_ = b.bits + static_cast<ptrdiff_t>(height_ - 1) * rowBytes;
  }
}

bool CImageEx::Create(int bitsPerPixel, int width, int height, bool alpha) {
  if (block_) return false;
  PixelBlockPtr block = CreatePixelBlock(width, height, bitsPerPixel);
  if (!block) return false;
  block_ = std::move(block);
  TakeGeometry();
  hasAlpha_ = alpha;
  return true;
}

void CImageEx::Release() { Clear(); }

void CImageEx::Destroy() {
  Clear();
  // A chain that leads back to this image ends there. The links stay in place, so the emptied
  // images can still be reached through Next.
  for (CImageEx* link = Next; link != nullptr && link != this; link = link->Next) {
    link->Clear();
    link->SizeTag = link->LookTag = link->LevelTag = link->FrameTag = link->RenderingTag = -1;
  }
}

void CImageEx::Attach(PixelBlockPtr block) {
  Clear();
  if (!block) return;
  block_ = std::move(block);
  TakeGeometry();
  hasAlpha_ = false;
}

PixelBlockPtr CImageEx::Detach() {
  // The block must be moved out before Clear, which would free it.
  PixelBlockPtr block = std::move(block_);
  Clear();
  return block;
}

void CImageEx::TakeBlock(CImageEx& other) {
  if (&other == this) return;
  // Detach clears the other image's flag and Attach clears this one's, so the flag is read before
  // both.
  const bool alpha = other.hasAlpha_;
  Attach(other.Detach());
  hasAlpha_ = alpha && block_ != nullptr;
}

void CImageEx::SetColorTable(const uint32_t* entries, int count, int first) {
  if (!block_) return;
  // Entries that would land past 255 are dropped: 10 entries from index 250 fill 250 to 255. The
  // mask keeps the top byte of each entry 0.
  for (int i = 0; i < count && first + i < 256; ++i) block_->palette[first + i] = entries[i] & 0x00FFFFFFu;
}

uint32_t CImageEx::GetColorTableEntry(int index) const {
  return (block_ && index >= 0 && index < 256) ? block_->palette[index] : 0;
}

void CImageEx::SetGreyPalette() {
  if (!block_) return;
  for (uint32_t i = 0; i < 256; ++i) block_->palette[i] = (i << 16) | (i << 8) | i;
}

DrawingSurface* CImageEx::GetDrawingContext() {
  if (!block_) return nullptr;
  // The first call binds the surface and nested calls share it. An empty image returns null
  // without counting.
  if (surfaceCount_++ == 0) {
    surface_.block = block_.get();
    surface_.mode = StretchMode::Halftone;
  }
  return &surface_;
}

void CImageEx::ReleaseDrawingContext() {
  if (surfaceCount_ > 0 && --surfaceCount_ == 0) surface_.block = nullptr;
}

bool CImageEx::BlitTo(DrawingSurface* target) const {
  if (!block_ || !target || !target->block) return false;
  return BlitBlock(*block_, *target->block);
}

bool CImageEx::StretchTo(DrawingSurface* target, int targetWidth, int targetHeight, int sx, int sy, int sw,
                         int sh) const {
  if (!block_ || !target || !target->block) return false;
  return StretchBlock(*block_, sx, sy, sw, sh, *target->block, targetWidth, targetHeight);
}

bool CImageEx::StretchExtentTo(DrawingSurface* target, int targetWidth, int targetHeight,
                               const LoadInfo& extent) const {
  if (!block_ || !target || !target->block) return false;
  if (extent.reduction <= 1 || extent.width <= 0 || extent.height <= 0)
    return StretchBlock(*block_, 0, 0, GetWidth(), GetHeight(), *target->block, targetWidth, targetHeight);
  return StretchBlockExtent(*block_, extent.reduction, extent.leadX, extent.leadY, extent.width, extent.height,
                            *target->block, targetWidth, targetHeight);
}

void CImageEx::CopyFrom(const CImageEx& source) {
  // This test must come before Release, which would otherwise free the pixels about to be copied.
  if (&source == this) {
    hasAlpha_ = true;
    return;
  }
  Release();
  if (source.IsNull()) return;
  if (!Create(source.bpp_, source.width_, source.height_, true)) return;
  if (source.pitch_ < 0) {
    // Create makes a bottom-up block, so a bottom-up source of the same size and depth has its
    // rows in the same order and one copy will do.
    std::memcpy(block_->bits, source.block_->bits, block_->size < source.block_->size ? block_->size : source.block_->size);
  } else {
    // A top-down source would land upside down in one piece; its rows are copied one by one.
    const size_t rowBytes = static_cast<size_t>(source.pitch_);
    for (int y = 0; y < height_; ++y) std::memcpy(Row(y), source.Row(y), rowBytes);
  }
  if (bpp_ <= 8) block_->palette = source.block_->palette;
}

void CImageEx::PasteFrom(const CImageEx& source, int x, int y) {
  if (IsNull() || source.IsNull() || source.bpp_ != bpp_) return;
  // A source that does not fit would write outside the block; only the overlapping part is copied.
  const int x0 = x < 0 ? -x : 0, y0 = y < 0 ? -y : 0;
  // The width is cut at the right edge first, then by what lies left of 0. On a target 100 wide, a
  // source 30 wide gives 20 columns at x = -10 and 10 columns at x = 90.
  const int w = (source.width_ < width_ - x ? source.width_ : width_ - x) - x0;
  const int h = (source.height_ < height_ - y ? source.height_ : height_ - y) - y0;
  if (w <= 0 || h <= 0) return;
  const int bytesPerPixel = bpp_ / 8;
  const size_t rowBytes = static_cast<size_t>(w) * bytesPerPixel;
  for (int r = y0; r < y0 + h; ++r)
    std::memcpy(GetPixelAddress(x + x0, y + r), source.GetPixelAddress(x0, r), rowBytes);
}

void CImageEx::FillPixels(uint32_t value) {
  if (IsNull() || bpp_ != 32) return;
  uint32_t* row0 = Row32(0);
  for (int x = 0; x < width_; ++x) row0[x] = value;
  const size_t rowBytes = static_cast<size_t>(pitch_ < 0 ? -pitch_ : pitch_);
  for (int y = 1; y < height_; ++y) std::memcpy(Row(y), row0, rowBytes);
}

void CImageEx::ReplaceWith32Bit(bool alpha) {
  if (IsNull()) return;
  CImageEx converted;
  // On failure the old pixels are given up as well, so callers must check IsNull before touching
  // rows.
  if (!converted.Create(32, width_, height_, alpha)) {
    Release();
    return;
  }
  DrawingSurface* surface = converted.GetDrawingContext();
  BlitTo(surface);
  converted.ReleaseDrawingContext();
  TakeBlock(converted);
  hasAlpha_ = alpha;
}

void CImageEx::ConvertTo32Bit() { ReplaceWith32Bit(false); }

void CImageEx::Ensure32Bit() {
  if (!IsNull() && bpp_ < 32) ReplaceWith32Bit(true);
}

void CImageEx::SetAlphaOpaque() {
  Ensure32Bit();
  if (IsNull()) return;
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int x = 0; x < width_; ++x) p[4 * x + 3] = 255;
  }
}

void CImageEx::SetWhiteTransparent() {
  Ensure32Bit();
  if (IsNull()) return;
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    // The first three bytes are blue, green and red; a pixel of 254, 255, 255 already counts as
    // opaque.
    for (int x = 0; x < width_; ++x, p += 4) p[3] = (p[0] == 255 && p[1] == 255 && p[2] == 255) ? 0 : 255;
  }
}

void CImageEx::SetAlphaFromGrey(const CImageEx& grey) {
  Ensure32Bit();
  // Below 8 bits a grey pixel has no byte of its own and step would be 0.
  if (IsNull() || grey.IsNull() || grey.bpp_ < 8) return;
  // A smaller grey image would be read outside its block: only the overlap takes its alpha.
  // Wider grey pixels give their first (blue) byte.
  const int step = grey.bpp_ / 8;
  const int w = width_ < grey.width_ ? width_ : grey.width_;
  const int h = height_ < grey.height_ ? height_ : grey.height_;
  for (int y = 0; y < h; ++y) {
    uint8_t* p = Row(y);
    const uint8_t* g = grey.Row(y);
    for (int x = 0; x < w; ++x) p[4 * x + 3] = g[x * step];
  }
}

void CImageEx::CompositeOnColor(int32_t colour) {
  if (IsNull() || bpp_ != 32) return;
  const uint32_t c = static_cast<uint32_t>(colour);
  // The colour value has red in its low byte while the pixel starts with blue, so the channels are
  // split here and matched by name below.
  const uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = Row(y);
    for (int x = 0; x < width_; ++x, p += 4) {
      const uint32_t a = p[3];
      // Opaque pixels must skip the blend, because the shift divides by 256 and not 255: a channel
      // of 255 would come out as 254.
      if (a == 255) continue;
      // With alpha 128, a channel of 200 over 100 gives (25600 + 12700) >> 8 = 149.
      p[0] = static_cast<uint8_t>((p[0] * a + blue * (255 - a)) >> 8);
      p[1] = static_cast<uint8_t>((p[1] * a + green * (255 - a)) >> 8);
      p[2] = static_cast<uint8_t>((p[2] * a + red * (255 - a)) >> 8);
      p[3] = 255;
    }
  }
}

bool CImageEx::LoadResource(int id) {
  PixelBlockPtr block = LoadResourceBitmap(id);
  if (!block) {
    Release();
    return false;
  }
  Attach(std::move(block));
  return true;
}

bool CImageEx::LoadWithAlpha(int colourId, int alphaId) {
  Release();
  if (!LoadResource(colourId)) return false;
  SetAlphaOpaque();
  CImageEx alpha;
  // A missing or smaller mask returns false but leaves the colour picture loaded and opaque. A
  // larger mask is accepted, and SetAlphaFromGrey uses its top left part.
  if (!alpha.LoadResource(alphaId) || alpha.GetWidth() < width_ || alpha.GetHeight() < height_) return false;
  SetAlphaFromGrey(alpha);
  // Attach cleared the flag, and a colour bitmap that already has 32 bits skips the widening that
  // would set it again.
  hasAlpha_ = true;
  return true;
}

