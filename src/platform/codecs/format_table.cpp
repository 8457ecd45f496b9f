// The format registry's rows and the process-wide limits of the codec service.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/lazy_codecs.h"
#include "platform/embedded_icc.h"

#include <cstring>


namespace codecs {

namespace {

bool IsBmp(const uint8_t* h, size_t n) { return n >= 2 && h[0] == 'B' && h[1] == 'M'; }
bool IsJpeg(const uint8_t* h, size_t n) { return n >= 2 && h[0] == 0xFF && h[1] == 0xD8; }
bool IsGif(const uint8_t* h, size_t n) {
  return n >= 6 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0);
}
// Classic TIFF (42) and BigTIFF (43), in either byte order.
bool IsTiff(const uint8_t* h, size_t n) {
  if (n < 8) return false;
  if (h[0] == 'I' && h[1] == 'I') return (h[2] == 42 || h[2] == 43) && h[3] == 0;
  if (h[0] == 'M' && h[1] == 'M') return h[2] == 0 && (h[3] == 42 || h[3] == 43);
  return false;
}
bool IsPng(const uint8_t* h, size_t n) { return n >= 8 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0; }
// An icon directory: reserved 0, type 1, at least one image.
bool IsIco(const uint8_t* h, size_t n) {
  return n >= 6 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0 && (h[4] | h[5]) != 0;
}
bool IsWebp(const uint8_t* h, size_t n) {
  return n >= 16 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0;
}

// The brands of an ISO base media file's leading ftyp box: its major brand and the compatible
// ones, as far as the bytes reach.
template <typename F>
bool AnyBrand(const uint8_t* h, size_t n, F&& wanted) {
  if (n < 16 || std::memcmp(h + 4, "ftyp", 4) != 0) return false;
  const size_t box = (size_t{h[0]} << 24) | (size_t{h[1]} << 16) | (size_t{h[2]} << 8) | h[3];
  if (box < 16) return false;
  const size_t end = std::min(box, n);
  if (wanted(h + 8)) return true;
  for (size_t at = 16; at + 4 <= end; at += 4)
    if (wanted(h + at)) return true;
  return false;
}
bool BrandIn(const uint8_t* brand, std::initializer_list<const char*> brands) {
  for (const char* b : brands)
    if (std::memcmp(brand, b, 4) == 0) return true;
  return false;
}
// AV1 pictures and sequences.
bool IsAvif(const uint8_t* h, size_t n) {
  return AnyBrand(h, n, [](const uint8_t* b) { return BrandIn(b, {"avif", "avis"}); });
}
// Every other HEIF file: HEVC stills, grids, bursts, sequences and the generic image brands
// (mif1, msf1, miaf) whatever codec they hold; libheif tells at decoding whether it can.
bool IsHeif(const uint8_t* h, size_t n) {
  if (IsAvif(h, n)) return false;
  return AnyBrand(h, n, [](const uint8_t* b) {
    return BrandIn(b, {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "mif2", "msf1", "miaf"});
  });
}

// A bare JPEG XL codestream or its ISO container.
bool IsJxl(const uint8_t* h, size_t n) {
  static const uint8_t kContainer[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  return (n >= 2 && h[0] == 0xFF && h[1] == 0x0A) || (n >= 12 && std::memcmp(h, kContainer, 12) == 0);
}

// The one table of formats, in the order the service lists them.
constexpr FormatRow kFormats[] = {
    {ImageFormat::BMP, "BMP", "*.BMP;*.DIB;*.RLE", "bmp", "bmp", "bmp", true, IsBmp, BoundBmp, DecodeBmp, nullptr,
     nullptr, BmpLayout},
    {ImageFormat::JPEG, "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF", "jpeg", nullptr, nullptr, true, IsJpeg, nullptr,
     DecodeJpeg, FindJpegProfile, Exiv2Metadata, nullptr},
    {ImageFormat::GIF, "GIF", "*.GIF", "gif", nullptr, nullptr, true, IsGif, BoundGif, DecodeGif, nullptr, nullptr,
     nullptr},
    {ImageFormat::TIFF, "TIFF", "*.TIF;*.TIFF", "tiff", "tiff", "tiff", true, IsTiff, BoundTiff, LazyDecodeTiff,
     FindTiffProfile, Exiv2Metadata, TiffLayout},
    {ImageFormat::PNG, "PNG", "*.PNG", "png", "png", "png", true, IsPng, BoundPng, DecodePng, FindPngProfile,
     Exiv2Metadata, PngLayout},
    {ImageFormat::ICO, "ICO", "*.ICO", "ico", "ico", nullptr, false, IsIco, nullptr, nullptr, nullptr, nullptr,
     IcoLayout},
    {ImageFormat::WEBP, "WEBP", "*.WEBP", "webp", "webp", "webp", true, IsWebp, BoundWebp, DecodeWebp,
     FindWebpProfile, Exiv2Metadata, nullptr},
    {ImageFormat::HEIF, "HEIF", "*.HEIC;*.HEIF", "heif", nullptr, nullptr, false, IsHeif, BoundHeif, LazyDecodeHeif,
     LazyHeifProfile, LazyHeifMetadata, nullptr},
    {ImageFormat::AVIF, "AVIF", "*.AVIF", "avif", nullptr, nullptr, false, IsAvif, BoundHeif, LazyDecodeHeif,
     LazyHeifProfile, LazyHeifMetadata, nullptr},
    {ImageFormat::JXL, "JPEG XL", "*.JXL", "jxl", nullptr, nullptr, false, IsJxl, nullptr, LazyDecodeJxl,
     LazyJxlProfile, LazyJxlMetadata, nullptr},
};

}  // namespace

std::span<const FormatRow> FormatRows() { return kFormats; }

const FormatRow* RowForContent(const uint8_t* head, size_t n) {
  if (!head) return nullptr;
  n = std::min(n, kSignatureBytes);
  for (const FormatRow& row : kFormats)
    if (row.signature(head, n)) return &row;
  return nullptr;
}

const FormatRow* RowForCodec(const std::string& codecId) {
  for (const FormatRow& e : kFormats)
    if (codecId == e.codecId) return &e;
  return nullptr;
}

}  // namespace codecs

