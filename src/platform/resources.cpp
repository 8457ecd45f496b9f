// Access to the resources embedded with Qt's resource system: bitmaps, ICC profiles, icons, help.
#include "platform/resources.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/language.h"

// The resources live in an object library; naming its initialiser here makes every program that
// uses this file link them in and register them before the first lookup.
static void EnsureResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(vellora_resources);
    return true;
  }();
  (void)registered;
}

namespace {

PixelBlockPtr DecodeResourceBitmap(int id) {
  EnsureResources();
  if (id < 0) return nullptr;
  QImage image(QStringLiteral(":/bitmaps/%1.png").arg(id));
  if (image.isNull()) return nullptr;
  const int width = image.width();
  const int height = image.height();
  // Grey resources are stored as greyscale PNGs; everything else is colour.
  const bool grey = image.format() == QImage::Format_Grayscale8;
  if (grey) {
    image = image.convertToFormat(QImage::Format_Grayscale8);
    PixelBlockPtr block = CreatePixelBlock(width, height, 8);
    if (!block) return nullptr;
    for (int i = 0; i < 256; ++i) block->palette[i] = uint32_t(i) * 0x010101u;
    for (int y = 0; y < height; ++y) std::memcpy(block->Row(y), image.constScanLine(y), size_t(width));
    return block;
  }
  image = image.convertToFormat(QImage::Format_RGB888);
  PixelBlockPtr block = CreatePixelBlock(width, height, 24);
  if (!block) return nullptr;
  for (int y = 0; y < height; ++y) {
    const uchar* in = image.constScanLine(y);
    uint8_t* out = block->Row(y);
    // Stored pixels are blue, green, red.
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return block;
}

}  // namespace

// Every engine (one per picture in vellora-batch) asks for the same few bitmaps: each is decoded
// once per process and kept read-only; callers get their own copy, a plain memory copy.
PixelBlockPtr LoadResourceBitmap(int id) {
  static std::mutex mutex;
  static std::map<int, PixelBlockPtr> decoded;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = decoded.find(id);
  if (found == decoded.end()) found = decoded.emplace(id, DecodeResourceBitmap(id)).first;
  const PixelBlock* kept = found->second.get();
  if (kept == nullptr) return nullptr;
  PixelBlockPtr copy = CreatePixelBlock(kept->width, kept->height, kept->bitsPerPixel);
  if (!copy) return nullptr;
  copy->palette = kept->palette;
  std::memcpy(copy->bits, kept->bits, kept->size);
  return copy;
}

std::vector<uint8_t> LoadResourceData(int id) {
  EnsureResources();
  if (id < 0) return {};
  QFile file(QStringLiteral(":/profiles/%1.icc").arg(id));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string ResourcePath(const std::string& name) {
  EnsureResources();
  QString path;
  if (name == "help") {
    // The page in the language the program speaks, the Japanese one when it has none.
    path = QStringLiteral(":/help/index_%1.html").arg(QString::fromStdString(InstalledLanguage()));
    if (!QFile::exists(path)) path = QStringLiteral(":/help/index.html");
  } else {
    bool numeric = false;
    const int id = QString::fromStdString(name).toInt(&numeric);
    if (!numeric || id < 0) return {};
    path = QStringLiteral(":/icons/%1.png").arg(id);
  }
  if (!QFile::exists(path)) return {};
  return path.toStdString();
}
