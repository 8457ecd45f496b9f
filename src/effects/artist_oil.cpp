// The artist oil painting: anisotropic Kuwahara paint on the smoothed structure tensor, brush
// strokes along the flow raised into a light relief, on canvas.
#include <algorithm>
#include <cmath>

#include "effects/artist_looks.h"
#include "effects/flow_field.h"
#include "effects/kuwahara.h"

namespace {

// Filter radius at half size by level (an 800-pixel copy), and the relief's height.
constexpr float kRadius[3] = {2.0f, 3.0f, 4.2f};
constexpr float kStrokeSteps[3] = {4, 6, 8};
constexpr float kStrokeStep = 1.4f;

// Flow of the half-size picture, stretched to full size.
void DoubleFlow(const FlowField& half, int w, int h, FlowField& full) {
  full.width = w;
  full.height = h;
  DoublePlane(half.tx.data(), half.width, half.height, full.tx, w, h);
  DoublePlane(half.ty.data(), half.width, half.height, full.ty, w, h);
  ForRows(h, w * 4, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float len = std::sqrt(full.tx[i] * full.tx[i] + full.ty[i] * full.ty[i]);
      if (len > 1e-6f) {
        full.tx[i] /= len;
        full.ty[i] /= len;
      } else {
        full.tx[i] = 1.f;
        full.ty[i] = 0.f;
      }
    }
  });
}

}  // namespace

void RenderArtistOil(const ArtistSource& src, CImageEx& entry) {
  const ArtistStart start(src);
  const LabPlanes& photo = start.photo;
  const int w = start.w, h = start.h, level = start.level;
  const float scale = start.scale;
  const bool faces = start.faces;

  // Paint at half size: the strokes are broad anyway, and the filter costs a quarter.
  LabPlanes paint;
  FlowField halfFlow;
  HalfSizeKuwahara(photo, faces ? src.faces : nullptr, 2.0f * scale, kRadius[level] * scale, 8.f, paint, halfFlow);
  const int hw = paint.width, hh = paint.height;

  LabPlanes out;
  out.width = w;
  out.height = h;
  DoublePlane(paint.L.data(), hw, hh, out.L, w, h);
  DoublePlane(paint.a.data(), hw, hh, out.a, w, h);
  DoublePlane(paint.b.data(), hw, hh, out.b, w, h);
  if (faces) RestoreFaceDetail(out, photo, *src.faces, 2.5f * scale, 0.8f);

  // Stroke height: noise of two grains smeared along the flow, bristles and the paint's ridges.
  FlowField flow;
  DoubleFlow(halfFlow, w, h, flow);
  std::vector<float> grain, bristles;
  SmoothNoise(grain, w, h, 2.5f * scale, 7);
  GrainNoise(bristles, w, h, scale, 3);
  for (size_t i = 0; i < grain.size(); ++i) grain[i] = 0.6f * grain[i] + 0.4f * bristles[i];
  std::vector<float> height(static_cast<size_t>(w) * h);
  const int steps = static_cast<int>(kStrokeSteps[level] * scale / kStrokeStep + 0.5f);
  ForRows(h, int64_t(w) * steps * 10, [&](int y) {
    for (int x = 0; x < w; ++x) {
      float sum = 0.f;
      WalkFlow(flow, float(x), float(y), steps, kStrokeStep, [&](float px, float py, int) {
        sum += grain[static_cast<size_t>(static_cast<int>(py + 0.5f)) * w + static_cast<int>(px + 0.5f)];
      });
      height[static_cast<size_t>(y) * w + x] = sum / float(2 * steps + 1);
    }
  });

  // Relief lit from the upper left, canvas weave under it, richer colour.
  const float relief = 800.f;
  const float period = 3.4f * scale;
  std::vector<float> weaveX(w), weaveY(h);
  for (int x = 0; x < w; ++x) weaveX[x] = std::sin(6.2831853f * float(x) / period);
  for (int y = 0; y < h; ++y) weaveY[y] = std::sin(6.2831853f * float(y) / period);
  ForRows(h, w * 20, [&](int y) {
    const int yu = std::max(0, y - 1), yd = std::min(h - 1, y + 1);
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const int xl = std::max(0, x - 1), xr = std::min(w - 1, x + 1);
      const float slope = height[static_cast<size_t>(yu) * w + xl] - height[static_cast<size_t>(yd) * w + xr];
      const float weave = 0.5f * (weaveX[x] * weaveY[y]);
      const float m = faces ? (*src.faces)[i] : 0.f;
      const float amount = (1.f - 0.6f * m);
      // Paint is deeper than a print: the contrast raised around the middle, softly at the ends.
      float c = out.L[i] * (1.f / 1023.f);
      c = c + 0.6f * c * (1.f - c) * (c - 0.5f) * 2.f;
      float L = c * 1023.f + amount * (relief * slope + 14.f * weave);
      out.L[i] = std::clamp(L, 0.f, 1023.f);
      out.a[i] *= 1.3f;
      out.b[i] *= 1.3f;
    }
  });
  FromPlanes(out, entry);
}
