// JPEG XL through libjxl: the first frame upright by its orientation, 24-bit or 32-bit with
// alpha, reduced for the size hint as its rows are copied; its colour profile (its ICC profile,
// or one libjxl makes from its colour encoding) and its Exif and XMP boxes.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"
#include "platform/thread_team.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace codecs {

namespace {

// A profile or metadata box larger than this is no real picture's.
constexpr size_t kMaxJxlBoxBytes = size_t(16) << 20;

// The pixels' colour profile as libjxl describes them after decoding.
std::vector<uint8_t> DataProfile(JxlDecoder* dec) {
  size_t size = 0;
  if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS ||
      size == 0 || size > kMaxJxlBoxBytes)
    return {};
  std::vector<uint8_t> icc(size);
  if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(), size) != JXL_DEC_SUCCESS)
    return {};
  return icc;
}

// Lossy pictures are stored in libjxl's own colour space and may come out in any: asked for sRGB,
// they come out as the program shows them anyway, without 8-bit linear light in the shadows.
// Lossless ones keep their own profile whatever is asked.
void PreferSrgb(JxlDecoder* dec) {
  JxlColorEncoding srgb{};
  srgb.color_space = JXL_COLOR_SPACE_RGB;
  srgb.white_point = JXL_WHITE_POINT_D65;
  srgb.primaries = JXL_PRIMARIES_SRGB;
  srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
  srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
  JxlDecoderSetPreferredColorProfile(dec, &srgb);
}

}  // namespace

DecodeOutcome DecodeJxl(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  JxlDecoderPtr dec = JxlDecoderMake(nullptr);
  if (!dec) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS) {
    SetWhy(why, "JPEG XL: cannot start the decoder");
    return DecodeOutcome::Failed;
  }
  JxlDecoderCloseInput(dec.get());
  // Straight alpha, as every block with alpha holds it.
  JxlDecoderSetUnpremultiplyAlpha(dec.get(), JXL_TRUE);
  JxlThreadParallelRunnerPtr runner;
  JxlBasicInfo info{};
  JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  bool done = false;
  while (!done) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
    switch (status) {
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) {
          SetWhy(why, "JPEG XL: damaged header");
          return DecodeOutcome::Failed;
        }
        // The sizes are those before the orientation turns the picture.
        const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
        width = static_cast<int>(turned ? info.ysize : info.xsize);
        height = static_cast<int>(turned ? info.xsize : info.ysize);
        if (!PictureSizeAllowed(info.xsize, info.ysize)) {
          TooLarge(why);
          return DecodeOutcome::Failed;
        }
        format.num_channels = info.alpha_bits > 0 ? 4 : 3;
        const int threads = TeamFor(int64_t(width) * height);
        if (threads > 1) {
          runner = JxlThreadParallelRunnerMake(nullptr, static_cast<size_t>(threads));
          if (runner) JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get());
        }
        break;
      }
      case JXL_DEC_COLOR_ENCODING:
        PreferSrgb(dec.get());
        break;
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        size_t bytes = 0;
        if (JxlDecoderImageOutBufferSize(dec.get(), &format, &bytes) != JXL_DEC_SUCCESS ||
            bytes != size_t(width) * height * format.num_channels) {
          SetWhy(why, "JPEG XL: unexpected picture layout");
          return DecodeOutcome::Failed;
        }
        try {
          pixels.resize(bytes);
        } catch (const std::bad_alloc&) {
          TooLarge(why, "out of memory");
          return DecodeOutcome::Failed;
        }
        if (JxlDecoderSetImageOutBuffer(dec.get(), &format, pixels.data(), bytes) != JXL_DEC_SUCCESS) {
          SetWhy(why, "JPEG XL: cannot take the pixels");
          return DecodeOutcome::Failed;
        }
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        // The first frame (of an animation, the first shown) is the picture.
        done = true;
        break;
      case JXL_DEC_SUCCESS:
        done = true;
        break;
      case JXL_DEC_NEED_MORE_INPUT:
        SetWhy(why, "JPEG XL: the file ends before the picture");
        return DecodeOutcome::Failed;
      default:
        SetWhy(why, "JPEG XL: damaged data");
        return DecodeOutcome::Failed;
    }
  }
  if (pixels.empty() || width <= 0 || height <= 0) {
    SetWhy(why, "JPEG XL: no picture data");
    return DecodeOutcome::Failed;
  }
  const bool alpha = format.num_channels == 4;
  RowReducer reducer;
  if (!reducer.Start(width, height, alpha ? 32 : 24, alpha ? RowReducer::Layout::Bgra32 : RowReducer::Layout::Bgr24,
                     sizeHint)) {
    TooLarge(why);
    return DecodeOutcome::Failed;
  }
  const int channels = format.num_channels;
  std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = pixels.data() + static_cast<size_t>(y) * width * channels;
    uint8_t* d = row.data();
    for (int x = 0; x < width; ++x, s += channels, d += channels) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (alpha) d[3] = s[3];
    }
    reducer.Put(y, row.data());
  }
  bool hasAlpha = false;
  PixelBlockPtr block = reducer.Finish(&hasAlpha);
  if (!block) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  out.block = std::move(block);
  out.hasAlpha = alpha && hasAlpha;
  out.fullWidth = width;
  out.fullHeight = height;
  return DecodeOutcome::Done;
}

