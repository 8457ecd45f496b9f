// Decoding reduced while reading, and refusing pictures whose header claims more than the file
// could hold.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/codecs.h"
#include "platform/surface.h"

namespace {

// Writes small pictures into a temporary directory and decodes them twice, in full and with a size
// hint, to show that the reduced block equals the full one averaged over boxes. One pixel formula
// feeds the libpng, libtiff and Qt writers, so a test can compare pixels with the formula or with
// the full decode. Pixels are read back through one helper that hides the block's depth and
// palette. Hand-built GIF and BMP headers cover sizes the data cannot back, and files cut short
// cover partial loading. Each file must be written and closed before it is decoded.
constexpr int kW = 203, kH = 97;  // odd sizes: the last boxes are partial

// A busy pattern: any mistake in which pixels a box averages shows.
void Pattern(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) {
  // The casts wrap modulo 256, so red jumps from high to low every few dozen pixels. At (150, 60)
  // red is 1230 - 4 * 256 = 206.
  r = static_cast<uint8_t>(x * 7 + y * 3);
  g = static_cast<uint8_t>(x ^ y);
  b = static_cast<uint8_t>((x * y) >> 2);
  // Alpha stays within 128 to 255, so no pixel is fully transparent.
  a = static_cast<uint8_t>(255 - ((x + y) & 127));
}

// Writes a PNG with libpng: colour type, depth and interlacing as asked.
void WritePng(const std::string& path, int colourType, int depth, bool interlaced, int w = kW, int h = kH,
              bool zero = false) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A fatal assertion leaves only this helper, not the calling test, which then goes on to its own
  // decode and fails there.
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  // The strongest level matters for the zero picture: its 128 MB of samples must shrink to a tiny
  // file that still counts as real.
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, w, h, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {static_cast<png_byte>(i * 17), static_cast<png_byte>(255 - i * 9), 40};
    png_set_PLTE(png, info, palette, 16);
  }
  png_write_info(png, info);
  const int channels = png_get_channels(png, info);
  // Row size comes from libpng because packed depths round up: 203 pixels of 4 bits take 102
  // bytes.
  std::vector<uint8_t> row(png_get_rowbytes(png, info));
  // This gives 7 for Adam7 and 1 otherwise. In every pass libpng wants each full row and picks
  // that pass's pixels itself, so the loop below rebuilds the same rows each time.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) {
      // Clearing is needed because palette pixels are ORed in by halves, and with zero set it is
      // the whole content of the row.
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < w && !zero; ++x) {
        uint8_t v[4];
        Pattern(x, y, v[0], v[1], v[2], v[3]);
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
          // Two pixels share a byte, the even column in the high half. The index is the low four
          // bits of red.
          row[x / 2] |= static_cast<uint8_t>((v[0] & 15) << ((x & 1) ? 0 : 4));
          continue;
        }
        for (int c = 0; c < channels; ++c) {
          if (depth == 16) {
            // PNG stores 16-bit samples high byte first, so the high byte is the pattern's value
            // and the low one is filler: 100 becomes the bytes 100 and 44.
            row[(x * channels + c) * 2] = v[c];
            row[(x * channels + c) * 2 + 1] = static_cast<uint8_t>(v[c] * 3);
          } else {
            row[x * channels + c] = v[c];
          }
        }
      }
      png_write_row(png, row.data());
    }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Writes 4 by 4 tiles of 64 x 32 for the 203 x 97 picture. Tiles are stored at full size, so the
// last column has only 11 real pixels and the last row of tiles one real line. The pattern runs on
// into the padding, not zeros.
void WriteTiledTiff(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, 64);
  TIFFSetField(t, TIFFTAG_TILELENGTH, 32);
  std::vector<uint8_t> tile(64 * 32 * 3);
  for (int ty = 0; ty < kH; ty += 32)
    for (int tx = 0; tx < kW; tx += 64) {
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
          uint8_t a;
          uint8_t* p = &tile[(y * 64 + x) * 3];
          Pattern(tx + x, ty + y, p[0], p[1], p[2], a);
        }
      TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
    }
  TIFFClose(t);
}

