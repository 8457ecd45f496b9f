// The ICC profile containers of JPEG, TIFF, PNG and WebP files, read from the file's bytes without
// ever reading outside them.
#include "platform/embedded_icc.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

uint32_t Be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

}  // namespace

std::optional<std::vector<uint8_t>> FindJpegProfile(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < 2) return std::nullopt;
  size_t pos = 0;
  const size_t lastStart = std::min<size_t>(511, length - 2);
  while (pos <= lastStart && !(bytes[pos] == 0xFF && bytes[pos + 1] == 0xD8)) ++pos;
  if (pos > lastStart) return std::nullopt;
  pos += 2;

  static const uint8_t kIccId[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  // Each chunk by its sequence number (1-255): where its data lies in the file and how long it is.
  struct Chunk {
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  std::array<Chunk, 256> chunks{};
  int count = -1;  // the chunk count all chunks must agree on
  bool broken = false;
  while (pos + 1 < length) {
    if (bytes[pos] != 0xFF) break;
    const uint8_t code = bytes[pos + 1];
    pos += 2;
    if (code == 0x00 || code == 0xD8 || code == 0xD9 || code == 0xDA) break;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
    if (pos + 2 > length) break;
    const size_t segment = Be16(bytes + pos);
    if (segment < 2) break;  // a length that does not even cover itself
    const bool iccChunk =
        code == 0xE2 && segment >= 14 && length - pos >= 14 && std::memcmp(bytes + pos + 2, kIccId, 12) == 0;
    if (iccChunk) {
      // A chunk that is cut off, numbered 0 or beyond its own count, repeated, or that disagrees
      // on the count spoils the set: a profile missing a piece would give wrong colours.
      const bool whole = segment >= 16 && segment <= length - pos;
      const uint8_t sequence = whole ? bytes[pos + 14] : 0;
      const uint8_t total = whole ? bytes[pos + 15] : 0;
      if (sequence == 0 || sequence > total || (count >= 0 && total != count) || chunks[sequence].data) {
        broken = true;
      } else {
        count = total;
        chunks[sequence] = {bytes + pos + 16, segment - 16};
      }
    }
    pos += segment;
  }
  if (broken || count <= 0) return std::nullopt;
  size_t total = 0;
  for (int i = 1; i <= count; ++i) {
    if (!chunks[i].data) return std::nullopt;
    total += chunks[i].size;
  }
  // The chunks in sequence, each with its own size, must hold the whole declared profile.
  if (chunks[1].size < 4) return std::nullopt;
  const size_t declared = Be32(chunks[1].data);
  if (declared == 0 || declared > total) return std::nullopt;
  std::vector<uint8_t> profile;
  profile.reserve(declared);
  for (int i = 1; i <= count && profile.size() < declared; ++i) {
    const size_t take = std::min(chunks[i].size, declared - profile.size());
    profile.insert(profile.end(), chunks[i].data, chunks[i].data + take);
  }
  return profile;
}

std::optional<std::vector<uint8_t>> FindTiffProfile(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < 8) return std::nullopt;
  const bool big = bytes[0] == 0x4D && bytes[1] == 0x4D;
  auto u16 = [&](size_t at) -> uint32_t {
    return big ? Be16(bytes + at) : (uint32_t{bytes[at + 1]} << 8) | bytes[at];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return big ? Be32(bytes + at)
               : (uint32_t{bytes[at + 3]} << 24) | (uint32_t{bytes[at + 2]} << 16) | (uint32_t{bytes[at + 1]} << 8) |
                     bytes[at];
  };
  auto u64 = [&](size_t at) -> uint64_t {
    return big ? (uint64_t{u32(at)} << 32) | u32(at + 4) : (uint64_t{u32(at + 4)} << 32) | u32(at);
  };
  // BigTIFF (version 43) widens counts and offsets to 64 bits: the directory offset at byte 8,
  // an 8-byte entry count and entries of 20 bytes.
  const bool bigTiff = u16(2) == 43;
  if (bigTiff && length < 16) return std::nullopt;
  const uint64_t directory = bigTiff ? u64(8) : u32(4);
  const size_t countSize = bigTiff ? 8 : 2, entrySize = bigTiff ? 20 : 12;
  if (directory > length || length - directory < countSize) return std::nullopt;
  const uint64_t count = bigTiff ? u64(directory) : u16(directory);
  const size_t table = directory + countSize;
  if (count > (length - table) / entrySize) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = table + i * entrySize;
    if (u16(entry) != 34675) continue;
    const uint64_t size = bigTiff ? u64(entry + 4) : u32(entry + 4);
    const uint64_t offset = bigTiff ? u64(entry + 12) : u32(entry + 8);
    if (size == 0 || offset > length || size > length - offset) return std::nullopt;
    return std::vector<uint8_t>(bytes + offset, bytes + offset + size);
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> FindPngProfile(const uint8_t* bytes, size_t length) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes == nullptr || length < 8 || std::memcmp(bytes, kSignature, 8) != 0) return std::nullopt;
  constexpr size_t kMaxProfile = size_t(64) << 20;
  size_t pos = 8;
  while (length - pos >= 12) {
    const size_t size = Be32(bytes + pos);
    const uint8_t* type = bytes + pos + 4;
    if (size > length - pos - 12) return std::nullopt;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return std::nullopt;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      const uint8_t* data = bytes + pos + 8;
      // A name of 1-79 bytes, its terminator, the compression method (0: zlib), the stream.
      const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, std::min<size_t>(size, 80)));
      if (end == nullptr || end == data || static_cast<size_t>(end - data) + 2 > size || end[1] != 0) return std::nullopt;
      const uint8_t* stream = end + 2;
      const size_t streamSize = size - static_cast<size_t>(stream - data);
      z_stream z{};
      if (inflateInit(&z) != Z_OK) return std::nullopt;
      std::vector<uint8_t> out;
      z.next_in = const_cast<Bytef*>(stream);
      z.avail_in = static_cast<uInt>(streamSize);
      int status = Z_OK;
      while (status == Z_OK) {
        if (out.size() >= kMaxProfile) break;
        const size_t before = out.size();
        out.resize(std::min(kMaxProfile, before + 65536));
        z.next_out = out.data() + before;
        z.avail_out = static_cast<uInt>(out.size() - before);
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;
      }
      inflateEnd(&z);
      if (status != Z_STREAM_END || out.empty()) return std::nullopt;
      return out;
    }
    pos += size + 12;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> FindWebpProfile(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WEBP", 4) != 0)
    return std::nullopt;
  auto le32 = [](const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  };
  size_t pos = 12;
  while (length - pos >= 8) {
    const size_t size = le32(bytes + pos + 4);
    if (size > length - pos - 8) return std::nullopt;
    if (std::memcmp(bytes + pos, "ICCP", 4) == 0) {
      if (size == 0) return std::nullopt;
      return std::vector<uint8_t>(bytes + pos + 8, bytes + pos + 8 + size);
    }
    // Chunks are padded to an even size.
    const size_t next = size + (size & 1);
    if (next > length - pos - 8) break;
    pos += 8 + next;
  }
  return std::nullopt;
}

