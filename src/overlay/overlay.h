// Text and memo overlays: the font description and the overlay masks drawn from text.
#pragma once

#include <cstdint>
#include <string>

#include "image/image_ex.h"
#include "overlay/overlay_compose.h"

// The font description handed to the text renderer (the fields of a logical font record).
struct FontDesc {
  int height = -27;  // negative: character height in pixels
  int weight = 400;  // 400 normal, 700 bold; the font chooser may give any weight
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::string faceName;  // at most 31 characters
};

// The style bits of the settings (TextStyle, MemoStyle), as they are stored.
enum FontStyle : int { kStyleStrikeOut = 1, kStyleUnderline = 2, kStyleItalic = 4, kStyleBold = 8 };

// Style bits of the settings: FontStyle flags. size is the settings
// record's (already negated) size and becomes the height as it is; weight 700 or 400; the UTF-8
// face is cut to its first 31 characters (code points).
FontDesc FontDescFromSettings(const std::string& face, int size, int style);
int StyleBitsFromFontDesc(const FontDesc& font);  // bold when the weight exceeds 500
// A face named with a leading "@" is the sideways variant for vertical writing.
inline bool IsVerticalFace(const std::string& face) { return !face.empty() && face[0] == '@'; }

// "%s  %s%s %s  %d pt": face, "標準", "太字", "斜字" and ((dpi >> 1) - height * 72) / dpi points,
// truncated toward zero; a dpi of 0 or below counts as 96.
std::string FormatFontDescription(const FontDesc& font, int dpi);

// Mask holds the text drawn in white on 0 (8-bit, grey palette): lines break only at line breaks
// ("\r\n", "\n" or "\r"), each aligned (0 left, 1 centre, 2 right, others left) within the widest
// line, '&' as a prefix mark, margin pixels (negative = 0) on every side. Vertical: the mask is
// turned clockwise, so the sideways glyphs of an "@" face stand upright, lines reading top to
// bottom, the first line rightmost. The mask's old pixels are released first; a text that lays out
// to nothing (empty, only line breaks) or a mask too large to allocate leaves it empty.
void RenderOverlayMask(CImageEx& mask, const std::string& text, const FontDesc& font, int alignment, bool vertical,
                       int margin);

// Rebuilds or removes the text overlay (text null = none). colour is a colour value.
void SetTextOverlay(int32_t colour, OverlayState& overlays, const std::string* text, const FontDesc& font,
                    int alignment, bool vertical, int place);
// Rebuilds or removes the memo (text null = none); boxColour a colour value or -1; position 0-2
// becomes placement 6 - position; margin 4. The box is kept as a pixel without alpha (0x00RRGGBB,
// the composition makes it opaque), so that a white box never reads as -1.
void SetMemoOverlay(int32_t boxColour, OverlayState& overlays, const std::string* text, const FontDesc& font,
                    int32_t colour, bool vertical, int position);
// Replaces the memo box colour (colour value or -1, kept as above) without redrawing the mask.
void SetMemoBoxColour(OverlayState& overlays, int32_t colour);
