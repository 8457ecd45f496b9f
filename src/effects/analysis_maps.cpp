// The detail and edge maps and their pixel passes: edge strength, mask multiply, mean, seven-tap blur.
#include "effects/analysis_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "color/colour_manage.h"
#include "effects/vellora_img.h"
#include "image/work_scale.h"
#include "image/geometry.h"
#include "platform/thread_team.h"
#include "platform/work_fit.h"

namespace {

constexpr double kEdgeGain = 0.58;
constexpr int kEdgeThresholdLight = 614;
constexpr uint32_t kEdgeFloor = 160;
constexpr unsigned kDetailMean = 64;
constexpr int kDetailSide = 160;

// Squared Lab distance of two working pixels.
inline int LabDistance2(uint32_t p, uint32_t q) {
  const int dL = LabL(p) - LabL(q);
  const int da = LabA(p) - LabA(q);
  const int db = LabB(p) - LabB(q);
  return dL * dL + da * da + db * db;
}

// out[i] = sqrt(in[i]), correctly rounded on every path, so the values match std::sqrt exactly.
void SqrtRow(const int* in, double* out, int n) {
  int i = 0;
#ifdef __SSE2__
  for (; i + 2 <= n; i += 2) {
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_pd(out + i, _mm_sqrt_pd(_mm_cvtepi32_pd(pair)));
  }
#endif
  for (; i < n; ++i) out[i] = std::sqrt(static_cast<double>(in[i]));
}

// Distances between row r and the row b reach rows below it: straight down, down-right,
// down-left (reach columns across).
struct RowPairDistances {
  std::vector<double> down, downRight, downLeft;
  std::vector<int> squares;
  int row = -1;  // the upper row whose distances these are, -1 = none yet

  explicit RowPairDistances(int w) : down(w), downRight(w), downLeft(w), squares(w) {}

  void Compute(const uint32_t* r, const uint32_t* b, int w, int reach = 1) {
    for (int x = 0; x < w; ++x) squares[x] = LabDistance2(r[x], b[x]);
    SqrtRow(squares.data(), down.data(), w);
    for (int x = 0; x + reach < w; ++x) squares[x] = LabDistance2(r[x], b[x + reach]);
    SqrtRow(squares.data(), downRight.data(), w - reach);
    for (int x = 0; x + reach < w; ++x) squares[x] = LabDistance2(r[x + reach], b[x]);
    SqrtRow(squares.data(), downLeft.data(), w - reach);
  }
};

// EdgeStrength with the neighbours reach pixels away, for working copies above 800 pixels: the
// same eight differences as at 800, spanning what one pixel spans there. The outermost reach rows
// and columns stay the all-zero word.
void EdgeStrengthAcross(const CImageEx& image, CImageEx& edges, int threshold, int reach) {
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  // Each distance serves both of its pixels: a run of rows keeps the row pairs of the last
  // reach + 1 rows it walked, so the pair above a row is the pair it made reach rows earlier.
  ParallelRuns(reach, h - reach, 16, int64_t(w) * h * 16, [&](int first, int last) {
    std::vector<RowPairDistances> pairs(static_cast<size_t>(reach) + 1, RowPairDistances(w));
    std::vector<int> squares(w);
    std::vector<double> across(w);
    const auto pairFrom = [&](int top) -> const RowPairDistances& {
      RowPairDistances& p = pairs[static_cast<size_t>(top % (reach + 1))];
      if (p.row != top) {
        p.Compute(image.Row32(top), image.Row32(top + reach), w, reach);
        p.row = top;
      }
      return p;
    };
    for (int y = first; y < last; ++y) {
      const RowPairDistances& above = pairFrom(y - reach);
      const RowPairDistances& below = pairFrom(y);
      const uint32_t* row = image.Row32(y);
      for (int x = 0; x + reach < w; ++x) squares[x] = LabDistance2(row[x], row[x + reach]);
      SqrtRow(squares.data(), across.data(), w - reach);
      uint32_t* out = edges.Row32(y);
      for (int x = reach; x < w - reach; ++x) {
        // Reading order, as in the one-pixel pass.
        double sum = above.downRight[x - reach];
        sum += above.down[x];
        sum += above.downLeft[x];
        sum += across[x - reach];
        sum += across[x];
        sum += below.downLeft[x - reach];
        sum += below.down[x];
        sum += below.downRight[x];
        int e = static_cast<int>(sum * kEdgeGain);
        if (e > 1023) e = 1023;
        const uint32_t c = row[x];
        if (LabL(c) > threshold) e /= 4;
        out[x] = (c & 0xFFFFFu) | (static_cast<uint32_t>(e) << 20);
      }
    }
  });
}

}  // namespace

