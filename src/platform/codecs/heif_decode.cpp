// HEIF and AVIF through libheif: the primary image with its container transformations, alpha, high
// bit depths reduced to 8, and the colour profile (ICC, or one built from an nclx description).
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"

#include "platform/thread_team.h"

#include <dlfcn.h>
#include <libheif/heif.h>
#include <lcms2.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace codecs {

namespace {

// Decodes the primary image of a HEIF or AVIF file into an 8-bit block and hands out its Exif data
// and colour profile. DecodeHeif, HeifExifBlock and HeifColourProfile share no state: each opens
// the file anew through OpenPrimary. DecodeHeif has two routes: an opaque 8-bit picture that is to
// be shrunk is decoded to YCbCr planes and averaged by ReduceYcbcr420, while the rest, and planes
// that function declines, are decoded to interleaved RGB and passed row by row through a
// RowReducer. The deleters below let the smart pointers release libheif's objects on every early
// return.
struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;

// The primary image's handle of the file's bytes (which must outlive the context), or the first
// top-level image's where the file names no primary one; null with a reason.
Handle OpenPrimary(const uint8_t* data, size_t size, Context& context, DecodeFailure* why) {
  PictureHeader header;
  header.fileBytes = size;
  if (!BoundHeif(data, size, header, why)) return nullptr;
  context.reset(heif_context_alloc());
  if (!context) {
    TooLarge(why, "out of memory");
    return nullptr;
  }
  // libheif's own guard against forged sizes, on top of ours below.
  heif_context_set_maximum_image_size_limit(context.get(), kMaxPictureSide);
  heif_error err = heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
  if (err.code != heif_error_Ok) {
    SetWhy(why, std::string("HEIF: ") + (err.message ? err.message : "unreadable"));
    return nullptr;
  }
  heif_image_handle* handle = nullptr;
  err = heif_context_get_primary_image_handle(context.get(), &handle);
  if (err.code != heif_error_Ok || !handle) {
    heif_item_id first = 0;
    if (heif_context_get_list_of_top_level_image_IDs(context.get(), &first, 1) == 1 &&
        heif_context_get_image_handle(context.get(), first, &handle).code == heif_error_Ok && handle)
      return Handle(handle);
    SetWhy(why, std::string("HEIF: ") + (err.message ? err.message : "no primary image"));
    return nullptr;
  }
  return Handle(handle);
}

// A sample of `bits` significant bits (little-endian 16-bit word) scaled to 0-255 with rounding.
inline uint8_t Reduce(const uint8_t* p, uint32_t max) {
  // Clamping to max keeps stray high bits from pushing the result past 255. For 10 bits max is
  // 1023, and 512 becomes (130560 + 511) / 1023 = 128.
  const uint32_t v = std::min<uint32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8), max);
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// CIE xy chromaticities of the nclx colour primaries: red, green, blue, white.
struct Primaries {
  // PrimariesOf fills these by position from brace lists, so the order of the fields must stay as
  // it is.
  double rx, ry, gx, gy, bx, by, wx, wy;
};

// On an unknown code p is left untouched and false is returned; ProfileForNclx then gives up
// instead of using it.
bool PrimariesOf(int code, Primaries& p) {
  constexpr double d65x = 0.3127, d65y = 0.3290;
  switch (code) {
    case heif_color_primaries_ITU_R_BT_709_5:
    case heif_color_primaries_unspecified: p = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, d65x, d65y}; return true;
    case heif_color_primaries_ITU_R_BT_470_6_System_M: p = {0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.310, 0.316}; return true;
    case heif_color_primaries_ITU_R_BT_470_6_System_B_G: p = {0.64, 0.33, 0.29, 0.60, 0.15, 0.06, d65x, d65y}; return true;
    case heif_color_primaries_ITU_R_BT_601_6:
    case heif_color_primaries_SMPTE_240M: p = {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, d65x, d65y}; return true;
    case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0: p = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, d65x, d65y}; return true;
    case heif_color_primaries_SMPTE_RP_431_2: p = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351}; return true;
    case heif_color_primaries_SMPTE_EG_432_1: p = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, d65x, d65y}; return true;
    case heif_color_primaries_EBU_Tech_3213_E: p = {0.630, 0.340, 0.295, 0.605, 0.155, 0.077, d65x, d65y}; return true;
    default: return false;
  }
}

// Transfer characteristics that display like the sRGB curve on a photo frame.
bool SrgbLikeTransfer(int code) {
  // This matters only together with BT.709 or unspecified primaries, where true means that no
  // profile is needed. With other known primaries a profile is built whatever the curve.
  switch (code) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_unspecified:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
      return true;
    default:
      return false;
  }
}

