// The raster image: a pixel block with its geometry, the variant-cache chain and the pixel operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/decode_result.h"
#include "platform/metadata.h"
#include "platform/pixel_block.h"
#include "platform/surface.h"

struct WritePlace;

// A colour value: red in bits 0-7, green 8-15, blue 16-23; -1 means no colour.
// As an opaque 32-bit pixel it becomes 0xFF000000 | red << 16 | green << 8 | blue (red and blue
// change places); -1 stays -1.
inline int32_t ColourToPixel(int32_t colour) {
  if (colour == -1) return -1;
  const uint32_t c = static_cast<uint32_t>(colour);
  return static_cast<int32_t>(0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// What Load reports of the file beyond the decoded pixels: the picture's full, upright size and
// its bit depth as decoded, which stay those of the file when a size hint shrank the pixels.
// After such a reduction each pixel stands for reduction x reduction pixels of the file, which
// cover the pixels from (leadX, leadY) in those units (a partial last pixel, or a first one after
// an EXIF turn, stands for fewer).
struct LoadInfo {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  bool truncated = false;  // part of the picture's data was missing; the rest is as decoded
  int reduction = 1;
  int leadX = 0;
  int leadY = 0;
};

class CImageEx {
 public:
  CImageEx();
  // Releases the own block only: the images of a chain may be gone already.
  virtual ~CImageEx();
  CImageEx(const CImageEx&) = delete;
  CImageEx& operator=(const CImageEx&) = delete;

  // Lifetime and access ------------------------------------------------------------------------
  // Allocates a zeroed bottom-up block; the image must be empty. False leaves it empty.
  bool Create(int bitsPerPixel, int width, int height, bool alpha);
  // Releases the pixel block and those of every image reachable through Next (whose tags
  // become -1). The image's own tags are kept.
  void Destroy();
  // Releases this image's own block only (the chain is left alone); the image becomes empty.
  void Release();
  // Takes ownership of a block; geometry is read from it; has-alpha becomes false.
  void Attach(PixelBlockPtr block);
  // Gives the block away and leaves the image empty.
  PixelBlockPtr Detach();
  // Releases this image's block and takes over the block (and alpha flag) of another image,
  // leaving that one empty. The chain and tags of both stay.
  void TakeBlock(CImageEx& other);

  bool IsNull() const { return block_ == nullptr; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetPitch() const { return pitch_; }
  int GetBPP() const { return bpp_; }
  bool HasAlpha() const { return hasAlpha_; }
  void SetHasAlpha(bool alpha) { hasAlpha_ = alpha; }
  // Address of row 0, the top row.
  uint8_t* GetBits() { return firstRow_; }
  const uint8_t* GetBits() const { return firstRow_; }
  uint8_t* GetPixelAddress(int x, int y) { return firstRow_ + static_cast<ptrdiff_t>(y) * pitch_ + x * (bpp_ / 8); }
  const uint8_t* GetPixelAddress(int x, int y) const {
    return firstRow_ + static_cast<ptrdiff_t>(y) * pitch_ + x * (bpp_ / 8);
  }
  uint8_t* Row(int y) { return firstRow_ + static_cast<ptrdiff_t>(y) * pitch_; }
  const uint8_t* Row(int y) const { return firstRow_ + static_cast<ptrdiff_t>(y) * pitch_; }
  uint32_t* Row32(int y) { return reinterpret_cast<uint32_t*>(Row(y)); }
  const uint32_t* Row32(int y) const { return reinterpret_cast<const uint32_t*>(Row(y)); }
  // Whole-block access from the lowest address with a stride of |pitch|.
  uint8_t* LowestAddress() { return block_ ? block_->bits : nullptr; }
  const uint8_t* LowestAddress() const { return block_ ? block_->bits : nullptr; }
  size_t BlockBytes() const { return block_ ? block_->size : 0; }
  PixelBlock* Block() { return block_.get(); }
  const PixelBlock* Block() const { return block_.get(); }

  // Palette of images of 8 bits or fewer: entries as 0x00RRGGBB words.
  void SetColorTable(const uint32_t* entries, int count, int first = 0);
  uint32_t GetColorTableEntry(int index) const;
  // Entry i = (i, i, i).
  void SetGreyPalette();

  // Drawing surfaces: nest and are counted; the surface is released when the count returns to 0.
  DrawingSurface* GetDrawingContext();
  void ReleaseDrawingContext();
  // Copies the whole image 1:1 to (0, 0) of the target surface.
  bool BlitTo(DrawingSurface* target) const;
  // Copies the source rectangle scaled onto (0, 0, targetWidth, targetHeight) of the target,
  // with the target surface's stretch mode.
  bool StretchTo(DrawingSurface* target, int targetWidth, int targetHeight, int sx, int sy, int sw, int sh) const;
  // Copies the whole image scaled onto (0, 0, targetWidth, targetHeight) of the target as the
  // picture Load described: only the part of each partial pixel that the file covers counts.
  bool StretchExtentTo(DrawingSurface* target, int targetWidth, int targetHeight, const LoadInfo& extent) const;

  // Pixel operations ---------------------------------------------------------------------------
  // Copy of source (always with alpha, palette included), one block copy from the lowest
  // addresses; a top-down source is copied row by row so that the copy is bottom-up and upright.
  void CopyFrom(const CImageEx& source);
  // Copies source's rows to (x, y); the source should fit. Rows that would land outside are
  // clipped off; a source of another depth is ignored.
  void PasteFrom(const CImageEx& source, int x, int y);
  // Every pixel of a 32-bit image set to value.
  void FillPixels(uint32_t value);
  // Replaces the block by a 32-bit one without alpha (palette and narrow pixels expanded,
  // fourth byte 0).
  void ConvertTo32Bit();
  // As ConvertTo32Bit but with alpha requested, only when the depth is below 32.
  void Ensure32Bit();
  void SetAlphaOpaque();
  // Exactly white pixels become transparent (colour kept), all others opaque.
  void SetWhiteTransparent();
  // Alpha of each pixel from the byte of the grey image at the same position (the first byte of
  // a wider grey pixel); where the grey image is smaller, the pixels outside it keep their alpha.
  void SetAlphaFromGrey(const CImageEx& grey);
  // Lays every pixel whose alpha is not 255 over the colour value: c = (c * a + k * (255 - a)) >> 8.
  void CompositeOnColor(int32_t colour);
  // Colour from one resource bitmap, alpha byte for byte from an 8-bit one of equal size.
  bool LoadWithAlpha(int colourId, int alphaId);
  // Replaces the block by the resource bitmap; false when it is missing.
  bool LoadResource(int id);

  // Files --------------------------------------------------------------------------------------
  // Decodes a picture file (first frame or page, turned upright by its orientation tag). With a
  // size hint above 0 a decoder may deliver the pixels reduced, but never below the hint on the
  // longer side; info then still reports the file's full size. False leaves the image empty.
  bool Load(const std::string& path, int sizeHint = 0, LoadInfo* info = nullptr);
  // Takes over the pixels of a decode (its block, alpha flag and extent into info); false, and
  // the image empty, when the decode holds no picture.
  bool Adopt(DecodedPicture&& picture, LoadInfo* info = nullptr);
  // Writes the image with the encoder that the path's extension selects, atomically: a failed
  // write leaves any existing file untouched and no partial file behind, and puts the reason
  // into why (if given).
  bool Save(const std::string& path, std::string* why = nullptr) const;
  // The same, with the source picture's metadata written into the file (see EncodePictureFile).
  bool Save(const std::string& path, const OutputMetadata& metadata, std::string* why = nullptr) const;
  // The same into a place: an open folder, a name and what may happen to what it holds (see
  // WritePlace); the encoder is chosen by the extension of the name.
  bool Save(WritePlace& place, const OutputMetadata& metadata, std::string* why = nullptr) const;

  // Variant-cache chain and keys; -1 = unset.
  CImageEx* Next = nullptr;
  int SizeTag = -1;
  int LookTag = -1;
  int LevelTag = -1;
  int FrameTag = -1;
  // Rendering of the variant (the value of its Rendering): the same look and level differ.
  int RenderingTag = -1;

 private:
  void TakeGeometry();
  void Clear();
  void ReplaceWith32Bit(bool alpha);

  PixelBlockPtr block_;
  uint8_t* firstRow_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  int bpp_ = 0;
  bool hasAlpha_ = false;
  int surfaceCount_ = 0;
  DrawingSurface surface_;
};