void MakeBlur7Weights(int (&weights)[4]) {
  int raw[4];
  for (int i = 0; i < 4; ++i) raw[i] = static_cast<int>(std::exp(-(i * i) / 32.0) * 1024.0);
  const int sum = raw[0] + 2 * (raw[1] + raw[2] + raw[3]);
  for (int i = 0; i < 4; ++i) weights[i] = raw[i] * 1024 / sum;
}

FitDimensions FitSize(int width, int height, int side) {
  const FitBox fit = FitInSide(width, height, side);
  return {fit.width, fit.height};
}

void EdgeStrength(CImageEx& image, int threshold) {
  if (image.IsNull() || image.GetBPP() != 32) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  CImageEx edges;
  if (!edges.Create(32, w, h, image.HasAlpha())) return;
  const int reach = ScaledLength(1, std::max(w, h));
  if (w < 2 * reach + 1 || h < 2 * reach + 1) {
    image.TakeBlock(edges);
    return;
  }
  if (reach > 1) {
    EdgeStrengthAcross(image, edges, threshold, reach);
    image.TakeBlock(edges);
    return;
  }

  // Every distance between two neighbours serves both of them, so each is computed once per run
  // of rows: the row pairs above and below a row are kept while a run is walked down. The eight
  // terms are summed in one fixed order, so the result is the same for any split of the rows
  // among threads (and equal to summing the eight square roots directly).
  ParallelRuns(1, h - 1, 16, int64_t(w) * h * 16, [&](int first, int last) {
    RowPairDistances above(w), below(w);
    std::vector<int> squares(w);
    std::vector<double> across(w);
    int previous = -2;
    for (int y = first; y < last; ++y) {
      const uint32_t* row = image.Row32(y);
      if (previous == y - 1) {
        std::swap(above, below);
      } else {
        above.Compute(image.Row32(y - 1), row, w);
      }
      below.Compute(row, image.Row32(y + 1), w);
      previous = y;
      for (int x = 0; x + 1 < w; ++x) squares[x] = LabDistance2(row[x], row[x + 1]);
      SqrtRow(squares.data(), across.data(), w - 1);

      uint32_t* out = edges.Row32(y);
      for (int x = 1; x < w - 1; ++x) {
        // Neighbours in reading order: upper left, up, upper right, left, right, lower left,
        // down, lower right.
        double sum = above.downRight[x - 1];
        sum += above.down[x];
        sum += above.downLeft[x];
        sum += across[x - 1];
        sum += across[x];
        sum += below.downLeft[x - 1];
        sum += below.down[x];
        sum += below.downRight[x];
        int e = static_cast<int>(sum * kEdgeGain);
        if (e > 1023) e = 1023;
        const uint32_t c = row[x];
        if (LabL(c) > threshold) e /= 4;
        out[x] = (c & 0xFFFFFu) | (static_cast<uint32_t>(e) << 20);
      }
    }
  });
  image.TakeBlock(edges);
}

void MaskMultiply(CImageEx& image, const CImageEx& mask) {
  if (image.IsNull() || mask.IsNull()) return;
  const int bits = image.GetBPP();
  if (bits != 8 && bits != 32) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  CImageEx stretched;
  ResizeTo(mask, stretched, w, h, 8);
  if (stretched.IsNull() || stretched.GetWidth() != w || stretched.GetHeight() != h) return;

  ParallelRows(0, h, 8, int64_t(w) * h, [&](int y) {
    const uint8_t* m = stretched.Row(y);
    if (bits == 8) {
      uint8_t* p = image.Row(y);
      for (int x = 0; x < w; ++x) p[x] = static_cast<uint8_t>((unsigned{m[x]} * p[x]) >> 8);
    } else {
      uint32_t* p = image.Row32(y);
      for (int x = 0; x < w; ++x) {
        uint32_t L = (m[x] * ((p[x] >> 20) & 0x3FFu)) >> 8;
        if (L < kEdgeFloor) L = 0;
        p[x] = (p[x] & ~(0x3FFu << 20)) | (L << 20);
      }
    }
  });
}

