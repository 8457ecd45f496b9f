// Loading and saving raster images: pixel formats, orientation, size hints, round trips, encoder
// choice and writes that fail without harming an existing file.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/file_size_limit.h"
#include "fixtures/temp_dir.h"
#include "image/image_ex.h"
#include "platform/codecs.h"

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = VELLORA_CORPUS;


std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The colour of pixel (x, y) as 0x00RRGGBB, whatever the raster's depth.
uint32_t ColourAt(const CImageEx& img, int x, int y) {
  const uint8_t* row = img.Row(y);
  switch (img.GetBPP()) {
    case 1: return img.GetColorTableEntry((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return img.GetColorTableEntry((x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4);
    case 8: return img.GetColorTableEntry(row[x]);
    case 16: {
      const uint32_t p = row[2 * x] | (row[2 * x + 1] << 8);
      const uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
      return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    default: return reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu;
  }
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

int MaxChannelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int s : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(a, s) - Channel(b, s)));
  return worst;
}

// Qt's own decode of a file, stored orientation.
QImage QtStored(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(false);
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// A 61 x 47 test picture (odd width: rows are padded) with a colour ramp and, with alpha, every
// alpha value from 0 to 255 along the rows.
void MakePicture(CImageEx& img, int bits, bool alpha) {
  ASSERT_TRUE(img.Create(bits, 61, 47, alpha));
  if (bits <= 8) {
    std::vector<uint32_t> palette(1u << bits);
    for (size_t i = 0; i < palette.size(); ++i)
      palette[i] = static_cast<uint32_t>(((i * 37) & 255) << 16 | ((i * 91) & 255) << 8 | ((255 - i * 13) & 255));
    img.SetColorTable(palette.data(), static_cast<int>(palette.size()));
  }
  for (int y = 0; y < img.GetHeight(); ++y) {
    uint8_t* row = img.Row(y);
    for (int x = 0; x < img.GetWidth(); ++x) {
      const uint8_t r = static_cast<uint8_t>(x * 4), g = static_cast<uint8_t>(y * 5), b = static_cast<uint8_t>(128 + x - y);
      if (bits == 32) {
        row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r;
        row[4 * x + 3] = alpha ? static_cast<uint8_t>((x + 61 * y) & 255) : 0;
      } else if (bits == 24) {
        row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
      } else if (bits == 8) {
        row[x] = static_cast<uint8_t>(x + 3 * y);
      } else if (bits == 4) {
        row[x >> 1] |= static_cast<uint8_t>(((x + y) & 15) << ((x & 1) ? 0 : 4));
      }
    }
  }
}

// --- Loading ---------------------------------------------------------------------------------

// Our decode against Qt's for files whose depth or layout we keep or convert ourselves: the colours
// must be the picture's colours (catches swapped channels, nibble order, 5-5-5 packing, palettes).
TEST(Load, ColoursMatchTheReferenceDecoder) {
  struct Case {
    const char* file;
    int bits;
    int tolerance;
  };
  const Case cases[] = {
      {"bmp/pal1.bmp", 1, 0},        {"bmp/pal4.bmp", 4, 0},          {"bmp/pal8.bmp", 8, 0},
      {"bmp/rgb16.bmp", 16, 0},      {"bmp/rgb16-565.bmp", 32, 0},    {"bmp/rgb24.bmp", 24, 0},
      {"bmp/rgb32.bmp", 32, 0},      {"png/basn3p02.png", 4, 0},      {"png/basn0g08.png", 8, 0},
      {"png/basn2c16.png", 32, 1},   {"tiff/palette-1c-4b.tiff", 4, 0}, {"tiff/hopper_lzw.tif", 24, 0},
      {"gif/hopper.gif", 8, 0},      {"gif/test.colors.gif", 8, 0},   {"jpeg/testorig.jpg", 24, 0},
      {"jpeg/hopper_gray.jpg", 8, 0}, {"jpeg/pil_sample_cmyk.jpg", 32, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kCorpus + "/" + c.file;
    CImageEx img;
    ASSERT_TRUE(img.Load(path));
    EXPECT_EQ(img.GetBPP(), c.bits);
    EXPECT_FALSE(img.HasAlpha());
    const QImage ref = QtStored(path);
    ASSERT_EQ(img.GetWidth(), ref.width());
    ASSERT_EQ(img.GetHeight(), ref.height());
    int worst = 0;
    for (int y = 0; y < ref.height(); ++y)
      for (int x = 0; x < ref.width(); ++x) {
        uint32_t expected = ref.pixel(x, y) & 0x00FFFFFFu;
        if (c.bits == 16) expected &= 0x00F8F8F8u, expected |= (expected >> 5) & 0x00070707u;
        worst = std::max(worst, MaxChannelDifference(ColourAt(img, x, y), expected));
      }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(Load, TransparentPaletteEntryStaysIndexedWithItsColour) {
  CImageEx img;
  ASSERT_TRUE(img.Load(kCorpus + "/gif/transparent.gif"));
  EXPECT_EQ(img.GetBPP(), 8);
  EXPECT_FALSE(img.HasAlpha());
  const QImage ref = QtStored(kCorpus + "/gif/transparent.gif");
  int compared = 0;
  for (int y = 0; y < ref.height(); ++y)
    for (int x = 0; x < ref.width(); ++x)
      if (qAlpha(ref.pixel(x, y)) == 255) {
        ASSERT_EQ(ColourAt(img, x, y), ref.pixel(x, y) & 0x00FFFFFFu) << x << "," << y;
        ++compared;
      }
  EXPECT_GT(compared, 1000);
}

TEST(Load, AlphaPicturesComeAsStraightArgb) {
  for (const char* file : {"png/basn6a08.png", "png/basn6a16.png", "png/basn4a08.png"}) {
    SCOPED_TRACE(file);
    CImageEx img;
    ASSERT_TRUE(img.Load(kCorpus + "/" + file));
    EXPECT_EQ(img.GetBPP(), 32);
    EXPECT_TRUE(img.HasAlpha());
    const QImage ref = QtStored(kCorpus + "/" + file);
    for (int y = 0; y < ref.height(); y += 3)
      for (int x = 0; x < ref.width(); x += 3) {
        const uint32_t ours = img.Row32(y)[x];
        ASSERT_LE(std::abs(static_cast<int>(ours >> 24) - qAlpha(ref.pixel(x, y))), 1);
        if (qAlpha(ref.pixel(x, y)) > 32) {
          ASSERT_LE(MaxChannelDifference(ours, ref.pixel(x, y)), 1);
        }
      }
  }
}

// Stored pixels turned by the EXIF orientation: the loaded (x, y) is stored (sx, sy).
TEST(Load, OrientationTurnsPhotosUpright) {
  struct Case {
    const char* file;
    int width, height;
    int orientation;
  };
  const Case cases[] = {{"photo/Landscape_6.jpg", 1800, 1200, 6}, {"jpeg/hopper_orientation_3.jpg", 128, 128, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kCorpus + "/" + c.file;
    CImageEx img;
    LoadInfo info;
    ASSERT_TRUE(img.Load(path, 0, &info));
    EXPECT_EQ(img.GetWidth(), c.width);
    EXPECT_EQ(img.GetHeight(), c.height);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    const QImage stored = QtStored(path);
    const int sw = stored.width(), sh = stored.height();
    int worst = 0;
    for (int y = 0; y < c.height; y += 7)
      for (int x = 0; x < c.width; x += 7) {
        const int sx = c.orientation == 6 ? y : sw - 1 - x;
        const int sy = c.orientation == 6 ? sh - 1 - x : sh - 1 - y;
        worst = std::max(worst, MaxChannelDifference(ColourAt(img, x, y), stored.pixel(sx, sy)));
      }
    EXPECT_LE(worst, 1);
  }
}

TEST(Load, SizeHintDecodesReducedButReportsTheFullSize) {
  struct Case {
    const char* file;
    int hint;
    int width, height;          // decoded
    int fullWidth, fullHeight;  // reported
    int bits;
  };
  const Case cases[] = {
      {"photo/iphone_hdr_NO.jpg", 800, 816, 612, 3264, 2448, 24},  // 1/4: 1/8 would be 408 wide
      {"photo/iphone_hdr_NO.jpg", 160, 408, 306, 3264, 2448, 24},  // 1/8 is the smallest scale
      {"photo/iphone_hdr_NO.jpg", 0, 3264, 2448, 3264, 2448, 24},
      {"photo/Landscape_6.jpg", 800, 900, 600, 1800, 1200, 24},  // turned after reduction
      {"photo/flower.jpg", 800, 480, 360, 480, 360, 24},         // smaller than the hint: full size
      // The other formats are reduced by averaging while their rows are read, by the same rule.
      {"png/basn2c08.png", 16, 16, 16, 32, 32, 24},
      {"png/basn2c08.png", 17, 32, 32, 32, 32, 24},
      {"gif/test.colors.gif", 200, 202, 152, 807, 606, 8},
      {"tiff/total-pages-zero.tif", 400, 432, 539, 1728, 2156, 1},
      {"tiff/tiff_tiled_planar_lzw.tiff", 100, 139, 187, 278, 374, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " hint " + std::to_string(c.hint));
    CImageEx img;
    LoadInfo info;
    ASSERT_TRUE(img.Load(kCorpus + "/" + c.file, c.hint, &info));
    EXPECT_EQ(img.GetWidth(), c.width);
    EXPECT_EQ(img.GetHeight(), c.height);
    EXPECT_EQ(info.width, c.fullWidth);
    EXPECT_EQ(info.height, c.fullHeight);
    EXPECT_EQ(info.bitsPerPixel, c.bits);
  }
}

// A file name need not be valid UTF-8 (here a Latin-1 byte): the file loads all the same, by
// every decoder.
TEST(Load, NamesThatAreNotValidTextLoad) {
  TempDir dir;
  for (const char* file : {"png/basn2c08.png", "gif/hopper.gif", "jpeg/testorig.jpg"}) {
    SCOPED_TRACE(file);
    const std::string source = kCorpus + "/" + file;
    const std::string name = dir / (std::string("caf\xE9") + fs::path(file).extension().string());
    WriteBytes(name, ReadBytes(source));
    CImageEx expected, img;
    ASSERT_TRUE(expected.Load(source));
    ASSERT_TRUE(img.Load(name));
    EXPECT_EQ(img.GetWidth(), expected.GetWidth());
    EXPECT_EQ(img.GetHeight(), expected.GetHeight());
    PictureHeader header, plain;  // the batch tool's look at the header before it decodes
    ASSERT_TRUE(ProbePictureHeader(source, plain));
    EXPECT_TRUE(ProbePictureHeader(name, header));
    EXPECT_EQ(header.format, plain.format);
    EXPECT_EQ(header.width, plain.width);
    EXPECT_EQ(header.height, plain.height);
  }
}

// Oversized pictures are refused from their header: a forged JPEG frame header and GIF screen.
TEST(Load, RefusesBadInputAndLeavesTheImageEmpty) {
  TempDir dir;
  std::string jpeg = ReadBytes(kCorpus + "/jpeg/testorig.jpg");
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 7] = static_cast<char>(30001 >> 8), jpeg[sof + 8] = static_cast<char>(30001 & 255);
  WriteBytes(dir / "wide.jpg", jpeg);
  std::string gif = ReadBytes(kCorpus + "/gif/hopper.gif");
  gif[6] = static_cast<char>(0x40), gif[7] = static_cast<char>(0x9C);  // screen 40000 wide
  WriteBytes(dir / "wide.gif", gif);
  WriteBytes(dir / "text.png", "not a picture at all\n");
  fs::create_directory(dir / "folder.jpg");
  ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);  // opening it would wait for a writer

  for (const std::string& path : {dir / "wide.jpg", dir / "wide.gif", dir / "text.png", dir / "folder.jpg",
                                  dir / "pipe.jpg", dir / "missing.jpg", std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    CImageEx img;
    ASSERT_TRUE(img.Load(kCorpus + "/jpeg/testorig.jpg"));  // a previous picture is released
    LoadInfo info{1, 1, 1};
    EXPECT_FALSE(img.Load(path, 0, &info));
    EXPECT_TRUE(img.IsNull());
    EXPECT_EQ(info.width, 0);
  }
}

// --- Saving ----------------------------------------------------------------------------------

// Alpha comes back exactly. Qt's TIFF reader hands alpha pictures over premultiplied, so there
// the colours are compared as they show (premultiplied, within one level).
TEST(Save, RoundTripsKeepPixelsAndAlpha) {
  struct Case {
    const char* name;
    int bits;
    bool alpha;
    int loadedBits;
    bool alphaKept;
    int tolerance;
  };
  const Case cases[] = {
      {"a.png", 32, true, 32, true, 0},   {"a.tif", 32, true, 32, true, 1}, {"a.bmp", 24, false, 24, false, 0},
      {"a.png", 24, false, 24, false, 0}, {"a.tif", 24, false, 24, false, 0}, {"a.bmp", 8, false, 8, false, 0},
      {"a.png", 4, false, 8, false, 0},   {"a.jpg", 24, false, 24, false, 8}, {"a.jpg", 32, true, 24, false, 8},
      {"a.bmp", 32, true, 24, false, 0},  {"a.webp", 32, true, 32, true, -1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bits) + (c.alpha ? " alpha" : ""));
    CImageEx picture;
    MakePicture(picture, c.bits, c.alpha);
    const std::string path = dir / c.name;
    ASSERT_TRUE(picture.Save(path));
    CImageEx back;
    ASSERT_TRUE(back.Load(path));
    ASSERT_EQ(back.GetWidth(), 61);
    ASSERT_EQ(back.GetHeight(), 47);
    EXPECT_EQ(back.GetBPP(), c.loadedBits);
    EXPECT_EQ(back.HasAlpha(), c.alphaKept);
    if (c.tolerance < 0) continue;  // lossy with alpha: size and alpha flag only
    int worst = 0;
    for (int y = 0; y < 47; ++y)
      for (int x = 0; x < 61; ++x) {
        const uint32_t got = ColourAt(back, x, y), want = ColourAt(picture, x, y);
        if (c.alphaKept) {
          const int a = picture.Row(y)[4 * x + 3];
          ASSERT_EQ(back.Row(y)[4 * x + 3], a) << x << "," << y;
          for (int s : {0, 8, 16})
            worst = std::max(worst, std::abs(Channel(got, s) * a / 255 - Channel(want, s) * a / 255));
          if (c.tolerance == 0) worst = std::max(worst, MaxChannelDifference(got, want));
        } else {
          worst = std::max(worst, MaxChannelDifference(got, want));
        }
      }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(Save, EncoderFollowsTheExtensionIgnoringCase) {
  struct Case {
    const char* name;
    const char* signature;  // first bytes of the written file; null: the write fails
  };
  const Case cases[] = {
      {"holiday.PNG", "\x89PNG"}, {"b.Jpeg", "\xFF\xD8\xFF"}, {"c.jfif", "\xFF\xD8\xFF"}, {"d.TIFF", "II*"},
      {"e.dib", "BM"},            {"photo.2008", nullptr},     {"noext", nullptr},        {"g.gif", "GIF89a"},
      {"h.ico", nullptr},         {"dot.d/name", nullptr},
  };
  TempDir dir;
  fs::create_directory(dir / "dot.d");
  CImageEx picture;
  MakePicture(picture, 32, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    EXPECT_EQ(picture.Save(path), c.signature != nullptr);
    if (c.signature) {
      EXPECT_EQ(ReadBytes(path).rfind(c.signature, 0), 0u);
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

// A write that fails part-way (the file-size limit stands in for a full disk), into a missing
// folder, or onto a folder, keeps the old file and leaves no temporary file behind.
TEST(Save, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  CImageEx big;
  ASSERT_TRUE(big.Create(24, 600, 400, false));
  // Noise, so that no encoder can squeeze it under the size limit.
  uint32_t state = 1;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 1800; ++x) big.Row(y)[x] = static_cast<uint8_t>((state = state * 214013 + 2531011) >> 16);
  const std::string old = "the picture saved last time";

  for (const char* name : {"keep.bmp", "keep.jpg", "keep.png", "keep.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    WriteBytes(path, old);
    bool ok;
    {
      FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.Active());
      ok = big.Save(path);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ReadBytes(path) == old);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
    fs::remove(path);
  }

  EXPECT_FALSE(big.Save(dir / "no/such/folder/a.png"));
  fs::create_directory(dir / "taken.png");
  EXPECT_FALSE(big.Save(dir / "taken.png"));
  EXPECT_TRUE(fs::is_directory(dir / "taken.png"));
  CImageEx empty;
  EXPECT_FALSE(empty.Save(dir / "empty.png"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken.png"});

  // A successful overwrite replaces the old file whole.
  WriteBytes(dir / "over.png", old);
  ASSERT_TRUE(big.Save(dir / "over.png"));
  CImageEx back;
  ASSERT_TRUE(back.Load(dir / "over.png"));
  EXPECT_EQ(back.GetWidth(), 600);
}

}  // namespace
