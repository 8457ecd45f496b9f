// PNG decoding with libpng, row by row into the reduction: indexed and grey pictures keep their
// depth, 8-bit RGB stays 24-bit, 16-bit samples and alpha come as 32 bits.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace codecs {

namespace {

struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* file = nullptr;
  RowReducer reducer;
  std::vector<uint8_t> row, converted;
  int rowsPut = 0;
  std::string message;

  ~PngJob() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

void PngFail(png_structp png, png_const_charp text) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  job->message = text ? text : "damaged data";
  png_longjmp(png, 1);
}
void PngWarn(png_structp, png_const_charp) {}

// 16 bits to 8, rounded as the reference decoder rounds.
inline uint8_t Div257(uint32_t v) { return static_cast<uint8_t>((v - (v >> 8) + 0x80) >> 8); }

constexpr int kPassRow[7] = {0, 0, 4, 0, 2, 0, 1}, kPassRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
constexpr int kPassCol[7] = {0, 4, 0, 2, 0, 1, 0}, kPassColStep[7] = {8, 8, 4, 4, 2, 2, 1};

enum class Sixteen { No, Rgb, Rgba };

// Runs libpng; its errors jump back here, so everything with a destructor lives in the job.
bool RunPngDecode(PngJob& job, int sizeHint, DecodedPicture& out) {
  if (setjmp(png_jmpbuf(job.png))) {
    // Data broke off or went bad after some rows: keep what came, as for other damaged files.
    if (job.rowsPut == 0) return false;
    out.truncated = true;
    return true;
  }
  png_init_io(job.png, job.file);
  // Compressed data is taken in small pieces, so that a file cut short still gives the rows
  // coded before the cut.
  png_set_compression_buffer_size(job.png, 1024);
  png_set_user_limits(job.png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(job.png, job.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(job.png, job.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (!PictureSizeAllowed(width, height)) {
    job.message = "picture too large";
    return false;
  }
  const bool trns = png_get_valid(job.png, job.info, PNG_INFO_tRNS) != 0;
  int bits = 32;
  RowReducer::Layout layout = RowReducer::Layout::Bgra32;
  Sixteen sixteen = Sixteen::No;
  std::array<uint32_t, 256> palette{};
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(job.png, job.info, &entries, &count) == 0) count = 0;
    for (int i = 0; i < count && i < 256; ++i)
      palette[i] = (uint32_t(entries[i].red) << 16) | (uint32_t(entries[i].green) << 8) | entries[i].blue;
    if (depth < 8) png_set_packing(job.png);
    bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    layout = RowReducer::Layout::Index8;
  } else if (colourType == PNG_COLOR_TYPE_GRAY && !trns && depth <= 8) {
    const uint32_t levels = 1u << depth;
    for (uint32_t i = 0; i < levels; ++i) {
      const uint32_t v = i * 255 / (levels - 1);
      palette[i] = (v << 16) | (v << 8) | v;
    }
    if (depth < 8) png_set_packing(job.png);
    bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    layout = RowReducer::Layout::Index8;
  } else if ((colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_GRAY) && !trns) {
    if (colourType == PNG_COLOR_TYPE_GRAY) png_set_gray_to_rgb(job.png);
    if (depth == 16) {
      sixteen = Sixteen::Rgb;
      layout = RowReducer::Layout::Bgrx32;
    } else {
      png_set_bgr(job.png);
      bits = 24;
      layout = RowReducer::Layout::Bgr24;
    }
  } else {
    png_set_expand(job.png);
    png_set_gray_to_rgb(job.png);
    if (depth == 16) {
      sixteen = Sixteen::Rgba;
    } else {
      png_set_bgr(job.png);
      png_set_add_alpha(job.png, 0xFF, PNG_FILLER_AFTER);
    }
  }
  const int passes = png_set_interlace_handling(job.png);
  png_read_update_info(job.png, job.info);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (!job.reducer.Start(w, h, bits, layout, sizeHint)) {
    job.message = "out of memory";
    return false;
  }
  job.reducer.Palette() = palette;
  job.row.assign(png_get_rowbytes(job.png, job.info), 0);
  if (sixteen != Sixteen::No) job.converted.assign(static_cast<size_t>(w) * 4, 0);
  const int samples = sixteen == Sixteen::Rgb ? 3 : 4;
  for (int pass = 0; pass < passes; ++pass) {
    const int x0 = passes > 1 ? kPassCol[pass] : 0, xStep = passes > 1 ? kPassColStep[pass] : 1;
    const int y0 = passes > 1 ? kPassRow[pass] : 0, yStep = passes > 1 ? kPassRowStep[pass] : 1;
    for (int y = 0; y < h; ++y) {
      png_read_row(job.png, job.row.data(), nullptr);
      if (y < y0 || (y - y0) % yStep != 0 || x0 >= w) continue;
      const uint8_t* pixels = job.row.data();
      if (sixteen != Sixteen::No) {
        for (int x = x0; x < w; x += xStep) {
          const uint8_t* s = job.row.data() + static_cast<size_t>(x) * samples * 2;
          uint8_t* d = job.converted.data() + static_cast<size_t>(x) * 4;
          d[2] = Div257((s[0] << 8) | s[1]);
          d[1] = Div257((s[2] << 8) | s[3]);
          d[0] = Div257((s[4] << 8) | s[5]);
          d[3] = samples == 4 ? Div257((s[6] << 8) | s[7]) : 0;
        }
        pixels = job.converted.data();
      }
      job.reducer.Put(y, pixels, x0, xStep);
      ++job.rowsPut;
    }
  }
  return true;
}

}  // namespace

bool DecodePng(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why) {
  PngJob job;
  job.file = std::fopen(path.c_str(), "rb");
  if (!job.file) {
    SetWhy(why, "cannot open the file");
    return false;
  }
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngFail, PngWarn);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) {
    SetWhy(why, "out of memory");
    return false;
  }
  if (!RunPngDecode(job, sizeHint, out)) {
    SetWhy(why, job.message == "picture too large" || job.message == "out of memory" ? job.message
                                                                                     : "PNG: " + job.message);
    return false;
  }
  bool alpha = false;
  out.block = job.reducer.Finish(&alpha);
  if (!out.block) {
    SetWhy(why, "out of memory");
    return false;
  }
  out.hasAlpha = alpha;
  png_uint_32 width = png_get_image_width(job.png, job.info), height = png_get_image_height(job.png, job.info);
  out.fullWidth = static_cast<int>(width);
  out.fullHeight = static_cast<int>(height);
  return true;
}

}  // namespace codecs
