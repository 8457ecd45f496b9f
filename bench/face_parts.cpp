// The face search of one process, part by part, on one photo loaded at the working size 800:
// loading the detector's module (and OpenCV with it), the first search (the cascades parsed,
// OpenCV's first use) and a later search of the same picture. Prints milliseconds; run it once per
// process (bench/rendering_calls.sh takes medians of several).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/random.h"
#include "effects/face_mask.h"
#include "effects/vellora_img.h"
#include "platform/face_detect.h"

namespace {

double Milliseconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: face_parts PHOTO\n");
    return 2;
  }
  CRandom random;
  CVelloraImg engine(random);
  engine.SkipAnalysisMaps = true;
  if (!engine.LoadPicture(argv[1], 800)) {
    std::fprintf(stderr, "face_parts: cannot load %s\n", argv[1]);
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  if (!FaceModuleLoaded()) {
    std::fprintf(stderr, "face_parts: the detector's module is missing\n");
    return 1;
  }
  const double load = Milliseconds(start);
  start = std::chrono::steady_clock::now();
  const size_t faces = FindFaces(engine.WorkLab, engine.WorkIsRgb).size();
  const double first = Milliseconds(start);
  start = std::chrono::steady_clock::now();
  FindFaces(engine.WorkLab, engine.WorkIsRgb);
  const double again = Milliseconds(start);
  std::printf("%.1f %.1f %.1f %zu\n", load, first, again, faces);
  return 0;
}
