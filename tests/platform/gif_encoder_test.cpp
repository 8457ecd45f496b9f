// The GIF encoder: exact and quantised palettes, transparency, LZW code growth and file structure,
// checked through our own decoder, Qt's GIF reader and ImageMagick.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/codecs.h"
#include "platform/gif_encoder.h"
#include "platform/surface.h"

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = VELLORA_CORPUS;


uint32_t Lcg(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

// 32-bit bottom-up block; pixels set with Put as 0xAARRGGBB.
PixelBlockPtr Block(int w, int h) {
  PixelBlockPtr b = CreatePixelBlock(w, h, 32);
  EXPECT_TRUE(b);
  return b;
}
void Put(PixelBlock& b, int x, int y, uint32_t argb) { reinterpret_cast<uint32_t*>(b.Row(y))[x] = argb; }
uint32_t Get(const PixelBlock& b, int x, int y) { return reinterpret_cast<const uint32_t*>(b.Row(y))[x]; }

// n distinct colours whose red, green and blue differ, so that a channel swap shows.
uint32_t PaletteColour(int i) {
  return (uint32_t((i * 37 + 11) & 0xFF) << 16) | (uint32_t((i * 91 + 50) & 0xFF) << 8) | uint32_t(i & 0xFF);
}

// What the file says about itself, walked block by block; ok only when every block is well formed
// and the trailer ends the file.
struct GifLayout {
  bool ok = false;
  int width = 0, height = 0, tableEntries = 0, minCodeSize = 0, transparent = -1, frames = 0;
  size_t dataBytes = 0;  // LZW bytes of the frame
};

GifLayout Walk(const std::vector<uint8_t>& f) {
  GifLayout g;
  size_t p = 13;
  if (f.size() < 14 || std::memcmp(f.data(), "GIF89a", 6) != 0) return g;
  g.width = f[6] | (f[7] << 8);
  g.height = f[8] | (f[9] << 8);
  if (f[10] & 0x80) g.tableEntries = 2 << (f[10] & 7);
  p += size_t(g.tableEntries) * 3;
  auto subBlocks = [&](size_t* total) {
    while (p < f.size()) {
      const size_t n = f[p++];
      if (n == 0) return true;
      if (p + n > f.size()) return false;
      if (total) *total += n;
      p += n;
    }
    return false;
  };
  while (p < f.size()) {
    const uint8_t introducer = f[p++];
    if (introducer == 0x3B) {
      g.ok = p == f.size() && g.frames == 1;
      return g;
    }
    if (introducer == 0x21) {
      if (p + 6 <= f.size() && f[p] == 0xF9 && f[p + 1] == 4 && (f[p + 2] & 1)) g.transparent = f[p + 5];
      ++p;
      if (!subBlocks(nullptr)) return g;
    } else if (introducer == 0x2C) {
      if (p + 10 > f.size() || (f[p + 8] & 0x80)) return g;
      if ((f[p + 4] | (f[p + 5] << 8)) != g.width || (f[p + 6] | (f[p + 7] << 8)) != g.height) return g;
      g.minCodeSize = f[p + 9];
      p += 10;
      if (!subBlocks(&g.dataBytes)) return g;
      ++g.frames;
    } else {
      return g;
    }
  }
  return g;
}

QImage QtDecode(const std::vector<uint8_t>& bytes) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "gif");
  QImage img;
  if (!reader.read(&img)) return QImage();
  return img.convertToFormat(QImage::Format_ARGB32);
}

// Our decoder, through a file, as the program loads pictures.
DecodedPicture OurDecode(const std::vector<uint8_t>& bytes) {
  TempDir dir;
  const std::string path = dir / "p.gif";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  DecodedPicture picture;
  std::string why;
  EXPECT_TRUE(DecodePictureFile(path, 0, picture, &why)) << why;
  return picture;
}

int IndexAt(const PixelBlock& b, int x, int y) { return b.Row(y)[x]; }

std::vector<uint8_t> Encode(const PixelBlock& b, bool alpha) {
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_TRUE(EncodeGif(b, alpha, out, &why)) << why;
  return out;
}

