// HEIF and AVIF files judged from their boxes before libheif reads them: the primary image's size
// against the coded bytes that must fill it, grids whose tiles cannot cover their canvas or repeat
// one tile, derived images (identity, overlay) that reference what is not there, and property
// boxes too large to be a colour profile. libheif 1.15 trusts much of this and aborts, reads past
// its buffers or decodes gigabytes of black for such files.
#include "platform/codecs/codec_parts.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace codecs {

namespace {

// Pictures this small pass whatever their data.
constexpr uint64_t kHeifAlwaysAllowedPixels = uint64_t(1) << 20;
// HEVC and AV1 code a flat area in next to no bits; a photograph holds far more than one byte per
// 4096 pixels (0.002 bits per pixel), a forged canvas far less.
constexpr uint64_t kHeifPixelsPerByte = 4096;
// The meta box holds item descriptions and small derived-image data; a camera's is a few kB.
constexpr uint64_t kMaxMetaBytes = uint64_t(16) << 20;
// Derived-image descriptions (grid, overlay) are a few bytes per tile.
constexpr uint64_t kMaxDerivationBytes = 1 << 16;

uint32_t Be16(const uint8_t* q) { return (uint32_t(q[0]) << 8) | q[1]; }
uint32_t Be32(const uint8_t* q) { return (Be16(q) << 16) | Be16(q + 2); }
uint64_t Be64(const uint8_t* q) { return (uint64_t(Be32(q)) << 32) | Be32(q + 4); }

uint32_t FourCC(const char* s) { return Be32(reinterpret_cast<const uint8_t*>(s)); }

// A bounded reader over one box's payload; every read past its end marks it bad.
struct Reader {
  const uint8_t* p;
  size_t left;
  bool bad = false;
  uint64_t Get(int bytes) {
    if (bytes == 0) return 0;
    if (bad || left < size_t(bytes)) {
      bad = true;
      left = 0;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    p += bytes;
    left -= size_t(bytes);
    return v;
  }
};

struct Box {
  uint32_t type = 0;
  const uint8_t* body = nullptr;  // after the header
  size_t size = 0;                // of the body
};

// The child boxes of a payload; false when one overruns it.
bool Children(const uint8_t* p, size_t n, std::vector<Box>& out) {
  while (n > 0) {
    if (n < 8) return false;
    uint64_t size = Be32(p);
    const uint32_t type = Be32(p + 4);
    size_t header = 8;
    if (size == 1) {
      if (n < 16) return false;
      size = Be64(p + 8);
      header = 16;
    } else if (size == 0) {
      size = n;
    }
    if (size < header || size > n) return false;
    out.push_back({type, p + header, static_cast<size_t>(size - header)});
    p += size;
    n -= static_cast<size_t>(size);
  }
  return true;
}

struct Extent {
  uint64_t offset = 0, length = 0;
};
struct Item {
  uint32_t type = 0;
  int method = 0;  // 0 file, 1 idat
  uint64_t base = 0;
  std::vector<Extent> extents;
  std::vector<uint32_t> derivedFrom;  // dimg references, in order
  std::vector<uint32_t> properties;   // 1-based indices into ipco
};

struct Meta {
  uint32_t primary = 0;
  bool havePrimary = false;
  std::map<uint32_t, Item> items;          // those with an infe
  std::set<uint32_t> described;            // item ids with an infe
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> references;  // every iref entry
  std::vector<Box> properties;             // ipco children
  Box idat;
};

bool ParseInfe(const Box& b, Meta& m) {
  Reader r{b.body, b.size};
  const uint64_t version = r.Get(1);
  r.Get(3);
  if (version < 2) return !r.bad;  // no item type: libheif skips it
  const uint32_t id = static_cast<uint32_t>(r.Get(version == 2 ? 2 : 4));
  r.Get(2);
  const uint32_t type = static_cast<uint32_t>(r.Get(4));
  if (r.bad) return false;
  m.described.insert(id);
  m.items[id].type = type;
  return true;
}

bool ParseIinf(const Box& b, Meta& m) {
  Reader r{b.body, b.size};
  const uint64_t version = r.Get(1);
  r.Get(3);
  r.Get(version == 0 ? 2 : 4);
  if (r.bad) return false;
  std::vector<Box> entries;
  if (!Children(r.p, r.left, entries)) return false;
  for (const Box& e : entries)
    if (e.type == FourCC("infe") && !ParseInfe(e, m)) return false;
  return true;
}

bool ParseIloc(const Box& b, Meta& m, std::map<uint32_t, Item>& located) {
  Reader r{b.body, b.size};
  const uint64_t version = r.Get(1);
  r.Get(3);
  const uint64_t sizes = r.Get(2);
  const int offsetSize = int(sizes >> 12), lengthSize = int((sizes >> 8) & 15), baseSize = int((sizes >> 4) & 15);
  const int indexSize = version >= 1 ? int(sizes & 15) : 0;
  for (int s : {offsetSize, lengthSize, baseSize, indexSize})
    if (s != 0 && s != 4 && s != 8) return false;
  const uint64_t count = r.Get(version < 2 ? 2 : 4);
  for (uint64_t i = 0; i < count && !r.bad; ++i) {
    const uint32_t id = static_cast<uint32_t>(r.Get(version < 2 ? 2 : 4));
    Item& item = located[id];
    if (version >= 1) item.method = int(r.Get(2) & 15);
    r.Get(2);
    item.base = r.Get(baseSize);
    const uint64_t extents = r.Get(2);
    for (uint64_t e = 0; e < extents && !r.bad; ++e) {
      r.Get(indexSize);
      Extent x;
      x.offset = r.Get(offsetSize);
      x.length = r.Get(lengthSize);
      item.extents.push_back(x);
    }
  }
  (void)m;
  return !r.bad;
}

bool ParseIref(const Box& b, Meta& m) {
  Reader r{b.body, b.size};
  const uint64_t version = r.Get(1);
  r.Get(3);
  if (r.bad) return false;
  std::vector<Box> refs;
  if (!Children(r.p, r.left, refs)) return false;
  const int idSize = version == 0 ? 2 : 4;
  for (const Box& ref : refs) {
    Reader q{ref.body, ref.size};
    const uint32_t from = static_cast<uint32_t>(q.Get(idSize));
    const uint64_t count = q.Get(2);
    std::vector<uint32_t> to;
    for (uint64_t i = 0; i < count && !q.bad; ++i) to.push_back(static_cast<uint32_t>(q.Get(idSize)));
    if (q.bad) return false;
    if (ref.type == FourCC("dimg")) {
      std::vector<uint32_t>& list = m.items[from].derivedFrom;
      list.insert(list.end(), to.begin(), to.end());
    }
    m.references.emplace_back(from, std::move(to));
  }
  return true;
}

bool ParseIprp(const Box& b, Meta& m) {
  std::vector<Box> parts;
  if (!Children(b.body, b.size, parts)) return false;
  for (const Box& part : parts) {
    if (part.type == FourCC("ipco")) {
      if (!Children(part.body, part.size, m.properties)) return false;
    } else if (part.type == FourCC("ipma")) {
      Reader r{part.body, part.size};
      const uint64_t version = r.Get(1);
      const uint64_t flags = r.Get(3);
      const uint64_t entries = r.Get(4);
      for (uint64_t i = 0; i < entries && !r.bad; ++i) {
        const uint32_t id = static_cast<uint32_t>(r.Get(version < 1 ? 2 : 4));
        const uint64_t count = r.Get(1);
        for (uint64_t a = 0; a < count && !r.bad; ++a) {
          const uint64_t v = r.Get((flags & 1) ? 2 : 1);
          m.items[id].properties.push_back(static_cast<uint32_t>(v & ((flags & 1) ? 0x7FFF : 0x7F)));
        }
      }
      if (r.bad) return false;
    }
  }
  return true;
}

const Box* PropertyOf(const Meta& m, const Item& item, const char* type) {
  for (uint32_t index : item.properties)
    if (index >= 1 && index <= m.properties.size() && m.properties[index - 1].type == FourCC(type))
      return &m.properties[index - 1];
  return nullptr;
}

// The item's stored size (ispe), without the turns.
bool SpatialExtent(const Meta& m, const Item& item, uint64_t& w, uint64_t& h) {
  const Box* ispe = PropertyOf(m, item, "ispe");
  if (!ispe || ispe->size < 12) return false;
  w = Be32(ispe->body + 4);
  h = Be32(ispe->body + 8);
  return w > 0 && h > 0;
}

// Reads bits most significant first; past the end it reads zeros and says so.
struct BitReader {
  const uint8_t* p;
  size_t bytes;
  size_t pos = 0;
  bool bad = false;
  uint32_t Get(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      if (pos >= bytes * 8) {
        bad = true;
        return 0;
      }
      v = (v << 1) | ((p[pos >> 3] >> (7 - (pos & 7))) & 1u);
      ++pos;
    }
    return v;
  }
  uint32_t Uvlc() {
    int zeros = 0;
    while (!bad && Get(1) == 0)
      if (++zeros >= 32) bad = true;
    return bad ? 0 : Get(zeros) + ((uint32_t(1) << zeros) - 1);
  }
};

// The largest frame an AV1 sequence header allows (max_frame_width and _height).
bool Av1SequenceFrame(const uint8_t* p, size_t n, uint64_t& w, uint64_t& h) {
  BitReader b{p, n};
  b.Get(3);  // seq_profile
  b.Get(1);  // still_picture
  if (b.Get(1)) {  // reduced_still_picture_header
    b.Get(5);
  } else {
    bool decoderModel = false;
    int delayBits = 0;
    if (b.Get(1)) {  // timing_info
      b.Get(32);
      b.Get(32);
      if (b.Get(1)) b.Uvlc();
      decoderModel = b.Get(1) != 0;
      if (decoderModel) {
        delayBits = int(b.Get(5)) + 1;
        b.Get(32);
        b.Get(5);
        b.Get(5);
      }
    }
    const bool initialDelay = b.Get(1) != 0;
    const int points = int(b.Get(5)) + 1;
    for (int i = 0; i < points && !b.bad; ++i) {
      b.Get(12);
      if (b.Get(5) > 7) b.Get(1);
      if (decoderModel && b.Get(1)) {
        b.Get(delayBits);
        b.Get(delayBits);
        b.Get(1);
      }
      if (initialDelay && b.Get(1)) b.Get(4);
    }
  }
  const int widthBits = int(b.Get(4)) + 1, heightBits = int(b.Get(4)) + 1;
  w = uint64_t(b.Get(widthBits)) + 1;
  h = uint64_t(b.Get(heightBits)) + 1;
  return !b.bad;
}

// The frame size of the first sequence header among AV1 OBUs; false when there is none.
bool Av1FrameSize(const uint8_t* p, size_t n, uint64_t& w, uint64_t& h) {
  size_t i = 0;
  while (i < n) {
    const uint8_t header = p[i];
    const int type = (header >> 3) & 15;
    size_t j = i + 1 + ((header & 4) ? 1 : 0);
    uint64_t size = 0;
    if (header & 2) {
      for (int shift = 0;; shift += 7) {
        if (j >= n || shift > 56) return false;
        const uint8_t byte = p[j++];
        size |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
      }
    } else {
      size = j <= n ? n - j : 0;
    }
    if (j > n) return false;
    // A sequence header cut off by the end of what was read is read as far as it goes.
    if (type == 1) return Av1SequenceFrame(p + j, std::min<uint64_t>(size, n - j), w, h);
    if (size > n - j) return false;
    i = j + size;
  }
  return false;
}

// The file's bytes read as a file is: from a position, as far as they go.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool seek(uint64_t at) {
    if (at > size_) return false;
    at_ = static_cast<size_t>(at);
    return true;
  }
  std::string read(uint64_t most) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(most, size_ - at_));
    std::string bytes(reinterpret_cast<const char*>(data_) + at_, n);
    at_ += n;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class HeifJudge {
 public:
  HeifJudge(MemoryFile& file, uint64_t fileSize, std::string* why) : file_(file), fileSize_(fileSize), why_(why) {}

  bool Run(PictureHeader& out);
  bool PlainHevc(HevcCoded& out);

 private:
  bool Refuse(const std::string& reason) {
    SetWhy(why_, "HEIF: " + reason);
    return false;
  }
  bool ReadMeta();
  // Coded bytes the items' extents hold within the file (or the idat box), each byte counted
  // once however many items name it.
  uint64_t CodedBytes(const std::vector<uint32_t>& ids) const;
  bool ItemData(const Item& item, std::vector<uint8_t>& data);
  // The first bytes (at most `most`) of an item's data.
  bool ItemHead(const Item& item, size_t most, std::vector<uint8_t>& data);
  bool CheckCoded(uint32_t id, uint64_t& w, uint64_t& h, uint64_t& bytes);
  bool CheckGrid(uint32_t id, const Item& grid, uint64_t& w, uint64_t& h);
  bool CheckOverlay(uint32_t id, const Item& overlay, uint64_t& w, uint64_t& h);
  bool CheckImage(uint32_t id, int depth, uint64_t& w, uint64_t& h);

  MemoryFile& file_;
  uint64_t fileSize_;
  std::string* why_;
  std::string metaBytes_;
  Meta m_;
};

