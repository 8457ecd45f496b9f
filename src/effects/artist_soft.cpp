// The artist soft look: an edge-preserving glow. The domain transform's recursive filter (Gastal
// and Oliveira 2011) smooths within regions and stops at edges; a soft-light bloom of the bright
// parts and a little soft focus give the glow; eyes and mouth stay sharp.
#include <algorithm>
#include <cmath>

#include "effects/artist_looks.h"
#include "platform/thread_team.h"

namespace {

// Spatial reach of the filter by level (800-pixel copy) and its range: lightness steps of about
// a third of the range count as edges.
constexpr float kSpatial[3] = {12.f, 22.f, 36.f};
constexpr float kRange = 0.3f;
constexpr int kIterations = 3;
constexpr int kTableSize = 4096;
constexpr float kTableTop = 4.f;  // the largest summed difference the table covers

// a^(1 + ratio x d) for d from 0 to kTableTop in kTableSize steps.
std::vector<float> FeedbackTable(float a, float ratio) {
  std::vector<float> t(kTableSize + 1);
  for (int i = 0; i <= kTableSize; ++i) t[i] = std::pow(a, 1.f + ratio * kTableTop * float(i) / float(kTableSize));
  return t;
}

inline int TableIndex(float d) {
  const int i = static_cast<int>(d * (float(kTableSize) / kTableTop));
  return i > kTableSize ? kTableSize : i;
}

// The recursive filter over the three planes, its edges from the source's differences (summed
// over the channels, scaled to the full range) and weighted up by `edgeBoost` (the face mask,
// where edges count four times as much).
void DomainTransform(LabPlanes& p, float sigmaS, const std::vector<float>* edgeBoost) {
  const int w = p.width, h = p.height;
  const size_t n = static_cast<size_t>(w) * h;
  std::vector<float> dx(n, 0.f), dy(n, 0.f);
  constexpr float kUnit = 1.f / 1023.f;
  ForRows(h, w * 10, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float boost = edgeBoost != nullptr && !edgeBoost->empty() ? 1.f + 3.f * (*edgeBoost)[i] : 1.f;
      if (x > 0)
        dx[i] = boost * kUnit * (std::fabs(p.L[i] - p.L[i - 1]) + std::fabs(p.a[i] - p.a[i - 1]) + std::fabs(p.b[i] - p.b[i - 1]));
      if (y > 0)
        dy[i] = boost * kUnit * (std::fabs(p.L[i] - p.L[i - w]) + std::fabs(p.a[i] - p.a[i - w]) + std::fabs(p.b[i] - p.b[i - w]));
    }
  });
  std::vector<float>* planes[3] = {&p.L, &p.a, &p.b};
  for (int it = 0; it < kIterations; ++it) {
    const float sigmaH = sigmaS * std::sqrt(3.f) * std::pow(2.f, float(kIterations - (it + 1))) /
                         std::sqrt(std::pow(4.f, float(kIterations)) - 1.f);
    const float a = std::exp(-std::sqrt(2.f) / sigmaH);
    const std::vector<float> table = FeedbackTable(a, sigmaS / kRange);
    // Along rows, forwards then backwards.
    ForRows(h, w * 12, [&](int y) {
      const size_t o = static_cast<size_t>(y) * w;
      for (std::vector<float>* plane : planes) {
        float* r = plane->data() + o;
        for (int x = 1; x < w; ++x) r[x] += table[TableIndex(dx[o + x])] * (r[x - 1] - r[x]);
        for (int x = w - 2; x >= 0; --x) r[x] += table[TableIndex(dx[o + x + 1])] * (r[x + 1] - r[x]);
      }
    });
    // Along columns, in runs of columns so that each thread walks whole columns.
    ParallelRuns(0, w, 32, int64_t(w) * h * 12, [&](int begin, int end) {
      std::vector<float> f(static_cast<size_t>(end - begin));
      for (std::vector<float>* plane : planes) {
        float* d = plane->data();
        for (int y = 1; y < h; ++y) {
          const size_t o = static_cast<size_t>(y) * w;
          for (int x = begin; x < end; ++x) d[o + x] += table[TableIndex(dy[o + x])] * (d[o - w + x] - d[o + x]);
        }
        for (int y = h - 2; y >= 0; --y) {
          const size_t o = static_cast<size_t>(y) * w;
          for (int x = begin; x < end; ++x) d[o + x] += table[TableIndex(dy[o + w + x])] * (d[o + w + x] - d[o + x]);
        }
      }
    });
  }
}

}  // namespace

void RenderArtistSoft(const ArtistSource& src, CImageEx& entry) {
  const ArtistStart start(src);
  const LabPlanes& photo = start.photo;
  const int w = start.w, h = start.h, level = start.level;
  const float scale = start.scale;
  const bool faces = start.faces;

  LabPlanes out = photo;
  DomainTransform(out, kSpatial[level] * scale, faces ? src.faces : nullptr);
  if (faces) RestoreFaceDetail(out, photo, *src.faces, 2.f * scale, 0.6f);

  // The glow: the bright parts spread wide and laid on in screen mode, and a touch of soft focus.
  const size_t n = static_cast<size_t>(w) * h;
  std::vector<float> bloom(n), focus(n);
  ForRows(h, w * 2, [&](int y) {
    const size_t o = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) bloom[o + x] = std::max(0.f, out.L[o + x] - 520.f) * (1.f / 503.f);
  });
  GaussianBlur(bloom.data(), bloom.data(), w, h, 16.f * scale);
  GaussianBlur(out.L.data(), focus.data(), w, h, 4.f * scale);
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
