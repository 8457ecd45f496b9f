// Command-line options of vellora-batch and their parsing.
#include "batch/batch_options.h"

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <cstring>

#include "effects/looks.h"
#include "base/text_util.h"

namespace {

// Options that take a value, and the flags.
const char* const kValueOptions[] = {"--output",     "--look",         "--level",        "--frame",
                                     "--size",       "--background",   "--format",       "--text",
                                     "--text-font",  "--text-size",    "--text-style",   "--text-color",
                                     "--text-align", "--text-position", "--memo",        "--memo-font",
                                     "--memo-size",  "--memo-style",   "--memo-color",   "--memo-position",
                                     "--jobs"};
const char* const kFlagOptions[] = {"--clip",   "--fit",  "--transparent", "--no-transparent", "--memo-fill",
                                    "--no-settings", "--overwrite", "--info", "--quiet", "--help", "--version"};

bool IsOneOf(const std::string& name, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (name == list[i]) return true;
  return false;
}

bool ParseInt(const std::string& text, int lo, int hi, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

bool ParseStyle(const std::string& text, int& style) {
  style = 0;
  if (text.empty() || text == "none" || text == "regular") return true;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string word = ToLowerAscii(text.substr(start, comma - start));
    if (word == "bold") style |= 8;
    else if (word == "italic") style |= 4;
    else if (word == "underline") style |= 2;
    else if (word == "strike" || word == "strikeout") style |= 1;
    else return false;
    start = comma + 1;
  }
  return true;
}

int ParseAlignment(const std::string& text) {
  const std::string t = ToLowerAscii(text);
  if (t == "left" || t == "0") return 0;
  if (t == "centre" || t == "center" || t == "1") return 1;
  if (t == "right" || t == "2") return 2;
  return -1;
}

// "\n" in a text option starts a new line; "\\" stands for one backslash.
std::string UnescapeLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? "\r\n" : "\\";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int ParseLook(const std::string& text) {
  int number;
  if (ParseInt(text, 0, kLookCount - 1, number)) return number;
  const std::string name = ToLowerAscii(text);
  for (const LookEntry& look : Looks)
    if (name == look.batchName) return look.id;
  if (name == "watercolor") return 3;
  return -1;
}

int ParseColour(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t[0] == '#') t.erase(0, 1);
  if (t.size() != 6) return -1;
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
  const unsigned long rgb = std::strtoul(t.c_str(), nullptr, 16);
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r | (g << 8) | (b << 16);
}

std::optional<ParsedCommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error) {
  ParsedCommandLine parsed;
  bool onlyInputs = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (onlyInputs || arg.empty() || arg[0] != '-' || arg == "-") {
      parsed.options.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyInputs = true;
      continue;
    }
    if (arg == "-o") arg = "--output";
    else if (arg == "-j") arg = "--jobs";
    else if (arg == "-q") arg = "--quiet";
    else if (arg == "-h") arg = "--help";
    std::string value;
    const size_t equals = arg.find('=');
    bool hasInlineValue = false;
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasInlineValue = true;
    }
    if (IsOneOf(arg, kValueOptions, std::size(kValueOptions))) {
      if (!hasInlineValue) {
        if (i + 1 >= argc) {
          error = "option " + arg + " needs a value";
          return std::nullopt;
        }
        value = argv[++i];
      }
      parsed.overrides.emplace_back(arg, value);
    } else if (IsOneOf(arg, kFlagOptions, std::size(kFlagOptions)) && !hasInlineValue) {
      parsed.overrides.emplace_back(arg, "");
    } else {
      error = "unknown option " + std::string(argv[i]);
      return std::nullopt;
    }
  }
  for (const auto& [name, value] : parsed.overrides) {
    if (name == "--help") parsed.options.help = true;
    if (name == "--version") parsed.options.version = true;
    if (name == "--no-settings") parsed.options.noSettings = true;
  }
  return parsed;
}

