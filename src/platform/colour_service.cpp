// ICC profiles and transforms on LittleCMS 2, and what an exact own path for matrix-and-curve
// profiles needs to know of them.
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

// Value of an ICC tone curve at x in double precision: parametric curves by their formula,
// tabulated ones by linear interpolation of their entries as the ICC format defines.
double EvalCurve(const cmsToneCurve* curve, double x) {
  // LittleCMS gives a parametric curve its formula number, a negative number when the curve is
  // inverted, and 0 when there is no single formula. Numbers 1 to 5 take the switch, 0 takes the
  // table below, and anything else falls through to the evaluation at the end.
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
        // A slope this close to zero would make the division on the next line blow up, so the
        // curve is taken as flat zero.
        if (std::fabs(p[1]) < 1e-12) return 0.0;
        if (x < -p[2] / p[1]) return base;
        const double e = p[1] * x + p[2];
        // pow of a negative base with a fractional exponent is NaN, so a base at or below zero
        // yields the curve's floor instead.
        return e > 0.0 ? std::pow(e, g) + base : base;
      }
      case 4: {
        // Below the break point p[4] the curve is a straight line, from there up a power. Type 5
        // has the same shape, with p[6] added to the line and p[5] to the power.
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
    // With fewer than two entries there is nothing to interpolate between, and the unsigned n - 2
    // below would wrap around.
    if (n >= 2 && table != nullptr) {
      const double pos = std::clamp(x, 0.0, 1.0) * static_cast<double>(n - 1);
      // Capping i at n - 2 keeps table[i + 1] inside the table at x = 1. With n = 3, x = 1 gives
      // pos = 2, i = 1 and frac = 1, which is exactly the last entry; x = 0.25 gives pos = 0.5,
      // halfway between the first two.
      const cmsUInt32Number i = std::min<cmsUInt32Number>(static_cast<cmsUInt32Number>(pos), n - 2);
      const double frac = pos - i;
      return (table[i] + (table[i + 1] - static_cast<double>(table[i])) * frac) / 65535.0;
    }
  }
  // Multi-segment or inverted curves: LittleCMS's own single-precision evaluation.
  return cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(x));
}

// Fills the matrix with one colorant per column, so that matrix times linear RGB gives XYZ. The
// curves point into the profile's own tag storage: they must not be freed and are valid only while
// h stays open. After a false return the outputs may be partly filled.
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
  // The direction matters because a profile may hold separate tables for Lab to device and device
  // to Lab; only the one the real transform will use is tested.
  cmsHTRANSFORM xf = asOutput ? cmsCreateTransform(reference, TYPE_Lab_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, flags)
                              : cmsCreateTransform(lab, TYPE_Lab_DBL, reference, TYPE_Lab_DBL, INTENT_PERCEPTUAL, flags);
  // The transform keeps what it needs of the profile, so the reference can be closed here, before
  // the null check, and is released on both outcomes.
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
        // Written as a negated "all within tolerance" so that a NaN, for which every comparison is
        // false, counts as a change.
        if (!(std::fabs(out.L - L) < 0.01 && std::fabs(out.a - a) < 0.01 && std::fabs(out.b - b) < 0.01)) same = false;
      }
  cmsDeleteTransform(xf);
  return same;
}

bool HasTag(cmsHPROFILE h, cmsTagSignature sig) { return cmsIsTag(h, sig) != 0; }

}  // namespace

// Field 0 is special so that black stays exactly 0 and not the bin centre 0.049. L* = 50 packs to
// field 510, which decodes to 510.5 x 100 / 1020 = 50.05 and packs to 510 again.
double DecodeLabL(int field) { return field <= 0 ? 0.0 : (field + 0.5) * 100.0 / 1020.0; }
double DecodeLabAB(int field) {
  // Colours near neutral are by far the most common; decoding both bins that touch zero to zero
  // keeps greys and blacks free of a tint that the bin centres would give them.
  if (field == 511 || field == 512) return 0.0;
  // Field 513 gives 513.5 / 4 - 128 = 0.375 and field 510 gives -0.375, so the scale is symmetric
  // about neutral.
  return (field + 0.5) / 4.0 - 128.0;
}

// ---------------------------------------------------------------------------------------------
// Profiles

