// The painterly layers: adaptive blur, chroma gain, tone curve, erosion, and the base and line layers.
#pragma once

#include "effects/look_params.h"
#include "image/image_ex.h"

class CVelloraImg;

// Fills table[k][i] (k 0-15 for sigma k + 1, i 0-15 the distance from the centre) with the
// one-sided Gaussian weights in 10-bit fixed point; the 31 weights of a kernel total 1005-1022.
void MakeKernelTable(int table[16][16]);

// The kernel index for a stretched detail value d (0-255) at blur strength t (0-3):
// ((255 - d)^2 * t) >> 14, 0-11. Values outside the ranges are clamped into them.
int KernelIndex(int detail, int strength);

// Blurs the Lab image in place, two separable 31-tap passes whose kernel follows the detail map
// (8-bit, any size; stretched to the image), then applies ChromaGain. Pixels within 15 of an edge
// are copied in the pass along that edge. Strength 0 (or anything outside 1-3, or an image that is
// not 32-bit) leaves the image bit-identical. Runs rows in parallel; the result does not depend on
// the thread count.
void AdaptiveBlur(CImageEx& image, int strength, const CImageEx& detailMap, const int kernels[16][16]);

// Pushes a and b of every Lab pixel away from neutral by 1126/1024 (clamped 0-1023); L unchanged.
void ChromaGain(CImageEx& image);

// Remaps L by the two-segment curve fitted to the picture: its brightest 5 % (but at least from
// 768) become 1023, the darkest fraction (0-1; kToneKnee, or kVividToneKnee for vivid looks) of the
// range below that the lower half of the output. a and b unchanged.
void ToneCurve(CImageEx& image, double fraction);

// The knee of the base layer's tone curve. The vivid knee lifts the shadows less (by 1 instead of
// about 1.5 to 2), so the looks keep their depth.
constexpr double kToneKnee = 0.33;
constexpr double kVividToneKnee = 0.5;

// Replaces each L by the minimum of itself and its upper-right and lower-left neighbours; a and b
// kept. The outermost rows and columns become the all-zero word. The image's block is replaced.
void DiagonalErosion(CImageEx& image);

// Makes engine.BaseLayer from WorkLab for params.level 0-2 (blur strength = level, then the tone
// curve with the knee of the rendering, then the erosion) unless engine.BaseLevel and
// engine.BaseRendering already equal them; sets both.
void RefreshBaseLayer(CVelloraImg& engine, const LookParams& params);

// Makes engine.LineLayer from EdgeMap blurred at strength 3 (levels 1-2) or 0 (level 0) unless
// engine.LineStrength already equals that strength; sets LineStrength.
void RefreshLineLayer(CVelloraImg& engine, int level);
