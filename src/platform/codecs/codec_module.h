// The decoders whose libraries are loaded on first use (libheif and its codecs, libjxl with
// Highway, Qt Gui with its image plugins): each is built as a module of its own beside the face
// detector, exporting one table. The format table and the decoders call the loaded module's.
#pragma once

#include <cstdint>

#include "platform/codecs/codec_parts.h"

namespace codecs {

// Changes whenever the table or the types it passes change: a module from another build is
// refused rather than called.
constexpr uint32_t kCodecModuleVersion = 1;

struct CodecModule {
  uint32_t version;
  DecodeOutcome (*decode)(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
  std::optional<std::vector<uint8_t>> (*profile)(const uint8_t* data, size_t size);
  PictureMetadata (*metadata)(const uint8_t* data, size_t size);
};

// vellora-qtread.so: the files and layouts our own decoders leave to Qt's image plugins.
struct QtReadModule {
  uint32_t version;
  bool (*decode)(const FormatRow& row, const uint8_t* data, size_t size, DecodedPicture& out, DecodeFailure* why);
};

}  // namespace codecs

// The one symbol a codec module exports (the Qt reader's exports VELLORA_QT_READ_ENTRY).
#define VELLORA_CODEC_MODULE_ENTRY "vellora_codec_module"
#define VELLORA_QT_READ_ENTRY "vellora_qt_read_module"
extern "C" {
using VelloraCodecModuleFn = const codecs::CodecModule* (*)();
using VelloraQtReadModuleFn = const codecs::QtReadModule* (*)();
}
