// PNG encoding with libpng: RGB when the picture is opaque, RGBA when it keeps its transparency,
// and indexed colour for palette blocks. Sub filtering and zlib level 3 write a frame-sized
// picture many times faster than libpng's adaptive filters at the default level, for files about
// a tenth larger.
#include "platform/codecs/codec_parts.h"

#include <QByteArray>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace codecs {

namespace {

struct PngSink {
  QByteArray* bytes;
  std::string message;
};

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
void PngFlush(png_structp) {}

void PngFail(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  sink->message = message ? message : "error";
  png_longjmp(png, 1);
}
void PngWarn(png_structp, png_const_charp) {}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// One row of the block in the PNG's layout.
void PackRow(const PixelBlock& b, int y, bool alpha, uint8_t* d) {
  const uint8_t* s = b.Row(y);
  const int w = b.width;
  switch (b.bitsPerPixel) {
    case 32:
      for (int x = 0; x < w; ++x, s += 4) {
        *d++ = s[2];
        *d++ = s[1];
        *d++ = s[0];
        if (alpha) *d++ = s[3];
      }
      break;
    case 24:
      for (int x = 0; x < w; ++x, s += 3) {
        *d++ = s[2];
        *d++ = s[1];
        *d++ = s[0];
      }
      break;
    case 16:
      for (int x = 0; x < w; ++x, s += 2) {
        const unsigned v = s[0] | (s[1] << 8);  // x555
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, bl = v & 31;
        *d++ = static_cast<uint8_t>((r << 3) | (r >> 2));
        *d++ = static_cast<uint8_t>((g << 3) | (g >> 2));
        *d++ = static_cast<uint8_t>((bl << 3) | (bl >> 2));
      }
      break;
    case 4:  // written as 8-bit indices, as the files always were
      for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
      break;
    default:  // 8 or 1 bits: indices as PNG stores them, most significant bit first
      std::memcpy(d, s, static_cast<size_t>((w * b.bitsPerPixel + 7) / 8));
      break;
  }
}

// What libpng is handed: prepared before its error jump is set, so that nothing with a destructor
// or a changing value lives across it.
struct PngJob {
  const PixelBlock* block;
  bool alpha, indexed;
  int depth;
  uint8_t* row;
  const png_color* palette;
  int paletteEntries;
};

// The libpng calls; false when libpng reported an error (its message is in the sink).
bool WritePng(png_structp png, png_infop info, PngSink* sink, const PngJob& job) {
  if (setjmp(png_jmpbuf(png))) return false;
  const PixelBlock& block = *job.block;
  png_set_write_fn(png, sink, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(block.width), static_cast<png_uint_32>(block.AbsHeight()),
               job.depth,
               job.indexed ? PNG_COLOR_TYPE_PALETTE : job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job.indexed) png_set_PLTE(png, info, job.palette, job.paletteEntries);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, job.indexed ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < block.AbsHeight(); ++y) {
    PackRow(block, y, job.alpha, job.row);
    png_write_row(png, job.row);
  }
  png_write_end(png, info);
  return true;
}

// Whether any pixel of a 32-bit block is less than opaque.
bool AnyTransparent(const PixelBlock& block) {
  for (int y = 0; y < block.AbsHeight(); ++y) {
    const uint8_t* s = block.Row(y);
    bool opaque = true;
    for (int x = 0; x < block.width; ++x) opaque &= s[4 * x + 3] == 255;
    if (!opaque) return true;
  }
  return false;
}

}  // namespace

bool EncodePng(const PixelBlock& block, bool alpha, QByteArray& bytes, std::string* why) {
  const int bits = block.bitsPerPixel;
  PngJob job{};
  job.block = &block;
  job.indexed = bits == 8 || bits == 4 || bits == 1;
  if (!job.indexed && bits != 16 && bits != 24 && bits != 32) {
    SetWhy(why, "PNG: unsupported pixel layout");
    return false;
  }
  // A picture whose every pixel is opaque is written as RGB: a quarter smaller, and read as the
  // same picture.
  job.alpha = alpha && bits == 32 && AnyTransparent(block);
  job.depth = bits == 1 ? 1 : 8;
  const int channels = job.indexed ? 1 : job.alpha ? 4 : 3;
  std::vector<uint8_t> row(static_cast<size_t>((block.width * channels * job.depth + 7) / 8));
  job.row = row.data();
  // A panel's picture lists only its few inks; other blocks their whole palette.
  std::vector<png_color> palette;
  if (job.indexed) {
    const int all = 1 << bits;
    palette.resize(block.paletteSize > 0 && block.paletteSize < all ? block.paletteSize : all);
    for (size_t i = 0; i < palette.size(); ++i) {
      const uint32_t c = block.palette[i];
      palette[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)};
    }
    job.palette = palette.data();
    job.paletteEntries = static_cast<int>(palette.size());
  }
  PngSink sink{&bytes, {}};
  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngFail, PngWarn);
  if (writer.png) writer.info = png_create_info_struct(writer.png);
  if (!writer.png || !writer.info) {
    SetWhy(why, "out of memory");
    return false;
  }
  bytes.reserve(static_cast<qsizetype>(row.size()) * block.AbsHeight() / 2);
  if (!WritePng(writer.png, writer.info, &sink, job)) {
    bytes.clear();
    SetWhy(why, "PNG: " + sink.message);
    return false;
  }
  return true;
}

}  // namespace codecs
