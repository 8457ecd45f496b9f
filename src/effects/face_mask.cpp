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

namespace {

// A channel of a Lab working pixel as the artist planes hold it (ToPlanes).
inline float ChannelOf(uint32_t p, int c) {
  return c == 0 ? static_cast<float>(LabL(p)) : static_cast<float>((c == 1 ? LabA(p) : LabB(p)) - 512);
}

// A plane value back into its field (FromPlanes).
inline uint32_t FieldOf(float v, float offset) {
  const float r = std::nearbyint(v + offset);
  return static_cast<uint32_t>(r < 0.f ? 0.f : (r > 1023.f ? 1023.f : r));
}

}  // namespace

// RestoreFaceDetail on the whole planes, computed only where its result is read: the blurs of the
// region around the faces are evaluated inside the mask's box alone, with the same taps in the same
// order, so that the pixels are those of the whole-plane road, for a fraction of its work.
void KeepFaces(CImageEx& entry, const CImageEx& workLab, const std::vector<FaceBox>& faces,
               const std::vector<float>& mask) {
  if (faces.empty() || mask.empty() || entry.IsNull() || workLab.IsNull()) return;
  const int w = entry.GetWidth(), h = entry.GetHeight();
  if (entry.GetBPP() != 32 || workLab.GetBPP() != 32 || workLab.GetWidth() != w || workLab.GetHeight() != h ||
      mask.size() != static_cast<size_t>(w) * h)
    return;
  int largest = 0;
  for (const FaceBox& f : faces) largest = std::max(largest, f.width);
  const float sigma = std::clamp(float(largest) / 10.f, 2.f, 40.f), strength = 0.85f;
  int mx0, my0, mx1, my1;
  if (!MaskBox(mask, w, h, mx0, my0, mx1, my1)) return;
  // The region the blurs read: the mask's box grown by their reach.
  const int reach = static_cast<int>(std::ceil(3.f * sigma)) + 1;
  const int x0 = std::max(0, mx0 - reach), y0 = std::max(0, my0 - reach);
  const int bw = std::min(w - 1, mx1 + reach) - x0 + 1, bh = std::min(h - 1, my1 + reach) - y0 + 1;
  // The mask's box inside the region.
  const int cx0 = mx0 - x0, cy0 = my0 - y0, cw = mx1 - mx0 + 1, ch = my1 - my0 + 1;
  const std::vector<float> k = GaussianTaps(sigma);
  const int r = static_cast<int>(k.size()) - 1;

  // Blurs one channel of a picture over the region into the mask's box of detail (value - blur).
  std::vector<float> source(static_cast<size_t>(bw) * bh), across(static_cast<size_t>(bh) * cw);
  const auto detail = [&](const CImageEx& picture, int c, std::vector<float>& out) {
    for (int y = 0; y < bh; ++y) {
      const uint32_t* row = picture.Row32(y + y0) + x0;
      float* s = source.data() + static_cast<size_t>(y) * bw;
      for (int x = 0; x < bw; ++x) s[x] = ChannelOf(row[x], c);
    }
    ForRows(bh, int64_t(cw) * r, [&](int y) {
      std::vector<float> line;
      PadRow(source.data() + static_cast<size_t>(y) * bw, bw, r, line);
      const float* c = line.data() + r + cx0;
      float* t = across.data() + static_cast<size_t>(y) * cw;
      for (int x = 0; x < cw; ++x) {
        float acc = k[0] * c[x];
        for (int i = 1; i <= r; ++i) acc += k[i] * (c[x - i] + c[x + i]);
        t[x] = acc;
      }
    });
    out.resize(static_cast<size_t>(cw) * ch);
    ForRows(ch, int64_t(cw) * r, [&](int yy) {
      const int y = yy + cy0;
      float* d = out.data() + static_cast<size_t>(yy) * cw;
      const float* c0 = across.data() + static_cast<size_t>(y) * cw;
      for (int x = 0; x < cw; ++x) d[x] = k[0] * c0[x];
      for (int i = 1; i <= r; ++i) {
        const float* up = across.data() + static_cast<size_t>(std::max(0, y - i)) * cw;
        const float* down = across.data() + static_cast<size_t>(std::min(bh - 1, y + i)) * cw;
        const float ki = k[i];
        for (int x = 0; x < cw; ++x) d[x] += ki * (up[x] + down[x]);
      }
      // value - blur, the value read from the region
      const float* s = source.data() + static_cast<size_t>(y) * bw + cx0;
      for (int x = 0; x < cw; ++x) d[x] = s[x] - d[x];
    });
  };

  std::vector<float> planes[3], photoDetail, lookDetail;
  for (int c = 0; c < 3; ++c) {
    detail(workLab, c, photoDetail);
    detail(entry, c, lookDetail);
    const float share = c == 0 ? strength : 0.5f * strength;
    std::vector<float>& plane = planes[c];
    plane.resize(static_cast<size_t>(cw) * ch);
    for (int y = 0; y < ch; ++y) {
      const uint32_t* row = entry.Row32(y + my0) + mx0;
      const float* m = mask.data() + static_cast<size_t>(y + my0) * w + mx0;
      for (int x = 0; x < cw; ++x) {
        const size_t j = static_cast<size_t>(y) * cw + x;
        float v = ChannelOf(row[x], c);
        const float share_m = m[x] * share;
        if (share_m > 0.f) v += share_m * (photoDetail[j] - lookDetail[j]);
        plane[j] = v;
      }
    }
  }
  // Every pixel is repacked as FromPlanes would; those under the mask take their new values.
  for (int y = 0; y < h; ++y) {
    uint32_t* row = entry.Row32(y);
    for (int x = 0; x < w; ++x) row[x] = LabPixel(LabL(row[x]), LabA(row[x]), LabB(row[x]));
  }
  for (int y = 0; y < ch; ++y) {
    uint32_t* row = entry.Row32(y + my0) + mx0;
    const float* m = mask.data() + static_cast<size_t>(y + my0) * w + mx0;
    for (int x = 0; x < cw; ++x) {
      if (!(m[x] > 0.f)) continue;
      const size_t j = static_cast<size_t>(y) * cw + x;
      row[x] = LabPixel(FieldOf(planes[0][j], 0.f), FieldOf(planes[1][j], 512.f), FieldOf(planes[2][j], 512.f));
    }
  }
}
