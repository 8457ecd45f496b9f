// The format registry recognises files by content (every HEIF and AVIF brand, BigTIFF), one
// decode carries pixels, profile and metadata, failures come with their kind, and the result
// crosses a byte stream whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures/temp_dir.h"
#include "platform/codecs.h"
#include "platform/codecs/format_registry.h"
#include "platform/embedded_icc.h"

namespace {

// Decodes corpus files through DecodePicture and checks the whole result: pixels, format, colour
// profile, metadata and error kind. Where the corpus lacks an input, a test reads a file's bytes,
// patches or cuts them and writes them to a temporary directory, so the decoder still opens a real
// path. The expected values come from a second route, such as the unpatched file, a PNG of the
// same picture or a direct search of the raw bytes. The last test sends results through
// SerialiseDecodeResult and DeserialiseDecodeResult and compares both ends.
const std::string kData = VELLORA_CORPUS "/";

// A file that cannot be opened gives an empty string rather than an error, so callers that patch
// bytes check the size first.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the bytes are on file before a
// decode opens the path.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Stricter than a look at the colours: the signed height must match too, so the same picture
// stored in the other row order counts as different. The palette is not compared; a test of
// indexed pictures has to check it itself.
bool SamePixels(const DecodedPicture& a, const DecodedPicture& b) {
  return a.block && b.block && a.block->width == b.block->width && a.block->height == b.block->height &&
         a.block->bitsPerPixel == b.block->bitsPerPixel && a.block->size == b.block->size &&
         std::memcmp(a.block->bits, b.block->bits, a.block->size) == 0 && a.hasAlpha == b.hasAlpha;
}

// Files whose ftyp names only the generic or sequence brands are still HEIF: each brand written
// over every codec brand of the file's ftyp box gives the same picture.
TEST(FormatRegistry, EveryHeifBrandOpensWithTheSamePixels) {
  // The format follows the brand and not the codec: flower.avif marked mif1 is expected as HEIF,
  // though its pixels stay those of the AVIF.
  const struct {
    const char* file;
    const char* codecBrand;
    const char* brand;
    ImageFormat format;
  } cases[] = {
      {"flower.heic", "heic", "mif1", ImageFormat::HEIF}, {"flower.heic", "heic", "msf1", ImageFormat::HEIF},
      {"flower.heic", "heic", "heis", ImageFormat::HEIF}, {"flower.heic", "heic", "hevc", ImageFormat::HEIF},
      {"flower_grid.heic", "heic", "mif1", ImageFormat::HEIF}, {"flower_alpha.heic", "heic", "mif1", ImageFormat::HEIF},
      {"flower.avif", "avif", "avis", ImageFormat::AVIF}, {"flower.avif", "avif", "mif1", ImageFormat::HEIF},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as " + c.brand);
    std::string bytes = ReadAll(kData + c.file);
    ASSERT_GT(bytes.size(), 32u);
    // The box length is big-endian: bytes 0, 0, 0, 24 give 24. Each char passes through uint8_t
    // first, since a negative char would otherwise spread its sign over the upper bits.
    const size_t ftyp = (size_t(uint8_t(bytes[0])) << 24) | (size_t(uint8_t(bytes[1])) << 16) |
                        (size_t(uint8_t(bytes[2])) << 8) | uint8_t(bytes[3]);
    // Brands are four-byte fields from offset 8, so a length of 24 visits 8, 12, 16 and 20. The
    // replacement is as long as what it replaces, which keeps every later offset in the file
    // valid.
    for (size_t at = 8; at + 4 <= ftyp; at += 4)
      if (bytes.compare(at, 4, c.codecBrand) == 0) bytes.replace(at, 4, c.brand);
    // Both searches agree only if no codec brand is left inside the box: the first hit from 8 then
    // lies at or behind its end, or there is none.
    ASSERT_EQ(bytes.find(c.codecBrand, 8), bytes.find(c.codecBrand, ftyp));
    // The name has no extension, so only the content can tell the format.
    const std::string path = dir / "picture";
    WriteAll(path, bytes);
    const DecodeResult original = DecodePicture(kData + c.file, 0);
    const DecodeResult patched = DecodePicture(path, 0);
    ASSERT_TRUE(original.Ok()) << original.detail;
    ASSERT_TRUE(patched.Ok()) << patched.detail;
    EXPECT_EQ(patched.format, c.format);
    EXPECT_TRUE(SamePixels(original.picture, patched.picture));
  }
}

// An AVIF image sequence opens as its first frame (its primary still), not its others.
TEST(FormatRegistry, SequenceGivesItsFirstFrame) {
  const DecodeResult sequence = DecodePicture(kData + "heif/flower_sequence.avif", 0);
  ASSERT_TRUE(sequence.Ok()) << sequence.detail;
  EXPECT_EQ(sequence.format, ImageFormat::AVIF);
  const DecodeResult first = DecodePicture(kData + "hdr/flower_sdr.png", 0);
  ASSERT_TRUE(first.Ok());
  const PixelBlock& a = *sequence.picture.block;
  const PixelBlock& b = *first.picture.block;
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.AbsHeight(), b.AbsHeight());
  // The two pictures may differ in bytes per pixel, so each is stepped by its own; only the first
  // three channels are compared.
  const int pa = a.bitsPerPixel / 8, pb = b.bitsPerPixel / 8;
  ASSERT_GE(pa, 3);
  ASSERT_GE(pb, 3);
  // The mirrored sum is the control: a flat picture would pass the first limit against almost
  // anything. With a mean difference of 1.5 per sample, the mirrored one must exceed 4.5.
  double same = 0, mirrored = 0;
  for (int y = 0; y < a.AbsHeight(); ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) {
        same += std::abs(a.Row(y)[pa * x + c] - b.Row(y)[pb * x + c]);
        mirrored += std::abs(a.Row(y)[pa * x + c] - b.Row(y)[pb * (a.width - 1 - x) + c]);
      }
  const double n = 3.0 * a.width * a.AbsHeight();
  EXPECT_LT(same / n, 4.0);
  EXPECT_GT(mirrored / n, same / n * 3);
}

