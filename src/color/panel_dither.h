// Mapping a picture to the few inks of an e-paper panel: lightness and gamut compression toward
// the inks as the panel shows them, then error diffusion or blue-noise pattern dithering.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image_ex.h"

// An sRGB colour, 8 bits per channel.
struct InkColour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const InkColour&) const = default;
};

// How the inks are laid out: four error-diffusion kernels (serpentine), or a blue-noise pattern
// that keeps each dot's choice local, for panels that ghost when dots wander between refreshes.
enum class DitherKernel { FloydSteinberg, Atkinson, JarvisJudiceNinke, Stucki, BlueNoise };
inline constexpr int kDitherKernelCount = 5;

// The OKLab coordinates of an sRGB colour (L 0-1, a and b about -0.4-0.4).
struct OkLab {
  float L, a, b;
};
OkLab OkLabOf(InkColour colour);
// The sRGB transfer function and its inverse on 0-1.
float LinearOfSrgb(float v);
float SrgbOfLinear(float v);

// Maps picture (32-bit B, G, R, A, alpha ignored; or 24-bit B, G, R) to the shown inks (2-16 of
// them): index receives width x height ink numbers, top row first. The picture's lightness is
// compressed into the range between the darkest and the lightest ink and its chroma softly into
// what mixtures of the inks reach at that hue and lightness; the layout then mixes the inks so
// that at viewing distance their light adds up to that colour, each dot's ink chosen as the
// nearest in OKLab. Deterministic: the same picture and inks give the same indices. False when
// the picture is empty or not 24/32-bit, or the ink count is outside 2-16.
bool MapToInks(const CImageEx& picture, const std::vector<InkColour>& shown, DitherKernel kernel,
               std::vector<uint8_t>& index);
