// Command-line options of vellora-batch: one declaration per option, from which parsing, checking
// and the help text all come.
#include "batch/batch_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text_util.h"
#include "effects/looks.h"
#include "overlay/overlay.h"
#include "output/output_picture.h"
#include "output/panel.h"
#include "output/panel_save.h"

namespace {

// Character heights accepted for the text and memo fonts.
constexpr int kMinFontPixels = 4;
constexpr int kMaxFontPixels = 1000;

// Accepts text only when the whole of it is a number from lo to hi; value keeps its old content
// otherwise. Empty text is refused first, because strtol would return 0 for it with end on the
// terminator, just as after a good number. errno is cleared because strtol sets it on overflow but
// does not reset it on success.
bool ParseInt(const std::string& text, int lo, int hi, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

// The declaration of a ranged integer setting; the options below name only such keys.
const SettingField& FieldOf(const char* key) {
  for (const SettingField& f : kSettingsFields)
    if (std::strcmp(f.key, key) == 0) return f;
  // The keys are literals in kOptions, so reaching this means that an option there names a setting
  // that kSettingsFields lacks, whatever the user typed.
  std::abort();
}

std::string RangeOf(const char* key) {
  const SettingField& f = FieldOf(key);
  return std::to_string(f.min) + "-" + std::to_string(f.max);
}

// Turns a comma list into style bits: "bold,italic" gives kStyleBold | kStyleItalic. The order of
// the words is free and a repeated word changes nothing. On an unknown word style keeps the bits
// gathered so far, so a caller must not use it after false.
bool ParseStyle(const std::string& text, int& style) {
  style = 0;
  if (text.empty() || text == "none" || text == "regular") return true;
  size_t start = 0;
  // The test is <= so that an empty word after a last comma is still seen and refused. For "bold,"
  // the second round starts at 5, the length of the text, and finds "". For "bold" start becomes
  // 5, past the length 4, and the loop ends.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string word = ToLowerAscii(text.substr(start, comma - start));
    if (word == "bold") style |= kStyleBold;
    else if (word == "italic") style |= kStyleItalic;
    else if (word == "underline") style |= kStyleUnderline;
    else if (word == "strike" || word == "strikeout") style |= kStyleStrikeOut;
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
    // Pairs are taken from left to right, so an escaped backslash protects the n after it:
    // backslash, backslash, n gives one backslash and the letter n, not a new line. A backslash
    // before another character, or at the end of the text, stays as it is.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? "\r\n" : "\\";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LookChoices() {
  std::string names;
  for (const LookEntry& look : Looks) names += std::string(names.empty() ? "" : ", ") + look.batchName;
  return "0-" + std::to_string(kLookCount - 1) + " or " + names;
}

std::string PanelChoices() {
  std::string names;
  for (const PanelPreset& p : PanelPresets()) names += (names.empty() ? "" : ", ") + p.name;
  return names + ", or a panel file";
}

std::string DitherChoices() {
  std::string names;
  for (const char* name : kDitherNames) names += std::string(names.empty() ? "" : ", ") + name;
  return names;
}

// What an option does with its value; false when the value is not one it accepts.
using Apply = bool (*)(BatchOptions& o, const std::string& value);
// The values an option accepts, for its help line and its error message.
using Accepted = std::string (*)();

// ParseCommandLine looks at argument and valueOptional to decide whether a value follows.
// ApplyOptions later runs apply on it. accepted is called both for the help line and for the error
// message, so the two name the same values. A new option needs only a new row in kOptions.
struct OptionDecl {
  char shortName;        // 0 = none
  const char* longName;  // without the leading "--"
  const char* argument;  // name of the value in the help; null for a flag
  const char* help;
  Apply apply;
  Accepted accepted = nullptr;
  bool valueOptional = false;  // the value only as --name=VALUE; --name alone applies ""
};

// Parsing and the range text from RangeOf read the same SettingField, so a limit changed in that
// table changes what is accepted and what the help says. A refused value leaves the setting as it
// was.
bool RangedSetting(const char* key, BatchOptions& o, const std::string& value) {
  const SettingField& f = FieldOf(key);
  return ParseInt(value, f.min, f.max, o.settings.*f.number);
}

// Goes through a local value so that ParseColour's -1 does not reach the setting; Alignment below
// does the same with ParseAlignment.
bool Colour(int32_t& target, const std::string& value) {
  const int c = ParseColour(value);
  if (c < 0) return false;
  target = c;
  return true;
}

bool FontHeight(int32_t& target, const std::string& value) {
  int pixels = 0;
  if (!ParseInt(value, kMinFontPixels, kMaxFontPixels, pixels)) return false;
  // The height is stored negated: 24 pixels are held as -24. Code that reads TextSize or MemoSize
  // has to expect the sign.
  target = -pixels;
  return true;
}

bool Alignment(int32_t& target, const std::string& value) {
  const int a = ParseAlignment(value);
  if (a < 0) return false;
  target = a;
  return true;
}

std::string ColourText() { return "RRGGBB"; }
std::string StyleText() { return "comma list of bold, italic, underline, strike"; }
std::string AlignmentText() { return "left, centre or right"; }
std::string FontText() {
  return "pixels, " + std::to_string(kMinFontPixels) + "-" + std::to_string(kMaxFontPixels);
}

std::string OverlayTextLimit() { return "at most " + std::to_string(kMaxOverlayText) + " characters"; }

// FLAG and TEXT build the apply function for options that accept whatever they get. The lambdas
// capture nothing, which lets them convert to the plain function pointer Apply. A flag ignores its
// value, which the parser passes as an empty string.
#define FLAG(expr) [](BatchOptions& o, const std::string&) { expr; return true; }
#define TEXT(expr) [](BatchOptions& o, const std::string& v) { expr; return true; }

// The options in the order of the help text.
const OptionDecl kOptions[] = {
    {'o', "output", "DIR", "write the pictures into DIR (created if missing)", TEXT(o.outputDir = v)},
    {0, "look", "N|NAME", "the look, 0 when not given",
     [](BatchOptions& o, const std::string& v) { return (o.look = ParseLook(v)) >= 0; }, LookChoices},
    {0, "level", "N", "adjustment level", [](BatchOptions& o, const std::string& v) { return RangedSetting("Level", o, v); },
     [] { return RangeOf("Level"); }},
    {0, "frame", "N", "frame mask; 0 is none",
     [](BatchOptions& o, const std::string& v) { return RangedSetting("Border", o, v); }, [] { return RangeOf("Border"); }},
    {0, "size", "WxH", "frame size in landscape order",
     [](BatchOptions& o, const std::string& v) {
       // Lower-casing is only for finding the separator, so 800X600 works too; it keeps the
       // length, so the index also fits v. For "800x600" x is 3, the width is read from "800" and
       // the height from "600". Both go into locals first, so a bad height does not leave a new
       // width beside the old height.
       const size_t x = ToLowerAscii(v).find('x');
       int w = 0, h = 0;
       if (x == std::string::npos || !ParseInt(v.substr(0, x), kMinFrameSide, kMaxFrameSide, w) ||
           !ParseInt(v.substr(x + 1), kMinFrameSide, kMaxFrameSide, h))
         return false;
       o.settings.Width = w;
       o.settings.Height = h;
       return true;
     },
     [] { return "WIDTHxHEIGHT, each " + std::to_string(kMinFrameSide) + "-" + std::to_string(kMaxFrameSide); }},
    {0, "clip", nullptr, "crop the picture to fill the frame", FLAG(o.settings.Clip = true)},
    {0, "fit", nullptr, "fit the whole picture inside the frame with margins", FLAG(o.settings.Clip = false)},
    {0, "background", "RRGGBB|blur", "margin and background colour, or margins of the picture blurred",
     [](BatchOptions& o, const std::string& v) {
       // The assignment is also the result, true. A colour switches the blurred margins off again,
       // so the last --background given decides, and a blur from the stored settings yields to a
       // colour on the command line.
       if (v == "blur") return o.settings.BlurMargin = true;
       o.settings.BlurMargin = false;
       return Colour(o.settings.Color, v);
     },
     [] { return std::string("RRGGBB or blur"); }},
    {0, "blur-strength", "N", "softness of the blurred margins",
     [](BatchOptions& o, const std::string& v) { return RangedSetting("BlurStrength", o, v); },
     [] { return RangeOf("BlurStrength"); }},
    {0, "crop", "centre|subject", "where the crop window sits: the centre, or faces and detail",
     [](BatchOptions& o, const std::string& v) {
       // Checked before the assignment, since the comparison below would turn a misspelt word into
       // the centre crop.
       if (v != "centre" && v != "center" && v != "subject") return false;
       o.settings.SubjectCrop = v == "subject";
       return true;
     },
     [] { return std::string("centre or subject"); }},
    {0, "transparent", nullptr, "transparent background (only .png and .tif output)", FLAG(o.settings.Transparent = true)},
    {0, "no-transparent", nullptr, "background colour even for .png and .tif", FLAG(o.settings.Transparent = false)},
    {0, "rendering", "R", "how looks 1-5 are rendered: as specified, vivid (deeper tones) or artist (after the painters' techniques, faces kept)",
     [](BatchOptions& o, const std::string& v) {
       // The index in kRenderingNames is the value stored in Rendering, so the names must stay in
       // the order of the enum that --vivid and --no-vivid use.
       for (int r = 0; r < kRenderingCount; ++r)
         if (ToLowerAscii(v) == kRenderingNames[r]) return (o.settings.Rendering = r), true;
       return false;
     },
     [] { return std::string("specified, vivid or artist"); }},
    {0, "vivid", nullptr, "the same as --rendering vivid", FLAG(o.settings.Rendering = static_cast<int>(Rendering::Vivid))},
    {0, "no-vivid", nullptr, "the same as --rendering specified", FLAG(o.settings.Rendering = static_cast<int>(Rendering::Specified))},
    {0, "format", "EXT", "output format by extension",
     [](BatchOptions& o, const std::string& v) {
       // The dot is optional: "jpg" and ".jpg" both end as ".jpg". The letters keep their case in
       // SaveExt.
       const std::string ext = !v.empty() && v[0] == '.' ? v : "." + v;
       // Refused here, not after every picture has been rendered for nothing.
       if (!IsSaveExtension(ext) && !EqualsNoCase(ext, ".bin")) return false;
       o.settings.SaveExt = ext;
       return true;
     },
     [] { return std::string("an extension an encoder writes, such as jpg, png, tif or bmp; bin for a panel's raw file"); }},
    {0, "panel", "NAME|FILE", "map the pictures to an e-paper panel's inks (png unless --format says otherwise)",
     TEXT(o.settings.Panel = v), PanelChoices},
    {0, "no-panel", nullptr, "no panel: the pictures keep their colours", FLAG(o.settings.Panel.clear())},
    {0, "dither", "NAME", "how a panel's inks are laid out",
     [](BatchOptions& o, const std::string& v) { return (o.settings.PanelDither = DitherIndex(v)) >= 0; },
     DitherChoices},
    {0, "text", "STRING", "text overlay; \\n starts a new line",
     [](BatchOptions& o, const std::string& v) {
       // The escapes are resolved before the length is checked, so a new line counts as two
       // characters, CR and LF. Text that is too long is refused rather than shortened:
       // TruncateCharacters returns true when it cuts, and the negation turns that into a rejected
       // value.
       o.settings.TextString = UnescapeLines(v);
       o.settings.TextVisible = true;
       return !TruncateCharacters(o.settings.TextString, kMaxOverlayText);
     },
     OverlayTextLimit},
    {0, "text-font", "FACE", "font face (a leading @ writes vertically)", TEXT(o.settings.TextFont = v)},
    {0, "text-size", "PIXELS", "character height in the working picture; larger frames scale it",
     [](BatchOptions& o, const std::string& v) { return FontHeight(o.settings.TextSize, v); }, FontText},
    {0, "text-style", "LIST", "text style",
     [](BatchOptions& o, const std::string& v) { return ParseStyle(v, o.settings.TextStyle); }, StyleText},
    {0, "text-color", "RRGGBB", "text colour",
     [](BatchOptions& o, const std::string& v) { return Colour(o.settings.TextColor, v); }, ColourText},
    {0, "text-align", "A", "alignment of the text's lines",
     [](BatchOptions& o, const std::string& v) { return Alignment(o.settings.TextAlign, v); }, AlignmentText},
    {0, "text-position", "N", "placement clockwise from the top left corner, 8 the centre",
     [](BatchOptions& o, const std::string& v) { return RangedSetting("TextPosition", o, v); },
     [] { return RangeOf("TextPosition"); }},
    {0, "memo", "STRING", "memo along the bottom edge",
     [](BatchOptions& o, const std::string& v) {
       // The memo is taken as typed; unlike --text it has no escape for a new line. Giving the
       // option is also what makes the memo visible, since ApplyOptions switches it off first.
       o.settings.MemoString = v;
       o.settings.MemoVisible = true;
       return !TruncateCharacters(o.settings.MemoString, kMaxOverlayText);
     },
     OverlayTextLimit},
    {0, "memo-font", "FACE", "memo font face", TEXT(o.settings.MemoFont = v)},
    {0, "memo-size", "PIXELS", "memo character height",
     [](BatchOptions& o, const std::string& v) { return FontHeight(o.settings.MemoSize, v); }, FontText},
    {0, "memo-style", "LIST", "memo style",
     [](BatchOptions& o, const std::string& v) { return ParseStyle(v, o.settings.MemoStyle); }, StyleText},
    {0, "memo-color", "RRGGBB", "memo colour",
     [](BatchOptions& o, const std::string& v) { return Colour(o.settings.MemoColor, v); }, ColourText},
    {0, "memo-position", "P", "where the memo stands on the bottom edge",
     [](BatchOptions& o, const std::string& v) { return Alignment(o.settings.MemoPosition, v); }, AlignmentText},
    {0, "memo-fill", nullptr, "draw the memo on a box in the background colour", FLAG(o.settings.MemoFill = true)},
    {0, "keep-gps", nullptr, "keep the GPS position of the source in the saved pictures", FLAG(o.settings.KeepGps = true)},
    {0, "no-keep-gps", nullptr, "drop the GPS position (the default)", FLAG(o.settings.KeepGps = false)},
    {0, "date-as-mtime", nullptr, "give each saved file the date taken as its modification time",
     FLAG(o.settings.DateAsMtime = true)},
    {0, "no-date-as-mtime", nullptr, "saved files get the time they were written", FLAG(o.settings.DateAsMtime = false)},
    {0, "no-settings", nullptr, "ignore the stored settings; use the built-in defaults", FLAG(o.noSettings = true)},
    {0, "strict", nullptr, "fail on damaged pictures (data missing) instead of converting what is there",
     FLAG(o.strict = true)},
    {0, "overwrite", nullptr, "replace existing files instead of numbering new names", FLAG(o.overwrite = true)},
    {0, "skip-existing", nullptr, "leave an output whose name exists as it is (counted as skipped)",
     FLAG(o.skipExisting = true)},
    {0, "sync", nullptr, "keep DIR (a frame's card) in step: render new and changed pictures, remove those whose source is gone",
     FLAG(o.sync = true)},
    {0, "dry-run", nullptr, "with --sync: list what would be written, rewritten and removed; change nothing",
     FLAG(o.dryRun = true)},
    {0, "limit", "N", "with --sync: keep only the N most recent pictures by date taken",
     [](BatchOptions& o, const std::string& v) { return ParseInt(v, 1, 1000000, o.limit); },
     [] { return std::string("1-1000000"); }},
    {'j', "jobs", "N", "parallel jobs; the number of cores when not given",
     [](BatchOptions& o, const std::string& v) { return ParseInt(v, 1, 1024, o.jobs); },
     [] { return std::string("1-1024"); }},
    {0, "memory", "MB", "memory the jobs may take together; half the machine's when not given",
     [](BatchOptions& o, const std::string& v) { return ParseInt(v, 64, 1 << 24, o.memoryMB); },
     [] { return std::string("64-16777216"); }},
    {0, "info", "FORM", "print each input's picture information instead: Label: value lines, or JSON",
     [](BatchOptions& o, const std::string& v) {
       // An empty value comes from --info alone and means the same as text. Because the value is
       // optional, it counts only after an equals sign: in "--info json" the word json becomes an
       // input.
       if (!v.empty() && v != "text" && v != "json") return false;
       o.info = true;
       o.infoJson = v == "json";
       return true;
     },
     [] { return std::string("text or json"); }, true},
    {'q', "quiet", nullptr, "no progress output", FLAG(o.quiet = true)},
    {'h', "help", nullptr, "show this help and exit", FLAG(o.help = true)},
    {0, "version", nullptr, "show the version and exit", FLAG(o.version = true)},
};

#undef FLAG
#undef TEXT

// The name must match in full and in case; abbreviations are not tried. The result points into the
// static table, or is null for an unknown name.
const OptionDecl* FindLong(const std::string& name) {
  for (const OptionDecl& d : kOptions)
    if (name == d.longName) return &d;
  return nullptr;
}

const OptionDecl* FindShort(char c) {
  for (const OptionDecl& d : kOptions)
    if (d.shortName != 0 && d.shortName == c) return &d;
  return nullptr;
}

// Options that decide what the run is (help, version, whether the settings are read) take effect
// at once; the others wait until the stored settings are known.
bool ActsAtOnce(const OptionDecl& d) {
  // These three are also recorded with the other options, so ApplyOptions applies them a second
  // time. An option added here must bear that, as these do by only setting a flag.
  for (const char* name : {"help", "version", "no-settings"})
    if (std::strcmp(d.longName, name) == 0) return true;
  return false;
}

}  // namespace

int ParseLook(const std::string& text) {
  int number;
  // Numbers are tried first, so a look can be given as its id or by name. Names and aliases are
  // compared with the lower-cased text, so they have to be lower case in the Looks table.
  if (ParseInt(text, 0, kLookCount - 1, number)) return number;
  const std::string name = ToLowerAscii(text);
  for (const LookEntry& look : Looks)
    if (name == look.batchName || (look.batchAlias && name == look.batchAlias)) return look.id;
  return -1;
}

int ParseColour(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t[0] == '#') t.erase(0, 1);
  if (t.size() != 6) return -1;
  // Each character is checked because strtoul alone would accept a sign, leading blanks or a 0x
  // prefix: "0x1234" has six characters too, but fails here on the x.
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
  const unsigned long rgb = std::strtoul(t.c_str(), nullptr, 16);
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // Red goes into the lowest byte, the reverse of the written order. "FF8000" has r = 255, g = 128
  // and b = 0, which gives 0x0080FF. A colour is at most 0xFFFFFF, so -1 stays free to mean
  // invalid.
  return r | (g << 8) | (b << 16);
}

