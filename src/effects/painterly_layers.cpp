// The painterly layers: adaptive blur, chroma gain, tone curve, diagonal erosion, base and line layers.
#include "effects/painterly_layers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "color/colour_manage.h"
#include "effects/vellora_img.h"
#include "image/work_scale.h"
#include "image/geometry.h"
#include "platform/thread_team.h"

namespace {

constexpr int kTaps = 16;  // one-sided weights per kernel at 800 pixels and below, centre included

inline int ClampField(int v) { return v < 0 ? 0 : (v > 1023 ? 1023 : v); }

// a or b pushed from neutral by 1126/1024; v is the field's offset from 512.
inline int GainedChroma(int v) { return ClampField(((v * 1126) >> 10) + 512); }

// Weights by tap and kernel (transposed so that one tap's weights for a run of pixels are one
// lookup each), the number of leading non-zero taps of each kernel, and the pixels at each end
// that a pass copies (one fewer than the taps of a kernel).
struct BlurTables {
  std::vector<std::array<int16_t, 16>> byTap;
  int taps[16];
  int margin;
};

BlurTables MakeBlurTables(const std::vector<int>& kernels, int tapCount) {
  BlurTables t{};
  t.byTap.assign(tapCount, {});
  t.margin = tapCount - 1;
  for (int k = 0; k < 16; ++k) {
    t.taps[k] = 1;
    for (int i = 0; i < tapCount; ++i) {
      const int w = kernels[static_cast<size_t>(k) * tapCount + i];
      t.byTap[i][k] = static_cast<int16_t>(w);
      if (w != 0) t.taps[k] = i + 1;
    }
  }
  return t;
}

// The sixteen kernels for an image whose longer side exceeds 800: sigma (k + 1) x side / 800 over
// taps reaching 15 x side / 800, made as at 800 and then evened out so that each totals what its
// 800-pixel kernel totals, so that a blur darkens a large picture exactly as much as a small one.
// At 800 and below these are the given kernels themselves.
std::vector<int> ScaledKernels(const int kernels[16][16], int side, int& tapCount) {
  tapCount = ScaledLength(kTaps - 1, side) + 1;
  std::vector<int> out(static_cast<size_t>(16) * tapCount, 0);
  if (tapCount == kTaps) {
    for (int k = 0; k < 16; ++k)
      for (int i = 0; i < kTaps; ++i) out[static_cast<size_t>(k) * kTaps + i] = kernels[k][i];
    return out;
  }
  const double stretch = static_cast<double>(side) / kLookReferenceSide;
  std::vector<int> raw(tapCount), remainder(tapCount);
  for (int k = 0; k < 16; ++k) {
    int target = kernels[k][0];
    for (int i = 1; i < kTaps; ++i) target += 2 * kernels[k][i];
    const double sigma = (k + 1) * stretch;
    int sum = 0;
    for (int i = 0; i < tapCount; ++i) {
      raw[i] = static_cast<int>(std::exp(-(static_cast<double>(i) * i) / (2.0 * sigma * sigma)) * 1024.0);
      sum += i == 0 ? raw[i] : 2 * raw[i];
    }
    int* w = out.data() + static_cast<size_t>(k) * tapCount;
    int total = 0;
    for (int i = 0; i < tapCount; ++i) {
      w[i] = raw[i] * 1024 / sum;
      remainder[i] = raw[i] * 1024 % sum;
      total += i == 0 ? w[i] : 2 * w[i];
    }
    // The centre counts once, every other tap twice: an odd difference goes to the centre, the
    // rest pair by pair to the taps that the truncation cut most (or least, when taking away).
    int missing = target - total;
    if (missing % 2 != 0) {
      const int step = missing > 0 ? 1 : -1;
      w[0] += step;
      missing -= step;
    }
    std::vector<int> order;
    for (int i = 1; i < tapCount; ++i)
      if (missing > 0 || w[i] > 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return missing > 0 ? remainder[a] > remainder[b] : remainder[a] < remainder[b];
    });
    for (size_t n = 0; missing != 0 && !order.empty(); n = (n + 1) % order.size()) {
      const int i = order[n];
      if (missing > 0) {
        ++w[i];
        missing -= 2;
      } else if (w[i] > 0) {
        --w[i];
        missing += 2;
      }
    }
  }
  return out;
}

// Scratch of one thread: the kernel index, the weights of one tap and the three sums per pixel.
struct SpanScratch {
  std::vector<uint8_t> kernel;
  std::vector<int16_t> weight;
  std::vector<int32_t> sum[3];
  void Reserve(int n) {
    kernel.resize(n);
    weight.resize(n);
    for (auto& s : sum) s.resize(n);
  }
};

