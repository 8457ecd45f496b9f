// The faces of a picture as a feathered mask, in which the artist and vivid renderings reduce
// their abstraction so that eyes, mouth and skin stay the person's.
#pragma once

#include <vector>

#include "image/image_ex.h"
#include "platform/face_detect.h"

// The frontal faces in a working copy (Lab, or its decoded colours when isRgb), as boxes in its
// pixels, largest first: found on a grey copy of at most about 800 pixels, made straight from the
// lightness (the detector's cost grows with the area, its hits do not).
std::vector<FaceBox> FindFaces(const CImageEx& workLab, bool isRgb = false);

// For a look rendered without regard to faces (the vivid rendering): inside the mask, the
// rendering's structure finer than about a tenth of the largest face is replaced by the working
// copy's, so eyes and mouth are the person's while the look's tone and colour go on across.
void KeepFaces(CImageEx& entry, const CImageEx& workLab, const std::vector<FaceBox>& faces,
               const std::vector<float>& mask);

// A w x h mask, 1 over each face (an ellipse grown from the detector's box, which runs from the
// brows to the chin, to take in forehead and chin), falling smoothly to 0 over about half a face
// beyond it; the largest value where faces overlap. Empty when faces is empty.
void BuildFaceMask(int w, int h, const std::vector<FaceBox>& faces, std::vector<float>& mask);
