// TIFF decoding with libtiff, strip by strip (or tile row by tile row) into the reduction.
// The layouts the program keeps (1-bit, grey, palette, 8-bit RGB) are read as stored; 16-bit
// samples become 8 bits; every other photometric goes through libtiff's RGBA conversion in bands.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace codecs {

namespace {

struct TiffHandle {
  TIFF* tif = nullptr;
  std::string message;
  // Warnings while the pixels are read: libtiff's codecs (fax, JPEG, deflate) warn, not fail,
  // when a strip or tile ends early or is damaged, and fill the rest.
  bool reading = false;
  int damageWarnings = 0;
  ~TiffHandle() {
    if (tif) TIFFClose(tif);
  }
};

int TiffError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* handle = static_cast<TiffHandle*>(user);
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  if (handle->message.empty()) handle->message = text;
  return 1;
}
int TiffWarning(TIFF*, void* user, const char*, const char*, va_list) {
  auto* handle = static_cast<TiffHandle*>(user);
  if (handle->reading) ++handle->damageWarnings;
  return 1;
}

// Brings a 16-bit sample to 8 bits, close to v / 257 but without a division: 257 gives (257 - 1 +
// 128) >> 8 = 1, and 65535 gives (65535 - 255 + 128) >> 8 = 255. For 16-bit input the result fits
// a byte.
inline uint8_t Div257(uint32_t v) { return static_cast<uint8_t>((v - (v >> 8) + 0x80) >> 8); }

// Straight alpha from premultiplied 8-bit samples, rounded as the reference decoder rounds.
inline uint8_t Unpremultiply(uint32_t c, uint32_t a) {
  // Avoids dividing by zero; a fully transparent pixel becomes black.
  if (a == 0) return 0;
  // Adding a / 2 rounds to nearest: c = 100 with a = 128 gives 25564 / 128 = 199. The cap matters
  // when a file stores colour above its alpha: c = 200 with a = 100 would give 510.
  return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
}

// The tags that decide how pixels are read; not to be confused with RowReducer::Layout, the form
// the reducer takes. The fields must stay 16 bits wide, since libtiff writes them through untyped
// variadic pointers.
struct Layout {
  uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  // Counts the samples beyond the colour ones; the kind is that of the first extra sample alone.
  uint16_t extra = 0, extraKind = EXTRASAMPLE_UNSPECIFIED;
  uint16_t orientation = ORIENTATION_TOPLEFT;
};

// Reads the picture's pixels in the stored layout: one converter turns a decoded scanline into
// the reducer's layout.
class StoredReader {
 public:
  StoredReader(TIFF* tif, int width, int height, const Layout& l, RowReducer& reducer)
      : tif_(tif), w_(width), h_(height), l_(l), reducer_(reducer) {}

  void Configure(RowReducer::Layout layout) {
    layout_ = layout;
    // Reduced 8-bit RGB is summed in the file's own order, red first, and only the reduced
    // pixels are turned into the block's blue-first order (SwapRedBlue): one pass over the small
    // picture instead of a copy of every decoded line.
    fileOrder_ = layout == RowReducer::Layout::Bgr24 && reducer_.Factor() > 1;
  }
  // Whether the finished block still has red and blue in the file's order.
  bool InFileOrder() const { return fileOrder_; }

