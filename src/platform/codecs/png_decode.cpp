// PNG decoding with libpng, row by row into the reduction: indexed and grey pictures keep their
// depth, 8-bit RGB stays 24-bit, 16-bit samples and alpha come as 32 bits.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace codecs {

namespace {

struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  int sizeHint = 0;
  RowReducer reducer;
  std::vector<uint8_t> converted;
  int width = 0, height = 0, passes = 1, samples16 = 0;  // samples16: 3 or 4 for 16-bit, else 0
  bool started = false, ended = false;
  int rowsPut = 0;
  std::string message;
  DecodeError kind = DecodeError::Damaged;

  ~PngJob() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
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

// The header is in: choose the layout the picture keeps and the transforms that give it.
void PngInfo(png_structp png, png_infop info) {
  auto* job = static_cast<PngJob*>(png_get_progressive_ptr(png));
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (!PictureSizeAllowed(width, height)) {
    job->kind = DecodeError::TooLarge;
    png_error(png, "picture too large");
  }
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  int bits = 32;
  RowReducer::Layout layout = RowReducer::Layout::Bgra32;
  std::array<uint32_t, 256> palette{};
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) == 0) count = 0;
    for (int i = 0; i < count && i < 256; ++i)
      palette[i] = (uint32_t(entries[i].red) << 16) | (uint32_t(entries[i].green) << 8) | entries[i].blue;
    if (depth < 8) png_set_packing(png);
    bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    layout = RowReducer::Layout::Index8;
  } else if (colourType == PNG_COLOR_TYPE_GRAY && !trns && depth <= 8) {
    const uint32_t levels = 1u << depth;
    for (uint32_t i = 0; i < levels; ++i) {
      const uint32_t v = i * 255 / (levels - 1);
      palette[i] = (v << 16) | (v << 8) | v;
    }
    if (depth < 8) png_set_packing(png);
    bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    layout = RowReducer::Layout::Index8;
  } else if ((colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_GRAY) && !trns) {
    if (colourType == PNG_COLOR_TYPE_GRAY) png_set_gray_to_rgb(png);
    if (depth == 16) {
      job->samples16 = 3;
      layout = RowReducer::Layout::Bgrx32;
    } else {
      png_set_bgr(png);
      bits = 24;
      layout = RowReducer::Layout::Bgr24;
    }
  } else {
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (depth == 16) {
      job->samples16 = 4;
    } else {
      png_set_bgr(png);
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
  }
  job->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  job->width = static_cast<int>(width);
  job->height = static_cast<int>(height);
  if (!job->reducer.Start(job->width, job->height, bits, layout, job->sizeHint)) {
    job->kind = DecodeError::TooLarge;
    png_error(png, "out of memory");
  }
  job->reducer.Palette() = palette;
  if (job->samples16) job->converted.assign(static_cast<size_t>(job->width) * 4, 0);
  job->started = true;
}

// One row of one pass, full width with this pass's pixels in their places.
void PngRow(png_structp png, png_bytep row, png_uint_32 y, int pass) {
  auto* job = static_cast<PngJob*>(png_get_progressive_ptr(png));
  if (!row || y >= png_uint_32(job->height)) return;
  const int x0 = job->passes > 1 ? kPassCol[pass] : 0, xStep = job->passes > 1 ? kPassColStep[pass] : 1;
  // The reader repeats a pass's row over the rows below it until a later pass fills them;
  // only the row the pass itself codes counts.
  if (job->passes > 1 && (int(y) < kPassRow[pass] || (int(y) - kPassRow[pass]) % kPassRowStep[pass] != 0)) return;
  const uint8_t* pixels = row;
  if (job->samples16) {
    const int n = job->samples16;
    for (int x = x0; x < job->width; x += xStep) {
      const uint8_t* s = row + static_cast<size_t>(x) * n * 2;
      uint8_t* d = job->converted.data() + static_cast<size_t>(x) * 4;
      d[2] = Div257((s[0] << 8) | s[1]);
      d[1] = Div257((s[2] << 8) | s[3]);
      d[0] = Div257((s[4] << 8) | s[5]);
      d[3] = n == 4 ? Div257((s[6] << 8) | s[7]) : 0;
    }
    pixels = job->converted.data();
  }
  job->reducer.Put(static_cast<int>(y), pixels, x0, xStep);
  ++job->rowsPut;
}

void PngEnd(png_structp png, png_infop) { static_cast<PngJob*>(png_get_progressive_ptr(png))->ended = true; }

// Feeds the file to libpng's progressive reader, which hands over each row as soon as its data
// is in: a file cut short still gives every row coded before the cut. libpng's errors jump back
// here, so everything with a destructor lives in the job.
bool RunPngDecode(PngJob& job) {
  if (setjmp(png_jmpbuf(job.png))) {
    // Data went bad after some rows: keep what came, as for other damaged files.
    return job.rowsPut > 0;
  }
  png_set_user_limits(job.png, kMaxPictureSide, kMaxPictureSide);
#ifdef PNG_IGNORE_ADLER32
  // The chunks' CRCs already guard every compressed byte; zlib's second checksum over the
  // inflated rows costs time and finds nothing more.
  png_set_option(job.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_set_progressive_read_fn(job.png, &job, PngInfo, PngRow, PngEnd);
  // Fed in slices, so that the end of the picture data is seen as soon as it comes.
  size_t at = 0;
  while (!job.ended && at < job.size) {
    const size_t got = std::min<size_t>(job.size - at, size_t(1) << 16);
    png_process_data(job.png, job.info, const_cast<png_bytep>(job.data + at), got);
    at += got;
  }
  return job.rowsPut > 0 || (job.ended && job.started);
}

}  // namespace

DecodeOutcome DecodePng(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  PngJob job;
  job.data = data;
  job.size = size;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngFail, PngWarn);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  job.sizeHint = sizeHint;
  if (!RunPngDecode(job)) {
    if (job.message.empty()) job.message = job.started ? "no picture data" : "truncated header";
    SetWhy(why, job.kind, job.kind == DecodeError::TooLarge ? job.message : "PNG: " + job.message);
    return DecodeOutcome::Failed;
  }
  // Rows an image of this size holds over all its passes.
  int expected = job.height;
  if (job.passes > 1) {
    expected = 0;
    for (int pass = 0; pass < 7; ++pass)
      if (kPassCol[pass] < job.width && kPassRow[pass] < job.height)
        expected += (job.height - kPassRow[pass] + kPassRowStep[pass] - 1) / kPassRowStep[pass];
  }
  out.truncated = job.rowsPut < expected;
  bool alpha = false;
  out.block = job.reducer.Finish(&alpha);
  if (!out.block) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  out.hasAlpha = alpha;
  out.fullWidth = job.width;
  out.fullHeight = job.height;
  return DecodeOutcome::Done;
}

}  // namespace codecs
