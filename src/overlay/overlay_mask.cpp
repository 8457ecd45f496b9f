// The overlay mask: a block of text drawn white on 0 into an 8-bit grey image, upright or turned.
#include <cstdint>

#include "image/geometry.h"
#include "overlay/overlay.h"
#include "platform/text_draw.h"

void RenderOverlayMask(CImageEx& mask, const std::string& text, const FontDesc& font, int alignment, bool vertical,
                       int margin) {
  mask.Release();
  if (margin < 0) margin = 0;
  TextFont textFont;
  textFont.height = font.height;
  textFont.weight = font.weight;
  textFont.italic = font.italic;
  textFont.underline = font.underline;
  textFont.strikeOut = font.strikeOut;
  textFont.face = font.faceName;

  TextExtent extent;
  // A text that lays out to nothing leaves no mask, so it can never show as an empty box.
  if (!MeasureTextBlock(text, textFont, extent) || extent.width <= 0 || extent.height <= 0) return;
  const int64_t width = static_cast<int64_t>(extent.width) + 2 * static_cast<int64_t>(margin);
  const int64_t height = static_cast<int64_t>(extent.height) + 2 * static_cast<int64_t>(margin);
  if (width > INT32_MAX || height > INT32_MAX) return;
  if (!mask.Create(8, static_cast<int>(width), static_cast<int>(height), false)) return;
  mask.SetGreyPalette();
  if (!DrawTextBlock(*mask.Block(), margin, margin, extent.width, text, textFont, alignment)) {
    mask.Release();
    return;
  }
  if (vertical) {
    CImageEx turned;
    RotateGreyClockwise(turned, mask);
    mask.TakeBlock(turned);
    mask.SetGreyPalette();
  }
}
