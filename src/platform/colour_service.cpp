// ICC profiles and transforms on LittleCMS 2, with an exact own path for matrix-and-curve profiles.
#include "platform/colour_service.h"

#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/thread_team.h"

namespace {

constexpr double kD50[3] = {0.9642, 1.0, 0.8249};  // LittleCMS's D50, the Lab reference white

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

inline uint32_t Field(double v) {
  // floor, held in 0-1023; the comparisons are ordered so that NaN (a broken profile) gives 0
  v = v > 0.0 ? v : 0.0;
  v = v < 1023.0 ? v : 1023.0;
  return static_cast<uint32_t>(v);
}

inline uint32_t PackLab(double L, double a, double b) {
  return (Field(L * 1020.0 / 100.0) << 20) | (Field(a * 4.0 + 512.0) << 10) | Field(b * 4.0 + 512.0);
}

// Value of an ICC tone curve at x in double precision: parametric curves by their formula,
// tabulated ones by linear interpolation of their entries as the ICC format defines.
double EvalCurve(const cmsToneCurve* curve, double x) {
  const int type = cmsGetToneCurveParametricType(curve);
  if (type >= 1 && type <= 5) {
    const double* p = cmsGetToneCurveParams(curve);
    const double g = p[0];
    switch (type) {
      case 1:
        return x <= 0.0 ? 0.0 : std::pow(x, g);
      case 2:
      case 3: {
        const double base = type == 3 ? p[3] : 0.0;
        if (std::fabs(p[1]) < 1e-12) return 0.0;
        if (x < -p[2] / p[1]) return base;
        const double e = p[1] * x + p[2];
        return e > 0.0 ? std::pow(e, g) + base : base;
      }
      case 4: {
        if (x < p[4]) return p[3] * x;
        const double e = p[1] * x + p[2];
        return e > 0.0 ? std::pow(e, g) : 0.0;
      }
      case 5: {
        if (x < p[4]) return p[3] * x + p[6];
        const double e = p[1] * x + p[2];
        return e > 0.0 ? std::pow(e, g) + p[5] : p[5];
      }
    }
  }
  if (type == 0) {
    const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(curve);
    const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(curve);
    if (n >= 2 && table != nullptr) {
      const double pos = std::clamp(x, 0.0, 1.0) * static_cast<double>(n - 1);
      const cmsUInt32Number i = std::min<cmsUInt32Number>(static_cast<cmsUInt32Number>(pos), n - 2);
      const double frac = pos - i;
      return (table[i] + (table[i + 1] - static_cast<double>(table[i])) * frac) / 65535.0;
    }
  }
  // Multi-segment or inverted curves: LittleCMS's own single-precision evaluation.
  return cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(x));
}

bool ReadMatrixShaper(cmsHPROFILE h, double matrix[3][3], const cmsToneCurve* curves[3]) {
  if (!cmsIsMatrixShaper(h) || cmsGetColorSpace(h) != cmsSigRgbData) return false;
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, colorants[c]));
    curves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(h, trcs[c]));
    if (xyz == nullptr || curves[c] == nullptr) return false;
    matrix[0][c] = xyz->X;
    matrix[1][c] = xyz->Y;
    matrix[2][c] = xyz->Z;
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(matrix[r][c])) return false;
  return true;
}

// True when the Lab profile, as the output (or input) of a perceptual transform, hands every Lab
// value on unchanged, checked on a grid that spans the encodable range.
bool PassesLabThrough(cmsHPROFILE lab, bool asOutput) {
  cmsHPROFILE reference = cmsCreateLab4Profile(nullptr);
  if (reference == nullptr) return false;
  const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
  cmsHTRANSFORM xf = asOutput ? cmsCreateTransform(reference, TYPE_Lab_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, flags)
                              : cmsCreateTransform(lab, TYPE_Lab_DBL, reference, TYPE_Lab_DBL, INTENT_PERCEPTUAL, flags);
  cmsCloseProfile(reference);
  if (xf == nullptr) return false;
  bool same = true;
  const double Ls[] = {0.0, 10.0, 50.0, 90.0, 100.0};
  const double abs[] = {-128.0, -60.0, 0.0, 60.0, 127.0};
  for (double L : Ls)
    for (double a : abs)
      for (double b : abs) {
        const cmsCIELab in{L, a, b};
        cmsCIELab out{};
        cmsDoTransform(xf, &in, &out, 1);
        if (!(std::fabs(out.L - L) < 0.01 && std::fabs(out.a - a) < 0.01 && std::fabs(out.b - b) < 0.01)) same = false;
      }
  cmsDeleteTransform(xf);
  return same;
}

