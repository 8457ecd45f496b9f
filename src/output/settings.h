// The settings record: the persisted options of the program, their declarations, loading and storing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "effects/look_params.h"
#include "platform/text_draw.h"

class SettingsBackend;

// The options, in the order in which they are loaded and stored. Defaults, keys and valid ranges
// are declared once in kSettingsFields below; a default-constructed record holds the defaults.
struct Settings {
  Settings();

  std::string SaveDir;   // folder of the last save with its trailing '/', empty = none yet
  std::string SaveExt;   // output extension with the dot
  int32_t Width;         // output frame size in pixels, landscape; each side kMinFrameSide-kMaxFrameSide
  int32_t Height;
  bool Clip;             // true: crop to fill the frame; false: fit inside with margins
  int32_t Color;         // background colour 0x00BBGGRR
  bool Display;          // use Color as the on-screen background
  bool Transparent;      // transparent background for .tif and .png output
  int32_t Mode;          // slideshow look: 0 unchanged, 1 current look, 2 random look
  bool Switch;           // slideshow steps to a random picture
  int32_t Interval;      // slideshow step in seconds
  std::string MemoString;
  std::string MemoFont;
  int32_t MemoSize;      // font height as a negative number (pixels); stored negated
  int32_t MemoStyle;     // bit set: 8 bold, 4 italic, 2 underline, 1 strike-out
  int32_t MemoColor;     // 0x00BBGGRR
  int32_t MemoPosition;  // index of the memo dialog's position choice
  bool MemoFill;         // fill the memo's background with Color
  std::string TextString;
  std::string TextFont;
  int32_t TextSize;      // as MemoSize
  int32_t TextStyle;     // as MemoStyle
  int32_t TextColor;     // 0x00BBGGRR
  int32_t TextAlign;     // index of the text dialog's alignment choice
  int32_t TextPosition;  // placement code 0-8
  int32_t Level;         // adjustment level of the looks
  int32_t Border;        // frame mask index, 0 = none
  int32_t XY;            // packed window position (PackRect), -1 = none
  int32_t WH;            // packed window size (PackRect), -1 = none
  bool Vivid;            // looks 1-5 with deeper tones (the engine's vivid option); absent = off
  bool KeepGps;          // saved pictures keep the source's GPS position; absent = dropped
  bool DateAsMtime;      // a saved picture's file time becomes its date taken; absent = off
  bool BlurMargin;       // fit mode's margins show the picture blurred (over Transparent); absent = off
  int32_t BlurStrength;  // how soft those margins are, 1-100
  bool SubjectCrop;      // crop mode places the window on the subject, else at the centre
  std::string Language;  // the language of the window: "ja", "en"; absent = follow the locale
  std::string Panel;     // e-paper panel the saved pictures are mapped to: a preset name or a preset file; empty = none
  int32_t PanelDither;   // how the panel's inks are laid out: an index of kDitherNames
  std::string CardDir;   // the frame's card folder Send to Frame last used; empty = none yet
  // How looks 1-5 are rendered: 0 as specified, 1 vivid, 2 artist (the values of Rendering). Absent, it
  // follows Vivid, which is stored beside it as (Rendering == 1) for programs that know only that.
  int32_t Rendering;
  // Never stored: every run starts with both overlays hidden.
  bool MemoVisible = false;
  bool TextVisible = false;
};

// How a field is held in the record and in the store.
enum class SettingKind {
  String,      // stored as it is
  Integer,     // 32-bit signed, stored as it is
  Boolean,     // stored as 1 or 0; any non-zero stored value reads as true
  FontHeight,  // record holds the negated stored value (stored 21 <-> record -21)
};

// One field declaration. Exactly one member pointer is set, matching kind. Integer and FontHeight
// fields with min <= max (record form) are brought to the nearest value in [min, max] when loaded,
// or to min when they are codes (a value outside the codes means the first one); min > max means
// any value.
struct SettingField {
  const char* key;
  SettingKind kind;
  std::string Settings::*text;
  int32_t Settings::*number;
  bool Settings::*flag;
  const char* defaultText;  // String fields
  int32_t defaultNumber;    // Integer and FontHeight fields (record form); Boolean fields 0 or 1
  int32_t min;
  int32_t max;
  bool code = false;
};

