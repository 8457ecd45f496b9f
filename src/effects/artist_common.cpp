// Shared pieces of the artist renderings: planes, blurs, resampling and noise.
#include "effects/artist_common.h"

#include <algorithm>
#include <cmath>

#include "color/colour_manage.h"
#include "platform/thread_team.h"

// Whatever the planes held is lost, as every value becomes 0. The width is widened to size_t
// before multiplying so that large pictures don't overflow int.
void LabPlanes::Resize(int w, int h) {
  width = w;
  height = h;
  const size_t n = static_cast<size_t>(w) * h;
  L.assign(n, 0.f);
  a.assign(n, 0.f);
  b.assign(n, 0.f);
}

// src.work must not be null. The size is taken from photo, so ToPlanes has to run before w, h and
// scale are set.
ArtistStart::ArtistStart(const ArtistSource& src) {
  ToPlanes(*src.work, photo);
  w = photo.width;
  h = photo.height;
  level = std::clamp(src.level, 0, 2);
  scale = ArtistLengthScale(w, h);
  faces = src.faces != nullptr && !src.faces->empty();
}

// The body may run for several rows at once. Callers read the results as soon as this returns. The
// per-row figure is only a cost estimate, multiplied here by the number of rows.
void ForRows(int h, int64_t workPerRow, const std::function<void(int)>& body) {
  ParallelRows(0, h, 4, workPerRow * h, body);
}

void ToPlanes(const CImageEx& lab, LabPlanes& out) {
  const int w = lab.GetWidth(), h = lab.GetHeight();
  out.Resize(w, h);
  ForRows(h, w, [&](int y) {
    const uint32_t* row = lab.Row32(y);
    const size_t o = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      out.L[o + x] = static_cast<float>(LabL(row[x]));
      out.a[o + x] = static_cast<float>(LabA(row[x]) - 512);
      out.b[o + x] = static_cast<float>(LabB(row[x]) - 512);
    }
  });
}

// Rounds first and clamps before the cast, since converting a negative float to unsigned is
// undefined. With offset 512, -600 gives -88 and so 0, while 511.6 rounds to 1024 and is held at
// 1023.
static inline uint32_t Field(float v, float offset) {
  const float r = std::nearbyint(v + offset);
  return static_cast<uint32_t>(r < 0.f ? 0.f : (r > 1023.f ? 1023.f : r));
}

void FromPlanes(const LabPlanes& in, CImageEx& lab) {
  const int w = in.width, h = in.height;
  // An image that already has the right depth and size is overwritten in place; anything else is
  // recreated.
  if (lab.IsNull() || lab.GetBPP() != 32 || lab.GetWidth() != w || lab.GetHeight() != h) {
    // Read before Release, so that the new image gets the old one's alpha setting.
    const bool alpha = lab.HasAlpha();
    lab.Release();
    // A failed Create is not reported: the caller can only tell from the image itself.
    if (!lab.Create(32, w, h, alpha)) return;
  }
  ForRows(h, w, [&](int y) {
    uint32_t* row = lab.Row32(y);
    const size_t o = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x)
      row[x] = LabPixel(Field(in.L[o + x], 0.f), Field(in.a[o + x], 512.f), Field(in.b[o + x], 512.f));
  });
}

// Only one side of the symmetric kernel is stored, so every tap but the centre counts twice in the
// total. Sigma 0.55 gives r = ceil(1.65) = 2 and weights of about 0.722, 0.138 and 0.001. Sigma
// must be above 0, as it is a divisor.
std::vector<float> GaussianTaps(float sigma) {
  const int r = std::max(1, static_cast<int>(std::ceil(sigma * 3.f)));
  std::vector<float> k(static_cast<size_t>(r) + 1);
  float total = 0.f;
  for (int i = 0; i <= r; ++i) {
    k[i] = std::exp(-0.5f * float(i * i) / (sigma * sigma));
    total += i == 0 ? k[i] : 2.f * k[i];
  }
  for (float& v : k) v /= total;
  return k;
}