// An ICC profile (matrix and curves) for an nclx description; empty when it is sRGB, which the
// built-in profile already stands for, or when the description names nothing we know.
std::vector<uint8_t> ProfileForNclx(const heif_color_profile_nclx& nclx) {
  const int primariesCode = nclx.color_primaries;
  const int transfer = nclx.transfer_characteristics;
  const bool srgbPrimaries = primariesCode == heif_color_primaries_ITU_R_BT_709_5 ||
                             primariesCode == heif_color_primaries_unspecified;
  if (srgbPrimaries && SrgbLikeTransfer(transfer)) return {};
  Primaries p;
  if (!PrimariesOf(primariesCode, p)) return {};

  // PQ and HLG pictures come out of the decoder tone-mapped to the sRGB curve; the rarer curves
  // are shown through it too.
  cmsToneCurve* curve = nullptr;
  if (transfer == heif_transfer_characteristic_ITU_R_BT_470_6_System_M) {
    curve = cmsBuildGamma(nullptr, 2.2);
  } else if (transfer == heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G) {
    curve = cmsBuildGamma(nullptr, 2.8);
  } else if (transfer == heif_transfer_characteristic_linear) {
    curve = cmsBuildGamma(nullptr, 1.0);
  } else {
    // The order is that of Little CMS's parametric type 4: exponent, scale and offset of the power
    // part, slope of the linear part, and the input where the two meet. At 0.04045 both parts give
    // about 0.0031, so the curve has no step.
    const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  }
  if (!curve) return {};
  const cmsCIExyY white = {p.wx, p.wy, 1.0};
  const cmsCIExyYTRIPLE primaries = {{p.rx, p.ry, 1.0}, {p.gx, p.gy, 1.0}, {p.bx, p.by, 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // One curve serves all three channels and is therefore freed once, ahead of the null check so
  // that a failed profile does not leak it.
  cmsFreeToneCurve(curve);
  if (!profile) return {};
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  // The first call, without a buffer, only asks for the size; the second writes the bytes. If
  // either fails the result stays empty, and the profile is closed in both cases.
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  return bytes;
}

// HDR pictures brought to SDR. The SDR white is the HDR reference white of 203 cd/m² (BT.2408);
// the range up to the source's peak is rolled off by BT.2390's EETF in the PQ domain onto a
// quarter above that white, so that tones up to about 150 cd/m² stay as they are and highlights
// keep some detail before they reach white. HLG is first shown
// as on a 1000 cd/m² display (system gamma 1.2, per channel).
constexpr double kSdrWhite = 203.0;
constexpr double kHdrPeak = 1000.0;

double PqToNits(double e) {
  constexpr double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  const double p = std::pow(std::clamp(e, 0.0, 1.0), 1.0 / m2);
  return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}
double NitsToPq(double nits) {
  constexpr double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), m1);
  return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}
double HlgToNits(double e) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  e = std::clamp(e, 0.0, 1.0);
  const double scene = e <= 0.5 ? e * e / 3.0 : (std::exp((e - c) / a) + b) / 12.0;
  return kHdrPeak * std::pow(scene, 1.2);
}

// For an nclx transfer of PQ or HLG, each sample value 0..max as an 8-bit SDR value with the
// sRGB curve; empty for every other transfer.
std::vector<uint8_t> HdrToSdrTable(int transfer, uint32_t max) {
  const bool pq = transfer == heif_transfer_characteristic_ITU_R_BT_2100_0_PQ;
  const bool hlg = transfer == heif_transfer_characteristic_ITU_R_BT_2100_0_HLG;
  if (!pq && !hlg) return {};
  const double peak = NitsToPq(kHdrPeak), maxLum = NitsToPq(kSdrWhite * 1.25) / peak;
  const double knee = 1.5 * maxLum - 0.5;
  std::vector<uint8_t> table(max + 1);
  for (uint32_t v = 0; v <= max; ++v) {
    const double signal = static_cast<double>(v) / max;
    const double nits = pq ? PqToNits(signal) : HlgToNits(signal);
    double e = std::min(NitsToPq(nits) / peak, 1.0);
    if (e > knee) {
      const double t = (e - knee) / (1.0 - knee), t2 = t * t, t3 = t2 * t;
      e = (2 * t3 - 3 * t2 + 1) * knee + (t3 - 2 * t2 + t) * (1.0 - knee) + (-2 * t3 + 3 * t2) * maxLum;
    }
    const double linear = std::clamp(PqToNits(e * peak) / kSdrWhite, 0.0, 1.0);
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    table[v] = static_cast<uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
  }
  return table;
}

