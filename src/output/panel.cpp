// E-paper panels: built-in presets, preset files, the mapping and the files a panel reads.
#include "output/panel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text_util.h"
#include "platform/codecs.h"

namespace {

// Maps a picture to a panel's inks and turns the result into a preview, an image file or packed
// raw bytes. A panel comes from the built-in table or from a parsed text file, with
// PanelForSetting choosing between them. MapToPanel matches pixels against the shown colours and
// stores one ink index per pixel; the other steps translate those indices into shown colours,
// written colours or codes. An index is a position in the panel's colour list, so a mapping must
// be used with the panel it was made for, in the same order. PanelPictureOfWritten goes the other
// way, recovering indices from an 8-bit picture.
constexpr InkColour Hex(uint32_t rgb) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
}

// A code of -1 marks an ink without a raw code; the presets that use it also set raw to false.
PanelColour Ink(const char* name, uint32_t written, uint32_t shown, int code) {
  return {name, Hex(written), Hex(shown), code};
}

// The shown colours are measurements: Spectra 6 as measured on the panel (the figures the
// Spectra frames' converters use); its black, white, yellow and red also stand for the
// four- and three-ink Spectra panels, which share its pigments. ACeP 7 is the saturated palette
// of Pimoroni's Inky driver for the UC8159 seven-colour panel. The greys are the ED103TC2
// panel's measured black (luminance 0.009) and white (0.65), the levels between them spaced by
// L* with the panel's gamma of 1.42.
std::vector<PanelPreset> MakePresets() {
  std::vector<PanelPreset> presets;
  // Position and code are separate things: blue is at index 4 but has code 5, so raw output has to
  // look the code up rather than write the index.
  presets.push_back({"spectra6",
                     {Ink("black", 0x000000, 0x020202, 0), Ink("white", 0xFFFFFF, 0xBEC8C8, 1),
                      Ink("yellow", 0xFFFF00, 0xCDCA00, 2), Ink("red", 0xFF0000, 0x871300, 3),
                      Ink("blue", 0x0000FF, 0x05409E, 5), Ink("green", 0x00FF00, 0x27663C, 6)},
                     true});
  presets.push_back({"acep7",
                     {Ink("black", 0x000000, 0x393039, 0), Ink("white", 0xFFFFFF, 0xFFFFFF, 1),
                      Ink("green", 0x00FF00, 0x3A5B46, 2), Ink("blue", 0x0000FF, 0x3D3B5E, 3),
                      Ink("red", 0xFF0000, 0x9C484B, 4), Ink("yellow", 0xFFFF00, 0xD0BE47, 5),
                      Ink("orange", 0xFF8000, 0xB16A49, 6)},
                     true});
  presets.push_back({"bwry",
                     {Ink("black", 0x000000, 0x020202, -1), Ink("white", 0xFFFFFF, 0xBEC8C8, -1),
                      Ink("yellow", 0xFFFF00, 0xCDCA00, -1), Ink("red", 0xFF0000, 0x871300, -1)},
                     false});
  presets.push_back({"bwr",
                     {Ink("black", 0x000000, 0x020202, -1), Ink("white", 0xFFFFFF, 0xBEC8C8, -1),
                      Ink("red", 0xFF0000, 0x871300, -1)},
                     false});
  // Each written grey is its code times 0x11, for example 5 gives 0x55 and 10 gives 0xAA.
  presets.push_back({"gray4",
                     {Ink("black", 0x000000, 0x181818, 0), Ink("dark", 0x555555, 0x393939, 5),
                      Ink("light", 0xAAAAAA, 0x7A7A7A, 10), Ink("white", 0xFFFFFF, 0xD3D3D3, 15)},
                     true});
  // Entries 0, 5, 10 and 15 (24, 57, 122, 211) equal the four shown greys of gray4, so a change to
  // one table calls for the same change in the other.
  static constexpr uint8_t kGrey16[16] = {24, 27, 33, 40, 48, 57, 68, 80, 93, 107, 122, 137, 154, 172, 191, 211};
  PanelPreset grey16{"gray16", {}, true};
  for (int i = 0; i < 16; ++i) {
    // Multiplying by 17 spreads 0-15 over 0-255, and 0x010101 repeats the byte in all three
    // channels: 10 becomes 170, then 0xAAAAAA.
    const uint32_t w = static_cast<uint32_t>(i * 17) * 0x010101u;
    const uint32_t s = static_cast<uint32_t>(kGrey16[i]) * 0x010101u;
    grey16.colours.push_back({"grey" + std::to_string(i), Hex(w), Hex(s), i});
  }
  presets.push_back(grey16);
  presets.push_back({"mono", {Ink("black", 0x000000, 0x181818, -1), Ink("white", 0xFFFFFF, 0xD3D3D3, -1)}, false});
  return presets;
}