  // Rows decoded; stops at the first damaged strip or tile.
  int Run() {
    converted_.assign(static_cast<size_t>(w_) * 4, 0);
    if (TIFFIsTiled(tif_)) return RunTiles();
    const size_t lineBytes = static_cast<size_t>(TIFFScanlineSize64(tif_));
    uint32_t perStrip = 0;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &perStrip);
    const uint64_t stripBytes = TIFFStripSize64(tif_);
    if (perStrip == 0 || lineBytes == 0 || stripBytes == 0 || stripBytes > kMaxStripBytes) return RunLines(0);
    // Whole strips: libtiff inflates a whole deflate strip with libdeflate, several times faster
    // than zlib's inflate of one line at a time.
    std::vector<uint8_t> strip(static_cast<size_t>(stripBytes));
    for (int y = 0; y < h_; y += static_cast<int>(perStrip)) {
      const int rows = static_cast<int>(std::min<uint32_t>(perStrip, static_cast<uint32_t>(h_ - y)));
      const tmsize_t want = static_cast<tmsize_t>(lineBytes) * rows;
      const tmsize_t got = TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, static_cast<uint32_t>(y), 0), strip.data(), want);
      // A damaged strip keeps its lines before the damage, as reading line by line does: reading
      // the directory again forgets the failed strip, so that its lines are decoded afresh.
      if (got != want) {
        TIFFSetDirectory(tif_, TIFFCurrentDirectory(tif_));
        return RunLines(y);
      }
      for (int r = 0; r < rows; ++r) reducer_.Put(y + r, Convert(strip.data() + lineBytes * r, w_), 0, 1);
    }
    return h_;
  }

 private:
  // Strips above this are read line by line, so that one strip never costs more than the picture's
  // reduction does.
  static constexpr uint64_t kMaxStripBytes = uint64_t(8) << 20;

  // Lines from row `from` on, one at a time; libtiff restarts a strip to reach its lines.
  int RunLines(int from) {
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize64(tif_)));
    for (int y = from; y < h_; ++y) {
      if (TIFFReadScanline(tif_, line.data(), static_cast<uint32_t>(y), 0) < 0) return y;
      reducer_.Put(y, Convert(line.data(), w_), 0, 1);
    }
    return h_;
  }

  int RunTiles() {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th);
    // A zero tile size would keep the loops below from advancing.
    if (tw == 0 || th == 0) return 0;
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize64(tif_)));
    const size_t tileRow = static_cast<size_t>(TIFFTileRowSize64(tif_));
    for (uint32_t ty = 0; ty < uint32_t(h_); ty += th) {
      for (uint32_t tx = 0; tx < uint32_t(w_); tx += tw) {
        // Counts only the tile rows finished above this one, even though tiles further left in
        // this row have already been put.
        if (TIFFReadTile(tif_, tile.data(), tx, ty, 0, 0) < 0) return static_cast<int>(ty);
        // Edge tiles are stored at full size with padding, which must not reach the reducer. With
        // a width of 300 and tiles of 256, the second tile yields 44 pixels.
        const int count = static_cast<int>(std::min<uint32_t>(tw, w_ - tx));
        for (uint32_t r = 0; r < th && ty + r < uint32_t(h_); ++r)
          reducer_.PutSpan(static_cast<int>(ty + r), static_cast<int>(tx), Convert(tile.data() + r * tileRow, count),
                           count);
      }
    }
    return h_;
  }

  // count pixels of a decoded line in the reducer's layout.
  const uint8_t* Convert(const uint8_t* s, int count) {
    uint8_t* d = converted_.data();
    switch (layout_) {
      case RowReducer::Layout::Index8:
        if (l_.bits == 1) {
          for (int x = 0; x < count; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
        } else if (l_.bits == 4) {
          for (int x = 0; x < count; ++x) d[x] = (x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4);
        } else {
          return s;
        }
        return d;
      case RowReducer::Layout::Bgr24:
        if (fileOrder_) return s;
        for (int x = 0; x < count; ++x) {
          d[3 * x] = s[3 * x + 2];
          d[3 * x + 1] = s[3 * x + 1];
          d[3 * x + 2] = s[3 * x];
        }
        return d;
      default: {
        // 8 or 16 bits, grey or RGB, with or without alpha.
        const int n = l_.samples;
        const bool colour = n - l_.extra >= 3;
        const bool wide = l_.bits == 16;
        for (int x = 0; x < count; ++x) {
          uint32_t v[4];
          for (int c = 0; c < std::min(n, 4); ++c) {
            if (wide) {
              uint16_t sample;
              std::memcpy(&sample, s + (static_cast<size_t>(x) * n + c) * 2, 2);
              v[c] = Div257(sample);
            } else {
              v[c] = s[static_cast<size_t>(x) * n + c];
            }
          }
          const uint32_t r = v[0], g = colour ? v[1] : v[0], b = colour ? v[2] : v[0];
          const uint32_t a = l_.extra ? v[colour ? 3 : 1] : 255;
          const bool premultiplied = l_.extra && l_.extraKind == EXTRASAMPLE_ASSOCALPHA;
          d[4 * x] = static_cast<uint8_t>(premultiplied ? Unpremultiply(b, a) : b);
          d[4 * x + 1] = static_cast<uint8_t>(premultiplied ? Unpremultiply(g, a) : g);
          d[4 * x + 2] = static_cast<uint8_t>(premultiplied ? Unpremultiply(r, a) : r);
          d[4 * x + 3] = static_cast<uint8_t>(layout_ == RowReducer::Layout::Bgra32 ? a : 0);
        }
        return d;
      }
    }
  }

  TIFF* tif_;
  int w_, h_;
  Layout l_;
  RowReducer& reducer_;
  RowReducer::Layout layout_ = RowReducer::Layout::Bgr24;
  bool fileOrder_ = false;
  std::vector<uint8_t> converted_;
};

