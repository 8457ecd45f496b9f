// The ICC profile containers of the picture formats, read from a file's bytes: the profile readers
// of the format registry's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The profile carried by the APP2 chunks of JPEG bytes [0, length), up to the first start-of-scan:
// the chunks joined in the order of their sequence numbers, each with its own size, cut to the
// size the profile declares in its first four bytes. None unless the set is complete and
// consistent: every chunk 1 to N present once, all naming the same count N, none cut off by the
// end of the file, and together at least the declared size. None too without a start-of-image
// marker in the first 512 bytes. Never reads outside the given bytes.
std::optional<std::vector<uint8_t>> FindJpegProfile(const uint8_t* bytes, size_t length);

// The value of tag 34675 in the first directory of TIFF or BigTIFF bytes [0, length) ("MM" big-endian,
// anything else little-endian). None when the directory, its entry table or the profile range
// reaches past `length`, when the tag is missing, or when its count is 0.
std::optional<std::vector<uint8_t>> FindTiffProfile(const uint8_t* bytes, size_t length);

// The profile of the iCCP chunk of PNG bytes [0, length), inflated; none without a valid PNG
// signature, without an iCCP chunk before the image data, or when it does not inflate. The
// inflated profile is believed up to 64 MiB.
std::optional<std::vector<uint8_t>> FindPngProfile(const uint8_t* bytes, size_t length);

// The ICCP chunk of WebP bytes [0, length) ("RIFF" ... "WEBP"); none without one or when a chunk
// reaches past `length`.
std::optional<std::vector<uint8_t>> FindWebpProfile(const uint8_t* bytes, size_t length);
