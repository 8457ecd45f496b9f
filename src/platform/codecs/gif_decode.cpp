// GIF decoding: the first frame on its logical screen, indexed, with its own palette.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace codecs {

namespace {

class GifReader {
 public:
  GifReader(const uint8_t* data, size_t size, int sizeHint) : p_(data), end_(data + size), sizeHint_(sizeHint) {}

  bool Decode(DecodedPicture& out, std::string* why) {
    if (Left() < 13 || (std::memcmp(p_, "GIF87a", 6) != 0 && std::memcmp(p_, "GIF89a", 6) != 0)) {
      return Fail(why, "not a GIF file");
    }
    const int screenW = U16(p_ + 6), screenH = U16(p_ + 8);
    const uint8_t flags = p_[10];
    const int background = p_[11];
    p_ += 13;
    std::array<uint32_t, 256> global{};
    int globalCount = 0;
    if (flags & 0x80) {
      globalCount = 2 << (flags & 7);
      if (!ReadPalette(global, globalCount)) return Fail(why, "GIF: truncated colour table");
    }
    int transparent = -1;
    while (Left() > 0) {
      const uint8_t introducer = *p_++;
      if (introducer == 0x3B) break;  // trailer before any frame
      if (introducer == 0x21) {
        if (Left() < 1) break;
        const uint8_t label = *p_++;
        if (label == 0xF9 && Left() >= 6 && p_[0] == 4) {
          transparent = (p_[1] & 1) ? p_[4] : -1;
        }
        if (!SkipSubBlocks()) return Fail(why, "GIF: truncated extension");
        continue;
      }
      if (introducer != 0x2C) return Fail(why, "GIF: unknown block");
      return DecodeFrame(out, why, screenW, screenH, background, global, globalCount, transparent);
    }
    return Fail(why, "GIF: no picture");
  }

 private:
  static int U16(const uint8_t* q) { return q[0] | (q[1] << 8); }
  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  static bool Fail(std::string* why, const char* text) {
    SetWhy(why, text);
    return false;
  }
  bool ReadPalette(std::array<uint32_t, 256>& pal, int count) {
    if (Left() < size_t(count) * 3) return false;
    for (int i = 0; i < count; ++i, p_ += 3) pal[i] = (uint32_t(p_[0]) << 16) | (uint32_t(p_[1]) << 8) | p_[2];
    return true;
  }
  bool SkipSubBlocks() {
    while (Left() > 0) {
      const size_t n = *p_++;
      if (n == 0) return true;
      if (Left() < n) return false;
      p_ += n;
    }
    return false;
  }