namespace settings_decl {
constexpr SettingField Str(const char* key, std::string Settings::*m, const char* def) {
  return {key, SettingKind::String, m, nullptr, nullptr, def, 0, 1, 0};
}
constexpr SettingField Int(const char* key, int32_t Settings::*m, int32_t def, int32_t lo = 1, int32_t hi = 0) {
  return {key, SettingKind::Integer, nullptr, m, nullptr, nullptr, def, lo, hi};
}
constexpr SettingField Code(const char* key, int32_t Settings::*m, int32_t def, int32_t lo, int32_t hi) {
  return {key, SettingKind::Integer, nullptr, m, nullptr, nullptr, def, lo, hi, true};
}
constexpr SettingField Bool(const char* key, bool Settings::*m, bool def) {
  return {key, SettingKind::Boolean, nullptr, nullptr, m, nullptr, def ? 1 : 0, 1, 0};
}
// Record form; beyond what the text drawing can draw in either sign the height means nothing.
constexpr SettingField Font(const char* key, int32_t Settings::*m, int32_t def) {
  return {key, SettingKind::FontHeight, nullptr, m, nullptr, nullptr, def, -kMaxTextPixels, kMaxTextPixels};
}
}  // namespace settings_decl

// The 40 stored fields in load and store order: key, kind, default, valid range. Vivid, KeepGps,
// DateAsMtime, the margin and crop options, Language, the panel, the card folder and Rendering
// came last, so settings files written before them load with them off (today's pictures) and
// follow the locale.
inline constexpr std::array<SettingField, 40> kSettingsFields = [] {
  using namespace settings_decl;
  return std::array<SettingField, 40>{{
      Str("SaveDir", &Settings::SaveDir, ""),
      Str("SaveExt", &Settings::SaveExt, ".jpg"),
      Int("Width", &Settings::Width, 640),  // both sides kMinFrameSide-kMaxFrameSide, else 640 x 480
      Int("Height", &Settings::Height, 480),
      Bool("Clip", &Settings::Clip, false),
      Int("Color", &Settings::Color, 0),
      Bool("Display", &Settings::Display, false),
      Bool("Transparent", &Settings::Transparent, false),
      Int("Mode", &Settings::Mode, 1, 0, 2),
      Bool("Switch", &Settings::Switch, false),
      Int("Interval", &Settings::Interval, 10, 5, 3600),
      Str("MemoString", &Settings::MemoString, ""),
      Str("MemoFont", &Settings::MemoFont, "ＭＳ Ｐゴシック"),
      Font("MemoSize", &Settings::MemoSize, -21),
      Int("MemoStyle", &Settings::MemoStyle, 0),
      Int("MemoColor", &Settings::MemoColor, 0),
      Int("MemoPosition", &Settings::MemoPosition, 2, 0, 2),
      Bool("MemoFill", &Settings::MemoFill, false),
      Str("TextString", &Settings::TextString, ""),
      Str("TextFont", &Settings::TextFont, "ＭＳ 明朝"),
      Font("TextSize", &Settings::TextSize, -27),
      Int("TextStyle", &Settings::TextStyle, 0),
      Int("TextColor", &Settings::TextColor, 0),
      Int("TextAlign", &Settings::TextAlign, 0, 0, 2),
      Code("TextPosition", &Settings::TextPosition, 8, 0, 8),  // any other placement is placed like 0
      Int("Level", &Settings::Level, 1, 0, kLevelCount - 1),
      Int("Border", &Settings::Border, 0, 0, kFrameCount - 1),
      Int("XY", &Settings::XY, -1),
      Int("WH", &Settings::WH, -1),
      Bool("Vivid", &Settings::Vivid, false),
      Bool("KeepGps", &Settings::KeepGps, false),
      Bool("DateAsMtime", &Settings::DateAsMtime, false),
      Bool("BlurMargin", &Settings::BlurMargin, false),
      Int("BlurStrength", &Settings::BlurStrength, 50, 1, 100),
      Bool("SubjectCrop", &Settings::SubjectCrop, false),
      Str("Language", &Settings::Language, ""),  // "ja", "en"; empty follows the locale
      Str("Panel", &Settings::Panel, ""),
      Code("PanelDither", &Settings::PanelDither, 0, 0, 4),
      Str("CardDir", &Settings::CardDir, ""),
      Code("Rendering", &Settings::Rendering, 0, 0, 2),  // after Vivid, whose value it takes when absent
  }};
}();