std::optional<ColourProfile> ColourProfile::OpenFromMemory(const void* data, size_t size) {
  // LittleCMS takes the length as a 32-bit number, so a larger size is refused here rather than
  // cut short by the cast below.
  if (data == nullptr || size < 132 || size > std::numeric_limits<cmsUInt32Number>::max()) return std::nullopt;
  cmsHPROFILE h = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
  if (h == nullptr) return std::nullopt;
  // Ownership passes to the object at once, so that the rejection further down closes the handle
  // without a call of its own.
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

// Emptying the source leaves one owner per handle; otherwise both destructors would close the same
// profile.
ColourProfile::ColourProfile(ColourProfile&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

ColourProfile& ColourProfile::operator=(ColourProfile&& other) noexcept {
  // Without this test a self-move would close the very handle the object goes on holding.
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

// Should LittleCMS fail to create the profile, the handle is null: IsRgb and IsLab then answer
// false, and the transform creators return nothing.
ColourProfile ColourProfile::Srgb() { return ColourProfile(cmsCreate_sRGBProfile()); }

bool ColourProfile::IsRgb() const { return handle_ != nullptr && cmsGetColorSpace(handle_) == cmsSigRgbData; }
bool ColourProfile::IsLab() const { return handle_ != nullptr && cmsGetColorSpace(handle_) == cmsSigLabData; }

// ---------------------------------------------------------------------------------------------
// Transform implementations

namespace {

// Any other pair of profiles: LittleCMS's full-precision pipeline through double Lab.
class LcmsPath final : public ColourRows {
 public:
  // Takes ownership of xf. toLab must agree with the formats xf was built for, since it decides
  // whether Row passes pixels or doubles to LittleCMS.
  LcmsPath(cmsHTRANSFORM xf, bool toLab) : xf_(xf), toLab_(toLab) {}
  ~LcmsPath() override { cmsDeleteTransform(xf_); }
  bool Exact() const override { return false; }
  void Row(const uint32_t* in, uint32_t* out, int width) const override {
    // Row is const and runs on several threads at once, so each thread has its own scratch
    // buffers, which keep their capacity from row to row.
    thread_local std::vector<double> lab;
    thread_local std::vector<uint8_t> bgr;
    lab.resize(static_cast<size_t>(width) * 3);
    if (toLab_) {
      cmsDoTransform(xf_, in, lab.data(), static_cast<cmsUInt32Number>(width));
      for (int x = 0; x < width; ++x) out[x] = PackLab10(lab[3 * x], lab[3 * x + 1], lab[3 * x + 2]);
    } else {
      // The whole input row is unpacked before the first output word is written, which is what
      // lets in and out be the same row. The masks drop bits 30-31.
      for (int x = 0; x < width; ++x) {
        const uint32_t w = in[x];
        lab[3 * x] = DecodeLabL(static_cast<int>((w >> 20) & 0x3FF));
        lab[3 * x + 1] = DecodeLabAB(static_cast<int>((w >> 10) & 0x3FF));
        lab[3 * x + 2] = DecodeLabAB(static_cast<int>(w & 0x3FF));
      }
      bgr.resize(static_cast<size_t>(width) * 3);
      cmsDoTransform(xf_, lab.data(), bgr.data(), static_cast<cmsUInt32Number>(width));
      // LittleCMS writes three bytes per pixel into bgr, and the top byte is merged back from out,
      // not from in.
      for (int x = 0; x < width; ++x)
        out[x] = (out[x] & 0xFF000000u) | (uint32_t{bgr[3 * x + 2]} << 16) | (uint32_t{bgr[3 * x + 1]} << 8) | bgr[3 * x];
    }
  }

 private:
  cmsHTRANSFORM xf_;
  bool toLab_;
};

// RGB to RGB in 8 bits: LittleCMS converts the colours, the fourth byte stays.
class LcmsRgbPath final : public ColourRows {
 public:
  explicit LcmsRgbPath(cmsHTRANSFORM xf) : xf_(xf) {}
  ~LcmsRgbPath() override { cmsDeleteTransform(xf_); }
  bool Exact() const override { return false; }
  void Row(const uint32_t* in, uint32_t* out, int width) const override {
    thread_local std::vector<double> bgr;
    bgr.resize(static_cast<size_t>(width) * 3);
    cmsDoTransform(xf_, in, bgr.data(), static_cast<cmsUInt32Number>(width));
    const auto code = [](double v) -> uint32_t {
      v = v > 0.0 ? v : 0.0;  // NaN from a broken profile gives 0
      // Adding 0.5 before the truncating cast rounds to the nearest code: 0.5 gives 127.5 + 0.5 =
      // 128, and anything from 1.0 up gives 255.
      return static_cast<uint32_t>((v < 1.0 ? v : 1.0) * 255.0 + 0.5);
    };
    for (int x = 0; x < width; ++x)
      out[x] = (out[x] & 0xFF000000u) | (code(bgr[3 * x + 2]) << 16) | (code(bgr[3 * x + 1]) << 8) | code(bgr[3 * x]);
  }

 private:
  cmsHTRANSFORM xf_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Transforms

std::unique_ptr<ColourTransform> ColourTransform::CreateRgbToRgb(const ColourProfile& from, const ColourProfile& to) {
  if (from.handle_ == nullptr || to.handle_ == nullptr || !from.IsRgb() || !to.IsRgb()) return nullptr;
  // The output is requested as doubles so that LcmsRgbPath does the clamping and rounding to 8
  // bits itself.
  cmsHTRANSFORM xf = cmsCreateTransform(from.handle_, TYPE_BGRA_8, to.handle_, TYPE_BGR_DBL, INTENT_PERCEPTUAL,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  if (xf == nullptr) return nullptr;
  // Calls the constructor directly because FromRows refuses equal formats, and here both sides are
  // Bgrx8.
  return std::unique_ptr<ColourTransform>(
      new ColourTransform(PixelFormat::Bgrx8, PixelFormat::Bgrx8, std::make_unique<LcmsRgbPath>(xf)));
}

ColourTransform::ColourTransform(PixelFormat input, PixelFormat output, std::unique_ptr<ColourRows> impl)
    : input_(input), output_(output), impl_(std::move(impl)) {}

ColourTransform::~ColourTransform() = default;

// impl_ is never null: FromRows turns away missing rows, and the other creators pass a freshly
// made object.
bool ColourTransform::IsExactPath() const { return impl_->Exact(); }

std::unique_ptr<ColourTransform> ColourTransform::FromRows(PixelFormat input, PixelFormat output,
                                                          std::unique_ptr<ColourRows> rows) {
  if (!rows || input == output) return nullptr;
  return std::unique_ptr<ColourTransform>(new ColourTransform(input, output, std::move(rows)));
}

std::optional<MatrixShaper> ExactPathProfile(const ColourProfile& rgbProfile, const ColourProfile& labProfile, bool toLab) {
  cmsHPROFILE rgb = rgbProfile.handle_;
  cmsHPROFILE lab = labProfile.handle_;
  if (rgb == nullptr || lab == nullptr || !rgbProfile.IsRgb() || !labProfile.IsLab()) return std::nullopt;
  // The RGB side's perceptual path must be its matrix: no lookup table takes precedence.
  const bool rgbHasTable = toLab ? (HasTag(rgb, cmsSigAToB0Tag) || HasTag(rgb, cmsSigDToB0Tag))
                                 : (HasTag(rgb, cmsSigBToA0Tag) || HasTag(rgb, cmsSigBToD0Tag));
  MatrixShaper profile;
  const cmsToneCurve* curves[3];
  // toLab is handed on as asOutput, since the Lab profile is the output exactly when converting to
  // Lab. This check builds a transform and runs the grid, so it comes after the cheaper ones.
  if (rgbHasTable || !ReadMatrixShaper(rgb, profile.matrix, curves) || !PassesLabThrough(lab, toLab)) return std::nullopt;
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) profile.linear[c][v] = EvalCurve(curves[c], v / 255.0);
    // Entry k - 1 is the linear value midway in code between k - 1 and k; on a rising curve,
    // values above it are nearer to code k. The first entry is the curve at 0.5 / 255, the last at
    // 254.5 / 255.
    for (int k = 1; k <= 255; ++k) profile.thresholds[c][k - 1] = EvalCurve(curves[c], (k - 0.5) / 255.0);
  }
  return profile;
}

std::unique_ptr<ColourTransform> ColourTransform::CreateWithLittleCms(const ColourProfile& from, const ColourProfile& to) {
  cmsHPROFILE src = from.handle_;
  cmsHPROFILE dst = to.handle_;
  if (src == nullptr || dst == nullptr) return nullptr;
  // Left unset because each branch that goes on assigns both; the remaining pairs, such as Lab to
  // Lab, return.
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

  // No table optimisation: LittleCMS's precalculated tables are far off near saturated colours.
  const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
  // The Lab side uses doubles so that the 10-bit packing and decoding stay in LcmsPath. One
  // transform serves all the threads of Translate, and without LittleCMS's one-pixel cache there
  // is no remembered pixel for them to share.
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
  // A single row never uses its stride, so any value will do then. With more rows, a stride
  // shorter than a row would make neighbours overlap, and threads would write to the same bytes.
  if (height > 1 && (std::abs(inStride) < rowBytes || std::abs(outStride) < rowBytes)) return false;
  const ColourRows& impl = *impl_;
  // Rows are independent, so spreading them over threads gives the sequential result. They are
  // handed out in small runs so that one thread the system holds back cannot delay the whole
  // picture; small pictures are not worth waking the thread team for.
  ParallelRows(0, height, 8, int64_t(width) * height * 8, [&](int y) {
    // A negative stride walks down in memory: with -400, row 2 lies 800 bytes below the address of
    // row 0.
    impl.Row(reinterpret_cast<const uint32_t*>(in + y * inStride), reinterpret_cast<uint32_t*>(out + y * outStride),
             width);
  });
  return true;
}
