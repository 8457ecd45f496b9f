// What decoding a picture file yields: its pixels, its colour profile, its metadata, or the kind of
// failure. A plain value of integers, strings and byte vectors, so that it can cross a pipe whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/metadata.h"
#include "platform/pixel_block.h"

// File formats the program tells apart; every other one counts as Other.
enum class ImageFormat { BMP, JPEG, GIF, TIFF, PNG, ICO, WEBP, EMF, WMF, HEIF, AVIF, JXL, Other };

// Why a picture could not be had. Each front end words these in its own language; the detail text
// beside them is for a log line only.
enum class DecodeError : uint8_t {
  None = 0,
  CannotOpen,     // missing, not a regular file, no permission
  UnknownFormat,  // no format of the registry recognises the content
  TooLarge,       // larger than the program takes, or than the memory there is for it
  Damaged,        // recognised, but its data is broken, forged or cut off before any picture
  TooSmall,       // decoded, but below the smallest picture the engine takes (set by the engine)
};

struct DecodedPicture {
  PixelBlockPtr block;    // bottom-up; 1, 4, 8 (palette), 16 (5-5-5), 24 or 32 bits per pixel
  bool hasAlpha = false;  // only on 32-bit blocks whose picture carries alpha (straight, not premultiplied)
  int fullWidth = 0;      // the picture's upright size in the file; larger than the block's when a
  int fullHeight = 0;     //   size hint made the decoder reduce it
  bool truncated = false; // the file ended early or its data was damaged: part of the picture is missing
  // A reduced decode: each pixel of the block stands for reduction x reduction pixels of the
  // file, and the file's fullWidth x fullHeight pixels cover the block from (leadX, leadY) in
  // those units. Where a side is not a multiple of the reduction, its partial pixel (the last
  // one, or the first after an EXIF turn) stands for fewer pixels of the file.
  int reduction = 1;
  int leadX = 0;
  int leadY = 0;
  // The block is the whole picture fitted to a working size above the preview's (32 bits, fourth
  // byte 0), made by the decoder from its rows: no reduction or lead applies.
  bool fitted = false;
  // With fitted: the block is only the part of that copy an output shows, at the output's size
  // (what the RegionPlanner answered for this picture).
  bool cropped = false;
};

// The part of a picture's fitted working copy (copyWidth x copyHeight, the whole picture) that an
// output shows, (x, y, width, height) in the copy's pixels, and the size it is shown at.
struct OutputRegion {
  int copyWidth = 0, copyHeight = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int outWidth = 0, outHeight = 0;
};
// Asked by a decoder that fits a picture once it knows the picture's upright size: fills the
// region to decode instead of the whole copy, or returns false for the whole copy. The same
// answer for the same size, every time.
using RegionPlanner = std::function<bool(int fullWidth, int fullHeight, OutputRegion& region)>;

// Everything one reading of a picture file gives the program.
struct DecodeResult {
  DecodeError error = DecodeError::None;
  std::string detail;  // the decoder's own words in English, for stderr and logs; never compared
  ImageFormat format = ImageFormat::Other;
  DecodedPicture picture;            // empty unless error is None
  std::vector<uint8_t> iccProfile;   // the embedded profile's bytes (or one built from the file's own
                                     // colour description); empty: the picture is taken as sRGB
  PictureMetadata metadata;          // date taken, camera, position; empty when the file has none

  bool Ok() const { return error == DecodeError::None && picture.block != nullptr; }
};

// The result as bytes and back, for a decoder running in another process. Deserialising checks
// every length against the bytes it is given and fails (false, out cleared) on anything that does
// not fit; a result of another version fails as well.
std::vector<uint8_t> SerialiseDecodeResult(const DecodeResult& result);
bool DeserialiseDecodeResult(const uint8_t* bytes, size_t size, DecodeResult& out);
// The same in two parts, so that the pixels need no copy of their own: the header is every field
// but the pixels; the block's bytes (block->size of them) follow it. Deserialising a header makes
// the block with its geometry and says how many pixel bytes are to be read into its bits.
std::vector<uint8_t> SerialiseDecodeHeader(const DecodeResult& result);
bool DeserialiseDecodeHeader(const uint8_t* bytes, size_t size, DecodeResult& out, size_t& pixelBytes);
