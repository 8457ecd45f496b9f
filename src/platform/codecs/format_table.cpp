// The one table of formats the codec service reads and writes, and its process-wide limits.
#include "platform/codecs/codec_parts.h"

#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <mutex>

#include "base/text_util.h"

namespace codecs {

namespace {

// The one table of formats, in the order the service lists them.
constexpr FormatEntry kFormats[] = {
    {ImageFormat::BMP, "BMP", "*.BMP;*.DIB;*.RLE", "bmp", "bmp", "bmp", true},
    {ImageFormat::JPEG, "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF", "jpeg", nullptr, nullptr, true},
    {ImageFormat::GIF, "GIF", "*.GIF", "gif", nullptr, nullptr, true},
    {ImageFormat::TIFF, "TIFF", "*.TIF;*.TIFF", "tiff", "tiff", "tiff", true},
    {ImageFormat::PNG, "PNG", "*.PNG", "png", "png", "png", true},
    {ImageFormat::ICO, "ICO", "*.ICO", "ico", "ico", nullptr, false},
    {ImageFormat::WEBP, "WEBP", "*.WEBP", "webp", "webp", "webp", true},
    {ImageFormat::HEIF, "HEIF", "*.HEIC;*.HEIF", "heif", nullptr, nullptr, false},
    {ImageFormat::AVIF, "AVIF", "*.AVIF", "avif", nullptr, nullptr, false},
};

bool QtReads(const char* name) {
  return QImageReader::supportedImageFormats().contains(QByteArray(name));
}
bool QtWrites(const char* name) {
  return QImageWriter::supportedImageFormats().contains(QByteArray(name));
}

CodecDescriptor Describe(const FormatEntry& e) {
  return CodecDescriptor{e.format, e.description, e.patterns, e.codecId};
}

}  // namespace

const FormatEntry* EntryFor(const std::string& codecId) {
  for (const FormatEntry& e : kFormats)
    if (codecId == e.codecId) return &e;
  return nullptr;
}

}  // namespace codecs

using namespace codecs;

bool PictureSizeAllowed(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  const int64_t rowBytes = width * 4;
  return static_cast<uint64_t>(rowBytes * height) <= kMaxPixelBlockBytes;
}

void ConfigureImageCodecs() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Qt 6's default of 128 MB refuses ordinary camera files. Pictures within our own limit of
    // 1 GiB at 32 bits may pass through Qt at 64 bits per pixel (16-bit PNG and TIFF), hence
    // twice that.
    QImageReader::setAllocationLimit(static_cast<int>((2 * kMaxPixelBlockBytes) >> 20));
  });
}

const std::vector<CodecDescriptor>& ImageDecoders() {
  static const std::vector<CodecDescriptor> list = [] {
    std::vector<CodecDescriptor> v;
    for (const codecs::FormatEntry& e : kFormats)
      if (!e.qtRead || QtReads(e.qtRead)) v.push_back(Describe(e));
    return v;
  }();
  return list;
}

const std::vector<CodecDescriptor>& ImageEncoders() {
  static const std::vector<CodecDescriptor> list = [] {
    std::vector<CodecDescriptor> v;
    for (const codecs::FormatEntry& e : kFormats)
      if (e.writable && (!e.qtWrite || QtWrites(e.qtWrite))) v.push_back(Describe(e));
    return v;
  }();
  return list;
}

const CodecDescriptor* EncoderForExtension(const std::string& ext) {
  if (ext.empty()) return nullptr;
  for (const CodecDescriptor& encoder : ImageEncoders()) {
    size_t start = 0;
    while (start <= encoder.patterns.size()) {
      size_t end = encoder.patterns.find(';', start);
      if (end == std::string::npos) end = encoder.patterns.size();
      const std::string pattern = encoder.patterns.substr(start, end - start);
      const size_t dot = pattern.find_last_of('.');
      if (dot != std::string::npos && EqualsNoCase(pattern.substr(dot), ext)) return &encoder;
      start = end + 1;
    }
  }
  return nullptr;
}
