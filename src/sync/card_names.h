// File names that a memory card's file system (FAT32, exFAT) accepts and keeps apart.
#pragma once

#include <cstddef>
#include <string>

// The longest file name FAT and exFAT keep, in UTF-16 code units.
inline constexpr size_t kMaxCardNameUnits = 255;

// The number of UTF-16 code units of text (UTF-8; an invalid byte counts as one unit).
size_t Utf16Units(const std::string& text);

// base + suffix + ext made safe for FAT: control characters and : ? * " < > | \ / become '_',
// bytes that are not UTF-8 become '_', trailing dots and spaces are dropped from the stem, an empty
// stem or a device name (CON, NUL, COM1 ...) gets a '_', and the stem is shortened (on a character
// boundary) so that the whole name stays within kMaxCardNameUnits. suffix and ext are kept whole;
// ext carries its dot.
std::string CardSafeName(const std::string& base, const std::string& suffix, const std::string& ext);

// The key under which a card compares names: case folded as FAT and exFAT fold it, so that two
// names with one key cannot stand side by side there.
std::string CardNameKey(const std::string& name);

// Whether name can stand as one entry of a card folder as it is: not empty, not "." or "..", no
// '/' and unchanged by CardSafeName.
bool IsCardSafeName(const std::string& name);
