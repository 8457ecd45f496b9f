// The anisotropic Kuwahara filter.
#include "effects/kuwahara.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kSectors = 8;
// The ellipses are taken from a table: orientation in steps of 7.5 degrees, anisotropy and the
// radius (lowered over faces) in four steps each; finer steps change nothing one can see.
constexpr int kAngles = 24;
constexpr int kAnisotropies = 4;
constexpr int kRadii = 4;

// One value per sector: the eight sectors' sums are added in one vector operation (two on
// processors with 128-bit vectors only).
typedef float Sectors __attribute__((vector_size(32)));
typedef int32_t SectorBits __attribute__((vector_size(32)));

struct alignas(32) TapWeights {
  Sectors w;
};

// The taps of one ellipse: offsets inside it with their weights in each of the eight sectors (the
// polynomial weighting functions, already divided by their sum and by the Gaussian fall-off), the
// sectors' total weights (the same for every pixel) and the farthest offset.
struct Kernel {
  std::vector<int> dx, dy;
  std::vector<ptrdiff_t> offset;  // dy x width + dx
  std::vector<TapWeights> weights;
  float total[kSectors] = {};
  int reach = 0;
};

Kernel MakeKernel(float radius, float anisotropy, float angle, int width) {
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
      float w[kSectors];
      float vxx = zeta - eta * vx * vx, vyy = zeta - eta * vy * vy;
      float z;
      z = std::max(0.f, vy + vxx), w[0] = z * z;
      z = std::max(0.f, -vx + vyy), w[2] = z * z;
      z = std::max(0.f, -vy + vxx), w[4] = z * z;
      z = std::max(0.f, vx + vyy), w[6] = z * z;
      const float ux = 0.70710678f * (vx - vy), uy = 0.70710678f * (vx + vy);
      vxx = zeta - eta * ux * ux;
      vyy = zeta - eta * uy * uy;
      z = std::max(0.f, uy + vxx), w[1] = z * z;
      z = std::max(0.f, -ux + vyy), w[3] = z * z;
      z = std::max(0.f, -uy + vxx), w[5] = z * z;
      z = std::max(0.f, ux + vyy), w[7] = z * z;
      float sum = 0.f;
      for (float v : w) sum += v;
      if (sum <= 0.f) continue;
      const float g = std::exp(-3.125f * d2) / sum;
      TapWeights t;
      for (int i = 0; i < kSectors; ++i) {
        t.w[i] = w[i] * g;
        k.total[i] += t.w[i];
      }
      k.dx.push_back(dx);
      k.dy.push_back(dy);
      k.offset.push_back(static_cast<ptrdiff_t>(dy) * width + dx);
      k.weights.push_back(t);
      k.reach = std::max({k.reach, std::abs(dx), std::abs(dy)});
    }
  return k;
}

// What every row of the filter reads: the colours in units of the full range (the scale the
// sharpness exponent was made for) with their squares, the ellipses and the choice among them.
struct Job {
  int w, h;
  const LabPlanes* src;
  const FlowField* flow;
  const std::vector<float>* shrink;
  const std::vector<Kernel>* kernels;
  int reach;
  float halfQ;
  std::vector<float> L, a, b, LL, cc;
  LabPlanes* dst;
};

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// 256-bit vectors where the processor has them. AVX2 brings no fused multiply-add (that is FMA's
// own flag), so the products and sums are rounded as on any other processor: the same bytes.
#define KUWAHARA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KUWAHARA_CLONES
#endif