// Takes the text by value because it strips a leading '#' from it. Exactly six hex digits of
// either case must remain, and out is written only on success.
bool ParseHexColour(std::string text, InkColour& out) {
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  out = Hex(v);
  return true;
}

// The inverse of Hex, giving 0x00RRGGBB. Colour tables are both filled and compared in this form.
uint32_t PaletteEntry(InkColour c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

}  // namespace

const std::vector<PanelPreset>& PanelPresets() {
  // Built on the first call and kept until the program ends, so pointers handed out by
  // FindPanelPreset stay valid.
  static const std::vector<PanelPreset> presets = MakePresets();
  return presets;
}

const PanelPreset* FindPanelPreset(const std::string& name) {
  for (const PanelPreset& p : PanelPresets())
    if (EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

// Works on a local panel and assigns out only after every check has passed, so a failed parse
// leaves the caller's panel as it was.
bool ParsePanelText(const std::string& text, const std::string& source, PanelPreset& out, std::string& error) {
  PanelPreset panel;
  std::istringstream lines(text);
  std::string line;
  int number = 0, coded = 0;
  // number is captured by reference, so a message names the line being read, as in "my.txt:3:
  // ...".
  const auto fail = [&](const std::string& why) {
    error = source + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // '#' starts a comment at the start of a word, unless the word is a colour after the name.
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) {
      InkColour ignored;
      // In "white #FFFFFF #BEC8C8 # paper" the two colours parse and are kept, while the lone '#'
      // does not and ends the line. As the first word, anything starting with '#' is a comment,
      // even a valid colour.
      if (word[0] == '#' && (w.empty() || !ParseHexColour(word, ignored))) break;
      w.push_back(word);
    }
    if (w.empty()) continue;
    if (EqualsNoCase(w[0], "panel")) {
      if (w.size() != 2) return fail("\"panel\" takes one name");
      if (!panel.colours.empty() || !panel.name.empty()) return fail("\"panel\" must come first, once");
      panel.name = w[1];
      continue;
    }
    if (w.size() != 3 && w.size() != 4)
      return fail("expected NAME WRITTEN SHOWN [CODE], found " + std::to_string(w.size()) + " words");
    PanelColour ink;
    ink.name = w[0];
    if (!ParseHexColour(w[1], ink.written)) return fail("written colour \"" + w[1] + "\" is not RRGGBB");
    if (!ParseHexColour(w[2], ink.shown)) return fail("shown colour \"" + w[2] + "\" is not RRGGBB");
    if (w.size() == 4) {
      char* end = nullptr;
      const long code = std::strtol(w[3].c_str(), &end, 10);
      // end must have reached the terminator, which rejects "5x". A number too large for long
      // comes back as the largest long and fails the upper bound. The range 0-15 is what fits the
      // half byte a pixel gets in raw output.
      if (w[3].empty() || *end != '\0' || code < 0 || code > 15) return fail("code \"" + w[3] + "\" is not 0-15");
      ink.code = static_cast<int>(code);
      ++coded;
    }
    // Two inks with one written colour or one code could not be told apart in the output. Code -1
    // means none was given, so it is exempt.
    for (const PanelColour& other : panel.colours) {
      if (EqualsNoCase(other.name, ink.name)) return fail("ink \"" + ink.name + "\" is named twice");
      if (other.written == ink.written) return fail("written colour " + w[1] + " is used twice");
      if (ink.code >= 0 && other.code == ink.code) return fail("code " + w[3] + " is used twice");
    }
    if (panel.colours.size() == 16) return fail("more than 16 inks");
    // The ink at hand is already counted in coded but not yet in colours, hence the + 1. Two
    // uncoded inks followed by a coded one give 1 against 3 and fail; two coded inks followed by
    // an uncoded one give 2 against 3 and fail too.
    if (coded != 0 && coded != static_cast<int>(panel.colours.size()) + 1)
      return fail("either every ink has a code or none");
    panel.colours.push_back(ink);
  }
  if (panel.colours.size() < 2) {
    error = source + ": a panel needs at least 2 inks, found " + std::to_string(panel.colours.size());
    return false;
  }
  if (panel.name.empty()) panel.name = BaseNameOf(source);
  // coded is now either 0 or the number of inks, and there are at least two inks, so equality
  // means that every one has a code.
  panel.raw = coded == static_cast<int>(panel.colours.size());
  out = std::move(panel);
  return true;
}

bool ReadPanelFile(const std::string& path, PanelPreset& out, std::string& error) {
  // A pipe or a device named in the settings would hold the window or the batch run forever.
  std::error_code ec;
  // A path that does not exist passes this test and is reported by the failed open below. The
  // error_code overloads keep file system errors from throwing.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    error = path + ": not a panel file (not a regular file)";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot read the panel file";
    return false;
  }
  std::ostringstream text;
  // A preset is a few lines; anything far larger is not one.
  constexpr std::streamsize kMaxBytes = 64 * 1024;
  // One byte beyond the limit is requested so that a file of exactly 65536 bytes is accepted while
  // a longer one shows itself by filling the extra byte.
  std::string data(static_cast<size_t>(kMaxBytes) + 1, '\0');
  file.read(data.data(), kMaxBytes + 1);
  // A shorter file leaves the stream in a failed state, which is expected here; gcount still tells
  // how many bytes arrived.
  data.resize(static_cast<size_t>(file.gcount()));
  if (static_cast<std::streamsize>(data.size()) > kMaxBytes) {
    error = path + ": too large for a panel file";
    return false;
  }
  return ParsePanelText(data, path, out, error);
}