// The transfer characteristics of the handle's nclx description; unspecified without one.
int TransferOf(const heif_image_handle* handle) {
  heif_color_profile_nclx* nclx = nullptr;
  const heif_error err = heif_image_handle_get_nclx_color_profile(handle, &nclx);
  std::unique_ptr<heif_color_profile_nclx, NclxFree> owned(nclx);
  if (err.code != heif_error_Ok || !nclx) return heif_transfer_characteristic_unspecified;
  return nclx->transfer_characteristics;
}

// How Y, Cb and Cr turn into RGB.
struct YcbcrMatrix {
  double kr = 0.299, kb = 0.114;
  bool full = true;
};

// The matrix of nclx codes; false for the kinds that are not a luma-chroma matrix of this sort.
bool MatrixOf(int matrix, bool full, YcbcrMatrix& m) {
  m.full = full;
  if (matrix == heif_matrix_coefficients_ITU_R_BT_709_5) m.kr = 0.2126, m.kb = 0.0722;
  else if (matrix == heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance ||
           matrix == heif_matrix_coefficients_ITU_R_BT_2020_2_constant_luminance)
    m.kr = 0.2627, m.kb = 0.0593;
  else if (matrix == heif_matrix_coefficients_SMPTE_240M) m.kr = 0.212, m.kb = 0.087;
  else if (matrix == heif_matrix_coefficients_RGB_GBR || matrix == heif_matrix_coefficients_YCgCo) return false;
  return true;
}

// The handle's own nclx description (its colr box), if it has one.
bool HandleNclx(const heif_image_handle* handle, int& matrix, bool& full) {
  heif_color_profile_nclx* nclx = nullptr;
  // libheif may hand back a profile together with an error: it is freed all the same.
  const heif_error err = heif_image_handle_get_nclx_color_profile(handle, &nclx);
  std::unique_ptr<heif_color_profile_nclx, NclxFree> owned(nclx);
  if (err.code != heif_error_Ok || !nclx) return false;
  matrix = nclx->matrix_coefficients;
  full = nclx->full_range_flag != 0;
  return true;
}

// Box reduction of 8-bit 4:2:0 planes by an even factor: the planes arrive in pieces at their
// places in the picture (the tiles of a grid, or the whole picture), each Y, Cb and Cr sample is
// added to its block, and only the reduced pixels are turned into RGB, instead of converting
// every full-size pixel first. Pieces whose blocks do not overlap may be put from several threads.
class YcbcrReducer {
 public:
  bool Start(int width, int height, int factor) {
    width_ = width, height_ = height, factor_ = factor;
    cw_ = (width + 1) / 2, ch_ = (height + 1) / 2;
    ow_ = (width + factor - 1) / factor, oh_ = (height + factor - 1) / factor;
    // Sums of at most 8 x 8 samples of 255 fit 16 bits.
    const size_t cells = static_cast<size_t>(ow_) * oh_;
    y_.assign(cells, 0);
    cb_.assign(cells, 0);
    cr_.assign(cells, 0);
    return factor >= 2 && factor <= 8 && factor % 2 == 0;
  }

  // A piece of w x h luma samples whose top left lies at (x, y) of the picture, its chroma planes
  // of (w + 1) / 2 x (h + 1) / 2 samples at (x / 2, y / 2); x and y are even. What lies outside
  // the picture is left out.
  void Put(int x, int y, int w, int h, const uint8_t* Y, ptrdiff_t ys, const uint8_t* Cb, ptrdiff_t cbs,
           const uint8_t* Cr, ptrdiff_t crs) {
    Add(y_.data(), factor_, width_, height_, x, y, w, h, Y, ys);
    const int half = factor_ / 2;
    Add(cb_.data(), half, cw_, ch_, x / 2, y / 2, (w + 1) / 2, (h + 1) / 2, Cb, cbs);
    Add(cr_.data(), half, cw_, ch_, x / 2, y / 2, (w + 1) / 2, (h + 1) / 2, Cr, crs);
  }