KUWAHARA_CLONES void FilterRow(const Job& job, int y) {
  const int w = job.w, h = job.h;
  const float pi = 3.14159265358979f;
  const FlowField& flow = *job.flow;
  const bool shrinking = job.shrink != nullptr;
  const bool inRows = y >= job.reach && y < h - job.reach;
  for (int x = 0; x < w; ++x) {
    const size_t i = static_cast<size_t>(y) * w + x;
    float angle = std::atan2(flow.ty[i], flow.tx[i]);
    if (angle < 0.f) angle += pi;
    const int t = static_cast<int>(angle * (float(kAngles) / pi) + 0.5f) % kAngles;
    const int a = std::min(kAnisotropies - 1, static_cast<int>(flow.anisotropy[i] * float(kAnisotropies)));
    const int r = shrinking ? std::min(kRadii - 1, static_cast<int>((*job.shrink)[i] * float(kRadii - 1) + 0.5f)) : 0;
    const Kernel& k = (*job.kernels)[(static_cast<size_t>(r) * kAnisotropies + a) * kAngles + t];
    Sectors mL = {}, ma = {}, mb = {}, sL = {}, sc = {};
    const size_t taps = k.weights.size();
    const TapWeights* weights = k.weights.data();
    if (inRows && x >= job.reach && x < w - job.reach) {
      const float *pL = job.L.data() + i, *pa = job.a.data() + i, *pb = job.b.data() + i;
      const float *pLL = job.LL.data() + i, *pcc = job.cc.data() + i;
      const ptrdiff_t* offset = k.offset.data();
      for (size_t n = 0; n < taps; ++n) {
        const ptrdiff_t o = offset[n];
        const Sectors wgt = weights[n].w;
        mL += wgt * pL[o];
        ma += wgt * pa[o];
        mb += wgt * pb[o];
        sL += wgt * pLL[o];
        sc += wgt * pcc[o];
      }
    } else {
      // The border pixels continue outwards, so the edges are painted like the middle.
      for (size_t n = 0; n < taps; ++n) {
        const size_t j = static_cast<size_t>(std::clamp(y + k.dy[n], 0, h - 1)) * w +
                         static_cast<size_t>(std::clamp(x + k.dx[n], 0, w - 1));
        const Sectors wgt = weights[n].w;
        mL += wgt * job.L[j];
        ma += wgt * job.a[j];
        mb += wgt * job.b[j];
        sL += wgt * job.LL[j];
        sc += wgt * job.cc[j];
      }
    }
    float oL = 0.f, oa = 0.f, ob = 0.f, ow = 0.f;
    for (int s = 0; s < kSectors; ++s) {
      if (k.total[s] <= 0.f) continue;
      const float inv = 1.f / k.total[s];
      const float L = mL[s] * inv, ca = ma[s] * inv, cb = mb[s] * inv;
      const float var = std::fabs(sL[s] * inv - L * L) + std::fabs(sc[s] * inv - ca * ca - cb * cb);
      const float x2 = 255.f * var;
      const float power = job.halfQ == 4.f   ? (x2 * x2) * (x2 * x2)
                          : job.halfQ == 3.f ? x2 * x2 * x2
                                             : std::pow(x2, job.halfQ);
      const float wgt = 1.f / (1.f + power);
      oL += L * wgt;
      oa += ca * wgt;
      ob += cb * wgt;
      ow += wgt;
    }
    LabPlanes& dst = *job.dst;
    if (ow > 0.f) {
      dst.L[i] = oL / ow * 1023.f;
      dst.a[i] = oa / ow * 1023.f;
      dst.b[i] = ob / ow * 1023.f;
    } else {
      dst.L[i] = job.src->L[i];
      dst.a[i] = job.src->a[i];
      dst.b[i] = job.src->b[i];
    }
  }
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
  int reach = 0;
  for (int r = 0; r < (shrinking ? kRadii : 1); ++r)
    for (int a = 0; a < kAnisotropies; ++a)
      for (int t = 0; t < kAngles; ++t) {
        const float rr = std::max(1.f, radius * (1.f - 0.7f * float(r) / float(kRadii - 1)));
        Kernel& k = kernels[(static_cast<size_t>(r) * kAnisotropies + a) * kAngles + t];
        k = MakeKernel(rr, (float(a) + 0.5f) / float(kAnisotropies), pi * float(t) / float(kAngles), w);
        most = std::max(most, k.weights.size());
        reach = std::max(reach, k.reach);
      }
  Job job{w, h, &src, &flow, shrinking ? shrink : nullptr, &kernels, reach, 0.5f * q, {}, {}, {}, {}, {}, &dst};
  const size_t n = static_cast<size_t>(w) * h;
  constexpr float kUnit = 1.f / 1023.f;
  job.L.resize(n);
  job.a.resize(n);
  job.b.resize(n);
  job.LL.resize(n);
  job.cc.resize(n);
  ForRows(h, int64_t(w) * 8, [&](int y) {
    for (size_t i = static_cast<size_t>(y) * w, end = i + w; i < end; ++i) {
      const float pL = src.L[i] * kUnit, pa = src.a[i] * kUnit, pb = src.b[i] * kUnit;
      job.L[i] = pL;
      job.a[i] = pa;
      job.b[i] = pb;
      job.LL[i] = pL * pL;
      job.cc[i] = pa * pa + pb * pb;
    }
  });
  ForRows(h, static_cast<int64_t>(w) * static_cast<int64_t>(most) * 6, [&](int y) { FilterRow(job, y); });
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
