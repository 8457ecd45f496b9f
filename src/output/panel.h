// E-paper panels: their presets, preset files, the picture mapped to a panel's inks and its files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "color/panel_dither.h"
#include "image/image_ex.h"
#include "platform/metadata.h"

// One ink of a panel: the colour its firmware is sent (written into the files), the colour the
// panel really shows (what the mapping and the preview use), and its value in the packed raw
// file (0-15, -1 when the panel has no raw file).
struct PanelColour {
  std::string name;
  InkColour written;
  InkColour shown;
  int code = -1;
};

// A panel: 2-16 inks; raw is true when every ink has a code, and a ".bin" save then writes the
// packed 4-bit raw file (two dots a byte, the left one in the high nibble, rows from the top).
struct PanelPreset {
  std::string name;
  std::vector<PanelColour> colours;
  bool raw = false;
};

// The built-in panels: spectra6, acep7, bwry, bwr, gray4, gray16, mono.
const std::vector<PanelPreset>& PanelPresets();
// The built-in panel of that name (any letter case), or null.
const PanelPreset* FindPanelPreset(const std::string& name);

// A preset file: one ink a line, "NAME WRITTEN SHOWN [CODE]" with the colours as RRGGBB (a
// leading '#' allowed) and CODE 0-15; an optional first line "panel NAME"; '#' starts a comment,
// blank lines are skipped. Either every ink has a code or none. False with error
// "SOURCE:LINE: what is wrong" (or "SOURCE: ..." for the whole file).
bool ParsePanelText(const std::string& text, const std::string& source, PanelPreset& out, std::string& error);
bool ReadPanelFile(const std::string& path, PanelPreset& out, std::string& error);
// The panel a Panel setting names: a built-in name, else a preset file's path. False with error
// for an empty value, a missing or bad file.
bool PanelForSetting(const std::string& value, PanelPreset& out, std::string& error);

// The layouts by the names the batch tool and the settings use, in DitherKernel order.
inline constexpr std::array<const char*, kDitherKernelCount> kDitherNames = {
    "floyd-steinberg", "atkinson", "jarvis", "stucki", "blue-noise"};
// The layout of a name (any letter case; "fs" and "jjn" too) as its index, or -1.
int DitherIndex(const std::string& name);

// A picture mapped to a panel: one ink number per dot, top row first.
struct PanelPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> index;
};

// Maps an opaque 24- or 32-bit picture (alpha ignored: compose it first) to the panel's shown
// inks with the given layout (an index of kDitherNames; out of range means Floyd-Steinberg).
bool MapToPanel(const CImageEx& picture, const PanelPreset& panel, int dither, PanelPicture& out);
// The mapped picture as the panel shows it: an opaque 32-bit picture of the shown colours.
void PanelShownPicture(const PanelPicture& mapped, const PanelPreset& panel, CImageEx& out);
// The mapped picture as it is written: an 8-bit picture whose palette holds the written colours
// (entry i = ink i), or with bitsPerPixel 24 the same colours as 24-bit pixels.
void PanelWrittenPicture(const PanelPicture& mapped, const PanelPreset& panel, int bitsPerPixel, CImageEx& out);
// The ink numbers back from a written 8-bit picture (its values are the inks, its palette the
// written colours); false when picture is not one of this panel's.
bool PanelPictureOfWritten(const CImageEx& written, const PanelPreset& panel, PanelPicture& out);
// The packed 4-bit raw file of a panel with codes; empty when the panel has none.
std::vector<uint8_t> PanelRawBytes(const PanelPicture& mapped, const PanelPreset& panel);
// Writes the mapped picture by path's extension: ".bmp" as 24-bit BMP, ".bin" as the raw file
// (refused for a panel without codes), ".jpg"/".jpeg" as 24-bit JPEG of the written colours, any
// other format indexed with the written palette (PNG: a palette PNG). Atomic like every save.
bool SavePanelPicture(const PanelPicture& mapped, const PanelPreset& panel, const std::string& path,
                      const OutputMetadata& metadata, std::string* why = nullptr);
// The same into a place (see WritePlace).
bool SavePanelPicture(const PanelPicture& mapped, const PanelPreset& panel, WritePlace& place,
                      const OutputMetadata& metadata, std::string* why = nullptr);