// Needs w of at least 1, and row must not point into line, which may be reallocated. With r = 2
// the row 5 6 7 becomes 5 5 5 6 7 7 7.
void PadRow(const float* row, int w, int r, std::vector<float>& line) {
  line.resize(static_cast<size_t>(w) + 2 * r);
  for (int i = 0; i < r; ++i) {
    line[i] = row[0];
    line[static_cast<size_t>(w) + r + i] = row[w - 1];
  }
  std::copy(row, row + w, line.begin() + r);
}

bool MaskBox(const std::vector<float>& mask, int w, int h, int& x0, int& y0, int& x1, int& y1) {
  // The box starts inside out, so the first positive value sets all four sides and x1 stays -1
  // when there is none. The box is usable only when the result is true.
  x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const float* row = mask.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x)
      if (row[x] > 0.f) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  }
  return x1 >= 0;
}

void GaussianBlur(const float* src, float* dst, int w, int h, float sigma) {
  if (w <= 0 || h <= 0) return;
  const size_t n = static_cast<size_t>(w) * h;
  // So narrow a kernel would change next to nothing; returning here also keeps a sigma of 0 away
  // from the division in GaussianTaps.
  if (sigma < 0.3f) {
    if (dst != src) std::copy(src, src + n, dst);
    return;
  }
  const std::vector<float> k = GaussianTaps(sigma);
  const int r = static_cast<int>(k.size()) - 1;
  // The row pass finishes into tmp before the column pass writes dst, which is what lets src and
  // dst be the same plane.
  std::vector<float> tmp(n);
  // Along rows: each row padded by its edge pixels.
  ForRows(h, int64_t(w) * r, [&](int y) {
    std::vector<float> line;
    PadRow(src + static_cast<size_t>(y) * w, w, r, line);
    float* t = tmp.data() + static_cast<size_t>(y) * w;
    const float* c = line.data() + r;
    for (int x = 0; x < w; ++x) {
      float acc = k[0] * c[x];
      for (int i = 1; i <= r; ++i) acc += k[i] * (c[x - i] + c[x + i]);
      t[x] = acc;
    }
  });
  // Along columns, a row of output at a time (rows above and below clamped into the plane).
  ForRows(h, int64_t(w) * r, [&](int y) {
    float* d = dst + static_cast<size_t>(y) * w;
    const float* c = tmp.data() + static_cast<size_t>(y) * w;
    // This assigns rather than adds, clearing what dst held; the loop below then accumulates whole
    // rows, reading memory in order and writing only row y.
    for (int x = 0; x < w; ++x) d[x] = k[0] * c[x];
    for (int i = 1; i <= r; ++i) {
      const float* up = tmp.data() + static_cast<size_t>(std::max(0, y - i)) * w;
      const float* down = tmp.data() + static_cast<size_t>(std::min(h - 1, y + i)) * w;
      const float ki = k[i];
      for (int x = 0; x < w; ++x) d[x] += ki * (up[x] + down[x]);
    }
  });
}

// src must not point into dst, which is cleared first. For w = 5, hw is 3 and the last column has
// x0 = x1 = 4: that pixel is counted twice, so the factor 0.25 still yields a true mean.
void HalvePlane(const float* src, int w, int h, std::vector<float>& dst, int& hw, int& hh) {
  hw = (w + 1) / 2;
  hh = (h + 1) / 2;
  dst.assign(static_cast<size_t>(hw) * hh, 0.f);
  ForRows(hh, hw * 4, [&](int y) {
    const int y0 = 2 * y, y1 = std::min(h - 1, 2 * y + 1);
    const float* r0 = src + static_cast<size_t>(y0) * w;
    const float* r1 = src + static_cast<size_t>(y1) * w;
    float* d = dst.data() + static_cast<size_t>(y) * hw;
    for (int x = 0; x < hw; ++x) {
      const int x0 = 2 * x, x1 = std::min(w - 1, 2 * x + 1);
      d[x] = 0.25f * (r0[x0] + r0[x1] + r1[x0] + r1[x1]);
    }
  });
}