  PixelBlockPtr Finish(const YcbcrMatrix& m) const {
    PixelBlockPtr block = NewBlock(ow_, oh_, 24);
    if (!block) return nullptr;
    const double kr = m.kr, kb = m.kb, kg = 1.0 - kr - kb;
    const double yScale = m.full ? 1.0 : 255.0 / 219.0, yOffset = m.full ? 0.0 : 16.0;
    const double cScale = m.full ? 1.0 : 255.0 / 224.0;
    const int half = factor_ / 2;
    const auto clamp = [](double v) { return static_cast<uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5); };
    for (int oy = 0; oy < oh_; ++oy) {
      uint8_t* d = block->Row(oy);
      const int y0 = oy * factor_, y1 = std::min(height_, y0 + factor_);
      const int c0 = oy * half, c1 = std::min(ch_, c0 + half);
      const size_t at = static_cast<size_t>(oy) * ow_;
      for (int ox = 0; ox < ow_; ++ox, d += 3) {
        const int x0 = ox * factor_, x1 = std::min(width_, x0 + factor_);
        const int cx0 = ox * half, cx1 = std::min(cw_, cx0 + half);
        const double yy = (static_cast<double>(y_[at + ox]) / ((y1 - y0) * (x1 - x0)) - yOffset) * yScale;
        const int cn = (c1 - c0) * (cx1 - cx0);
        const double cb = (static_cast<double>(cb_[at + ox]) / cn - 128.0) * cScale;
        const double cr = (static_cast<double>(cr_[at + ox]) / cn - 128.0) * cScale;
        const double r = yy + 2.0 * (1.0 - kr) * cr;
        const double b = yy + 2.0 * (1.0 - kb) * cb;
        const double g = (yy - kr * r - kb * b) / kg;
        d[0] = clamp(b);
        d[1] = clamp(g);
        d[2] = clamp(r);
      }
    }
    return block;
  }

 private:
  // Adds the samples of a w x h piece at (x, y) of a width x height plane to its cell x cell blocks.
  void Add(uint16_t* sums, int cell, int width, int height, int x, int y, int w, int h, const uint8_t* p,
           ptrdiff_t stride) const {
    const int xEnd = std::min(width, x + w), yEnd = std::min(height, y + h);
    for (int row = y; row < yEnd; ++row) {
      const uint8_t* s = p + static_cast<ptrdiff_t>(row - y) * stride;
      uint16_t* acc = sums + static_cast<size_t>(row / cell) * ow_;
      for (int col = x; col < xEnd;) {
        const int ox = col / cell, end = std::min(xEnd, (ox + 1) * cell);
        uint32_t sum = 0;
        for (; col < end; ++col) sum += s[col - x];
        acc[ox] = static_cast<uint16_t>(acc[ox] + sum);
      }
    }
  }

  int width_ = 0, height_ = 0, factor_ = 1, cw_ = 0, ch_ = 0, ow_ = 0, oh_ = 0;
  std::vector<uint16_t> y_, cb_, cr_;
};

// FFmpeg's HEVC decoder, loaded on first use: it decodes a phone's picture in about half the
// time libheif's own decoder takes, and its 90-odd libraries would slow every start if linked.
struct Avcodec {
  decltype(&avcodec_find_decoder) findDecoder;
  decltype(&avcodec_alloc_context3) allocContext;
  decltype(&avcodec_open2) open;
  decltype(&avcodec_free_context) freeContext;
  decltype(&avcodec_send_packet) sendPacket;
  decltype(&avcodec_receive_frame) receiveFrame;
  decltype(&av_packet_alloc) packetAlloc;
  decltype(&av_packet_free) packetFree;
  decltype(&av_new_packet) newPacket;
  decltype(&av_frame_alloc) frameAlloc;
  decltype(&av_frame_free) frameFree;
  decltype(&av_mallocz) mallocz;
  const AVCodec* hevc = nullptr;