bool IsCoded(uint32_t type) { return type == FourCC("hvc1") || type == FourCC("av01"); }

bool HeifJudge::ReadMeta() {
  uint64_t at = 0;
  bool found = false;
  while (at + 8 <= fileSize_) {
    if (!file_.seek(at)) break;
    const std::string head = file_.read(16);
    if (head.size() < 8) break;
    const auto* h = reinterpret_cast<const uint8_t*>(head.data());
    uint64_t size = Be32(h);
    uint64_t header = 8;
    if (size == 1) {
      if (head.size() < 16) break;
      size = Be64(h + 8);
      header = 16;
    } else if (size == 0) {
      size = fileSize_ - at;
    }
    if (size < header || size > fileSize_ - at) break;  // a cut file: libheif judges what is there
    if (Be32(h + 4) == FourCC("meta")) {
      if (found) return Refuse("two meta boxes");
      found = true;
      if (size > kMaxMetaBytes) return Refuse("item descriptions larger than 16 MB");
      file_.seek(at + header);
      metaBytes_ = file_.read(size - header);
      if (uint64_t(metaBytes_.size()) != size - header) return Refuse("cannot read the item descriptions");
    }
    at += size;
  }
  if (!found) return Refuse("no item descriptions");
  const auto* p = reinterpret_cast<const uint8_t*>(metaBytes_.data());
  const size_t n = static_cast<size_t>(metaBytes_.size());
  if (n < 4) return Refuse("damaged item descriptions");
  std::vector<Box> boxes;
  if (!Children(p + 4, n - 4, boxes)) return Refuse("damaged item descriptions");
  std::map<uint32_t, Item> located;
  for (const Box& b : boxes) {
    bool ok = true;
    const uint32_t t = b.type;
    if (t == FourCC("pitm")) {
      Reader r{b.body, b.size};
      const uint64_t version = r.Get(1);
      r.Get(3);
      m_.primary = static_cast<uint32_t>(r.Get(version == 0 ? 2 : 4));
      m_.havePrimary = !r.bad;
      ok = !r.bad;
    } else if (t == FourCC("iinf")) {
      ok = ParseIinf(b, m_);
    } else if (t == FourCC("iloc")) {
      ok = ParseIloc(b, m_, located);
    } else if (t == FourCC("iref")) {
      ok = ParseIref(b, m_);
    } else if (t == FourCC("iprp")) {
      ok = ParseIprp(b, m_);
    } else if (t == FourCC("idat")) {
      m_.idat = b;
    }
    if (!ok) return Refuse("damaged item descriptions");
  }
  for (auto& [id, where] : located) {
    Item& item = m_.items[id];
    item.method = where.method;
    item.base = where.base;
    item.extents = std::move(where.extents);
  }
  return true;
}

