// vellora-heif.so: the HEIF and AVIF decoder with libheif and its codecs (x265, libde265, dav1d,
// aom), loaded when the first such file is read.
#include "platform/codecs/codec_module.h"

extern "C" __attribute__((visibility("default"))) const codecs::CodecModule* vellora_codec_module(
    const codecs::ModuleHost* host) {
  codecs::UseModuleHost(host);
  static const codecs::CodecModule table{codecs::kCodecModuleVersion, codecs::DecodeHeif, codecs::HeifProfile,
                                         codecs::HeifMetadata};
  return &table;
}
