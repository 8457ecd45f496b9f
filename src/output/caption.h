// Captions from metadata: the placeholders of the text and memo strings, replaced per picture.
#pragma once

#include <string>

#include "platform/metadata.h"

// What the placeholders stand for, for one picture.
struct CaptionValues {
  std::string date;      // {date}: date taken, else the file date, "YYYY/MM/DD"
  std::string dateTime;  // {datetime}: the same with the time, "YYYY/MM/DD HH:MM"
  std::string year;      // {year}: "YYYY"
  std::string name;      // {name}: the file name without folder and extension
  std::string folder;    // {folder}: the name of the folder that holds the file
};

// The values for the picture file at path: the date taken from its metadata when it is a valid
// date, else fileDate (the information panel's "YYYY/MM/DD HH:MM" text; may be empty).
CaptionValues CaptionValuesFor(const std::string& path, const PictureMetadata& metadata, const std::string& fileDate);

// text with {date}, {datetime}, {year}, {name} and {folder} replaced, "{{" and "}}" written as one
// brace each. Any other text in braces, and a lone brace, stays as it is.
std::string ExpandCaption(const std::string& text, const CaptionValues& values);

// Whether text holds anything ExpandCaption changes, so that its mask depends on the picture.
bool HasCaptionPlaceholders(const std::string& text);
