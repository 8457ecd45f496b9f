// The artist watercolour: a wash after Bousseau et al. 2006 ("Interactive watercolor rendering
// with temporal coherence and abstraction"): the picture abstracted into soft patches, wobbled
// along the paper, its pigment density varied by the paper grain and by turbulence, and darkened
// where the wash meets another (the pigment that gathers at a drying edge).
#include <algorithm>
#include <cmath>

#include "effects/artist_looks.h"
#include "effects/flow_field.h"
#include "effects/kuwahara.h"

namespace {

constexpr float kRadius[3] = {2.0f, 3.0f, 4.0f};

}  // namespace

void RenderArtistWatercolour(const ArtistSource& src, CImageEx& entry) {
  const ArtistStart start(src);
  const LabPlanes& photo = start.photo;
  const int w = start.w, h = start.h, level = start.level;
  const size_t n = static_cast<size_t>(w) * h;
  const float scale = start.scale;
  const bool faces = start.faces;

  // The wash: Kuwahara patches at half size, their boundaries a little softer than the oil's.
  LabPlanes wash;
  FlowField flow;
  HalfSizeKuwahara(photo, faces ? src.faces : nullptr, 2.5f * scale, kRadius[level] * scale, 6.f, wash, flow);
  const int hw = wash.width, hh = wash.height;

  // Wobble: the wash is read a little off its place, following the slopes of a slow noise, so its
  // edges waver as pigment does on damp paper.
  std::vector<float> slow, turbulence;
  SmoothNoise(slow, w, h, 28.f * scale, 11);
  SmoothNoise(turbulence, w, h, 45.f * scale, 13);
  {
    std::vector<float> fine;
    SmoothNoise(fine, w, h, 12.f * scale, 17);
    for (size_t i = 0; i < n; ++i) turbulence[i] = (turbulence[i] - 0.5f) + 0.5f * (fine[i] - 0.5f);
  }
  // Granulation: pigment settles in the pits of the paper, a grain of two sizes under the
  // paper texture.
  std::vector<float> pits, coarsePits;
  SmoothNoise(pits, w, h, 3.f * scale, 19);
  SmoothNoise(coarsePits, w, h, 9.f * scale, 23);
  LabPlanes out;
  out.Resize(w, h);
  const float wobble = 2.2f * scale * 28.f * scale;
  ForRows(h, w * 40, [&](int y) {
    const int yu = std::max(0, y - 1), yd = std::min(h - 1, y + 1);
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float m = faces ? (*src.faces)[i] : 0.f;
      const int xl = std::max(0, x - 1), xr = std::min(w - 1, x + 1);
      const float gx = 0.5f * (slow[static_cast<size_t>(y) * w + xr] - slow[static_cast<size_t>(y) * w + xl]);
      const float gy = 0.5f * (slow[static_cast<size_t>(yd) * w + x] - slow[static_cast<size_t>(yu) * w + x]);
      const float k = wobble * (1.f - 0.8f * m);
      const float sx = (float(x) + k * gx - 0.5f) * 0.5f, sy = (float(y) + k * gy - 0.5f) * 0.5f;
      out.L[i] = SampleBilinear(wash.L.data(), hw, hh, sx, sy);
      out.a[i] = SampleBilinear(wash.a.data(), hw, hh, sx, sy);
      out.b[i] = SampleBilinear(wash.b.data(), hw, hh, sx, sy);
    }
  });
  if (faces) RestoreFaceDetail(out, photo, *src.faces, 2.f * scale, 0.7f);

  // Edge darkening from the wash's own gradient: a narrow rim of pigment where one wash meets
  // another, dark enough to be seen at a frame's distance.
  std::vector<float> edge(n);
  ForRows(h, w * 10, [&](int y) {
    const int yu = std::max(0, y - 1), yd = std::min(h - 1, y + 1);
    for (int x = 0; x < w; ++x) {
      const int xl = std::max(0, x - 1), xr = std::min(w - 1, x + 1);
      const size_t i = static_cast<size_t>(y) * w + x;
      const float gx = out.L[static_cast<size_t>(y) * w + xr] - out.L[static_cast<size_t>(y) * w + xl];
      const float gy = out.L[static_cast<size_t>(yd) * w + x] - out.L[static_cast<size_t>(yu) * w + x];
      const float ca = out.a[static_cast<size_t>(y) * w + xr] - out.a[static_cast<size_t>(y) * w + xl];
      const float cb = out.b[static_cast<size_t>(yd) * w + x] - out.b[static_cast<size_t>(yu) * w + x];
      edge[i] = std::sqrt(gx * gx + gy * gy + ca * ca + cb * cb) * (1.f / 1023.f);
    }
  });
  GaussianBlur(edge.data(), edge.data(), w, h, 1.f * scale);

  // Pigment density d (1 = as painted): denser in the paper's pits, in the turbulence's clouds and
  // at edges (less so over faces, whose features would turn into outlines); the colour then
  // follows the density as a layer of pigment does.
  ForRows(h, w * 30, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float m = faces ? (*src.faces)[i] : 0.f;
      const float calm = 1.f - 0.6f * m;
      const float paper = PaperGrain(src.paper, x, y);
      const float grain = 2.f * (pits[i] - 0.5f) + 1.2f * (coarsePits[i] - 0.5f) - 0.3f * paper;
      const float d = 1.f + calm * (0.2f * grain + 0.5f * turbulence[i]) + std::min(1.f, 7.f * edge[i]) * 1.1f * (1.f - 0.7f * m);
      float c = out.L[i] * (1.f / 1023.f);
      // Pigment is thinned with water: the colour lies lighter on the paper than in the photo.
      c = 1.f - 0.9f * (1.f - c);
      c = c - (c - c * c) * (d - 1.f);
      out.L[i] = std::clamp(c, 0.f, 1.f) * 1023.f;
      const float chroma = std::clamp(1.f + 0.9f * (d - 1.f), 0.5f, 1.6f) * 0.95f;
      out.a[i] *= chroma;
      out.b[i] *= chroma;
    }
  });
  FromPlanes(out, entry);
}
