// The GIF reader: the first frame on its logical screen, interlaced rows in place, the fill around
// the frame, and damaged files refused with the reason of the part that is missing or kept as
// far as they decode.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/codecs.h"

namespace {

// A GIF written by giflib: a 4-entry global table, optionally a control extension with a
// transparent entry, one frame of scattered indices (little for LZW to shorten), rows sent in
// interlaced order when asked. A local table, when asked, reverses the global colours.
struct Frame {
  int screenW, screenH, left, top, width, height;
  bool interlaced = false;
  int transparent = -1;
  bool localTable = false;
};

const GifColorType kColours[4] = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};

int Index(int x, int y) {
  uint32_t h = uint32_t(x) * 0x9E3779B1u + uint32_t(y) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<int>(h >> 30);
}

int Append(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

std::vector<uint8_t> Write(const Frame& f) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  EXPECT_TRUE(gif);
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = GifMakeMapObject(4, kColours);
  const GifColorType reversed[4] = {kColours[3], kColours[2], kColours[1], kColours[0]};
  ColorMapObject* local = GifMakeMapObject(4, reversed);
  EXPECT_EQ(EGifPutScreenDesc(gif, f.screenW, f.screenH, 8, 1, global), GIF_OK);
  if (f.transparent >= 0) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, f.transparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), GIF_OK);
  }
  EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, f.localTable ? local : nullptr),
            GIF_OK);
  std::vector<int> order;
  if (f.interlaced) {
    for (const int pass : {0, 1, 2, 3}) {
      static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int y = kStart[pass]; y < f.height; y += kStep[pass]) order.push_back(y);
    }
  } else {
    for (int y = 0; y < f.height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> row(static_cast<size_t>(f.width));
  for (const int y : order) {
    for (int x = 0; x < f.width; ++x) row[x] = static_cast<GifPixelType>(Index(x, y));
    EXPECT_EQ(EGifPutLine(gif, row.data(), f.width), GIF_OK);
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

struct Result {
  bool ok = false;
  std::string why;
  DecodedPicture picture;
};

Result Decode(const std::vector<uint8_t>& bytes) {
  TempDir dir;
  const std::string path = dir / "p.gif";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  Result r;
  r.ok = DecodePictureFile(path, 0, r.picture, &r.why);
  return r;
}

uint32_t Rgb(const GifColorType& c) { return (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue; }

TEST(GifDecode, FirstFrameLandsOnItsScreenWithItsRowsInPlace) {
  const Frame cases[] = {
      {5, 11, 0, 0, 5, 11},                    // plain
      {5, 11, 0, 0, 5, 11, true},              // interlaced: every pass has rows
      {3, 3, 0, 0, 3, 3, true},                // interlaced, passes without rows
      {9, 14, 2, 1, 5, 11, false, 3},          // framed on a larger screen, transparent around it
      {9, 14, 2, 1, 5, 11, true, -1, true},    // framed, interlaced, own colours, background around it
      {6, 6, 3, 4, 5, 4},                      // partly off the screen: clipped
      {0, 0, 0, 0, 4, 3},                      // no screen size: the frame's
  };
  for (const Frame& f : cases) {
    SCOPED_TRACE(testing::Message() << f.width << "x" << f.height << " at " << f.left << "," << f.top << " on "
                                    << f.screenW << "x" << f.screenH << (f.interlaced ? " interlaced" : ""));
    const Result r = Decode(Write(f));
    ASSERT_TRUE(r.ok) << r.why;
    const PixelBlock& b = *r.picture.block;
    const int w = f.screenW ? f.screenW : f.width, h = f.screenH ? f.screenH : f.height;
    ASSERT_EQ(b.bitsPerPixel, 8);
    ASSERT_EQ(b.width, w);
    ASSERT_EQ(b.AbsHeight(), h);
    EXPECT_FALSE(r.picture.hasAlpha);
    EXPECT_FALSE(r.picture.truncated);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.palette[i], Rgb(kColours[f.localTable ? 3 - i : i]));
    const int fill = f.transparent >= 0 ? f.transparent : 1;  // the written background entry is 1
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= f.left && x < f.left + f.width && y >= f.top && y < f.top + f.height;
        ASSERT_EQ(b.Row(y)[x], inside ? Index(x - f.left, y - f.top) : fill) << x << "," << y;
      }
  }
}

// Damage at each place of the file: refused with the reason of the part that is missing, or,
// inside the picture data, kept as far as it decodes.
TEST(GifDecode, DamagedFilesAreRefusedOrKeptAsFarAsTheyDecode) {
  const Frame frame{80, 60, 0, 0, 80, 60, false, 3};
  const std::vector<uint8_t> good = Write(frame);
  ASSERT_GT(good.size(), 1000u);
  // Header 13, global table 12, control extension 8, image descriptor 10, the code size.
  const size_t table = 13, extension = table + 12, descriptor = extension + 8, codeSize = descriptor + 10;
  const size_t data = codeSize + 1;
  ASSERT_EQ(good[extension], 0x21);
  ASSERT_EQ(good[descriptor], 0x2C);

  struct Case {
    const char* what;
    size_t cut;        // the file ends here (0 = whole)
    size_t at;         // the byte that is changed (0 = none)
    uint8_t value;
    const char* why;   // the refusal's reason; null = loads
  };
  const Case cases[] = {
      {"GIF87a signature", 0, 4, '7', nullptr},
      {"other signature", 0, 4, '8', "not a picture"},
      {"shorter than a header", 12, 0, 0, "not a GIF file"},
      {"inside the global table", table + 5, 0, 0, "truncated colour table"},
      {"after the global table", extension, 0, 0, "no picture"},
      {"trailer before any frame", 0, extension, 0x3B, "no picture"},
      {"unknown block", 0, extension, 0x99, "unknown block"},
      {"after an extension's introducer", extension + 1, 0, 0, "no picture"},
      {"inside an extension", extension + 5, 0, 0, "truncated extension"},
      {"inside the image descriptor", descriptor + 6, 0, 0, "truncated frame"},
      {"before the code size", codeSize, 0, 0, "truncated frame"},
      {"code size 0", 0, codeSize, 0, "bad code size"},
      {"code size 9", 0, codeSize, 9, "bad code size"},
      {"no picture data", data, 0, 0, "no picture data"},
      {"picture data cut short in its first sub-block", data + 12, 0, 0, nullptr},
      {"picture data cut short later", data + 700, 0, 0, nullptr},
      {"picture data cut after a sub-block", data + 256, 0, 0, nullptr},
      {"trailer missing", good.size() - 1, 0, 0, nullptr},
      {"data terminator missing", good.size() - 2, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    if (c.at) bytes[c.at] = c.value;
    ASSERT_LT(c.cut, good.size());
    if (c.cut) bytes.resize(c.cut);
    const Result r = Decode(bytes);
    if (c.why) {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.why.find(c.why), std::string::npos) << c.what << ": " << r.why;
      continue;
    }
    ASSERT_TRUE(r.ok) << c.what << ": " << r.why;
    const PixelBlock& b = *r.picture.block;
    ASSERT_EQ(b.width, 80);
    ASSERT_EQ(b.AbsHeight(), 60);
    // What decodes comes first; where the data stops, the screen shows the transparent entry.
    int decoded = 0;
    while (decoded < 80 * 60 && b.Row(decoded / 80)[decoded % 80] == Index(decoded % 80, decoded / 80)) ++decoded;
    for (int i = decoded; i < 80 * 60; ++i) ASSERT_EQ(b.Row(i / 80)[i % 80], 3) << i;
    const bool whole = c.cut == 0 || c.cut >= good.size() - 2;
    EXPECT_EQ(r.picture.truncated, !whole);
    if (whole) {
      EXPECT_EQ(decoded, 80 * 60);
    } else {
      // Every whole code in the bytes that are there: at least one pixel per byte of data.
      EXPECT_GE(decoded, static_cast<int>(c.cut - data) - 8);
      EXPECT_LT(decoded, 80 * 60);
    }
  }
}

}  // namespace
