// Shared helpers of the colour tests: the exact reference of the Lab working format, pictures, files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "image/image_ex.h"

// A matrix-and-curve RGB space: the colorant columns (XYZ relative to D50) and one gamma for all
// three channels.
struct RgbModel {
  double m[3][3];
  double gamma;
};

// The built-in RGB profile as its table of values defines it.
RgbModel BuiltInModel();
// The colorants and gamma of a matrix-and-gamma ICC profile file, read back with LittleCMS; false
// when the profile has another kind of curve.
bool ModelFromProfile(const std::string& path, RgbModel* model);

// The exact computation, in double precision: RGB -> Lab relative to D50 -> fields floored and held
// in 0-1023.
uint32_t ExactToLab(const RgbModel& model, int r, int g, int b);
// Fields -> Lab (L 0 black, other L at the centre of its bin; a, b 511 and 512 neutral, others at
// the centre) -> RGB rounded to the nearest level. `clipped` tells whether any channel had to be
// clipped to 0-255.
std::array<int, 3> ExactFromLab(const RgbModel& model, uint32_t word, bool* clipped = nullptr);

// The 17-step grid of the RGB cube (0, 16, ..., 240, 255 per channel) followed by `randomCount`
// colours from a fixed-seed generator, as 0x00RRGGBB.
std::vector<uint32_t> TestColours(int randomCount);
// A 32-bit picture whose pixels are the colours in order, `width` per row (the last row padded
// with black); fourth bytes `fourth`.
void MakePicture(const std::vector<uint32_t>& colours, int width, CImageEx& image, uint8_t fourth = 0);

// Bytes of a whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A JPEG file: SOI, the profile in APP2 "ICC_PROFILE" chunks of at most chunkSize data bytes, then
// the segments of `jpeg` after its own SOI.
std::vector<uint8_t> EmbedProfileInJpeg(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& profile,
                                        size_t chunkSize = 65519);
