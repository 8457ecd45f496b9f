// The artist soft look: an edge-preserving glow. The domain transform's recursive filter (Gastal
// and Oliveira 2011) smooths within regions and stops at edges; soft focus, a bloom of the lights
// and a diffusion glow over everything (a wide blur laid on in screen mode, as in Orton's soft
// glow) give the glow, its light a faint rose that leaves the lights pastel; the blacks open to a
// soft dark, and every picture ends the same little way brighter than the photo. Eyes and mouth
// stay sharp.
#include <algorithm>
#include <cmath>

#include "effects/artist_looks.h"
#include "effects/domain_transform.h"
#include "platform/thread_team.h"

namespace {

// Spatial reach of the filter by level (800-pixel copy) and its range: lightness steps of about
// a third of the range count as edges.
constexpr float kSpatial[3] = {12.f, 22.f, 36.f};
constexpr float kRange = 0.3f;
constexpr int kIterations = 3;
// The rise of the mean lightness (0-1) the glow ends at, whatever the picture: a dark picture
// glows as much as a bright one, and none is washed out.
constexpr float kRise = 0.055f;
// The glow's light in a and b fields per unit of lightness it adds: rose (red, a little blue).
constexpr float kGlowA = 450.f, kGlowB = -380.f;

// A Gaussian blur of sigma computed on a copy halved `halvings` times and stretched back: the
// glow's blurs are so wide that the pixels they leave out do not show, and they cost a fraction.
void ReducedBlur(const std::vector<float>& src, std::vector<float>& dst, int w, int h, float sigma, int halvings) {
  std::vector<std::vector<float>> pyramid(halvings + 1);
  std::vector<int> widths(halvings + 1, w), heights(halvings + 1, h);
  for (int i = 1; i <= halvings; ++i)
    HalvePlane(i == 1 ? src.data() : pyramid[i - 1].data(), widths[i - 1], heights[i - 1], pyramid[i], widths[i],
               heights[i]);
  std::vector<float>& top = halvings == 0 ? dst : pyramid[halvings];
  if (halvings == 0) dst = src;
  GaussianBlur(top.data(), top.data(), widths[halvings], heights[halvings], sigma / float(1 << halvings));
  for (int i = halvings; i >= 1; --i)
    DoublePlane(pyramid[i].data(), widths[i], heights[i], i == 1 ? dst : pyramid[i - 1], widths[i - 1], heights[i - 1]);
}

// Steps of the exposure curve over lightness 0-1.
constexpr int kCurveSteps = 4096;

double MeanLightness(const LabPlanes& p) {
  double sum = 0;
  for (float v : p.L) sum += v;
  return p.L.empty() ? 0.0 : sum / (double(p.L.size()) * 1023.0);
}

// The curve c^g (kCurveSteps + 1 values over c 0-1) whose gamma g, within 0.8-1.4, brings the
// mean of `lightness` (values 0-1) to `target`: white and black stay, the mid tones move.
std::vector<float> ExposureCurve(const std::vector<float>& lightness, double target) {
  // The mean is found from a histogram: its 256 classes hold it to a thousandth.
  constexpr int kClasses = 256;
  std::vector<double> counts(kClasses, 0.0);
  for (float v : lightness) counts[std::min(kClasses - 1, static_cast<int>(std::clamp(v, 0.f, 1.f) * kClasses))] += 1.0;
  auto meanAt = [&](double g) {
    double sum = 0;
    for (int i = 0; i < kClasses; ++i)
      if (counts[i] > 0.0) sum += counts[i] * std::pow((i + 0.5) / kClasses, g);
    return sum / double(std::max<size_t>(1, lightness.size()));
  };
  target = std::min(target, 0.95);
  double low = 0.8, high = 1.4;  // the mean falls as the gamma grows
  if (meanAt(low) <= target)
    high = low;
  else if (meanAt(high) >= target)
    low = high;
  for (int k = 0; k < 24 && high - low > 1e-4; ++k) {
    const double mid = 0.5 * (low + high);
    (meanAt(mid) > target ? low : high) = mid;
  }
  const double gamma = 0.5 * (low + high);
  std::vector<float> curve(kCurveSteps + 1);
  for (int i = 0; i <= kCurveSteps; ++i) curve[i] = static_cast<float>(std::pow(double(i) / kCurveSteps, gamma));
  return curve;
}

}  // namespace

void RenderArtistSoft(const ArtistSource& src, CImageEx& entry) {
  const ArtistStart start(src);
  const LabPlanes& photo = start.photo;
  const int w = start.w, h = start.h, level = start.level;
  const float scale = start.scale;
  const bool faces = start.faces;

  LabPlanes out = photo;
  DomainTransform(out, kSpatial[level] * scale, kRange, faces ? src.faces : nullptr, kIterations);
  if (faces) RestoreFaceDetail(out, photo, *src.faces, 2.f * scale, 0.6f);

  const size_t n = static_cast<size_t>(w) * h;
  std::vector<float> bloom(n), focus(n), wide(n);
  ForRows(h, w * 2, [&](int y) {
    const size_t o = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) bloom[o + x] = std::max(0.f, out.L[o + x] - 520.f) * (1.f / 503.f);
  });
  ReducedBlur(bloom, bloom, w, h, 16.f * scale, 2);
  ReducedBlur(out.L, focus, w, h, (4.f + float(level)) * scale, 1);
  ReducedBlur(out.L, wide, w, h, 24.f * scale, 2);
  const float glow = 0.45f + 0.1f * float(level);
  const float diffusion = (0.2f + 0.075f * float(level)) * (1.f / 1023.f);
  ForRows(h, w * 24, [&](int y) {
    const size_t o = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const size_t i = o + x;
      const float m = faces ? (*src.faces)[i] : 0.f;
      const float soft = (0.25f + 0.1f * float(level)) * (1.f - 0.6f * m);
      const float sharp = (out.L[i] + soft * (focus[i] - out.L[i])) * (1.f / 1023.f);
      // Bloom and diffusion laid on in screen mode: light only ever added.
      float c = 1.f - (1.f - sharp) * (1.f - glow * bloom[i] * bloom[i]) * (1.f - diffusion * wide[i]);
      // Light through gauze: the blacks open up to a soft dark.
      const float shadow = (1.f - c) * (1.f - c);
      c += 0.07f * shadow * shadow;
      const float added = (c - sharp) * (1.f - 0.5f * m);
      out.L[i] = c;
      out.a[i] = 0.85f * out.a[i] + kGlowA * added;
      out.b[i] = 0.85f * out.b[i] + kGlowB * added;
    }
  });
  const std::vector<float> exposure = ExposureCurve(out.L, MeanLightness(photo) + kRise);
  ForRows(h, w * 8, [&](int y) {
    const size_t o = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const size_t i = o + x;
      const float m = faces ? (*src.faces)[i] : 0.f;
      float c = exposure[static_cast<size_t>(std::clamp(out.L[i], 0.f, 1.f) * float(kCurveSteps))];
      c += 0.012f * PaperGrain(src.paper, x, y) * (1.f - 0.5f * m);
      out.L[i] = std::clamp(c, 0.f, 1.f) * 1023.f;
    }
  });
  FromPlanes(out, entry);
}
