// Tests of the anisotropic Kuwahara filter: the border is painted as if the edge pixels went on
// outwards (whatever the ellipses' length), and the filter flattens noise while an edge stays an
// edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/artist_common.h"
#include "effects/flow_field.h"
#include "effects/kuwahara.h"

namespace {

// A plane of w x h, value f(x, y), and its copy with `pad` pixels on every side repeating the
// edge pixels.
template <typename F>
std::vector<float> Plane(int w, int h, F f) {
  std::vector<float> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = f(x, y);
  return p;
}

std::vector<float> Padded(const std::vector<float>& p, int w, int h, int pad) {
  return Plane(w + 2 * pad, h + 2 * pad, [&](int x, int y) {
    return p[static_cast<size_t>(std::clamp(y - pad, 0, h - 1)) * w + std::clamp(x - pad, 0, w - 1)];
  });
}

// Filtering a picture equals filtering it inside a larger one made of its edge pixels continued
// outwards, and taking the middle back: near the border the filter reads its clamped taps, in the
// larger picture the same pixels come from the fast path. Ellipses shorter and longer than 16
// pixels, with and without a face mask lowering the radius.
TEST(AnisotropicKuwahara, TheBorderIsPaintedAsIfThePictureWentOn) {
  constexpr int w = 72, h = 48, pad = 40;
  LabPlanes src;
  src.width = w;
  src.height = h;
  src.L = Plane(w, h, [](int x, int y) {
    return 300.f + 400.f * float(x > 30 + y / 3) + 60.f * std::sin(0.7f * float(x)) * std::cos(0.45f * float(y));
  });
  src.a = Plane(w, h, [](int x, int y) { return 80.f * std::sin(0.2f * float(x + 2 * y)); });
  src.b = Plane(w, h, [](int x, int y) { return -40.f + float((x * 7 + y * 13) % 31); });
  FlowField flow;
  flow.width = w;
  flow.height = h;
  flow.tx = Plane(w, h, [](int x, int y) { return std::cos(0.05f * float(x + y)); });
  flow.ty = Plane(w, h, [](int x, int y) { return std::sin(0.05f * float(x + y)); });
  flow.anisotropy = Plane(w, h, [](int x, int) { return 0.2f + 0.79f * float(x) / float(w); });
  const std::vector<float> mask = Plane(w, h, [](int x, int y) { return x < 20 && y < 20 ? 1.f : 0.f; });

  LabPlanes big;
  big.width = w + 2 * pad;
  big.height = h + 2 * pad;
  big.L = Padded(src.L, w, h, pad);
  big.a = Padded(src.a, w, h, pad);
  big.b = Padded(src.b, w, h, pad);
  FlowField bigFlow;
  bigFlow.width = big.width;
  bigFlow.height = big.height;
  bigFlow.tx = Padded(flow.tx, w, h, pad);
  bigFlow.ty = Padded(flow.ty, w, h, pad);
  bigFlow.anisotropy = Padded(flow.anisotropy, w, h, pad);
  const std::vector<float> bigMask = Padded(mask, w, h, pad);

  struct Case {
    float radius;
    bool shrink;
  };
  for (const Case c : {Case{3.f, false}, Case{11.f, false}, Case{11.f, true}}) {
    LabPlanes small, large;
    AnisotropicKuwahara(src, flow, c.radius, 8.f, c.shrink ? &mask : nullptr, small);
    AnisotropicKuwahara(big, bigFlow, c.radius, 8.f, c.shrink ? &bigMask : nullptr, large);
    float worst = 0.f;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        const size_t j = static_cast<size_t>(y + pad) * big.width + (x + pad);
        worst = std::max({worst, std::fabs(small.L[i] - large.L[j]), std::fabs(small.a[i] - large.a[j]),
                          std::fabs(small.b[i] - large.b[j])});
      }
    EXPECT_LE(worst, 0.01f) << "radius " << c.radius << (c.shrink ? " with a face mask" : "");
  }
}

// Noise on two flat areas is flattened to a fraction of itself, and the step between them stays
// a step: the third pixel on either side of it keeps to its side.
TEST(AnisotropicKuwahara, FlattensNoiseAndKeepsTheEdge) {
  constexpr int w = 96, h = 64;
  auto noise = [](int x, int y) { return 80.f * (HashNoise(x, y, 5) - 0.5f); };
  LabPlanes src;
  src.width = w;
  src.height = h;
  src.L = Plane(w, h, [&](int x, int y) { return (x < w / 2 ? 250.f : 750.f) + noise(x, y); });
  src.a = Plane(w, h, [](int, int) { return 0.f; });
  src.b = Plane(w, h, [](int, int) { return 0.f; });
  FlowField flow;
  BuildFlowField(src.L.data(), src.a.data(), src.b.data(), w, h, 2.f, flow);
  LabPlanes out;
  AnisotropicKuwahara(src, flow, 4.f, 8.f, nullptr, out);
  double before = 0, after = 0;
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float clean = x < w / 2 ? 250.f : 750.f;
      if (std::abs(x - w / 2) >= 8) {
        before += std::fabs(src.L[i] - clean);
        after += std::fabs(out.L[i] - clean);
        ++n;
      }
      if (x == w / 2 - 3 || x == w / 2 + 2) {
        EXPECT_NEAR(out.L[i], clean, 60.f) << x << ", " << y;
      }
    }
  EXPECT_LT(after / n, 0.4 * before / n);
}

}  // namespace
