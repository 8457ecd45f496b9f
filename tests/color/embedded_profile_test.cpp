// Tests of the embedded-profile readers on built byte layouts and on real picture files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "color/colour_test_support.h"
#include "color/embedded_profile.h"

namespace {

using Bytes = std::vector<uint8_t>;
const std::string kCorpus = VELLORA_CORPUS;

// A profile-like byte run of the given size: big-endian size, then a pattern.
Bytes FakeProfile(size_t size, uint32_t declared = 0) {
  Bytes p(size);
  // The pattern repeats only after 256 bytes, so slices joined in the wrong order or cut at the
  // wrong place generally compare unequal.
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
  // A declared size of 0 stands for the true size, so a profile that really declares 0 has to be
  // patched by the caller. The size must be at least 4 for these bytes to fit.
  const uint32_t s = declared ? declared : static_cast<uint32_t>(size);
  p[0] = uint8_t(s >> 24), p[1] = uint8_t(s >> 16), p[2] = uint8_t(s >> 8), p[3] = uint8_t(s);
  return p;
}

Bytes Segment(uint8_t code, const Bytes& payload, int lengthOverride = -1) {
  // A JPEG segment length counts its own two bytes but not the marker. The override changes only
  // the written number; the payload stays whole, so the two can be made to disagree.
  const size_t length = lengthOverride >= 0 ? size_t(lengthOverride) : payload.size() + 2;
  Bytes s(4 + payload.size());
  s[0] = 0xFF, s[1] = code, s[2] = uint8_t(length >> 8), s[3] = uint8_t(length);
  std::copy(payload.begin(), payload.end(), s.begin() + 4);
  return s;
}

// Chunk `sequence` of `count`.
Bytes Chunk(int sequence, int count, const Bytes& data, int lengthOverride = -1) {
  // Identifier, number and count take 14 bytes, 16 with the length field; a data slice of 65519
  // bytes therefore fills a segment completely.
  const uint8_t head[14] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(sequence), uint8_t(count)};
  Bytes payload(sizeof head + data.size());
  std::copy(head, head + sizeof head, payload.begin());
  std::copy(data.begin(), data.end(), payload.begin() + sizeof head);
  return Segment(0xE2, payload, lengthOverride);
}

Bytes Slice(const Bytes& p, size_t begin, size_t size) { return Bytes(p.begin() + begin, p.begin() + begin + size); }

// SOI, the segments, a scan and EOI.
Bytes Jpeg(const std::vector<Bytes>& segments, size_t junkBefore = 0) {
  // The filler contains no 0xFF, so nothing in it can be taken for the start of a marker.
  Bytes out(junkBefore, 'J');
  out.insert(out.end(), {0xFF, 0xD8});
  for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  const Bytes scan = Segment(0xDA, {1, 1, 0, 0, 63, 0});
  out.insert(out.end(), scan.begin(), scan.end());
  // FF 00 is a stuffed data byte inside the scan, not a marker; FF D9 then ends the picture. Scan
  // header and tail together put 16 bytes after the last segment.
  out.insert(out.end(), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9});
  return out;
}

std::optional<Bytes> Jpg(const Bytes& file) { return FindJpegProfile(file.data(), file.size()); }

