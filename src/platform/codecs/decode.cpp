// Decoding a picture file: the decoder is chosen by the file's content.
#include "platform/codecs/codec_parts.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace codecs {

bool OpenByBytes(const std::string& path, QFile& file) {
  // Without waiting: a named pipe opened for reading would wait for a writer forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  // Only regular files: a pipe, a device or a socket is no picture and may never end.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return false;
  }
  if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}

}  // namespace codecs

using namespace codecs;

bool DecodePictureFile(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why) {
  out = DecodedPicture{};
  ConfigureImageCodecs();
  // Only regular files: opening a named pipe would wait for a writer, a device never ends.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    SetWhy(why, "cannot open the file");
    return false;
  }
  QFile file;
  if (!OpenByBytes(path, file)) {
    SetWhy(why, "cannot open the file");
    return false;
  }
  PictureHeader header;
  if (!CheckDeclaredSize(file, header, why)) return false;
  bool ok = false;
  DecodeOutcome outcome = DecodeOutcome::NotMine;
  switch (header.format) {
    case ImageFormat::JPEG:
      file.close();
      ok = DecodeJpeg(path, sizeHint, out, why);
      break;
    case ImageFormat::GIF:
      ok = DecodeGif(file, sizeHint, out, why);
      break;
    case ImageFormat::PNG:
      ok = DecodePng(path, sizeHint, out, why);
      break;
    case ImageFormat::TIFF:
    case ImageFormat::BMP:
    case ImageFormat::WEBP:
      outcome = header.format == ImageFormat::TIFF ? DecodeTiff(path, sizeHint, out, why)
                : header.format == ImageFormat::BMP ? DecodeBmp(path, sizeHint, out, why)
                                                    : DecodeWebp(file, sizeHint, out, why);
      if (outcome == DecodeOutcome::NotMine) {
        out = DecodedPicture{};
        ok = DecodeWithQt(file, out, why);
      } else {
        ok = outcome == DecodeOutcome::Done;
      }
      break;
    default: {
      uint8_t magic[32] = {};
      const qint64 got = file.peek(reinterpret_cast<char*>(magic), sizeof magic);
      if (got > 0 && LooksLikeHeif(magic, static_cast<size_t>(got))) {
        file.close();
        ok = DecodeHeif(path, sizeHint, out, why);
      } else {
        ok = DecodeWithQt(file, out, why);
      }
      break;
    }
  }
  if (!ok) out = DecodedPicture{};
  return ok;
}