// Filters count pixels of the three channel planes (L, a - 512, b - 512) whose taps lie stride
// elements apart; the kernel of pixel j is scratch.kernel[j]. Leaves the raw 10-bit fixed-point
// sums in scratch.sum. Weights that are zero for every pixel of the span are skipped, which
// changes no sum.
// w[j] = table[k[j]] for kernel indices 0-15.
void GatherWeights(const uint8_t* k, int count, const int16_t table[16], int16_t* w) {
  for (int j = 0; j < count; ++j) w[j] = table[k[j]];
}

#if defined(__x86_64__)
// The same lookup as two byte shuffles (low and high bytes of the weights), 32 pixels at a time.
__attribute__((target("avx2"))) void GatherWeightsAvx2(const uint8_t* k, int count, const int16_t table[16],
                                                       int16_t* w) {
  alignas(16) uint8_t low[16], high[16];
  for (int e = 0; e < 16; ++e) {
    low[e] = static_cast<uint8_t>(table[e] & 0xFF);
    high[e] = static_cast<uint8_t>(static_cast<uint16_t>(table[e]) >> 8);
  }
  const __m256i tableLow = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low)));
  const __m256i tableHigh = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high)));
  int j = 0;
  for (; j + 32 <= count; j += 32) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + j));
    const __m256i l = _mm256_shuffle_epi8(tableLow, index);
    const __m256i h = _mm256_shuffle_epi8(tableHigh, index);
    // The unpacks work within 128-bit lanes: a holds pixels 0-7 and 16-23, b 8-15 and 24-31.
    const __m256i a = _mm256_unpacklo_epi8(l, h);
    const __m256i b = _mm256_unpackhi_epi8(l, h);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + j), _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + j + 16), _mm256_permute2x128_si256(a, b, 0x31));
  }
  GatherWeights(k + j, count - j, table, w + j);
}
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();  // static initialisers may run before the CPU model is set up
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool kHaveAvx2 = false;
#endif

// Cloned for AVX2: the same integer arithmetic, so every clone gives the same sums.
__attribute__((target_clones("avx2", "default"))) void FilterSpan(const int16_t* const src[3], ptrdiff_t stride,
                                                                  int count, const BlurTables& tables,
                                                                  SpanScratch& s) {
  const uint8_t* __restrict k = s.kernel.data();
  int taps = 1;
  for (int j = 0; j < count; ++j) taps = std::max(taps, tables.taps[k[j]]);
  int16_t* __restrict w = s.weight.data();
  int32_t* __restrict acc[3] = {s.sum[0].data(), s.sum[1].data(), s.sum[2].data()};
  for (int i = 0; i < taps; ++i) {
#if defined(__x86_64__)
    if (kHaveAvx2)
      GatherWeightsAvx2(k, count, tables.byTap[i].data(), w);
    else
#endif
      GatherWeights(k, count, tables.byTap[i].data(), w);
    for (int c = 0; c < 3; ++c) {
      const int16_t* __restrict lo = src[c] - i * stride;
      const int16_t* __restrict hi = src[c] + i * stride;
      int32_t* __restrict sum = acc[c];
      // The centre tap counts once: lo and hi are the same pixel there.
      if (i == 0) {
        for (int j = 0; j < count; ++j) sum[j] = w[j] * lo[j];
      } else {
        for (int j = 0; j < count; ++j) sum[j] += w[j] * static_cast<int16_t>(lo[j] + hi[j]);
      }
    }
  }
}

// The fields of a finished sum: L capped at 1023, a and b (as offsets from 512) kept in range.
inline int16_t SumToL(int32_t sum) { return static_cast<int16_t>(std::min(1023, sum >> 10)); }
inline int16_t SumToChroma(int32_t sum) { return static_cast<int16_t>(ClampField((sum >> 10) + 512) - 512); }

}  // namespace

void MakeKernelTable(int table[16][16]) {
  for (int k = 0; k < 16; ++k) {
    const double sigma = k + 1;
    int raw[kTaps];
    int total = 0;
    for (int i = 0; i < kTaps; ++i) {
      raw[i] = static_cast<int>(std::exp(-(i * i) / (2.0 * sigma * sigma)) * 1024.0);
      total += i == 0 ? raw[i] : 2 * raw[i];
    }
    for (int i = 0; i < kTaps; ++i) table[k][i] = raw[i] * 1024 / total;
  }
}

