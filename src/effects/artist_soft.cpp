// The artist soft look: an edge-preserving glow. The domain transform's recursive filter (Gastal
// and Oliveira 2011) smooths within regions and stops at edges; a soft-light bloom of the bright
// parts and a little soft focus give the glow; eyes and mouth stay sharp.
#include <algorithm>
#include <cmath>

#include "effects/artist_looks.h"
#include "effects/domain_transform.h"
#include "platform/thread_team.h"

namespace {

// Spatial reach of the filter by level (800-pixel copy) and its range: lightness steps of about
// a third of the range count as edges.
constexpr float kSpatial[3] = {12.f, 22.f, 36.f};
constexpr float kRange = 0.3f;
constexpr int kIterations = 3;

// A Gaussian blur of sigma computed on a copy halved `halvings` times and stretched back: the
// glow's blurs are so wide that the pixels they leave out do not show, and they cost a fraction.
void ReducedBlur(const std::vector<float>& src, std::vector<float>& dst, int w, int h, float sigma, int halvings) {
  std::vector<std::vector<float>> pyramid(halvings + 1);
  std::vector<int> widths(halvings + 1, w), heights(halvings + 1, h);
  for (int i = 1; i <= halvings; ++i)
    HalvePlane(i == 1 ? src.data() : pyramid[i - 1].data(), widths[i - 1], heights[i - 1], pyramid[i], widths[i],
               heights[i]);
  std::vector<float>& top = halvings == 0 ? dst : pyramid[halvings];
  if (halvings == 0) dst = src;
  GaussianBlur(top.data(), top.data(), widths[halvings], heights[halvings], sigma / float(1 << halvings));
  for (int i = halvings; i >= 1; --i)
    DoublePlane(pyramid[i].data(), widths[i], heights[i], i == 1 ? dst : pyramid[i - 1], widths[i - 1], heights[i - 1]);
}

}  // namespace

void RenderArtistSoft(const ArtistSource& src, CImageEx& entry) {
  const ArtistStart start(src);
  const LabPlanes& photo = start.photo;
  const int w = start.w, h = start.h, level = start.level;
  const float scale = start.scale;
  const bool faces = start.faces;

  LabPlanes out = photo;
  DomainTransform(out, kSpatial[level] * scale, kRange, faces ? src.faces : nullptr, kIterations);
  if (faces) RestoreFaceDetail(out, photo, *src.faces, 2.f * scale, 0.6f);

  // The glow: the bright parts spread wide and laid on in screen mode, and a touch of soft focus.
  const size_t n = static_cast<size_t>(w) * h;
  std::vector<float> bloom(n), focus(n);
  ForRows(h, w * 2, [&](int y) {
    const size_t o = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) bloom[o + x] = std::max(0.f, out.L[o + x] - 520.f) * (1.f / 503.f);
  });
  ReducedBlur(bloom, bloom, w, h, 16.f * scale, 2);
  ReducedBlur(out.L, focus, w, h, 4.f * scale, 1);
  const float glow = 0.45f + 0.1f * float(level);
  ForRows(h, w * 20, [&](int y) {
    const size_t o = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const size_t i = o + x;
      const float m = faces ? (*src.faces)[i] : 0.f;
      const float soft = (0.3f + 0.05f * float(level)) * (1.f - 0.6f * m);
      float c = (out.L[i] + soft * (focus[i] - out.L[i])) * (1.f / 1023.f);
      c = 1.f - (1.f - c) * (1.f - glow * bloom[i] * bloom[i]);
      // Light through gauze: the blacks open up to a soft dark.
      c = 0.07f + 0.93f * c;
      c += 0.012f * PaperGrain(src.paper, x, y) * (1.f - 0.5f * m);
      out.L[i] = std::clamp(c, 0.f, 1.f) * 1023.f;
      out.a[i] *= 0.85f;
      out.b[i] *= 0.85f;
    }
  });
  FromPlanes(out, entry);
}
