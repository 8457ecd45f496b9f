// The feathered face mask.
#include "effects/face_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/analysis_maps.h"
#include "effects/artist_common.h"
#include "image/geometry.h"

void BuildFaceMask(int w, int h, const std::vector<FaceBox>& faces, std::vector<float>& mask) {
  mask.clear();
  if (faces.empty() || w <= 0 || h <= 0) return;
  mask.assign(static_cast<size_t>(w) * h, 0.f);
  for (const FaceBox& f : faces) {
    if (f.width <= 0 || f.height <= 0) continue;
    const float cx = float(f.x) + 0.5f * float(f.width);
    const float cy = float(f.y) + 0.45f * float(f.height);
    const float rx = 0.62f * float(f.width), ry = 0.78f * float(f.height);
    // Full strength inside 0.8 of the ellipse, none beyond 1.5 of it.
    constexpr float kInner = 0.8f, kOuter = 1.5f;
    const int x0 = std::max(0, static_cast<int>(cx - kOuter * rx)), x1 = std::min(w - 1, static_cast<int>(cx + kOuter * rx));
    const int y0 = std::max(0, static_cast<int>(cy - kOuter * ry)), y1 = std::min(h - 1, static_cast<int>(cy + kOuter * ry));
    for (int y = y0; y <= y1; ++y) {
      float* row = mask.data() + static_cast<size_t>(y) * w;
      const float dy = (float(y) - cy) / ry;
      for (int x = x0; x <= x1; ++x) {
        const float dx = (float(x) - cx) / rx;
        const float d = std::sqrt(dx * dx + dy * dy);
        float m = 1.f;
        if (d > kInner) {
          const float t = std::min(1.f, (d - kInner) / (kOuter - kInner));
          m = 1.f - t * t * (3.f - 2.f * t);
        }
        row[x] = std::max(row[x], m);
      }
    }
  }
}

namespace {

// The detector's copy is at most this large on its longer side.
constexpr int kDetectSide = 800;

}  // namespace

std::vector<FaceBox> FindFaces(const CImageEx& workLab, CColorManage& colours, bool isRgb) {
  if (workLab.IsNull() || workLab.GetBPP() != 32) return {};
  const int w = workLab.GetWidth(), h = workLab.GetHeight();
  CImageEx rgb;
  if (std::max(w, h) > kDetectSide) {
    const FitDimensions fit = FitSize(w, h, kDetectSide);
    ResizeTo(workLab, rgb, fit.width, fit.height, 32);
  } else {
    rgb.CopyFrom(workLab);
  }
  if (!isRgb) colours.TranslateFromLab(rgb, rgb);
  if (rgb.IsNull() || rgb.GetBPP() != 32) return {};
  // The detector reads rows top-down at a positive stride.
  const size_t rowBytes = static_cast<size_t>(rgb.GetWidth()) * 4;
  std::vector<uint8_t> pixels(rowBytes * rgb.GetHeight());
  for (int y = 0; y < rgb.GetHeight(); ++y) std::memcpy(pixels.data() + rowBytes * y, rgb.Row(y), rowBytes);
  std::vector<FaceBox> faces = DetectFaces(pixels.data(), rgb.GetWidth(), rgb.GetHeight(), static_cast<int>(rowBytes));
  if (rgb.GetWidth() != w) {
    const int rw = rgb.GetWidth(), rh = rgb.GetHeight();
    for (FaceBox& f : faces) {
      f = {static_cast<int>(static_cast<int64_t>(f.x) * w / rw), static_cast<int>(static_cast<int64_t>(f.y) * h / rh),
           static_cast<int>(static_cast<int64_t>(f.width) * w / rw),
           static_cast<int>(static_cast<int64_t>(f.height) * h / rh)};
    }
  }
  return faces;
}

void KeepFaces(CImageEx& entry, const CImageEx& workLab, const std::vector<FaceBox>& faces,
               const std::vector<float>& mask) {
  if (faces.empty() || mask.empty()) return;
  int largest = 0;
  for (const FaceBox& f : faces) largest = std::max(largest, f.width);
  LabPlanes look, photo;
  ToPlanes(entry, look);
  ToPlanes(workLab, photo);
  if (look.width != photo.width || look.height != photo.height) return;
  RestoreFaceDetail(look, photo, mask, std::clamp(float(largest) / 10.f, 2.f, 40.f), 0.85f);
  FromPlanes(look, entry);
}