// Builds the pattern in ARGB32 and converts it. Alpha is kept only if ARGB32 itself is asked for;
// other layouts get opaque pixels, so the conversion cannot blend or drop transparency.
QImage PatternImage(QImage::Format format) {
  QImage img(kW, kH, QImage::Format_ARGB32);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t r, g, b, a;
      Pattern(x, y, r, g, b, a);
      img.setPixel(x, y, qRgba(r, g, b, format == QImage::Format_ARGB32 ? a : 255));
    }
  if (format == QImage::Format_Indexed8) {
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, (i * 5) & 255, 255 - i));
    // The fixed table spares Qt from choosing its own, and ThresholdDither takes the closest
    // colour without spreading errors to neighbours.
    return img.convertToFormat(format, table, Qt::ThresholdDither);
  }
  return img.convertToFormat(format);
}

// A negative quality leaves the writer's default in place.
void WriteQt(const std::string& path, const char* format, QImage::Format layout, int quality = -1) {
  QImageWriter writer(QString::fromStdString(path), format);
  if (quality >= 0) writer.setQuality(quality);
  ASSERT_TRUE(writer.write(PatternImage(layout))) << writer.errorString().toStdString();
}

// B, G, R, A of pixel (x, y) through the palette where there is one.
void Channels(const PixelBlock& b, int x, int y, int v[4]) {
  const uint8_t* row = b.Row(y);
  uint32_t p = 0;
  // Below 8 bits the leftmost pixel sits in the highest bits: at 1 bit, x = 10 is in byte 1,
  // shifted right by 5.
  switch (b.bitsPerPixel) {
    case 1: p = b.palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
    case 4: p = b.palette[(x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4)]; break;
    case 8: p = b.palette[row[x]]; break;
    case 16: {
      const uint32_t v16 = row[2 * x] | (row[2 * x + 1] << 8);
      // 5-bit fields are returned unscaled, 0 to 31, so they compare only with another 16-bit
      // block.
      v[0] = v16 & 31, v[1] = (v16 >> 5) & 31, v[2] = (v16 >> 10) & 31, v[3] = 0;
      return;
    }
    case 24: p = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16); break;
    default: std::memcpy(&p, row + 4 * x, 4); break;
  }
  for (int c = 0; c < 4; ++c) v[c] = static_cast<int>((p >> (8 * c)) & 255);
}

// Indexed pictures stay indexed: a reduced pixel is the palette entry nearest the box average.
constexpr int kNearestEntry = -1;

// How far the reduced pixel is from the box average beyond the best the palette offers.
int PaletteMiss(const PixelBlock& b, const int got[4], const int average[4]) {
  // Plain distance over blue, green and red; alpha is ignored.
  auto distance = [&](const int v[4]) {
    return std::sqrt(double((v[0] - average[0]) * (v[0] - average[0]) + (v[1] - average[1]) * (v[1] - average[1]) +
                            (v[2] - average[2]) * (v[2] - average[2])));
  };
  double best = 1e9;
  for (int i = 0; i < (1 << b.bitsPerPixel); ++i) {
    const int v[4] = {int(b.palette[i] & 255), int((b.palette[i] >> 8) & 255), int((b.palette[i] >> 16) & 255), 0};
    best = std::min(best, distance(v));
  }
  // A pixel 12 away from the average, where the best entry is 9 away, misses by 3. The cast drops
  // fractions, so a miss below 1 counts as 0.
  return static_cast<int>(distance(got) - best);
}

// One file to write and what its decodes must look like. The name doubles as the file name inside
// the temporary directory.
struct Case {
  const char* name;
  std::function<void(const std::string&)> write;
  int bits;        // of both the full and the reduced block
  int tolerance;   // per channel against the box average of the full decode
};

