// vellora-tiff.so: the TIFF decoder with libtiff (and the compressors it brings: zstd, lzma,
// Lerc, JBIG, libdeflate), loaded when the first TIFF is read. Its profile and metadata are
// read without libtiff.
#include "platform/codecs/codec_module.h"

extern "C" __attribute__((visibility("default"))) const codecs::CodecModule* vellora_codec_module(
    const codecs::ModuleHost* host) {
  codecs::UseModuleHost(host);
  static const codecs::CodecModule table{codecs::kCodecModuleVersion, codecs::DecodeTiff, nullptr, nullptr};
  return &table;
}
