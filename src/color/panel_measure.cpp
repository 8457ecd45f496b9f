// The yardstick of panel pictures: blur in linear light, lightness squeezed, mean CIEDE2000.
#include "color/panel_measure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Holds the channels as separate row-major arrays so that Blur can run on each alone; PlaneOf
// fills and blurs them, and PanelDifference then compares two of them pixel by pixel.
struct Plane {
  int width = 0, height = 0;
  std::vector<float> r, g, b;  // linear light
};

// Runs the Gaussian along the rows into t, then down the columns back into v. Sigma 1.5 gives
// radius 5, so a pixel costs 22 products instead of the 121 of a square kernel.
void Blur(std::vector<float>& v, int width, int height, double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
  // Weights that add up to 1 leave a flat area's light unchanged, so the blur does not shift
  // lightness.
  for (float& k : kernel) k = static_cast<float>(k / sum);
  std::vector<float> t(v.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float s = 0;
      // Past the border the edge pixel repeats, so the weights still add up to 1 there.
      for (int i = -radius; i <= radius; ++i) s += kernel[i + radius] * v[y * width + std::clamp(x + i, 0, width - 1)];
      t[y * width + x] = s;
    }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float s = 0;
      for (int i = -radius; i <= radius; ++i) s += kernel[i + radius] * t[std::clamp(y + i, 0, height - 1) * width + x];
      v[y * width + x] = s;
    }
}

struct Lab {
  double L, a, b;
};

Lab LabOfLinear(double r, double g, double b) {
  const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  // Both branches give 6/29 at the threshold, so the curve has no jump in the darks.
  const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16) / 116; };
  return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

double Ciede2000(const Lab& p, const Lab& q) {
  const double kPi = 3.14159265358979323846;
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cm = (c1 + c2) / 2, cm7 = std::pow(cm, 7);
  // Near grey g is close to 0.5 and stretches a by half; at high chroma it fades to 0.
  const double g = 0.5 * (1 - std::sqrt(cm7 / (cm7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double C1 = std::hypot(a1, p.b), C2 = std::hypot(a2, q.b);
  const auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = std::atan2(b, a) * 180 / kPi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dL = q.L - p.L, dC = C2 - C1;
  double dh = 0;
  if (C1 * C2 != 0) {
    dh = h2 - h1;
    // Takes the shorter way round the circle: from 350 to 10 degrees, -340 becomes 20.
    if (dh > 180) dh -= 360;
    else if (dh < -180) dh += 360;
  }
  // The angle is halved and turned into radians in one step, hence 360.
  const double dH = 2 * std::sqrt(C1 * C2) * std::sin(dh * kPi / 360);
  const double Lm = (p.L + q.L) / 2, Cm = (C1 + C2) / 2;
  double hm = h1 + h2;
  // A grey's hue is 0, so when one colour is grey the plain sum is already the other's hue.
  if (C1 * C2 != 0) {
    // Hues 350 and 10 lie more than 180 apart and add up to 360, so their mean is 0, not 180.
    if (std::fabs(h1 - h2) <= 180) hm = (h1 + h2) / 2;
    else hm = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  }
  const double T = 1 - 0.17 * std::cos((hm - 30) * kPi / 180) + 0.24 * std::cos(2 * hm * kPi / 180) +
                   0.32 * std::cos((3 * hm + 6) * kPi / 180) - 0.20 * std::cos((4 * hm - 63) * kPi / 180);
  const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double Cm7 = std::pow(Cm, 7);
  const double Rc = 2 * std::sqrt(Cm7 / (Cm7 + std::pow(25.0, 7)));
  const double Sl = 1 + 0.015 * (Lm - 50) * (Lm - 50) / std::sqrt(20 + (Lm - 50) * (Lm - 50));
  const double Sc = 1 + 0.045 * Cm, Sh = 1 + 0.015 * Cm * T;
  const double Rt = -std::sin(2 * dTheta * kPi / 180) * Rc;
  const double l = dL / Sl, c = dC / Sc, h = dH / Sh;
  return std::sqrt(l * l + c * c + h * h + Rt * c * h);
}

float Linear(uint8_t v) { return LinearOfSrgb(v / 255.0f); }

Plane PlaneOf(const CImageEx& picture) {
  Plane out;
  out.width = picture.GetWidth();
  out.height = picture.GetHeight();
  const int bytes = picture.GetBPP() / 8;
  const size_t n = static_cast<size_t>(out.width) * out.height;
  out.r.resize(n);
  out.g.resize(n);
  out.b.resize(n);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* p = picture.Row(y);
    for (int x = 0; x < out.width; ++x, p += bytes) {
      const size_t i = static_cast<size_t>(y) * out.width + x;
      out.r[i] = Linear(p[2]);
      out.g[i] = Linear(p[1]);
      out.b[i] = Linear(p[0]);
    }
  }
  // Blurs after linearising, because light from neighbouring dots adds up linearly, not in sRGB
  // values.
  for (std::vector<float>* c : {&out.r, &out.g, &out.b}) Blur(*c, out.width, out.height, 1.5);
  return out;
}

}  // namespace

double CieLightnessOf(InkColour colour) {
  return LabOfLinear(Linear(colour.r), Linear(colour.g), Linear(colour.b)).L;
}

double PanelDifference(const CImageEx& photo, const CImageEx& shown, double darkestL, double lightestL) {
  const auto usable = [](const CImageEx& p) { return !p.IsNull() && (p.GetBPP() == 24 || p.GetBPP() == 32); };
  // Sizes must match because one index k walks both planes; -1 cannot be mistaken for a mean
  // difference.
  if (!usable(photo) || !usable(shown) || photo.GetWidth() != shown.GetWidth() ||
      photo.GetHeight() != shown.GetHeight())
    return -1;
  const Plane want = PlaneOf(photo), got = PlaneOf(shown);
  double sum = 0;
  const size_t n = want.r.size();
  for (size_t k = 0; k < n; ++k) {
    Lab w = LabOfLinear(want.r[k], want.g[k], want.b[k]);
    // Only the photo's lightness moves, a and b stay: with a range of 20 to 70, L 50 becomes 45.
    w.L = darkestL + (lightestL - darkestL) * w.L / 100;
    sum += Ciede2000(w, LabOfLinear(got.r[k], got.g[k], got.b[k]));
  }
  return n ? sum / static_cast<double>(n) : 0;
}
