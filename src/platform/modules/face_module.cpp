// Face detection with OpenCV's cascade classifiers and the cascades Debian ships in opencv-data,
// built as the module that the programs load when they first look for faces.
#include "platform/modules/face_module.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace {

// The LBP cascade (a 24-pixel window) finds the candidates: it loads in well under a millisecond
// and scans several times faster than a Haar cascade. The Haar cascade then confirms each one
// on a small window around it, which keeps textures that look like a face out of the result,
// and gives the box (brows to chin) that the crop and the face mask are laid out for.
constexpr const char* kLbpCascade = "/lbpcascades/lbpcascade_frontalface.xml";
constexpr const char* kHaarCascade = "/haarcascades/haarcascade_frontalface_alt2.xml";
constexpr int kLbpWindow = 24;
constexpr int kHaarWindow = 20;

// A cascade loaded on first need, once per folder.
struct Cascade {
  bool tried = false;
  cv::CascadeClassifier classifier;

  bool Ready(const std::string& path) {
    if (!tried) {
      tried = true;
      // Checked first so that a system without opencv-data gets no loader complaints on stderr.
      std::error_code error;
      try {
        if (!std::filesystem::is_regular_file(path, error) || !classifier.load(path)) classifier = cv::CascadeClassifier();
      } catch (const cv::Exception&) {
        classifier = cv::CascadeClassifier();
      }
    }
    return !classifier.empty();
  }
};

struct Cascades {
  Cascade lbp, haar;
};

// detectMultiScale is not safe to call on one classifier from two threads, and the batch tool's
// jobs look for faces at once: each search takes a set of classifiers of its own from this pool,
// loaded the first time, and gives it back.
class CascadePool {
 public:
  std::unique_ptr<Cascades> Take(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder != folder_) {
      free_.clear();
      folder_ = folder;
    }
    if (free_.empty()) return std::make_unique<Cascades>();
    std::unique_ptr<Cascades> taken = std::move(free_.back());
    free_.pop_back();
    return taken;
  }

  void Give(const std::string& folder, std::unique_ptr<Cascades> cascades) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder == folder_) free_.push_back(std::move(cascades));
  }

 private:
  std::mutex mutex_;
  std::string folder_;
  std::vector<std::unique_ptr<Cascades>> free_;
};

CascadePool gPool;

