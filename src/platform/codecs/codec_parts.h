// What the codec files share: the format table's entries, small helpers on pixel blocks, libjpeg's
// error handling, and each format's decoder and encoder as the service's entry points call them.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/codecs.h"
#include "platform/codecs/format_registry.h"
#include "platform/metadata.h"
#include "platform/pixel_block.h"

class QByteArray;
class QFile;
class QImage;

namespace codecs {

inline void SetWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}
// A decoder's failure: damaged data unless the kind says otherwise.
inline void SetWhy(DecodeFailure* why, const std::string& text) {
  if (why) *why = DecodeFailure{DecodeError::Damaged, text};
}
inline void SetWhy(DecodeFailure* why, DecodeError kind, const std::string& text) {
  if (why) *why = DecodeFailure{kind, text};
}
// The picture is larger than the program takes, or than the memory there is for it.
inline void TooLarge(DecodeFailure* why, const char* text = "picture too large") {
  SetWhy(why, DecodeError::TooLarge, text);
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

// The decoders of the registry's rows, each reading a whole file's bytes [data, data + size).
// JPEG through libjpeg-turbo, reduced by DCT scaling for a size hint, turned upright.
DecodeOutcome DecodeJpeg(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
// DecodeJpeg, with the rows of a copy above the working size fitAbove (FitsAbove) streamed
// through the stretch to that copy's size while they are decoded (out.fitted), or to the region
// the planner answers (out.cropped) when the picture needs no turn.
DecodeOutcome DecodeJpegFitted(const uint8_t* data, size_t size, int sizeHint, int fitAbove, DecodedPicture& out,
                               DecodeFailure* why, const RegionPlanner* planner = nullptr);
// The primary image of a HEIF or AVIF file (the first of a sequence or burst), upright by its
// container's transformations, 24-bit or 32-bit with alpha, deeper samples reduced to 8 bits,
// reduced for sizeHint as it is copied.
DecodeOutcome DecodeHeif(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
// JPEG XL through libjxl: the first frame upright by its orientation, 24-bit or 32-bit with alpha.
DecodeOutcome DecodeJxl(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
// The first frame of a GIF on its logical screen, indexed with its own palette.
DecodeOutcome DecodeGif(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
DecodeOutcome DecodePng(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
DecodeOutcome DecodeTiff(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
DecodeOutcome DecodeBmp(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
DecodeOutcome DecodeWebp(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
// A file of the row through its Qt plugin, kept at its stored depth where the row's layout probe
// tells it.
// Qt Gui and its plugins are loaded only for these files: the call goes to the module
// vellora-qtimage.so (codec_module.h), whose DecodeWithQtPlugin reads them.
bool DecodeWithQt(const FormatRow& row, const uint8_t* data, size_t size, DecodedPicture& out, DecodeFailure* why);
bool DecodeWithQtPlugin(const FormatRow& row, const uint8_t* data, size_t size, DecodedPicture& out, DecodeFailure* why);

// The size bounds of the rows (see FormatRow::bound).
bool BoundGif(const uint8_t* data, size_t size, PictureHeader& header, DecodeFailure* why);
bool BoundPng(const uint8_t* data, size_t size, PictureHeader& header, DecodeFailure* why);
bool BoundBmp(const uint8_t* data, size_t size, PictureHeader& header, DecodeFailure* why);
bool BoundWebp(const uint8_t* data, size_t size, PictureHeader& header, DecodeFailure* why);
bool BoundTiff(const uint8_t* data, size_t size, PictureHeader& header, DecodeFailure* why);

// The header probes of the rows Qt decodes (see FormatRow::layout).
StoredLayout BmpLayout(const uint8_t* data, size_t size);
StoredLayout PngLayout(const uint8_t* data, size_t size);
StoredLayout TiffLayout(const uint8_t* data, size_t size);
StoredLayout IcoLayout(const uint8_t* data, size_t size);

// The profile readers of the rows (see FormatRow::profile), declared in platform/embedded_icc.h
// for JPEG, TIFF, PNG and WebP; HEIF and AVIF keep theirs in libheif.
std::optional<std::vector<uint8_t>> HeifProfile(const uint8_t* data, size_t size);
// JPEG XL: its ICC profile, or one libjxl makes from its colour encoding (none for sRGB).
std::optional<std::vector<uint8_t>> JxlProfile(const uint8_t* data, size_t size);

// The metadata readers of the rows: exiv2 on the container, libheif's Exif item.
PictureMetadata Exiv2Metadata(const uint8_t* data, size_t size);
PictureMetadata HeifMetadata(const uint8_t* data, size_t size);
PictureMetadata JxlMetadata(const uint8_t* data, size_t size);
// The TIFF-structured EXIF data of a HEIF or AVIF file's primary image (without the leading
// offset word); empty when there is none.
std::vector<uint8_t> HeifExifBlock(const uint8_t* data, size_t size);
// The metadata of a TIFF-structured EXIF block (as HEIF and JPEG XL keep it).
PictureMetadata MetadataFromExifBlock(const uint8_t* data, size_t size);
// The metadata m with what an XMP packet adds where m says nothing (date taken, position).
PictureMetadata MetadataFromXmpPacket(const std::string& packet, PictureMetadata m);
// The largest colour profile or EXIF block read from a HEIF or AVIF file.
constexpr size_t kMaxHeifMetadataBytes = size_t(4) << 20;
// Judges a HEIF or AVIF file by its boxes before libheif reads it (see heif_bounds.cpp): false
// with a reason for a declared picture its coded data cannot fill, a grid or overlay that is not
// sound, references to undescribed items, oversized property boxes. Sets the header's shown size.
// The row's size bound; also asked before libheif reads a file for its profile or metadata.
bool BoundHeif(const uint8_t* data, size_t size, PictureHeader& header, DecodeFailure* why);

// The coded data of a primary image that is one HEVC image or a grid of HEVC tiles of one
// configuration, not cropped: all a decoder of its own needs.
struct HevcCoded {
  std::vector<uint8_t> config;  // the hvcC payload every tile shares
  int width = 0, height = 0;    // the picture (a grid's canvas), before its turns
  // The container's turns, in their order: 0-3 quarter turns anticlockwise (irot), or 4 + the
  // mirror's axis (imir), read as libheif reads it: 4 exchanges top and bottom, 5 left and right.
  std::vector<int> turns;
  int columns = 1, rows = 1;
  int tileWidth = 0, tileHeight = 0;
  // Each tile's coded bytes, row by row of tiles, as (offset, length) ranges of the file.
  std::vector<std::vector<std::pair<size_t, size_t>>> tiles;
};
// False when the file is not of that plain kind (libheif decodes it then) or is not sound.
bool PlainHevcOf(const uint8_t* data, size_t size, HevcCoded& out);

// The block as a top-down QImage Qt's writers accept; alpha only when asked for.
QImage ImageFromBlock(const PixelBlock& b, bool alpha);
// The block written by the row's Qt plugin into bytes; the call goes to vellora-qtimage.so, whose
// EncodeWithQtPlugin writes it.
bool EncodeWithQt(const FormatRow& row, const PixelBlock& block, bool alpha, QByteArray& bytes, std::string* why);
bool EncodeWithQtPlugin(const FormatRow& row, const PixelBlock& block, bool alpha, QByteArray& bytes, std::string* why);
bool EncodeJpeg(const PixelBlock& block, QByteArray& bytes, std::string* why);
// RGB, RGBA (alpha and 32 bits) or indexed colour (blocks of 8, 4 or 1 bits, through their palette;
// 4-bit blocks are written with 8-bit indices).
bool EncodePng(const PixelBlock& block, bool alpha, QByteArray& bytes, std::string* why);
bool EncodeGifBytes(const PixelBlock& block, bool alpha, std::vector<uint8_t>& bytes, std::string* why);

// Writes bytes to a nameless file in path's folder and gives it path's name once every byte is on
// disk; where the file system has no nameless files (or nameless is false), through a short
// temporary name renamed over path. No name but path's ever holds a partial file beyond the
// registered temporary one (see RemovePendingTemporaryFiles); any failure leaves an existing file
// at path untouched and sets why to the reason (the system's error text, such as "No space left
// on device").
bool WriteFileAtomically(const std::string& path, const char* data, size_t size, std::string* why,
                         bool nameless = true);
// The same into a place (see WritePlace); finish, if given, is called on the complete file's
// descriptor before it gets its name (to set its times).
bool WriteAtomically(WritePlace& place, const char* data, size_t size, std::string* why,
                     const std::function<void(int)>& finish = {});

struct PendingName;
// While alive, the name (at most 23 characters) in the open folder is one that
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

// The encoded bytes [data, data + size) of the format with the kept EXIF fields written in
// (JPEG, TIFF, PNG, WebP), with Orientation 1 and no thumbnail, into tagged; tagged stays empty
// where the bytes stay as they are (other formats, sources without fields).
bool EmbedMetadata(ImageFormat format, const OutputMetadata& metadata, const uint8_t* data, size_t size,
                   std::vector<uint8_t>& tagged, std::string* why);
// Sets the file's modification time to the date taken; false without a valid date.
bool SetModificationTime(const std::string& path, const PictureMetadata& metadata);
bool SetModificationTime(int fd, const PictureMetadata& metadata);

}  // namespace codecs
