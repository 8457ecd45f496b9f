// Decoding a picture file: the decoder is chosen by the file's content.
#include "platform/codecs/codec_parts.h"

#include <QFile>

#include <cstring>
#include <filesystem>

using namespace codecs;

bool DecodePictureFile(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why) {
  out = DecodedPicture{};
  ConfigureImageCodecs();
  // Only regular files: opening a named pipe would wait for a writer, a device never ends.
  std::error_code ec;
  QFile file(QString::fromStdString(path));
  if (!std::filesystem::is_regular_file(path, ec) || !file.open(QIODevice::ReadOnly)) {
    SetWhy(why, "cannot open the file");
    return false;
  }
  char magic[6] = {};
  const qint64 got = file.peek(magic, sizeof magic);
  bool ok;
  if (got >= 2 && static_cast<uint8_t>(magic[0]) == 0xFF && static_cast<uint8_t>(magic[1]) == 0xD8) {
    file.close();
    ok = DecodeJpeg(path, sizeHint, out, why);
  } else if (got >= 6 && (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0)) {
    ok = DecodeGif(file, out, why);
  } else {
    ok = DecodeWithQt(file, out, why);
  }
  if (!ok) out = DecodedPicture{};
  return ok;
}
