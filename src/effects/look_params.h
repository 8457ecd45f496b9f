// The plain parameters a look is rendered with, and the counts of levels and frames that the
// sliders, keys, menus, settings ranges and the batch options all read.
#pragma once

// Levels 0 to kLevelCount - 1 (the adjustment level of looks 1-5).
inline constexpr int kLevelCount = 3;
// Frames 0 (none) to kFrameCount - 1 (the frame masks).
inline constexpr int kFrameCount = 5;

// How looks 1-5 are rendered. Specified is every look as it always was; Vivid gives deeper tones
// and darker lines and paper; Artist renders each look after the non-photorealistic rendering
// literature. Vivid and Artist keep the faces of the picture. Look 0, the unchanged picture, has
// no rendering of its own.
enum class Rendering : int { Specified = 0, Vivid = 1, Artist = 2 };
inline constexpr int kRenderingCount = 3;
// The names vellora-batch --rendering accepts, by value.
inline constexpr const char* kRenderingNames[kRenderingCount] = {"specified", "vivid", "artist"};

// What a renderer reads besides the picture: it learns nothing through the cache entry's tags or
// the engine's state.
struct LookParams {
  int level = 1;  // 0 to kLevelCount - 1
  Rendering rendering = Rendering::Specified;
};

// One request to the engine's Render.
struct RenderRequest {
  int look = 0;  // a row of the look table
  LookParams params;
  int frame = 0;  // 0 to kFrameCount - 1
  int width = 0;  // size of the result, pixels
  int height = 0;
  // The region of the working copy the result is scaled from: centred unless cropX, cropY (0 or
  // more) place its top-left corner; a side outside 1 to the working size takes that whole side.
  int cropWidth = 0;
  int cropHeight = 0;
  int cropX = -1;
  int cropY = -1;
};
