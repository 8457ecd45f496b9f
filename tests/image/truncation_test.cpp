// Pictures whose files end early or whose data is damaged still load, and say so; whole pictures
// never do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixtures/temp_dir.h"
#include "image/image_ex.h"

namespace fs = std::filesystem;

namespace {

const std::string kCorpus = VELLORA_CORPUS;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct CutCase {
  const char* name;
  const char* source;  // in the corpus
  double share;        // share of the file kept; 0: see bytes
  long bytes;          // > 0: that many bytes kept; < 0: that many dropped from the end; 0: whole
  bool truncated;
  double flipAt = 0;   // > 0: 40 bytes from that share of the file inverted instead of a cut
};

TEST(Truncation, CutFilesLoadAndAreMarked) {
  const CutCase cases[] = {
      {"baseline JPEG whole", "/photo/flower.jpg", 0, 0, false},
      {"baseline JPEG at a quarter", "/photo/flower.jpg", 0.25, 0, true},
      {"baseline JPEG at half", "/photo/flower.jpg", 0.5, 0, true},
      {"progressive JPEG cut", "/bad/truncated_jpeg.jpg", 0, 0, true},
      {"camera JPEG cut at 36 %", "/photo/iphone_hdr_NO.jpg", 0, 700000, true},
      // Only the end marker missing: the file still ends early, as jpeginfo and ImageMagick warn.
      {"JPEG without its end marker", "/photo/flower.jpg", 0, -2, true},
      {"GIF whole", "/gif/hopper.gif", 0, 0, false},
      {"interlaced GIF whole", "/gif/interlaced.gif", 0, 0, false},
      {"GIF at 1000 bytes", "/gif/hopper.gif", 0, 1000, true},
      {"interlaced GIF at 80 %", "/gif/interlaced.gif", 0.8, 0, true},
      {"24-bit BMP whole", "/bmp/rgb24.bmp", 0, 0, false},
      {"24-bit BMP at 100 bytes", "/bmp/rgb24.bmp", 0, 100, true},
      {"24-bit BMP without its last byte", "/bmp/rgb24.bmp", 0, -1, true},
      {"8-bit top-down BMP at half", "/bmp/pal8topdown.bmp", 0.5, 0, true},
      {"1-bit BMP cut (bmpsuite)", "/bad/shortfile.bmp", 0, 0, true},
      {"OS/2 BMP whole", "/bmp/pal8os2.bmp", 0, 0, false},
      {"OS/2 BMP at half", "/bmp/pal8os2.bmp", 0.5, 0, true},
      {"RLE BMP whole", "/bmp/pal8rle.bmp", 0, 0, false},
      // Qt shows a cut RLE stream whole, black below where it ends.
      {"RLE8 BMP at 80 %", "/bmp/pal8rle.bmp", 0.8, 0, true},
      {"RLE4 BMP at half", "/bmp/pal4rle.bmp", 0.5, 0, true},
      // libtiff's codecs warn and fill in for damaged strips rather than fail.
      {"fax TIFF with damaged data", "/tiff/hopper_g4.tif", 0, 0, true, 0.5},
      {"CMYK JPEG TIFF with damaged data", "/tiff/tiff_strip_cmyk_jpeg.tif", 0, 0, true, 0.3},
  };
  TempDir dir;
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = ReadBytes(kCorpus + c.source);
    ASSERT_FALSE(whole.empty());
    size_t size = whole.size();
    if (c.share > 0) size = static_cast<size_t>(static_cast<double>(whole.size()) * c.share);
    else if (c.bytes > 0) size = static_cast<size_t>(c.bytes);
    else if (c.bytes < 0) size = whole.size() - static_cast<size_t>(-c.bytes);
    std::string bytes = whole.substr(0, size);
    if (c.flipAt > 0)
      for (size_t i = static_cast<size_t>(static_cast<double>(whole.size()) * c.flipAt), e = i + 40; i < e; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    const std::string path = dir / (std::string("cut") + fs::path(c.source).extension().string());
    std::ofstream(path, std::ios::binary) << bytes;
    CImageEx picture;
    LoadInfo info;
    ASSERT_TRUE(picture.Load(path, 0, &info));
    EXPECT_EQ(info.truncated, c.truncated);
    // Reduced decoding sees the same damage.
    CImageEx reduced;
    LoadInfo reducedInfo;
    ASSERT_TRUE(reduced.Load(path, 160, &reducedInfo));
    EXPECT_EQ(reducedInfo.truncated, c.truncated);
  }
}

// No whole picture of the corpus is taken for a damaged one.
TEST(Truncation, NoWholePictureIsMarked) {
  int loaded = 0;
  for (const char* folder : {"photo", "jpeg", "gif", "bmp", "png", "tiff", "icc", "webp"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kCorpus + "/" + folder, ec)) {
      CImageEx picture;
      LoadInfo info;
      if (!picture.Load(e.path().string(), 640, &info)) continue;
      ++loaded;
      EXPECT_FALSE(info.truncated) << e.path();
    }
  }
  EXPECT_GT(loaded, 50);
}

}  // namespace