void DoublePlane(const float* src, int hw, int hh, std::vector<float>& dst, int w, int h) {
  dst.resize(static_cast<size_t>(w) * h);
  // Bilinear at the block centres, as SampleBilinear takes it: the half-size rows stretched along
  // x once, then every row an interpolation between two of them.
  std::vector<int> x0s(w), x1s(w);
  std::vector<float> fxs(w);
  for (int x = 0; x < w; ++x) {
    // Half-size sample k sits at 2k + 0.5 in full-size pixels, hence the shift by 0.5 before
    // halving. Pixels 0, 1, 2 and 3 map to -0.25 (clamped to 0), 0.25, 0.75 and 1.25.
    const float sx = std::clamp((float(x) - 0.5f) * 0.5f, 0.f, float(hw - 1));
    x0s[x] = static_cast<int>(sx);
    x1s[x] = x0s[x] + 1 < hw ? x0s[x] + 1 : x0s[x];
    fxs[x] = sx - float(x0s[x]);
  }
  std::vector<float> wide(static_cast<size_t>(w) * hh);
  ForRows(hh, w * 2, [&](int y) {
    const float* r = src + static_cast<size_t>(y) * hw;
    float* d = wide.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) d[x] = r[x0s[x]] + fxs[x] * (r[x1s[x]] - r[x0s[x]]);
  });
  ForRows(h, w * 2, [&](int y) {
    const float sy = std::clamp((float(y) - 0.5f) * 0.5f, 0.f, float(hh - 1));
    const int y0 = static_cast<int>(sy), y1 = y0 + 1 < hh ? y0 + 1 : y0;
    const float fy = sy - float(y0);
    const float* top = wide.data() + static_cast<size_t>(y0) * w;
    const float* bottom = wide.data() + static_cast<size_t>(y1) * w;
    float* d = dst.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) d[x] = top[x] + fy * (bottom[x] - top[x]);
  });
}

void SmoothNoise(std::vector<float>& out, int w, int h, float scale, uint32_t seed) {
  // White noise on a coarse grid, interpolated smoothly: blobs of about one grid step.
  const float step = std::max(1.f, scale);
  // Each pixel reads grid points ix and ix + 1, and the extra three leave room for that. With w =
  // 800 and step 2 there are 403 columns, and x = 799 reads 399 and 400.
  const int gw = static_cast<int>(float(w) / step) + 3, gh = static_cast<int>(float(h) / step) + 3;
  std::vector<float> grid(static_cast<size_t>(gw) * gh);
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x) grid[static_cast<size_t>(y) * gw + x] = HashNoise(x, y, seed);
  // The grid cell and smoothed fraction of every column, the same for every row.
  std::vector<int> ixs(w);
  std::vector<float> fxs(w);
  for (int x = 0; x < w; ++x) {
    const float gx = float(x) / step;
    ixs[x] = static_cast<int>(gx);
    const float fx = gx - float(ixs[x]);
    // Smoothstep: its slope is 0 at both ends, so no creases show along the grid lines. A fraction
    // of 0.25 becomes 0.15625.
    fxs[x] = fx * fx * (3.f - 2.f * fx);
  }
  out.resize(static_cast<size_t>(w) * h);
  ForRows(h, w * 4, [&](int y) {
    const float gy = float(y) / step;
    const int iy = static_cast<int>(gy);
    float fy = gy - float(iy);
    fy = fy * fy * (3.f - 2.f * fy);
    float* d = out.data() + static_cast<size_t>(y) * w;
    const float* g0 = grid.data() + static_cast<size_t>(iy) * gw;
    const float* g1 = g0 + gw;
    for (int x = 0; x < w; ++x) {
      const int ix = ixs[x];
      const float fx = fxs[x];
      const float top = g0[ix] + fx * (g0[ix + 1] - g0[ix]);
      const float bottom = g1[ix] + fx * (g1[ix + 1] - g1[ix]);
      d[x] = top + fy * (bottom - top);
    }
  });
}

