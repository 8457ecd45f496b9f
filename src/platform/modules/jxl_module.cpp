// vellora-jxl.so: the JPEG XL decoder with libjxl (and Highway, whose start-up measures the
// timer), loaded when the first such file is read.
#include "platform/codecs/codec_module.h"

extern "C" __attribute__((visibility("default"))) const codecs::CodecModule* vellora_codec_module(
    const codecs::ModuleHost* host) {
  codecs::UseModuleHost(host);
  static const codecs::CodecModule table{codecs::kCodecModuleVersion, codecs::DecodeJxl, codecs::JxlProfile,
                                         codecs::JxlMetadata};
  return &table;
}
