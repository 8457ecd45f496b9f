// The image codec service on Qt image I/O, with libjpeg-turbo for JPEG (scaled decoding), our own
// first-frame GIF decoder (Qt's turns GIFs into 32-bit pixels; the program keeps them indexed) and
// our own GIF encoder (Qt has none).
#include "platform/codecs.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <jpeglib.h>

#include "platform/gif_encoder.h"
#include "platform/surface.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Descriptors

struct FormatEntry {
  ImageFormat format;
  const char* description;
  const char* patterns;
  const char* codecId;
  const char* qtRead;   // Qt plugin that must be present to list the decoder; null = our own decoder
  const char* qtWrite;  // Qt plugin that writes the format; null = our own encoder or none
  bool writable;
};

// The one table of formats, in the order the service lists them.
constexpr FormatEntry kFormats[] = {
    {ImageFormat::BMP, "BMP", "*.BMP;*.DIB;*.RLE", "bmp", "bmp", "bmp", true},
    {ImageFormat::JPEG, "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF", "jpeg", nullptr, nullptr, true},
    {ImageFormat::GIF, "GIF", "*.GIF", "gif", nullptr, nullptr, true},
    {ImageFormat::TIFF, "TIFF", "*.TIF;*.TIFF", "tiff", "tiff", "tiff", true},
    {ImageFormat::PNG, "PNG", "*.PNG", "png", "png", "png", true},
    {ImageFormat::ICO, "ICO", "*.ICO", "ico", "ico", nullptr, false},
    {ImageFormat::WEBP, "WEBP", "*.WEBP", "webp", "webp", "webp", true},
};

bool QtReads(const char* name) {
  return QImageReader::supportedImageFormats().contains(QByteArray(name));
}
bool QtWrites(const char* name) {
  return QImageWriter::supportedImageFormats().contains(QByteArray(name));
}

CodecDescriptor Describe(const FormatEntry& e) {
  return CodecDescriptor{e.format, e.description, e.patterns, e.codecId};
}

const FormatEntry* EntryFor(const std::string& codecId) {
  for (const FormatEntry& e : kFormats)
    if (codecId == e.codecId) return &e;
  return nullptr;
}

void SetWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// ---------------------------------------------------------------------------------------------
// Small helpers on pixel blocks

// Bottom-up block as the raster images keep them.
PixelBlockPtr NewBlock(int width, int height, int bits) { return CreatePixelBlock(width, height, bits); }

void SetGreyPalette(PixelBlock& b) {
  for (uint32_t i = 0; i < 256; ++i) b.palette[i] = (i << 16) | (i << 8) | i;
}

int BytesPerPixel(const PixelBlock& b) { return b.bitsPerPixel / 8; }

// The picture turned by an EXIF orientation (2-8); blocks of 8, 24 or 32 bits. Null when memory
// is lacking; the source is unchanged.
PixelBlockPtr Orient(const PixelBlock& src, int orientation) {
  const int w = src.width, h = src.AbsHeight();
  const bool swap = orientation >= 5;
  PixelBlockPtr dst = NewBlock(swap ? h : w, swap ? w : h, src.bitsPerPixel);
  if (!dst) return nullptr;
  dst->palette = src.palette;
  const int bpp = BytesPerPixel(src);
  const int dw = dst->width, dh = dst->AbsHeight();
  for (int y = 0; y < dh; ++y) {
    uint8_t* out = dst->Row(y);
    for (int x = 0; x < dw; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(out + x * bpp, src.Row(sy) + sx * bpp, bpp);
    }
  }
  return dst;
}

// ---------------------------------------------------------------------------------------------
// EXIF orientation of a JPEG APP1 segment; 1 when absent or unreadable.

int ExifOrientation(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const size_t n = size - 6;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
  else return 1;
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? (tiff[at] | (tiff[at + 1] << 8)) : ((tiff[at] << 8) | tiff[at + 1]);
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
  };
  if (u16(2) != 42) return 1;
  const size_t ifd = u32(4);
  if (ifd > n || n - ifd < 2) return 1;
  const uint32_t count = u16(ifd);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + size_t(i) * 12;
    if (entry + 12 > n) return 1;
    if (u16(entry) != 0x0112) continue;
    // SHORT, one value, held in the entry itself.
    if (u16(entry + 2) != 3 || u32(entry + 4) < 1) return 1;
    const uint32_t value = u16(entry + 8);
    return (value >= 1 && value <= 8) ? static_cast<int>(value) : 1;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// JPEG decoding with libjpeg-turbo

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Damaged data gives warnings; the decoder goes on with what it has, like every viewer.
void JpegSilent(j_common_ptr) {}