// The section of the store that holds every key.
inline constexpr const char* kSettingsSection = "1.0";

// The output frame sizes offered by the environment dialog, in its order.
struct FrameSize {
  int32_t Width;
  int32_t Height;
};
inline constexpr std::array<FrameSize, 10> kFrameSizes = {{
    {1024, 768}, {1024, 600}, {800, 600}, {800, 480}, {800, 400},
    {640, 480}, {480, 234}, {320, 240}, {320, 234}, {128, 128},
}};
// Index of the size in kFrameSizes, or -1 when it is not one of them.
int FrameSizeIndex(int32_t width, int32_t height);
// The larger panels the dialog offers after those ten; they are rendered at their own resolution.
inline constexpr std::array<FrameSize, 8> kLargeFrameSizes = {{
    {1280, 800}, {1280, 720}, {1366, 768}, {1920, 1080}, {1920, 1200}, {2048, 1536}, {2560, 1600}, {3840, 2160},
}};
// The range of each side of any frame size, the dialog's own entry and the batch tool's included.
inline constexpr int32_t kMinFrameSide = 16;
// Longest text and memo, in characters, stored, typed or given, and a caption once its
// placeholders are filled in: longer texts would take the drawing minutes and gigabytes.
inline constexpr size_t kMaxOverlayText = 4000;
// Longest other stored text (a folder, a font's name): longer ones name nothing and are dropped.
inline constexpr size_t kMaxStoredText = 4096;
inline constexpr int32_t kMaxFrameSide = 8192;
// The environment dialog's list: the ten sizes, then the larger panels (indices 0-17); after them
// the dialog's own entry for any other size.
inline constexpr int kOfferedFrameSizeCount = static_cast<int>(kFrameSizes.size() + kLargeFrameSizes.size());
FrameSize OfferedFrameSize(int index);
// Index of the size in that list, or -1 when it is not one of them.
int OfferedFrameSizeIndex(int32_t width, int32_t height);
inline constexpr bool FrameSizeInRange(int32_t width, int32_t height) {
  return width >= kMinFrameSide && width <= kMaxFrameSide && height >= kMinFrameSide && height <= kMaxFrameSide;
}

// Overlays the record with the stored values of every key, in table order, then brings values
// outside their declared ranges to the nearest valid value (see ClampSettings). A missing value
// keeps the record's current value. Reads only; never writes to the store.
void LoadSettings(Settings& settings, const SettingsBackend& store);
// Writes every key in table order (booleans as 1/0, font heights negated) and flushes the store.
// Returns true when the store reports the values written; callers may ignore a failure.
bool SaveSettings(const Settings& settings, SettingsBackend& store);
// Brings each ranged integer and font height to the nearest value of its range (a code
// outside its range to the first code), a Width x Height
// pair with a side outside kMinFrameSide-kMaxFrameSide back to 640 x 480, and a SaveExt that no
// encoder writes back to ".jpg". Other fields are left as they are.
void ClampSettings(Settings& settings);

// Whether ext (dot included) selects an encoder, as a SaveExt must.
bool IsSaveExtension(const std::string& ext);

// The window's outer rectangle in screen pixels, packed into XY and WH with 32-bit signed
// arithmetic: XY = left << 16 | (top & 0xFFFF), WH = (right - left) << 16 | (bottom - top).
void PackRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t& xy, int32_t& wh);
// The halves of a packed value: upper half by arithmetic shift (signed), lower half masked
// (0..65535). A packed -1 gives (-1, 65535).
struct PackedPair {
  int32_t High;
  int32_t Low;
};
PackedPair UnpackHalves(int32_t packed);