uint64_t HeifJudge::CodedBytes(const std::vector<uint32_t>& ids) const {
  // Ranges as (construction method, start) -> end.
  std::vector<std::pair<std::pair<int, uint64_t>, uint64_t>> ranges;
  for (uint32_t id : ids) {
    const Item& item = m_.items.at(id);
    const uint64_t limit = item.method == 1 ? m_.idat.size : fileSize_;
    for (const Extent& e : item.extents) {
      const uint64_t start = item.base + e.offset;
      if (start < item.base || start >= limit) continue;
      const uint64_t room = limit - start;
      ranges.push_back({{item.method, start}, start + (e.length == 0 ? room : std::min(e.length, room))});
    }
  }
  std::sort(ranges.begin(), ranges.end());
  uint64_t total = 0, reached = 0;
  int method = -1;
  for (const auto& [key, end] : ranges) {
    if (key.first != method) method = key.first, reached = 0;
    const uint64_t from = std::max(key.second, reached);
    if (end > from) total += end - from;
    reached = std::max(reached, end);
  }
  return total;
}

bool HeifJudge::ItemData(const Item& item, std::vector<uint8_t>& data) {
  data.clear();
  for (const Extent& e : item.extents) {
    const uint64_t start = item.base + e.offset;
    const uint64_t limit = item.method == 1 ? m_.idat.size : fileSize_;
    const uint64_t length = e.length == 0 ? (start < limit ? limit - start : 0) : e.length;
    if (start < item.base || start > limit || length > limit - start) return false;
    if (data.size() + length > kMaxDerivationBytes) return false;
    if (item.method == 1) {
      data.insert(data.end(), m_.idat.body + start, m_.idat.body + start + length);
    } else if (item.method == 0) {
      if (!file_.seek(start)) return false;
      const std::string part = file_.read(length);
      if (uint64_t(part.size()) != length) return false;
      data.insert(data.end(), part.data(), part.data() + part.size());
    } else {
      return false;
    }
  }
  return true;
}