struct JpegDecodeJob {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  bool created = false;
  FILE* file = nullptr;
  PixelBlockPtr block;
  uint8_t* cmykRow = nullptr;  // malloc'd; freed by the destructor, also after an error jump
  int orientation = 1;
  int fullWidth = 0, fullHeight = 0;
  bool tooLarge = false;

  ~JpegDecodeJob() {
    std::free(cmykRow);
    if (created) jpeg_destroy_decompress(&cinfo);
    if (file) std::fclose(file);
  }
};

// Runs the decoder; libjpeg errors jump back here, so this function holds no objects with
// destructors of its own: everything lives in the job.
bool RunJpegDecode(JpegDecodeJob& job, int sizeHint) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = JpegErrorExit;
  job.err.pub.output_message = JpegSilent;
  job.err.message[0] = 0;
  if (setjmp(job.err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  job.created = true;
  // The decoder's own working memory (coefficient buffers of progressive files) is bounded too,
  // so that a forged header cannot make it take gigabytes.
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxPixelBlockBytes);
  jpeg_stdio_src(&cinfo, job.file);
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

  // Smallest DCT scale whose longer side still reaches the hint.
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  if (sizeHint > 0) {
    const unsigned longer = std::max(cinfo.image_width, cinfo.image_height);
    for (unsigned d : {8u, 4u, 2u}) {
      if ((longer + d - 1) / d >= static_cast<unsigned>(sizeHint)) {
        cinfo.scale_denom = d;
        break;
      }
    }
  }

  jpeg_start_decompress(&cinfo);
  job.block = NewBlock(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), bits);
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
    JSAMPROW row = cmyk ? job.cmykRow : b.Row(y);
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (!cmyk) continue;
    uint8_t* out = b.Row(y);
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
  }
  // The rest of the file (trailing data, further MPO pictures) is not needed.
  jpeg_abort_decompress(&cinfo);
  return true;
}

bool DecodeJpeg(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why) {
  JpegDecodeJob job;
  job.file = std::fopen(path.c_str(), "rb");
  if (!job.file) {
    SetWhy(why, "cannot open the file");
    return false;
  }
  if (!RunJpegDecode(job, sizeHint)) {
    SetWhy(why, job.tooLarge ? "picture too large" : std::string("JPEG: ") + job.err.message);
    return false;
  }
  if (job.orientation != 1) {
    PixelBlockPtr turned = Orient(*job.block, job.orientation);
    if (!turned) {
      SetWhy(why, "out of memory");
      return false;
    }
    job.block = std::move(turned);
  }
  out.block = std::move(job.block);
  out.hasAlpha = false;
  out.fullWidth = job.fullWidth;
  out.fullHeight = job.fullHeight;
  return true;
}

// ---------------------------------------------------------------------------------------------
// GIF decoding: the first frame on its logical screen, indexed, with its own palette.

class GifReader {
 public:
  GifReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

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
    PixelBlockPtr block = NewBlock(w, h, 8);
    if (!block) return Fail(why, "out of memory");
    block->palette = palette;
    // Outside the first frame the screen shows the transparent entry when there is one, so that
    // nothing invented appears; otherwise the background entry.
    const int fill = transparent >= 0 ? transparent : (background < count ? background : 0);
    for (int y = 0; y < h; ++y) std::memset(block->Row(y), fill, static_cast<size_t>(w));

