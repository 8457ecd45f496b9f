// The lengths of the looks at a working copy larger than 800 pixels.
#pragma once

#include <algorithm>

#include "image/image_ex.h"

// Every length of the looks (dab sizes, kernel radii, erosion and edge reach) is set for a working
// copy of at most 800 pixels. A larger copy, made for a frame of more pixels, stretches each by its
// longer side / 800 so that the look keeps its character; at 800 and below they stay as set.
constexpr int kLookReferenceSide = 800;

// length at a picture whose longer side is side: the length itself up to 800, else
// length x side / 800 rounded to the nearest pixel (never shorter than at 800).
inline int ScaledLength(int length, int side) {
  if (side <= kLookReferenceSide) return length;
  const long long scaled = (static_cast<long long>(length) * side + kLookReferenceSide / 2) / kLookReferenceSide;
  return std::max(length, static_cast<int>(scaled));
}

inline int LongerSide(const CImageEx& image) { return std::max(image.GetWidth(), image.GetHeight()); }