bool HeifJudge::CheckCoded(uint32_t id, uint64_t& w, uint64_t& h, uint64_t& bytes) {
  const Item& item = m_.items.at(id);
  if (!SpatialExtent(m_, item, w, h)) return Refuse("an image without its size");
  if (!PictureSizeAllowed(int64_t(std::min<uint64_t>(w, 1u << 30)), int64_t(std::min<uint64_t>(h, 1u << 30))))
    return Refuse("picture too large");
  bytes = CodedBytes({id});
  if (bytes == 0) return Refuse("an image without coded data");
  // The AV1 decoder allocates for the frame its own sequence header declares, whatever the
  // container says: a header far larger than the image's size is a bomb.
  if (item.type == FourCC("av01")) {
    uint64_t fw = 0, fh = 0;
    bool found = false;
    if (const Box* config = PropertyOf(m_, item, "av1C"); config && config->size > 4)
      found = Av1FrameSize(config->body + 4, config->size - 4, fw, fh);
    std::vector<uint8_t> head;
    if (!found && ItemHead(item, 1024, head)) found = Av1FrameSize(head.data(), head.size(), fw, fh);
    if (found && fw * fh > std::max<uint64_t>(kHeifAlwaysAllowedPixels, 4 * w * h))
      return Refuse("the AV1 frame is far larger than the image");
  }
  return true;
}