// First of two steps. It sorts the words into inputs and options and records each option with its
// value unchecked; ApplyOptions checks and applies them once the caller has put the settings in
// place. On an unknown option, a missing value or a value given to a flag, it sets error and
// returns nothing.
std::optional<ParsedCommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error) {
  ParsedCommandLine parsed;
  const auto take = [&](const OptionDecl& d, const std::string& value) {
    if (ActsAtOnce(d)) d.apply(parsed.options, value);
    // Stored under the long name whichever form was typed, so -j4 becomes "--jobs" with "4".
    // ApplyOptions relies on this when it removes the two dashes and when it searches for
    // "--format".
    parsed.overrides.emplace_back(std::string("--") + d.longName, value);
  };
  bool onlyInputs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument count as inputs, as does everything after "--". Inputs and
    // options may be mixed in any order.
    if (onlyInputs || arg.size() < 2 || arg[0] != '-') {
      parsed.options.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyInputs = true;
      continue;
    }
    if (arg[1] == '-') {
      // The first equals sign splits the word, so a value may contain more of them: "--text=a=b"
      // gives "a=b". For "--jobs=4" equals is 6, and the name is the 4 characters from position 2.
      const size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const OptionDecl* d = FindLong(name);
      if (!d) {
        error = "unknown option " + arg;
        return std::nullopt;
      }
      // Tests for the sign and not for a value, so "--sync=" is refused as well.
      if (!d->argument && equals != std::string::npos) {
        error = "option --" + name + " takes no value";
        return std::nullopt;
      }
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (d->argument && !d->valueOptional) {
        if (i + 1 >= argc) {
          error = "option --" + name + " needs a value";
          return std::nullopt;
        }
        // The next argument is taken whatever it looks like, so a text may begin with a dash:
        // "--memo -x" sets the memo to "-x".
        value = argv[++i];
      }
      take(*d, value);
      continue;
    }
    // Short options may be bundled (-qo DIR); one that takes a value ends the bundle and takes
    // the rest of the word (-j4) or the next argument.
    for (size_t k = 1; k < arg.size(); ++k) {
      const OptionDecl* d = FindShort(arg[k]);
      if (!d) {
        error = "unknown option -" + std::string(1, arg[k]) + (arg.size() > 2 ? " in " + arg : "");
        return std::nullopt;
      }
      if (!d->argument || d->valueOptional) {
        take(*d, "");
        continue;
      }
      // In "-j4" k is 1 and the value is "4". In "-qo DIR" q is handled first, then nothing is
      // left after o, so the next argument becomes the value.
      std::string value = arg.substr(k + 1);
      if (value.empty()) {
        if (i + 1 >= argc) {
          error = "option -" + std::string(1, arg[k]) + " needs a value";
          return std::nullopt;
        }
        value = argv[++i];
      }
      take(*d, value);
      break;
    }
  }
  return parsed;
}

