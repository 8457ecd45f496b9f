// The working size and the composition parameters of a save, taken from the settings record.
#pragma once

#include "output/settings.h"
#include "output/output_picture.h"

// Look, level, frame, frame size, crop or fit, background, transparency, extension and the
// rendering as the settings hold them; the crop region is the preview's (the whole picture in fit
// mode).
// The engine's working size for the frame size: 640 when its longer side is at most 640, else 800.
// The preview always works at this size.
int WorkSizeFor(const Settings& settings);
// The working size a picture is rendered at for saving at a width x height frame: the sizes of
// kFrameSizes and every frame up to 800 pixels keep 640 or 800 (as WorkSizeFor); a larger frame
// gets its longer side rounded up to a multiple of 160, so that it is rendered at its own
// resolution (the engine lowers it to the photo's size).
int FrameWorkSize(int width, int height);

// The level and rendering the settings ask the looks for.
LookParams LookParamsFor(const Settings& settings);

OutputParams OutputParamsFor(const Settings& settings, int look, int cropWidth, int cropHeight);

// What a save writes besides the pixels: the engine's current picture's metadata, its GPS position
// only when KeepGps is set, the file time from the date taken when DateAsMtime is set.
OutputMetadata OutputMetadataFor(const Settings& settings, const PictureMetadata& source);