    if (Left() < 1) return Fail(why, "GIF: truncated frame");
    const int minCodeSize = *p_++;
    if (minCodeSize < 1 || minCodeSize > 11) return Fail(why, "GIF: bad code size");
    const bool interlaced = flags & 0x40;
    const int64_t total = int64_t(fw) * fh;
    int64_t written = 0;
    int row = 0, pass = 0, col = 0;
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    auto put = [&](uint8_t index) {
      if (written >= total) return;
      const int x = fx + col, y = fy + row;
      if (x < w && y < h) block->Row(y)[x] = index;
      ++written;
      if (++col == fw) {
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
    out.block = std::move(block);
    out.hasAlpha = false;
    out.fullWidth = w;
    out.fullHeight = h;
    return true;
  }

  const uint8_t* p_;
  const uint8_t* end_;
};

bool DecodeGif(QFile& file, DecodedPicture& out, std::string* why) {
  // GIF files are small next to their pixels; reading them whole keeps the decoder simple.
  file.seek(0);
  const QByteArray data = file.readAll();
  GifReader reader(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
  return reader.Decode(out, why);
}

// ---------------------------------------------------------------------------------------------
// What a file stores, read from its header, to keep its depth where Qt widens it.

struct StoredLayout {
  int bits = 0;          // bits per pixel as stored; 0 unknown
  bool rgb555 = false;   // 16-bit 5-5-5
  // A palette TIFF, which Qt hands over as RGB: its colour map (0x00RRGGBB, 2^bits entries).
  std::vector<uint32_t> tiffColourMap;
};

uint32_t Le16(const uint8_t* q) { return q[0] | (q[1] << 8); }
uint32_t Le32(const uint8_t* q) { return Le16(q) | (Le16(q + 2) << 16); }

// Bits per sample times samples per pixel of the first directory of a classic or big TIFF, and
// the colour map of a palette picture.
void ProbeTiff(QFile& file, const uint8_t* h, StoredLayout& layout) {
  const bool little = h[0] == 'I';
  auto u16 = [&](const uint8_t* q) -> uint32_t { return little ? Le16(q) : ((q[0] << 8) | q[1]); };
  auto u32 = [&](const uint8_t* q) -> uint32_t { return little ? Le32(q) : ((u16(q) << 16) | u16(q + 2)); };
  auto u64 = [&](const uint8_t* q) -> uint64_t {
    return little ? (u32(q) | (uint64_t(u32(q + 4)) << 32)) : ((uint64_t(u32(q)) << 32) | u32(q + 4));
  };
  const uint32_t version = u16(h + 2);
  if (version != 42 && version != 43) return;
  const bool big = version == 43;
  const uint64_t ifd = big ? u64(h + 8) : u32(h + 4);
  const int countSize = big ? 8 : 2, entrySize = big ? 20 : 12, valueAt = big ? 12 : 8;
  if (ifd > uint64_t(file.size()) || !file.seek(static_cast<qint64>(ifd))) return;
  const QByteArray countBytes = file.read(countSize);
  if (countBytes.size() != countSize) return;
  const auto* c = reinterpret_cast<const uint8_t*>(countBytes.constData());
  const uint64_t count = std::min<uint64_t>(big ? u64(c) : u16(c), 512);
  const QByteArray entries = file.read(static_cast<qint64>(count) * entrySize);
  const auto* e = reinterpret_cast<const uint8_t*>(entries.constData());
  uint32_t bitsPerSample = 1, samples = 1, photometric = 0;
  uint64_t bitsAt = 0, mapCount = 0, mapAt = 0;
  for (qint64 i = 0; i + entrySize <= entries.size(); i += entrySize) {
    const uint8_t* entry = e + i;
    const uint32_t tag = u16(entry), type = u16(entry + 2);
    const uint64_t values = big ? u64(entry + 4) : u32(entry + 4);
    const uint8_t* value = entry + valueAt;
    if (type != 3) continue;  // the tags read here are SHORTs
    // SHORT values that fit sit in the entry itself; more are stored at an offset.
    const bool inline_ = values * 2 <= uint64_t(big ? 8 : 4);
    if (tag == 258) {
      if (inline_) bitsPerSample = u16(value);
      else bitsAt = big ? u64(value) : u32(value);
    }
    if (tag == 277) samples = u16(value);
    if (tag == 262) photometric = u16(value);
    if (tag == 320 && !inline_) {
      mapCount = values;
      mapAt = big ? u64(value) : u32(value);
    }
  }
  if (bitsAt != 0) {
    const QByteArray first = file.seek(static_cast<qint64>(bitsAt)) ? file.read(2) : QByteArray();
    bitsPerSample = first.size() == 2 ? u16(reinterpret_cast<const uint8_t*>(first.constData())) : 0;
  }
  layout.bits = static_cast<int>(bitsPerSample * samples);
  if (photometric != 3 || samples != 1 || (bitsPerSample != 4 && bitsPerSample != 8)) return;
  const uint32_t entriesCount = 1u << bitsPerSample;
  if (mapCount != 3u * entriesCount || !file.seek(static_cast<qint64>(mapAt))) return;
  const QByteArray map = file.read(static_cast<qint64>(mapCount) * 2);
  if (map.size() != static_cast<qint64>(mapCount) * 2) return;
  const auto* m = reinterpret_cast<const uint8_t*>(map.constData());
  std::vector<uint32_t> v(mapCount);
  bool wide = false;
  for (uint64_t i = 0; i < mapCount; ++i) {
    v[i] = u16(m + 2 * i);
    wide = wide || v[i] > 255;
  }
  // As libtiff does: maps written with 8-bit values are taken as they are.
  auto cvt = [&](uint32_t x) { return wide ? x >> 8 : x; };
  layout.tiffColourMap.resize(entriesCount);
  for (uint32_t i = 0; i < entriesCount; ++i)
    layout.tiffColourMap[i] = (cvt(v[i]) << 16) | (cvt(v[entriesCount + i]) << 8) | cvt(v[2 * entriesCount + i]);
}

StoredLayout ProbeLayout(QFile& file) {
  StoredLayout layout;
  file.seek(0);
  const QByteArray head = file.read(70);
  const auto* h = reinterpret_cast<const uint8_t*>(head.constData());
  const qint64 n = head.size();
  if (n >= 30 && h[0] == 'B' && h[1] == 'M') {
    const uint32_t headerSize = Le32(h + 14);
    if (headerSize == 12) {
      layout.bits = static_cast<int>(Le16(h + 24));
    } else if (headerSize >= 40 && n >= 34) {
      layout.bits = static_cast<int>(Le16(h + 28));
      const uint32_t compression = Le32(h + 30);
      if (layout.bits == 16) {
        layout.rgb555 = compression == 0 ||
                        (compression == 3 && n >= 66 && Le32(h + 54) == 0x7C00 && Le32(h + 58) == 0x03E0 &&
                         Le32(h + 62) == 0x001F);
      }
    }
  } else if (n >= 26 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(h + 12, "IHDR", 4) == 0) {
    const int depth = h[24];
    switch (h[25]) {
      case 0: layout.bits = depth; break;
      case 2: layout.bits = 3 * depth; break;
      case 3: layout.bits = depth; break;
      case 4: layout.bits = 2 * depth; break;
      case 6: layout.bits = 4 * depth; break;
      default: break;
    }
  } else if (n >= 16 && ((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) {
    ProbeTiff(file, h, layout);
  }
  return layout;
}

// ---------------------------------------------------------------------------------------------
// Qt-decoded pictures into pixel blocks

bool AnyTranslucent(const QImage& img) {
  for (int y = 0; y < img.height(); ++y) {
    const auto* p = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((p[x] >> 24) != 0xFF) return true;
  }
  return false;
}

// The RGB picture of a palette file back as indices into its colour map (4 or 8 bits); null when
// some pixel is not in the map.
PixelBlockPtr IndexedFromColourMap(const QImage& source, const std::vector<uint32_t>& map) {
  const QImage img = source.convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  const int bits = map.size() <= 16 ? 4 : 8;
  PixelBlockPtr block = NewBlock(w, h, bits);
  if (!block || img.isNull()) return nullptr;
  for (size_t i = 0; i < map.size(); ++i) block->palette[i] = map[i];
  uint32_t lastColour = 0xFFFFFFFFu;
  uint8_t lastIndex = 0;
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    uint8_t* d = block->Row(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t colour = s[x] & 0x00FFFFFFu;
      if (colour != lastColour) {
        const auto it = std::find(map.begin(), map.end(), colour);
        if (it == map.end()) return nullptr;
        lastColour = colour;
        lastIndex = static_cast<uint8_t>(it - map.begin());
      }
      if (bits == 8) d[x] = lastIndex;
      else d[x >> 1] |= (x & 1) ? lastIndex : static_cast<uint8_t>(lastIndex << 4);
    }
  }
  return block;
}

void CopyPalette(const QImage& img, PixelBlock& b) {
  const QList<QRgb> table = img.colorTable();
  for (qsizetype i = 0; i < table.size() && i < 256; ++i) b.palette[i] = table[i] & 0x00FFFFFFu;
}

bool BlockFromImage(QImage img, const StoredLayout& layout, DecodedPicture& out, std::string* why) {
  const int w = img.width(), h = img.height();
  PixelBlockPtr block;
  bool alpha = false;
  switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
      if (img.format() == QImage::Format_MonoLSB) img = img.convertToFormat(QImage::Format_Mono);
      block = NewBlock(w, h, 1);
      if (!block) break;
      CopyPalette(img, *block);
      const size_t bytes = (static_cast<size_t>(w) + 7) / 8;
      for (int y = 0; y < h; ++y) std::memcpy(block->Row(y), img.constScanLine(y), bytes);
      break;
    }
    case QImage::Format_Indexed8: {
      // Qt widens 2- and 4-bit palettes to 8 bits; the smallest raster depth that holds them is 4.
      bool fits4 = layout.bits > 0 && layout.bits <= 4 && img.colorCount() <= 16;
      for (int y = 0; fits4 && y < h; ++y) {
        const uint8_t* s = img.constScanLine(y);
        for (int x = 0; x < w; ++x)
          if (s[x] > 15) { fits4 = false; break; }
      }
      block = NewBlock(w, h, fits4 ? 4 : 8);
      if (!block) break;
      CopyPalette(img, *block);
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = img.constScanLine(y);
        uint8_t* d = block->Row(y);
        if (!fits4) {
          std::memcpy(d, s, static_cast<size_t>(w));
        } else {
          for (int x = 0; x < w; ++x) d[x >> 1] |= (x & 1) ? s[x] : static_cast<uint8_t>(s[x] << 4);
        }
      }
      break;
    }
    case QImage::Format_Grayscale8: {
      block = NewBlock(w, h, 8);
      if (!block) break;
      SetGreyPalette(*block);
      for (int y = 0; y < h; ++y) std::memcpy(block->Row(y), img.constScanLine(y), static_cast<size_t>(w));
      break;
    }
    default: {
      if (!layout.tiffColourMap.empty() && !img.hasAlphaChannel()) {
        block = IndexedFromColourMap(img, layout.tiffColourMap);
        if (block) break;
      }
      alpha = img.hasAlphaChannel();
      img = img.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      if (img.isNull()) break;
      // A picture that only looks like it has alpha (CMYK read through RGBA, icons whose mask
      // hides nothing) is an opaque picture.
      if (alpha) alpha = AnyTranslucent(img);
      int bits = 32;
      if (!alpha && layout.bits == 24) bits = 24;
      if (!alpha && layout.bits == 16 && layout.rgb555) bits = 16;
      block = NewBlock(w, h, bits);
      if (!block) break;
      for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        uint8_t* d = block->Row(y);
        for (int x = 0; x < w; ++x) {
          const uint32_t v = s[x];
          if (bits == 32) {
            const uint32_t a = alpha ? (v & 0xFF000000u) : 0;
            reinterpret_cast<uint32_t*>(d)[x] = (v & 0x00FFFFFFu) | a;
          } else if (bits == 24) {
            d[3 * x] = static_cast<uint8_t>(v);
            d[3 * x + 1] = static_cast<uint8_t>(v >> 8);
            d[3 * x + 2] = static_cast<uint8_t>(v >> 16);
          } else {
            const uint32_t p = ((v >> 9) & 0x7C00) | ((v >> 6) & 0x03E0) | ((v >> 3) & 0x001F);
            d[2 * x] = static_cast<uint8_t>(p);
            d[2 * x + 1] = static_cast<uint8_t>(p >> 8);
          }
        }
      }
      break;
    }
  }
  if (!block) {
    SetWhy(why, "out of memory");
    return false;
  }
  out.block = std::move(block);
  out.hasAlpha = alpha;
  out.fullWidth = w;
  out.fullHeight = h;
  return true;
}