// The profile is the chunks joined by sequence number, each with its own size; a set that is
// incomplete or inconsistent gives none, so that the picture falls back to sRGB.
TEST(FindJpegProfile, ChunkLayouts) {
  // Two full segments and a remainder of 1000 bytes, which makes 132038 bytes in three chunks.
  const Bytes p = FakeProfile(65519 * 2 + 1000);
  const Bytes c1 = Chunk(1, 3, Slice(p, 0, 65519)), c2 = Chunk(2, 3, Slice(p, 65519, 65519)),
              c3 = Chunk(3, 3, Slice(p, 2 * 65519, 1000));
  const Bytes small = FakeProfile(300);
  // small in three chunks of uneven sizes
  const Bytes u1 = Chunk(1, 3, Slice(small, 0, 100)), u2 = Chunk(2, 3, Slice(small, 100, 7)),
              u3 = Chunk(3, 3, Slice(small, 107, 193));
  const Bytes app0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  const Bytes otherApp2 = Segment(0xE2, {'M', 'P', 'F', 0, 1, 2, 3});
  Bytes longer = small;
  // The first four bytes still declare 300 while the data now holds 350, so the reader has to trim
  // to the declared size.
  longer.insert(longer.end(), 50, 0xEE);
  // The rows with 511 and 512 bytes of filler bracket the search for SOI: a start at offset 511 is
  // still found, one at 512 is not. The restart marker row puts a marker without a length field
  // between two chunks, which the walk must step over by its two bytes alone.
  const struct {
    const char* name;
    Bytes file;
    std::optional<Bytes> want;
  } cases[] = {
      {"in order", Jpeg({app0, c1, c2, c3}), p},
      {"chunk 1 first, rest reordered", Jpeg({c1, c3, c2}), p},
      {"chunk 1 last", Jpeg({c3, c2, c1}), p},
      {"uneven chunk sizes", Jpeg({u1, u2, u3}), small},
      {"uneven chunk sizes reordered", Jpeg({u2, u3, u1}), small},
      {"other APP2 before", Jpeg({otherApp2, c1, c2, c3}), p},
      {"restart markers and fill", Jpeg({c1, Bytes{0xFF, 0xD3}, c2, c3}), p},
      {"one chunk", Jpeg({Chunk(1, 1, small)}), small},
      {"data past the declared size is cut off", Jpeg({Chunk(1, 1, longer)}), small},
      {"missing chunk", Jpeg({u1, u3}), std::nullopt},
      {"missing last chunk", Jpeg({u1, u2}), std::nullopt},
      {"repeated chunk", Jpeg({u1, u2, u2, u3}), std::nullopt},
      {"second chunk 1", Jpeg({Chunk(1, 3, FakeProfile(50)), u1, u2, u3}), std::nullopt},
      {"counts disagree", Jpeg({u1, Chunk(2, 4, Slice(small, 100, 7)), u3}), std::nullopt},
      {"sequence 0", Jpeg({u1, Chunk(0, 3, Slice(small, 100, 7)), u2, u3}), std::nullopt},
      {"sequence beyond the count", Jpeg({u1, u2, u3, Chunk(4, 3, Slice(small, 0, 10))}), std::nullopt},
      {"count 0", Jpeg({Chunk(1, 0, small)}), std::nullopt},
      {"chunks shorter than the declared size", Jpeg({Chunk(1, 2, Slice(small, 0, 100)), Chunk(2, 2, Slice(small, 100, 100))}),
       std::nullopt},
      {"chunk after the scan is not seen", [&] {
         Bytes f = Jpeg({u1, u2});
         // Inserted before the two EOI bytes, so the third chunk is whole and well formed but lies
         // behind the start of the scan.
         f.insert(f.end() - 2, u3.begin(), u3.end());
         return f; }(), std::nullopt},
      // Its 15 bytes end inside its own header, where the walk then stops.
      {"segment length below 16", Jpeg({u1, Chunk(2, 3, Slice(small, 100, 7), 15), u3}), std::nullopt},
      {"no chunk 1", Jpeg({c2, c3}), std::nullopt},
      {"no profile", Jpeg({app0}), std::nullopt},
      {"600 bytes before SOI", Jpeg({c1, c2, c3}, 600), std::nullopt},
      {"SOI at 511", Jpeg({Chunk(1, 1, small)}, 511), small},
      {"SOI at 512", Jpeg({Chunk(1, 1, small)}, 512), std::nullopt},
      {"short file without SOI", Bytes(40, 0xFF), std::nullopt},
      {"empty", Bytes(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Jpg(c.file), c.want) << c.name;
}

// Declared sizes and segment lengths that point outside the file.
TEST(FindJpegProfile, SizesBeyondTheFile) {
  const Bytes small = FakeProfile(300);
  // A declared size of 1.8 GB that no chunk holds.
  EXPECT_EQ(Jpg(Jpeg({Chunk(1, 1, FakeProfile(300, 0x70000000u))})), std::nullopt);

  // A chunk segment that runs past the end of the file.
  Bytes cut = Jpeg({Chunk(1, 1, small)});
  // The scan and tail after the chunk are 16 bytes long, so removing 32 also takes the last 16
  // bytes of the chunk's own data while its length field stays the same.
  cut.resize(cut.size() - 20 - 12);
  EXPECT_EQ(Jpg(cut), std::nullopt);

  // Chunk 1 too short to hold the size.
  EXPECT_EQ(Jpg(Jpeg({Chunk(1, 1, {0, 0, 1})})), std::nullopt);
  // Declared size 0.
  Bytes zero = FakeProfile(100);
  // Zeroed by hand, since FakeProfile reads a declared size of 0 as a request for the true one.
  zero[0] = zero[1] = zero[2] = zero[3] = 0;
  EXPECT_EQ(Jpg(Jpeg({Chunk(1, 1, zero)})), std::nullopt);
}

// A minimal TIFF: header, one directory with two plain entries and tag 34675 (or that tag in a
// second directory), then the profile.
Bytes Tiff(bool big, const Bytes& profile, bool secondDirectory = false) {
  Bytes out;
  auto u16 = [&](uint32_t v) {
    if (big) out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
    else out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  };
  auto u32 = [&](uint32_t v) {
    if (big) out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  out.insert(out.end(), big ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
  // 42 is the TIFF identification number; the 8 after it is the offset of the first directory,
  // directly behind this header.
  u16(42);
  u32(8);
  // Header 8, entry count 2, three entries of 12 and the next-directory offset 4 put the profile
  // at 50. With two directories the second starts at 38 and the profile at 56.
  const uint32_t profileAt = secondDirectory ? 8 + 2 + 24 + 4 + 2 + 12 + 4 : 8 + 2 + 36 + 4;
  u16(secondDirectory ? 2 : 3);
  u16(256), u16(3), u32(1), u32(1);
  u16(257), u16(3), u32(1), u32(1);
  // Type 7 is a run of plain bytes, so the count is the profile's size; more than four bytes do
  // not fit in the entry, which holds their offset instead.
  if (!secondDirectory) u16(34675), u16(7), u32(uint32_t(profile.size())), u32(profileAt);
  if (secondDirectory) {
    // Written where a lone directory would have its closing 0, this offset of 38 links to the
    // second directory. The 0 after the branch ends whichever directory comes last.
    u32(8 + 2 + 24 + 4);
    u16(1);
    u16(34675), u16(7), u32(uint32_t(profile.size())), u32(profileAt);
  }
  u32(0);
  out.insert(out.end(), profile.begin(), profile.end());
  return out;
}

TEST(FindTiffProfile, Layouts) {
  const Bytes p = FakeProfile(300);
  auto patched = [&](bool big, size_t at, uint32_t value) {
    Bytes t = Tiff(big, p);
    // Goes from the most significant byte down: big-endian files take it at the lowest address,
    // little-endian ones at the highest.
    for (int i = 0; i < 4; ++i) t[at + (big ? i : 3 - i)] = uint8_t(value >> (24 - 8 * i));
    return t;
  };
  // The third entry starts at 34. Inside an entry the count lies at +4 and the value or offset at
  // +8, which is what the patched rows add.
  const size_t entry3 = 8 + 2 + 24;
  // The offset 0xFFFFFFF0 plus the 300 bytes of the profile wraps to 284 in 32 bits, inside the
  // 350-byte file, so a bounds check on such a sum would pass. The patched entry count is 0x7FFF,
  // far more entries than the file has room for.
  const struct {
    const char* name;
    Bytes file;
    std::optional<Bytes> want;
  } cases[] = {
      {"little-endian", Tiff(false, p), p},
      {"big-endian", Tiff(true, p), p},
      {"second directory only", Tiff(false, p, true), std::nullopt},
      {"directory past the end", patched(true, 4, 100000), std::nullopt},
      {"directory at the last byte", patched(false, 4, uint32_t(Tiff(false, p).size() - 1)), std::nullopt},
      {"entry table past the end", [&] { Bytes t = Tiff(false, p); t[8] = 0xFF; t[9] = 0x7F; return t; }(), std::nullopt},
      {"profile offset past the end", patched(false, entry3 + 8, 0xFFFFFFF0u), std::nullopt},
      {"profile count past the end", patched(true, entry3 + 4, 301 + 50), std::nullopt},
      {"profile count 0", patched(false, entry3 + 4, 0), std::nullopt},
      {"shorter than a header", Bytes{'I', 'I', 42, 0, 8}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindTiffProfile(c.file.data(), c.file.size()), c.want) << c.name;
}

TEST(EmbeddedProfile, RealFiles) {
  const struct {
    const char* file;
    size_t jpegSize;  // 0: none
    size_t tiffSize;
  } cases[] = {
      {"jpeg/flower2.jpg", 3144, 0},
      {"jpeg/icc_profile_big.jpg", 399788, 0},
      {"icc/icc_profile_big_chunks_reordered.jpg", 399788, 0},
      {"icc/flower2_icc_junk600_before_soi.jpg", 0, 0},
      {"icc/flower2_icc_bad_signature.jpg", 3144, 0},
      {"icc/exif-72dpi-int_prophoto16_crop_II.tif", 0, 19688},
      {"icc/exif-72dpi-int_prophoto16_crop_MM.tif", 0, 19688},
      {"bad/PngSuite_README_renamed.jpg", 0, 0},
  };
  for (const auto& c : cases) {
    const Bytes file = ReadFileBytes(kCorpus + "/" + c.file);
    // Without this a missing corpus file would satisfy the rows that expect no profile.
    ASSERT_FALSE(file.empty()) << c.file;
    const std::optional<Bytes> jpeg = FindJpegProfile(file.data(), file.size());
    // The TIFF files go through the JPEG reader as well and must give nothing there, whatever
    // bytes they contain.
    EXPECT_EQ(jpeg ? jpeg->size() : 0, c.jpegSize) << c.file;
    if (std::string(c.file).ends_with(".tif")) {
      const std::optional<Bytes> tiff = FindTiffProfile(file.data(), file.size());
      EXPECT_EQ(tiff ? tiff->size() : 0, c.tiffSize) << c.file;
    }
  }
  auto profileOf = [](const char* f, bool tiff) {
    const Bytes file = ReadFileBytes(kCorpus + "/" + f);
    return tiff ? FindTiffProfile(file.data(), file.size()) : FindJpegProfile(file.data(), file.size());
  };
  // The two TIFFs differ in byte order, yet the profile has to come out byte for byte the same.
  // Two absent profiles would also compare equal; the sizes checked above rule that out.
  EXPECT_EQ(profileOf("icc/exif-72dpi-int_prophoto16_crop_II.tif", true), profileOf("icc/exif-72dpi-int_prophoto16_crop_MM.tif", true));
  EXPECT_EQ(profileOf("jpeg/icc_profile_big.jpg", false), profileOf("icc/icc_profile_big_chunks_reordered.jpg", false));

  // Opened through the colour service: the damaged signature is refused.
  EXPECT_TRUE(ReadEmbeddedProfile(kCorpus + "/jpeg/flower2.jpg"));
  // The JPEG reader did return all 3144 bytes of this one in the table above, so extraction does
  // not judge the content; the refusal comes when the profile is opened.
  EXPECT_FALSE(ReadEmbeddedProfile(kCorpus + "/icc/flower2_icc_bad_signature.jpg"));
  EXPECT_TRUE(ReadEmbeddedProfile(kCorpus + "/icc/exif-72dpi-int_prophoto16_crop_MM.tif"));
}

// Things named like pictures that are not regular files yield none at once.
TEST(EmbeddedProfile, SpecialFilesAreNotRead) {
  TempDir temp;
  const std::string folder = temp.Path();
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
  // that opened it that way before looking at the file type would hang the test.
  ASSERT_EQ(::mkfifo((folder + "/pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((folder + "/folder.tif").c_str(), 0700), 0);
  EXPECT_FALSE(ReadEmbeddedProfile(folder + "/pipe.jpg"));
  EXPECT_FALSE(ReadEmbeddedProfile(folder + "/folder.tif"));
  EXPECT_FALSE(ReadEmbeddedProfile(folder + "/missing.jpg"));
}

}  // namespace
