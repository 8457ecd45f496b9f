// The face detector's module: OpenCV and its dependencies take tens of milliseconds and about
// 14 MiB to load, which every start of both programs paid although few pictures are ever cropped
// on faces. They live in this separately built module, loaded on the first detection.
#pragma once

#include <cstdint>

extern "C" {

// Name of the module file, and its folder relative to the folder of the executables.
#define VELLORA_FACE_MODULE_FILE "vellora-faces.so"

// Whether the cascade files are present and load under folder: 1 or 0.
int vellora_faces_available(const char* folder);

// Frontal faces in an 8-bit grey picture (rows top-down, stride bytes apart) as x, y, width,
// height quadruples into boxes, at most maxBoxes of them; the number of faces found (possibly more
// than maxBoxes), 0 when none or the cascades cannot be loaded. Faces smaller than about a
// twentieth of the picture's shorter side are not looked for.
int vellora_detect_faces(const uint8_t* grey, int width, int height, int stride, const char* folder, int32_t* boxes,
                         int maxBoxes);

using VelloraFacesAvailableFn = int (*)(const char*);
using VelloraDetectFacesFn = int (*)(const uint8_t*, int, int, int, const char*, int32_t*, int);
}
