// The format registry: one row per picture format the service reads, saying how its files are
// recognised, how large a picture their data can hold, which decoder reads them and where their
// colour profile and metadata live. Dispatch, the size check, the header probe, the profile and
// metadata readers and the list of readable files all ask it; nothing else tests signatures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/codecs.h"

namespace codecs {

// A decoder's failure: its kind and, in the decoder's own words, what went wrong.
struct DecodeFailure {
  DecodeError kind = DecodeError::Damaged;
  std::string detail;
};

// The streaming decoders reduce for the size hint while they read. NotMine hands a layout they
// leave alone to the Qt plugin of the row.
enum class DecodeOutcome { Done, Failed, NotMine };

// What a file stores, read from its header, to keep its depth where Qt widens it.
struct StoredLayout {
  int bits = 0;            // bits per pixel as stored; 0 unknown
  bool truncated = false;  // an uncompressed BMP whose file ends before its last row
  bool rgb555 = false;     // 16-bit 5-5-5
  // A palette TIFF, which Qt hands over as RGB: its colour map (0x00RRGGBB, 2^bits entries).
  std::vector<uint32_t> tiffColourMap;
};

// How many leading bytes the signature tests look at, at most.
constexpr size_t kSignatureBytes = 64;

struct FormatRow {
  ImageFormat format;
  const char* description;
  const char* patterns;  // "*.JPG;*.JPEG": "*." and the extension in capitals, ";"-separated
  const char* codecId;
  const char* qtRead;   // Qt plugin that decodes what the own decoder leaves (and must be present
                        // to list a format without one); null: no Qt plugin is used
  const char* qtWrite;  // Qt plugin that writes the format; null = our own encoder or none
  bool writable;
  // Whether the first bytes of a file (n of them, up to kSignatureBytes) are of this format.
  bool (*signature)(const uint8_t* head, size_t n);
  // The declared size of the picture in the whole file, into header (format already set); false
  // when it is larger than allowed or than the file's data could possibly fill. Null: the
  // decoder alone judges.
  bool (*bound)(const uint8_t* data, size_t size, PictureHeader& header, DecodeFailure* why);
  // The own decoder; null: the Qt plugin qtRead decodes every file.
  DecodeOutcome (*decode)(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
  // The embedded ICC profile's bytes; null: the format has no profile container.
  std::optional<std::vector<uint8_t>> (*profile)(const uint8_t* data, size_t size);
  // The metadata kept in saved files; null: the format carries none we read.
  PictureMetadata (*metadata)(const uint8_t* data, size_t size);
  // The stored depth and colour map, where Qt widens them; null: what Qt reports is kept.
  StoredLayout (*layout)(const uint8_t* data, size_t size);
};

// Every row, in the order the service lists the formats.
std::span<const FormatRow> FormatRows();
// The row whose signature the bytes carry; null when none does.
const FormatRow* RowForContent(const uint8_t* head, size_t n);
// The row of an encoder or decoder id; null when there is none.
const FormatRow* RowForCodec(const std::string& codecId);

// A picture file's bytes, taken with one open: read whole into memory, or mapped read-only when
// it is too large to copy. Only regular files are opened (a pipe would wait for a writer).
class FileBytes {
 public:
  // Files up to this size are read into memory; larger ones are mapped.
  static constexpr size_t kReadWholeLimit = size_t(256) << 20;
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  // The first `limit` bytes of the file at path (all of them by default). False when the file
  // cannot be opened or read, or is not a regular file.
  bool Read(const std::string& path, size_t limit = SIZE_MAX);
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint64_t fileSize() const { return fileSize_; }  // the whole file's, even when fewer were read

 private:
  std::unique_ptr<uint8_t[]> owned_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  uint64_t fileSize_ = 0;
  bool mapped_ = false;
};

}  // namespace codecs
