// Measuring and drawing blocks of text into 8-bit grey pixel blocks, on Qt's font engine.
#pragma once

#include <string>

#include "platform/pixel_block.h"

// Largest character or cell height drawn, in pixels; larger heights are drawn at this one.
constexpr int kMaxTextPixels = 4096;

// A font as the text drawing needs it.
struct TextFont {
  // Pixels: negative = character (em) height, positive = cell height (ascent + descent),
  // 0 = the default of 16 pixels. Sizes are limited to kMaxTextPixels.
  int height = -16;
  int weight = 400;  // 1-1000 (400 normal, 700 bold); 0 or out of range = 400
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  // UTF-8 family name. A leading '@' selects the sideways form: full-width glyphs are drawn
  // turned a quarter turn to the left along the line (a clockwise quarter turn of the result
  // makes them upright, lines reading top to bottom).
  std::string face;
};

// Size in pixels of a laid-out text block.
struct TextExtent {
  int width = 0;   // the widest line
  int height = 0;  // lines x line height (ascent + descent); 0 for an empty text
};

// Lays out UTF-8 text: lines break only at "\r\n", "\n" or "\r" (no wrapping), tabs are not
// expanded, '&' is a prefix mark (not drawn, underlines the next character; "&&" draws one '&').
// Fills extent; false only when no text system can be had (see EnsureGuiApplication).
bool MeasureTextBlock(const std::string& text, const TextFont& font, TextExtent& extent);

// Draws the text laid out as by MeasureTextBlock into an 8-bit block: the block's top-left at
// (left, top) of the target, each line aligned within width (alignment 0 left, 1 centre,
// 2 right; other values left). Text pixels get their coverage 1-255 (white on 0, kept where the
// target is already brighter); everything outside the target is clipped. False when the target
// is not 8-bit or no text system can be had.
bool DrawTextBlock(PixelBlock& target, int left, int top, int width, const std::string& text, const TextFont& font,
                   int alignment);

// Makes sure a Qt GUI application object exists, as font handling needs one: when none exists a
// process-wide one is created (on the offscreen platform unless QT_QPA_PLATFORM is set) and kept
// until exit. False when the process already has a non-GUI application object. Installs the font
// substitutions once. Call from the thread that owns (or will own) the application object.
bool EnsureGuiApplication();

// The installed family that draws a face (a leading '@' ignored): the face itself, or the first
// installed one of its substitutes; a generic name (serif, sans-serif, monospace) stands for
// itself. Empty when none is installed: the text is then drawn in the fallback family
// kFallbackFamily, or in the system's default when that is missing too.
std::string InstalledFamilyFor(const std::string& face);
inline constexpr const char* kFallbackFamily = "Noto Sans CJK JP";

// Maps the Windows Japanese face names ("ＭＳ 明朝", "ＭＳ Ｐ明朝", "ＭＳ ゴシック", "ＭＳ Ｐゴシック",
// their ASCII spellings and "MS UI Gothic") to the IPA fonts, with Noto CJK JP as the fallback.
// Needs a GUI application object; repeated calls add nothing.
void InstallFontSubstitutions();
