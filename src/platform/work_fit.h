// The size a picture takes at a working size, shared by the engine and the decoders that fit a
// picture while they decode it.
#pragma once

#include <algorithm>
#include <cstdint>

struct FitBox {
  int width;
  int height;
};

// width x height fitted into a side x side square: the longer side becomes side, the other
// side * shorter / longer (products before the truncating division), at least one pixel.
inline FitBox FitInSide(int width, int height, int side) {
  const int64_t w = width, h = height, s = side;
  FitBox fit{};
  if (h < w) {
    fit.width = side;
    fit.height = static_cast<int>(s * h / w);
  } else {
    fit.width = h > 0 ? static_cast<int>(s * w / h) : side;
    fit.height = side;
  }
  fit.width = std::max(1, fit.width);
  fit.height = std::max(1, fit.height);
  return fit;
}

// Working sizes up to the preview's are kept; a larger one is no larger than the photo, in whole
// steps of the detail map (160 pixels), and never below the preview's.
constexpr int kPreviewWorkSide = 800;
constexpr int kWorkSideStep = 160;
inline int CappedWorkSide(int size, int photoSide) {
  if (size <= kPreviewWorkSide) return size;
  return std::max(kPreviewWorkSide, std::min(size, photoSide / kWorkSideStep * kWorkSideStep));
}

// Whether a copy at working size `size` of a picture whose longer side is photoSide is larger
// than one at `above` (0: no such bound): such copies are fitted while decoding.
inline bool FitsAbove(int size, int above, int photoSide) {
  return above > 0 && CappedWorkSide(size, photoSide) > CappedWorkSide(above, photoSide);
}