// Checks both decoders give back exactly the block's colours, and that pixels with alpha < 128
// are transparent when alpha is honoured.
void ExpectExact(const PixelBlock& b, bool alpha, const std::vector<uint8_t>& gif) {
  const GifLayout layout = Walk(gif);
  ASSERT_TRUE(layout.ok);
  const int w = b.width, h = b.AbsHeight();
  ASSERT_EQ(layout.width, w);
  ASSERT_EQ(layout.height, h);
  const QImage qt = QtDecode(gif);
  ASSERT_EQ(qt.width(), w);
  ASSERT_EQ(qt.height(), h);
  const DecodedPicture ours = OurDecode(gif);
  ASSERT_TRUE(ours.block);
  ASSERT_EQ(ours.block->bitsPerPixel, 8);
  ASSERT_EQ(ours.block->width, w);
  ASSERT_EQ(ours.block->AbsHeight(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t want = Get(b, x, y);
      const bool clear = alpha && (want >> 24) < 128;
      const int index = IndexAt(*ours.block, x, y);
      const uint32_t got = qt.pixel(x, y);
      if (clear) {
        ASSERT_EQ(qAlpha(got), 0) << x << "," << y;
        ASSERT_EQ(index, layout.transparent) << x << "," << y;
      } else {
        ASSERT_EQ(got, 0xFF000000u | (want & 0x00FFFFFFu)) << x << "," << y;
        ASSERT_EQ(ours.block->palette[index], want & 0x00FFFFFFu) << x << "," << y;
        ASSERT_NE(index, layout.transparent) << x << "," << y;
      }
    }
}

// Pictures of few colours come back exactly, whatever their size; the noise cases fill the LZW
// table many times over (more than 4096 codes: clear codes and every code width up to 12).
TEST(GifEncoder, FewColoursComeBackExactly) {
  struct Case {
    int w, h, colours;
    bool noise;
    int tableEntries;
  };
  const Case cases[] = {
      {1, 1, 1, false, 2},      {7, 3, 2, false, 2},      {33, 17, 3, false, 4},   {3000, 1, 16, false, 16},
      {1, 300, 5, false, 8},    {101, 67, 200, false, 256}, {64, 64, 256, false, 256}, {601, 401, 2, true, 2},
      {401, 301, 4, true, 4},   {255, 255, 16, true, 16},  {301, 211, 256, true, 256}, {640, 480, 1, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.colours));
    PixelBlockPtr b = Block(c.w, c.h);
    uint32_t seed = 7;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // Every colour used, then a pattern that is neither symmetric nor periodic in rows.
        const int i = y * c.w + x < c.colours ? y * c.w + x
                      : c.noise           ? static_cast<int>(Lcg(seed) % uint32_t(c.colours))
                                          : (x * 7 + y * 13 + x * y / 5) % c.colours;
        Put(*b, x, y, PaletteColour(i));  // fourth byte 0: must not matter without alpha
      }
    const std::vector<uint8_t> gif = Encode(*b, false);
    ExpectExact(*b, false, gif);
    const GifLayout layout = Walk(gif);
    EXPECT_EQ(layout.tableEntries, c.tableEntries);
    EXPECT_EQ(layout.minCodeSize, std::max(2, __builtin_ctz(unsigned(c.tableEntries))));
    EXPECT_EQ(layout.transparent, -1);
    // At most 12 bits a code: this many bytes hold more than 4096 codes.
    if (c.noise) {
      EXPECT_GT(layout.dataBytes, 4096u * 12 / 8 * 2);
    }
  }
}

// Alpha below 128 becomes the transparent entry; above, the colour stays (exactly when few
// colours are used). Without alpha the fourth byte is ignored.
TEST(GifEncoder, AlphaBelowHalfBecomesTransparent) {
  struct Case {
    int colours;  // 0: a smooth picture of thousands of colours
    bool alpha;
  };
  for (const Case c : {Case{6, true}, Case{255, true}, Case{256, true}, Case{0, true}, Case{6, false}}) {
    SCOPED_TRACE(std::to_string(c.colours) + (c.alpha ? " alpha" : ""));
    const int w = 97, h = 61;
    PixelBlockPtr b = Block(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t a = uint32_t((x * 3 + y * 5) % 256);
        const int i = y * w + x;
        const uint32_t rgb = c.colours ? PaletteColour(i < c.colours ? i : (x + 3 * y) % c.colours)
                                       : (uint32_t(x * 2) << 16) | (uint32_t(y * 4) << 8) | uint32_t(x + y);
        Put(*b, x, y, (a << 24) | rgb);
      }
    const std::vector<uint8_t> gif = Encode(*b, c.alpha);
    const GifLayout layout = Walk(gif);
    ASSERT_TRUE(layout.ok);
    EXPECT_EQ(layout.transparent >= 0, c.alpha);
    if (c.colours > 0 && c.colours < 256) {
      ExpectExact(*b, c.alpha, gif);
      continue;
    }
    // 256 colours and a transparent entry do not fit: the colours are quantised to 255.
    const QImage qt = QtDecode(gif);
    ASSERT_EQ(qt.size(), QSize(w, h));
    double error = 0;
    int opaque = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t want = Get(*b, x, y), got = qt.pixel(x, y);
        ASSERT_EQ(qAlpha(got), (want >> 24) < 128 ? 0 : 255) << x << "," << y;
        if ((want >> 24) < 128) continue;
        ++opaque;
        for (int s : {0, 8, 16}) error += std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF));
      }
    EXPECT_LT(error / (3.0 * opaque), 4.0);
  }
  // Nothing opaque at all still makes a valid file.
  PixelBlockPtr clear = Block(5, 3);
  const std::vector<uint8_t> gif = Encode(*clear, true);
  ASSERT_TRUE(Walk(gif).ok);
  const QImage qt = QtDecode(gif);
  ASSERT_EQ(qt.size(), QSize(5, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(qAlpha(qt.pixel(x, y)), 0);
}

double MeanError(const QImage& a, const QImage& b, bool swapRedBlue, bool flip) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, flip ? b.height() - 1 - y : y);
      sum += std::abs(qRed(p) - (swapRedBlue ? qBlue(q) : qRed(q))) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - (swapRedBlue ? qRed(q) : qBlue(q)));
    }
  return sum / (3.0 * a.width() * a.height());
}