// Qt plugins the service decodes with; the other plugins on the machine (TGA, WBMP, ...) are not
// part of it, and their weak signatures would take text files for pictures.
bool ListedQtFormat(const QByteArray& name) {
  static const char* const kNames[] = {"bmp", "dib", "png", "tif", "tiff", "ico", "webp"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

bool DecodeWithQt(QFile& file, DecodedPicture& out, std::string* why) {
  const StoredLayout layout = ProbeLayout(file);
  file.seek(0);
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  if (!reader.canRead() || !ListedQtFormat(reader.format())) {
    SetWhy(why, "not a picture of a known format");
    return false;
  }
  const QSize size = reader.size();
  if (size.isValid() && !PictureSizeAllowed(size.width(), size.height())) {
    SetWhy(why, "picture too large");
    return false;
  }
  QImage img;
  if (!reader.read(&img) || img.isNull()) {
    SetWhy(why, reader.errorString().toStdString());
    return false;
  }
  if (!PictureSizeAllowed(img.width(), img.height())) {
    SetWhy(why, "picture too large");
    return false;
  }
  return BlockFromImage(std::move(img), layout, out, why);
}

// ---------------------------------------------------------------------------------------------
// Encoding

// The block as a top-down QImage Qt's writers accept; alpha only when asked for.
QImage ImageFromBlock(const PixelBlock& b, bool alpha) {
  const int w = b.width, h = b.AbsHeight();
  QImage img;
  switch (b.bitsPerPixel) {
    case 32: {
      img = QImage(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      if (img.isNull()) return img;
      for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(b.Row(y));
        auto* d = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) d[x] = alpha ? s[x] : (s[x] | 0xFF000000u);
      }
      return img;
    }
    case 24:
      img = QImage(w, h, QImage::Format_BGR888);
      if (img.isNull()) return img;
      for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), b.Row(y), static_cast<size_t>(w) * 3);
      return img;
    case 16:
      img = QImage(w, h, QImage::Format_RGB555);
      if (img.isNull()) return img;
      for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), b.Row(y), static_cast<size_t>(w) * 2);
      return img;
    case 8:
    case 4:
    case 1: {
      const int entries = 1 << b.bitsPerPixel;
      img = QImage(w, h, b.bitsPerPixel == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
      if (img.isNull()) return img;
      QList<QRgb> table(entries);
      for (int i = 0; i < entries; ++i) table[i] = 0xFF000000u | b.palette[i];
      img.setColorTable(table);
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = b.Row(y);
        uint8_t* d = img.scanLine(y);
        if (b.bitsPerPixel == 8) std::memcpy(d, s, static_cast<size_t>(w));
        else if (b.bitsPerPixel == 1) std::memcpy(d, s, (static_cast<size_t>(w) + 7) / 8);
        else for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
      }
      return img;
    }
    default:
      return img;
  }
}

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
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bgr.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

