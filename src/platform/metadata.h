// The EXIF metadata a picture carries into the saved file: date taken, camera, optionally its
// position. Read and written with exiv2; no exiv2 type leaves the platform layer.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// One EXIF entry kept as text, so that it can be written back as it was read.
struct MetadataTag {
  std::string key;    // exiv2 key, e.g. "Exif.GPSInfo.GPSLatitude"
  int typeId = 0;     // EXIF type of the value (2 ASCII, 5 RATIONAL ...)
  std::string value;  // the value in exiv2's text form
};

// The fields of the source picture that a saved picture keeps. Texts are as stored, empty when the
// source has none.
struct PictureMetadata {
  std::string dateTimeOriginal;  // "YYYY:MM:DD HH:MM:SS"
  std::string subSecTimeOriginal;
  std::string offsetTimeOriginal;  // "+09:00"; empty when the camera wrote none
  std::string dateTime;            // last change, "YYYY:MM:DD HH:MM:SS"
  std::string make;
  std::string model;
  std::vector<MetadataTag> gps;  // the GPS directory's entries

  bool Empty() const {
    return dateTimeOriginal.empty() && subSecTimeOriginal.empty() && offsetTimeOriginal.empty() &&
           dateTime.empty() && make.empty() && model.empty() && gps.empty();
  }
};

// What a save writes into the file besides the pixels.
struct OutputMetadata {
  PictureMetadata source;
  bool keepGps = false;     // the position is dropped unless asked for
  bool dateAsMtime = false;  // the written file's modification time becomes the date taken
};

// The metadata of the picture file at path (UTF-8), recognised by its content: JPEG, TIFF, PNG,
// WebP through exiv2, HEIF and AVIF through their Exif item. Empty for files without EXIF and for
// anything unreadable; never fails otherwise.
PictureMetadata ReadPictureMetadata(const std::string& path);

// The date taken as seconds since 1970 (UTC): DateTimeOriginal with its offset, or read as local
// time when the offset is missing. None without a valid date.
std::optional<int64_t> DateTakenSeconds(const PictureMetadata& metadata);

// The calendar fields of an EXIF date text "YYYY:MM:DD HH:MM:SS" (the separators of the date part
// may also be '-' or '/'); none when it is not a valid date.
struct DateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
std::optional<DateFields> ParseExifDate(const std::string& text);
// The fields as a broken-down time for the C library (no time zone, daylight saving unknown to it).
std::tm CalendarTime(const DateFields& fields);
