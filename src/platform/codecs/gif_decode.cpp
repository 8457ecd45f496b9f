// GIF decoding: the first frame on its logical screen, indexed, with its own palette. giflib
// parses the blocks and decodes the LZW data; the checks before each step give a damaged file
// the reason of the part that is missing.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace codecs {

namespace {

// The file's bytes as giflib reads them; giflib asks for exactly what each block needs.
struct GifSource {
  const uint8_t* p;
  const uint8_t* end;
  size_t Left() const { return static_cast<size_t>(end - p); }
};

int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const size_t n = std::min(source->Left(), static_cast<size_t>(std::max(length, 0)));
  std::memcpy(buffer, source->p, n);
  source->p += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

bool Fail(DecodeFailure* why, const char* text, DecodeError kind = DecodeError::Damaged) {
  SetWhy(why, kind, text);
  return false;
}
bool NoMemory(DecodeFailure* why) { return Fail(why, "out of memory", DecodeError::TooLarge); }

void CopyColours(const ColorMapObject* map, std::array<uint32_t, 256>& palette) {
  const int count = std::min(map->ColorCount, 256);
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = map->Colors[i];
    palette[i] = (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
  }
}

bool DecodeFrame(GifFileType* gif, GifSource& source, int sizeHint, DecodedPicture& out, DecodeFailure* why,
                 int transparent) {
  // The image descriptor, its colour table and the LZW code size, checked in the file before
  // giflib reads them.
  if (source.Left() < 9) return Fail(why, "GIF: truncated frame");
  const uint8_t flags = source.p[8];
  const size_t localBytes = (flags & 0x80) ? size_t(2 << (flags & 7)) * 3 : 0;
  if (source.Left() < 9 + localBytes) return Fail(why, "GIF: truncated colour table");
  if (source.Left() < 10 + localBytes) return Fail(why, "GIF: truncated frame");
  const int minCodeSize = source.p[9 + localBytes];
  // giflib takes code sizes up to 8, the most a 256-entry table needs.
  if (minCodeSize < 1 || minCodeSize > 8) return Fail(why, "GIF: bad code size");
  // giflib reads the picture data a whole sub-block at a time, drops a sub-block the file ends
  // in, and fails a frame whose sub-blocks lack their terminator even when every pixel is there.
  // Shortened to what is there and closed, the data decodes as far as it goes, and an error
  // while decoding means that part of the frame is missing.
  std::vector<uint8_t> repaired;
  const uint8_t* sub = source.p + 10 + localBytes;
  while (sub < source.end && *sub != 0 && size_t(source.end - sub) > size_t(*sub)) sub += *sub + 1;
  if (sub >= source.end || *sub != 0) {
    repaired.assign(source.p, std::min(sub, source.end));
    if (sub < source.end && source.end - sub > 1) {
      repaired.push_back(static_cast<uint8_t>(source.end - sub - 1));
      repaired.insert(repaired.end(), sub + 1, source.end);
    }
    repaired.push_back(0);
    source.p = repaired.data();
    source.end = repaired.data() + repaired.size();
  }
  const int screenW = gif->SWidth, screenH = gif->SHeight, background = gif->SBackGroundColor;
  if (DGifGetImageDesc(gif) == GIF_ERROR) {
    return gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM ? NoMemory(why) : Fail(why, "GIF: truncated frame");
  }
  const GifImageDesc& frame = gif->Image;
  const int fx = frame.Left, fy = frame.Top, fw = frame.Width, fh = frame.Height;

  std::array<uint32_t, 256> palette{};
  int count = 0;
  if (frame.ColorMap) {
    CopyColours(frame.ColorMap, palette);
    count = frame.ColorMap->ColorCount;
  } else if (gif->SColorMap) {
    CopyColours(gif->SColorMap, palette);
    count = gif->SColorMap->ColorCount;
  }
  if (count == 0) {
    // No colour table at all: the decoders of the field fall back to a grey ramp.
    for (uint32_t i = 0; i < 256; ++i) palette[i] = (i << 16) | (i << 8) | i;
    count = 256;
  }
  // A screen of 0 takes the frame's size; the frame is clipped to the screen.
  const int w = screenW > 0 ? screenW : fw, h = screenH > 0 ? screenH : fh;
  if (w <= 0 || h <= 0) return Fail(why, "GIF: empty picture");
  if (!PictureSizeAllowed(w, h)) return Fail(why, "picture too large", DecodeError::TooLarge);
  RowReducer screen;
  if (!screen.Start(w, h, 8, RowReducer::Layout::Index8, sizeHint)) return NoMemory(why);
  screen.Palette() = palette;
  // Outside the first frame the screen shows the transparent entry when there is one, so that
  // nothing invented appears; otherwise the background entry.
  const int fill = transparent >= 0 ? transparent : (background < count ? background : 0);
  screen.Fill(static_cast<uint8_t>(fill));
  if (fw <= 0 || fh <= 0) return Fail(why, "GIF: no picture data");

  // Rows come in stream order; an interlaced frame sends every eighth row first, then the
  // fourth, every second, the rest. Damaged data keeps what was decoded before it; pixels
  // never decoded show the fill.
  std::vector<GifPixelType> line(static_cast<size_t>(fw));
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  int row = 0, pass = 0;
  bool complete = true;
  for (int n = 0; n < fh; ++n) {
    std::fill(line.begin(), line.end(), static_cast<GifPixelType>(fill));
    bool ok;
    if (n == 0) {
      // The first pixel alone tells a frame without any picture data from one cut short.
      if (DGifGetLine(gif, line.data(), 1) == GIF_ERROR) return Fail(why, "GIF: no picture data");
      ok = fw == 1 || DGifGetLine(gif, line.data() + 1, fw - 1) == GIF_OK;
    } else {
      ok = DGifGetLine(gif, line.data(), fw) == GIF_OK;
    }
    const int y = fy + row;
    if (y < h && fx < w) screen.PutSpan(y, fx, line.data(), std::min(fw, w - fx));
    if (!ok) {
      complete = false;
      break;
    }
    if (!frame.Interlace) {
      ++row;
    } else {
      row += kStep[pass];
      while (row >= fh && pass < 3) row = kStart[++pass];
    }
  }
  out.block = screen.Finish();
  if (!out.block) return NoMemory(why);
  out.hasAlpha = false;
  out.fullWidth = w;
  out.fullHeight = h;
  // The data ended, broke off or stopped at its end code before the frame was full.
  out.truncated = !complete;
  return true;
}

bool DecodeGifBytes(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  if (size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) {
    return Fail(why, "not a GIF file");
  }
  GifSource source{data, data + size};
  int error = 0;
  GifHandle gif(DGifOpen(&source, ReadGifBytes, &error));
  if (!gif) return error == D_GIF_ERR_NOT_ENOUGH_MEM ? NoMemory(why) : Fail(why, "GIF: truncated colour table");
  int transparent = -1;
  while (source.Left() > 0) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return Fail(why, "GIF: unknown block");
    if (type == TERMINATE_RECORD_TYPE) break;  // trailer before any frame
    if (type == EXTENSION_RECORD_TYPE) {
      if (source.Left() < 1) break;
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return Fail(why, "GIF: truncated extension");
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
      }
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return Fail(why, "GIF: truncated extension");
      }
      continue;
    }
    return DecodeFrame(gif.get(), source, sizeHint, out, why, transparent);
  }
  return Fail(why, "GIF: no picture");
}

}  // namespace

DecodeOutcome DecodeGif(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  return DecodeGifBytes(data, size, sizeHint, out, why) ? DecodeOutcome::Done : DecodeOutcome::Failed;
}

}  // namespace codecs
