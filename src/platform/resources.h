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
inline std::string ResourcePathOf(int id) { return ResourcePath(std::to_string(id)); }

// The program's resources by what they are; the number is the resource's name in resources/.
enum class ResourceId : int {
  AppIcon = 128,         // icons/
  LabProfile = 131,      // profiles/
  RgbProfile = 132,
  UpperLogo = 144,       // bitmaps/
  LowerLogo = 145,
  LowerLogoAlpha = 146,
  SamplePicture = 147,
  PreviousLookArrow = 148,
  NextLookArrow = 149,
  CentreWeight = 150,
  PaperTexture = 151,
  Brush = 152,
  PencilTexture = 153,
  FirstFrameMask = 154,  // 154-157: frames 1-4
  FirstAlignIcon = 163,  // icons/ 163-165: left, centre, right
  Indicator = 166,
};

// The id number of a resource, and of the nth one of a run (the frame masks, the align icons).
constexpr int IdOf(ResourceId id, int nth = 0) { return static_cast<int>(id) + nth; }
// The Qt resource path of an icon.
inline std::string IconPath(ResourceId id, int nth = 0) { return ResourcePathOf(IdOf(id, nth)); }