// Turns a 24-bit block's red-first pixels blue-first.
void SwapRedBlue(PixelBlock& block) {
  for (int y = 0; y < block.AbsHeight(); ++y) {
    uint8_t* p = block.Row(y);
    for (int x = 0; x < block.width; ++x, p += 3) std::swap(p[0], p[2]);
  }
}

// Every other layout through libtiff's RGBA conversion, a band of rows at a time.
int RunRgba(TIFF* tif, int w, int h, bool alpha, bool threeBytes, RowReducer& reducer, std::string& message) {
  // libtiff's RGBA functions expect an error buffer of 1024 characters.
  char error[1024] = {};
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(tif, error) || !TIFFRGBAImageBegin(&img, tif, 1, error)) {
    message = error;
    // -1 means the conversion could not be set up and message says why; 0 means it began but gave
    // no rows.
    return -1;
  }
  // libtiff's raster otherwise starts at the bottom row; here raster row 0 must be the top one, as
  // Put counts.
  img.req_orientation = ORIENTATION_TOPLEFT;
  uint32_t band = 0;
  // libtiff decodes whole tiles or strips, so the band takes its height from them. Without a
  // rows-per-strip tag the default is one strip for the whole picture.
  if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
  else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  band = std::clamp<uint32_t>(band, 16, static_cast<uint32_t>(h));
  std::vector<uint32_t> raster;
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  int done = 0;
  try {
    raster.resize(static_cast<size_t>(w) * band);
  } catch (const std::bad_alloc&) {
    // What TIFFRGBAImageBegin allocated has to be released on this early return too.
    TIFFRGBAImageEnd(&img);
    message = "out of memory";
    return -1;
  }
  for (uint32_t y = 0; y < uint32_t(h); y += band) {
    // The last band may be short: 100 rows in bands of 32 end with one of 4.
    const uint32_t rows = std::min<uint32_t>(band, h - y);
    img.row_offset = static_cast<int>(y);
    img.col_offset = 0;
    // A band that fails is dropped whole, so done stays at the end of the last complete one.
    if (!TIFFRGBAImageGet(&img, raster.data(), static_cast<uint32_t>(w), rows)) break;
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* s = raster.data() + static_cast<size_t>(r) * w;
      if (threeBytes) {
        for (int x = 0; x < w; ++x) {
          row[3 * x] = static_cast<uint8_t>(TIFFGetB(s[x]));
          row[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(s[x]));
          row[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(s[x]));
        }
        reducer.Put(static_cast<int>(y + r), row.data(), 0, 1);
        continue;
      }
      for (int x = 0; x < w; ++x) {
        const uint32_t p = s[x], a = TIFFGetA(p);
        // libtiff hands over premultiplied colour when there is alpha.
        row[4 * x] = alpha ? Unpremultiply(TIFFGetB(p), a) : static_cast<uint8_t>(TIFFGetB(p));
        row[4 * x + 1] = alpha ? Unpremultiply(TIFFGetG(p), a) : static_cast<uint8_t>(TIFFGetG(p));
        row[4 * x + 2] = alpha ? Unpremultiply(TIFFGetR(p), a) : static_cast<uint8_t>(TIFFGetR(p));
        // Written without alpha as well; the reducer ignores this byte for Bgrx32.
        row[4 * x + 3] = static_cast<uint8_t>(a);
      }
      reducer.Put(static_cast<int>(y + r), row.data(), 0, 1);
    }
    done = static_cast<int>(y + rows);
  }
  TIFFRGBAImageEnd(&img);
  return done;
}