bool HeifJudge::ItemHead(const Item& item, size_t most, std::vector<uint8_t>& data) {
  data.clear();
  if (item.extents.empty()) return false;
  const Extent& e = item.extents.front();
  const uint64_t start = item.base + e.offset;
  const uint64_t limit = item.method == 1 ? m_.idat.size : fileSize_;
  if (start < item.base || start >= limit) return false;
  const uint64_t length = std::min<uint64_t>({e.length == 0 ? limit - start : e.length, limit - start, most});
  if (item.method == 1) {
    data.assign(m_.idat.body + start, m_.idat.body + start + length);
    return true;
  }
  if (item.method != 0 || !file_.seek(start)) return false;
  const std::string part = file_.read(length);
  data.assign(part.data(), part.data() + part.size());
  return !data.empty();
}

// The codec configuration and depth of a tile, which every tile of a derived image must share.
std::string TileKind(const Meta& m, const Item& item) {
  std::string kind(reinterpret_cast<const char*>(&item.type), 4);
  for (const char* type : {"hvcC", "av1C", "pixi"}) {
    const Box* b = PropertyOf(m, item, type);
    if (!b) continue;
    // The fixed part of the configuration: profile, chroma format and bit depths, not the headers.
    const size_t fixed = std::strcmp(type, "hvcC") == 0 ? std::min<size_t>(b->size, 22)
                         : std::strcmp(type, "av1C") == 0 ? std::min<size_t>(b->size, 4)
                                                           : b->size;
    kind += type;
    kind.append(reinterpret_cast<const char*>(b->body), fixed);
  }
  return kind;
}

