// Subject-aware placement of the crop window.
#include "output/subject_crop.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "effects/analysis_maps.h"
#include "image/geometry.h"

namespace {

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  int64_t Area() const { return static_cast<int64_t>(right - left) * (bottom - top); }
};

// A detector's box is the face from brows to chin; the window should keep some hair and chin too.
Box Grown(const FaceBox& f, int width, int height) {
  const int gx = f.width / 8, gy = f.height / 6;
  return {std::max(0, f.x - gx), std::max(0, f.y - gy), std::min(width, f.x + f.width + gx),
          std::min(height, f.y + f.height + gy)};
}

bool Inside(const Box& b, int x, int y, int cw, int ch) {
  return b.left >= x && b.top >= y && b.right <= x + cw && b.bottom <= y + ch;
}

int64_t CutArea(const Box& b, int x, int y, int cw, int ch) {
  const int64_t l = std::max(b.left, x), t = std::max(b.top, y);
  const int64_t r = std::min(b.right, x + cw), d = std::min(b.bottom, y + ch);
  const int64_t shown = r > l && d > t ? (r - l) * (d - t) : 0;
  return shown > 0 && shown < b.Area() ? shown : 0;
}

// Where the window's corner may go along one side so that [lo, hi) stays inside it, nearest to
// the ideal corner.
int Keep(int ideal, int lo, int hi, int window, int side) {
  int at = ideal;
  if (hi - lo <= window) at = std::clamp(at, hi - window, lo);
  return std::clamp(at, 0, side - window);
}

CropOrigin PlaceOnFaces(int width, int height, int cw, int ch, const std::vector<FaceBox>& faces) {
  std::vector<Box> boxes;
  for (const FaceBox& f : faces)
    if (f.width > 0 && f.height > 0) boxes.push_back(Grown(f, width, height));
  // Corners at which some face touches a window edge, plus the extremes: the best window has a
  // held face against an edge or the picture's border, or can be moved to one without loss.
  std::vector<int> xs{0, width - cw}, ys{0, height - ch};
  for (const Box& b : boxes) {
    xs.insert(xs.end(), {b.left, b.right - cw});
    ys.insert(ys.end(), {b.top, b.bottom - ch});
  }
  for (int& x : xs) x = std::clamp(x, 0, width - cw);
  for (int& y : ys) y = std::clamp(y, 0, height - ch);
  if (boxes.empty()) return {(width - cw) >> 1, (height - ch) >> 1};
  int64_t best = INT64_MIN;
  std::vector<bool> held(boxes.size()), bestHeld(boxes.size(), false);
  for (int x : xs) {
    for (int y : ys) {
      int64_t score = 0;
      for (size_t i = 0; i < boxes.size(); ++i) {
        held[i] = Inside(boxes[i], x, y, cw, ch);
        // A face cut by the window counts against it, so that a lone face is not sliced for
        // the sake of a slightly larger group.
        score += held[i] ? 2 * boxes[i].Area() : -CutArea(boxes[i], x, y, cw, ch);
      }
      if (score > best) {
        best = score;
        bestHeld = held;
      }
    }
  }
  Box group{width, height, 0, 0};
  bool any = false;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (!bestHeld[i]) continue;
    any = true;
    group = {std::min(group.left, boxes[i].left), std::min(group.top, boxes[i].top),
             std::max(group.right, boxes[i].right), std::max(group.bottom, boxes[i].bottom)};
  }
  // No face fits the window whole: the largest one's middle.
  if (!any) group = boxes.front();
  const int centreX = (group.left + group.right) / 2, centreY = (group.top + group.bottom) / 2;
  // Faces sit a little above the middle, leaving room for shoulders below.
  CropOrigin o;
  o.x = Keep(centreX - cw / 2, group.left, group.right, cw, width);
  o.y = Keep(centreY - ch * 2 / 5, group.top, group.bottom, ch, height);
  return o;
}

