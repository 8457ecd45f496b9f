// The record a synced card keeps of the pictures it was given: which file came from which source,
// made with which settings, and what each file and source held then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The manifest's file in the card folder; one line per picture, readable and editable as text.
inline constexpr const char* kManifestName = ".vellora-sync.txt";

struct ManifestEntry {
  std::string name;      // the picture's file name in the card folder
  std::string source;    // the source picture's absolute path (the file system's bytes)
  int64_t sourceSize = 0;
  int64_t sourceTime = 0;   // the source's modification time, nanoseconds since 1970
  std::string sourceHash;   // SHA-256 of the source's bytes, hexadecimal
  std::string settings;     // the settings fingerprint the picture was rendered with
  int64_t dateTaken = 0;    // seconds since 1970: the date taken, else the source's file time
  int64_t outputSize = 0;
  int64_t outputTime = 0;   // the picture's modification time after writing, nanoseconds
  std::string outputHash;   // SHA-256 of the picture's bytes
};

struct Manifest {
  std::vector<ManifestEntry> entries;
};

// The manifest as text: a comment line saying what it is, then one tab-separated line per entry.
// Tabs, line breaks and backslashes inside fields are written as \t, \n, \r and \\.
std::string FormatManifest(const Manifest& manifest);

// What ParseManifest found besides the entries.
struct ManifestDamage {
  bool unknownFormat = false;  // the text does not start as a manifest does (or is not one at all)
  int badLines = 0;            // lines that were not entries (cut, edited, duplicated names)
};

// The entries of text, in its order. Every line that is not a complete, valid entry is left out and
// counted. A name may stand on several lines: while a sync writes, it adds a line for each picture
// before the picture takes its name, so a later line is a later write, which the card's file may or
// may not have become.
Manifest ParseManifest(const std::string& text, ManifestDamage* damage = nullptr);

// One entry's line, line break included.
std::string FormatManifestLine(const ManifestEntry& entry);
// Adds the entry's line to the end of the manifest file at path and waits until it is on disk.
// False with the system's reason.
bool AppendManifestLine(const std::string& path, const ManifestEntry& entry, std::string* why);
