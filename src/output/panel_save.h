// The panel step of the save road and of the preview: the composed picture mapped to the panel
// that the settings name.
#pragma once

#include <string>

#include "image/image_ex.h"
#include "output/settings.h"
#include "platform/metadata.h"

// Writes the composed picture to path: as it is, or, when the settings name a panel, as that
// panel's picture (see SavePanelPicture): a picture ComposeSaved already mapped is written as it
// is mapped, any other is mapped first. False with why
// set when the panel's file cannot be read or the write fails; an existing file stays untouched.
bool WriteSavedPicture(const CImageEx& picture, const std::string& path, const Settings& settings,
                       const OutputMetadata& metadata, std::string* why = nullptr);
// The same into a place (see WritePlace).
bool WriteSavedPicture(const CImageEx& picture, WritePlace& place, const Settings& settings,
                       const OutputMetadata& metadata, std::string* why = nullptr);

// The last step of the save road (ComposeSaved): the composed picture becomes the panel's written
// picture, an 8-bit picture whose values are the inks and whose palette holds the written
// colours (what is left transparent shows background first). False, picture unchanged, when the
// panel cannot be read.
bool MapComposedToPanel(CImageEx& picture, const std::string& panelSetting, int dither, int32_t background);

// For the preview: when the settings name a panel, picture (32-bit) becomes what the panel
// shows: laid over the background colour, mapped to the inks and drawn in their shown colours.
// Returns false and leaves picture as it is without a panel or when the panel cannot be read.
bool ShowAsPanel(CImageEx& picture, const Settings& settings);

// With a panel, a lossy SaveExt (".jpg", ".jpeg", ".webp") becomes ".png": the lossy encoders
// would bring back colours the panel lacks. Other extensions stay.
void PreferPanelFormat(Settings& settings);
// Whether the settings' panel can be read and suits SaveExt (".bin" needs a panel with codes).
// False with error naming the panel file's line, or the problem.
bool CheckPanelSettings(const Settings& settings, std::string& error);
