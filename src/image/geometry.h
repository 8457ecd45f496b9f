// Resampling and geometry of raster images: scaling, fitting, the final crop-and-stretch, padding
// onto a canvas, frame masks as alpha and the quarter turn of grey masks.
#pragma once

#include <cstdint>

#include "image/image_ex.h"

// Target holds source scaled to width x height with the halftone stretch. bits 0 means the
// source's depth; bits 8 gives a grey image (blue channel of the 32-bit stretch, grey palette).
// Colour channels only: a 32-bit result has 0 in its fourth byte. Depths the stretch cannot
// write (1, 4, 16) give a 32-bit target. Source and target may be the same object; an empty
// source or a failed allocation leaves the target empty.
void ResizeTo(const CImageEx& source, CImageEx& target, int width, int height, int bits = 0);

// ResizeTo for a picture as Load decoded it: the whole of source stands for the file's picture
// that extent describes, so a reduced decode's partial last row or column counts only as far as
// the file covers it. Source and target must be different images.
void ResizeFromExtent(const CImageEx& source, const LoadInfo& extent, CImageEx& target, int width, int height,
                      int bits = 0);

// Target holds source scaled to fit a side x side square: w x h becomes side x (side*h/w) when
// h < w, else (side*w/h) x side (products before the truncating division); a side that would
// truncate to 0 keeps one pixel.
void ResizeToFit(const CImageEx& source, int side, CImageEx& target, int bits = 0);

// Target becomes a 32-bit width x height picture with alpha: colour from the centred
// cropWidth x cropHeight region of source (offsets (sw - cw) >> 1, (sh - ch) >> 1), alpha from the
// whole of source's alpha stretched to the same size (sources below 32 bits count as opaque).
// A crop side outside 1..source side takes the whole source side. A cropX or cropY of 0 or more
// places the region's left or top edge there instead of centring it (brought inside the source).
void StretchCropWithAlpha(CImageEx& target, const CImageEx& source, int width, int height, int cropWidth,
                          int cropHeight, int cropX = -1, int cropY = -1);

// Enlarges image to width x height: a new 32-bit canvas with alpha filled with the colour value
// (in the pixel's channel order) and alpha, the old picture pasted at ((width - w) >> 1,
// (height - h) >> 1). Nothing changes when the size is already right or not positive. A picture
// larger than the canvas keeps its centred part; the old block is kept if allocation fails.
void PadToSize(CImageEx& image, int width, int height, int32_t colour, int alpha);

// The image's alpha from the 8-bit mask stretched to the image's size (proportions not kept);
// with no mask every pixel becomes opaque.
void ApplyMask(const CImageEx* mask, CImageEx& image);

// Target holds the 8-bit source turned 90 degrees clockwise (width and height swapped):
// target (j, i) = source (i, sh - 1 - j). Grey palette. A source that is not 8-bit leaves the
// target empty. Source and target may be the same object.
void RotateGreyClockwise(CImageEx& target, const CImageEx& source);
