// Command-line options of vellora-batch and their parsing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output/settings.h"

struct BatchOptions {
  std::vector<std::string> inputs;
  std::string outputDir;
  int look = 0;
  int jobs = 0;  // 0 = the number of cores
  int memoryMB = 0;  // what the jobs may take together; 0 = half the physical memory
  bool overwrite = false;
  bool skipExisting = false;  // an output whose name exists is left alone and counted as skipped
  bool info = false;
  bool infoJson = false;  // --info=json: one JSON array for scripts
  bool quiet = false;
  bool strict = false;  // a picture with data missing is a failure instead of a warning
  bool noSettings = false;
  bool sync = false;    // keep the output folder in step with the inputs (a frame's card)
  bool dryRun = false;  // with sync: say what would change, change nothing
  int limit = 0;        // with sync: only this many most recent pictures; 0 = all
  bool help = false;
  bool version = false;
  // What the command line asked for that the run cannot do, printed as warnings when it starts.
  std::vector<std::string> warnings;
  // The settings record in effect: stored (or built-in) defaults overlaid with the options.
  Settings settings;
};

// What the command line asked for, before the stored settings are known: each option's value is
// applied to the record by ApplyOptions so that the options override the settings.
struct ParsedCommandLine {
  BatchOptions options;
  std::vector<std::pair<std::string, std::string>> overrides;  // option name, value ("" for flags)
};

// Parses argv. On a usage error returns nullopt and sets error to a one-line message.
std::optional<ParsedCommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error);

// Applies the overrides to options.settings (and options.look); false with error on a bad value.
bool ApplyOptions(ParsedCommandLine& parsed, std::string& error);

// The look for a number 0-5 or a name (original, soft, oil, watercolour, pencil, nostalgic), or -1.
int ParseLook(const std::string& text);
// A colour "RRGGBB" (optionally with a leading '#') as a colour value 0x00BBGGRR, or -1.
int ParseColour(const std::string& text);

// The text of --help, made from the option declarations.
std::string UsageText();