  // Null when the library or its HEVC decoder is missing.
  static const Avcodec* Get() {
    static const Avcodec* loaded = [] () -> const Avcodec* {
#define VELLORA_STR2(x) #x
#define VELLORA_STR(x) VELLORA_STR2(x)
      void* lib = ::dlopen("libavcodec.so." VELLORA_STR(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
#undef VELLORA_STR
#undef VELLORA_STR2
      if (!lib) return nullptr;
      static Avcodec api;
      bool all = true;
      const auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
        all = all && fn != nullptr;
      };
      bind(api.findDecoder, "avcodec_find_decoder");
      bind(api.allocContext, "avcodec_alloc_context3");
      bind(api.open, "avcodec_open2");
      bind(api.freeContext, "avcodec_free_context");
      bind(api.sendPacket, "avcodec_send_packet");
      bind(api.receiveFrame, "avcodec_receive_frame");
      bind(api.packetAlloc, "av_packet_alloc");
      bind(api.packetFree, "av_packet_free");
      bind(api.newPacket, "av_new_packet");
      bind(api.frameAlloc, "av_frame_alloc");
      bind(api.frameFree, "av_frame_free");
      bind(api.mallocz, "av_mallocz");
      decltype(&av_log_set_level) quiet = nullptr;
      bind(quiet, "av_log_set_level");
      if (!all) return nullptr;
      // Damaged files are refused by libheif's decoding, in its words; FFmpeg says nothing.
      quiet(AV_LOG_QUIET);
      api.hevc = api.findDecoder(AV_CODEC_ID_HEVC);
      return api.hevc ? &api : nullptr;
    }();
    return loaded;
  }
};

// One decoder for one run of tiles.
class HevcTileDecoder {
 public:
  HevcTileDecoder(const Avcodec& av, const std::vector<uint8_t>& config, int width, int height) : av_(av) {
    context_ = av.allocContext(av.hevc);
    packet_ = av.packetAlloc();
    frame_ = av.frameAlloc();
    if (!context_ || !packet_ || !frame_) return;
    context_->extradata = static_cast<uint8_t*>(av.mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context_->extradata) return;
    std::memcpy(context_->extradata, config.data(), config.size());
    context_->extradata_size = static_cast<int>(config.size());
    context_->thread_count = 1;
    // A stream that declares a frame far larger than its tile is refused before any allocation
    // (the coded size may add up to a coding block each way).
    context_->max_pixels = (int64_t(width) + 64) * (int64_t(height) + 64);
    // Any damage fails the decoding, which libheif then repeats to report it.
    context_->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
    ready_ = av.open(context_, av.hevc, nullptr) == 0;
  }
  ~HevcTileDecoder() {
    av_.frameFree(&frame_);
    av_.packetFree(&packet_);
    av_.freeContext(&context_);
  }

  // The decoded 8-bit 4:2:0 frame of one tile's coded ranges of the file, or null. The frame
  // stays valid until the next call.
  const AVFrame* Decode(const uint8_t* file, const std::vector<std::pair<size_t, size_t>>& ranges) {
    if (!ready_) return nullptr;
    size_t total = 0;
    for (const auto& [offset, length] : ranges) total += length;
    if (total > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE || av_.newPacket(packet_, static_cast<int>(total)) != 0)
      return nullptr;
    uint8_t* to = packet_->data;
    for (const auto& [offset, length] : ranges) {
      std::memcpy(to, file + offset, length);
      to += length;
    }
    // A picture is one access unit: sent with the end of the stream, it comes out at once.
    const bool sent = av_.sendPacket(context_, packet_) == 0 && av_.sendPacket(context_, nullptr) == 0;
    if (!sent || av_.receiveFrame(context_, frame_) != 0) return nullptr;
    ready_ = false;  // drained: the next tile needs a decoder of its own
    const bool planar = frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P;
    if (!planar || (frame_->flags & AV_FRAME_FLAG_CORRUPT) || frame_->decode_error_flags) return nullptr;
    return frame_;
  }

 private:
  const Avcodec& av_;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  bool ready_ = false;
};

// The 24-bit block turned by a quarter turn count (0-3, anticlockwise) or mirrored (4: top and
// bottom exchanged, 5: left and right), as libheif applies the container's irot and imir.
PixelBlockPtr Turned(const PixelBlock& in, int turn) {
  const int w = in.width, h = in.AbsHeight();
  const bool across = turn == 1 || turn == 3;
  PixelBlockPtr out = NewBlock(across ? h : w, across ? w : h, 24);
  if (!out) return nullptr;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = in.Row(y);
    for (int x = 0; x < w; ++x, s += 3) {
      int tx = x, ty = y;
      switch (turn) {
        case 1: tx = y, ty = w - 1 - x; break;
        case 2: tx = w - 1 - x, ty = h - 1 - y; break;
        case 3: tx = h - 1 - y, ty = x; break;
        case 4: ty = h - 1 - y; break;
        case 5: tx = w - 1 - x; break;
        default: break;
      }
      std::memcpy(out->Row(ty) + 3 * tx, s, 3);
    }
  }
  return out;
}

