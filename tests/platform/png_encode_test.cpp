// PNG output: the colour type follows what the picture holds (RGB when every pixel is opaque,
// RGBA when one is not, indexed for palette blocks), and Qt's reader sees the same pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <string>

#include "fixtures/temp_dir.h"
#include "platform/codecs.h"
#include "platform/pixel_block.h"

namespace {

// Each case fills a small block with a computed pattern, writes it with EncodePictureFile, then
// checks the result twice. TypeAndDepth reads the colour type and depth straight from the file's
// header, and QImage decodes the pixels. The expected pixels are worked out again from the block
// itself, so the packing used to fill a row and the unpacking used to check it must agree.
struct PngCase {
  const char* name;
  int bits;
  bool alphaFlag;
  bool oneTransparent;  // one pixel with alpha below 255
  int colourType, depth;
};

// Colour type and bit depth from the IHDR chunk.
std::pair<int, int> TypeAndDepth(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The 8-byte signature, chunk length, chunk type, width and height take 24 bytes, so depth is
  // byte 24 and colour type byte 25. A file cut short leaves zeros here, which match no case.
  std::string head(26, '\0');
  in.read(head.data(), 26);
  return {static_cast<uint8_t>(head[25]), static_cast<uint8_t>(head[24])};
}

TEST(PngEncode, ColourTypeFollowsThePictureAndPixelsReadBack) {
  // The third case holds a pixel with alpha 17 but passes no alpha flag, so it must still come out
  // as RGB. Four-bit blocks are expected at depth 8, while one-bit blocks keep depth 1.
  const PngCase cases[] = {
      {"opaque 32-bit", 32, true, false, 2, 8},  {"transparent 32-bit", 32, true, true, 6, 8},
      {"32-bit no alpha", 32, false, true, 2, 8}, {"24-bit", 24, false, false, 2, 8},
      {"8-bit palette", 8, false, false, 3, 8},  {"4-bit palette", 4, false, false, 3, 8},
      {"1-bit palette", 1, false, false, 3, 1},
  };
  TempDir dir;
  // An odd width leaves the last byte of a packed row partly used: 37 one-bit pixels fill four
  // bytes and five bits.
  constexpr int kW = 37, kH = 23;
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBlockPtr block = CreatePixelBlock(kW, kH, c.bits);
    ASSERT_TRUE(block);
    const int entries = c.bits <= 8 ? 1 << c.bits : 0;
    // Entry 1 is 0x214365. High entries of the 8-bit palette pass 24 bits, and the mask keeps
    // their top byte clear for the alpha added later.
    for (int i = 0; i < entries; ++i) block->palette[i] = static_cast<uint32_t>(i * 0x010305 + 0x204060) & 0xFFFFFF;
    for (int y = 0; y < kH; ++y) {
      uint8_t* row = block->Row(y);
      for (int x = 0; x < kW; ++x) {
        const int v = x * 7 + y * 11;
        if (c.bits == 32 || c.bits == 24) {
          uint8_t* p = row + x * (c.bits / 8);
          p[0] = static_cast<uint8_t>(v);
          p[1] = static_cast<uint8_t>(v * 3);
          p[2] = static_cast<uint8_t>(255 - v);
          if (c.bits == 32) p[3] = c.oneTransparent && x == 3 && y == 5 ? 17 : 255;
        } else if (c.bits == 8) {
          row[x] = static_cast<uint8_t>(v);
        } else if (c.bits == 4) {
          // Even x takes the high half of the byte and odd x the low half; the mask preserves the
          // neighbour already written.
          row[x / 2] = static_cast<uint8_t>((row[x / 2] & (x & 1 ? 0xF0 : 0x0F)) | ((v & 15) << (x & 1 ? 0 : 4)));
        } else {
          // The leftmost pixel is the top bit: x = 10 is mask 0x20 in byte 1.
          row[x / 8] = static_cast<uint8_t>((row[x / 8] & ~(0x80 >> (x & 7))) | ((v & 1) ? 0x80 >> (x & 7) : 0));
        }
      }
    }
    const std::string path = dir / "out.png";
    std::string why;
    ASSERT_TRUE(EncodePictureFile(path, "png", *block, c.alphaFlag, &why)) << why;
    EXPECT_EQ(TypeAndDepth(path), std::make_pair(c.colourType, c.depth));
    const QImage back(QString::fromStdString(path));
    ASSERT_EQ(back.width(), kW);
    ASSERT_EQ(back.height(), kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* row = block->Row(y);
        uint32_t want;
        if (c.bits == 32 || c.bits == 24) {
          const uint8_t* p = row + x * (c.bits / 8);
          // Without the flag the stored alpha must be ignored, so even the pixel holding 17 is
          // expected opaque.
          const uint32_t a = c.bits == 32 && c.alphaFlag ? p[3] : 255;
          want = (a << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        } else {
          const int index = c.bits == 8 ? row[x] : c.bits == 4 ? (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4)
                                                              : (row[x / 8] >> (7 - (x & 7))) & 1;
          want = 0xFF000000u | block->palette[index];
        }
        ASSERT_EQ(back.pixel(x, y), want) << x << "," << y;
      }
  }
}

}  // namespace