// Second step, run on the result of ParseCommandLine. The caller must have put the stored settings
// or the defaults into parsed.options.settings before, because the options overwrite single fields
// of them. Checks that involve several options come after the loop, when all values are in place.
// On false, error holds the message and the options may be partly applied.
bool ApplyOptions(ParsedCommandLine& parsed, std::string& error) {
  BatchOptions& o = parsed.options;
  // Overlays are off in a freshly started program; an option asks for one.
  o.settings.TextVisible = false;
  o.settings.MemoVisible = false;
  // Applied in the order of the command line, so of two contradicting options the later one wins:
  // "--clip --fit" ends with Clip false. The overlays must be reset before this loop, or --text
  // and --memo would be undone.
  for (const auto& [name, value] : parsed.overrides) {
    // Not null for names recorded by ParseCommandLine, which come from the same table.
    const OptionDecl* d = FindLong(name.substr(2));
    if (!d->apply(o, value)) {
      error = "invalid value '" + value + "' for " + name;
      if (d->accepted) error += " (" + d->accepted() + ")";
      return false;
    }
  }
  // Leaves before the checks below, so --help and --version work without inputs or an output
  // folder. A bad value elsewhere on the line has already failed by then.
  if (o.help || o.version) return true;
  // The recorded options are searched because SaveExt cannot tell a format asked for now from one
  // in the stored settings. The format has to be settled here, before the transparency check below
  // reads SaveExt.
  const bool formatGiven = std::any_of(parsed.overrides.begin(), parsed.overrides.end(),
                                       [](const auto& option) { return option.first == "--format"; });
  if (!formatGiven) PreferPanelFormat(o.settings);
  if (!CheckPanelSettings(o.settings, error)) return false;
  // Only a request on this command line earns the warning; a Transparent from the stored settings
  // stays quiet. The second condition covers a later --no-transparent. The run goes on either way.
  const bool askedTransparent = std::any_of(parsed.overrides.begin(), parsed.overrides.end(),
                                            [](const auto& option) { return option.first == "--transparent"; });
  if (askedTransparent && o.settings.Transparent && !OutputIsTransparent(true, o.settings.SaveExt))
    o.warnings.push_back("--transparent has no effect on " + o.settings.SaveExt +
                         " output (only .png and .tif keep transparency); the background colour is used");
  if (o.inputs.empty()) {
    error = "no input pictures or folders given";
    return false;
  }
  if (o.overwrite && o.skipExisting) {
    error = "--overwrite and --skip-existing exclude each other";
    return false;
  }
  // With --info the picture information is printed instead of files being written, so no folder is
  // needed.
  if (!o.info && o.outputDir.empty()) {
    error = "an output folder is required (-o DIR)";
    return false;
  }
  // A limit above 0 means that the option was given, as it accepts 1 and up.
  if ((o.dryRun || o.limit > 0) && !o.sync) {
    error = std::string(o.dryRun ? "--dry-run" : "--limit") + " works only with --sync";
    return false;
  }
  // A sync decides itself what it replaces: only its own pictures.
  if (o.sync && (o.overwrite || o.skipExisting || o.info)) {
    error = std::string("--sync and ") + (o.overwrite ? "--overwrite" : o.skipExisting ? "--skip-existing" : "--info") +
            " exclude each other";
    return false;
  }
  return true;
}