// A plain HEVC picture or grid (see PlainHevcOf) of 8-bit 4:2:0 samples decoded by FFmpeg and
// reduced by factor, each tile added to the reduction as it is decoded, so that no full-size
// picture is ever held. Null when the file is of another kind or FFmpeg cannot decode it.
PixelBlockPtr DecodePlainHevc(const uint8_t* data, size_t size, const heif_image_handle* handle, int factor,
                              int& width, int& height) {
  HevcCoded coded;
  if (!PlainHevcOf(data, size, coded)) return nullptr;
  // hvcC: chroma format (1 = 4:2:0) and bit depths less 8 in bytes 16-18.
  const std::vector<uint8_t>& c = coded.config;
  if (c.size() < 23 || (c[16] & 3) != 1 || (c[17] & 7) != 0 || (c[18] & 7) != 0) return nullptr;
  // Turned after the reduction, the blocks are those of the turned picture only where both sides
  // are whole blocks.
  if (!coded.turns.empty() && (coded.width % factor != 0 || coded.height % factor != 0)) return nullptr;
  const Avcodec* av = Avcodec::Get();
  if (!av) return nullptr;
  YcbcrReducer reducer;
  if (!reducer.Start(coded.width, coded.height, factor)) return nullptr;
  // The VUI of the coded stream counts where the file does not describe its colours.
  int matrix = heif_matrix_coefficients_ITU_R_BT_601_6;
  bool full = true;
  const bool described = HandleNclx(handle, matrix, full);
  std::atomic<bool> failed{false};
  std::atomic<int> streamMatrix{-1}, streamRange{-1};
  // Tiles whose blocks do not straddle two tiles are decoded on the team's threads.
  const bool apart = coded.tileWidth % factor == 0 && coded.tileHeight % factor == 0;
  const int tiles = static_cast<int>(coded.tiles.size());
  const int64_t work = apart ? int64_t(coded.width) * coded.height * 8 : 0;
  ParallelRuns(0, tiles, 1, work, [&](int begin, int end) {
    for (int t = begin; t < end && !failed.load(std::memory_order_relaxed); ++t) {
      HevcTileDecoder decoder(*av, coded.config, coded.tileWidth, coded.tileHeight);
      const AVFrame* f = decoder.Decode(data, coded.tiles[static_cast<size_t>(t)]);
      if (!f || f->width != coded.tileWidth || f->height != coded.tileHeight) {
        failed = true;
        return;
      }
      if (t == 0) {
        streamMatrix = f->colorspace;
        streamRange = f->color_range;
      }
      const int x = (t % coded.columns) * coded.tileWidth, y = (t / coded.columns) * coded.tileHeight;
      reducer.Put(x, y, f->width, f->height, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                  f->linesize[2]);
    }
  });
  if (failed) return nullptr;
  if (!described) {
    if (streamMatrix != AVCOL_SPC_UNSPECIFIED) matrix = streamMatrix;
    if (streamRange != AVCOL_RANGE_UNSPECIFIED) full = streamRange == AVCOL_RANGE_JPEG;
  }
  YcbcrMatrix m;
  if (!MatrixOf(matrix, full, m)) return nullptr;
  PixelBlockPtr block = reducer.Finish(m);
  width = coded.width;
  height = coded.height;
  for (const int turn : coded.turns) {
    if (!block) return nullptr;
    if (turn == 0) continue;
    block = Turned(*block, turn);
    if (turn == 1 || turn == 3) std::swap(width, height);
  }
  return block;
}

// The common phone picture (8-bit 4:2:0, no alpha) of libheif's decoding reduced by an even
// factor. Null when the decoded planes are of another kind.
PixelBlockPtr ReduceYcbcr420(heif_image* image, const heif_image_handle* handle, int factor) {
  if (heif_image_get_chroma_format(image) != heif_chroma_420) return nullptr;
  for (heif_channel c : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr})
    if (heif_image_get_bits_per_pixel_range(image, c) != 8) return nullptr;
  const int width = heif_image_get_width(image, heif_channel_Y);
  const int height = heif_image_get_height(image, heif_channel_Y);
  const int cw = heif_image_get_width(image, heif_channel_Cb), ch = heif_image_get_height(image, heif_channel_Cb);
  if (width <= 0 || height <= 0 || cw != (width + 1) / 2 || ch != (height + 1) / 2) return nullptr;
  int ys = 0, cbs = 0, crs = 0;
  const uint8_t* Y = heif_image_get_plane_readonly(image, heif_channel_Y, &ys);
  const uint8_t* Cb = heif_image_get_plane_readonly(image, heif_channel_Cb, &cbs);
  const uint8_t* Cr = heif_image_get_plane_readonly(image, heif_channel_Cr, &crs);
  if (!Y || !Cb || !Cr) return nullptr;

  // The matrix and range as libheif would use them: the image's own description, then the
  // file's, then BT.601 full range.
  int matrix = heif_matrix_coefficients_ITU_R_BT_601_6;
  bool full = true;
  heif_color_profile_nclx* nclx = nullptr;
  // libheif may hand back a profile together with an error: it is freed all the same.
  if (heif_image_get_nclx_color_profile(image, &nclx).code == heif_error_Ok && nclx) {
    matrix = nclx->matrix_coefficients;
    full = nclx->full_range_flag != 0;
  } else {
    HandleNclx(handle, matrix, full);
  }
  heif_nclx_color_profile_free(nclx);
  YcbcrMatrix m;
  YcbcrReducer reducer;
  if (!MatrixOf(matrix, full, m) || !reducer.Start(width, height, factor)) return nullptr;
  reducer.Put(0, 0, width, height, Y, ys, Cb, cbs, Cr, crs);
  return reducer.Finish(m);
}

