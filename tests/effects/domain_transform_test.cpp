// Tests of the domain transform's recursive filter: it equals the filter written plainly, a pixel
// at a time (whatever the size against its strips of rows and runs of columns, and on any number
// of threads), keeps a flat plane flat and a strong edge sharp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/domain_transform.h"
#include "platform/thread_team.h"

namespace {

// The filter as Gastal and Oliveira write it, one pixel after another, weights computed exactly.
void PlainDomainTransform(LabPlanes& p, float sigmaS, float sigmaR, const std::vector<float>* boost, int iterations) {
  const int w = p.width, h = p.height;
  std::vector<float>* planes[3] = {&p.L, &p.a, &p.b};
  auto d = [&](size_t i, size_t j) {
    const double m = boost != nullptr ? 1.0 + 3.0 * (*boost)[i] : 1.0;
    return m / 1023.0 * (std::fabs(p.L[i] - p.L[j]) + std::fabs(p.a[i] - p.a[j]) + std::fabs(p.b[i] - p.b[j]));
  };
  std::vector<double> dx(p.L.size()), dy(p.L.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (x > 0) dx[i] = d(i, i - 1);
      if (y > 0) dy[i] = d(i, i - w);
    }
  for (int it = 0; it < iterations; ++it) {
    const double reach =
        sigmaS * std::sqrt(3.0) * std::pow(2.0, iterations - it - 1) / std::sqrt(std::pow(4.0, iterations) - 1);
    const double a = std::exp(-std::sqrt(2.0) / reach);
    auto weight = [&](double diff) { return static_cast<float>(std::pow(a, 1.0 + sigmaS / sigmaR * diff)); };
    for (std::vector<float>* plane : planes) {
      std::vector<float>& v = *plane;
      for (int y = 0; y < h; ++y) {
        const size_t o = static_cast<size_t>(y) * w;
        for (int x = 1; x < w; ++x) v[o + x] += weight(dx[o + x]) * (v[o + x - 1] - v[o + x]);
        for (int x = w - 2; x >= 0; --x) v[o + x] += weight(dx[o + x + 1]) * (v[o + x + 1] - v[o + x]);
      }
      for (int x = 0; x < w; ++x) {
        for (int y = 1; y < h; ++y) {
          const size_t i = static_cast<size_t>(y) * w + x;
          v[i] += weight(dy[i]) * (v[i - w] - v[i]);
        }
        for (int y = h - 2; y >= 0; --y) {
          const size_t i = static_cast<size_t>(y) * w + x;
          v[i] += weight(dy[i + w]) * (v[i + w] - v[i]);
        }
      }
    }
  }
}

LabPlanes NoisyPlanes(int w, int h, uint32_t seed) {
  LabPlanes p;
  p.Resize(w, h);
  for (size_t i = 0; i < p.L.size(); ++i) {
    // Blocks of tone with noise on them: edges for the filter to keep and noise to smooth.
    const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
    const float block = ((x / 7 + y / 5) % 3) * 300.f;
    p.L[i] = block + 100.f * HashNoise(x, y, seed);
    p.a[i] = 200.f * HashNoise(x, y, seed + 1) - 100.f;
    p.b[i] = 60.f * HashNoise(x, y, seed + 2) - 30.f;
  }
  return p;
}

double LargestDifference(const LabPlanes& x, const LabPlanes& y) {
  double worst = 0;
  for (size_t i = 0; i < x.L.size(); ++i)
    worst = std::max({worst, std::fabs(double(x.L[i]) - y.L[i]), std::fabs(double(x.a[i]) - y.a[i]),
                      std::fabs(double(x.b[i]) - y.b[i])});
  return worst;
}

TEST(DomainTransform, EqualsThePlainFilter) {
  struct Case {
    int w, h;
    float sigmaS, sigmaR;
    int iterations;
    bool boost;
  } cases[] = {
      {37, 29, 12.f, 0.3f, 3, false},  // a part strip of rows and a part run of columns
      {130, 16, 36.f, 0.3f, 3, true},  // two whole strips; more columns than one run
      {1, 23, 8.f, 0.5f, 2, false},    // one column
      {23, 1, 8.f, 0.5f, 1, false},    // one row
      {200, 70, 22.f, 0.1f, 3, true},
  };
  const int threads = ThreadShare();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const LabPlanes source = NoisyPlanes(c.w, c.h, 7u + uint32_t(c.w));
    std::vector<float> boost(source.L.size());
    for (size_t i = 0; i < boost.size(); ++i) boost[i] = float(i % 11) / 10.f;
    LabPlanes expected = source;
    PlainDomainTransform(expected, c.sigmaS, c.sigmaR, c.boost ? &boost : nullptr, c.iterations);
    for (int share : {1, threads}) {
      SetThreadShare(share);
      LabPlanes got = source;
      DomainTransform(got, c.sigmaS, c.sigmaR, c.boost ? &boost : nullptr, c.iterations);
      // The weights come from a table of 4096 steps: within half a level of 1023.
      EXPECT_LE(LargestDifference(got, expected), 0.5) << share << " threads";
      EXPECT_GT(LargestDifference(got, source), 10.0);
    }
  }
  SetThreadShare(threads);
}

TEST(DomainTransform, FlatStaysFlatAndEdgesStaySharp) {
  LabPlanes flat;
  flat.Resize(64, 40);
  std::fill(flat.L.begin(), flat.L.end(), 512.f);
  std::fill(flat.a.begin(), flat.a.end(), 40.f);
  std::fill(flat.b.begin(), flat.b.end(), -20.f);
  LabPlanes p = flat;
  DomainTransform(p, 36.f, 0.3f, nullptr, 3);
  EXPECT_LE(LargestDifference(p, flat), 0.01);
  // A step of 600 levels keeps nine tenths of its height between its two neighbours.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) p.L[static_cast<size_t>(y) * 64 + x] = x < 32 ? 200.f : 800.f;
  DomainTransform(p, 36.f, 0.3f, nullptr, 3);
  for (int y = 0; y < 40; y += 13) {
    const float* row = p.L.data() + static_cast<size_t>(y) * 64;
    EXPECT_GE(row[32] - row[31], 540.f);
  }
}

}  // namespace
