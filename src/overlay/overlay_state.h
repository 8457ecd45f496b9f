// The text and memo overlays held by the effects engine and composed onto every rendered picture.
#pragma once

#include <cstdint>

#include "image/image_ex.h"

// Overlay state: independent of the picture, it survives loads and releases of pictures.
struct OverlayState {
  CImageEx TextMask;  // 8-bit grey; empty when there is no text overlay
  CImageEx MemoMask;  // 8-bit grey; empty when there is no memo
  int32_t TextColour = static_cast<int32_t>(0xFF000000u);  // opaque 32-bit pixels
  int32_t MemoColour = static_cast<int32_t>(0xFF000000u);
  int32_t MemoBoxColour = -1;  // -1 = no box
  int TextPlace = 8;           // placement codes 0-8
  int MemoPlace = 4;
};
