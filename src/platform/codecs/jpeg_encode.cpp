// JPEG encoding with libjpeg-turbo: quality 92 with full-resolution chroma.
#include "platform/codecs/codec_parts.h"

#include <QByteArray>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>

#include "platform/surface.h"

namespace codecs {

namespace {

// Compresses a pixel block to JPEG bytes in memory. EncodeJpeg brings a block of another depth to
// 24 bits, RunJpegEncode drives libjpeg row by row, and the result is copied to the caller. The
// job owns the compressor and the output buffer because a libjpeg error leaves RunJpegEncode by a
// long jump; its destructor then frees both, on success as on failure.
struct JpegEncodeJob {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  bool created = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ~JpegEncodeJob() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

// Huffman tables fitted to the picture make the file a few per cent smaller, but the encoder then
// holds every coefficient of the picture (6 bytes a pixel) for a second pass; above this many
// pixels the standard tables are used and the rows stream through.
constexpr int64_t kMaxOptimisedPixels = int64_t(1) << 21;

bool RunJpegEncode(JpegEncodeJob& job, const PixelBlock& bgr) {
  jpeg_compress_struct& cinfo = job.cinfo;
  cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = JpegErrorExit;
  job.err.pub.output_message = JpegSilent;
  job.err.message[0] = 0;
  if (setjmp(job.err.jump)) return false;
  jpeg_create_compress(&cinfo);
  job.created = true;
  jpeg_mem_dest(&cinfo, &job.buffer, &job.size);
  cinfo.image_width = static_cast<JDIMENSION>(bgr.width);
  cinfo.image_height = static_cast<JDIMENSION>(bgr.AbsHeight());
  // 32-bit rows are read as they are, their fourth byte skipped.
  cinfo.input_components = bgr.bitsPerPixel == 32 ? 4 : 3;
  cinfo.in_color_space = bgr.bitsPerPixel == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.optimize_coding = int64_t(bgr.width) * bgr.AbsHeight() <= kMaxOptimisedPixels ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bgr.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

bool EncodeJpeg(const PixelBlock& block, QByteArray& bytes, std::string* why) {
  const PixelBlock* bgr = &block;
  PixelBlockPtr converted;
  if (block.bitsPerPixel != 24 && block.bitsPerPixel != 32) {
    converted = CreatePixelBlock(block.width, block.AbsHeight(), 24);
    if (!converted || !BlitBlock(block, *converted)) {
      SetWhy(why, "cannot convert the picture for JPEG");
      return false;
    }
    bgr = converted.get();
  }
  JpegEncodeJob job;
  if (!RunJpegEncode(job, *bgr)) {
    SetWhy(why, std::string("JPEG: ") + job.err.message);
    return false;
  }
  bytes = QByteArray(reinterpret_cast<const char*>(job.buffer), static_cast<qsizetype>(job.size));
  return true;
}

}  // namespace codecs
