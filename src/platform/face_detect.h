// Faces in a picture, for placing the crop window on the subject and keeping faces in the looks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FaceBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The folder searched for the detector's cascade files.
inline constexpr const char* kCascadeFolder = "/usr/share/opencv4";

// Frontal faces in an 8-bit grey picture (rows top-down, stride bytes apart), as boxes in its
// pixels, largest first. Faces smaller than about a twentieth of the shorter side are not looked
// for. Empty when there is none, or the detector's module or the cascade files under folder cannot
// be found (the caller then falls back on other cues); never throws. The module is loaded on the
// first call, from VELLORA_FACE_MODULE_DIR relative to the folder of the executable.
std::vector<FaceBox> DetectFacesInGrey(const uint8_t* grey, int width, int height, int stride,
                                       const std::string& folder = kCascadeFolder);

// The same for a 32-bit picture (blue, green, red, alpha bytes; rows top-down, stride bytes apart).
std::vector<FaceBox> DetectFaces(const uint8_t* pixels, int width, int height, int stride,
                                 const std::string& folder = kCascadeFolder);

// Whether the detector's module is installed beside the programs and the cascade files are
// present under folder.
bool FaceDetectorAvailable(const std::string& folder = kCascadeFolder);

// Whether the detector's module could be loaded (found and complete).
bool FaceModuleLoaded();