// A set of classifiers for one search, back in the pool when it ends.
class Lease {
 public:
  explicit Lease(const std::string& folder) : folder_(folder), cascades_(gPool.Take(folder)) {}
  ~Lease() { gPool.Give(folder_, std::move(cascades_)); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Cascades& operator*() const { return *cascades_; }

 private:
  std::string folder_;
  std::unique_ptr<Cascades> cascades_;
};

double Overlap(const cv::Rect& a, const cv::Rect& b) {
  const double both = (a & b).area();
  return both / std::max(1, std::min(a.area(), b.area()));
}

// The Haar cascade's face on a window around an LBP candidate: of its faces overlapping the
// candidate, the one into which most of its hits merged; returns that number (0: no face there).
int Confirm(cv::CascadeClassifier& haar, const cv::Mat& grey, const cv::Rect& hit, cv::Rect& face) {
  const int grow = hit.width / 2;
  const cv::Rect window = cv::Rect(hit.x - grow, hit.y - grow, hit.width + 2 * grow, hit.height + 2 * grow) &
                          cv::Rect(0, 0, grey.cols, grey.rows);
  const int smallest = std::max(kHaarWindow, hit.width * 3 / 5), largest = hit.width * 8 / 5 + 1;
  if (window.width < smallest || window.height < smallest) return 0;
  std::vector<cv::Rect> found;
  std::vector<int> merged;
  haar.detectMultiScale(grey(window), found, merged, 1.1, 1, 0, cv::Size(smallest, smallest), cv::Size(largest, largest));
  int support = 0;
  for (size_t i = 0; i < found.size() && i < merged.size(); ++i) {
    const cv::Rect r = found[i] + window.tl();
    if (merged[i] > support && Overlap(r, hit) >= 1.0 / 3) {
      support = merged[i];
      face = r;
    }
  }
  return support;
}

// A face both cascades see, one of them clearly: a candidate that each sees only faintly is a
// texture (rock, bark, fabric) more often than a person.
bool Accepted(int lbpSupport, int haarSupport) {
  return haarSupport >= 8 || (haarSupport >= 4 && lbpSupport >= 4);
}

struct Box {
  int x, y, width, height;
};

std::vector<Box> Detect(const uint8_t* grey, int width, int height, int stride, const std::string& folder) {
  std::vector<Box> faces;
  if (grey == nullptr || width < kLbpWindow || height < kLbpWindow || stride < width) return faces;
  const Lease lease(folder);
  Cascades& cascades = *lease;
  if (!cascades.lbp.Ready(folder + kLbpCascade)) return faces;
  try {
    // Pictures this small gain nothing from OpenCL, whose probing alone costs more than the search.
    cv::ocl::setUseOpenCL(false);
    const cv::Mat in(height, width, CV_8UC1, const_cast<uint8_t*>(grey), static_cast<size_t>(stride));
    // Faces smaller than a twentieth of the shorter side (or a thirty-third of the longer) are no
    // subject of a frame's picture; the search runs on a copy in which they fill the window.
    const double smallest = std::max({double(kLbpWindow), std::min(width, height) / 20.0, std::max(width, height) / 33.0});
    const double k = kLbpWindow / smallest;
    cv::Mat equalised, small;
    cv::equalizeHist(in, equalised);
    if (k < 1) {
      cv::resize(equalised, small,
                 cv::Size(std::max(kLbpWindow, int(std::lround(width * k))), std::max(kLbpWindow, int(std::lround(height * k)))),
                 0, 0, cv::INTER_AREA);
    } else {
      small = equalised;
    }
    const double backX = double(width) / small.cols, backY = double(height) / small.rows;
    // Every candidate the LBP cascade has (one hit is enough); the two cascades' agreement decides.
    std::vector<cv::Rect> hits;
    std::vector<int> support;
    cascades.lbp.classifier.detectMultiScale(small, hits, support, 1.1, 1, 0, cv::Size(kLbpWindow, kLbpWindow));
    if (hits.empty()) return faces;
    const bool haar = cascades.haar.Ready(folder + kHaarCascade);
    std::vector<cv::Rect> kept;
    for (size_t i = 0; i < hits.size(); ++i) {
      // Confirmed at the picture's own resolution, where the Haar cascade sees a small face whole.
      const cv::Rect hit(int(std::lround(hits[i].x * backX)), int(std::lround(hits[i].y * backY)),
                         int(std::lround(hits[i].width * backX)), int(std::lround(hits[i].height * backY)));
      cv::Rect face = hit;
      if (haar && !Accepted(support[i], Confirm(cascades.haar.classifier, equalised, hit, face))) continue;
      if (!haar && support[i] < 3) continue;
      bool again = false;
      for (const cv::Rect& other : kept) again = again || Overlap(other, face) >= 0.5;
      if (!again) kept.push_back(face);
    }
    for (const cv::Rect& r : kept) faces.push_back({r.x, r.y, r.width, r.height});
  } catch (const cv::Exception&) {
    faces.clear();
  }
  std::sort(faces.begin(), faces.end(), [](const Box& a, const Box& b) { return a.width * a.height > b.width * b.height; });
  return faces;
}

}  // namespace

extern "C" int vellora_faces_available(const char* folder) {
  if (folder == nullptr) return 0;
  const std::string path(folder);
  const Lease lease(path);
  Cascades& cascades = *lease;
  return cascades.lbp.Ready(path + kLbpCascade) && cascades.haar.Ready(path + kHaarCascade) ? 1 : 0;
}

// Nothing may leave the module as an exception: its caller is C.
extern "C" int vellora_detect_faces(const uint8_t* grey, int width, int height, int stride, const char* folder,
                                    int32_t* boxes, int maxBoxes) {
  if (folder == nullptr) return 0;
  try {
    const std::vector<Box> faces = Detect(grey, width, height, stride, folder);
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
