// The artist oil painting: anisotropic Kuwahara paint on the smoothed structure tensor, brush
// strokes along the flow raised into a light relief, on canvas.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "effects/artist_looks.h"
#include "effects/flow_field.h"
#include "effects/kuwahara.h"

namespace {

// Filter radius at half size by level (an 800-pixel copy), and the relief's height.
constexpr float kRadius[3] = {2.0f, 3.0f, 4.2f};
constexpr float kStrokeSteps[3] = {4, 6, 8};
constexpr float kStrokeStep = 1.4f;
// Where the picture has little structure (a flat sky) the relief is lowered, down to kCalmFloor of
// its height, so that the strokes there lie flat instead of crawling; full relief from an edge
// strength of 1 / kCalm.
constexpr float kCalm = 25.f, kCalmFloor = 0.35f;

constexpr int kStrokeAngles = 32;

// The orientation of (x, y) as 0 to pi, within a thousandth of a degree (atan2 without the call,
// so that the compiler can run it on vectors): enough to choose among kStrokeAngles strokes.
inline float Orientation(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float big = std::max(ax, ay), small = std::min(ax, ay);
  const float q = big > 0.f ? small / big : 0.f;
  const float q2 = q * q;
  float r = ((-0.0464964749f * q2 + 0.15931422f) * q2 - 0.327622764f) * q2 * q + q;
  if (ay > ax) r = 1.57079633f - r;
  if (x < 0.f) r = 3.14159265f - r;
  return y < 0.f ? 6.28318531f - r : r;
}

// The strokes' shape: the offsets of a straight stroke through a pixel at each of kStrokeAngles
// orientations, `steps` taps of `step` pixels each way.
struct Strokes {
  int taps = 0, reach = 0;
  std::vector<int> dx, dy;         // angle x taps
  std::vector<ptrdiff_t> offset;   // dy x width + dx
};

Strokes MakeStrokes(int steps, float step, int width) {
  Strokes k;
  k.taps = 2 * steps + 1;
  for (int t = 0; t < kStrokeAngles; ++t) {
    const float angle = 3.14159265f * float(t) / float(kStrokeAngles);
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = -steps; i <= steps; ++i) {
      const int dx = static_cast<int>(std::lround(float(i) * step * c));
      const int dy = static_cast<int>(std::lround(float(i) * step * s));
      k.dx.push_back(dx);
      k.dy.push_back(dy);
      k.offset.push_back(static_cast<ptrdiff_t>(dy) * width + dx);
      k.reach = std::max({k.reach, std::abs(dx), std::abs(dy)});
    }
  }
  return k;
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

  // Stroke height: noise of two grains smeared along straight strokes in the direction of the
  // flow (a line integral over the stroke's length, where the flow barely turns), bristles and the
  // paint's ridges. The direction is stretched from the half-size flow as the doubled angle, which
  // does not care which way along the edge the tangent points.
  std::vector<float> c2, s2;
  {
    std::vector<float> hc(halfFlow.tx.size()), hs(halfFlow.tx.size());
    for (size_t i = 0; i < hc.size(); ++i) {
      const float tx = halfFlow.tx[i], ty = halfFlow.ty[i];
      hc[i] = tx * tx - ty * ty;
      hs[i] = 2.f * tx * ty;
    }
    DoublePlane(hc.data(), hw, hh, c2, w, h);
    DoublePlane(hs.data(), hw, hh, s2, w, h);
  }
  std::vector<float> structure;
  DoublePlane(halfFlow.strength.data(), hw, hh, structure, w, h);
  std::vector<float> grain, bristles;
  SmoothNoise(grain, w, h, 2.5f * scale, 7);
  GrainNoise(bristles, w, h, scale, 3);
  for (size_t i = 0; i < grain.size(); ++i) grain[i] = 0.6f * grain[i] + 0.4f * bristles[i];
  std::vector<float> height(static_cast<size_t>(w) * h);
  const int steps = static_cast<int>(kStrokeSteps[level] * scale / kStrokeStep + 0.5f);
  const Strokes strokes = MakeStrokes(steps, kStrokeStep, w);
  const float toBin = float(kStrokeAngles) / 6.28318531f;
  const float norm = 1.f / float(strokes.taps);
  ForRows(h, int64_t(w) * strokes.taps * 2, [&](int y) {
    std::vector<int> bins(w);
    const size_t row = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x)
      bins[x] = static_cast<int>(Orientation(s2[row + x], c2[row + x]) * toBin + 0.5f) % kStrokeAngles;
    const bool inRows = y >= strokes.reach && y < h - strokes.reach;
    for (int x = 0; x < w; ++x) {
      const size_t first = static_cast<size_t>(bins[x]) * strokes.taps;
      float sum = 0.f;
      if (inRows && x >= strokes.reach && x < w - strokes.reach) {
        const float* g = grain.data() + row + x;
        for (int n = 0; n < strokes.taps; ++n) sum += g[strokes.offset[first + n]];
      } else {
        // Past the border the stroke goes on as the border row or column (edges like the middle).
        for (int n = 0; n < strokes.taps; ++n) {
          const int px = std::clamp(x + strokes.dx[first + n], 0, w - 1);
          const int py = std::clamp(y + strokes.dy[first + n], 0, h - 1);
          sum += grain[static_cast<size_t>(py) * w + px];
        }
      }
      height[row + x] = sum * norm;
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
      const float calm = std::clamp(structure[i] * kCalm, kCalmFloor, 1.f);
      const float amount = (1.f - 0.6f * m);
      // Paint is deeper than a print: the contrast raised around the middle, softly at the ends.
      float c = out.L[i] * (1.f / 1023.f);
      c = c + 0.6f * c * (1.f - c) * (c - 0.5f) * 2.f;
      float L = c * 1023.f + amount * (calm * relief * slope + 14.f * weave);
      out.L[i] = std::clamp(L, 0.f, 1023.f);
      out.a[i] *= 1.3f;
      out.b[i] *= 1.3f;
    }
  });
  FromPlanes(out, entry);
}