TEST(StreamingDecode, ReducedDecodeIsTheBoxAverageOfTheFullOne) {
  const Case cases[] = {
      {"rgb8.png", [](auto& p) { WritePng(p, PNG_COLOR_TYPE_RGB, 8, false); }, 24, 1},
      {"rgb8_adam7.png", [](auto& p) { WritePng(p, PNG_COLOR_TYPE_RGB, 8, true); }, 24, 1},
      {"rgba8.png", [](auto& p) { WritePng(p, PNG_COLOR_TYPE_RGBA, 8, false); }, 32, 1},
      {"rgba16_adam7.png", [](auto& p) { WritePng(p, PNG_COLOR_TYPE_RGBA, 16, true); }, 32, 1},
      {"grey8.png", [](auto& p) { WritePng(p, PNG_COLOR_TYPE_GRAY, 8, false); }, 8, 1},
      {"palette4.png", [](auto& p) { WritePng(p, PNG_COLOR_TYPE_PALETTE, 4, false); }, 4, kNearestEntry},
      {"strips.tif", [](auto& p) { WriteQt(p, "tiff", QImage::Format_RGB888); }, 24, 1},
      {"tiles.tif", [](auto& p) { WriteTiledTiff(p); }, 24, 1},
      {"rgba.tif", [](auto& p) { WriteQt(p, "tiff", QImage::Format_ARGB32); }, 32, 1},
      {"rgb24.bmp", [](auto& p) { WriteQt(p, "bmp", QImage::Format_RGB888); }, 24, 1},
      {"palette8.bmp", [](auto& p) { WriteQt(p, "bmp", QImage::Format_Indexed8); }, 8, kNearestEntry},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    c.write(path);
    DecodedPicture full, reduced;
    std::string why;
    ASSERT_TRUE(DecodePictureFile(path, 0, full, &why)) << why;
    ASSERT_TRUE(DecodePictureFile(path, 40, reduced, &why)) << why;
    // 203 / 4 = 51 keeps 40; 203 / 8 = 26 would not.
    constexpr int d = 4;
    ASSERT_EQ(full.block->width, kW);
    // Rounded up so that leftover pixels get a box of their own: (203 + 3) / 4 = 51 and (97 + 3) /
    // 4 = 25. The height may fall below the hint of 40.
    EXPECT_EQ(reduced.block->width, (kW + d - 1) / d);
    EXPECT_EQ(reduced.block->AbsHeight(), (kH + d - 1) / d);
    EXPECT_EQ(reduced.fullWidth, kW);
    EXPECT_EQ(reduced.fullHeight, kH);
    EXPECT_EQ(full.block->bitsPerPixel, c.bits);
    EXPECT_EQ(reduced.block->bitsPerPixel, c.bits);
    EXPECT_EQ(reduced.hasAlpha, full.hasAlpha);
    EXPECT_FALSE(reduced.truncated);
    int worst = 0;
    for (int oy = 0; oy < reduced.block->AbsHeight(); ++oy)
      for (int ox = 0; ox < reduced.block->width; ++ox) {
        int sum[4] = {}, n = 0, v[4];
        // Boxes are clipped at the picture's edge and n counts the pixels really summed, so the
        // last corner box averages 3 x 1 pixels, not 16.
        for (int y = oy * d; y < std::min(kH, oy * d + d); ++y)
          for (int x = ox * d; x < std::min(kW, ox * d + d); ++x, ++n) {
            Channels(*full.block, x, y, v);
            for (int k = 0; k < 4; ++k) sum[k] += v[k];
          }
        Channels(*reduced.block, ox, oy, v);
        int average[4];
        // Adding n / 2 rounds to nearest: a sum of 8 over 3 pixels gives (8 + 1) / 3 = 3.
        for (int k = 0; k < 4; ++k) average[k] = (sum[k] + n / 2) / n;
        if (c.tolerance == kNearestEntry) {
          worst = std::max(worst, PaletteMiss(*reduced.block, v, average));
          continue;
        }
        // Alpha is compared only where the file has it; elsewhere the fourth channel carries no
        // picture data.
        for (int k = 0; k < (full.hasAlpha ? 4 : 3); ++k) worst = std::max(worst, std::abs(v[k] - average[k]));
      }
    // Palette look-ups work on colours rounded to 6 bits a channel.
    EXPECT_LE(worst, c.tolerance == kNearestEntry ? 5 : c.tolerance);
  }
}

// WebP is reduced by libwebp's own area scaler to the same size, which weighs fractions of
// pixels at the box edges: compared by the mean colour.
TEST(StreamingDecode, WebpIsScaledByItsDecoderToTheReducedSize) {
  TempDir dir;
  // RGB32 makes the picture opaque, which is why the block has 32 bits while hasAlpha must be
  // false.
  WriteQt(dir / "p.webp", "webp", QImage::Format_RGB32, 100);
  DecodedPicture full, reduced;
  ASSERT_TRUE(DecodePictureFile(dir / "p.webp", 0, full));
  ASSERT_TRUE(DecodePictureFile(dir / "p.webp", 40, reduced));
  EXPECT_EQ(reduced.block->width, 51);
  EXPECT_EQ(reduced.block->AbsHeight(), 25);
  EXPECT_EQ(reduced.fullWidth, kW);
  EXPECT_EQ(reduced.block->bitsPerPixel, 32);
  EXPECT_FALSE(reduced.hasAlpha);
  auto mean = [](const PixelBlock& b, int c) {
    double sum = 0;
    int v[4];
    for (int y = 0; y < b.AbsHeight(); ++y)
      for (int x = 0; x < b.width; ++x) Channels(b, x, y, v), sum += v[c];
    return sum / (double(b.width) * b.AbsHeight());
  };
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(mean(*reduced.block, c), mean(*full.block, c), 3.0) << c;
  // Rows run top to bottom in the bottom-up block: the top rows of the pattern are darker in red.
  int top[4], bottom[4];
  Channels(*reduced.block, 0, 0, top);
  // Both samples come from the top left corner, this one from the full decode, with red 10. The
  // matching reduced box averages about 15. Upside down it would be about 42, beyond the tolerance
  // of 24.
  Channels(*full.block, 1, 1, bottom);
  EXPECT_NEAR(top[2], bottom[2], 24);
}