  bool DecodeFrame(DecodedPicture& out, std::string* why, int screenW, int screenH, int background,
                   std::array<uint32_t, 256>& global, int globalCount, int transparent) {
    if (Left() < 9) return Fail(why, "GIF: truncated frame");
    const int fx = U16(p_), fy = U16(p_ + 2), fw = U16(p_ + 4), fh = U16(p_ + 6);
    const uint8_t flags = p_[8];
    p_ += 9;
    std::array<uint32_t, 256> palette = global;
    int count = globalCount;
    if (flags & 0x80) {
      count = 2 << (flags & 7);
      palette.fill(0);
      if (!ReadPalette(palette, count)) return Fail(why, "GIF: truncated colour table");
    }
    if (count == 0) {
      // No colour table at all: the decoders of the field fall back to a grey ramp.
      for (uint32_t i = 0; i < 256; ++i) palette[i] = (i << 16) | (i << 8) | i;
      count = 256;
    }
    // A screen of 0 takes the frame's size; the frame is clipped to the screen.
    const int w = screenW > 0 ? screenW : fw, h = screenH > 0 ? screenH : fh;
    if (w <= 0 || h <= 0) return Fail(why, "GIF: empty picture");
    if (!PictureSizeAllowed(w, h)) return Fail(why, "picture too large");
    RowReducer screen;
    if (!screen.Start(w, h, 8, RowReducer::Layout::Index8, sizeHint_)) return Fail(why, "out of memory");
    screen.Palette() = palette;
    // Outside the first frame the screen shows the transparent entry when there is one, so that
    // nothing invented appears; otherwise the background entry.
    const int fill = transparent >= 0 ? transparent : (background < count ? background : 0);
    screen.Fill(static_cast<uint8_t>(fill));

    if (Left() < 1) return Fail(why, "GIF: truncated frame");
    const int minCodeSize = *p_++;
    if (minCodeSize < 1 || minCodeSize > 11) return Fail(why, "GIF: bad code size");
    const bool interlaced = flags & 0x40;
    const int64_t total = int64_t(fw) * fh;
    int64_t written = 0;
    int row = 0, pass = 0, col = 0;
    std::vector<uint8_t> frameRow(static_cast<size_t>(fw));
    const auto flush = [&](int count) {
      if (fy + row < h && fx < w) screen.PutSpan(fy + row, fx, frameRow.data(), std::min(count, w - fx));
    };
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    auto put = [&](uint8_t index) {
      if (written >= total) return;
      frameRow[col] = index;
      ++written;
      if (++col == fw) {
        flush(fw);
        col = 0;
        if (!interlaced) {
          ++row;
        } else {
          row += kStep[pass];
          while (row >= fh && pass < 3) row = kStart[++pass];
        }
      }
    };

    // LZW decoding over the data sub-blocks.
    const int clear = 1 << minCodeSize, eoi = clear + 1;
    int codeSize = minCodeSize + 1, next = clear + 2, prev = -1;
    uint16_t prefix[4096];
    uint8_t suffix[4096], firstOf[4096], stack[4097];
    for (int i = 0; i < clear; ++i) {
      prefix[i] = 0;
      suffix[i] = static_cast<uint8_t>(i);
      firstOf[i] = static_cast<uint8_t>(i);
    }
    uint32_t bitBuf = 0;
    int bitCount = 0;
    size_t blockLeft = 0;
    bool done = false;
    while (!done && written < total) {
      while (bitCount < codeSize) {
        if (blockLeft == 0) {
          if (Left() < 1) { done = true; break; }
          blockLeft = *p_++;
          if (blockLeft == 0) { done = true; break; }
        }
        if (Left() < 1) { done = true; break; }
        bitBuf |= uint32_t(*p_++) << bitCount;
        bitCount += 8;
        --blockLeft;
      }
      if (done) break;
      const int code = static_cast<int>(bitBuf & ((1u << codeSize) - 1));
      bitBuf >>= codeSize;
      bitCount -= codeSize;
      if (code == clear) {
        codeSize = minCodeSize + 1;
        next = clear + 2;
        prev = -1;
        continue;
      }
      if (code == eoi) break;
      if (prev < 0) {
        if (code >= clear) break;  // a stream must begin with a literal
        put(static_cast<uint8_t>(code));
        prev = code;
        continue;
      }
      int cur = code, depth = 0;
      uint8_t first;
      if (code < next) {
        first = firstOf[code];
      } else if (code == next) {
        first = firstOf[prev];
        stack[depth++] = first;
        cur = prev;
      } else {
        break;  // corrupt stream: keep what was decoded
      }
      while (cur >= clear && depth < 4096) {
        stack[depth++] = suffix[cur];
        cur = prefix[cur];
      }
      stack[depth++] = static_cast<uint8_t>(cur);
      while (depth > 0) put(stack[--depth]);
      if (next < 4096) {
        prefix[next] = static_cast<uint16_t>(prev);
        suffix[next] = first;
        firstOf[next] = firstOf[prev];
        ++next;
        if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
      }
      prev = code;
    }
    if (written == 0) return Fail(why, "GIF: no picture data");
    if (col > 0) flush(col);
    out.block = screen.Finish();
    if (!out.block) return Fail(why, "out of memory");
    out.truncated = written < total;
    out.hasAlpha = false;
    out.fullWidth = w;
    out.fullHeight = h;
    // The data ended, broke off or stopped at its end code before the frame was full.
    out.truncated = written < total;
    return true;
  }

  const uint8_t* p_;
  const uint8_t* end_;
  int sizeHint_;
};

}  // namespace

bool DecodeGif(QFile& file, int sizeHint, DecodedPicture& out, std::string* why) {
  // GIF files are small next to their pixels; reading them whole keeps the decoder simple.
  file.seek(0);
  const QByteArray data = file.readAll();
  GifReader reader(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()), sizeHint);
  return reader.Decode(out, why);
}

}  // namespace codecs