bool EncodeJpeg(const PixelBlock& block, QByteArray& bytes, std::string* why) {
  const PixelBlock* bgr = &block;
  PixelBlockPtr converted;
  if (block.bitsPerPixel != 24) {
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

// The GIF encoder takes 32-bit pixels: narrower blocks are widened through their palette first.
bool EncodeGifBytes(const PixelBlock& block, bool alpha, std::vector<uint8_t>& bytes, std::string* why) {
  if (block.bitsPerPixel == 32) return EncodeGif(block, alpha, bytes, why);
  PixelBlockPtr wide = CreatePixelBlock(block.width, block.AbsHeight(), 32);
  if (!wide || !BlitBlock(block, *wide)) {
    SetWhy(why, "cannot convert the picture for GIF");
    return false;
  }
  return EncodeGif(*wide, false, bytes, why);
}

// ---------------------------------------------------------------------------------------------
// Atomic file replacement

// The process's file-creation mask, read without changing it (umask() would race with other
// threads creating files).
mode_t CurrentUmask() {
  FILE* status = std::fopen("/proc/self/status", "r");
  mode_t mask = 022;
  if (!status) return mask;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

// Writes bytes to a temporary file beside path and renames it over path once every byte is on
// disk. Any failure removes the temporary file and leaves an existing file at path untouched.
bool WriteFileAtomically(const std::string& path, const char* data, size_t size, std::string* why) {
  std::error_code ec;
  std::filesystem::path target(path);
  // A link is followed, so that the file it names is replaced and the link stays.
  if (std::filesystem::is_symlink(target, ec)) {
    const std::filesystem::path resolved = std::filesystem::canonical(target, ec);
    if (!ec) target = resolved;
  }
  if (std::filesystem::is_directory(target, ec)) {
    SetWhy(why, "the path is a folder");
    return false;
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string tempName = ".";
  tempName += target.filename().string();
  tempName += ".XXXXXX";
  std::string temp = (folder / tempName).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    SetWhy(why, std::string("cannot create a file in the folder: ") + std::strerror(errno));
    return false;
  }
  auto fail = [&](const char* what) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    SetWhy(why, std::string(what) + ": " + std::strerror(error));
    return false;
  };
  // The new file gets the old one's permissions, or those of any newly created file.
  struct stat old{};
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::fchmod(fd, mode) != 0) return fail("cannot set permissions");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write failed");
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush to disk");
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    SetWhy(why, std::string("close failed: ") + std::strerror(error));
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    SetWhy(why, std::string("cannot replace the file: ") + std::strerror(error));
    return false;
  }
  // The rename itself is made durable with the folder.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

// -----------------------------------------------------------------------------------------------

bool PictureSizeAllowed(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  const int64_t rowBytes = width * 4;
  return static_cast<uint64_t>(rowBytes * height) <= kMaxPixelBlockBytes;
}

void ConfigureImageCodecs() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Qt 6's default of 128 MB refuses ordinary camera files. Pictures within our own limit of
    // 1 GiB at 32 bits may pass through Qt at 64 bits per pixel (16-bit PNG and TIFF), hence
    // twice that.
    QImageReader::setAllocationLimit(static_cast<int>((2 * kMaxPixelBlockBytes) >> 20));
  });
}