// The window of the most detail when it beats the centred one by a clear margin.
bool PlaceOnDetail(int width, int height, int cw, int ch, const CImageEx& map, CropOrigin& o) {
  if (map.IsNull() || map.GetBPP() != 8) return false;
  const int mw = map.GetWidth(), mh = map.GetHeight();
  const int mcw = std::clamp(static_cast<int>((static_cast<int64_t>(cw) * mw + width / 2) / width), 1, mw);
  const int mch = std::clamp(static_cast<int>((static_cast<int64_t>(ch) * mh + height / 2) / height), 1, mh);
  std::vector<int64_t> sum(static_cast<size_t>(mw + 1) * (mh + 1), 0);
  auto at = [&](int x, int y) -> int64_t& { return sum[static_cast<size_t>(y) * (mw + 1) + x]; };
  for (int y = 0; y < mh; ++y) {
    const uint8_t* row = map.Row(y);
    for (int x = 0; x < mw; ++x) at(x + 1, y + 1) = row[x] + at(x, y + 1) + at(x + 1, y) - at(x, y);
  }
  auto window = [&](int x, int y) { return at(x + mcw, y + mch) - at(x, y + mch) - at(x + mcw, y) + at(x, y); };
  const int cx = (mw - mcw) / 2, cy = (mh - mch) / 2;
  const int64_t centre = window(cx, cy);
  int64_t best = -1;
  int bx = cx, by = cy;
  int64_t bestDistance = 0;
  for (int y = 0; y <= mh - mch; ++y) {
    for (int x = 0; x <= mw - mcw; ++x) {
      const int64_t v = window(x, y);
      const int64_t distance = static_cast<int64_t>(x - cx) * (x - cx) + static_cast<int64_t>(y - cy) * (y - cy);
      if (v > best || (v == best && distance < bestDistance)) {
        best = v;
        bx = x;
        by = y;
        bestDistance = distance;
      }
    }
  }
  // A picture of even detail keeps its centre rather than drifting by noise.
  if (best * 10 < centre * 11 + static_cast<int64_t>(mcw) * mch) return false;
  // The map's range of corners spans the picture's.
  const auto scale = [](int at, int range, int to) {
    return range > 0 ? static_cast<int>((static_cast<int64_t>(at) * to + range / 2) / range) : to / 2;
  };
  o.x = std::clamp(scale(bx, mw - mcw, width - cw), 0, width - cw);
  o.y = std::clamp(scale(by, mh - mch, height - ch), 0, height - ch);
  return true;
}

}  // namespace

CropOrigin PlaceCropWindow(int width, int height, int cropWidth, int cropHeight, const std::vector<FaceBox>& faces,
                           const CImageEx* map) {
  const int cw = cropWidth > 0 && cropWidth <= width ? cropWidth : width;
  const int ch = cropHeight > 0 && cropHeight <= height ? cropHeight : height;
  CropOrigin o{(width - cw) >> 1, (height - ch) >> 1};
  if (width <= 0 || height <= 0 || (cw == width && ch == height)) return o;
  if (!faces.empty()) return PlaceOnFaces(width, height, cw, ch, faces);
  if (map != nullptr) PlaceOnDetail(width, height, cw, ch, *map, o);
  return o;
}

std::vector<FaceBox> FacesOf(CVelloraImg& engine) { return engine.Faces(); }

const std::vector<FaceBox>& SubjectFaces::Of(CVelloraImg& engine) {
  if (engine.PicturePath != path_ || engine.WorkWidth != width_ || engine.WorkHeight != height_) {
    path_ = engine.PicturePath;
    width_ = engine.WorkWidth;
    height_ = engine.WorkHeight;
    faces_ = FacesOf(engine);
  }
  return faces_;
}

CropOrigin SubjectCropOrigin(CVelloraImg& engine, int cropWidth, int cropHeight, SubjectFaces* cache) {
  if (!engine.IsLoaded()) return {};
  const CImageEx* map = engine.MapsSkipped ? nullptr : &engine.DetailMap;
  if (cache != nullptr)
    return PlaceCropWindow(engine.WorkWidth, engine.WorkHeight, cropWidth, cropHeight, cache->Of(engine), map);
  return PlaceCropWindow(engine.WorkWidth, engine.WorkHeight, cropWidth, cropHeight, FacesOf(engine), map);
}

void PlaceSubjectCrop(CVelloraImg& engine, OutputParams& params) {
  if (!params.clip || !engine.IsLoaded()) return;
  const CropOrigin o = SubjectCropOrigin(engine, params.cropWidth, params.cropHeight);
  params.cropX = o.x;
  params.cropY = o.y;
}
