// Mapping a picture to a panel's inks: compression toward the inks, then diffusion or a pattern.
#include "color/panel_dither.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/thread_team.h"

namespace {

struct Rgb {
  float r, g, b;
};

// The cube root with its sign, from a bit-level first guess (within 4 %) and one Halley step
// (within about 1e-4, far below any difference between inks): std::cbrt costs most of a dot's
// time otherwise.
inline float SignedCbrt(float x) {
  const float ax = std::fabs(x);
  if (ax < 1e-20f) return 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &ax, 4);
  bits = bits / 3 + 709921077u;
  float y;
  std::memcpy(&y, &bits, 4);
  const float y3 = y * y * y;
  y = y * (y3 + 2.0f * ax) / (2.0f * y3 + ax);
  return x < 0 ? -y : y;
}

// Linear sRGB to OKLab and back (Björn Ottosson's matrices).
inline OkLab OkLabOfLinear(const Rgb& c) {
  const float l = SignedCbrt(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
  const float m = SignedCbrt(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
  const float s = SignedCbrt(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

inline Rgb LinearOfOkLab(const OkLab& c) {
  const float l1 = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
  const float m1 = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
  const float s1 = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;
  const float l = l1 * l1 * l1, m = m1 * m1 * m1, s = s1 * s1 * s1;
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

// The angle of (x, y) in 0-1 turns, within about 0.001 turn: enough to pick a hue bin.
inline float Turns(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float mn = std::min(ax, ay), mx = std::max(ax, ay);
  const float t = mx > 0 ? mn / mx : 0.0f;
  const float t2 = t * t;
  float r = ((-0.0464964749f * t2 + 0.15931422f) * t2 - 0.327622764f) * t2 * t + t;  // atan(t), 0-pi/4
  if (ay > ax) r = 1.57079637f - r;
  if (x < 0) r = 3.14159274f - r;
  if (y < 0) r = -r;
  r *= 0.159154943f;
  return r < 0 ? r + 1.0f : r;
}

// CIE lightness of a relative luminance, and back.
double LstarOfY(double y) { return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0; }
double YOfLstar(double l) { return l > 8.0 ? std::pow((l + 16.0) / 116.0, 3.0) : l * 27.0 / 24389.0; }
double LuminanceOf(const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// What mixtures of the inks reach: the largest OKLab chroma at each hue and lightness, sampled
// over the faces of the inks' hull in linear light (every boundary point mixes at most three
// inks), and the lightness map that squeezes the picture's CIE lightness into the inks' range.
class InkGamut {
 public:
  static constexpr int kHueBins = 96;
  static constexpr int kLightBins = 64;
  static constexpr int kToneSteps = 1024;

  explicit InkGamut(const std::vector<Rgb>& inks) {
    double yMin = 1e9, yMax = -1e9;
    for (const Rgb& ink : inks) {
      yMin = std::min(yMin, LuminanceOf(ink));
      yMax = std::max(yMax, LuminanceOf(ink));
    }
    lMin_ = OkLabOfLinear({float(yMin), float(yMin), float(yMin)}).L;
    lMax_ = OkLabOfLinear({float(yMax), float(yMax), float(yMax)}).L;
    for (const Rgb& ink : inks) {
      if (LuminanceOf(ink) == yMin) dark_ = OkLabOfLinear(ink);
      if (LuminanceOf(ink) == yMax) light_ = OkLabOfLinear(ink);
    }
    // Lightness: CIE L* of the picture scaled linearly into [L* darkest, L* lightest].
    const double lsMin = LstarOfY(yMin), lsMax = LstarOfY(yMax);
    for (int i = 0; i <= kToneSteps; ++i) {
      const double L = 1.1 * i / kToneSteps;  // OKLab L of a grey is the cube root of its luminance
      const double ls = LstarOfY(L * L * L);
      const double mapped = lsMin + (lsMax - lsMin) * std::min(ls, 100.0) / 100.0;
      tone_[i] = static_cast<float>(std::cbrt(YOfLstar(mapped)));
    }
    chroma_.assign(static_cast<size_t>(kHueBins) * kLightBins, 0.0f);
    const int n = static_cast<int>(inks.size());
    constexpr int kSteps = 24;
    const auto sample = [&](const Rgb& c) {
      const OkLab p = OkLabOfLinear(c);
      const float ch = std::hypot(p.a, p.b);
      if (ch < 1e-4f) return;
      const int li = LightBin(p.L);
      if (li < 0) return;
      const int hi = std::min(kHueBins - 1, static_cast<int>(Turns(p.b, p.a) * kHueBins));
      float& slot = chroma_[static_cast<size_t>(li) * kHueBins + hi];
      slot = std::max(slot, ch);
    };
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        for (int k = (n == 2 ? j : j + 1); k < n; ++k)
          for (int u = 0; u <= kSteps; ++u)
            for (int v = 0; u + v <= kSteps; ++v) {
              const float wi = float(u) / kSteps, wj = float(v) / kSteps, wk = 1.0f - wi - wj;
              const Rgb& a = inks[i];
              const Rgb& b = inks[j];
              const Rgb& c = inks[k];
              sample({wi * a.r + wj * b.r + wk * c.r, wi * a.g + wj * b.g + wk * c.g, wi * a.b + wj * b.b + wk * c.b});
            }
    // A bin no sample fell in takes the smaller of its nearest filled neighbours around the hue
    // circle, so that sparse sampling leaves no false hole in the hull.
    for (int li = 0; li < kLightBins; ++li) {
      float* row = &chroma_[static_cast<size_t>(li) * kHueBins];
      std::array<float, kHueBins> filled;
      for (int h = 0; h < kHueBins; ++h) {
        if (row[h] > 0) {
          filled[h] = row[h];
          continue;
        }
        float left = 0, right = 0;
        for (int d = 1; d < kHueBins / 4 && left == 0; ++d) left = row[(h - d + kHueBins) % kHueBins];
        for (int d = 1; d < kHueBins / 4 && right == 0; ++d) right = row[(h + d) % kHueBins];
        filled[h] = std::min(left, right);
      }
      std::copy(filled.begin(), filled.end(), row);
    }
  }

  // The tint of the panel's own grey at lightness L: its white's and black's tints blended, so
  // that the photo's white is the panel's white and not a mixture around it.
  void Tint(float L, float& a, float& b) const {
    const float t = lMax_ > lMin_ ? std::clamp((L - lMin_) / (lMax_ - lMin_), 0.0f, 1.0f) : 1.0f;
    a = light_.a * t + dark_.a * (1 - t);
    b = light_.b * t + dark_.b * (1 - t);
  }

  float Tone(float L) const {
    const float x = std::clamp(L, 0.0f, 1.1f) * (kToneSteps / 1.1f);
    const int i = std::min(static_cast<int>(x), kToneSteps - 1);
    const float f = x - i;
    return tone_[i] + (tone_[i + 1] - tone_[i]) * f;
  }

  // The largest chroma at lightness L and hue (in turns), interpolated between bins.
  float MaxChroma(float L, float hue) const {
    const float lx = (L - lMin_) / (lMax_ - lMin_) * kLightBins - 0.5f;
    const float hx = hue * kHueBins - 0.5f;
    const int l0 = std::clamp(static_cast<int>(std::floor(lx)), 0, kLightBins - 1);
    const int l1 = std::min(l0 + 1, kLightBins - 1);
    const float lf = std::clamp(lx - l0, 0.0f, 1.0f);
    const int h0f = static_cast<int>(std::floor(hx));
    const float hf = hx - h0f;
    const int h0 = (h0f + kHueBins) % kHueBins, h1 = (h0 + 1) % kHueBins;
    const float* r0 = &chroma_[static_cast<size_t>(l0) * kHueBins];
    const float* r1 = &chroma_[static_cast<size_t>(l1) * kHueBins];
    const float c0 = r0[h0] + (r0[h1] - r0[h0]) * hf;
    const float c1 = r1[h0] + (r1[h1] - r1[h0]) * hf;
    return c0 + (c1 - c0) * lf;
  }

 private:
  int LightBin(float L) const {
    if (lMax_ <= lMin_) return -1;
    const int i = static_cast<int>((L - lMin_) / (lMax_ - lMin_) * kLightBins);
    return i < 0 || i >= kLightBins ? -1 : i;
  }

  float lMin_ = 0, lMax_ = 1;
  OkLab dark_{0, 0, 0}, light_{1, 0, 0};
  std::array<float, kToneSteps + 1> tone_{};
  std::vector<float> chroma_;
};

// The picture's colour compressed toward the inks, in linear light: lightness into their range,
// chroma kept up to kKnee of what the inks reach there and rolled off smoothly above it.
constexpr float kKnee = 0.75f;

inline Rgb Compress(const InkGamut& gamut, const Rgb& c) {
  OkLab p = OkLabOfLinear(c);
  p.L = gamut.Tone(p.L);
  const float ch = std::sqrt(p.a * p.a + p.b * p.b);
  if (ch > 1e-5f) {
    const float limit = gamut.MaxChroma(p.L, Turns(p.b, p.a));
    const float knee = kKnee * limit;
    float wanted = ch;
    if (limit <= 1e-5f) {
      wanted = 0;
    } else if (ch > knee) {
      const float room = limit - knee;
      wanted = knee + room * (1.0f - std::exp(-(ch - knee) / room));
    }
    const float scale = wanted / ch;
    p.a *= scale;
    p.b *= scale;
  }
  float ta, tb;
  gamut.Tint(p.L, ta, tb);
  p.a += ta;
  p.b += tb;
  return LinearOfOkLab(p);
}

// Compress on a grid of 33 nodes a channel over the sRGB bytes, interpolated in between: the
// compression is smooth, and a dot then costs a few loads instead of a hue angle, an exponential
// and three cube roots.
class CompressionGrid {
 public:
  static constexpr int kNodes = 33;

  explicit CompressionGrid(const InkGamut& gamut) : nodes_(static_cast<size_t>(kNodes) * kNodes * kNodes) {
    std::array<float, kNodes> linear;
    for (int i = 0; i < kNodes; ++i) linear[i] = LinearOfSrgb(std::min(255, i * 8) / 255.0f);
    ParallelRows(0, kNodes, 1, int64_t(kNodes) * kNodes * kNodes * 60, [&](int r) {
      for (int g = 0; g < kNodes; ++g)
        for (int b = 0; b < kNodes; ++b) nodes_[Index(r, g, b)] = Compress(gamut, {linear[r], linear[g], linear[b]});
    });
  }

  Rgb At(int r, int g, int b) const {
    // Nodes every 8 levels; the last one stands at 255 and spans the 7 levels before it.
    const auto split = [](int v, int& node) {
      node = std::min(v >> 3, kNodes - 2);
      const int base = node * 8, span = node == kNodes - 2 ? 255 - base : 8;
      return static_cast<float>(v - base) / static_cast<float>(span);
    };
    int ri, gi, bi;
    const float fr = split(r, ri), fg = split(g, gi), fb = split(b, bi);
    Rgb out{0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
      const int dr = corner >> 2, dg = (corner >> 1) & 1, db = corner & 1;
      const float w = (dr ? fr : 1 - fr) * (dg ? fg : 1 - fg) * (db ? fb : 1 - fb);
      const Rgb& n = nodes_[Index(ri + dr, gi + dg, bi + db)];
      out.r += w * n.r;
      out.g += w * n.g;
      out.b += w * n.b;
    }
    return out;
  }

 private:
  static size_t Index(int r, int g, int b) { return (static_cast<size_t>(r) * kNodes + g) * kNodes + b; }
  std::vector<Rgb> nodes_;
};

struct Tap {
  int dx, dy;
  float weight;
};

// The kernels, their weights already divided.
std::vector<Tap> KernelTaps(DitherKernel kernel) {
  switch (kernel) {
    case DitherKernel::FloydSteinberg:
      return {{1, 0, 7 / 16.f}, {-1, 1, 3 / 16.f}, {0, 1, 5 / 16.f}, {1, 1, 1 / 16.f}};
    case DitherKernel::Atkinson:
      return {{1, 0, 1 / 8.f}, {2, 0, 1 / 8.f}, {-1, 1, 1 / 8.f}, {0, 1, 1 / 8.f}, {1, 1, 1 / 8.f}, {0, 2, 1 / 8.f}};
    case DitherKernel::JarvisJudiceNinke:
      return {{1, 0, 7 / 48.f},  {2, 0, 5 / 48.f},  {-2, 1, 3 / 48.f}, {-1, 1, 5 / 48.f}, {0, 1, 7 / 48.f},
              {1, 1, 5 / 48.f},  {2, 1, 3 / 48.f},  {-2, 2, 1 / 48.f}, {-1, 2, 3 / 48.f}, {0, 2, 5 / 48.f},
              {1, 2, 3 / 48.f},  {2, 2, 1 / 48.f}};
    case DitherKernel::Stucki:
      return {{1, 0, 8 / 42.f},  {2, 0, 4 / 42.f},  {-2, 1, 2 / 42.f}, {-1, 1, 4 / 42.f}, {0, 1, 8 / 42.f},
              {1, 1, 4 / 42.f},  {2, 1, 2 / 42.f},  {-2, 2, 1 / 42.f}, {-1, 2, 2 / 42.f}, {0, 2, 4 / 42.f},
              {1, 2, 2 / 42.f},  {2, 2, 1 / 42.f}};
    case DitherKernel::BlueNoise:
      break;
  }
  return {};
}

// The inks in both spaces, and the nearest of them in OKLab.
struct InkSet {
  std::vector<Rgb> linear;
  std::vector<OkLab> lab;

  int Nearest(const OkLab& p) const {
    int best = 0;
    float bestDistance = 1e30f;
    for (size_t i = 0; i < lab.size(); ++i) {
      const float dL = p.L - lab[i].L, da = p.a - lab[i].a, db = p.b - lab[i].b;
      const float d = dL * dL + da * da + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    return best;
  }
};

// Errors carried past a channel's reach are dropped: beyond the inks no later dot can pay them
// back, and left in they smear a saturated edge over its neighbours.
inline float Reach(float v) { return std::clamp(v, -0.05f, 1.05f); }

void Diffuse(const std::vector<Rgb>& base, int width, int height, const InkSet& inks, DitherKernel kernel,
             uint8_t* out) {
  const std::vector<Tap> taps = KernelTaps(kernel);
  constexpr int kPad = 2;
  const int stride = width + 2 * kPad;
  // Three rows of carried error: this row and the two below.
  std::vector<Rgb> rows(static_cast<size_t>(stride) * 3, Rgb{0, 0, 0});
  Rgb* err[3] = {&rows[0], &rows[stride], &rows[2 * static_cast<size_t>(stride)]};
  for (int y = 0; y < height; ++y) {
    const bool forward = (y & 1) == 0;
    const Rgb* in = &base[static_cast<size_t>(y) * width];
    uint8_t* o = out + static_cast<size_t>(y) * width;
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      Rgb& e = err[0][x + kPad];
      const Rgb v{Reach(in[x].r + e.r), Reach(in[x].g + e.g), Reach(in[x].b + e.b)};
      const int ink = inks.Nearest(OkLabOfLinear(v));
      o[x] = static_cast<uint8_t>(ink);
      const Rgb& chosen = inks.linear[ink];
      const Rgb q{v.r - chosen.r, v.g - chosen.g, v.b - chosen.b};
      for (const Tap& t : taps) {
        Rgb& d = err[t.dy][x + (forward ? t.dx : -t.dx) + kPad];
        d.r += q.r * t.weight;
        d.g += q.g * t.weight;
        d.b += q.b * t.weight;
      }
    }
    std::rotate(err, err + 1, err + 3);
    std::fill(err[2], err[2] + stride, Rgb{0, 0, 0});
  }
}

// A 64 x 64 blue-noise threshold map (void and cluster, Gaussian energy of sigma 1.5 on the
// torus), ranks 0-4095; made once, deterministically.
constexpr int kNoiseSide = 64;
constexpr int kNoiseCells = kNoiseSide * kNoiseSide;

std::vector<uint16_t> MakeBlueNoise() {
  std::vector<float> kernel(kNoiseCells);
  for (int y = 0; y < kNoiseSide; ++y)
    for (int x = 0; x < kNoiseSide; ++x) {
      const int dx = std::min(x, kNoiseSide - x), dy = std::min(y, kNoiseSide - y);
      kernel[y * kNoiseSide + x] = std::exp(-(dx * dx + dy * dy) / (2.0f * 1.5f * 1.5f));
    }
  std::vector<uint8_t> on(kNoiseCells, 0);
  std::vector<float> energy(kNoiseCells, 0.0f);
  const auto toggle = [&](int cell, float sign) {
    on[cell] = sign > 0;
    const int cx = cell % kNoiseSide, cy = cell / kNoiseSide;
    for (int y = 0; y < kNoiseSide; ++y) {
      const int ky = ((y - cy) + kNoiseSide) % kNoiseSide;
      for (int x = 0; x < kNoiseSide; ++x)
        energy[y * kNoiseSide + x] += sign * kernel[ky * kNoiseSide + ((x - cx) + kNoiseSide) % kNoiseSide];
    }
  };
  // Tightest cluster: the set cell of highest energy; largest void: the free cell of lowest.
  const auto extreme = [&](bool set, bool highest) {
    int best = -1;
    for (int i = 0; i < kNoiseCells; ++i) {
      if ((on[i] != 0) != set) continue;
      if (best < 0 || (highest ? energy[i] > energy[best] : energy[i] < energy[best])) best = i;
    }
    return best;
  };
  // A starting pattern of a tenth of the cells from a fixed sequence, then relaxed.
  uint32_t state = 1;
  const int initial = kNoiseCells / 10;
  for (int placed = 0; placed < initial;) {
    state = state * 214013u + 2531011u;
    const int cell = static_cast<int>((state >> 8) % kNoiseCells);
    if (!on[cell]) {
      toggle(cell, 1);
      ++placed;
    }
  }
  for (int guard = 0; guard < kNoiseCells; ++guard) {
    const int cluster = extreme(true, true);
    toggle(cluster, -1);
    const int hole = extreme(false, false);
    toggle(hole, 1);
    if (hole == cluster) break;
  }
  std::vector<uint16_t> rank(kNoiseCells, 0);
  const std::vector<uint8_t> start = on;
  const std::vector<float> startEnergy = energy;
  for (int r = initial - 1; r >= 0; --r) {
    const int cluster = extreme(true, true);
    toggle(cluster, -1);
    rank[cluster] = static_cast<uint16_t>(r);
  }
  on = start;
  energy = startEnergy;
  for (int r = initial; r < kNoiseCells; ++r) {
    const int hole = extreme(false, false);
    toggle(hole, 1);
    rank[hole] = static_cast<uint16_t>(r);
  }
  return rank;
}

const std::vector<uint16_t>& BlueNoise() {
  static const std::vector<uint16_t> noise = MakeBlueNoise();
  return noise;
}

// Pattern dithering: each colour builds the short list of inks whose mixture gives it (the ink
// nearest to the colour plus the error so far, repeated), ordered by lightness, and the
// blue-noise rank of the dot picks one entry; no error leaves the dot. The lists are kept per
// colour at 6 bits a channel (their 16 entries resolve no finer), made the first time a colour
// is met, from the middle of its cell, so the result does not depend on the order of the dots.
void Pattern(const CImageEx& picture, const CompressionGrid& grid, const InkSet& inks, uint8_t* out) {
  constexpr int kCandidates = 16;
  using List = std::array<uint8_t, kCandidates>;
  const std::vector<uint16_t>& noise = BlueNoise();
  std::vector<List> lists(size_t(1) << 18);
  std::vector<uint8_t> made(size_t(1) << 18, 0);
  const int width = picture.GetWidth(), height = picture.GetHeight(), bytes = picture.GetBPP() / 8;
  const auto make = [&](int key, List& list) {
    const Rgb c = grid.At(((key >> 12) << 2) + 2, (((key >> 6) & 63) << 2) + 2, ((key & 63) << 2) + 2);
    Rgb e{0, 0, 0};
    for (int k = 0; k < kCandidates; ++k) {
      const Rgb t{Reach(c.r + e.r), Reach(c.g + e.g), Reach(c.b + e.b)};
      const int ink = inks.Nearest(OkLabOfLinear(t));
      list[k] = static_cast<uint8_t>(ink);
      e.r += c.r - inks.linear[ink].r;
      e.g += c.g - inks.linear[ink].g;
      e.b += c.b - inks.linear[ink].b;
    }
    std::sort(list.begin(), list.end(), [&](uint8_t a, uint8_t b) {
      return inks.lab[a].L < inks.lab[b].L || (inks.lab[a].L == inks.lab[b].L && a < b);
    });
  };
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = picture.Row(y);
    const uint16_t* ranks = &noise[static_cast<size_t>(y % kNoiseSide) * kNoiseSide];
    uint8_t* o = out + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x, p += bytes) {
      const int key = ((p[2] >> 2) << 12) | ((p[1] >> 2) << 6) | (p[0] >> 2);
      List& list = lists[key];
      if (!made[key]) {
        make(key, list);
        made[key] = 1;
      }
      o[x] = list[ranks[x % kNoiseSide] * kCandidates / kNoiseCells];
    }
  }
}

float LinearTable(int v) {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = LinearOfSrgb(i / 255.0f);
    return t;
  }();
  return table[v];
}

}  // namespace

float LinearOfSrgb(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float SrgbOfLinear(float v) {
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

OkLab OkLabOf(InkColour colour) {
  return OkLabOfLinear({LinearTable(colour.r), LinearTable(colour.g), LinearTable(colour.b)});
}

bool MapToInks(const CImageEx& picture, const std::vector<InkColour>& shown, DitherKernel kernel,
               std::vector<uint8_t>& index) {
  index.clear();
  if (picture.IsNull() || (picture.GetBPP() != 32 && picture.GetBPP() != 24)) return false;
  if (shown.size() < 2 || shown.size() > 16) return false;
  const int width = picture.GetWidth(), height = picture.GetHeight();
  InkSet inks;
  for (const InkColour& c : shown) {
    inks.linear.push_back({LinearTable(c.r), LinearTable(c.g), LinearTable(c.b)});
    inks.lab.push_back(OkLabOfLinear(inks.linear.back()));
  }
  const InkGamut gamut(inks.linear);
  const CompressionGrid grid(gamut);
  index.resize(static_cast<size_t>(width) * height);
  if (kernel == DitherKernel::BlueNoise) {
    Pattern(picture, grid, inks, index.data());
    return true;
  }
  const int bytes = picture.GetBPP() / 8;
  std::vector<Rgb> base(static_cast<size_t>(width) * height);
  ParallelRows(0, height, 8, int64_t(width) * height * 10, [&](int y) {
    const uint8_t* p = picture.Row(y);
    Rgb* o = &base[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x, p += bytes) o[x] = grid.At(p[2], p[1], p[0]);
  });
  Diffuse(base, width, height, inks, kernel, index.data());
  return true;
}