// A photo gets a full palette and comes back close through both decoders; a swapped channel or
// turned-over rows would show as a large error.
TEST(GifEncoder, PhotoComesBackClose) {
  DecodedPicture photo;
  ASSERT_TRUE(DecodePictureFile(kCorpus + "/photo/flower.jpg", 0, photo));
  const int w = photo.block->width, h = photo.block->AbsHeight();
  PixelBlockPtr b = Block(w, h);
  ASSERT_TRUE(BlitBlock(*photo.block, *b));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Put(*b, x, y, 0xFF000000u | Get(*b, x, y));
  QImage original(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) original.setPixel(x, y, 0xFF000000u | Get(*b, x, y));

  const std::vector<uint8_t> gif = Encode(*b, true);  // opaque: no transparent entry taken
  const GifLayout layout = Walk(gif);
  ASSERT_TRUE(layout.ok);
  EXPECT_EQ(layout.tableEntries, 256);
  EXPECT_EQ(layout.transparent, -1);

  const QImage qt = QtDecode(gif);
  ASSERT_EQ(qt.size(), original.size());
  const DecodedPicture ours = OurDecode(gif);
  ASSERT_TRUE(ours.block);
  QImage back(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) back.setPixel(x, y, 0xFF000000u | ours.block->palette[IndexAt(*ours.block, x, y)]);
  EXPECT_EQ(back, qt);
  const double error = MeanError(original, qt, false, false);
  EXPECT_LT(error, 4.0);
  EXPECT_GT(MeanError(original, qt, true, false), 3 * error);
  EXPECT_GT(MeanError(original, qt, false, true), 3 * error);
}

// In a picture of many colours, a flat area keeps its exact colour (no dither dots), even one
// that lies amid the colours of the gradient around it; the
// gradient is dithered: each pixel is near, and 4x4 averages are nearer still.
TEST(GifEncoder, FlatAreasStayFlatAmongManyColours) {
  const int w = 256, h = 128;
  auto flat = [](int x, int y) { return x >= 40 && x < 140 && y >= 32 && y < 88; };
  PixelBlockPtr b = Block(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      Put(*b, x, y, flat(x, y) ? 0x006478CDu : (uint32_t(x) << 16) | (uint32_t(y * 2) << 8) | uint32_t(255 - x / 2));
  const QImage qt = QtDecode(Encode(*b, false));
  ASSERT_EQ(qt.size(), QSize(w, h));
  double pixelError = 0, averageError = 0;
  int pixels = 0, squares = 0;
  for (int y = 0; y < h; y += 4)
    for (int x = 0; x < w; x += 4) {
      int sum[2][3] = {};
      bool touchesFlat = false;
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
          const uint32_t want = Get(*b, x + dx, y + dy), got = qt.pixel(x + dx, y + dy);
          if (flat(x + dx, y + dy)) {
            ASSERT_EQ(got, 0xFF6478CDu) << x + dx << "," << y + dy;
            touchesFlat = true;
            continue;
          }
          for (int k = 0; k < 3; ++k) {
            const int s = 8 * k, g = int((got >> s) & 0xFF), v = int((want >> s) & 0xFF);
            pixelError += std::abs(g - v);
            sum[0][k] += g;
            sum[1][k] += v;
          }
          ++pixels;
        }
      if (touchesFlat) continue;
      for (int k = 0; k < 3; ++k) averageError += std::abs(sum[0][k] - sum[1][k]) / 16.0;
      ++squares;
    }
  pixelError /= 3.0 * pixels;
  averageError /= 3.0 * squares;
  EXPECT_LT(pixelError, 5.0);
  EXPECT_LT(averageError, pixelError / 2);
}

