// The preview's size and the crop region of the working copy for a frame shape.
#pragma once

struct PreviewGeometry {
  int previewWidth = 0;
  int previewHeight = 0;
  int cropWidth = 0;
  int cropHeight = 0;
};

// For a working copy w x h shown in a box x box preview area with the frame shape
// frameWidth : frameHeight: the preview keeps the frame's shape (turned for upright pictures);
// with clip the crop is the largest centred region of that shape, otherwise the whole picture is
// used and the preview shrinks to the picture's shape. All divisions truncate.
PreviewGeometry ComputePreviewGeometry(int w, int h, int frameWidth, int frameHeight, int box, bool clip);

// The preview box of the main window's default size on a usual screen, which the batch tool uses
// so that its crops equal those of a freshly started program.
constexpr int kDefaultPreviewBox = 640;
