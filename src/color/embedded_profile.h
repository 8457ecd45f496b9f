// Extraction of the ICC profile embedded in a picture file: JPEG, TIFF, PNG, WebP, HEIF and AVIF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/colour_service.h"
#include "platform/embedded_icc.h"

// The embedded profile of a picture file, the container recognised by its content whatever its
// name: PNG (iCCP), WebP (ICCP), TIFF (tag 34675 of the first directory), HEIF and AVIF (their
// ICC profile, or one built from an nclx description that is not sRGB), and otherwise JPEG (APP2
// "ICC_PROFILE" chunks after a start-of-image marker in the first 512 bytes). The file is read
// read-only for the duration of the call. None when the file cannot be read, holds no profile, or
// the colour service does not accept the profile.
std::optional<ColourProfile> ReadEmbeddedProfile(const std::string& path);

