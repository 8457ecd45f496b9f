// The format table's entries for the decoders built as modules (see codec_module.h): the same
// signatures as the decoders themselves; a module that cannot be loaded reads no file of its
// formats (UnknownFormat, with the loader's reason), no profile and no metadata.
#pragma once

#include "platform/codecs/codec_parts.h"

namespace codecs {

DecodeOutcome LazyDecodeHeif(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
std::optional<std::vector<uint8_t>> LazyHeifProfile(const uint8_t* data, size_t size);
PictureMetadata LazyHeifMetadata(const uint8_t* data, size_t size);
DecodeOutcome LazyDecodeTiff(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
DecodeOutcome LazyDecodeJxl(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why);
std::optional<std::vector<uint8_t>> LazyJxlProfile(const uint8_t* data, size_t size);
PictureMetadata LazyJxlMetadata(const uint8_t* data, size_t size);

}  // namespace codecs
