// The two analysis maps of a picture (detail map, edge map) and the pixel passes they are made of.
#pragma once

#include "image/image_ex.h"

class CColorManage;
class CVelloraImg;

// The four weights of the seven-tap blur by distance 0-3 from the centre (164, 159, 145, 124;
// 10-bit fixed point, the seven taps total 1020).
void MakeBlur7Weights(int (&weights)[4]);

// Replaces the L field of every inner pixel of a 32-bit Lab image by its colour-edge strength
// (0-1023): 0.58 x the double-precision sum of the Euclidean Lab distances to the eight
// neighbours, truncated and capped at 1023, then quartered where the centre's L exceeds threshold
// (0-1023; 1023 quarters nothing). a and b are the centre's own. The outermost rows and columns
// become the all-zero word. The image's block is replaced; other depths and empty images are left
// alone. Rows run in parallel; the result does not depend on the thread count.
void EdgeStrength(CImageEx& image, int threshold);

// Multiplies an 8-bit grey image (p = m x p >> 8) or a 32-bit Lab image (L = m x L >> 8, set to 0
// below 160, a and b kept) by an 8-bit mask stretched to the image's size, proportions not kept.
// An empty mask or image, or another depth, leaves the image unchanged. Rows run in parallel.
void MaskMultiply(CImageEx& image, const CImageEx& mask);

// Scales the bytes of an 8-bit grey image so that their mean becomes about 64: byte i becomes
// min(255, 64 x i / mean) with the truncated mean of all bytes. A mean of 0 changes nothing.
void MeanNormalise(CImageEx& image);

// Separable seven-tap blur of an 8-bit grey image in place, in unsigned integer arithmetic with the
// given weights (MakeBlur7Weights). The three pixels at each end of a row (the whole row when it
// is shorter than seven) and the three rows at the top and bottom (all rows when fewer than seven)
// are copied unfiltered by the respective pass. Other depths are left alone.
void Blur7(CImageEx& image, const int (&weights)[4]);

// Makes engine.DetailMap, an 8-bit map of at most 160 pixels on the longer side, from the decoded
// 32-bit picture: fitted to 160 (by the engine's SourceWidth x SourceHeight when set, else by the
// picture's own size), translated to Lab with the engine's source transform, edge strength,
// grey, blurred, weighted by engine.CentreWeight, mean-normalised and blurred again. extent, when
// given, describes a reduced decode (Load's report), whose partial pixels count only as far as the
// file covers them.
void BuildDetailMap(const CImageEx& picture, CVelloraImg& engine, const LoadInfo* extent = nullptr);

// Makes engine.EdgeMap from engine.WorkLab and engine.DetailMap: a Lab image of the working size
// whose L is the edge strength (quartered above L 614) weighted by the stretched detail map, with
// weighted strengths below 160 removed; a and b are the working copy's, the border all-zero.
void BuildEdgeMap(CVelloraImg& engine);

// The size of a w x h picture fitted into a side x side square (products before the truncating
// division), each side at least 1 so that extreme panoramas still give a picture.
struct FitDimensions {
  int width;
  int height;
};
FitDimensions FitSize(int width, int height, int side);