bool HeifJudge::CheckGrid(uint32_t id, const Item& grid, uint64_t& w, uint64_t& h) {
  std::vector<uint8_t> data;
  if (!ItemData(grid, data) || data.size() < 8) return Refuse("damaged grid description");
  const bool wide = (data[1] & 1) != 0;
  if (data.size() != (wide ? 12u : 8u)) return Refuse("damaged grid description");
  const uint64_t rows = data[2] + 1u, columns = data[3] + 1u;
  w = wide ? Be32(&data[4]) : Be16(&data[4]);
  h = wide ? Be32(&data[8]) : Be16(&data[6]);
  if (w == 0 || h == 0) return Refuse("empty grid");
  uint64_t declaredW = 0, declaredH = 0;
  if (SpatialExtent(m_, grid, declaredW, declaredH) && (declaredW != w || declaredH != h))
    return Refuse("grid size differs from its declared size");
  if (!PictureSizeAllowed(int64_t(std::min<uint64_t>(w, 1u << 30)), int64_t(std::min<uint64_t>(h, 1u << 30))))
    return Refuse("picture too large");
  const std::vector<uint32_t>& tiles = grid.derivedFrom;
  if (tiles.size() != rows * columns) return Refuse("grid with missing tiles");
  const std::set<uint32_t> distinct(tiles.begin(), tiles.end());
  // One small tile repeated over a canvas decodes as gigabytes from a few bytes.
  if (distinct.size() != tiles.size()) return Refuse("grid repeats a tile");
  uint64_t tileW = 0, tileH = 0;
  std::string kind;
  for (uint32_t tile : tiles) {
    if (tile == id || !m_.described.count(tile) || !IsCoded(m_.items.at(tile).type))
      return Refuse("grid tile that is not a coded image");
    uint64_t tw = 0, th = 0, bytes = 0;
    if (!CheckCoded(tile, tw, th, bytes)) return false;
    if (tileW == 0) {
      tileW = tw, tileH = th;
      kind = TileKind(m_, m_.items.at(tile));
    } else if (tw != tileW || th != tileH || TileKind(m_, m_.items.at(tile)) != kind) {
      return Refuse("grid tiles of different kinds");
    }
  }
  const uint64_t coded = CodedBytes(tiles);
  // The tiles cover the canvas, and none lies wholly outside it.
  if (columns * tileW < w || rows * tileH < h || (columns - 1) * tileW >= w || (rows - 1) * tileH >= h)
    return Refuse("grid tiles do not cover the picture");
  if (w * h > kHeifAlwaysAllowedPixels && w * h > coded * kHeifPixelsPerByte)
    return Refuse("declared picture larger than its data could hold");
  return true;
}

