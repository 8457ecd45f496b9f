// The detail and edge maps and their pixel passes: edge strength, mask multiply, mean, seven-tap blur.
#include "effects/analysis_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "color/colour_manage.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"

namespace {

constexpr double kEdgeGain = 0.58;
constexpr int kEdgeThresholdLight = 614;
constexpr uint32_t kEdgeFloor = 160;
constexpr unsigned kDetailMean = 64;
constexpr int kDetailSide = 160;

// Below this many rows the thread start costs more than the rows.
constexpr int kParallelRows = 64;

inline double LabDistance(uint32_t p, int L, int a, int b) {
  const int dL = LabL(p) - L;
  const int da = LabA(p) - a;
  const int db = LabB(p) - b;
  return std::sqrt(static_cast<double>(dL * dL + da * da + db * db));
}

}  // namespace

void MakeBlur7Weights(int (&weights)[4]) {
  int raw[4];
  for (int i = 0; i < 4; ++i) raw[i] = static_cast<int>(std::exp(-(i * i) / 32.0) * 1024.0);
  const int sum = raw[0] + 2 * (raw[1] + raw[2] + raw[3]);
  for (int i = 0; i < 4; ++i) weights[i] = raw[i] * 1024 / sum;
}

FitDimensions FitSize(int width, int height, int side) {
  const int64_t w = width, h = height, s = side;
  FitDimensions fit{};
  if (h < w) {
    fit.width = side;
    fit.height = static_cast<int>(s * h / w);
  } else {
    fit.width = h > 0 ? static_cast<int>(s * w / h) : side;
    fit.height = side;
  }
  fit.width = std::max(1, fit.width);
  fit.height = std::max(1, fit.height);
  return fit;
}

void EdgeStrength(CImageEx& image, int threshold) {
  if (image.IsNull() || image.GetBPP() != 32) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  CImageEx edges;
  if (!edges.Create(32, w, h, image.HasAlpha())) return;

  // Each output row reads three input rows and writes only itself, so rows are independent and
  // every pixel's sum is formed in the same order whatever the thread count.
#pragma omp parallel for schedule(static) if (h > kParallelRows)
  for (int y = 1; y < h - 1; ++y) {
    const uint32_t* above = image.Row32(y - 1);
    const uint32_t* row = image.Row32(y);
    const uint32_t* below = image.Row32(y + 1);
    uint32_t* out = edges.Row32(y);
    for (int x = 1; x < w - 1; ++x) {
      const uint32_t c = row[x];
      const int L = LabL(c), a = LabA(c), b = LabB(c);
      double sum = LabDistance(above[x - 1], L, a, b);
      sum += LabDistance(above[x], L, a, b);
      sum += LabDistance(above[x + 1], L, a, b);
      sum += LabDistance(row[x - 1], L, a, b);
      sum += LabDistance(row[x + 1], L, a, b);
      sum += LabDistance(below[x - 1], L, a, b);
      sum += LabDistance(below[x], L, a, b);
      sum += LabDistance(below[x + 1], L, a, b);
      int e = static_cast<int>(sum * kEdgeGain);
      if (e > 1023) e = 1023;
      if (L > threshold) e /= 4;
      out[x] = LabPixel(static_cast<uint32_t>(e), static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    }
  }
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

#pragma omp parallel for schedule(static) if (h > kParallelRows)
  for (int y = 0; y < h; ++y) {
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
  }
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

void BuildDetailMap(const CImageEx& picture, CVelloraImg& engine) {
  CImageEx& map = engine.DetailMap;
  map.Release();
  if (picture.IsNull()) return;
  // The fit follows the file's full size so that the map matches the working copy pixel for
  // pixel through MapScale, whatever reduction the decoder chose.
  const int w = engine.SourceWidth > 0 ? engine.SourceWidth : picture.GetWidth();
  const int h = engine.SourceHeight > 0 ? engine.SourceHeight : picture.GetHeight();
  const FitDimensions fit = FitSize(w, h, kDetailSide);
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
