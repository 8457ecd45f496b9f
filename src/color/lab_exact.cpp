// The exact matrix-and-curve path between RGB and Lab: the Lab function through a cube-root
// table, and exact rounding to 8-bit codes on the way back.
#include "color/lab_exact.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// CIE f(t) of XYZ -> Lab and its inverse, with the same split point as LittleCMS.
constexpr double kLabLimit = (24.0 / 116.0) * (24.0 / 116.0) * (24.0 / 116.0);
inline double LabFInverse(double f) {
  return f <= 24.0 / 116.0 ? (108.0 / 841.0) * (f - 16.0 / 116.0) : f * f * f;
}

// The Lab function with a cube root accurate to about 1e-11: the inverse cube root t^(-1/3) from a
// table with 128 cells per octave over [2^-7, 2) and linear interpolation, one Newton step for it
// (which needs no division), then t x r^2. That is exact enough that the floored Lab fields agree
// with those of std::cbrt except on a vanishing set of values right at a field boundary.
class CubeRootTable {
 public:
  static constexpr int kShift = 52 - 7;
  CubeRootTable() {
    lowIndex_ = std::bit_cast<uint64_t>(kLow) >> kShift;
    const uint64_t high = std::bit_cast<uint64_t>(kHigh) >> kShift;
    for (uint64_t i = lowIndex_; i < high; ++i) {
      const double t0 = std::bit_cast<double>(i << kShift);
      const double t1 = std::bit_cast<double>((i + 1) << kShift);
      const double r0 = 1.0 / std::cbrt(t0);
      t0_.push_back(t0);
      r0_.push_back(r0);
      slope_.push_back((1.0 / std::cbrt(t1) - r0) / (t1 - t0));
    }
  }

  // The Lab function f(t) in place over n values: t / (3 (6/29)^2) + 4/29 up to (6/29)^3, the
  // cube root above. Both branches are computed and one selected, so that the loop vectorises and
  // dark and light pixels cost the same.
  void LabF(double* v, int n) const {
    bool inRange = true;
    for (int i = 0; i < n; ++i) inRange &= v[i] < kHigh;  // false for NaN too
    if (!inRange) {
      for (int i = 0; i < n; ++i) v[i] = LabF(v[i]);
      return;
    }
    const double* t0 = t0_.data();
    const double* r0 = r0_.data();
    const double* slope = slope_.data();
    const uint64_t low = lowIndex_;
    for (int i = 0; i < n; ++i) {
      const double t = v[i];
      const double tc = t < kLow ? kLow : t;
      const uint64_t cell = (std::bit_cast<uint64_t>(tc) >> kShift) - low;
      double r = r0[cell] + slope[cell] * (tc - t0[cell]);
      r = r * (4.0 - tc * (r * r * r)) * (1.0 / 3.0);
      const double root = tc * (r * r);
      const double linear = (841.0 / 108.0) * t + 16.0 / 116.0;
      v[i] = t <= kLabLimit ? linear : root;
    }
  }

  // One value, any value: above the table (no sane profile gets there) by std::cbrt.
  double LabF(double t) const {
    if (t <= kLabLimit) return (841.0 / 108.0) * t + 16.0 / 116.0;
    if (!(t < kHigh)) return std::cbrt(t);
    double v = t;
    LabF(&v, 1);
    return v;
  }

 private:
  static constexpr double kLow = 1.0 / 128.0;
  static constexpr double kHigh = 2.0;
  uint64_t lowIndex_ = 0;
  std::vector<double> t0_, r0_, slope_;
};

const CubeRootTable& CubeRoot() {
  static const CubeRootTable table;
  return table;
}

// RGB through a matrix-and-curve profile into Lab, exactly.
class RgbToLabExact final : public ColourRows {
 public:
  explicit RgbToLabExact(const MatrixShaper& profile) : cbrt_(CubeRoot()) {
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) linear_[c][v] = profile.linear[c][v];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m_[r][c] = profile.matrix[r][c] / kLabWhite[r];
  }
  bool Exact() const override { return true; }
  void Row(const uint32_t* in, uint32_t* out, int width) const override {
    // In blocks: the table look-ups stay scalar, the Lab function over a block vectorises. Every
    // input of a block is read before any output of it is written, so in place is safe.
    constexpr int kBlock = 64;
    double X[kBlock], Y[kBlock], Z[kBlock];
    for (int x0 = 0; x0 < width; x0 += kBlock) {
      const int n = std::min(kBlock, width - x0);
      for (int i = 0; i < n; ++i) {
        const uint32_t w = in[x0 + i];
        const double b = linear_[2][w & 0xFF];
        const double g = linear_[1][(w >> 8) & 0xFF];
        const double r = linear_[0][(w >> 16) & 0xFF];
        X[i] = m_[0][0] * r + m_[0][1] * g + m_[0][2] * b;
        Y[i] = m_[1][0] * r + m_[1][1] * g + m_[1][2] * b;
        Z[i] = m_[2][0] * r + m_[2][1] * g + m_[2][2] * b;
      }
      cbrt_.LabF(X, n);
      cbrt_.LabF(Y, n);
      cbrt_.LabF(Z, n);
      for (int i = 0; i < n; ++i) out[x0 + i] = PackLab10(116.0 * Y[i] - 16.0, 500.0 * (X[i] - Y[i]), 200.0 * (Y[i] - Z[i]));
    }
  }

 private:
  const CubeRootTable& cbrt_;
  double linear_[3][256];
  double m_[3][3];  // colorant matrix with the rows divided by the white
};