namespace {

// text broken at blanks into lines of at most width characters (a longer word stands alone),
// every line after the first indented by indent blanks.
std::string Wrapped(const std::string& text, size_t width, size_t indent) {
  // Lengths are counted in bytes, and the indent is not part of width. With width 10, "one two
  // three" breaks before "three": 7 + 1 + 5 is 13. The test for an empty line keeps a word longer
  // than width from leaving a blank line before it.
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line;
}

}  // namespace

std::string UsageText() {
  std::string text =
      "Usage: vellora-batch [OPTION]... INPUT...\n"
      "Converts pictures for a digital photo frame exactly as Vellora saves them.\n"
      "INPUT is a picture or a folder (its readable pictures, not its sub-folders).\n"
      "Defaults come from Vellora's stored settings unless --no-settings is given.\n"
      "\n";
  for (const OptionDecl& d : kOptions) {
    // Both forms are 8 characters long, so the long names line up whether or not there is a short
    // one.
    std::string left = d.shortName ? std::string("  -") + d.shortName + ", --" : std::string("      --");
    left += d.longName;
    // The form "[=FORM]" shows that an optional value must be joined with an equals sign; a
    // required one is shown after a blank.
    if (d.argument) left += d.valueOptional ? std::string("[=") + d.argument + "]" : std::string(" ") + d.argument;
    std::string help = d.help;
    // Left out when it would only repeat the argument's name, as RRGGBB does for --text-color.
    if (d.accepted && d.accepted() != d.argument) help += " (" + d.accepted() + ")";
    // Within 80 columns, as a terminal shows it.
    const size_t column = 28, width = 79;
    // A left part of up to 26 characters is padded to column 28, which leaves at least two blanks.
    // A longer one, such as the 30 characters of --background with its argument, stands on its own
    // line and the help starts below it. The help text gets the remaining 79 - 28 = 51 columns.
    text += left.size() + 1 < column ? left + std::string(column - left.size(), ' ') : left + "\n" + std::string(column, ' ');
    text += Wrapped(help, width - column, column) + "\n";
  }
  text += "\nExit status: 0 all converted, 1 some inputs failed (or --sync stopped early),\n"
          "2 usage error.\n";
  return text;
}