// Preset names win over files: "mono" is the preset even if a file of that name exists, while
// "./mono" reads the file.
bool PanelForSetting(const std::string& value, PanelPreset& out, std::string& error) {
  if (value.empty()) {
    error = "no panel";
    return false;
  }
  if (const PanelPreset* preset = FindPanelPreset(value)) {
    out = *preset;
    return true;
  }
  // A word with neither slash nor dot is treated as a mistyped preset name, so the message lists
  // the valid ones instead of complaining about an unreadable file.
  if (value.find('/') == std::string::npos && value.find('.') == std::string::npos) {
    std::string names;
    for (const PanelPreset& p : PanelPresets()) names += (names.empty() ? "" : ", ") + p.name;
    error = value + ": not a panel (" + names + ", or a panel file)";
    return false;
  }
  return ReadPanelFile(value, out, error);
}

// The aliases return fixed positions, so reordering kDitherNames or the kernels means changing
// these numbers as well. An unknown name gives -1, which MapToPanel replaces by Floyd-Steinberg.
int DitherIndex(const std::string& name) {
  const std::string n = ToLowerAscii(name);
  if (n == "fs") return 0;
  if (n == "jjn" || n == "jarvis-judice-ninke") return 2;
  if (n == "bluenoise" || n == "ordered") return 4;
  for (size_t i = 0; i < kDitherNames.size(); ++i)
    if (n == kDitherNames[i]) return static_cast<int>(i);
  return -1;
}

// out is cleared first and gets its size only after the mapping succeeds.
bool MapToPanel(const CImageEx& picture, const PanelPreset& panel, int dither, PanelPicture& out) {
  out = PanelPicture{};
  std::vector<InkColour> shown;
  // Matching uses the colours the panel really displays, not the purer ones written to files. They
  // are pushed in panel order, so the resulting indices address panel.colours directly.
  for (const PanelColour& c : panel.colours) shown.push_back(c.shown);
  const DitherKernel kernel =
      dither >= 0 && dither < kDitherKernelCount ? static_cast<DitherKernel>(dither) : DitherKernel::FloydSteinberg;
  if (!MapToInks(picture, shown, kernel, out.index)) return false;
  out.width = picture.GetWidth();
  out.height = picture.GetHeight();
  return true;
}

// An empty mapping or a failed allocation leaves out null, which is how the caller learns of it.
void PanelShownPicture(const PanelPicture& mapped, const PanelPreset& panel, CImageEx& out) {
  out.Release();
  if (mapped.index.empty() || !out.Create(32, mapped.width, mapped.height, true)) return;
  std::vector<uint32_t> colour(panel.colours.size());
  // The top byte is alpha, set to 255 so that the preview is opaque.
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = 0xFF000000u | PaletteEntry(panel.colours[i].shown);
  for (int y = 0; y < mapped.height; ++y) {
    uint32_t* row = out.Row32(y);
    // Widening to size_t before multiplying keeps the offset from overflowing int on large
    // pictures.
    const uint8_t* in = &mapped.index[static_cast<size_t>(y) * mapped.width];
    for (int x = 0; x < mapped.width; ++x) row[x] = colour[in[x]];
  }
}

