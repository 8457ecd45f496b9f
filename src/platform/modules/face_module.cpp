// Face detection with OpenCV's cascade classifiers and the cascades Debian ships in opencv-data,
// built as the module that the programs load when they first look for faces.
#include "platform/modules/face_module.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace {

// The Haar cascade finds frontal faces reliably; the LBP one confirms them, which keeps textures
// that look like a face out of the result.
constexpr const char* kHaarCascade = "/haarcascades/haarcascade_frontalface_alt2.xml";
constexpr const char* kLbpCascade = "/lbpcascades/lbpcascade_frontalface_improved.xml";

struct Cascades {
  std::string folder;
  bool tried = false;
  bool loaded = false;
  cv::CascadeClassifier haar;
  cv::CascadeClassifier lbp;
};

// Loading a cascade takes tens of milliseconds; the classifiers are kept per folder. detectMultiScale
// is not safe to call on one classifier from two threads, hence the lock around each use.
std::mutex gMutex;

Cascades& CascadesFor(const std::string& folder) {
  static Cascades cascades;
  if (cascades.folder != folder || !cascades.tried) {
    cascades.folder = folder;
    cascades.tried = true;
    cascades.loaded = false;
    // Checked first so that a system without opencv-data gets no loader complaints on stderr.
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder + kHaarCascade, error)) return cascades;
    try {
      cascades.loaded = cascades.haar.load(folder + kHaarCascade);
      if (cascades.loaded && (!std::filesystem::is_regular_file(folder + kLbpCascade, error) ||
                              !cascades.lbp.load(folder + kLbpCascade)))
        cascades.lbp = cv::CascadeClassifier();
    } catch (const cv::Exception&) {
      cascades.loaded = false;
    }
  }
  return cascades;
}

bool Overlaps(const cv::Rect& a, const cv::Rect& b) {
  const cv::Rect both = a & b;
  return both.area() * 3 >= std::min(a.area(), b.area());
}

struct Box {
  int x, y, width, height;
};

std::vector<Box> Detect(const uint8_t* pixels, int width, int height, int stride, const std::string& folder) {
  std::vector<Box> faces;
  if (pixels == nullptr || width < 24 || height < 24) return faces;
  std::lock_guard<std::mutex> lock(gMutex);
  Cascades& cascades = CascadesFor(folder);
  if (!cascades.loaded) return faces;
  try {
    const cv::Mat bgra(height, width, CV_8UC4, const_cast<uint8_t*>(pixels), static_cast<size_t>(stride));
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    cv::equalizeHist(grey, grey);
    // Faces smaller than a twenty-fifth of the shorter side are no subject worth cropping for.
    const int minSide = std::max(20, std::min(width, height) / 25);
    std::vector<cv::Rect> haar, lbp;
    cascades.haar.detectMultiScale(grey, haar, 1.1, 4, 0, cv::Size(minSide, minSide));
    if (!cascades.lbp.empty()) {
      // The LBP cascade's window is larger than the Haar one's: small faces are looked for on a
      // copy of twice the size.
      const int factor = std::min(width, height) < 600 ? 2 : 1;
      cv::Mat lbpGrey = grey;
      if (factor > 1) cv::resize(grey, lbpGrey, cv::Size(), factor, factor, cv::INTER_LINEAR);
      cascades.lbp.detectMultiScale(lbpGrey, lbp, 1.1, 3, 0, cv::Size(minSide * factor, minSide * factor));
      for (cv::Rect& r : lbp) r = cv::Rect(r.x / factor, r.y / factor, r.width / factor, r.height / factor);
    }
    for (const cv::Rect& r : haar) {
      // A strong Haar hit stands alone; a weak one needs the LBP cascade's agreement.
      bool confirmed = cascades.lbp.empty() || r.width >= std::min(width, height) / 6;
      for (const cv::Rect& l : lbp) confirmed = confirmed || Overlaps(r, l);
      if (confirmed) faces.push_back({r.x, r.y, r.width, r.height});
    }
  } catch (const cv::Exception&) {
    faces.clear();
  }
  std::sort(faces.begin(), faces.end(), [](const Box& a, const Box& b) { return a.width * a.height > b.width * b.height; });
  return faces;
}

}  // namespace

extern "C" int vellora_faces_available(const char* folder) {
  if (folder == nullptr) return 0;
  std::lock_guard<std::mutex> lock(gMutex);
  return CascadesFor(folder).loaded ? 1 : 0;
}

// Nothing may leave the module as an exception: its caller is C.
extern "C" int vellora_detect_faces(const uint8_t* pixels, int width, int height, int stride, const char* folder,
                                    int32_t* boxes, int maxBoxes) {
  if (folder == nullptr) return 0;
  try {
    const std::vector<Box> faces = Detect(pixels, width, height, stride, folder);
    const int n = static_cast<int>(faces.size());
    for (int i = 0; i < std::min(n, maxBoxes); ++i) {
      boxes[4 * i] = faces[i].x;
      boxes[4 * i + 1] = faces[i].y;
      boxes[4 * i + 2] = faces[i].width;
      boxes[4 * i + 3] = faces[i].height;
    }
    return n;
  } catch (...) {
    return 0;
  }
}