bool DecodeHeifImage(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  Context context;
  Handle handle = OpenPrimary(data, size, context, why);
  if (!handle) return false;
  // Sizes after the container's rotation and crop; the limit applies before any pixel is decoded.
  if (!PictureSizeAllowed(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()))) {
    TooLarge(why);
    return false;
  }
  // libheif 1.15 gives the coded frame whatever size the file declares for it: a frame larger
  // than that is a damaged or forged file (its size escaped every bound set from the declaration).
  const int64_t declared =
      int64_t(heif_image_handle_get_width(handle.get())) * heif_image_handle_get_height(handle.get());
  const auto oversized = [&](int w, int h) {
    if (int64_t(w) * h <= declared) return false;
    SetWhy(why, "HEIF: the coded image is larger than its declared size");
    return true;
  };
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const int lumaBits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  const bool deep = lumaBits > 8;
  heif_chroma chroma;
  if (deep) chroma = alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
  else chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;

  // Rotation, mirroring and clean aperture of the container are applied; the EXIF orientation
  // that phones also write describes the same turn and is not applied again.
  std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) {
    TooLarge(why, "out of memory");
    return false;
  }
  options->ignore_transformations = 0;
  options->convert_hdr_to_8bit = 0;
  const int factor = ReductionFor(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()),
                                  sizeHint);
  if (!alpha && !deep && factor >= 2) {
    int fullWidth = 0, fullHeight = 0;
    if (PixelBlockPtr reduced = DecodePlainHevc(data, size, handle.get(), factor, fullWidth, fullHeight)) {
      out.block = std::move(reduced);
      out.hasAlpha = false;
      out.fullWidth = fullWidth;
      out.fullHeight = fullHeight;
      return true;
    }
    heif_image* planar = nullptr;
    const heif_error e = heif_decode_image(handle.get(), &planar, heif_colorspace_YCbCr, heif_chroma_420, options.get());
    Image planes(planar);
    if (e.code != heif_error_Ok || !planes) {
      SetWhy(why, std::string("HEIF: ") + (e.message ? e.message : "cannot decode"));
      return false;
    }
    if (oversized(heif_image_get_width(planes.get(), heif_channel_Y), heif_image_get_height(planes.get(), heif_channel_Y)))
      return false;
    if (PixelBlockPtr reduced = ReduceYcbcr420(planes.get(), handle.get(), factor)) {
      out.block = std::move(reduced);
      out.hasAlpha = false;
      out.fullWidth = heif_image_get_width(planes.get(), heif_channel_Y);
      out.fullHeight = heif_image_get_height(planes.get(), heif_channel_Y);
      return true;
    }
  }
  heif_image* decoded = nullptr;
  const heif_error err = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
  Image image(decoded);
  if (err.code != heif_error_Ok || !image) {
    SetWhy(why, std::string("HEIF: ") + (err.message ? err.message : "cannot decode"));
    return false;
  }
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!plane || width <= 0 || height <= 0 || !PictureSizeAllowed(width, height)) {
    SetWhy(why, "HEIF: no picture data");
    return false;
  }
  if (oversized(width, height)) return false;
  int bits = deep ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
  if (bits <= 8 || bits > 16) bits = deep ? 16 : 8;
  const uint32_t max = (1u << bits) - 1;
  const std::vector<uint8_t> sdr = deep ? HdrToSdrTable(TransferOf(handle.get()), max) : std::vector<uint8_t>{};
  const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(image.get()) != 0;

  // HEVC and AV1 have no reduced decoding; the rows are reduced on their way into the block.
  RowReducer reducer;
  if (!reducer.Start(width, height, alpha ? 32 : 24, alpha ? RowReducer::Layout::Bgra32 : RowReducer::Layout::Bgr24,
                     sizeHint)) {
    TooLarge(why);
    return false;
  }
  const int channels = alpha ? 4 : 3;
  const int sampleBytes = deep ? 2 : 1;
  std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = plane + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* d = row.data();
    for (int x = 0; x < width; ++x, s += channels * sampleBytes, d += channels) {
      uint8_t r, g, b;
      if (deep) {
        if (!sdr.empty()) {
          const auto sample = [&](const uint8_t* q) { return sdr[std::min<uint32_t>(q[0] | (q[1] << 8), max)]; };
          r = sample(s);
          g = sample(s + 2);
          b = sample(s + 4);
        } else {
          r = Reduce(s, max);
          g = Reduce(s + 2, max);
          b = Reduce(s + 4, max);
        }
      } else {
        r = s[0];
        g = s[1];
        b = s[2];
      }
      d[0] = b;
      d[1] = g;
      d[2] = r;
      if (!alpha) continue;
      const uint8_t a = deep ? Reduce(s + 6, max) : s[3];
      if (premultiplied && a != 0 && a != 255) {
        d[0] = static_cast<uint8_t>(std::min(255, (d[0] * 255 + a / 2) / a));
        d[1] = static_cast<uint8_t>(std::min(255, (d[1] * 255 + a / 2) / a));
        d[2] = static_cast<uint8_t>(std::min(255, (d[2] * 255 + a / 2) / a));
      }
      d[3] = a;
    }
    reducer.Put(y, row.data());
  }
  bool hasAlpha = false;
  PixelBlockPtr block = reducer.Finish(&hasAlpha);
  if (!block) {
    TooLarge(why, "out of memory");
    return false;
  }
  out.block = std::move(block);
  out.hasAlpha = alpha && hasAlpha;
  out.fullWidth = width;
  out.fullHeight = height;
  return true;
}

}  // namespace