void GrainNoise(std::vector<float>& out, int w, int h, float scale, uint32_t seed) {
  // The stretch below is centred on 0.5: 0.7 becomes 0.82, while 0.9 would reach 1.14 and is
  // clamped to 1.
  if (scale > 1.f) {
    SmoothNoise(out, w, h, scale, seed);
    // Interpolated noise spreads less than white noise; stretched back to about its spread.
    for (float& v : out) v = std::clamp(0.5f + 1.6f * (v - 0.5f), 0.f, 1.f);
    return;
  }
  out.resize(static_cast<size_t>(w) * h);
  ForRows(h, w * 6, [&](int y) {
    float* row = out.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) row[x] = HashNoise(x, y, seed);
  });
}

float ArtistLengthScale(int w, int h) {
  const int side = std::max(w, h);
  // A 1600 x 1200 copy gives 2, a 600 x 400 one gives 1.
  return side > 800 ? float(side) / 800.f : 1.f;
}

void RestoreFaceDetail(LabPlanes& out, const LabPlanes& photo, const std::vector<float>& mask, float sigma,
                       float strength) {
  const int w = out.width, h = out.height;
  // An empty or wrongly sized mask, or a photo of another size, leaves out as it is.
  if (mask.size() != static_cast<size_t>(w) * h || photo.width != w || photo.height != h) return;
  // Only the faces' surroundings are blurred: the box of the mask grown by the blur's reach.
  int x0, y0, x1, y1;
  if (!MaskBox(mask, w, h, x0, y0, x1, y1)) return;
  // One pixel more than the radius of GaussianTaps, so masked pixels blur over real neighbours and
  // the padding of the cut-out matters only at the picture's own borders. Sigma 1.5 gives 6.
  const int reach = static_cast<int>(std::ceil(3.f * sigma)) + 1;
  x0 = std::max(0, x0 - reach);
  y0 = std::max(0, y0 - reach);
  x1 = std::min(w - 1, x1 + reach);
  y1 = std::min(h - 1, y1 + reach);
  const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
  std::vector<float>* planes[3] = {&out.L, &out.a, &out.b};
  const std::vector<float>* sources[3] = {&photo.L, &photo.a, &photo.b};
  // Cut-outs of photo and out, then their blurs. Both blurs are complete before out is changed, so
  // the correction never feeds on itself.
  std::vector<float> po(static_cast<size_t>(bw) * bh), oo(po.size()), pb(po.size()), ob(po.size());
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) {
        const size_t i = static_cast<size_t>(y + y0) * w + (x + x0);
        po[static_cast<size_t>(y) * bw + x] = (*sources[c])[i];
        oo[static_cast<size_t>(y) * bw + x] = (*planes[c])[i];
      }
    GaussianBlur(po.data(), pb.data(), bw, bh, sigma);
    GaussianBlur(oo.data(), ob.data(), bw, bh, sigma);
    const float share = c == 0 ? strength : 0.5f * strength;
    ForRows(bh, bw * 4, [&](int y) {
      for (int x = 0; x < bw; ++x) {
        const size_t i = static_cast<size_t>(y + y0) * w + (x + x0);
        // With m = 0.5, a photo value of 500 over a blur of 480 and a rendering of 450 over 445
        // add 0.5 x (20 - 5) = 7.5. The sum is not clamped here and may leave the field's range.
        const float m = mask[i] * share;
        if (m <= 0.f) continue;
        const size_t j = static_cast<size_t>(y) * bw + x;
        (*planes[c])[i] += m * ((po[j] - pb[j]) - (oo[j] - ob[j]));
      }
    });
  }
}
