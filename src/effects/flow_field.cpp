// The smoothed structure tensor and the edge tangent flow.
#include "effects/flow_field.h"

#include <algorithm>

#include "effects/artist_common.h"

// A null plane adds nothing to the tensor. L, a and b are each indexed as w x h values without
// padding.
void BuildFlowField(const float* L, const float* a, const float* b, int w, int h, float sigma, FlowField& flow) {
  const size_t n = static_cast<size_t>(w) * h;
  std::vector<float> E(n), F(n), G(n);
  const float* planes[3] = {L, a, b};
  // a and b count a little less than lightness: colour edges steer, texture of colour noise not.
  const float weights[3] = {1.f / 1023.f, 0.7f / 1023.f, 0.7f / 1023.f};
  ForRows(h, int64_t(w) * 30, [&](int y) {
    // Clamped neighbours repeat the border pixel, so a derivative there spans one pixel instead of
    // two.
    const int ym = std::max(0, y - 1), yp = std::min(h - 1, y + 1);
    for (int x = 0; x < w; ++x) {
      const int xm = std::max(0, x - 1), xp = std::min(w - 1, x + 1);
      float e = 0.f, f = 0.f, g = 0.f;
      for (int c = 0; c < 3; ++c) {
        const float* p = planes[c];
        if (p == nullptr) continue;
        auto at = [&](int xx, int yy) { return p[static_cast<size_t>(yy) * w + xx]; };
        // Each side's Sobel weights sum to 4, hence the 0.25: a lightness step from 0 to 1023
        // gives gx = 1.
        const float gx = (at(xp, ym) + 2.f * at(xp, y) + at(xp, yp) - at(xm, ym) - 2.f * at(xm, y) - at(xm, yp)) *
                         (0.25f * weights[c]);
        const float gy = (at(xm, yp) + 2.f * at(x, yp) + at(xp, yp) - at(xm, ym) - 2.f * at(x, ym) - at(xp, ym)) *
                         (0.25f * weights[c]);
        e += gx * gx;
        f += gx * gy;
        g += gy * gy;
      }
      const size_t i = static_cast<size_t>(y) * w + x;
      E[i] = e;
      F[i] = f;
      G[i] = g;
    }
  });
  // The products are smoothed before a direction is taken, since opposite gradients on the two
  // sides of a line would cancel, while their products add up.
  GaussianBlur(E.data(), E.data(), w, h, sigma);
  GaussianBlur(F.data(), F.data(), w, h, sigma);
  GaussianBlur(G.data(), G.data(), w, h, sigma);
  flow.width = w;
  flow.height = h;
  flow.tx.assign(n, 1.f);
  flow.ty.assign(n, 0.f);
  flow.anisotropy.assign(n, 0.f);
  flow.strength.assign(n, 0.f);
  ForRows(h, int64_t(w) * 20, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float e = E[i], f = F[i], g = G[i];
      const float root = std::sqrt((e - g) * (e - g) + 4.f * f * f);
      const float l1 = 0.5f * (e + g + root), l2 = 0.5f * (e + g - root);
      // This is the eigenvector of l2, perpendicular to the main gradient. With e = f = g = 1,
      // root is 2, l1 is 2 and the tangent is (1, -1) before normalising. It vanishes when f is 0
      // and e >= g.
      float tx = l1 - e, ty = -f;
      const float len = std::sqrt(tx * tx + ty * ty);
      if (len > 1e-12f) {
        flow.tx[i] = tx / len;
        flow.ty[i] = ty / len;
      } else if (e > g) {
        // A purely horizontal gradient: the edge runs vertically.
        flow.tx[i] = 0.f;
        flow.ty[i] = 1.f;
      }
      // The guard keeps flat pixels from dividing by zero.
      flow.anisotropy[i] = l1 + l2 > 1e-12f ? (l1 - l2) / (l1 + l2) : 0.f;
      flow.strength[i] = std::sqrt(std::max(0.f, l1));
    }
  });
}
