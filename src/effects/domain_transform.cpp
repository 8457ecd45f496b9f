// The domain transform's recursive filter, made fast: the row passes run on strips of rows laid
// side by side, so that one step of the recursion advances several rows at once in vector
// registers, and the column passes advance whole rows of columns at once; the edge weights are
// looked up once and squared for each further iteration (the reach halves, a^2 follows from a).
#include "effects/domain_transform.h"

#include <algorithm>
#include <cmath>

#include "platform/thread_team.h"

namespace {

// Rows advanced together by the row passes: two SSE registers per plane, six independent chains.
constexpr int kLanes = 8;
constexpr int kTableSize = 4096;
constexpr float kTableTop = 4.f;  // the largest summed difference the table covers
constexpr float kUnit = 1.f / 1023.f;

// cur += weight x (other - cur) over n values.
inline void Follow(float* __restrict cur, const float* __restrict other, const float* __restrict weight, int n) {
  for (int i = 0; i < n; ++i) cur[i] += weight[i] * (other[i] - cur[i]);
}

inline void Square(float* v, size_t n) {
  for (size_t i = 0; i < n; ++i) v[i] *= v[i];
}

// The weights of the first iteration, a^(1 + ratio x d), for d from 0 to kTableTop.
struct FeedbackTable {
  std::vector<float> values;
  FeedbackTable(float a, float ratio) : values(kTableSize + 1) {
    for (int i = 0; i <= kTableSize; ++i)
      values[i] = std::pow(a, 1.f + ratio * kTableTop * float(i) / float(kTableSize));
  }
  float operator()(float d) const {
    const int i = static_cast<int>(d * (float(kTableSize) / kTableTop));
    return values[i > kTableSize ? kTableSize : i];
  }
};

}  // namespace

void DomainTransform(LabPlanes& p, float sigmaS, float sigmaR, const std::vector<float>* edgeBoost,
                     int iterations) {
  const int w = p.width, h = p.height;
  if (w <= 0 || h <= 0 || iterations < 1 || sigmaS <= 0.f || sigmaR <= 0.f) return;
  const size_t n = static_cast<size_t>(w) * h;
  const bool boosted = edgeBoost != nullptr && edgeBoost->size() == n;
  float* planes[3] = {p.L.data(), p.a.data(), p.b.data()};
  auto difference = [&](size_t i, size_t j) {
    const float boost = boosted ? 1.f + 3.f * (*edgeBoost)[i] : 1.f;
    return boost * kUnit * (std::fabs(p.L[i] - p.L[j]) + std::fabs(p.a[i] - p.a[j]) + std::fabs(p.b[i] - p.b[j]));
  };

  // Iteration it has the reach sigmaS sqrt(3) 2^(K - it - 1) / sqrt(4^K - 1).
  const float firstReach = sigmaS * std::sqrt(3.f) * std::pow(2.f, float(iterations - 1)) /
                           std::sqrt(std::pow(4.f, float(iterations)) - 1.f);
  const FeedbackTable table(std::exp(-std::sqrt(2.f) / firstReach), sigmaS / sigmaR);

  // Row weights in the strips' layout (strip, x, lane): the weight at x joins x - 1 and x.
  // Column weights in the planes' layout: the weight at (x, y) joins (x, y - 1) and (x, y).
  const int strips = (h + kLanes - 1) / kLanes;
  const size_t stripSize = static_cast<size_t>(w) * kLanes;
  std::vector<float> rowWeights(stripSize * strips, 0.f), columnWeights(n, 0.f);
  ParallelRuns(0, strips, 1, int64_t(n) * 24, [&](int begin, int end) {
    for (int s = begin; s < end; ++s)
      for (int k = 0; k < kLanes && s * kLanes + k < h; ++k) {
        const int y = s * kLanes + k;
        const size_t o = static_cast<size_t>(y) * w;
        float* weights = rowWeights.data() + s * stripSize;
        for (int x = 1; x < w; ++x) weights[static_cast<size_t>(x) * kLanes + k] = table(difference(o + x, o + x - 1));
        if (y > 0)
          for (int x = 0; x < w; ++x) columnWeights[o + x] = table(difference(o + x, o + x - w));
      }
  });

  for (int it = 0; it < iterations; ++it) {
    // Along rows: each strip laid out lane by lane, forwards then backwards, and back in place.
    ParallelRuns(0, strips, 1, int64_t(n) * 40, [&](int begin, int end) {
      std::vector<float> strip(3 * stripSize);
      for (int s = begin; s < end; ++s) {
        const int y0 = s * kLanes, rows = std::min(kLanes, h - y0);
        for (int c = 0; c < 3; ++c) {
          float* lanes = strip.data() + c * stripSize;
          for (int k = 0; k < kLanes; ++k) {
            const float* row = planes[c] + static_cast<size_t>(y0 + std::min(k, rows - 1)) * w;
            for (int x = 0; x < w; ++x) lanes[static_cast<size_t>(x) * kLanes + k] = row[x];
          }
        }
        const float* weights = rowWeights.data() + s * stripSize;
        for (int x = 1; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            float* at = strip.data() + c * stripSize + static_cast<size_t>(x) * kLanes;
            Follow(at, at - kLanes, weights + static_cast<size_t>(x) * kLanes, kLanes);
          }
        for (int x = w - 2; x >= 0; --x)
          for (int c = 0; c < 3; ++c) {
            float* at = strip.data() + c * stripSize + static_cast<size_t>(x) * kLanes;
            Follow(at, at + kLanes, weights + static_cast<size_t>(x + 1) * kLanes, kLanes);
          }
        for (int c = 0; c < 3; ++c) {
          const float* lanes = strip.data() + c * stripSize;
          for (int k = 0; k < rows; ++k) {
            float* row = planes[c] + static_cast<size_t>(y0 + k) * w;
            for (int x = 0; x < w; ++x) row[x] = lanes[static_cast<size_t>(x) * kLanes + k];
          }
        }
      }
    });
    // Along columns: a run of columns at a time, each step a whole row of the run.
    ParallelRuns(0, w, 64, int64_t(n) * 24, [&](int begin, int end) {
      const int run = end - begin;
      for (float* plane : planes) {
        for (int y = 1; y < h; ++y) {
          const size_t o = static_cast<size_t>(y) * w + begin;
          Follow(plane + o, plane + o - w, columnWeights.data() + o, run);
        }
        for (int y = h - 2; y >= 0; --y) {
          const size_t o = static_cast<size_t>(y) * w + begin;
          Follow(plane + o, plane + o + w, columnWeights.data() + o + w, run);
        }
      }
    });
    if (it + 1 < iterations) {
      ParallelRuns(0, strips, 1, int64_t(n) * 2, [&](int begin, int end) {
        for (int s = begin; s < end; ++s) {
          Square(rowWeights.data() + s * stripSize, stripSize);
          const int y0 = s * kLanes, rows = std::min(kLanes, h - y0);
          Square(columnWeights.data() + static_cast<size_t>(y0) * w, static_cast<size_t>(rows) * w);
        }
      });
    }
  }
}
