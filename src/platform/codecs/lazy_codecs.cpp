// The rows of the formats whose decoders are modules (codec_module.h): each call goes to the
// module's table, the module loaded by the first of them.
#include "platform/codecs/codec_module.h"
#include "platform/codecs/lazy_codecs.h"
#include "platform/run_modules.h"

namespace codecs {

namespace {

struct Loaded {
  const CodecModule* table = nullptr;
  std::string why;  // why there is none
};

Loaded Load(const char* file) {
  Loaded loaded;
  const auto entry = reinterpret_cast<VelloraCodecModuleFn>(ModuleSymbol(file, VELLORA_CODEC_MODULE_ENTRY, &loaded.why));
  if (!entry) return loaded;
  const CodecModule* table = entry();
  if (!table || table->version != kCodecModuleVersion)
    loaded.why = std::string(file) + " is of another version of the program";
  else
    loaded.table = table;
  return loaded;
}

const Loaded& Heif() {
  static const Loaded module = Load("vellora-heif.so");
  return module;
}
const Loaded& Jxl() {
  static const Loaded module = Load("vellora-jxl.so");
  return module;
}

DecodeOutcome Decode(const Loaded& m, const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out,
                     DecodeFailure* why) {
  if (m.table) return m.table->decode(data, size, sizeHint, out, why);
  SetWhy(why, DecodeError::UnknownFormat, "decoder module not loaded: " + m.why);
  return DecodeOutcome::Failed;
}

}  // namespace

DecodeOutcome LazyDecodeHeif(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  return Decode(Heif(), data, size, sizeHint, out, why);
}
std::optional<std::vector<uint8_t>> LazyHeifProfile(const uint8_t* data, size_t size) {
  return Heif().table ? Heif().table->profile(data, size) : std::nullopt;
}
PictureMetadata LazyHeifMetadata(const uint8_t* data, size_t size) {
  return Heif().table ? Heif().table->metadata(data, size) : PictureMetadata{};
}

DecodeOutcome LazyDecodeJxl(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  return Decode(Jxl(), data, size, sizeHint, out, why);
}
std::optional<std::vector<uint8_t>> LazyJxlProfile(const uint8_t* data, size_t size) {
  return Jxl().table ? Jxl().table->profile(data, size) : std::nullopt;
}
PictureMetadata LazyJxlMetadata(const uint8_t* data, size_t size) {
  return Jxl().table ? Jxl().table->metadata(data, size) : PictureMetadata{};
}

}  // namespace codecs
