// The decoders whose libraries are loaded on first use (libheif and its codecs, libjxl with
// Highway): each is built as a module of its own beside the face detector, exporting one table.
// Their rows in the format table call the table of the loaded module.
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

}  // namespace codecs

// The one symbol a codec module exports.
#define VELLORA_CODEC_MODULE_ENTRY "vellora_codec_module"
extern "C" {
using VelloraCodecModuleFn = const codecs::CodecModule* (*)();
}
