// What the codec files share: the format table's entries, small helpers on pixel blocks, libjpeg's
// error handling, and each format's decoder and encoder as the service's entry points call them.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/codecs.h"
#include "platform/metadata.h"
#include "platform/pixel_block.h"

class QByteArray;
class QFile;
class QImage;

namespace codecs {

struct FormatEntry {
  ImageFormat format;
  const char* description;
  const char* patterns;
  const char* codecId;
  const char* qtRead;   // Qt plugin that must be present to list the decoder; null = our own decoder
  const char* qtWrite;  // Qt plugin that writes the format; null = our own encoder or none
  bool writable;
};

// The table's entry for an encoder id; null when there is none.
const FormatEntry* EntryFor(const std::string& codecId);

inline void SetWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// Bottom-up block as the raster images keep them.
inline PixelBlockPtr NewBlock(int width, int height, int bits) { return CreatePixelBlock(width, height, bits); }

inline void SetGreyPalette(PixelBlock& b) {
  for (uint32_t i = 0; i < 256; ++i) b.palette[i] = (i << 16) | (i << 8) | i;
}

inline int BytesPerPixel(const PixelBlock& b) { return b.bitsPerPixel / 8; }

// The picture turned by an EXIF orientation (2-8); blocks of 8, 24 or 32 bits. Null when memory
// is lacking; the source is unchanged.
PixelBlockPtr Orient(const PixelBlock& src, int orientation);

// The orientation (1-8) stored in an EXIF APP1 segment's data; 1 when absent or unreadable.
int ExifOrientation(const uint8_t* data, size_t size);

// libjpeg errors jump back to the caller's setjmp; warnings are counted, not shown.
struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  int dataMissing = 0;  // warnings that say part of the picture's data is missing or unreadable
};

inline void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Damaged data gives warnings; the decoder goes on with what it has, like every viewer, and the
// warnings that mean lost picture data are counted. Traces (level >= 0) are ignored.
inline void JpegSilent(j_common_ptr) {}
inline void JpegCountWarning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ++cinfo->err->num_warnings;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:         // the file ends before the picture
    case JWRN_HIT_MARKER:       // a data segment ends early
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:      // a restart marker lost: rows skipped
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
      ++reinterpret_cast<JpegError*>(cinfo->err)->dataMissing;
      break;
    default:  // unknown revisions, transforms or profiles: the pixels are whole
      break;
  }
}

// JPEG through libjpeg-turbo, reduced by DCT scaling for a size hint, turned upright.
bool DecodeJpeg(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why);
// The primary image of a HEIF or AVIF file, upright by its container's transformations, 24-bit or
// 32-bit with alpha, deeper samples reduced to 8 bits, reduced for sizeHint as it is copied.
bool DecodeHeif(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why);
// The TIFF-structured EXIF data of a HEIF or AVIF file's primary image (without the leading
// offset word); empty when there is none.
std::vector<uint8_t> HeifExifBlock(const std::string& path);
// The largest colour profile or EXIF block read from a HEIF or AVIF file.
constexpr size_t kMaxHeifMetadataBytes = size_t(4) << 20;
// Judges a HEIF or AVIF file by its boxes before libheif reads it (see heif_bounds.cpp): false
// with a reason for a declared picture its coded data cannot fill, a grid or overlay that is not
// sound, references to undescribed items, oversized property boxes. Sets the header's shown size.
bool CheckHeifBounds(QFile& file, uint64_t fileSize, PictureHeader& header, std::string* why);
// The same for the file at path.
bool CheckHeifFile(const std::string& path, std::string* why);
// The first frame of a GIF on its logical screen, indexed with its own palette.
bool DecodeGif(QFile& file, int sizeHint, DecodedPicture& out, std::string* why);

// Opens the file for reading by its bytes: a name that is not valid text in the file system's
// encoding has no faithful Qt text, yet it names a file all the same.
bool OpenByBytes(const std::string& path, QFile& file);
// The declared size of the picture in file (any format), refused with a reason when the file's
// data could not possibly fill it. Leaves the file at its start.
bool CheckDeclaredSize(QFile& file, PictureHeader& header, std::string* why);

// The streaming decoders reduce for the size hint while they read. NotMine hands a layout they
// leave alone to the Qt decoder.
enum class DecodeOutcome { Done, Failed, NotMine };
bool DecodePng(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why);
DecodeOutcome DecodeTiff(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why);
DecodeOutcome DecodeBmp(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why);
DecodeOutcome DecodeWebp(QFile& file, int sizeHint, DecodedPicture& out, std::string* why);

// What a file stores, read from its header, to keep its depth where Qt widens it.
struct StoredLayout {
  int bits = 0;          // bits per pixel as stored; 0 unknown
  bool truncated = false;  // an uncompressed BMP whose file ends before its last row
  bool rgb555 = false;   // 16-bit 5-5-5
  // A palette TIFF, which Qt hands over as RGB: its colour map (0x00RRGGBB, 2^bits entries).
  std::vector<uint32_t> tiffColourMap;
};
StoredLayout ProbeLayout(QFile& file);

// Every other listed format through Qt's plugins.
bool DecodeWithQt(QFile& file, DecodedPicture& out, std::string* why);

// The block as a top-down QImage Qt's writers accept; alpha only when asked for.
QImage ImageFromBlock(const PixelBlock& b, bool alpha);
bool EncodeJpeg(const PixelBlock& block, QByteArray& bytes, std::string* why);
bool EncodeGifBytes(const PixelBlock& block, bool alpha, std::vector<uint8_t>& bytes, std::string* why);

// Writes bytes to a nameless file in path's folder and gives it path's name once every byte is on
// disk; where the file system has no nameless files (or nameless is false), through a short
// temporary name renamed over path. No name but path's ever holds a partial file beyond the
// registered temporary one (see RemovePendingTemporaryFiles); any failure leaves an existing file
// at path untouched and sets why to the reason (the system's error text, such as "No space left
// on device").
bool WriteFileAtomically(const std::string& path, const char* data, size_t size, std::string* why,
                         bool nameless = true);

struct PendingName;
// While alive, the name (at most 15 characters) in the open folder is one that
// RemovePendingTemporaryFiles removes: create it after this, remove or rename it before the end.
class PendingTemporaryName {
 public:
  PendingTemporaryName(int folder, const char* name);
  ~PendingTemporaryName();
  PendingTemporaryName(const PendingTemporaryName&) = delete;
  PendingTemporaryName& operator=(const PendingTemporaryName&) = delete;

 private:
  PendingName* slot_ = nullptr;
};

// Writes the kept EXIF fields into encoded bytes of the format (JPEG, TIFF, PNG, WebP; other
// formats and sources without fields are left as they are), with Orientation 1 and no thumbnail.
bool EmbedMetadata(ImageFormat format, const OutputMetadata& metadata, QByteArray& bytes, std::string* why);
// Sets the file's modification time to the date taken; false without a valid date.
bool SetModificationTime(const std::string& path, const PictureMetadata& metadata);

}  // namespace codecs