TEST(StreamingDecode, NoHintOrSmallPictureKeepsEveryPixel) {
  TempDir dir;
  WritePng(dir / "p.png", PNG_COLOR_TYPE_RGB, 8, true);
  // No hint, a hint that half the width (102) would miss, and one equal to the width: each must
  // leave the picture unreduced.
  for (int hint : {0, 120, 203}) {
    DecodedPicture picture;
    ASSERT_TRUE(DecodePictureFile(dir / "p.png", hint, picture));
    EXPECT_EQ(picture.block->width, kW) << hint;
    uint8_t r, g, b, a;
    Pattern(150, 60, r, g, b, a);
    const uint8_t* p = picture.block->Row(60) + 3 * 150;
    EXPECT_EQ(p[0], b);
    EXPECT_EQ(p[1], g);
    EXPECT_EQ(p[2], r);
  }
}

// Bytes of a file in little-endian fields.
struct Bytes {
  std::string s;
  // Only the low byte is kept. Returning the object lets fields be chained in file order.
  Bytes& u8(int v) { s += static_cast<char>(v); return *this; }
  Bytes& u16(int v) { return u8(v & 255).u8((v >> 8) & 255); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& text(const char* t) { s += t; return *this; }
};

std::string BombGif() {
  Bytes b;
  // The screen claims 256 million pixels, while the only frame below is 1 x 1 and the file has 39
  // bytes.
  b.text("GIF89a").u16(16000).u16(16000).u8(0).u8(0).u8(0);
  b.u8(0x21).u8(0xFE).u8(6).text("bomb!!").u8(0);  // a comment, as found in the wild
  b.u8(0x2C).u16(0).u16(0).u16(1).u16(1).u8(0).u8(2).u8(2).u8(0x44).u8(0x01).u8(0).u8(0x3B);
  return b.s;
}

std::string BmpHeader(int w, int h, int bits, int headerSize) {
  Bytes b;
  // The last offset, where pixels start, counts 4 bytes per palette entry, but no palette is
  // written. A 1-bit picture thus points to byte 62 of a header that ends at 54.
  b.text("BM").u32(0).u32(0).u32(14 + headerSize + (bits <= 8 ? 4 << bits : 0)).u32(headerSize);
  // The 12-byte header has 16-bit sizes, the 40-byte one 32-bit sizes and further fields.
  if (headerSize == 12) {
    b.u16(w).u16(h).u16(1).u16(bits);
  } else {
    b.u32(w).u32(h).u16(1).u16(bits).u32(0).u32(0).u32(2835).u32(2835).u32(0).u32(0);
  }
  return b.s;
}

TEST(StreamingDecode, BombsAreRefusedFromTheHeaderAndRealPicturesLoad) {
  TempDir dir;
  struct Bomb {
    const char* name;
    std::string bytes;
  };
  const Bomb bombs[] = {
      {"screen.gif", BombGif()},
      {"mono.bmp", BmpHeader(16000, 16000, 1, 40) + std::string(1, '\0')},
      {"fuzzed.bmp", BmpHeader(6835, 29575, 24, 12) + std::string(4, '\0')},
  };
  for (const Bomb& bomb : bombs) {
    SCOPED_TRACE(bomb.name);
    EXPECT_LT(bomb.bytes.size(), 60u);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // decoding starts.
    std::ofstream(dir / bomb.name, std::ios::binary) << bomb.bytes;
    DecodedPicture picture;
    std::string why;
    EXPECT_FALSE(DecodePictureFile(dir / bomb.name, 800, picture, &why));
    // Checking the reason keeps a refusal on other grounds, such as a parse error, from passing as
    // this one.
    EXPECT_NE(why.find("larger than its data could hold"), std::string::npos) << why;
    EXPECT_EQ(picture.block, nullptr);
    PictureHeader header;
    EXPECT_FALSE(ProbePictureHeader(dir / bomb.name, header));
  }

  // A PNG of 4000 x 4000 zero RGBA16 samples compresses about 1000:1 and is a real picture; so is
  // a 24-bit BMP holding all its rows, and a small GIF on a large screen within LZW's reach.
  WritePng(dir / "zero.png", PNG_COLOR_TYPE_RGBA, 16, false, 4000, 4000, true);
  std::ofstream(dir / "full.bmp", std::ios::binary)
      << BmpHeader(1200, 1000, 24, 40) << std::string(size_t(3600) * 1000, '\x40');
  struct Real {
    const char* name;
    int width, height, reducedWidth;  // at a hint of 300
  };
  // The divisor doubles while the width stays at or above the hint: 4000 / 8 = 500 but 4000 / 16 =
  // 250 is too small, and 1200 / 4 is exactly 300.
  for (const Real& r : {Real{"zero.png", 4000, 4000, 500}, Real{"full.bmp", 1200, 1000, 300}}) {
    SCOPED_TRACE(r.name);
    PictureHeader header;
    ASSERT_TRUE(ProbePictureHeader(dir / r.name, header));
    EXPECT_EQ(header.width, r.width);
    EXPECT_EQ(header.height, r.height);
    DecodedPicture picture;
    std::string why;
    ASSERT_TRUE(DecodePictureFile(dir / r.name, 300, picture, &why)) << why;
    EXPECT_EQ(picture.fullWidth, r.width);
    EXPECT_EQ(picture.block->width, r.reducedWidth);
    EXPECT_FALSE(picture.truncated);
  }
  // The memory a job reserves follows the reduced picture, not the declared one.
  PictureHeader zero;
  ASSERT_TRUE(ProbePictureHeader(dir / "zero.png", zero));
  // The bound is the full block at 32 bits a pixel, 64 MB, since 16-bit samples are decoded to 8.
  EXPECT_LT(DecodeMemoryNeed(zero, 300), size_t(4000) * 4000 * 4);
  EXPECT_GT(DecodeMemoryNeed(zero, 0), size_t(4000) * 4000 * 4);
}

TEST(StreamingDecode, DataEndingEarlyLoadsWhatCameAndSaysSo) {
  TempDir dir;
  WritePng(dir / "whole.png", PNG_COLOR_TYPE_RGB, 8, false);
  WriteQt(dir / "whole.bmp", "bmp", QImage::Format_RGB888);
  for (const char* name : {"whole.png", "whole.bmp"}) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the first two thirds, so the header survives and the pixel data breaks off. The name
    // has no extension, so it gives no hint of the format.
    std::ofstream(dir / "cut", std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    DecodedPicture picture;
    std::string why;
    ASSERT_TRUE(DecodePictureFile(dir / "cut", 0, picture, &why)) << why;
    EXPECT_TRUE(picture.truncated);
    EXPECT_EQ(picture.block->width, kW);
    // The uncut file must not be flagged, or a decoder reporting truncation every time would pass.
    DecodedPicture whole;
    ASSERT_TRUE(DecodePictureFile(dir / name, 0, whole));
    EXPECT_FALSE(whole.truncated);
  }
}

// Deflate strips are inflated whole; a strip damaged in its middle still gives the strips before
// it and its own lines up to the damage, as reading line by line did.
TEST(StreamingDecode, ADamagedDeflateStripKeepsWhatCameBeforeIt) {
  TempDir dir;
  constexpr int kStripRows = 16;
  TIFF* t = TIFFOpen((dir / "strips.tif").c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kStripRows);
  std::vector<uint8_t> line(kW * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t a;
      Pattern(x, y, line[x * 3], line[x * 3 + 1], line[x * 3 + 2], a);
    }
    ASSERT_EQ(TIFFWriteScanline(t, line.data(), y, 0), 1);
  }
  TIFFClose(t);
  DecodedPicture whole;
  ASSERT_TRUE(DecodePictureFile(dir / "strips.tif", 0, whole));
  EXPECT_FALSE(whole.truncated);