TEST(FormatRegistry, FailuresSayTheirKind) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  // 120 bytes keep the JPEG signature, so the file is recognised and then fails as Damaged,
  // whereas the empty file has nothing to recognise and is UnknownFormat.
  WriteAll(dir / "cut.jpg", ReadAll(kData + "photo/flower.jpg").substr(0, 120));
  WriteAll(dir / "empty.png", "");
  const struct {
    std::string path;
    DecodeError kind;
  } cases[] = {
      {dir / "missing.jpg", DecodeError::CannotOpen},
      {dir / "folder", DecodeError::CannotOpen},
      {kData + "bad/PngSuite_README_renamed.jpg", DecodeError::UnknownFormat},
      {dir / "empty.png", DecodeError::UnknownFormat},
      {kData + "bad/basn0g08_huge_ihdr.png", DecodeError::TooLarge},
      {kData + "bad/decompression_bomb.gif", DecodeError::Damaged},
      {dir / "cut.jpg", DecodeError::Damaged},
      {kData + "bad/xcrn0g04.png", DecodeError::UnknownFormat},  // signature broken by a CR-LF change
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const DecodeResult r = DecodePicture(c.path, 0);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.error, c.kind) << r.detail;
    EXPECT_FALSE(r.detail.empty());
    EXPECT_EQ(r.picture.block, nullptr);
  }
}

// The profile and metadata come from the same reading of the file as the pixels.
TEST(FormatRegistry, OneDecodeCarriesProfileAndMetadata) {
  const DecodeResult tagged = DecodePicture(kData + "adobergb.jpg", 0);
  ASSERT_TRUE(tagged.Ok());
  const std::string jpeg = ReadAll(kData + "adobergb.jpg");
  const auto expected = FindJpegProfile(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
  ASSERT_TRUE(expected);
  EXPECT_EQ(tagged.iccProfile, *expected);
  EXPECT_EQ(tagged.format, ImageFormat::JPEG);

  const DecodeResult big = DecodePicture(kData + "tiff/adobergb_bigtiff.tif", 0);
  ASSERT_TRUE(big.Ok()) << big.detail;
  EXPECT_EQ(big.iccProfile, DecodePicture(kData + "adobergb.tif", 0).iccProfile);
  // Without this, the comparison above would also pass if both profiles were missing.
  EXPECT_FALSE(big.iccProfile.empty());

  const DecodeResult exif = DecodePicture(kData + "photo/exif-72dpi-int.jpg", 0);
  ASSERT_TRUE(exif.Ok());
  EXPECT_FALSE(exif.metadata.Empty());
  EXPECT_EQ(exif.metadata.dateTimeOriginal, ReadPictureMetadata(kData + "photo/exif-72dpi-int.jpg").dateTimeOriginal);
  EXPECT_TRUE(DecodePicture(kData + "photo/flower.jpg", 0).iccProfile.empty());
}

TEST(FormatRegistry, ResultCrossesAByteStreamWhole) {
  for (const char* file : {"photo/exif-72dpi-int.jpg", "adobergb.png", "gif/hopper.gif", "flower_alpha.heic"}) {
    SCOPED_TRACE(file);
    const DecodeResult r = DecodePicture(kData + file, 200);
    ASSERT_TRUE(r.Ok()) << r.detail;
    const std::vector<uint8_t> bytes = SerialiseDecodeResult(r);
    DecodeResult back;
    ASSERT_TRUE(DeserialiseDecodeResult(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(SamePixels(r.picture, back.picture));
    // Needed for the GIF above all, as SamePixels compares its indices but not the colours they
    // stand for.
    EXPECT_EQ(back.picture.block->palette, r.picture.block->palette);
    EXPECT_EQ(back.picture.fullWidth, r.picture.fullWidth);
    EXPECT_EQ(back.picture.reduction, r.picture.reduction);
    EXPECT_EQ(back.iccProfile, r.iccProfile);
    EXPECT_EQ(back.metadata.dateTimeOriginal, r.metadata.dateTimeOriginal);
    EXPECT_EQ(back.metadata.gps.size(), r.metadata.gps.size());
    EXPECT_EQ(back.format, r.format);
    // Every shortened or lengthened stream is refused, never read past its end.
    for (size_t cut = 0; cut < bytes.size(); cut += cut < 2048 ? 1 : 4093) {
      // Every length up to 2048 is tried, then steps of 4093 (2048, 6141, 10234) keep the run
      // short over the pixel data. A fresh result each time shows that a refusal does not leave
      // one that reads as Ok.
      DecodeResult part;
      EXPECT_FALSE(DeserialiseDecodeResult(bytes.data(), cut, part)) << cut;
      EXPECT_FALSE(part.Ok());
    }
    std::vector<uint8_t> longer = bytes;
    // One byte too many must also fail, so the reader has to account for the exact length.
    longer.push_back(0);
    EXPECT_FALSE(DeserialiseDecodeResult(longer.data(), longer.size(), back));
  }
  // A failure has no pixel block, yet its kind and reason must cross as well.
  DecodeResult failed;
  failed.error = DecodeError::TooLarge;
  failed.detail = "picture too large";
  const std::vector<uint8_t> bytes = SerialiseDecodeResult(failed);
  DecodeResult back;
  ASSERT_TRUE(DeserialiseDecodeResult(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.error, DecodeError::TooLarge);
  EXPECT_EQ(back.detail, failed.detail);
}

}  // namespace
