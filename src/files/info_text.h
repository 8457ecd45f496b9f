// The information text about the shown picture: name, format, colour kind, size and date.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/metadata.h"

// "BMP", "GIF", "JPEG", "PNG" or "TIFF" by the letter right after the extension's dot (any case);
// empty for any other letter or an extension without one. extension includes the dot.
std::string FormatName(std::string_view extension);
// "<format>  <bits> bit" (two blanks before the number).
std::string FormatLine(std::string_view formatName, int bits);
// "<インデックス or empty> <プロファイル or sRGB>".
std::string ColourLine(bool indexed, bool embeddedProfile);
// The whole panel text for the picture at path: bits is the decoded depth (1-32), indexed whether
// it was 8 bits or less, embeddedProfile whether its own ICC profile was used, width and height the
// decoded size in pixels, date the text of GetDateText (may be empty), or with dateTaken the
// picture's own date taken (DateTakenText), shown under "撮影日時".
std::string ComposeInfoText(const std::string& path, int bits, bool indexed, bool embeddedProfile,
                            int width, int height, const std::string& date, bool dateTaken = false);
// The date the picture was taken, as its metadata tells it (the camera's own clock), in the
// pattern of the file dates ("%Y/%m/%d %H:%M"); empty when it tells none.
std::string DateTakenText(const PictureMetadata& metadata);

// The same facts as label and value pairs, one per line of the panel, the path first: the labels
// in the installed language, the values as the panel shows them.
std::vector<std::pair<std::string, std::string>> InfoFields(const std::string& path, int bits, bool indexed,
                                                            bool embeddedProfile, int width, int height,
                                                            const std::string& date, bool dateTaken = false);
