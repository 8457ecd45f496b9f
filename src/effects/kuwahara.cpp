// The anisotropic Kuwahara filter.
#include "effects/kuwahara.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSectors = 8;
// The ellipses are taken from a table: orientation in steps of 7.5 degrees, anisotropy and the
// radius (lowered over faces) in four steps each; finer steps change nothing one can see.
constexpr int kAngles = 24;
constexpr int kAnisotropies = 4;
constexpr int kRadii = 4;

struct Tap {
  int dx, dy;
  float w[kSectors];
};

struct Kernel {
  std::vector<Tap> taps;
};

// The taps of one ellipse: offsets inside it with their weights in each of the eight sectors
// (the polynomial weighting functions, already divided by their sum and by the Gaussian fall-off).
Kernel MakeKernel(float radius, float anisotropy, float angle) {
  Kernel k;
  const float ra = radius * std::clamp(1.f + anisotropy, 0.1f, 2.f);
  const float rb = radius * std::clamp(1.f / (1.f + anisotropy), 0.1f, 2.f);
  const float c = std::cos(angle), s = std::sin(angle);
  const int mx = static_cast<int>(std::sqrt(ra * ra * c * c + rb * rb * s * s));
  const int my = static_cast<int>(std::sqrt(ra * ra * s * s + rb * rb * c * c));
  const float pi = 3.14159265358979f;
  const float zeta = 2.f / std::max(2.f, radius);
  const float s8 = std::sin(pi / kSectors);
  const float eta = (zeta + std::cos(pi / kSectors)) / (s8 * s8);
  for (int dy = -my; dy <= my; ++dy)
    for (int dx = -mx; dx <= mx; ++dx) {
      // (dx, dy) in the ellipse's frame, scaled onto the disc of radius 1/2.
      const float vx = (c * float(dx) + s * float(dy)) * (0.5f / ra);
      const float vy = (-s * float(dx) + c * float(dy)) * (0.5f / rb);
      const float d2 = vx * vx + vy * vy;
      if (d2 > 0.25f) continue;
      Tap t{dx, dy, {}};
      float vxx = zeta - eta * vx * vx, vyy = zeta - eta * vy * vy;
      float z;
      z = std::max(0.f, vy + vxx), t.w[0] = z * z;
      z = std::max(0.f, -vx + vyy), t.w[2] = z * z;
      z = std::max(0.f, -vy + vxx), t.w[4] = z * z;
      z = std::max(0.f, vx + vyy), t.w[6] = z * z;
      const float ux = 0.70710678f * (vx - vy), uy = 0.70710678f * (vx + vy);
      vxx = zeta - eta * ux * ux;
      vyy = zeta - eta * uy * uy;
      z = std::max(0.f, uy + vxx), t.w[1] = z * z;
      z = std::max(0.f, -ux + vyy), t.w[3] = z * z;
      z = std::max(0.f, -uy + vxx), t.w[5] = z * z;
      z = std::max(0.f, ux + vyy), t.w[7] = z * z;
      float sum = 0.f;
      for (float v : t.w) sum += v;
      if (sum <= 0.f) continue;
      const float g = std::exp(-3.125f * d2) / sum;
      for (float& v : t.w) v *= g;
      k.taps.push_back(t);
    }
  return k;
}

}  // namespace

