// vellora-qtimage.so: decoding through Qt's image plugins (ICO, and the layouts our own decoders
// leave to Qt) and writing BMP, TIFF and WebP with them, so that Qt Gui and the plugins load only
// for such a file.
#include <QImageReader>

#include "platform/codecs/codec_module.h"

extern "C" __attribute__((visibility("default"))) const codecs::QtImageModule* vellora_qt_image_module() {
  static const codecs::QtImageModule table = [] {
    // Qt 6's default of 128 MB refuses ordinary camera files. Pictures within our own limit of
    // 1 GiB at 32 bits may pass through Qt at 64 bits per pixel (16-bit PNG and TIFF), hence
    // twice that.
    QImageReader::setAllocationLimit(static_cast<int>((2 * kMaxPixelBlockBytes) >> 20));
    return codecs::QtImageModule{codecs::kCodecModuleVersion, codecs::DecodeWithQtPlugin, codecs::EncodeWithQtPlugin};
  }();
  return &table;
}