std::optional<std::vector<uint8_t>> JxlProfile(const uint8_t* data, size_t size) {
  JxlDecoderPtr dec = JxlDecoderMake(nullptr);
  if (!dec || JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_COLOR_ENCODING) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
    return std::nullopt;
  JxlDecoderCloseInput(dec.get());
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
    if (status == JXL_DEC_COLOR_ENCODING) {
      PreferSrgb(dec.get());
      // An encoded sRGB needs no profile of its own: the picture is taken as sRGB anyway.
      JxlColorEncoding encoding{};
      if (JxlDecoderGetColorAsEncodedProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
              JXL_DEC_SUCCESS &&
          encoding.color_space == JXL_COLOR_SPACE_RGB && encoding.white_point == JXL_WHITE_POINT_D65 &&
          encoding.primaries == JXL_PRIMARIES_SRGB && encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB)
        return std::nullopt;
      std::vector<uint8_t> icc = DataProfile(dec.get());
      if (icc.empty()) return std::nullopt;
      return icc;
    }
    if (status != JXL_DEC_BASIC_INFO) return std::nullopt;
  }
}

PictureMetadata JxlMetadata(const uint8_t* data, size_t size) {
  JxlDecoderPtr dec = JxlDecoderMake(nullptr);
  if (!dec || JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
    return {};
  JxlDecoderCloseInput(dec.get());
  // Boxes compressed with Brotli ("brob") come decompressed.
  JxlDecoderSetDecompressBoxes(dec.get(), JXL_TRUE);
  std::vector<uint8_t> exif, xmp;
  std::vector<uint8_t>* current = nullptr;
  std::vector<uint8_t> buffer;
  const auto finishBox = [&] {
    if (!current) return;
    const size_t left = JxlDecoderReleaseBoxBuffer(dec.get());
    buffer.resize(buffer.size() - left);
    *current = std::move(buffer);
    buffer.clear();
    current = nullptr;
  };
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
    if (status == JXL_DEC_BOX) {
      finishBox();
      JxlBoxType type;
      if (JxlDecoderGetBoxType(dec.get(), type, JXL_TRUE) != JXL_DEC_SUCCESS) break;
      const bool isExif = std::memcmp(type, "Exif", 4) == 0, isXmp = std::memcmp(type, "xml ", 4) == 0;
      if ((isExif && exif.empty()) || (isXmp && xmp.empty())) {
        current = isExif ? &exif : &xmp;
        buffer.resize(65536);
        JxlDecoderSetBoxBuffer(dec.get(), buffer.data(), buffer.size());
      }
    } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT && current) {
      const size_t left = JxlDecoderReleaseBoxBuffer(dec.get());
      const size_t used = buffer.size() - left;
      if (buffer.size() * 2 > kMaxJxlBoxBytes) {
        current = nullptr;
        buffer.clear();
        continue;
      }
      buffer.resize(buffer.size() * 2);
      JxlDecoderSetBoxBuffer(dec.get(), buffer.data() + used, buffer.size() - used);
    } else {
      finishBox();
      break;
    }
  }
  PictureMetadata m;
  // The Exif box starts with the offset of the TIFF header behind its first four bytes.
  if (exif.size() >= 8) {
    const size_t offset = (size_t{exif[0]} << 24) | (size_t{exif[1]} << 16) | (size_t{exif[2]} << 8) | exif[3];
    if (offset <= exif.size() - 8) m = MetadataFromExifBlock(exif.data() + 4 + offset, exif.size() - 4 - offset);
  }
  if (!xmp.empty()) m = MetadataFromXmpPacket(std::string(xmp.begin(), xmp.end()), std::move(m));
  return m;
}

}  // namespace codecs