const std::vector<CodecDescriptor>& ImageDecoders() {
  static const std::vector<CodecDescriptor> list = [] {
    std::vector<CodecDescriptor> v;
    for (const FormatEntry& e : kFormats)
      if (!e.qtRead || QtReads(e.qtRead)) v.push_back(Describe(e));
    return v;
  }();
  return list;
}

const std::vector<CodecDescriptor>& ImageEncoders() {
  static const std::vector<CodecDescriptor> list = [] {
    std::vector<CodecDescriptor> v;
    for (const FormatEntry& e : kFormats)
      if (e.writable && (!e.qtWrite || QtWrites(e.qtWrite))) v.push_back(Describe(e));
    return v;
  }();
  return list;
}

bool DecodePictureFile(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why) {
  out = DecodedPicture{};
  ConfigureImageCodecs();
  // Only regular files: opening a named pipe would wait for a writer, a device never ends.
  std::error_code ec;
  QFile file(QString::fromStdString(path));
  if (!std::filesystem::is_regular_file(path, ec) || !file.open(QIODevice::ReadOnly)) {
    SetWhy(why, "cannot open the file");
    return false;
  }
  char magic[6] = {};
  const qint64 got = file.peek(magic, sizeof magic);
  bool ok;
  if (got >= 2 && static_cast<uint8_t>(magic[0]) == 0xFF && static_cast<uint8_t>(magic[1]) == 0xD8) {
    file.close();
    ok = DecodeJpeg(path, sizeHint, out, why);
  } else if (got >= 6 && (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0)) {
    ok = DecodeGif(file, out, why);
  } else {
    ok = DecodeWithQt(file, out, why);
  }
  if (!ok) out = DecodedPicture{};
  return ok;
}

