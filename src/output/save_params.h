// The working size and the composition parameters of a save, taken from the settings record.
#pragma once

#include "output/settings.h"
#include "output/output_picture.h"

// Look, level, frame, frame size, crop or fit, background, transparency, extension and the vivid
// option as the settings hold them; the crop region is the preview's (the whole picture in fit
// mode).
// The engine's working size for the frame size: 640 when its longer side is at most 640, else 800.
int WorkSizeFor(const Settings& settings);

OutputParams OutputParamsFor(const Settings& settings, int look, int cropWidth, int cropHeight);