bool HeifJudge::CheckOverlay(uint32_t id, const Item& overlay, uint64_t& w, uint64_t& h) {
  std::vector<uint8_t> data;
  const std::vector<uint32_t>& layers = overlay.derivedFrom;
  if (layers.empty() || !ItemData(overlay, data) || data.size() < 2) return Refuse("damaged overlay description");
  const size_t field = (data[1] & 1) ? 4 : 2;
  if (data[0] != 0 || data.size() != 2 + 8 + 2 * field + layers.size() * 2 * field)
    return Refuse("damaged overlay description");
  Reader r{data.data() + 10, data.size() - 10};
  w = r.Get(int(field));
  h = r.Get(int(field));
  if (w == 0 || h == 0) return Refuse("empty overlay");
  uint64_t declaredW = 0, declaredH = 0;
  if (SpatialExtent(m_, overlay, declaredW, declaredH) && (declaredW != w || declaredH != h))
    return Refuse("overlay size differs from its declared size");
  if (!PictureSizeAllowed(int64_t(std::min<uint64_t>(w, 1u << 30)), int64_t(std::min<uint64_t>(h, 1u << 30))))
    return Refuse("picture too large");
  if (std::set<uint32_t>(layers.begin(), layers.end()).size() != layers.size())
    return Refuse("overlay repeats an image");
  std::string kind;
  for (uint32_t layer : layers) {
    const auto sign = [field](uint64_t v) {
      const uint64_t top = uint64_t(1) << (field * 8 - 1);
      return (v & top) ? int64_t(v) - int64_t(top << 1) : int64_t(v);
    };
    const int64_t x = sign(r.Get(int(field))), y = sign(r.Get(int(field)));
    if (layer == id || !m_.described.count(layer) || !IsCoded(m_.items.at(layer).type))
      return Refuse("overlay of an image that is not a coded image");
    uint64_t lw = 0, lh = 0, bytes = 0;
    if (!CheckCoded(layer, lw, lh, bytes)) return false;
    // Only images that lie wholly inside the canvas and share one coding are pasted.
    if (x < 0 || y < 0 || uint64_t(x) + lw > w || uint64_t(y) + lh > h)
      return Refuse("overlay image outside its canvas");
    const std::string k = TileKind(m_, m_.items.at(layer));
    if (kind.empty()) kind = k;
    else if (k != kind) return Refuse("overlay images of different kinds");
  }
  const uint64_t coded = CodedBytes(layers);
  if (w * h > kHeifAlwaysAllowedPixels && w * h > coded * kHeifPixelsPerByte)
    return Refuse("declared picture larger than its data could hold");
  return true;
}

bool HeifJudge::CheckImage(uint32_t id, int depth, uint64_t& w, uint64_t& h) {
  if (!m_.described.count(id)) return Refuse("reference to an item that is not described");
  const Item& item = m_.items.at(id);
  if (IsCoded(item.type)) {
    uint64_t bytes = 0;
    if (!CheckCoded(id, w, h, bytes)) return false;
    if (w * h > kHeifAlwaysAllowedPixels && w * h > bytes * kHeifPixelsPerByte)
      return Refuse("declared picture larger than its data could hold");
    return true;
  }
  if (item.type == FourCC("grid")) return CheckGrid(id, item, w, h);
  if (item.type == FourCC("iovl")) return CheckOverlay(id, item, w, h);
  if (item.type == FourCC("iden")) {
    // An identity image is its one source with other turns: never of itself or of another one.
    if (depth > 0 || item.derivedFrom.size() != 1 || item.derivedFrom[0] == id)
      return Refuse("damaged identity image");
    return CheckImage(item.derivedFrom[0], depth + 1, w, h);
  }
  return Refuse("primary item is not an image");
}

bool HeifJudge::Run(PictureHeader& out) {
  if (!ReadMeta()) return false;
  if (!m_.havePrimary) return Refuse("no primary image");
  // Every reference joins described items: libheif asserts on the others.
  for (const auto& [from, to] : m_.references) {
    if (!m_.described.count(from)) return Refuse("reference from an item that is not described");
    for (uint32_t t : to)
      if (!m_.described.count(t)) return Refuse("reference to an item that is not described");
  }
  // A colour profile is at most a few megabytes; larger boxes are read byte by byte by libheif.
  for (const Box& p : m_.properties)
    if (p.size > kMaxHeifMetadataBytes) return Refuse("property box larger than 4 MB");
  uint64_t w = 0, h = 0;
  if (!CheckImage(m_.primary, 0, w, h)) return false;
  // Shown size: a quarter or three-quarter turn exchanges the sides; a crop only shrinks them.
  // libheif takes a turn for the shown size only when it follows the size among the associations.
  bool sized = false;
  for (uint32_t index : m_.items.at(m_.primary).properties) {
    if (index < 1 || index > m_.properties.size()) continue;
    const Box& p = m_.properties[index - 1];
    if (p.type == FourCC("ispe")) sized = true;
    if (sized && p.type == FourCC("irot") && p.size >= 1 && (p.body[0] & 1)) std::swap(w, h);
  }
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  return true;
}

