// Program resources embedded in the executable, reached by their numeric ids.
//
// Layout under resources/ (embedded at ":/" + the same path): bitmaps/<id>.png,
// profiles/<id>.icc, icons/<id>.png, help/index.html.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixel_block.h"

// Bitmap resources: frame masks 154-157, brush 152, centre weight 150, textures 151 and 153 (in
// their scrambled stored form), logos 144-146, sample picture 147, arrows 148/149. Grey
// resources come as 8-bit blocks with the identity grey palette, colour ones as 24-bit blocks;
// both bottom-up. Null when the id is unknown.
PixelBlockPtr LoadResourceBitmap(int id);

// Raw bytes of a data resource: the ICC profiles 131 (Lab) and 132 (RGB). Empty when unknown.
std::vector<uint8_t> LoadResourceData(int id);

// Qt resource path (":/...") of an icon resource (128, 163-166) or of the help page ("help").
std::string ResourcePath(const std::string& name);
