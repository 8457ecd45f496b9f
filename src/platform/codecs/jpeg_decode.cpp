// JPEG decoding with libjpeg-turbo: scaled decoding for a size hint, CMYK, EXIF orientation.
#include "platform/codecs/codec_parts.h"
#include "platform/surface.h"
#include "platform/work_fit.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace codecs {

namespace {

struct JpegDecodeJob {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  bool created = false;
  const uint8_t* data = nullptr;
  size_t size = 0;
  PixelBlockPtr block;
  uint8_t* cmykRow = nullptr;  // malloc'd; freed by the destructor, also after an error jump
  int orientation = 1;
  int fullWidth = 0, fullHeight = 0;
  bool tooLarge = false;
  bool rowsMissing = false;
  int reduction = 1;
  // Fitted while decoding: the rows go through the stretch straight to the working size.
  int sizeHint = 0, fitAbove = 0;
  int side = 0;  // the side the DCT scale and the fit are chosen for
  bool fitted = false;
  const RegionPlanner* planner = nullptr;
  bool cropped = false;
  OutputRegion region;
  RowStretch stretch;

  ~JpegDecodeJob() {
    std::free(cmykRow);
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// The part of the stored picture that an upright region shows (of the copy's upright size), for
// the EXIF orientation that turns the stored picture upright.
StretchWindow StoredWindow(const OutputRegion& r, int orientation) {
  const bool swapped = orientation >= 5;
  // The stored copy's sides.
  const int W = swapped ? r.copyHeight : r.copyWidth, H = swapped ? r.copyWidth : r.copyHeight;
  StretchWindow s{W, H, r.x, r.y, r.width, r.height};
  switch (orientation) {
    case 2: s.x = W - r.x - r.width; break;
    case 3: s.x = W - r.x - r.width; s.y = H - r.y - r.height; break;
    case 4: s.y = H - r.y - r.height; break;
    case 5: s = {W, H, r.y, r.x, r.height, r.width}; break;
    case 6: s = {W, H, r.y, H - r.x - r.width, r.height, r.width}; break;
    case 7: s = {W, H, W - r.y - r.height, H - r.x - r.width, r.height, r.width}; break;
    case 8: s = {W, H, W - r.y - r.height, r.x, r.height, r.width}; break;
    default: break;
  }
  return s;
}

// Runs the decoder; libjpeg errors jump back here, so this function holds no objects with
// destructors of its own: everything lives in the job.
bool RunJpegDecode(JpegDecodeJob& job) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = JpegErrorExit;
  job.err.pub.output_message = JpegSilent;
  job.err.pub.emit_message = JpegCountWarning;
  job.err.message[0] = 0;
  if (setjmp(job.err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  job.created = true;
  // The decoder's own working memory (coefficient buffers of progressive files) is bounded too,
  // so that a forged header cannot make it take gigabytes.
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxPixelBlockBytes);
  jpeg_mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);

  if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
    job.tooLarge = true;
    return false;
  }
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    // The first Exif segment counts; XMP and other APP1 segments are passed over.
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    job.orientation = ExifOrientation(m->data, m->data_length);
    break;
  }
  const bool turned = job.orientation >= 5;
  job.fullWidth = static_cast<int>(turned ? cinfo.image_height : cinfo.image_width);
  job.fullHeight = static_cast<int>(turned ? cinfo.image_width : cinfo.image_height);

