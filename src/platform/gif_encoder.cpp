// GIF89a encoder: the palette and indices come from gif_palette; giflib writes the file.
#include "platform/gif_encoder.h"

#include <gif_lib.h>

#include <new>

#include "platform/gif_palette.h"

namespace {

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// One frame covering the screen, its rows handed over in order: header, logical screen, global
// colour table, a control extension naming the transparent entry if there is one, the frame's
// LZW data and the trailer, appended to out.
class GifWriter {
 public:
  explicit GifWriter(std::vector<uint8_t>& out) : out_(out) {}
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter() {
    if (gif_) EGifCloseFile(gif_, nullptr);
  }

  bool Begin(const GifPalette& palette, int width, int height) {
    int error = 0;
    gif_ = EGifOpen(this, &GifWriter::Write, &error);
    if (!gif_) return false;
    EGifSetGifVersion(gif_, true);
    int tableBits = 1;
    while ((size_t(1) << tableBits) < palette.colours.size()) ++tableBits;
    ColorMapObject* map = GifMakeMapObject(1 << tableBits, nullptr);
    if (!map) return false;
    for (size_t i = 0; i < palette.colours.size(); ++i) {
      const uint32_t c = palette.colours[i];
      map->Colors[i] = GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                    static_cast<GifByteType>(c)};
    }
    // Colour resolution 8 bits, background entry 0; giflib keeps its own copy of the table.
    const bool screen = EGifPutScreenDesc(gif_, width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!screen) return false;
    if (palette.transparent >= 0) {
      GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, palette.transparent};
      GifByteType extension[4];
      EGifGCBToExtension(&control, extension);
      if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR) return false;
    }
    width_ = width;
    return EGifPutImageDesc(gif_, 0, 0, width, height, false, nullptr) == GIF_OK;
  }

  // giflib masks the indices to the table size in place.
  bool PutRow(std::vector<uint8_t>& indices) { return EGifPutLine(gif_, indices.data(), width_) == GIF_OK; }

  bool Finish() {
    GifFileType* gif = gif_;
    gif_ = nullptr;
    return EGifCloseFile(gif, nullptr) == GIF_OK && !outOfMemory_;
  }

 private:
  // No exception may cross giflib's C frames: a full memory ends the file as a failed write.
  static int Write(GifFileType* gif, const GifByteType* data, int length) {
    auto* self = static_cast<GifWriter*>(gif->UserData);
    try {
      self->out_.insert(self->out_.end(), data, data + length);
    } catch (const std::bad_alloc&) {
      self->outOfMemory_ = true;
      return 0;
    }
    return length;
  }

  std::vector<uint8_t>& out_;
  GifFileType* gif_ = nullptr;
  int width_ = 0;
  bool outOfMemory_ = false;
};

}  // namespace

bool EncodeGif(const PixelBlock& block, bool hasAlpha, std::vector<uint8_t>& out, std::string* why) {
  out.clear();
  if (block.bitsPerPixel != 32 || !block.bits) return Fail(why, "GIF: the encoder takes 32-bit pictures");
  if (block.width < 1 || block.width > kMaxGifSide || block.AbsHeight() < 1 || block.AbsHeight() > kMaxGifSide)
    return Fail(why, "GIF: picture too large");
  bool written = false;
  try {
    GifWriter gif(out);
    GifIndexer indexer(block, hasAlpha);
    written = gif.Begin(indexer.Palette(), block.width, block.AbsHeight()) &&
              indexer.IndexRows([&gif](std::vector<uint8_t>& indices) { return gif.PutRow(indices); }) && gif.Finish();
  } catch (const std::bad_alloc&) {
    written = false;
  }
  if (written) return true;
  out.clear();
  out.shrink_to_fit();
  // Lack of memory is the one way to fail here: the tables and rows giflib is handed are valid.
  return Fail(why, "out of memory");
}
