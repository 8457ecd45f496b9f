// Face detection through the detector module, loaded from beside the programs on first use.
#include "platform/face_detect.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "platform/modules/face_module.h"
#include "platform/run_modules.h"

namespace {

struct FaceModule {
  VelloraFacesAvailableFn available = nullptr;
  VelloraDetectFacesFn detect = nullptr;
};

// Loaded once from the module folder; a missing or broken module leaves both entry points null,
// which means no faces.
const FaceModule& Module() {
  static const FaceModule module = [] {
    FaceModule m;
    m.available = reinterpret_cast<VelloraFacesAvailableFn>(
        ModuleSymbol(VELLORA_FACE_MODULE_FILE, "vellora_faces_available", nullptr));
    m.detect = reinterpret_cast<VelloraDetectFacesFn>(ModuleSymbol(VELLORA_FACE_MODULE_FILE, "vellora_detect_faces", nullptr));
    if (m.available == nullptr || m.detect == nullptr) m = FaceModule{};
    return m;
  }();
  return module;
}

}  // namespace

bool FaceDetectorAvailable(const std::string& folder) {
  const FaceModule& module = Module();
  return module.available != nullptr && module.available(folder.c_str()) != 0;
}

std::vector<FaceBox> DetectFacesInGrey(const uint8_t* grey, int width, int height, int stride,
                                       const std::string& folder) {
  std::vector<FaceBox> faces;
  const FaceModule& module = Module();
  if (module.detect == nullptr || grey == nullptr) return faces;
  // More faces than this are a crowd, whose largest ones are all the crop needs.
  constexpr int kMostFaces = 256;
  std::vector<int32_t> boxes(4 * kMostFaces);
  const int found = module.detect(grey, width, height, stride, folder.c_str(), boxes.data(), kMostFaces);
  const int n = std::min(kMostFaces, found);
  for (int i = 0; i < n; ++i) faces.push_back({boxes[4 * i], boxes[4 * i + 1], boxes[4 * i + 2], boxes[4 * i + 3]});
  return faces;
}

std::vector<FaceBox> DetectFaces(const uint8_t* pixels, int width, int height, int stride,
                                 const std::string& folder) {
  if (pixels == nullptr || width <= 0 || height <= 0) return {};
  // Luma with the weights OpenCV's own grey conversion uses (Rec. 601, in 1/256).
  std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* out = grey.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x)
      out[x] = static_cast<uint8_t>((29 * row[4 * x] + 150 * row[4 * x + 1] + 77 * row[4 * x + 2] + 128) >> 8);
  }
  return DetectFacesInGrey(grey.data(), width, height, width, folder);
}

bool FaceModuleLoaded() { return Module().detect != nullptr; }