void PanelWrittenPicture(const PanelPicture& mapped, const PanelPreset& panel, int bitsPerPixel, CImageEx& out) {
  out.Release();
  if (mapped.index.empty()) return;
  // At 24 bits there is no palette to carry the inks, so each pixel gets its written colour,
  // stored in the order blue, green, red.
  if (bitsPerPixel == 24) {
    if (!out.Create(24, mapped.width, mapped.height, false)) return;
    for (int y = 0; y < mapped.height; ++y) {
      uint8_t* row = out.Row(y);
      const uint8_t* in = &mapped.index[static_cast<size_t>(y) * mapped.width];
      for (int x = 0; x < mapped.width; ++x) {
        const InkColour c = panel.colours[in[x]].written;
        row[3 * x] = c.b;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.r;
      }
    }
    return;
  }
  if (!out.Create(8, mapped.width, mapped.height, false)) return;
  std::vector<uint32_t> palette(256, 0);
  for (size_t i = 0; i < panel.colours.size(); ++i) palette[i] = PaletteEntry(panel.colours[i].written);
  out.SetColorTable(palette.data(), 256);
  // Only the panel's inks go into the file's palette.
  out.Block()->paletteSize = static_cast<int>(panel.colours.size());
  // The pixels are the ink indices themselves, copied row by row because the raster has its own
  // row spacing.
  for (int y = 0; y < mapped.height; ++y)
    std::copy_n(&mapped.index[static_cast<size_t>(y) * mapped.width], mapped.width, out.Row(y));
}

// Accepts only an 8-bit picture whose palette starts with the panel's written colours in panel
// order. Further palette entries are not compared, but a pixel that uses one is refused.
bool PanelPictureOfWritten(const CImageEx& written, const PanelPreset& panel, PanelPicture& out) {
  out = PanelPicture{};
  if (written.IsNull() || written.GetBPP() != 8) return false;
  for (size_t i = 0; i < panel.colours.size(); ++i)
    if (written.GetColorTableEntry(static_cast<int>(i)) != PaletteEntry(panel.colours[i].written)) return false;
  const int width = written.GetWidth(), height = written.GetHeight();
  const auto inks = static_cast<uint8_t>(panel.colours.size());
  std::vector<uint8_t> index(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = written.Row(y);
    for (int x = 0; x < width; ++x) {
      // Later steps index panel.colours with these values unchecked, so an index past the last ink
      // must not get through.
      if (row[x] >= inks) return false;
      index[static_cast<size_t>(y) * width + x] = row[x];
    }
  }
  // Filled in only after all pixels have passed; on an earlier return out stays empty.
  out = {width, height, std::move(index)};
  return true;
}

std::vector<uint8_t> PanelRawBytes(const PanelPicture& mapped, const PanelPreset& panel) {
  if (!panel.raw || mapped.index.empty()) return {};
  // Two pixels share a byte and each row starts on a new one, so an odd width rounds up: 5 pixels
  // take 3 bytes, with the last low half left at 0.
  const size_t rowBytes = (static_cast<size_t>(mapped.width) + 1) / 2;
  std::vector<uint8_t> bytes(rowBytes * mapped.height, 0);
  for (int y = 0; y < mapped.height; ++y) {
    const uint8_t* in = &mapped.index[static_cast<size_t>(y) * mapped.width];
    uint8_t* o = &bytes[rowBytes * y];
    for (int x = 0; x < mapped.width; ++x) {
      const auto code = static_cast<uint8_t>(panel.colours[in[x]].code & 0x0F);
      // Even columns go into the high half and odd ones into the low half: codes 1 and 6 side by
      // side make 0x16. The OR relies on the buffer starting at zero.
      o[x >> 1] |= (x & 1) ? code : static_cast<uint8_t>(code << 4);
    }
  }
  return bytes;
}

bool SavePanelPicture(const PanelPicture& mapped, const PanelPreset& panel, const std::string& path,
                      const OutputMetadata& metadata, std::string* why) {
  WritePlace place;
  place.name = path;
  return SavePanelPicture(mapped, panel, place, metadata, why);
}

bool SavePanelPicture(const PanelPicture& mapped, const PanelPreset& panel, WritePlace& place,
                      const OutputMetadata& metadata, std::string* why) {
  const std::string ext = ExtensionOf(place.name);
  if (EqualsNoCase(ext, ".bin")) {
    // Checked before packing because PanelRawBytes answers a panel without codes with an empty
    // vector, which would otherwise be written as an empty file.
    if (!panel.raw) {
      if (why) *why = "the panel " + panel.name + " has no raw format";
      return false;
    }
    const std::vector<uint8_t> bytes = PanelRawBytes(mapped, panel);
    return WriteDataFile(place, bytes, why);
  }
  // These extensions get plain 24-bit colour; any other gets 8-bit indices with the inks as its
  // palette, the form PanelPictureOfWritten can read back. Whether an encoder exists for the
  // extension is left to Save.
  const bool wide = EqualsNoCase(ext, ".bmp") || EqualsNoCase(ext, ".jpg") || EqualsNoCase(ext, ".jpeg");
  CImageEx written;
  PanelWrittenPicture(mapped, panel, wide ? 24 : 8, written);
  if (written.IsNull()) {
    if (why) *why = "out of memory";
    return false;
  }
  return written.Save(place, metadata, why);
}
