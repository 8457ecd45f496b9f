// The lists of formats the service reads and writes: the format table's rows whose decoders and
// encoders are there, Qt's plugins looked for where the rows need them.
#include "platform/codecs/codec_parts.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSet>
#include <QString>

#include "base/text_util.h"

namespace codecs {

namespace {

// Qt's image formats, known without loading Qt Gui or any plugin: the handlers built into Qt Gui
// and the keys that the image plugins in Qt's library paths declare in their metadata, which
// QPluginLoader reads from the file. Every plugin of the formats the rows name (TIFF, WebP, ICO)
// reads and writes them.
bool QtHandles(const char* name) {
  static const QSet<QByteArray> formats = [] {
    QSet<QByteArray> keys{"bmp", "pbm", "pgm", "png", "ppm", "xbm", "xpm"};
    for (const QString& folder : QCoreApplication::libraryPaths()) {
      const QDir plugins(folder + QStringLiteral("/imageformats"));
      for (const QString& file : plugins.entryList(QDir::Files)) {
        const QJsonObject meta = QPluginLoader(plugins.absoluteFilePath(file)).metaData();
        if (meta.value(QStringLiteral("IID")).toString() != QStringLiteral("org.qt-project.Qt.QImageIOHandlerFactoryInterface"))
          continue;
        for (const QJsonValue key : meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray())
          keys.insert(key.toString().toLatin1());
      }
    }
    return keys;
  }();
  return formats.contains(QByteArray(name));
}
bool QtReads(const char* name) { return QtHandles(name); }
bool QtWrites(const char* name) { return QtHandles(name); }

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