  int bits = 24;
  bool cmyk = false;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo.out_color_space = JCS_GRAYSCALE;
      bits = 8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      bits = 32;
      cmyk = true;
      break;
    default:
      cinfo.out_color_space = JCS_EXT_BGR;
      break;
  }

  // A copy above the working sizes is fitted on the way: its side as the engine caps it.
  const int longer = static_cast<int>(std::max(cinfo.image_width, cinfo.image_height));
  job.fitted = FitsAbove(job.sizeHint, job.fitAbove, longer);
  job.side = job.fitted ? CappedWorkSide(job.sizeHint, longer) : job.sizeHint;

  // Smallest DCT scale at which the picture itself (not its last partial block) still spans the
  // hint, so that fitting it to the working size only ever reduces.
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  if (job.side > 0) {
    for (unsigned d : {8u, 4u, 2u}) {
      if (uint64_t(longer) >= uint64_t(d) * static_cast<unsigned>(job.side)) {
        cinfo.scale_denom = d;
        break;
      }
    }
  }

  if (job.fitted) {
    // The fitted rows are 32-bit whatever the file holds; grey becomes B = G = R.
    if (!cmyk) cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_calc_output_dimensions(&cinfo);
    // The block is upright: the stretch puts each row where the turn would.
    const FitBox upright = FitInSide(job.fullWidth, job.fullHeight, job.side);
    int w = upright.width, h = upright.height;
    // Only the part an output shows, where the caller says which: the window is that part of the
    // stored picture.
    StretchWindow window;
    const OutputRegion& r = job.region;
    if (job.planner && *job.planner && (*job.planner)(job.fullWidth, job.fullHeight, job.region) &&
        r.copyWidth == w && r.copyHeight == h && r.outWidth > 0 && r.outHeight > 0) {
      window = StoredWindow(r, job.orientation);
      w = r.outWidth;
      h = r.outHeight;
      job.cropped = true;
    }
    job.block = NewBlock(w, h, 32);
    if (!job.block) {
      job.tooLarge = true;
      return false;
    }
    if (!job.stretch.Start(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 1,
                           static_cast<int>(cinfo.scale_denom), static_cast<int>(cinfo.image_width),
                           static_cast<int>(cinfo.image_height), *job.block, job.cropped ? &window : nullptr,
                           job.orientation)) {
      // Sizes the exact stretch cannot take row by row are decoded whole, as below the working sizes.
      job.fitted = false;
      job.cropped = false;
      job.block.reset();
      cinfo.out_color_space = bits == 8 ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    } else {
      bits = 32;
    }
  }

  job.reduction = job.fitted ? 1 : static_cast<int>(cinfo.scale_denom);
  jpeg_start_decompress(&cinfo);
  if (!job.fitted) job.block = NewBlock(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), bits);
  if (!job.block) {
    job.tooLarge = true;
    return false;
  }
  PixelBlock& b = *job.block;
  if (bits == 8) SetGreyPalette(b);
  if (cmyk) {
    job.cmykRow = static_cast<uint8_t*>(std::malloc(size_t(cinfo.output_width) * 4));
    if (!job.cmykRow) return false;
  }
  // Adobe writes CMYK inverted; files without its marker store plain ink amounts.
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW row = cmyk ? job.cmykRow : job.fitted ? job.stretch.NextRow() : b.Row(y);
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      job.rowsMissing = true;
      break;
    }
    if (!cmyk) {
      if (job.fitted) job.stretch.Push();
      continue;
    }
    uint8_t* out = job.fitted ? job.stretch.NextRow() : b.Row(y);
    for (unsigned x = 0; x < cinfo.output_width; ++x) {
      uint32_t c = job.cmykRow[4 * x], m = job.cmykRow[4 * x + 1], yy = job.cmykRow[4 * x + 2],
               k = job.cmykRow[4 * x + 3];
      if (!inverted) {
        c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k;
      }
      out[4 * x] = static_cast<uint8_t>((yy * k + 127) / 255);
      out[4 * x + 1] = static_cast<uint8_t>((m * k + 127) / 255);
      out[4 * x + 2] = static_cast<uint8_t>((c * k + 127) / 255);
      out[4 * x + 3] = 0;
    }
    if (job.fitted) job.stretch.Push();
  }
  if (job.fitted) job.stretch.Finish();
  // The rest of the file (trailing data, further MPO pictures) is not needed.
  jpeg_abort_decompress(&cinfo);
  return true;
}

}  // namespace

DecodeOutcome DecodeJpegFitted(const uint8_t* data, size_t size, int sizeHint, int fitAbove, DecodedPicture& out,
                               DecodeFailure* why, const RegionPlanner* planner) {
  JpegDecodeJob job;
  job.data = data;
  job.size = size;
  job.sizeHint = sizeHint;
  job.fitAbove = fitAbove;
  job.planner = planner;
  if (!RunJpegDecode(job)) {
    if (job.tooLarge) TooLarge(why);
    else SetWhy(why, std::string("JPEG: ") + job.err.message);
    return DecodeOutcome::Failed;
  }
  if (job.orientation != 1 && !job.fitted) {
    PixelBlockPtr turned = Orient(*job.block, job.orientation);
    if (!turned) {
      TooLarge(why, "out of memory");
      return DecodeOutcome::Failed;
    }
    job.block = std::move(turned);
  }
  out.block = std::move(job.block);
  out.hasAlpha = false;
  out.fullWidth = job.fullWidth;
  out.fullHeight = job.fullHeight;
  out.truncated = job.rowsMissing || job.err.dataMissing > 0;
  out.reduction = job.reduction;
  out.fitted = job.fitted;
  out.cropped = job.cropped;
  if (out.reduction > 1) {
    // The partial block ends the stored rows and columns; a turn can bring it to the start.
    const int o = job.orientation;
    const bool firstX = o == 2 || o == 3 || o == 6 || o == 7, firstY = o == 3 || o == 4 || o == 7 || o == 8;
    if (firstX) out.leadX = out.block->width * out.reduction - out.fullWidth;
    if (firstY) out.leadY = out.block->AbsHeight() * out.reduction - out.fullHeight;
  }
  return DecodeOutcome::Done;
}

DecodeOutcome DecodeJpeg(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  return DecodeJpegFitted(data, size, sizeHint, 0, out, why);
}

}  // namespace codecs
