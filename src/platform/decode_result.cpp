// The decode result as bytes and back: a version word, then each field in order, numbers as
// little-endian words, texts and byte vectors with their length in front; the block's pixels
// last, so that they can cross a pipe straight from and into the block.
#include "platform/decode_result.h"

#include <cstring>
#include <limits>

namespace {

// Flattens a DecodeResult into bytes and rebuilds it, either as a header alone or as a header
// followed by the raw pixels. Fields carry no tags, so WriteHeader and ReadHeader, and likewise
// the two metadata functions, must name the same fields in the same order; a change to one needs
// the same change in the other and a new number here. Both Deserialise functions reset the
// caller's result, parse into a local one and move it out only after the last check, so a failure
// leaves a default result and never a half-filled one.
constexpr uint32_t kVersion = 0x56440002;  // "VD" and the layout's number

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  void U32(uint32_t v) {
    // Shifting out the lowest byte first makes the layout independent of the host's byte order:
    // 0x56440002 is stored as 02 00 44 56.
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Bytes(const void* data, size_t size) {
    // The length is written as 64 bits whatever the width of size_t, so 32-bit and 64-bit builds
    // agree on the layout.
    U64(size);
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  void Text(const std::string& s) { Bytes(s.data(), s.size()); }

 private:
  std::vector<uint8_t>& out_;
};

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool U32(uint32_t& v) {
    // Compares what is left rather than at_ + 4, a sum that could overflow.
    if (n_ - at_ < 4 || at_ > n_) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{p_[at_ + i]} << (8 * i);
    at_ += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool U64(uint64_t& v) {
    uint32_t lo = 0, hi = 0;
    // A failed read does not rewind at_, so after any false the Reader is of no further use and
    // callers give up.
    if (!U32(lo) || !U32(hi)) return false;
    v = lo | (uint64_t{hi} << 32);
    return true;
  }
  // The next length-prefixed bytes, in place; false when they reach past the end.
  bool Span(const uint8_t*& data, size_t& size) {
    uint64_t len = 0;
    // Testing the length against the remainder avoids adding an arbitrary 64-bit number to at_,
    // and it also guarantees that the cast to size_t below loses nothing.
    if (!U64(len) || len > n_ - at_) return false;
    // This points into the input buffer and lives only as long as it does; Text and Vector copy
    // the bytes out.
    data = p_ + at_;
    size = static_cast<size_t>(len);
    at_ += size;
    return true;
  }
  bool Text(std::string& s) {
    const uint8_t* d = nullptr;
    size_t size = 0;
    if (!Span(d, size)) return false;
    s.assign(reinterpret_cast<const char*>(d), size);
    return true;
  }
  bool Vector(std::vector<uint8_t>& v) {
    const uint8_t* d = nullptr;
    size_t size = 0;
    if (!Span(d, size)) return false;
    v.assign(d, d + size);
    return true;
  }
  bool AtEnd() const { return at_ == n_; }
  size_t Left() const { return n_ - at_; }

 private:
  const uint8_t* p_;
  size_t n_;
  // Never exceeds n_, because each read checks the remainder before advancing; the subtractions n_
  // - at_ rely on that.
  size_t at_ = 0;
};

void WriteMetadata(Writer& w, const PictureMetadata& m) {
  for (const std::string* s : {&m.dateTimeOriginal, &m.subSecTimeOriginal, &m.offsetTimeOriginal, &m.dateTime,
                               &m.make, &m.model})
    w.Text(*s);
  w.U32(static_cast<uint32_t>(m.gps.size()));
  for (const MetadataTag& t : m.gps) {
    w.Text(t.key);
    w.I32(t.typeId);
    w.Text(t.value);
  }
}

bool ReadMetadata(Reader& r, PictureMetadata& m) {
  for (std::string* s : {&m.dateTimeOriginal, &m.subSecTimeOriginal, &m.offsetTimeOriginal, &m.dateTime, &m.make,
                         &m.model})
    if (!r.Text(*s)) return false;
  uint32_t count = 0;
  if (!r.U32(count)) return false;
  // Nothing is reserved from count: a number larger than the data can back ends at the first tag
  // that cannot be read.
  for (uint32_t i = 0; i < count; ++i) {
    MetadataTag t;
    if (!r.Text(t.key) || !r.I32(t.typeId) || !r.Text(t.value)) return false;
    m.gps.push_back(std::move(t));
  }
  return true;
}

}  // namespace

namespace {

// The pixels are left out; their number is in the header, after the block's geometry.
void WriteHeader(Writer& w, const DecodeResult& result) {
  const PixelBlock* b = result.picture.block.get();
  w.U32(kVersion);
  w.U32(static_cast<uint32_t>(result.error));
  w.Text(result.detail);
  w.U32(static_cast<uint32_t>(result.format));
  const DecodedPicture& p = result.picture;
  // The geometry, palette and pixel count follow only when this is 1, so the reader must look at
  // it before going on.
  w.U32(b ? 1 : 0);
  if (b) {
    w.I32(b->width);
    w.I32(b->height);
    w.I32(b->bitsPerPixel);
    // The 256 entries are written for every bit depth, which keeps the header's layout the same
    // for blocks with and without a palette.
    for (uint32_t entry : b->palette) w.U32(entry);
    w.U64(b->size);
  }
  w.U32(p.hasAlpha ? 1 : 0);
  w.I32(p.fullWidth);
  w.I32(p.fullHeight);
  w.U32(p.truncated ? 1 : 0);
  w.I32(p.reduction);
  w.I32(p.leadX);
  w.I32(p.leadY);
  // Two flags share one word, fitted in bit 0 and cropped in bit 1, so both together give 3.
  w.U32((p.fitted ? 1 : 0) | (p.cropped ? 2 : 0));
  w.Bytes(result.iccProfile.data(), result.iccProfile.size());
  WriteMetadata(w, result.metadata);
}

bool ReadHeader(Reader& in, DecodeResult& r, size_t& pixelBytes) {
  pixelBytes = 0;
  uint32_t version = 0, error = 0, format = 0, hasBlock = 0, flag = 0;
  // The || chain reads strictly from left to right, so the version is checked before any field
  // whose place depends on it.
  if (!in.U32(version) || version != kVersion || !in.U32(error) || !in.Text(r.detail) || !in.U32(format) ||
      !in.U32(hasBlock))
    return false;
  // Numbers past the last enumerator are refused before the casts. An enumerator added after
  // TooSmall or Other would be rejected until the bound here moves with it.
  if (error > static_cast<uint32_t>(DecodeError::TooSmall) || format > static_cast<uint32_t>(ImageFormat::Other))
    return false;
  r.error = static_cast<DecodeError>(error);
  r.format = static_cast<ImageFormat>(format);
  if (hasBlock) {
    int32_t width = 0, height = 0, bits = 0;
    uint64_t size = 0;
    if (!in.I32(width) || !in.I32(height) || !in.I32(bits)) return false;
    // Held aside because the pixel count that decides whether the block is accepted comes after
    // the palette.
    std::array<uint32_t, 256> palette{};
    for (uint32_t& entry : palette)
      if (!in.U32(entry)) return false;
    if (!in.U64(size)) return false;
    // The block is made anew: its geometry must be one the program creates, and the bytes exactly
    // as many as that geometry holds.
    PixelBlockPtr block = CreatePixelBlock(width, height, bits);
    if (!block || block->size != size) return false;
    block->palette = palette;
    pixelBytes = block->size;
    r.picture.block = std::move(block);
  }
  int32_t fullWidth = 0, fullHeight = 0, reduction = 1, leadX = 0, leadY = 0;
  uint32_t truncated = 0, fitted = 0;
  if (!in.U32(flag) || !in.I32(fullWidth) || !in.I32(fullHeight) || !in.U32(truncated) || !in.I32(reduction) ||
      !in.I32(leadX) || !in.I32(leadY) || !in.U32(fitted))
    return false;
  r.picture.hasAlpha = flag != 0;
  r.picture.fullWidth = fullWidth;
  r.picture.fullHeight = fullHeight;
  r.picture.truncated = truncated != 0;
  r.picture.reduction = reduction;
  r.picture.leadX = leadX;
  r.picture.leadY = leadY;
  r.picture.fitted = (fitted & 1) != 0;
  r.picture.cropped = (fitted & 2) != 0;
  return in.Vector(r.iccProfile) && ReadMetadata(in, r.metadata);
}

}  // namespace

std::vector<uint8_t> SerialiseDecodeHeader(const DecodeResult& result) {
  std::vector<uint8_t> out;
  Writer w(out);
  WriteHeader(w, result);
  return out;
}

// On success pixelBytes tells the caller how many pixel bytes are still to come; the block in out
// exists already, but its pixels have not been filled from the data.
bool DeserialiseDecodeHeader(const uint8_t* bytes, size_t size, DecodeResult& out, size_t& pixelBytes) {
  out = DecodeResult{};
  DecodeResult r;
  // A null pointer is read as empty input, so the version word fails and the result is false.
  Reader in(bytes, bytes ? size : 0);
  if (!ReadHeader(in, r, pixelBytes) || !in.AtEnd()) {
    // ReadHeader may have set the count before a later field failed, so it is cleared again.
    pixelBytes = 0;
    return false;
  }
  out = std::move(r);
  return true;
}

std::vector<uint8_t> SerialiseDecodeResult(const DecodeResult& result) {
  std::vector<uint8_t> out = SerialiseDecodeHeader(result);
  if (const PixelBlock* b = result.picture.block.get()) out.insert(out.end(), b->bits, b->bits + b->size);
  return out;
}

bool DeserialiseDecodeResult(const uint8_t* bytes, size_t size, DecodeResult& out) {
  out = DecodeResult{};
  DecodeResult r;
  Reader in(bytes, bytes ? size : 0);
  size_t pixelBytes = 0;
  // The remainder must be exactly the pixels, so both a cut-off stream and one with trailing bytes
  // are refused.
  if (!ReadHeader(in, r, pixelBytes) || in.Left() != pixelBytes) return false;
  // Having matched the remainder, size - pixelBytes is just where the header ended. Without a
  // block the count is 0, and the null block pointer is not touched.
  if (pixelBytes > 0) std::memcpy(r.picture.block->bits, bytes + (size - pixelBytes), pixelBytes);
  out = std::move(r);
  return true;
}
