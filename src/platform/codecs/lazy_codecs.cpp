// The rows of the formats whose decoders are modules (codec_module.h), and the reading and writing
// through Qt's plugins: each call goes to the module's table, the module loaded by the first of them.
#include "platform/codecs/lazy_codecs.h"

#include "platform/codecs/codec_module.h"
#include "platform/run_modules.h"
#include "platform/thread_team.h"

namespace codecs {

namespace {

// Holds the outcome of one load: either table is set, or table is null and why holds the reason.
// The functions below test table before they call through it.
template <typename Table>
struct Loaded {
  const Table* table = nullptr;
  std::string why;  // why there is none
};

// The decoder modules' loops run on this program's thread team.
const ModuleHost kHost{TeamFor, ParallelRuns};

// The symbol is cast to a function type built from Args, so the arguments passed here must match
// the entry's real parameters exactly; the compiler cannot check this. Passing &kHost gives an
// entry taking const ModuleHost*, passing nothing gives one without parameters.
template <typename Table, typename... Args>
Loaded<Table> Load(const char* file, const char* entryName, Args... args) {
  Loaded<Table> loaded;
  using Entry = const Table* (*)(Args...);
  const auto entry = reinterpret_cast<Entry>(ModuleSymbol(file, entryName, &loaded.why));
  // Whatever reason ModuleSymbol put into why goes back to the caller with the null table.
  if (!entry) return loaded;
  const Table* table = entry(args...);
  // The version is compared before any function of the table is called, since a table with another
  // layout would send calls through the wrong pointers. A null table gets the same message.
  if (!table || table->version != kCodecModuleVersion)
    loaded.why = std::string(file) + " is of another version of the program";
  else
    loaded.table = table;
  return loaded;
}

// The local static runs Load on the first call, and threads arriving meanwhile wait for it. A
// failed load is kept too, so later calls return the same reason without trying again.
const Loaded<CodecModule>& Heif() {
  static const auto module = Load<CodecModule>("vellora-heif.so", VELLORA_CODEC_MODULE_ENTRY, &kHost);
  return module;
}
const Loaded<CodecModule>& Jxl() {
  static const auto module = Load<CodecModule>("vellora-jxl.so", VELLORA_CODEC_MODULE_ENTRY, &kHost);
  return module;
}
const Loaded<CodecModule>& Tiff() {
  static const auto module = Load<CodecModule>("vellora-tiff.so", VELLORA_CODEC_MODULE_ENTRY, &kHost);
  return module;
}
const Loaded<QtImageModule>& QtImage() {
  // No host is passed: this entry takes no parameters, unlike those of the decoder modules.
  static const auto module = Load<QtImageModule>("vellora-qtimage.so", VELLORA_QT_IMAGE_ENTRY);
  return module;
}

// Without a table, out stays untouched and the load reason is appended to the message.
DecodeOutcome Decode(const Loaded<CodecModule>& m, const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out,
                     DecodeFailure* why) {
  if (m.table) return m.table->decode(data, size, sizeHint, out, why);
  SetWhy(why, DecodeError::UnknownFormat, "decoder module not loaded: " + m.why);
  return DecodeOutcome::Failed;
}

}  // namespace

bool DecodeWithQt(const FormatRow& row, const uint8_t* data, size_t size, DecodedPicture& out, DecodeFailure* why) {
  if (QtImage().table) return QtImage().table->decode(row, data, size, out, why);
  SetWhy(why, DecodeError::UnknownFormat, "decoder module not loaded: " + QtImage().why);
  return false;
}

// Here why is a plain string, so a failed load is reported as text without an error code.
bool EncodeWithQt(const FormatRow& row, const PixelBlock& block, bool alpha, QByteArray& bytes, std::string* why) {
  if (QtImage().table) return QtImage().table->encode(row, block, alpha, bytes, why);
  SetWhy(why, "encoder module not loaded: " + QtImage().why);
  return false;
}

DecodeOutcome LazyDecodeHeif(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  return Decode(Heif(), data, size, sizeHint, out, why);
}
// A module that did not load gives nullopt, with no reason passed on.
std::optional<std::vector<uint8_t>> LazyHeifProfile(const uint8_t* data, size_t size) {
  return Heif().table ? Heif().table->profile(data, size) : std::nullopt;
}
PictureMetadata LazyHeifMetadata(const uint8_t* data, size_t size) {
  return Heif().table ? Heif().table->metadata(data, size) : PictureMetadata{};
}

DecodeOutcome LazyDecodeTiff(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  return Decode(Tiff(), data, size, sizeHint, out, why);
}

DecodeOutcome LazyDecodeJxl(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  return Decode(Jxl(), data, size, sizeHint, out, why);
}
std::optional<std::vector<uint8_t>> LazyJxlProfile(const uint8_t* data, size_t size) {
  return Jxl().table ? Jxl().table->profile(data, size) : std::nullopt;
}
// Empty metadata may also mean that the module did not load; the caller cannot tell.
PictureMetadata LazyJxlMetadata(const uint8_t* data, size_t size) {
  return Jxl().table ? Jxl().table->metadata(data, size) : PictureMetadata{};
}

}  // namespace codecs