bool HasTag(cmsHPROFILE h, cmsTagSignature sig) { return cmsIsTag(h, sig) != 0; }

}  // namespace

double DecodeLabL(int field) { return field <= 0 ? 0.0 : (field + 0.5) * 100.0 / 1020.0; }
double DecodeLabAB(int field) {
  // Colours near neutral are by far the most common; decoding both bins that touch zero to zero
  // keeps greys and blacks free of a tint that the bin centres would give them.
  if (field == 511 || field == 512) return 0.0;
  return (field + 0.5) / 4.0 - 128.0;
}

// ---------------------------------------------------------------------------------------------
// Profiles

std::optional<ColourProfile> ColourProfile::OpenFromMemory(const void* data, size_t size) {
  if (data == nullptr || size < 132 || size > std::numeric_limits<cmsUInt32Number>::max()) return std::nullopt;
  cmsHPROFILE h = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
  if (h == nullptr) return std::nullopt;
  ColourProfile profile(h);
  const cmsColorSpaceSignature pcs = cmsGetPCS(h);
  const cmsProfileClassSignature cls = cmsGetDeviceClass(h);
  const bool knownClass = cls == cmsSigInputClass || cls == cmsSigDisplayClass || cls == cmsSigOutputClass ||
                          cls == cmsSigColorSpaceClass || cls == cmsSigAbstractClass;
  const bool knownPcs = pcs == cmsSigXYZData || pcs == cmsSigLabData;
  const bool usable = cmsIsIntentSupported(h, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) ||
                      cmsIsIntentSupported(h, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT);
  if (!knownClass || !knownPcs || !usable) return std::nullopt;
  return profile;
}