TEST(GifEncoder, RefusesWhatGifCannotHold) {
  std::vector<uint8_t> out = {1, 2, 3};
  std::string why;
  PixelBlockPtr narrow = CreatePixelBlock(4, 4, 24);
  EXPECT_FALSE(EncodeGif(*narrow, false, out, &why));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(why.empty());
  PixelBlockPtr wide = CreatePixelBlock(kMaxGifSide + 1, 1, 32);
  ASSERT_TRUE(wide);
  EXPECT_FALSE(EncodeGif(*wide, false, out, &why));
  PixelBlock empty;
  empty.bitsPerPixel = 32;
  EXPECT_FALSE(EncodeGif(empty, false, out, &why));
  PixelBlockPtr widest = CreatePixelBlock(kMaxGifSide, 1, 32);
  EXPECT_TRUE(EncodeGif(*widest, false, out, &why)) << why;
  EXPECT_TRUE(Walk(out).ok);
}

// The service lists GIF among its encoders in place, and writes blocks of every depth.
TEST(GifEncoder, ServiceWritesGifFromEveryDepth) {
  const std::vector<CodecDescriptor>& encoders = ImageEncoders();
  ASSERT_GE(encoders.size(), 5u);
  EXPECT_EQ(encoders[1].format, ImageFormat::JPEG);
  EXPECT_EQ(encoders[2].format, ImageFormat::GIF);
  EXPECT_EQ(encoders[2].patterns, "*.GIF");
  EXPECT_EQ(encoders[2].codecId, "gif");
  EXPECT_EQ(encoders[3].format, ImageFormat::TIFF);

  DecodedPicture hopper;
  ASSERT_TRUE(DecodePictureFile(kCorpus + "/gif/hopper.gif", 0, hopper));
  ASSERT_EQ(hopper.block->bitsPerPixel, 8);
  const int w = hopper.block->width, h = hopper.block->AbsHeight();
  TempDir dir;
  for (int bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    PixelBlockPtr b = CreatePixelBlock(w, bits == 24 ? -h : h, bits);
    if (bits == 8) {
      b->palette = hopper.block->palette;
      for (int y = 0; y < h; ++y) std::memcpy(b->Row(y), hopper.block->Row(y), size_t(w));
    } else {
      ASSERT_TRUE(BlitBlock(*hopper.block, *b));
    }
    const std::string path = dir / (std::to_string(bits) + "bit.gif");
    std::string why;
    // The widened block has 0 in its fourth byte: written without alpha.
    ASSERT_TRUE(EncodePictureFile(path, "gif", *b, false, &why)) << why;
    DecodedPicture back;
    ASSERT_TRUE(DecodePictureFile(path, 0, back, &why)) << why;
    ASSERT_EQ(back.block->width, w);
    ASSERT_EQ(back.block->AbsHeight(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(back.block->palette[back.block->Row(y)[x]], hopper.block->palette[hopper.block->Row(y)[x]])
            << x << "," << y;
  }
}

// ImageMagick reads our files without a warning.
TEST(GifEncoder, ImageMagickAcceptsTheFiles) {
  if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  PixelBlockPtr few = Block(37, 23), many = Block(301, 211);
  uint32_t seed = 3;
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) Put(*few, x, y, (x < 5 ? 0u : 0xFF000000u) | PaletteColour((x + y) % 9));
  for (int y = 0; y < 211; ++y)
    for (int x = 0; x < 301; ++x) Put(*many, x, y, Lcg(seed) & 0x00FFFFFFu);
  struct Case {
    const PixelBlock* block;
    bool alpha;
    const char* want;
  };
  for (const Case& c : {Case{few.get(), true, "GIF 37 23 10"}, Case{many.get(), false, "GIF 301 211 256"}}) {
    const std::vector<uint8_t> gif = Encode(*c.block, c.alpha);
    const std::string path = dir / "m.gif";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()),
                                                 static_cast<std::streamsize>(gif.size()));
    const std::string command = "identify -regard-warnings -format '%m %w %h %k' '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[256] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, pipe);
    const int status = pclose(pipe);
    EXPECT_EQ(std::string(line, n), c.want);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
