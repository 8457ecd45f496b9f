// Placement of the crop window on the picture's subject: faces first, else the detail map's
// attention, else the centre.
#pragma once

#include <string>
#include <vector>

#include "effects/vellora_img.h"
#include "image/image_ex.h"
#include "output/output_picture.h"
#include "platform/face_detect.h"

struct CropOrigin {
  int x = 0;
  int y = 0;
};

// The top-left corner of a cropWidth x cropHeight window in a width x height picture that holds
// the most of the subject: with faces (boxes in the picture's pixels), the group of the largest
// total face area that the window can hold whole, the faces placed a little above the middle;
// without faces, the window of the most detail in map (an 8-bit map of the whole picture at any
// smaller size), when it clearly beats the centred one; else the centred window. The window never
// leaves the picture; a crop side outside 1..picture side takes that whole side.
CropOrigin PlaceCropWindow(int width, int height, int cropWidth, int cropHeight, const std::vector<FaceBox>& faces,
                           const CImageEx* map);

// The faces in the engine's working copy, in its pixels (found on a copy of at most 800 pixels).
std::vector<FaceBox> FacesOf(CVelloraImg& engine);

// The faces of the engine's current picture, found once per picture and working size.
class SubjectFaces {
 public:
  const std::vector<FaceBox>& Of(CVelloraImg& engine);

 private:
  std::string path_;
  int width_ = 0;
  int height_ = 0;
  std::vector<FaceBox> faces_;
};

// The subject window's corner in the engine's working copy (faces from the cache when given).
CropOrigin SubjectCropOrigin(CVelloraImg& engine, int cropWidth, int cropHeight, SubjectFaces* cache = nullptr);

// Sets params.cropX and cropY for the engine's working copy from its faces and detail map (a
// picture loaded without maps falls back on the centre). Leaves fit mode alone.
void PlaceSubjectCrop(CVelloraImg& engine, OutputParams& params);