DecodeOutcome DecodeHeif(const uint8_t* data, size_t size, int sizeHint, DecodedPicture& out, DecodeFailure* why) {
  return DecodeHeifImage(data, size, sizeHint, out, why) ? DecodeOutcome::Done : DecodeOutcome::Failed;
}

std::vector<uint8_t> HeifExifBlock(const uint8_t* bytes, size_t length) {
  Context context;
  Handle handle = OpenPrimary(bytes, length, context, nullptr);
  if (!handle) return {};
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1) return {};
  const size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
  // The block starts with the 32-bit offset of the TIFF header behind it.
  if (size < 8 || size > kMaxHeifMetadataBytes) return {};
  std::vector<uint8_t> data(size);
  if (heif_image_handle_get_metadata(handle.get(), id, data.data()).code != heif_error_Ok) return {};
  const size_t offset = (size_t{data[0]} << 24) | (size_t{data[1]} << 16) | (size_t{data[2]} << 8) | data[3];
  if (offset > size - 8) return {};
  return std::vector<uint8_t>(data.begin() + 4 + static_cast<ptrdiff_t>(offset), data.end());
}

}  // namespace codecs

namespace codecs {

std::optional<std::vector<uint8_t>> HeifProfile(const uint8_t* data, size_t length) {
  Context context;
  Handle handle = OpenPrimary(data, length, context, nullptr);
  if (!handle) return std::nullopt;
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle.get());
  if (type == heif_color_profile_type_rICC || type == heif_color_profile_type_prof) {
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle.get());
    if (size == 0 || size > kMaxHeifMetadataBytes) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    if (heif_image_handle_get_raw_color_profile(handle.get(), bytes.data()).code != heif_error_Ok) return std::nullopt;
    return bytes;
  }
  heif_color_profile_nclx* nclx = nullptr;
  const heif_error err = heif_image_handle_get_nclx_color_profile(handle.get(), &nclx);
  // libheif may hand back a profile together with an error (unknown codes): it is freed all the same.
  std::unique_ptr<heif_color_profile_nclx, NclxFree> owned(nclx);
  if (err.code != heif_error_Ok || !nclx) return std::nullopt;
  std::vector<uint8_t> profile = ProfileForNclx(*nclx);
  if (profile.empty()) return std::nullopt;
  return profile;
}

PictureMetadata HeifMetadata(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> block = HeifExifBlock(data, size);
  PictureMetadata m = block.empty() ? PictureMetadata{} : MetadataFromExifBlock(block.data(), block.size());
  // The XMP packet is a "mime" item of its own content type.
  Context context;
  Handle handle = OpenPrimary(data, size, context, nullptr);
  if (!handle) return m;
  heif_item_id ids[16];
  const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "mime", ids, 16);
  for (int i = 0; i < count; ++i) {
    const char* type = heif_image_handle_get_metadata_content_type(handle.get(), ids[i]);
    if (!type || std::strcmp(type, "application/rdf+xml") != 0) continue;
    const size_t bytes = heif_image_handle_get_metadata_size(handle.get(), ids[i]);
    if (bytes == 0 || bytes > kMaxHeifMetadataBytes) continue;
    std::string packet(bytes, '\0');
    if (heif_image_handle_get_metadata(handle.get(), ids[i], packet.data()).code != heif_error_Ok) continue;
    return MetadataFromXmpPacket(packet, std::move(m));
  }
  return m;
}

}  // namespace codecs
