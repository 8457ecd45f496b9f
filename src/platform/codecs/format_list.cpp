// The lists of formats the service reads and writes: the format table's rows whose decoders and
// encoders are there, Qt's plugins asked for the rows that need them.
#include "platform/codecs/codec_parts.h"

#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include "base/text_util.h"

namespace codecs {

namespace {

bool QtReads(const char* name) {
  return QImageReader::supportedImageFormats().contains(QByteArray(name));
}
bool QtWrites(const char* name) {
  return QImageWriter::supportedImageFormats().contains(QByteArray(name));
}

CodecDescriptor Describe(const FormatRow& e) {
  return CodecDescriptor{e.format, e.description, e.patterns, e.codecId};
}

}  // namespace

}  // namespace codecs

using namespace codecs;

const std::vector<CodecDescriptor>& ImageDecoders() {
  static const std::vector<CodecDescriptor> list = [] {
    std::vector<CodecDescriptor> v;
    for (const FormatRow& e : FormatRows())
      if (!e.qtRead || QtReads(e.qtRead)) v.push_back(Describe(e));
    return v;
  }();
  return list;
}

const std::vector<CodecDescriptor>& ImageEncoders() {
  static const std::vector<CodecDescriptor> list = [] {
    std::vector<CodecDescriptor> v;
    for (const FormatRow& e : FormatRows())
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