bool HeifJudge::PlainHevc(HevcCoded& out) {
  PictureHeader header;
  if (!Run(header)) return false;
  const Item& primary = m_.items.at(m_.primary);
  const auto plain = [this](const Item& item) {
    for (const char* turn : {"irot", "imir", "clap"})
      if (PropertyOf(m_, item, turn)) return false;
    return true;
  };
  if (PropertyOf(m_, primary, "clap")) return false;
  for (uint32_t index : primary.properties) {
    if (index < 1 || index > m_.properties.size()) continue;
    const Box& p = m_.properties[index - 1];
    if (p.size < 1) continue;
    if (p.type == FourCC("irot")) out.turns.push_back(p.body[0] & 3);
    else if (p.type == FourCC("imir")) out.turns.push_back(4 + (p.body[0] & 1));
  }
  std::vector<uint32_t> tiles;
  if (primary.type == FourCC("hvc1")) {
    tiles = {m_.primary};
  } else if (primary.type == FourCC("grid")) {
    std::vector<uint8_t> data;
    if (!ItemData(primary, data) || data.size() < 8) return false;
    const bool wide = (data[1] & 1) != 0;
    if (data.size() != (wide ? 12u : 8u)) return false;
    out.rows = data[2] + 1;
    out.columns = data[3] + 1;
    // The canvas before the turns (Run checked it against the picture size limit).
    out.width = static_cast<int>(wide ? Be32(&data[4]) : Be16(&data[4]));
    out.height = static_cast<int>(wide ? Be32(&data[8]) : Be16(&data[6]));
    tiles = primary.derivedFrom;
  } else {
    return false;
  }
  for (uint32_t id : tiles) {
    const Item& tile = m_.items.at(id);
    const Box* config = PropertyOf(m_, tile, "hvcC");
    uint64_t w = 0, h = 0;
    // A grid's tiles are never turned themselves; a single image's turns are its own.
    const bool turnedTile = id != m_.primary && !plain(tile);
    if (tile.type != FourCC("hvc1") || tile.method != 0 || !config || turnedTile || !SpatialExtent(m_, tile, w, h))
      return false;
    if (out.tiles.empty()) {
      out.config.assign(config->body, config->body + config->size);
      out.tileWidth = static_cast<int>(w);
      out.tileHeight = static_cast<int>(h);
    } else if (w != uint64_t(out.tileWidth) || h != uint64_t(out.tileHeight) || config->size != out.config.size() ||
               !std::equal(out.config.begin(), out.config.end(), config->body)) {
      return false;
    }
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const Extent& e : tile.extents) {
      const uint64_t start = tile.base + e.offset;
      const uint64_t length = e.length == 0 && start < fileSize_ ? fileSize_ - start : e.length;
      if (start < tile.base || start > fileSize_ || length == 0 || length > fileSize_ - start) return false;
      ranges.emplace_back(static_cast<size_t>(start), static_cast<size_t>(length));
    }
    if (ranges.empty()) return false;
    out.tiles.push_back(std::move(ranges));
  }
  // A grid's canvas in its tiles' chroma: odd tile sides would split a chroma sample.
  const bool grid = primary.type == FourCC("grid");
  if (grid && (out.tileWidth % 2 != 0 || out.tileHeight % 2 != 0)) return false;
  if (!grid) {
    out.width = out.tileWidth;
    out.height = out.tileHeight;
  }
  return out.width > 0 && out.height > 0;
}

}  // namespace

bool PlainHevcOf(const uint8_t* data, size_t size, HevcCoded& out) {
  MemoryFile file(data, size);
  out = HevcCoded{};
  HeifJudge judge(file, size, nullptr);
  return judge.PlainHevc(out);
}

bool BoundHeif(const uint8_t* data, size_t size, PictureHeader& out, DecodeFailure* why) {
  MemoryFile file(data, size);
  std::string reason;
  HeifJudge judge(file, std::max<uint64_t>(out.fileBytes, size), &reason);
  if (judge.Run(out)) return true;
  SetWhy(why, reason);
  return false;
}

}  // namespace codecs