int KernelIndex(int detail, int strength) {
  const int d = std::clamp(detail, 0, 255);
  const int t = std::clamp(strength, 0, 3);
  return ((255 - d) * (255 - d) * t) >> 14;
}

void AdaptiveBlur(CImageEx& image, int strength, const CImageEx& detailMap, const int kernels[16][16]) {
  if (strength < 1 || strength > 3 || image.IsNull() || image.GetBPP() != 32) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  CImageEx detail;
  ResizeTo(detailMap, detail, w, h, 8);
  // Without a usable detail map there is no kernel to choose: the image stays as it is.
  if (detail.IsNull() || detail.GetBPP() != 8 || detail.GetWidth() != w || detail.GetHeight() != h) return;

  uint8_t kernelOf[256];
  for (int d = 0; d < 256; ++d) kernelOf[d] = static_cast<uint8_t>(KernelIndex(d, strength));
  int tapCount = kTaps;
  const std::vector<int> scaled = ScaledKernels(kernels, std::max(w, h), tapCount);
  const BlurTables tables = MakeBlurTables(scaled, tapCount);
  const int margin = tables.margin;

  // The horizontal pass's result, as planes of L, a - 512 and b - 512.
  const size_t plane = static_cast<size_t>(w) * h;
  std::vector<int16_t> tmp[3];
  for (auto& p : tmp) p.resize(plane);

  const int64_t work = int64_t(w) * h * 64;
  ParallelRuns(0, h, 4, work, [&](int first, int last) {
    SpanScratch scratch;
    scratch.Reserve(w);
    std::vector<int16_t> row[3];
    for (auto& r : row) r.resize(w);
    for (int y = first; y < last; ++y) {
      const uint32_t* in = image.Row32(y);
      for (int x = 0; x < w; ++x) {
        row[0][x] = static_cast<int16_t>(LabL(in[x]));
        row[1][x] = static_cast<int16_t>(LabA(in[x]) - 512);
        row[2][x] = static_cast<int16_t>(LabB(in[x]) - 512);
      }
      int16_t* out[3] = {tmp[0].data() + static_cast<size_t>(y) * w, tmp[1].data() + static_cast<size_t>(y) * w,
                         tmp[2].data() + static_cast<size_t>(y) * w};
      for (int c = 0; c < 3; ++c) std::copy(row[c].begin(), row[c].end(), out[c]);
      const int count = w - 2 * margin;
      if (count <= 0) continue;
      const uint8_t* d = detail.Row(y);
      for (int j = 0; j < count; ++j) scratch.kernel[j] = kernelOf[d[margin + j]];
      const int16_t* src[3] = {row[0].data() + margin, row[1].data() + margin, row[2].data() + margin};
      FilterSpan(src, 1, count, tables, scratch);
      for (int j = 0; j < count; ++j) {
        out[0][margin + j] = SumToL(scratch.sum[0][j]);
        out[1][margin + j] = SumToChroma(scratch.sum[1][j]);
        out[2][margin + j] = SumToChroma(scratch.sum[2][j]);
      }
    }
  });

  // Every row of tmp is complete before any column is read.
  ParallelRuns(0, h, 4, work, [&](int first, int last) {
    SpanScratch scratch;
    scratch.Reserve(w);
    for (int y = first; y < last; ++y) {
      uint32_t* out = image.Row32(y);
      const size_t at = static_cast<size_t>(y) * w;
      // The chroma gain that follows the blur is folded into the write of every pixel.
      if (y < margin || y > h - 1 - margin) {
        for (int x = 0; x < w; ++x)
          out[x] = LabPixel(tmp[0][at + x], GainedChroma(tmp[1][at + x]), GainedChroma(tmp[2][at + x]));
        continue;
      }
      const uint8_t* d = detail.Row(y);
      for (int x = 0; x < w; ++x) scratch.kernel[x] = kernelOf[d[x]];
      const int16_t* src[3] = {tmp[0].data() + at, tmp[1].data() + at, tmp[2].data() + at};
      FilterSpan(src, w, w, tables, scratch);
      for (int x = 0; x < w; ++x)
        out[x] = LabPixel(SumToL(scratch.sum[0][x]), GainedChroma(SumToChroma(scratch.sum[1][x])),
                          GainedChroma(SumToChroma(scratch.sum[2][x])));
    }
  });
}

void ChromaGain(CImageEx& image) {
  if (image.IsNull() || image.GetBPP() != 32) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  ParallelRows(0, h, 8, int64_t(w) * h, [&](int y) {
    uint32_t* p = image.Row32(y);
    for (int x = 0; x < w; ++x)
      p[x] = LabPixel(LabL(p[x]), GainedChroma(LabA(p[x]) - 512), GainedChroma(LabB(p[x]) - 512));
  });
}

