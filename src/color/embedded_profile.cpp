// Extraction of the ICC profile embedded in a picture file, recognised by its content.
#include "color/embedded_profile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/codecs.h"

namespace {

// Takes the raw ICC bytes out of a picture file and opens them as a colour profile.
// ReadEmbeddedProfile maps the file, picks a parser by the leading bytes and falls back to JPEG
// when nothing else matches. The parsers walk their container by its declared lengths, check
// positions against the real length before reading there, and return a copy, so the result
// outlives the mapping. HEIF and AVIF are only recognised through the mapping; their profile is
// then fetched by path.
uint32_t Be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

// A read-only mapping of a whole regular file, released on destruction.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    // Non-blocking so that a FIFO or device named like a picture cannot stall the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat st {};
    // mmap refuses a length of zero, so empty files stop here. After any failure data_ stays null,
    // which is what the caller tests, and the destructor still closes the descriptor.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<const uint8_t*>(p);
    size_ = static_cast<size_t>(st.st_size);
  }
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would unmap and close the same resources twice.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  int fd_ = -1;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

std::optional<std::vector<uint8_t>> FindJpegProfile(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < 2) return std::nullopt;
  size_t pos = 0;
  // The check above keeps length - 2 from wrapping, and this limit keeps bytes[pos + 1] inside the
  // buffer.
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
  // Indexed directly by the one-byte sequence number, so no index can fall outside; slot 0 stays
  // unused and null data means not seen yet.
  std::array<Chunk, 256> chunks{};
  int count = -1;  // the chunk count all chunks must agree on
  bool broken = false;
  while (pos + 1 < length) {
    if (bytes[pos] != 0xFF) break;
    const uint8_t code = bytes[pos + 1];
    pos += 2;
    // Start of scan, end of image, a second start or a stuffed zero ends the walk; the chunks
    // gathered so far are still judged below.
    if (code == 0x00 || code == 0xD8 || code == 0xD9 || code == 0xDA) break;
    // These markers stand alone, with no length field to skip.
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
    if (pos + 2 > length) break;
    // The length counts its own two bytes but not the marker, so adding it to pos lands on the
    // next marker. A step past the end simply ends the loop.
    const size_t segment = Be16(bytes + pos);
    if (segment < 2) break;  // a length that does not even cover itself
    const bool iccChunk =
        code == 0xE2 && segment >= 14 && length - pos >= 14 && std::memcmp(bytes + pos + 2, kIccId, 12) == 0;
    if (iccChunk) {
      // A chunk that is cut off, numbered 0 or beyond its own count, repeated, or that disagrees
      // on the count spoils the set: a profile missing a piece would give wrong colours.
      const bool whole = segment >= 16 && segment <= length - pos;
      // Counted from pos: two length bytes, twelve of identifier, the sequence number at 14, the
      // count at 15, data from 16. A chunk cut short reads as sequence 0 and so breaks the set.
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
  // Finds the gaps: with a count of 3 and only chunks 1 and 3 seen, slot 2 is still null.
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
    // Bytes beyond the declared size are dropped: 70000 declared over chunks of 65519 and 5000
    // takes 65519, then 4481.
    const size_t take = std::min(chunks[i].size, declared - profile.size());
    profile.insert(profile.end(), chunks[i].data, chunks[i].data + take);
  }
  return profile;
}

std::optional<std::vector<uint8_t>> FindTiffProfile(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < 8) return std::nullopt;
  const bool big = bytes[0] == 0x4D && bytes[1] == 0x4D;
  // Neither reader checks its range, so each use must come after a test that the bytes exist.
  auto u16 = [&](size_t at) -> uint32_t {
    return big ? Be16(bytes + at) : (uint32_t{bytes[at + 1]} << 8) | bytes[at];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return big ? Be32(bytes + at)
               : (uint32_t{bytes[at + 3]} << 24) | (uint32_t{bytes[at + 2]} << 16) | (uint32_t{bytes[at + 1]} << 8) |
                     bytes[at];
  };
  const size_t directory = u32(4);
  // The first test keeps the subtraction in the second from wrapping.
  if (directory > length || length - directory < 2) return std::nullopt;
  const size_t count = u16(directory);
  const size_t table = directory + 2;
  // Entries are 12 bytes: the tag at 0, the count at 4 and the value's offset at 8. The 16-bit
  // count keeps the product small.
  if (count * 12 > length - table) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = table + i * 12;
    if (u16(entry) != 34675) continue;
    const size_t size = u32(entry + 4);
    const size_t offset = u32(entry + 8);
    // Compared by subtraction, so no sum of two values from the file can wrap.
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
  // A chunk takes 12 bytes besides its data: length, type and checksum. The size test below keeps
  // pos from passing length, so the subtraction cannot wrap.
  while (length - pos >= 12) {
    const size_t size = Be32(bytes + pos);
    const uint8_t* type = bytes + pos + 4;
    if (size > length - pos - 12) return std::nullopt;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return std::nullopt;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      const uint8_t* data = bytes + pos + 8;
      // A name of 1-79 bytes, its terminator, the compression method (0: zlib), the stream.
      const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, std::min<size_t>(size, 80)));
      // The tests run in order: the terminator exists, the name is not empty, and both the
      // terminator and the method byte lie in the chunk before end[1] is read.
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
        // Bounds what a small stream can inflate to. Leaving here keeps status at Z_OK, which is
        // then refused like a damaged stream.
        if (out.size() >= kMaxProfile) break;
        const size_t before = out.size();
        out.resize(std::min(kMaxProfile, before + 65536));
        z.next_out = out.data() + before;
        z.avail_out = static_cast<uInt>(out.size() - before);
        status = inflate(&z, Z_NO_FLUSH);
        // Trims the part of the 64 KiB step that inflate left unused, so out.size() is the number
        // of bytes really produced.
        out.resize(out.size() - z.avail_out);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;
      }
      // Comes before the result is judged, so a failed stream frees its state too.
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
    // An odd-sized last chunk without its padding byte passes the size test but not this one;
    // stepping on would put pos past length and wrap the loop's subtraction. With padding, size 5
    // advances by 8 + 6 = 14.
    if (next > length - pos - 8) break;
    pos += 8 + next;
  }
  return std::nullopt;
}

std::optional<ColourProfile> ReadEmbeddedProfile(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes;
  bool heif = false;
  {
    const MappedFile file(path);
    if (file.data() == nullptr) return std::nullopt;
    const uint8_t* d = file.data();
    const size_t n = file.size();
    // Four bytes choose the parser, which then checks the full signature; a damaged one gives no
    // profile and is not tried as JPEG.
    if (n >= 8 && d[0] == 0x89 && std::memcmp(d + 1, "PNG", 3) == 0) {
      bytes = FindPngProfile(d, n);
    } else if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) {
      bytes = FindWebpProfile(d, n);
    } else if (n >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                          (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42))) {
      bytes = FindTiffProfile(d, n);
    } else if (LooksLikeHeif(d, n)) {
      heif = true;
    } else {
      // Taken without a signature test, because FindJpegProfile searches for a start marker that
      // may lie behind leading bytes.
      bytes = FindJpegProfile(d, n);
    }
  }
  // libheif reads the file itself, after the mapping is gone.
  if (heif) {
    std::vector<uint8_t> profile = HeifColourProfile(path);
    if (!profile.empty()) bytes = std::move(profile);
  }
  if (!bytes) return std::nullopt;
  // The bytes may still be refused here, which the caller cannot tell from a picture without a
  // profile.
  return ColourProfile::OpenFromMemory(bytes->data(), bytes->size());
}
