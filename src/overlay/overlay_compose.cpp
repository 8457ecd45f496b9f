// Laying an overlay mask onto a 32-bit picture at one of the nine placements.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "overlay/overlay_compose.h"

#include "image/geometry.h"
#include "image/work_scale.h"

namespace {

// A mask larger than the picture, shrunk in proportion until it fits; the shrink's partial
// coverage is kept as text only from a quarter on, so the letters do not thicken.
void ShrinkToFit(const CImageEx& mask, int pw, int ph, CImageEx& fitted) {
  const int64_t mw = mask.GetWidth(), mh = mask.GetHeight();
  int w = pw, h = ph;
  if (mw * ph > mh * pw)
    h = static_cast<int>(std::max<int64_t>(1, mh * pw / mw));
  else
    w = static_cast<int>(std::max<int64_t>(1, mw * ph / mh));
  ResizeTo(mask, fitted, w, h, 8);
  for (int y = 0; y < fitted.GetHeight(); ++y) {
    uint8_t* row = fitted.Row(y);
    for (int x = 0; x < fitted.GetWidth(); ++x)
      if (row[x] < 64) row[x] = 0;
  }
}

}  // namespace

void ComposeOverlay(const CImageEx& source, CImageEx& picture, int32_t textPixel, int32_t fillPixel, int place) {
  if (source.IsNull() || picture.IsNull() || source.GetBPP() != 8 || picture.GetBPP() != 32) return;
  const int pw = picture.GetWidth();
  const int ph = picture.GetHeight();
  // A laid-out overlay lies whole inside the picture: one too large for it is drawn smaller.
  CImageEx fitted;
  if (source.GetWidth() > pw || source.GetHeight() > ph) {
    ShrinkToFit(source, pw, ph, fitted);
    if (fitted.IsNull()) return;
  }
  const CImageEx& mask = fitted.IsNull() ? source : fitted;
  const int mw = mask.GetWidth();
  const int mh = mask.GetHeight();
  const int cw = std::min(pw, mw);
  const int ch = std::min(ph, mh);

  int dy = 0, sy = 0, dx = 0, sx = 0;
  if (place == 3 || place == 7 || place == 8) {
    dy = (ph - ch) >> 1;
    sy = (mh - ch) >> 1;
  } else if (place == 4 || place == 5 || place == 6) {
    dy = ph - ch;
    sy = mh - ch;
  }
  if (place == 1 || place == 5 || place == 8) {
    dx = (pw - cw) >> 1;
    sx = (mw - cw) >> 1;
  } else if (place == 2 || place == 3 || place == 4) {
    dx = pw - cw;
    sx = mw - cw;
  }

  // Overlay pixels are opaque even where a frame mask made the picture transparent.
  const uint32_t text = static_cast<uint32_t>(textPixel) | 0xFF000000u;
  if (fillPixel != -1) {
    const uint32_t fill = static_cast<uint32_t>(fillPixel) | 0xFF000000u;
    for (int y = 0; y < ch; ++y) std::fill_n(picture.Row32(dy + y) + dx, cw, fill);
  }
  for (int y = 0; y < ch; ++y) {
    const uint8_t* m = mask.Row(sy + y) + sx;
    uint32_t* p = picture.Row32(dy + y) + dx;
    for (int x = 0; x < cw; ++x) {
      if (m[x] != 0) p[x] = text;
    }
  }
}

namespace {

// Relative luminance (0-1) of a pixel's colour, from its sRGB bytes.
double Luminance(uint32_t pixel) {
  const auto linear = [](uint32_t byte) {
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((pixel >> 16) & 0xFF) + 0.7152 * linear((pixel >> 8) & 0xFF) + 0.0722 * linear(pixel & 0xFF);
}

}  // namespace

int32_t MemoTextPixel(const OverlayState& overlays) {
  const uint32_t text = static_cast<uint32_t>(overlays.MemoColour), box = static_cast<uint32_t>(overlays.MemoBoxColour);
  if (overlays.MemoBoxColour == -1 || (text & 0xFFFFFFu) != (box & 0xFFFFFFu)) return overlays.MemoColour;
  // The contrast ratios (L1 + 0.05) / (L2 + 0.05) of white and of black against the box.
  const double l = Luminance(box);
  const bool white = 1.05 / (l + 0.05) > (l + 0.05) / 0.05;
  return static_cast<int32_t>(white ? 0xFFFFFFFFu : 0xFF000000u);
}

void ScaleOverlays(const OverlayState& from, OverlayState& to, int side) {
  to.TextColour = from.TextColour;
  to.MemoColour = from.MemoColour;
  to.MemoBoxColour = from.MemoBoxColour;
  to.TextPlace = from.TextPlace;
  to.MemoPlace = from.MemoPlace;
  to.TextRedraw = from.TextRedraw;
  to.MemoRedraw = from.MemoRedraw;
  const auto scale = [side](const CImageEx& mask, const std::function<void(CImageEx&, int)>& redraw, CImageEx& out) {
    out.Release();
    if (mask.IsNull()) return;
    if (side > kLookReferenceSide && redraw) {
      redraw(out, side);
    } else if (side > kLookReferenceSide) {
      ResizeTo(mask, out, ScaledLength(mask.GetWidth(), side), ScaledLength(mask.GetHeight(), side), 8);
    } else {
      out.CopyFrom(mask);
    }
    if (!out.IsNull()) out.SetGreyPalette();
  };
  scale(from.TextMask, from.TextRedraw, to.TextMask);
  scale(from.MemoMask, from.MemoRedraw, to.MemoMask);
}

void LayOverPremultiplied(const CImageEx& layer, CImageEx& picture) {
  if (layer.IsNull() || picture.IsNull() || layer.GetBPP() != 32 || picture.GetBPP() != 32) return;
  const int w = std::min(layer.GetWidth(), picture.GetWidth());
  const int h = std::min(layer.GetHeight(), picture.GetHeight());
  for (int y = 0; y < h; ++y) {
    const uint8_t* l = layer.Row(y);
    uint8_t* p = picture.Row(y);
    for (int x = 0; x < w; ++x, l += 4, p += 4) {
      const uint32_t a = l[3];
      if (a == 0) continue;
      // Divided by 255 with rounding, not shifted: a pixel the layer leaves uncovered must keep
      // its exact value.
      const uint32_t rest = 255 - a;
      for (int c = 0; c < 4; ++c) {
        const uint32_t v = std::min<uint32_t>(l[c], a) + (rest * p[c] + 127) / 255;
        p[c] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
      }
    }
  }
}
