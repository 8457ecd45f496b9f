// The feathered face mask.
#include "effects/face_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "color/colour_manage.h"
#include "effects/analysis_maps.h"
#include "effects/artist_common.h"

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

// The detector's grey copy is at most about this large on its longer side: it searches a smaller
// copy still, and the faces it looks for stay far larger than a pixel of this one.
constexpr int kDetectSide = 800;

// The grey of one working pixel: the lightness of a Lab pixel, or the luma of a decoded one. The
// detector equalises the histogram first, so that any rising curve of the brightness serves.
inline int GreyOf(uint32_t p, bool isRgb) {
  if (!isRgb) return static_cast<int>(LabL(p));
  const int b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
  return (29 * b + 150 * g + 77 * r) >> 6;  // 0-1020 like the lightness
}

}  // namespace

std::vector<FaceBox> FindFaces(const CImageEx& workLab, bool isRgb) {
  if (workLab.IsNull() || workLab.GetBPP() != 32) return {};
  const int w = workLab.GetWidth(), h = workLab.GetHeight();
  // Blocks of f x f working pixels averaged into one grey pixel.
  const int f = (std::max(w, h) + kDetectSide - 1) / kDetectSide;
  const int gw = w / f, gh = h / f;
  if (gw <= 0 || gh <= 0) return {};
  std::vector<uint8_t> grey(static_cast<size_t>(gw) * gh);
  std::vector<int> sums(gw);
  const int divisor = f * f * 4;
  for (int gy = 0; gy < gh; ++gy) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int y = gy * f; y < gy * f + f; ++y) {
      const uint32_t* row = workLab.Row32(y);
      for (int gx = 0, x = 0; gx < gw; ++gx)
        for (int i = 0; i < f; ++i, ++x) sums[gx] += GreyOf(row[x], isRgb);
    }
    uint8_t* out = grey.data() + static_cast<size_t>(gy) * gw;
    for (int gx = 0; gx < gw; ++gx) out[gx] = static_cast<uint8_t>(std::min(255, (sums[gx] + divisor / 2) / divisor));
  }
  std::vector<FaceBox> faces = DetectFacesInGrey(grey.data(), gw, gh, gw);
  for (FaceBox& face : faces) face = {face.x * f, face.y * f, face.width * f, face.height * f};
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
