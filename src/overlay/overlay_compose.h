// The text and memo overlay masks the effects engine is handed, and their composition onto a picture.
#pragma once

#include <cstdint>
#include <functional>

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
  // Draw the masks anew for a working copy of the given longer side, their font and margins
  // stretched as the looks' lengths are (ScaledLength); set with the masks by the overlay library,
  // empty for masks made otherwise.
  std::function<void(CImageEx& mask, int side)> TextRedraw;
  std::function<void(CImageEx& mask, int side)> MemoRedraw;
};

// Makes to the overlays of from for a working copy of the given longer side: the same colours and
// places; the masks copied up to 800 pixels, beyond that drawn anew by the redraw functions (or,
// without them, stretched by side / 800).
void ScaleOverlays(const OverlayState& from, OverlayState& to, int side);

// The memo's text pixel: its own colour, or, where that is the box's colour (the text would not
// show on its box), black or white, whichever stands out more on the box.
int32_t MemoTextPixel(const OverlayState& overlays);

// Draws the mask onto the 32-bit picture at the placement code (0-8, others as 0), whole: a mask
// wider or higher than the picture is first shrunk in proportion until it fits. The mask's area is
// filled with fillPixel (alpha 255) when it is not -1 (pass a white fill without alpha), then
// every mask byte above 0 sets the picture pixel to textPixel (alpha 255).
// Nothing happens unless the mask is 8-bit and the picture 32-bit.
void ComposeOverlay(const CImageEx& mask, CImageEx& picture, int32_t textPixel, int32_t fillPixel, int place);

// Lays a layer of opaque overlay pixels, stretched to the picture's size, over the 32-bit picture
// of the same size. The layer is premultiplied (colour never above alpha, as a stretch of opaque
// overlay pixels on zeros is), so a pixel a layer of alpha a covers becomes
// layer + (255 - a) / 255 of the picture, alpha included: untouched where a is 0, the overlay's
// own colour and opaque where a is 255, whatever the picture's alpha was there.
void LayOverPremultiplied(const CImageEx& layer, CImageEx& picture);