bool EncodePictureFile(const std::string& path, const std::string& codecId, const PixelBlock& block, bool hasAlpha,
                       std::string* why) {
  const FormatEntry* entry = EntryFor(codecId);
  if (!entry || !entry->writable) {
    SetWhy(why, "no encoder " + codecId);
    return false;
  }
  if (!block.bits || block.width <= 0 || block.height == 0) {
    SetWhy(why, "no picture");
    return false;
  }
  const bool alpha = hasAlpha && block.bitsPerPixel == 32;

  // The whole file is encoded in memory first (output pictures are frame-sized), so that nothing
  // touches the disk unless the encoder succeeded.
  QByteArray bytes;
  if (entry->format == ImageFormat::JPEG) {
    if (!EncodeJpeg(block, bytes, why)) return false;
  } else if (entry->format == ImageFormat::GIF) {
    std::vector<uint8_t> gif;
    if (!EncodeGifBytes(block, alpha, gif, why)) return false;
    return WriteFileAtomically(path, reinterpret_cast<const char*>(gif.data()), gif.size(), why);
  } else {
    const QImage img = ImageFromBlock(block, alpha);
    if (img.isNull()) {
      SetWhy(why, "out of memory");
      return false;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, entry->qtWrite);
    if (!writer.write(img)) {
      SetWhy(why, "encoder: " + writer.errorString().toStdString());
      return false;
    }
  }
  return WriteFileAtomically(path, bytes.constData(), static_cast<size_t>(bytes.size()), why);
}