void MeanNormalise(CImageEx& image) {
  if (image.IsNull() || image.GetBPP() != 8) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  uint64_t sum = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = image.Row(y);
    for (int x = 0; x < w; ++x) sum += p[x];
  }
  const uint64_t mean = sum / (static_cast<uint64_t>(w) * static_cast<uint64_t>(h));
  if (mean == 0) return;
  uint8_t table[256];
  for (unsigned i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(std::min<uint64_t>(255, kDetailMean * i / mean));
  for (int y = 0; y < h; ++y) {
    uint8_t* p = image.Row(y);
    for (int x = 0; x < w; ++x) p[x] = table[p[x]];
  }
}

void Blur7(CImageEx& image, const int (&weights)[4]) {
  if (image.IsNull() || image.GetBPP() != 8) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  CImageEx temp;
  if (!temp.Create(8, w, h, false)) return;
  const unsigned k0 = static_cast<unsigned>(weights[0]);
  const unsigned k1 = static_cast<unsigned>(weights[1]);
  const unsigned k2 = static_cast<unsigned>(weights[2]);
  const unsigned k3 = static_cast<unsigned>(weights[3]);

  for (int y = 0; y < h; ++y) {
    const uint8_t* p = image.Row(y);
    uint8_t* out = temp.Row(y);
    std::memcpy(out, p, static_cast<size_t>(w));
    for (int x = 3; x <= w - 4; ++x) {
      const unsigned s = k0 * p[x] + k1 * (unsigned{p[x - 1]} + p[x + 1]) + k2 * (unsigned{p[x - 2]} + p[x + 2]) +
                         k3 * (unsigned{p[x - 3]} + p[x + 3]);
      out[x] = static_cast<uint8_t>(s >> 10);
    }
  }

  for (int y = 0; y < h; ++y) {
    uint8_t* out = image.Row(y);
    if (y < 3 || y > h - 4) {
      std::memcpy(out, temp.Row(y), static_cast<size_t>(w));
      continue;
    }
    const uint8_t* r0 = temp.Row(y);
    const uint8_t* u1 = temp.Row(y - 1);
    const uint8_t* d1 = temp.Row(y + 1);
    const uint8_t* u2 = temp.Row(y - 2);
    const uint8_t* d2 = temp.Row(y + 2);
    const uint8_t* u3 = temp.Row(y - 3);
    const uint8_t* d3 = temp.Row(y + 3);
    for (int x = 0; x < w; ++x) {
      const unsigned s = k0 * r0[x] + k1 * (unsigned{u1[x]} + d1[x]) + k2 * (unsigned{u2[x]} + d2[x]) +
                         k3 * (unsigned{u3[x]} + d3[x]);
      out[x] = static_cast<uint8_t>(s >> 10);
    }
  }
}

void BuildDetailMap(const CImageEx& picture, CVelloraImg& engine, const LoadInfo* extent) {
  CImageEx& map = engine.DetailMap;
  map.Release();
  if (picture.IsNull()) return;
  // The fit follows the file's full size so that the map matches the working copy pixel for
  // pixel through MapScale, whatever reduction the decoder chose.
  const int w = engine.SourceWidth > 0 ? engine.SourceWidth : picture.GetWidth();
  const int h = engine.SourceHeight > 0 ? engine.SourceHeight : picture.GetHeight();
  const FitDimensions fit = FitSize(w, h, kDetailSide);
  if (extent)
    ResizeFromExtent(picture, *extent, map, fit.width, fit.height, 32);
  else
    ResizeTo(picture, map, fit.width, fit.height, 32);
  if (map.IsNull()) return;
  engine.ColourManager.TranslateToLab(map);
  EdgeStrength(map, 1023);
  engine.ColourManager.LabToGrey(map, map);
  Blur7(map, engine.Blur7Weights);
  MaskMultiply(map, engine.CentreWeight);
  MeanNormalise(map);
  Blur7(map, engine.Blur7Weights);
}

void BuildEdgeMap(CVelloraImg& engine) {
  engine.EdgeMap.Release();
  if (engine.WorkLab.IsNull()) return;
  engine.EdgeMap.CopyFrom(engine.WorkLab);
  EdgeStrength(engine.EdgeMap, kEdgeThresholdLight);
  MaskMultiply(engine.EdgeMap, engine.DetailMap);
}