ColourProfile::ColourProfile(ColourProfile&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

ColourProfile& ColourProfile::operator=(ColourProfile&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) cmsCloseProfile(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

ColourProfile::~ColourProfile() {
  if (handle_ != nullptr) cmsCloseProfile(handle_);
}

bool ColourProfile::IsRgb() const { return handle_ != nullptr && cmsGetColorSpace(handle_) == cmsSigRgbData; }
bool ColourProfile::IsLab() const { return handle_ != nullptr && cmsGetColorSpace(handle_) == cmsSigLabData; }

// ---------------------------------------------------------------------------------------------
// Transform implementations

struct ColourTransform::Impl {
  virtual ~Impl() = default;
  virtual bool Exact() const = 0;
  // One row of width pixels; in and out may be the same row.
  virtual void Row(const uint32_t* in, uint32_t* out, int width) const = 0;
};

namespace {

// RGB through a matrix-and-curve profile into Lab, exactly.
class RgbToLabExact final : public ColourTransform::Impl {
 public:
  RgbToLabExact(const double matrix[3][3], const cmsToneCurve* const curves[3]) : cbrt_(CubeRoot()) {
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) linear_[c][v] = EvalCurve(curves[c], v / 255.0);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m_[r][c] = matrix[r][c] / kD50[r];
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
      for (int i = 0; i < n; ++i) out[x0 + i] = PackLab(116.0 * Y[i] - 16.0, 500.0 * (X[i] - Y[i]), 200.0 * (Y[i] - Z[i]));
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

  bool Build(const cmsToneCurve* curve) {
    threshold_[0] = -std::numeric_limits<double>::infinity();
    for (int k = 1; k <= 255; ++k) {
      threshold_[k] = EvalCurve(curve, (k - 0.5) / 255.0);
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
class LabToRgbExact final : public ColourTransform::Impl {
 public:
  bool Build(const double matrix[3][3], const cmsToneCurve* const curves[3]) {
    const double (*m)[3] = matrix;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-9)) return false;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        // inverse by cofactors, with the white folded into the columns
        inverse_[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det * kD50[c];
      }
    for (int c = 0; c < 3; ++c)
      if (!quantiser_[c].Build(curves[c])) return false;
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

// Any other pair of profiles: LittleCMS's full-precision pipeline through double Lab.
class LcmsPath final : public ColourTransform::Impl {
 public:
  LcmsPath(cmsHTRANSFORM xf, bool toLab) : xf_(xf), toLab_(toLab) {}
  ~LcmsPath() override { cmsDeleteTransform(xf_); }
  bool Exact() const override { return false; }
  void Row(const uint32_t* in, uint32_t* out, int width) const override {
    thread_local std::vector<double> lab;
    thread_local std::vector<uint8_t> bgr;
    lab.resize(static_cast<size_t>(width) * 3);
    if (toLab_) {
      cmsDoTransform(xf_, in, lab.data(), static_cast<cmsUInt32Number>(width));
      for (int x = 0; x < width; ++x) out[x] = PackLab(lab[3 * x], lab[3 * x + 1], lab[3 * x + 2]);
    } else {
      for (int x = 0; x < width; ++x) {
        const uint32_t w = in[x];
        lab[3 * x] = DecodeLabL(static_cast<int>((w >> 20) & 0x3FF));
        lab[3 * x + 1] = DecodeLabAB(static_cast<int>((w >> 10) & 0x3FF));
        lab[3 * x + 2] = DecodeLabAB(static_cast<int>(w & 0x3FF));
      }
      bgr.resize(static_cast<size_t>(width) * 3);
      cmsDoTransform(xf_, lab.data(), bgr.data(), static_cast<cmsUInt32Number>(width));
      for (int x = 0; x < width; ++x)
        out[x] = (out[x] & 0xFF000000u) | (uint32_t{bgr[3 * x + 2]} << 16) | (uint32_t{bgr[3 * x + 1]} << 8) | bgr[3 * x];
    }
  }

 private:
  cmsHTRANSFORM xf_;
  bool toLab_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Transforms

ColourTransform::ColourTransform(PixelFormat input, PixelFormat output, std::unique_ptr<Impl> impl)
    : input_(input), output_(output), impl_(std::move(impl)) {}

ColourTransform::~ColourTransform() = default;

bool ColourTransform::IsExactPath() const { return impl_->Exact(); }

std::unique_ptr<ColourTransform> ColourTransform::Create(const ColourProfile& from, const ColourProfile& to) {
  cmsHPROFILE src = from.handle_;
  cmsHPROFILE dst = to.handle_;
  if (src == nullptr || dst == nullptr) return nullptr;
  PixelFormat in, out;
  if (from.IsRgb() && to.IsLab()) {
    in = PixelFormat::Bgrx8;
    out = PixelFormat::Lab10;
  } else if (from.IsLab() && to.IsRgb()) {
    in = PixelFormat::Lab10;
    out = PixelFormat::Bgrx8;
  } else {
    return nullptr;
  }
  const bool toLab = out == PixelFormat::Lab10;

  // The exact path: a matrix-and-curve RGB side whose perceptual path is that matrix (no lookup
  // table takes precedence) and a Lab side that passes Lab through.
  double matrix[3][3];
  const cmsToneCurve* curves[3];
  cmsHPROFILE rgb = toLab ? src : dst;
  const bool rgbHasTable = toLab ? (HasTag(rgb, cmsSigAToB0Tag) || HasTag(rgb, cmsSigDToB0Tag))
                                 : (HasTag(rgb, cmsSigBToA0Tag) || HasTag(rgb, cmsSigBToD0Tag));
  if (!rgbHasTable && ReadMatrixShaper(rgb, matrix, curves) && PassesLabThrough(toLab ? dst : src, toLab)) {
    if (toLab) return std::unique_ptr<ColourTransform>(new ColourTransform(in, out, std::make_unique<RgbToLabExact>(matrix, curves)));
    auto impl = std::make_unique<LabToRgbExact>();
    if (impl->Build(matrix, curves)) return std::unique_ptr<ColourTransform>(new ColourTransform(in, out, std::move(impl)));
  }

  // No table optimisation: LittleCMS's precalculated tables are far off near saturated colours.
  const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
  cmsHTRANSFORM xf = toLab ? cmsCreateTransform(src, TYPE_BGRA_8, dst, TYPE_Lab_DBL, INTENT_PERCEPTUAL, flags)
                           : cmsCreateTransform(src, TYPE_Lab_DBL, dst, TYPE_BGR_8, INTENT_PERCEPTUAL, flags);
  if (xf == nullptr) return nullptr;
  return std::unique_ptr<ColourTransform>(new ColourTransform(in, out, std::make_unique<LcmsPath>(xf, toLab)));
}

bool ColourTransform::Translate(const uint8_t* in, PixelFormat inFormat, int width, int height, ptrdiff_t inStride,
                                uint8_t* out, PixelFormat outFormat, ptrdiff_t outStride) const {
  if (inFormat != input_ || outFormat != output_ || in == nullptr || out == nullptr || width < 0 || height < 0)
    return false;
  const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * 4;
  if (height > 1 && (std::abs(inStride) < rowBytes || std::abs(outStride) < rowBytes)) return false;
  const Impl& impl = *impl_;
  // Rows are independent, so spreading them over threads gives the sequential result. They are
  // handed out in small runs so that one thread the system holds back cannot delay the whole
  // picture; small pictures are not worth waking the thread team for.
  ParallelRows(0, height, 8, int64_t(width) * height * 8, [&](int y) {
    impl.Row(reinterpret_cast<const uint32_t*>(in + y * inStride), reinterpret_cast<uint32_t*>(out + y * outStride),
             width);
  });
  return true;
}
