// The decoders whose libraries are loaded on first use (libheif and its codecs, libjxl with
// Highway, libtiff with its compressors, Qt Gui with its image plugins): each is built as a module of its own beside the face
// detector, exporting one table. The format table and the decoders call the loaded module's.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/codecs/codec_parts.h"

namespace codecs {

// Changes whenever the table or the types it passes change: a module from another build is
// refused rather than called.
constexpr uint32_t kCodecModuleVersion = 2;

// What a decoder module takes from the program that loads it: its thread team (thread_team.h).
struct ModuleHost {
  int (*teamFor)(int64_t work);
  void (*parallelRuns)(int first, int last, int grain, int64_t work, const std::function<void(int, int)>& body);
};
// In a module: the host its loops use from now on (module_host.cpp).
void UseModuleHost(const ModuleHost* host);

// A row's decoder; its profile and metadata readers where they need the module's library (null
// where the row reads them without it).
struct CodecModule {
  uint32_t version;
  DecodeOutcome (*decode)(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
  std::optional<std::vector<uint8_t>> (*profile)(const uint8_t* data, size_t size);
  PictureMetadata (*metadata)(const uint8_t* data, size_t size);
};

// vellora-qtimage.so: the files and layouts our own decoders leave to Qt's image plugins, and the
// formats Qt's plugins write.
struct QtImageModule {
  uint32_t version;
  bool (*decode)(const FormatRow& row, const uint8_t* data, size_t size, DecodedPicture& out, DecodeFailure* why);
  bool (*encode)(const FormatRow& row, const PixelBlock& block, bool alpha, QByteArray& bytes, std::string* why);
};

}  // namespace codecs

// The one symbol a codec module exports (Qt's exports VELLORA_QT_IMAGE_ENTRY).
#define VELLORA_CODEC_MODULE_ENTRY "vellora_codec_module"
#define VELLORA_QT_IMAGE_ENTRY "vellora_qt_image_module"
extern "C" {
using VelloraCodecModuleFn = const codecs::CodecModule* (*)(const codecs::ModuleHost* host);
using VelloraQtImageModuleFn = const codecs::QtImageModule* (*)();
}