bool ApplyOptions(ParsedCommandLine& parsed, std::string& error) {
  BatchOptions& o = parsed.options;
  Settings& s = o.settings;
  // Overlays are off in a freshly started program; an option asks for one.
  s.TextVisible = false;
  s.MemoVisible = false;
  for (const auto& [name, value] : parsed.overrides) {
    int number = 0;
    const auto bad = [&](const char* what) {
      error = "invalid value '" + value + "' for " + name + " (" + what + ")";
      return false;
    };
    if (name == "--output") {
      o.outputDir = value;
    } else if (name == "--look") {
      o.look = ParseLook(value);
      if (o.look < 0) return bad("0-5 or original, soft, oil, watercolour, pencil, nostalgic");
    } else if (name == "--level") {
      if (!ParseInt(value, 0, 2, s.Level)) return bad("0-2");
    } else if (name == "--frame") {
      if (!ParseInt(value, 0, 4, s.Border)) return bad("0-4");
    } else if (name == "--size") {
      const size_t x = ToLowerAscii(value).find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !ParseInt(value.substr(0, x), 16, 4096, w) ||
          !ParseInt(value.substr(x + 1), 16, 4096, h))
        return bad("WIDTHxHEIGHT, each 16-4096");
      s.Width = w;
      s.Height = h;
    } else if (name == "--clip") {
      s.Clip = true;
    } else if (name == "--fit") {
      s.Clip = false;
    } else if (name == "--background") {
      if ((number = ParseColour(value)) < 0) return bad("RRGGBB");
      s.Color = number;
    } else if (name == "--transparent") {
      s.Transparent = true;
    } else if (name == "--no-transparent") {
      s.Transparent = false;
    } else if (name == "--format") {
      std::string ext = value;
      if (ext.empty()) return bad("an extension such as jpg, png or tif");
      if (ext[0] != '.') ext = "." + ext;
      s.SaveExt = ext;
    } else if (name == "--text") {
      s.TextString = UnescapeLines(value);
      s.TextVisible = true;
    } else if (name == "--text-font") {
      s.TextFont = value;
    } else if (name == "--text-size") {
      if (!ParseInt(value, 4, 1000, number)) return bad("character height in pixels, 4-1000");
      s.TextSize = -number;
    } else if (name == "--text-style") {
      if (!ParseStyle(value, s.TextStyle)) return bad("a comma list of bold, italic, underline, strike");
    } else if (name == "--text-color") {
      if ((number = ParseColour(value)) < 0) return bad("RRGGBB");
      s.TextColor = number;
    } else if (name == "--text-align") {
      if ((number = ParseAlignment(value)) < 0) return bad("left, centre or right");
      s.TextAlign = number;
    } else if (name == "--text-position") {
      if (!ParseInt(value, 0, 8, s.TextPosition)) return bad("0-8");
    } else if (name == "--memo") {
      s.MemoString = value;
      s.MemoVisible = true;
    } else if (name == "--memo-font") {
      s.MemoFont = value;
    } else if (name == "--memo-size") {
      if (!ParseInt(value, 4, 1000, number)) return bad("character height in pixels, 4-1000");
      s.MemoSize = -number;
    } else if (name == "--memo-style") {
      if (!ParseStyle(value, s.MemoStyle)) return bad("a comma list of bold, italic, underline, strike");
    } else if (name == "--memo-color") {
      if ((number = ParseColour(value)) < 0) return bad("RRGGBB");
      s.MemoColor = number;
    } else if (name == "--memo-position") {
      if ((number = ParseAlignment(value)) < 0) return bad("left, centre or right");
      s.MemoPosition = number;
    } else if (name == "--memo-fill") {
      s.MemoFill = true;
    } else if (name == "--jobs") {
      if (!ParseInt(value, 1, 1024, o.jobs)) return bad("1-1024");
    } else if (name == "--overwrite") {
      o.overwrite = true;
    } else if (name == "--info") {
      o.info = true;
    } else if (name == "--quiet") {
      o.quiet = true;
    }
  }
  if (o.help || o.version) return true;
  if (o.inputs.empty()) {
    error = "no input pictures or folders given";
    return false;
  }
  if (!o.info && o.outputDir.empty()) {
    error = "an output folder is required (-o DIR)";
    return false;
  }
  return true;
}

const char* UsageText() {
  return "Usage: vellora-batch [OPTION]... INPUT...\n"
         "Converts pictures for a digital photo frame exactly as Vellora saves them.\n"
         "INPUT is a picture file or a folder (its readable pictures, not its sub-folders).\n"
         "Defaults come from Vellora's stored settings unless --no-settings is given.\n"
         "\n"
         "  -o, --output DIR        write the pictures into DIR (created if missing)\n"
         "      --look N|NAME       0-5 or original, soft, oil, watercolour, pencil, nostalgic (default 0)\n"
         "      --level N           adjustment level 0-2\n"
         "      --frame N           frame mask 0-4 (0 = none)\n"
         "      --size WxH          frame size, each side 16-4096 (landscape order)\n"
         "      --clip              crop the picture to fill the frame\n"
         "      --fit               fit the whole picture inside the frame with margins\n"
         "      --background RRGGBB margin and background colour\n"
         "      --transparent       transparent background (only .png and .tif output)\n"
         "      --no-transparent    background colour even for .png and .tif\n"
         "      --format EXT        output format by extension: jpg, png, tif, bmp, ...\n"
         "      --text STRING       text overlay; \\n starts a new line\n"
         "      --text-font FACE    font face (a leading @ writes vertically)\n"
         "      --text-size PIXELS  character height in pixels of the working picture\n"
         "      --text-style LIST   comma list of bold, italic, underline, strike\n"
         "      --text-color RRGGBB text colour\n"
         "      --text-align A      left, centre or right\n"
         "      --text-position N   0-8, clockwise from the top left corner, 8 the centre\n"
         "      --memo STRING       memo along the bottom edge\n"
         "      --memo-font FACE, --memo-size PIXELS, --memo-style LIST, --memo-color RRGGBB\n"
         "      --memo-position P   left, centre or right\n"
         "      --memo-fill         draw the memo on a box in the background colour\n"
         "      --no-settings       ignore the stored settings; use the built-in defaults\n"
         "      --overwrite         replace existing files instead of numbering new names\n"
         "  -j, --jobs N            parallel jobs (default: the number of cores)\n"
         "      --info              print each input's picture information instead\n"
         "  -q, --quiet             no progress output\n"
         "  -h, --help              show this help and exit\n"
         "      --version           show the version and exit\n"
         "\n"
         "Exit status: 0 all converted, 1 some inputs failed, 2 usage error.\n";
}