  // The middle of the third strip's compressed bytes, found from the file's own strip table.
  t = TIFFOpen((dir / "strips.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  const uint64_t offset = TIFFGetStrileOffset(t, 2), size = TIFFGetStrileByteCount(t, 2);
  TIFFClose(t);
  std::fstream f(dir / "strips.tif", std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset + size / 2));
  const std::string junk(static_cast<size_t>(size / 4), '\x5a');
  f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  f.close();

  DecodedPicture damaged;
  std::string why;
  ASSERT_TRUE(DecodePictureFile(dir / "strips.tif", 0, damaged, &why)) << why;
  EXPECT_TRUE(damaged.truncated);
  const PixelBlock& a = *whole.block;
  const PixelBlock& b = *damaged.block;
  ASSERT_EQ(b.width, a.width);
  ASSERT_EQ(b.height, a.height);
  int same = 0;
  while (same < a.height && std::memcmp(a.Row(same), b.Row(same), static_cast<size_t>(a.RowBytes())) == 0) ++same;
  EXPECT_GT(same, 2 * kStripRows) << "lines of the damaged strip before the damage are kept";
  EXPECT_LT(same, 3 * kStripRows);
}

}  // namespace

// A copy above the working size it is fitted beyond is fitted by the decoder: a JPEG's rows go
// through the stretch as they are decoded. Its pixels are those of the whole decode stretched
// afterwards, for every kind of JPEG (scaled by its DCT, turned, grey, CMYK, cut short) and for
// the formats fitted after decoding; a picture with alpha is left to the engine.
TEST(StreamingDecode, FittedDecodeIsTheStretchOfTheWholeOne) {
  const std::string data = std::string(VELLORA_SOURCE_DIR) + "/tests/data/";
  TempDir dir;
  {
    std::ifstream in(data + "photo/iphone_hdr_NO.jpg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "cut.jpg", std::ios::binary) << bytes.substr(0, bytes.size() * 3 / 5);
  }
  struct Case {
    std::string path;
    int size, above;
    bool fitted;
  } cases[] = {
      {data + "photo/iphone_hdr_NO.jpg", 1440, 800, true},  // DCT scale 1/2, partial last blocks
      {data + "photo/iphone_hdr_NO.jpg", 3200, 800, true},  // full scale, 3264 to 3200
      {data + "photo/Landscape_6.jpg", 1120, 800, true},    // EXIF orientation 6
      {dir / "cut.jpg", 1440, 800, true},                   // data ends early
      {data + "jpeg/hopper_gray.jpg", 96, 64, true},
      {data + "jpeg/pil_sample_cmyk.jpg", 80, 40, true},
      {data + "tiff/hopper_lzw.tif", 96, 64, true},
      {data + "png/basn6a08.png", 24, 16, false},           // alpha
      {data + "photo/iphone_hdr_NO.jpg", 3840, 3200, false},  // capped to the photo: no larger copy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " at " + std::to_string(c.size));
    const DecodeResult fitted = DecodePicture(c.path, c.size, c.above);
    const DecodeResult whole = DecodePicture(c.path, c.size);
    ASSERT_TRUE(fitted.Ok()) << fitted.detail;
    ASSERT_TRUE(whole.Ok());
    EXPECT_EQ(fitted.picture.fitted, c.fitted);
    EXPECT_EQ(fitted.picture.truncated, whole.picture.truncated);
    EXPECT_EQ(fitted.picture.fullWidth, whole.picture.fullWidth);
    if (!c.fitted) continue;
    const DecodedPicture& p = whole.picture;
    const int longer = std::max(p.fullWidth, p.fullHeight);
    const int side = std::min(c.size, longer / 160 * 160) > 800 ? std::min(c.size, longer / 160 * 160) : c.size;
    const int w = p.fullWidth >= p.fullHeight ? side : side * p.fullWidth / p.fullHeight;
    const int h = p.fullWidth >= p.fullHeight ? side * p.fullHeight / p.fullWidth : side;
    PixelBlockPtr expected = CreatePixelBlock(w, h, 32);
    ASSERT_TRUE(p.reduction > 1 ? StretchBlockExtent(*p.block, p.reduction, p.leadX, p.leadY, p.fullWidth,
                                                     p.fullHeight, *expected, w, h)
                                : StretchBlock(*p.block, 0, 0, p.block->width, p.block->AbsHeight(), *expected, w, h));
    const PixelBlock& got = *fitted.picture.block;
    ASSERT_EQ(got.bitsPerPixel, 32);
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.AbsHeight(), h);
    int differing = 0;
    for (int y = 0; y < h; ++y) differing += std::memcmp(got.Row(y), expected->Row(y), size_t(w) * 4) != 0;
    EXPECT_EQ(differing, 0);
  }
}
