// Access to the resources embedded with Qt's resource system: bitmaps, ICC profiles, icons, help.
#include "platform/resources.h"

#include <QFile>
#include <QString>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/codecs/codec_parts.h"
#include "platform/language.h"
#include "platform/surface.h"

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

bool IdentityGrey(const PixelBlock& b) {
  for (uint32_t i = 0; i < 256; ++i)
    if (b.palette[i] != i * 0x010101u) return false;
  return true;
}

// Through the program's own PNG decoder (Qt Gui is not loaded for a bitmap).
PixelBlockPtr DecodeResourceBitmap(int id) {
  EnsureResources();
  if (id < 0) return nullptr;
  QFile file(QStringLiteral(":/bitmaps/%1.png").arg(id));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  DecodedPicture picture;
  codecs::DecodeFailure failure;
  const auto outcome = codecs::DecodePng(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                         static_cast<size_t>(bytes.size()), 0, picture, &failure);
  if (outcome != codecs::DecodeOutcome::Done || !picture.block) return nullptr;
  PixelBlockPtr block = std::move(picture.block);
  // Grey resources are stored as 8-bit greyscale PNGs; everything else is colour.
  if ((block->bitsPerPixel == 8 && IdentityGrey(*block)) || block->bitsPerPixel == 24) return block;
  PixelBlockPtr colour = CreatePixelBlock(block->width, block->AbsHeight(), 24);
  if (!colour || !BlitBlock(*block, *colour)) return nullptr;
  return colour;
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
