// Fingerprints that tell a synced card what changed: the settings that shape a picture's pixels
// and file, and the bytes of sources and pictures.
#pragma once

#include <cstdint>
#include <string>

#include "output/settings.h"

// The settings fields that do not change what a save writes (where it goes, the window, the
// slideshow, the language). Every other field of kSettingsFields counts, so a new setting counts
// from the day it is declared.
bool SettingChangesOutput(const char* key);

// The fingerprint of everything that shapes a saved picture: the look and every field that
// SettingChangesOutput counts, the text and memo fields only while their overlay is shown.
// Captions with placeholders count with the values they take for each picture: captionText and
// captionMemo are the strings as drawn for it (ignored when the overlay is hidden). A panel given
// as a file of its own counts with that file's bytes.
std::string SettingsFingerprint(const Settings& settings, int look, const std::string& captionText,
                                const std::string& captionMemo);

// The file's size, modification time (nanoseconds since 1970) and whether it is a regular file.
struct FileStamp {
  bool exists = false;
  bool regular = false;
  int64_t size = 0;
  int64_t time = 0;
};
FileStamp StampOf(const std::string& path);

// SHA-256 of the file's bytes as 64 hexadecimal digits; false when it cannot be read.
bool HashFile(const std::string& path, std::string& hash);
// SHA-256 of bytes.
std::string HashBytes(const std::string& bytes);
