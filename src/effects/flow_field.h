// The picture's local orientation: the smoothed structure tensor and its edge tangent flow, along
// which the artist renderings lay their strokes and lines.
#pragma once

#include <cmath>
#include <vector>

// Unit tangent (along the edges, across the gradient), anisotropy (0 isotropic - 1 one clear
// direction) and strength (the square root of the major eigenvalue: the edge's contrast, about 0-1)
// of every pixel of a w x h picture.
struct FlowField {
  int width = 0;
  int height = 0;
  std::vector<float> tx, ty, anisotropy, strength;
};

// The structure tensor of the three planes (L, a and b of a Lab picture; a and b may be null)
// from Sobel derivatives, smoothed by a Gaussian of sigma, and its minor eigenvector (Kyprianidis,
// Kang and Döllner's smoothed structure tensor). Flat areas get the horizontal tangent.
void BuildFlowField(const float* L, const float* a, const float* b, int w, int h, float sigma, FlowField& flow);

// Walks the flow from (x, y) `steps` unit steps forwards and as many backwards, calling
// visit(px, py, i) at every point reached (i from -steps to steps, 0 being the start), the
// tangent's sign kept from step to step so that the walk does not turn back.
template <typename Visit>
inline void WalkFlow(const FlowField& f, float x, float y, int steps, float stepLength, Visit&& visit) {
  const int w = f.width, h = f.height;
  visit(x, y, 0);
  for (int dir = -1; dir <= 1; dir += 2) {
    float px = x, py = y;
    const size_t i0 = static_cast<size_t>(static_cast<int>(y + 0.5f)) * w + static_cast<int>(x + 0.5f);
    float vx = f.tx[i0] * float(dir), vy = f.ty[i0] * float(dir);
    for (int s = 1; s <= steps; ++s) {
      px += vx * stepLength;
      py += vy * stepLength;
      if (px < 0.f || py < 0.f || px > float(w - 1) || py > float(h - 1)) {
        // Past the border the stroke goes on as the border row or column (edges like the middle).
        px = px < 0.f ? 0.f : (px > float(w - 1) ? float(w - 1) : px);
        py = py < 0.f ? 0.f : (py > float(h - 1) ? float(h - 1) : py);
      }
      visit(px, py, dir * s);
      const size_t i = static_cast<size_t>(static_cast<int>(py + 0.5f)) * w + static_cast<int>(px + 0.5f);
      float nx = f.tx[i], ny = f.ty[i];
      if (nx * vx + ny * vy < 0.f) {
        nx = -nx;
        ny = -ny;
      }
      vx = nx;
      vy = ny;
    }
  }
}
