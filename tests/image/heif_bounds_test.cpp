// Crafted HEIF files that libheif 1.15 mishandles (an assertion, a read past its buffer, gigabytes
// of black from a few bytes, a profile box read byte by byte) are refused from their boxes, each
// with its reason; the sound forms of the same constructions still decode. The files are built
// here from the coded picture of tests/data/flower.heic.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "image/image_ex.h"
#include "platform/codecs.h"

namespace {

const std::string kData = std::string(VELLORA_SOURCE_DIR) + "/tests/data/";

std::string Be(uint64_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string MakeBox(const std::string& type, const std::string& body) { return Be(body.size() + 8, 4) + type + body; }
std::string FullBox(const std::string& type, int version, int flags, const std::string& body) {
  return MakeBox(type, Be(version, 1) + Be(flags, 3) + body);
}

// The boxes of flower.heic this builder reuses: its codec configuration and coded picture.
struct Flower {
  std::string hvcC, coded;
};

Flower ReadFlower() {
  std::ifstream in(kData + "flower.heic", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Flower f;
  const auto at = [&](size_t i, int bytes) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | uint8_t(file[i + k]);
    return v;
  };
  const size_t config = file.find("hvcC");
  const size_t iloc = file.find("iloc");
  if (config == std::string::npos || iloc == std::string::npos) return f;
  f.hvcC = file.substr(config - 4, at(config - 4, 4));
  // Its iloc (version 0, 4-byte offsets, lengths and bases) lists the picture first, in one extent.
  if (at(iloc + 4, 4) != 0 || at(iloc + 8, 2) != 0x4440 || at(iloc + 12, 2) != 1) return f;
  const uint32_t base = at(iloc + 16, 4), length = at(iloc + 26, 4);
  f.coded = file.substr(base, length);
  return f;
}

std::string Ispe(uint32_t w, uint32_t h) { return FullBox("ispe", 0, 0, Be(w, 4) + Be(h, 4)); }

struct Item {
  uint32_t id;
  std::string type;                // "hvc1", "grid", "iovl", "iden"
  std::vector<std::string> props;  // property boxes
  std::string data = {};           // payload; coded pictures share one copy of the flower
  bool flowerData = false;
  bool hidden = false;
  std::vector<uint32_t> shared = {};  // 1-based indices of the file's shared properties
};
struct Reference {
  std::string type;
  uint32_t from;
  std::vector<uint32_t> to;
};

// A HEIF file: ftyp, meta (hdlr, pitm, iinf, iloc, iref, iprp) and mdat holding the payloads.
std::string BuildHeif(const Flower& flower, uint32_t primary, const std::vector<Item>& items,
                      const std::vector<Reference>& references, const std::vector<std::string>& extraProps = {}) {
  const std::string ftyp = MakeBox("ftyp", std::string("heic") + Be(0, 4) + "mif1heic");
  std::string infes;
  for (const Item& i : items)
    infes += FullBox("infe", 2, i.hidden ? 1 : 0, Be(i.id, 2) + Be(0, 2) + i.type + std::string(1, '\0'));
  const std::string iinf = FullBox("iinf", 0, 0, Be(items.size(), 2) + infes);
  std::string iref;
  for (const Reference& r : references) {
    std::string body = Be(r.from, 2) + Be(r.to.size(), 2);
    for (uint32_t t : r.to) body += Be(t, 2);
    iref += MakeBox(r.type, body);
  }
  if (!iref.empty()) iref = FullBox("iref", 0, 0, iref);
  // Properties: each item's own, appended in order; ipma associates them.
  std::string ipco, ipma;
  uint32_t index = 0;
  for (const std::string& p : extraProps) ipco += p, ++index;
  std::string associations;
  for (const Item& i : items) {
    std::string a;
    for (uint32_t s : i.shared) a += Be(s | 0x8000, 2);
    for (const std::string& p : i.props) {
      ipco += p;
      a += Be(++index | 0x8000, 2);
    }
    associations += Be(i.id, 2) + Be(i.shared.size() + i.props.size(), 1) + a;
  }
  ipma = FullBox("ipma", 0, 1, Be(items.size(), 4) + associations);
  const std::string iprp = MakeBox("iprp", MakeBox("ipco", ipco) + ipma);
  const std::string hdlr = FullBox("hdlr", 0, 0, Be(0, 4) + "pict" + std::string(13, '\0'));
  const std::string pitm = FullBox("pitm", 0, 0, Be(primary, 2));
  // The payloads in mdat: the flower once, then each item's own data.
  std::string payload = flower.coded;
  std::map<uint32_t, std::pair<size_t, size_t>> where;
  for (const Item& i : items) {
    if (i.flowerData) {
      where[i.id] = {0, flower.coded.size()};
    } else {
      where[i.id] = {payload.size(), i.data.size()};
      payload += i.data;
    }
  }
  // iloc version 0, 4-byte offsets and lengths; the offsets are absolute, so the meta box's size
  // must be known first: it does not depend on the offsets' values.
  const auto ilocFor = [&](size_t mdatData) {
    std::string body = Be(0x4400, 2) + Be(where.size(), 2);
    // An item without data (an identity image) is listed with no extents.
    for (const auto& [id, at] : where) {
      body += Be(id, 2) + Be(0, 2) + Be(at.second ? 1 : 0, 2);
      if (at.second) body += Be(mdatData + at.first, 4) + Be(at.second, 4);
    }
    return FullBox("iloc", 0, 0, body);
  };
  const size_t metaSize = FullBox("meta", 0, 0, hdlr + pitm + ilocFor(0) + iinf + iref + iprp).size();
  const size_t mdatData = ftyp.size() + metaSize + 8;
  const std::string meta = FullBox("meta", 0, 0, hdlr + pitm + ilocFor(mdatData) + iinf + iref + iprp);
  return ftyp + meta + MakeBox("mdat", payload);
}

std::string GridData(int rows, int columns, uint32_t w, uint32_t h) {
  return Be(0, 1) + Be(1, 1) + Be(rows - 1, 1) + Be(columns - 1, 1) + Be(w, 4) + Be(h, 4);
}
std::string OverlayData(uint32_t w, uint32_t h, const std::vector<std::pair<int, int>>& offsets) {
  std::string d = Be(0, 1) + Be(1, 1) + std::string(8, '\0') + Be(w, 4) + Be(h, 4);
  for (const auto& [x, y] : offsets) d += Be(uint32_t(x), 4) + Be(uint32_t(y), 4);
  return d;
}

// A hidden coded flower tile.
Item Tile(const Flower& f, uint32_t id, uint32_t w = 160, uint32_t h = 120) {
  return {id, "hvc1", {f.hvcC, Ispe(w, h)}, "", true, true};
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Case {
  const char* name;
  std::string file;
  const char* reason;  // part of the refusal's reason; null: the picture loads
  int width = 0, height = 0;
};

std::vector<Case> Cases(const Flower& f) {
  std::vector<Case> cases;
  // The primary coded picture alone, as a reference.
  cases.push_back({"plain", BuildHeif(f, 1, {{1, "hvc1", {f.hvcC, Ispe(160, 120)}, "", true}}, {}), nullptr, 160, 120});
  // An identity image of a described picture, and of one that is not (libheif asserts).
  cases.push_back({"identity", BuildHeif(f, 2, {Tile(f, 1), {2, "iden", {Ispe(160, 120)}, ""}}, {{"dimg", 2, {1}}}),
                   nullptr, 160, 120});
  cases.push_back({"identity of an undescribed item",
                   BuildHeif(f, 2, {Tile(f, 1), {2, "iden", {Ispe(160, 120)}, ""}}, {{"dimg", 2, {3}}}),
                   "not described"});
  cases.push_back({"identity of itself", BuildHeif(f, 2, {Tile(f, 1), {2, "iden", {Ispe(160, 120)}, ""}}, {{"dimg", 2, {2}}}),
                   "identity"});
  // Overlays: two pictures side by side; one larger than its canvas; a description too short for
  // its images (libheif reads past it).
  cases.push_back({"overlay", BuildHeif(f, 3, {Tile(f, 1), Tile(f, 2), {3, "iovl", {Ispe(320, 120)}, OverlayData(320, 120, {{0, 0}, {160, 0}})}},
                                       {{"dimg", 3, {1, 2}}}),
                   nullptr, 320, 120});
  cases.push_back({"overlay image outside its canvas",
                   BuildHeif(f, 3, {Tile(f, 1), {3, "iovl", {Ispe(100, 100)}, OverlayData(100, 100, {{-40, 30}})}},
                             {{"dimg", 3, {1}}}),
                   "outside its canvas"});
  cases.push_back({"overlay description too short",
                   BuildHeif(f, 3, {Tile(f, 1), Tile(f, 2), {3, "iovl", {Ispe(320, 120)}, OverlayData(320, 120, {{0, 0}})}},
                             {{"dimg", 3, {1, 2}}}),
                   "damaged overlay"});
  // Grids: 16384 x 12288 of one tile repeated, of one tile alone, and a coded picture declaring
  // that size over 13 kB.
  {
    std::vector<uint32_t> same(103 * 103, 1);
    cases.push_back({"grid repeating one tile",
                     BuildHeif(f, 2, {Tile(f, 1), {2, "grid", {Ispe(16384, 12288)}, GridData(103, 103, 16384, 12288)}},
                               {{"dimg", 2, same}}),
                     "repeats a tile"});
  }
  cases.push_back({"grid of one tile for a large canvas",
                   BuildHeif(f, 2, {Tile(f, 1), {2, "grid", {Ispe(16384, 16384)}, GridData(1, 1, 16384, 16384)}},
                             {{"dimg", 2, {1}}}),
                   "do not cover"});
  {
    // Distinct tiles all naming the same coded bytes count those bytes once.
    std::vector<Item> items;
    std::vector<uint32_t> tiles;
    for (uint32_t id = 1; id <= 103 * 103; ++id) {
      items.push_back({id, "hvc1", {}, "", true, true, {1, 2}});
      tiles.push_back(id);
    }
    items.push_back({20000, "grid", {Ispe(16384, 12288)}, GridData(103, 103, 16384, 12288)});
    cases.push_back({"grid of tiles sharing their data",
                     BuildHeif(f, 20000, items, {{"dimg", 20000, tiles}}, {f.hvcC, Ispe(160, 120)}),
                     "larger than its data"});
  }
  cases.push_back({"grid with a missing tile",
                   BuildHeif(f, 3, {Tile(f, 1), Tile(f, 2), {3, "grid", {Ispe(320, 120)}, GridData(1, 3, 320, 120)}},
                             {{"dimg", 3, {1, 2}}}),
                   "missing tiles"});
  cases.push_back({"coded picture declaring 16384 x 16384",
                   BuildHeif(f, 1, {{1, "hvc1", {f.hvcC, Ispe(16384, 16384)}, "", true}}, {}), "larger than its data"});
  // A colour profile box of 5 MB, which libheif reads a byte at a time.
  cases.push_back({"huge colour profile",
                   BuildHeif(f, 1, {{1, "hvc1", {f.hvcC, Ispe(160, 120), MakeBox("colr", "prof" + std::string(5 << 20, 'x'))}, "", true}},
                             {}),
                   "larger than 4 MB"});
  // Colour codes libheif does not know: it returns an error with a profile, which must be freed
  // (the sanitizer build watches for the leak).
  cases.push_back({"unknown colour codes",
                   BuildHeif(f, 1, {{1, "hvc1", {f.hvcC, Ispe(160, 120), MakeBox("colr", "nclx" + Be(99, 2) + Be(99, 2) + Be(99, 2) + Be(0x80, 1))}, "", true}},
                             {}),
                   nullptr, 160, 120});
  return cases;
}

TEST(HeifBounds, CraftedFilesCostOnlyThemselves) {
  const Flower flower = ReadFlower();
  ASSERT_FALSE(flower.hvcC.empty());
  ASSERT_FALSE(flower.coded.empty());
  TempDir dir;
  for (const Case& c : Cases(flower)) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "case.heic";
    Write(path, c.file);
    const auto start = std::chrono::steady_clock::now();
    PictureHeader header;
    std::string why;
    const bool headerOk = ProbePictureHeader(path, header, &why);
    DecodedPicture decoded;
    std::string decodeWhy;
    const bool decodedOk = DecodePictureFile(path, 0, decoded, &decodeWhy);
    if (c.reason) {
      EXPECT_FALSE(headerOk);
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      EXPECT_FALSE(decodedOk);
      EXPECT_NE(decodeWhy.find(c.reason), std::string::npos) << decodeWhy;
      // The profile and metadata readers open the file on their own and refuse it as well.
      EXPECT_TRUE(ReadPictureProfile(path).empty());
    } else {
      EXPECT_TRUE(headerOk) << why;
      EXPECT_EQ(header.width, c.width);
      EXPECT_EQ(header.height, c.height);
      ASSERT_TRUE(decodedOk) << decodeWhy;
      EXPECT_EQ(decoded.block->width, c.width);
      EXPECT_EQ(decoded.block->height, c.height);
      ReadPictureProfile(path);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

// An AVIF the fuzzer made: a small image whose AV1 sequence header declares a frame the AV1
// decoder would allocate gigabytes for. Refused from the boxes and the header, before decoding.
TEST(HeifBounds, AnAv1FrameFarLargerThanItsImageIsRefused) {
  const std::string path = std::string(VELLORA_CORPUS) + "/bad/av1_frame_bomb.avif";
  PictureHeader header;
  std::string why;
  EXPECT_FALSE(ProbePictureHeader(path, header, &why));
  EXPECT_NE(why.find("AV1 frame"), std::string::npos) << why;
  DecodedPicture decoded;
  EXPECT_FALSE(DecodePictureFile(path, 0, decoded, &why));
  EXPECT_NE(why.find("AV1 frame"), std::string::npos) << why;
  // Real AV1 pictures, whose sequence headers match their images, still open.
  for (const char* name : {"flower.avif", "flower_alpha_10bit.avif", "hdr/flower_pq.avif", "heif/flower_sequence.avif"}) {
    ASSERT_TRUE(DecodePictureFile(std::string(VELLORA_CORPUS) + "/" + name, 0, decoded, &why)) << name << ": " << why;
  }
}

// The memory a batch job reserves follows the picture's real size.
TEST(HeifBounds, MemoryNeedFollowsTheHeader) {
  PictureHeader small, grid;
  ASSERT_TRUE(ProbePictureHeader(kData + "flower.heic", small));
  ASSERT_TRUE(ProbePictureHeader(kData + "flower_grid.heic", grid));
  EXPECT_EQ(small.format, ImageFormat::HEIF);
  EXPECT_EQ(small.width, 160);
  EXPECT_EQ(small.height, 120);
  EXPECT_EQ(grid.width, 161);
  EXPECT_EQ(grid.height, 121);
  PictureHeader rotated, avif;
  ASSERT_TRUE(ProbePictureHeader(kData + "flower_rotated.heic", rotated));
  ASSERT_TRUE(ProbePictureHeader(kData + "flower.avif", avif));
  EXPECT_EQ(rotated.width, 120);
  EXPECT_EQ(rotated.height, 160);
  EXPECT_EQ(avif.format, ImageFormat::AVIF);
  PictureHeader large = small;
  large.width = 8000;
  large.height = 6000;
  EXPECT_GT(DecodeMemoryNeed(large, 800), size_t(8000) * 6000 * 4);
}

}  // namespace