// Rounds a linear value to the nearest 8-bit code of a monotonic curve, exactly: the code is the
// number of thresholds curve((k - 0.5) / 255), k = 1..255, at or below the value. A table indexed
// by the value's octave and top mantissa bits gives a start that is never above the answer.
class CurveQuantiser {
 public:
  static constexpr int kShift = 52 - 7;  // 128 cells per octave

  bool Build(const double (&thresholds)[255]) {
    threshold_[0] = -std::numeric_limits<double>::infinity();
    for (int k = 1; k <= 255; ++k) {
      threshold_[k] = thresholds[k - 1];
      if (!std::isfinite(threshold_[k]) || threshold_[k] < threshold_[k - 1]) return false;
    }
    threshold_[256] = std::numeric_limits<double>::infinity();
    lowIndex_ = std::bit_cast<uint64_t>(kLow) >> kShift;
    const uint64_t high = std::bit_cast<uint64_t>(1.0) >> kShift;
    start_.resize(high - lowIndex_ + 1);
    int k = 0;
    for (size_t i = 0; i < start_.size(); ++i) {
      const double edge = std::bit_cast<double>((lowIndex_ + i) << kShift);
      while (k < 255 && threshold_[k + 1] <= edge) ++k;
      start_[i] = static_cast<uint8_t>(k);
    }
    belowLow_ = 0;
    while (belowLow_ < 255 && threshold_[belowLow_ + 1] <= 0.0) ++belowLow_;
    return true;
  }

  uint32_t operator()(double v) const {
    if (v >= threshold_[255]) return 255;  // also keeps the steps below inside the table
    int k;
    if (v >= 1.0) {
      k = start_.back();
    } else if (v >= kLow) {
      k = start_[(std::bit_cast<uint64_t>(v) >> kShift) - lowIndex_];
    } else if (v >= 0.0) {
      k = belowLow_;
    } else {
      k = 0;  // below 0, or NaN (which then stays 0)
    }
    // A cell rarely holds more than two thresholds: two steps without branches, then a loop that
    // is almost never taken.
    k += v >= threshold_[k + 1];
    k += v >= threshold_[k + 1];
    while (v >= threshold_[k + 1]) ++k;
    return static_cast<uint32_t>(k);
  }

 private:
  static constexpr double kLow = 0x1p-40;
  double threshold_[257];
  uint64_t lowIndex_ = 0;
  std::vector<uint8_t> start_;
  int belowLow_ = 0;
};

// Lab into RGB through a matrix-and-curve profile, exactly, clipped to 0-255.
class LabToRgbExact final : public ColourRows {
 public:
  bool Build(const MatrixShaper& profile) {
    const double (*m)[3] = profile.matrix;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-9)) return false;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        // inverse by cofactors, with the white folded into the columns
        inverse_[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det * kLabWhite[c];
      }
    for (int c = 0; c < 3; ++c)
      if (!quantiser_[c].Build(profile.thresholds[c])) return false;
    for (int k = 0; k < 1024; ++k) {
      fy_[k] = (DecodeLabL(k) + 16.0) / 116.0;
      fa_[k] = DecodeLabAB(k) / 500.0;
      fb_[k] = DecodeLabAB(k) / 200.0;
    }
    return true;
  }
  bool Exact() const override { return true; }
  void Row(const uint32_t* in, uint32_t* out, int width) const override {
    for (int x = 0; x < width; ++x) {
      const uint32_t w = in[x];
      const double fy = fy_[(w >> 20) & 0x3FF];
      const double X = LabFInverse(fy + fa_[(w >> 10) & 0x3FF]);
      const double Y = LabFInverse(fy);
      const double Z = LabFInverse(fy - fb_[w & 0x3FF]);
      const uint32_t r = quantiser_[0](inverse_[0][0] * X + inverse_[0][1] * Y + inverse_[0][2] * Z);
      const uint32_t g = quantiser_[1](inverse_[1][0] * X + inverse_[1][1] * Y + inverse_[1][2] * Z);
      const uint32_t b = quantiser_[2](inverse_[2][0] * X + inverse_[2][1] * Y + inverse_[2][2] * Z);
      out[x] = (out[x] & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
  }

 private:
  double inverse_[3][3];
  CurveQuantiser quantiser_[3];
  double fy_[1024], fa_[1024], fb_[1024];
};

}  // namespace

std::unique_ptr<ColourTransform> CreateColourTransform(const ColourProfile& from, const ColourProfile& to) {
  const bool toLab = from.IsRgb() && to.IsLab();
  if (toLab || (from.IsLab() && to.IsRgb())) {
    if (const std::optional<MatrixShaper> profile = ExactPathProfile(toLab ? from : to, toLab ? to : from, toLab)) {
      if (toLab)
        return ColourTransform::FromRows(PixelFormat::Bgrx8, PixelFormat::Lab10, std::make_unique<RgbToLabExact>(*profile));
      auto rows = std::make_unique<LabToRgbExact>();
      if (rows->Build(*profile)) return ColourTransform::FromRows(PixelFormat::Lab10, PixelFormat::Bgrx8, std::move(rows));
    }
  }
  return ColourTransform::CreateWithLittleCms(from, to);
}