// The file's bytes as libtiff's client: reads and seeks within them, and the bytes themselves as
// its mapping, so that strips are decoded where they lie.
struct TiffBytes {
  const uint8_t* data;
  toff_t size;
  toff_t at = 0;
};
tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t n) {
  auto* b = static_cast<TiffBytes*>(h);
  if (n <= 0 || b->at >= b->size) return 0;
  const toff_t take = std::min<toff_t>(static_cast<toff_t>(n), b->size - b->at);
  std::memcpy(buffer, b->data + b->at, static_cast<size_t>(take));
  b->at += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* b = static_cast<TiffBytes*>(h);
  toff_t base = whence == SEEK_CUR ? b->at : whence == SEEK_END ? b->size : 0;
  // Offsets past the end are allowed, as for a file; reads there return nothing.
  b->at = base + offset;
  return b->at;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffBytes*>(h)->size; }
int TiffMap(thandle_t h, void** base, toff_t* size) {
  auto* b = static_cast<TiffBytes*>(h);
  *base = const_cast<uint8_t*>(b->data);
  *size = b->size;
  return 1;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

}  // namespace

DecodeOutcome DecodeTiff(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  TiffHandle handle;
  TiffBytes bytes{data, static_cast<toff_t>(size)};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &handle);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, &handle);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxPixelBlockBytes));
  handle.tif = TIFFClientOpenExt("picture", "r", &bytes, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                 TiffUnmap, options);
  TIFFOpenOptionsFree(options);
  if (!handle.tif) {
    SetWhy(why, "TIFF: " + (handle.message.empty() ? std::string("cannot read the file") : handle.message));
    return DecodeOutcome::Failed;
  }
  TIFF* tif = handle.tif;
  uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (!PictureSizeAllowed(width, height)) {
    TooLarge(why);
    return DecodeOutcome::Failed;
  }
  Layout l;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) l.photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t* extraKinds = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &l.extra, &extraKinds) && l.extra > 0 && extraKinds)
    l.extraKind = extraKinds[0];
  // Pictures stored turned keep the reference decoder's handling.
  if (l.orientation != ORIENTATION_TOPLEFT) return DecodeOutcome::NotMine;

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const bool contig = l.planar == PLANARCONFIG_CONTIG || l.samples == 1;
  const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
  const bool plainSamples = contig && l.format == SAMPLEFORMAT_UINT;
  RowReducer reducer;
  std::array<uint32_t, 256> palette{};
  int bits = 0;
  RowReducer::Layout layout = RowReducer::Layout::Bgra32;
  bool alpha = l.extra > 0 && (l.extraKind == EXTRASAMPLE_ASSOCALPHA || l.extraKind == EXTRASAMPLE_UNASSALPHA);
  if (plainSamples && l.samples == 1 && l.bits == 1 && grey) {
    bits = 1;
    layout = RowReducer::Layout::Index8;
    palette[0] = l.photometric == PHOTOMETRIC_MINISWHITE ? 0xFFFFFF : 0;
    palette[1] = 0xFFFFFF - palette[0];
  } else if (plainSamples && l.samples == 1 && l.bits == 8 && grey) {
    bits = 8;
    layout = RowReducer::Layout::Index8;
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t v = l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - i : i;
      palette[i] = (v << 16) | (v << 8) | v;
    }
  } else if (plainSamples && l.samples == 1 && (l.bits == 4 || l.bits == 8) && l.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return DecodeOutcome::NotMine;
    const uint32_t entries = 1u << l.bits;
    bool wide = false;
    for (uint32_t i = 0; i < entries; ++i) wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    for (uint32_t i = 0; i < entries; ++i) {
      // 8-bit pictures as the reference reads its colour table; 4-bit ones as libtiff converts.
      auto cvt = [&](uint32_t v) { return l.bits == 8 ? v / 257 : (wide ? v >> 8 : v); };
      palette[i] = (cvt(red[i]) << 16) | (cvt(green[i]) << 8) | cvt(blue[i]);
    }
    bits = l.bits;
    layout = RowReducer::Layout::Index8;
  } else if (plainSamples && l.photometric == PHOTOMETRIC_RGB && l.bits == 8 && l.samples == 3) {
    bits = 24;
    layout = RowReducer::Layout::Bgr24;
  } else if (plainSamples && (l.bits == 8 || l.bits == 16) &&
             ((l.photometric == PHOTOMETRIC_RGB && l.samples >= 3 && l.samples - l.extra == 3 && l.samples <= 4) ||
              (l.photometric == PHOTOMETRIC_MINISBLACK && l.samples - l.extra == 1 && l.samples <= 2))) {
    bits = 32;
    layout = alpha ? RowReducer::Layout::Bgra32 : RowReducer::Layout::Bgrx32;
  }

  int rows = 0;
  bool fileOrder = false;
  handle.reading = true;
  if (bits != 0) {
    if (!reducer.Start(w, h, bits, layout, sizeHint)) {
      TooLarge(why, "out of memory");
      return DecodeOutcome::Failed;
    }
    reducer.Palette() = palette;
    StoredReader reader(tif, w, h, l, reducer);
    reader.Configure(layout);
    rows = reader.Run();
    fileOrder = reader.InFileOrder();
  } else {
    // What the reference decoder makes of the rest: 24 bits for three 8-bit samples without
    // alpha, else 32.
    bits = (!alpha && l.bits == 8 && l.samples == 3) ? 24 : 32;
    if (bits == 24) alpha = false;
    const RowReducer::Layout rgba = bits == 24 ? RowReducer::Layout::Bgr24
                                    : alpha    ? RowReducer::Layout::Bgra32
                                               : RowReducer::Layout::Bgrx32;
    if (!reducer.Start(w, h, bits, rgba, sizeHint)) {
      TooLarge(why, "out of memory");
      return DecodeOutcome::Failed;
    }
    rows = RunRgba(tif, w, h, alpha, bits == 24, reducer, handle.message);
    if (rows < 0) {
      SetWhy(why, "TIFF: " + handle.message);
      return DecodeOutcome::Failed;
    }
  }
  if (rows == 0) {
    SetWhy(why, "TIFF: " + (handle.message.empty() ? std::string("no picture data") : handle.message));
    return DecodeOutcome::Failed;
  }
  bool hasAlpha = false;
  PixelBlockPtr block = reducer.Finish(&hasAlpha);
  if (!block) {
    TooLarge(why, "out of memory");
    return DecodeOutcome::Failed;
  }
  if (fileOrder) SwapRedBlue(*block);
  out.block = std::move(block);
  out.hasAlpha = hasAlpha;
  out.fullWidth = w;
  out.fullHeight = h;
  out.truncated = rows < h || handle.damageWarnings > 0;
  return DecodeOutcome::Done;
}

}  // namespace codecs
