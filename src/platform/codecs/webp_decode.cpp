// WebP decoding with libwebp, scaled by its own rescaler straight into the block: the first frame
// as 32 bits, with alpha when the picture has translucent pixels.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"
#include "platform/thread_team.h"

#include <webp/decode.h>

namespace codecs {

namespace {

struct IncrementalDecoder {
  WebPIDecoder* dec = nullptr;
  ~IncrementalDecoder() {
    if (dec) WebPIDelete(dec);
  }
};

}  // namespace

DecodeOutcome DecodeWebp(const uint8_t* bytes, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(bytes, size, &config.input) != VP8_STATUS_OK) {
    SetWhy(why, "WebP: not a picture it can read");
    return DecodeOutcome::Failed;
  }
  // An animation's first frame is composed on its canvas by the Qt decoder.
  if (config.input.has_animation) return DecodeOutcome::NotMine;
  const int w = config.input.width, h = config.input.height;
  if (!PictureSizeAllowed(w, h)) {
    TooLarge(why);
    return DecodeOutcome::Failed;
  }
  const int d = ReductionFor(w, h, sizeHint);
  const int ow = (w + d - 1) / d, oh = (h + d - 1) / d;
  PixelBlockPtr block = NewBlock(ow, oh, 32);
  if (!block) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  if (d > 1) {
    config.options.use_scaling = 1;
    config.options.scaled_width = ow;
    config.options.scaled_height = oh;
  }
  // libwebp filters on a second thread while it parses, where the caller may use more than one.
  config.options.use_threads = TeamFor(int64_t(w) * h) > 1 ? 1 : 0;
  // Rows go straight into the bottom-up block: from the top row downwards in memory.
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = block->Row(0);
  config.output.u.RGBA.stride = -block->RowBytes();
  config.output.u.RGBA.size = block->size;
  IncrementalDecoder decoder;
  decoder.dec = WebPIDecode(nullptr, 0, &config);
  if (!decoder.dec) {
    SetWhy(why, "WebP: cannot set up the decoder");
    return DecodeOutcome::Failed;
  }
  const VP8StatusCode status = WebPIAppend(decoder.dec, bytes, size);
  int lastRow = 0;
  if (status == VP8_STATUS_SUSPENDED) {
    // The data ended early: keep the rows that came.
    if (!WebPIDecGetRGB(decoder.dec, &lastRow, nullptr, nullptr, nullptr) || lastRow <= 0) {
      SetWhy(why, "WebP: truncated before the first row");
      return DecodeOutcome::Failed;
    }
    out.truncated = true;
  } else if (status != VP8_STATUS_OK && WebPDecode(bytes, size, &config) != VP8_STATUS_OK) {
    // The one-shot decoder forgives what the incremental one does not (a RIFF size that
    // disagrees with the file); only when both fail is the file damaged.
    SetWhy(why, "WebP: damaged data");
    return DecodeOutcome::Failed;
  }
  bool translucent = false;
  for (int y = 0; y < oh && !translucent && config.input.has_alpha; ++y) {
    const uint8_t* row = block->Row(y);
    for (int x = 0; x < ow; ++x)
      if (row[4 * x + 3] != 255) {
        translucent = true;
        break;
      }
  }
  if (!translucent) {
    for (int y = 0; y < oh; ++y) {
      uint8_t* row = block->Row(y);
      for (int x = 0; x < ow; ++x) row[4 * x + 3] = 0;
    }
  }
  out.block = std::move(block);
  out.hasAlpha = translucent;
  out.fullWidth = w;
  out.fullHeight = h;
  return DecodeOutcome::Done;
}

}  // namespace codecs
