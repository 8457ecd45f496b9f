// Rebuilding the text and memo overlays held for the effects engine.
#include "overlay/overlay.h"

#include <mutex>

#include "image/work_scale.h"

namespace {

constexpr int kMemoMargin = 4;

// Opaque white would be 0xFFFFFFFF, which is -1, "no box"; the composition adds the alpha anyway.
int32_t BoxPixel(int32_t colour) {
  if (colour == -1) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(ColourToPixel(colour)) & 0x00FFFFFFu);
}

// The font of a working copy of the given longer side: heights are pixels of an 800-pixel copy.
FontDesc ScaledFont(FontDesc font, int side) {
  font.height = font.height < 0 ? -ScaledLength(-font.height, side) : ScaledLength(font.height, side);
  return font;
}

// The batch tool's jobs draw and redraw their masks on their own threads; the text renderer is
// entered by one at a time.
std::mutex& RedrawLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void SetTextOverlay(int32_t colour, OverlayState& overlays, const std::string* text, const FontDesc& font,
                    int alignment, bool vertical, int place) {
  overlays.TextMask.Release();
  overlays.TextRedraw = nullptr;
  if (text == nullptr) return;
  overlays.TextColour = ColourToPixel(colour);
  overlays.TextPlace = place;
  {
    const std::lock_guard<std::mutex> hold(RedrawLock());
    RenderOverlayMask(overlays.TextMask, *text, font, alignment, vertical, 0);
  }
  overlays.TextRedraw = [text = *text, font, alignment, vertical](CImageEx& mask, int side) {
    const std::lock_guard<std::mutex> hold(RedrawLock());
    RenderOverlayMask(mask, text, ScaledFont(font, side), alignment, vertical, 0);
  };
}

void SetMemoOverlay(int32_t boxColour, OverlayState& overlays, const std::string* text, const FontDesc& font,
                    int32_t colour, bool vertical, int position) {
  overlays.MemoMask.Release();
  overlays.MemoRedraw = nullptr;
  if (text == nullptr) return;
  overlays.MemoColour = ColourToPixel(colour);
  overlays.MemoBoxColour = BoxPixel(boxColour);
  overlays.MemoPlace = 6 - position;
  {
    const std::lock_guard<std::mutex> hold(RedrawLock());
    RenderOverlayMask(overlays.MemoMask, *text, font, 0, vertical, kMemoMargin);
  }
  overlays.MemoRedraw = [text = *text, font, vertical](CImageEx& mask, int side) {
    const std::lock_guard<std::mutex> hold(RedrawLock());
    RenderOverlayMask(mask, text, ScaledFont(font, side), 0, vertical, ScaledLength(kMemoMargin, side));
  };
}

void SetMemoBoxColour(OverlayState& overlays, int32_t colour) { overlays.MemoBoxColour = BoxPixel(colour); }