void AnisotropicKuwahara(const LabPlanes& src, const FlowField& flow, float radius, float q,
                         const std::vector<float>* shrink, LabPlanes& dst) {
  const int w = src.width, h = src.height;
  dst.Resize(w, h);
  const float pi = 3.14159265358979f;
  const bool shrinking = shrink != nullptr && !shrink->empty();
  std::vector<Kernel> kernels(static_cast<size_t>(kAngles) * kAnisotropies * (shrinking ? kRadii : 1));
  size_t most = 0;
  for (int r = 0; r < (shrinking ? kRadii : 1); ++r)
    for (int a = 0; a < kAnisotropies; ++a)
      for (int t = 0; t < kAngles; ++t) {
        const float rr = std::max(1.f, radius * (1.f - 0.7f * float(r) / float(kRadii - 1)));
        Kernel& k = kernels[(static_cast<size_t>(r) * kAnisotropies + a) * kAngles + t];
        k = MakeKernel(rr, (float(a) + 0.5f) / float(kAnisotropies), pi * float(t) / float(kAngles));
        most = std::max(most, k.taps.size());
      }
  const float halfQ = 0.5f * q;
  // Colours in units of the full range, the scale the sharpness exponent was made for.
  constexpr float kUnit = 1.f / 1023.f;
  ForRows(h, static_cast<int64_t>(w) * static_cast<int64_t>(most) * 12, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      float angle = std::atan2(flow.ty[i], flow.tx[i]);
      if (angle < 0.f) angle += pi;
      const int t = static_cast<int>(angle * (float(kAngles) / pi) + 0.5f) % kAngles;
      const int a = std::min(kAnisotropies - 1, static_cast<int>(flow.anisotropy[i] * float(kAnisotropies)));
      const int r = shrinking ? std::min(kRadii - 1, static_cast<int>((*shrink)[i] * float(kRadii - 1) + 0.5f)) : 0;
      const Kernel& k = kernels[(static_cast<size_t>(r) * kAnisotropies + a) * kAngles + t];
      float mw[kSectors] = {}, mL[kSectors] = {}, ma[kSectors] = {}, mb[kSectors] = {};
      float sL[kSectors] = {}, sc[kSectors] = {};
      const bool inside = x >= 16 && y >= 16 && x < w - 16 && y < h - 16;
      for (const Tap& tap : k.taps) {
        size_t j;
        if (inside) {
          j = static_cast<size_t>(y + tap.dy) * w + static_cast<size_t>(x + tap.dx);
        } else {
          // The border pixels continue outwards, so the edges are painted like the middle.
          j = static_cast<size_t>(std::clamp(y + tap.dy, 0, h - 1)) * w + static_cast<size_t>(std::clamp(x + tap.dx, 0, w - 1));
        }
        const float pL = src.L[j] * kUnit, pa = src.a[j] * kUnit, pb = src.b[j] * kUnit;
        const float pLL = pL * pL, pcc = pa * pa + pb * pb;
        for (int s = 0; s < kSectors; ++s) {
          const float wgt = tap.w[s];
          mw[s] += wgt;
          mL[s] += pL * wgt;
          ma[s] += pa * wgt;
          mb[s] += pb * wgt;
          sL[s] += pLL * wgt;
          sc[s] += pcc * wgt;
        }
      }
      float oL = 0.f, oa = 0.f, ob = 0.f, ow = 0.f;
      for (int s = 0; s < kSectors; ++s) {
        if (mw[s] <= 0.f) continue;
        const float inv = 1.f / mw[s];
        const float L = mL[s] * inv, ca = ma[s] * inv, cb = mb[s] * inv;
        const float var = std::fabs(sL[s] * inv - L * L) + std::fabs(sc[s] * inv - ca * ca - cb * cb);
        const float x2 = 255.f * var;
        const float wgt = 1.f / (1.f + (halfQ == 4.f ? (x2 * x2) * (x2 * x2) : std::pow(x2, halfQ)));
        oL += L * wgt;
        oa += ca * wgt;
        ob += cb * wgt;
        ow += wgt;
      }
      if (ow > 0.f) {
        dst.L[i] = oL / ow * 1023.f;
        dst.a[i] = oa / ow * 1023.f;
        dst.b[i] = ob / ow * 1023.f;
      } else {
        dst.L[i] = src.L[i];
        dst.a[i] = src.a[i];
        dst.b[i] = src.b[i];
      }
    }
  });
}

void HalfSizeKuwahara(const LabPlanes& photo, const std::vector<float>* shrink, float flowSigma, float radius, float q,
                      LabPlanes& paint, FlowField& flow) {
  const int w = photo.width, h = photo.height;
  LabPlanes half;
  int hw = 0, hh = 0;
  HalvePlane(photo.L.data(), w, h, half.L, hw, hh);
  HalvePlane(photo.a.data(), w, h, half.a, hw, hh);
  HalvePlane(photo.b.data(), w, h, half.b, hw, hh);
  half.width = hw;
  half.height = hh;
  std::vector<float> halfShrink;
  const bool shrinking = shrink != nullptr && !shrink->empty();
  if (shrinking) HalvePlane(shrink->data(), w, h, halfShrink, hw, hh);
  BuildFlowField(half.L.data(), half.a.data(), half.b.data(), hw, hh, flowSigma, flow);
  AnisotropicKuwahara(half, flow, radius, q, shrinking ? &halfShrink : nullptr, paint);
}