void ToneCurve(CImageEx& image, double fraction) {
  if (image.IsNull() || image.GetBPP() != 32) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  std::vector<int64_t> histogram(1024, 0);
  for (int y = 0; y < h; ++y) {
    const uint32_t* p = image.Row32(y);
    for (int x = 0; x < w; ++x) ++histogram[LabL(p[x])];
  }
  const int64_t brightest = static_cast<int64_t>(w) * h / 20;
  int white = 0;
  int64_t atOrAbove = 0;
  for (int v = 1023; v >= 0; --v) {
    atOrAbove += histogram[v];
    if (atOrAbove >= brightest) {
      white = v;
      break;
    }
  }
  if (white <= 768) white = 768;
  // Keeps the knee inside 0 ... W so that no segment divides by zero.
  if (!(fraction > 0.0)) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  const int knee = static_cast<int>(white * fraction);

  uint32_t curve[1024];
  for (int v = 0; v < 1024; ++v) {
    int out;
    if (v < knee)
      out = 512 * v / knee;
    else if (v < white)
      out = (v - knee) * 512 / (white - knee) + 512;
    else
      out = 1023;
    curve[v] = static_cast<uint32_t>(ClampField(out)) << 20;
  }
  ParallelRows(0, h, 8, int64_t(w) * h, [&](int y) {
    uint32_t* p = image.Row32(y);
    for (int x = 0; x < w; ++x) p[x] = curve[LabL(p[x])] | (p[x] & 0xFFFFFu);
  });
}

void DiagonalErosion(CImageEx& image) {
  if (image.IsNull() || image.GetBPP() != 32) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  // The grain's streaks reach as far as one pixel reaches at 800; near the border the walk stops
  // at the picture's edge.
  const int reach = ScaledLength(1, std::max(w, h));
  CImageEx eroded;
  if (!eroded.Create(32, w, h, image.HasAlpha())) return;
  ParallelRows(1, h - 1, 4, int64_t(w) * h * 4, [&](int y) {
    const uint32_t* row = image.Row32(y);
    uint32_t* out = eroded.Row32(y);
    if (reach == 1) {
      const uint32_t* above = image.Row32(y - 1);
      const uint32_t* below = image.Row32(y + 1);
      for (int x = 1; x < w - 1; ++x) {
        const int L = std::min({LabL(row[x]), LabL(above[x + 1]), LabL(below[x - 1])});
        out[x] = (static_cast<uint32_t>(L) << 20) | (row[x] & 0xFFFFFu);
      }
      return;
    }
    const uint32_t* above[16];
    const uint32_t* below[16];
    const int up = std::min({reach, y, 16}), down = std::min({reach, h - 1 - y, 16});
    for (int j = 1; j <= up; ++j) above[j - 1] = image.Row32(y - j);
    for (int j = 1; j <= down; ++j) below[j - 1] = image.Row32(y + j);
    for (int x = 1; x < w - 1; ++x) {
      int L = LabL(row[x]);
      const int right = std::min(up, w - 1 - x), left = std::min(down, x);
      for (int j = 1; j <= right; ++j) L = std::min(L, LabL(above[j - 1][x + j]));
      for (int j = 1; j <= left; ++j) L = std::min(L, LabL(below[j - 1][x - j]));
      out[x] = (static_cast<uint32_t>(L) << 20) | (row[x] & 0xFFFFFu);
    }
  });
  image.TakeBlock(eroded);
}

void RefreshBaseLayer(CVelloraImg& engine, const LookParams& params) {
  const int level = params.level;
  if (engine.BaseLevel == level && engine.BaseRendering == params.rendering) return;
  const bool vivid = params.rendering == Rendering::Vivid;
  engine.BaseLayer.CopyFrom(engine.WorkLab);
  AdaptiveBlur(engine.BaseLayer, level, engine.DetailMap, engine.KernelTable);
  ToneCurve(engine.BaseLayer, vivid ? kVividToneKnee : kToneKnee);
  DiagonalErosion(engine.BaseLayer);
  engine.BaseLevel = level;
  engine.BaseRendering = params.rendering;
}

void RefreshLineLayer(CVelloraImg& engine, int level) {
  const int strength = level != 0 ? 3 : 0;
  if (engine.LineStrength == strength) return;
  engine.LineLayer.CopyFrom(engine.EdgeMap);
  AdaptiveBlur(engine.LineLayer, strength, engine.DetailMap, engine.KernelTable);
  engine.LineStrength = strength;
}
