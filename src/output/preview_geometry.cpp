// The preview's size and the crop region of the working copy for a frame shape.
#include "output/preview_geometry.h"

#include <cstdint>

// Fits the frame's shape into the box, turns it for upright pictures, then derives either the crop
// region or a preview shrunk to the picture. Non-positive picture or frame sides return all zeros
// before any division.
PreviewGeometry ComputePreviewGeometry(int w, int h, int frameWidth, int frameHeight, int box, bool clip) {
  PreviewGeometry g;
  if (w <= 0 || h <= 0 || frameWidth <= 0 || frameHeight <= 0) return g;
  int fw, fh;
  if (frameWidth > frameHeight) {
    fw = box;
    fh = box * frameHeight / frameWidth;
  } else {
    fw = box * frameWidth / frameHeight;
    fh = box;
  }
  if (w >= h) {
    g.previewWidth = fw;
    g.previewHeight = fh;
  } else {
    g.previewWidth = fh;
    g.previewHeight = fw;
  }
  if (clip) {
    // Cross-multiplying in 64 bits compares the shapes without rounding. An 800 x 600 picture with
    // a 640 x 384 preview gives 384000 > 307200, so the crop is 800 x 480.
    if (static_cast<int64_t>(h) * g.previewWidth > static_cast<int64_t>(w) * g.previewHeight) {
      g.cropWidth = w;
      g.cropHeight = static_cast<int>(static_cast<int64_t>(w) * g.previewHeight / g.previewWidth);
    } else {
      g.cropWidth = static_cast<int>(static_cast<int64_t>(h) * g.previewWidth / g.previewHeight);
      g.cropHeight = h;
    }
  } else {
    g.cropWidth = w;
    g.cropHeight = h;
    if (static_cast<int64_t>(g.previewHeight) * w > static_cast<int64_t>(g.previewWidth) * h)
      g.previewHeight = g.previewWidth * h / w;
    else
      g.previewWidth = g.previewHeight * w / h;
  }
  return g;
}
