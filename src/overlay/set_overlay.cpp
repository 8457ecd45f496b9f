// Rebuilding the text and memo overlays held for the effects engine.
#include "overlay/overlay.h"

namespace {

// Opaque white would be 0xFFFFFFFF, which is -1, "no box"; the composition adds the alpha anyway.
int32_t BoxPixel(int32_t colour) {
  if (colour == -1) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(ColourToPixel(colour)) & 0x00FFFFFFu);
}

}  // namespace

void SetTextOverlay(int32_t colour, OverlayState& overlays, const std::string* text, const FontDesc& font,
                    int alignment, bool vertical, int place) {
  overlays.TextMask.Release();
  if (text == nullptr) return;
  overlays.TextColour = ColourToPixel(colour);
  overlays.TextPlace = place;
  RenderOverlayMask(overlays.TextMask, *text, font, alignment, vertical, 0);
}

void SetMemoOverlay(int32_t boxColour, OverlayState& overlays, const std::string* text, const FontDesc& font,
                    int32_t colour, bool vertical, int position) {
  overlays.MemoMask.Release();
  if (text == nullptr) return;
  overlays.MemoColour = ColourToPixel(colour);
  overlays.MemoBoxColour = BoxPixel(boxColour);
  overlays.MemoPlace = 6 - position;
  RenderOverlayMask(overlays.MemoMask, *text, font, 0, vertical, 4);
}

void SetMemoBoxColour(OverlayState& overlays, int32_t colour) { overlays.MemoBoxColour = BoxPixel(colour); }
