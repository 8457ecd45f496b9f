// The artist colour pencil: lines from the flow-based difference of Gaussians (Kang, Lee and Chui
// 2007) over a tone drawn in pencil strokes that follow the flow (after Lu, Xu and Jia 2012,
// "Combining sketch and tone for pencil drawing production"), crossed by a second layer in the
// darks; the photo's colour is laid into the strokes and its blacks stay black.
//
// The flow, the strokes and the colour change slowly across the picture and are made at half size;
// only the lines, which must stay crisp, are drawn at full size. Lines and strokes are straight
// segments along the local tangent (as Lu, Xu and Jia's are), so their taps do not wait on each
// other as a walk along the flow would.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/artist_looks.h"
#include "effects/flow_field.h"

namespace {

// Stroke length (pixels each way at full size) and line strength by level.
constexpr int kStrokeSteps[3] = {5, 8, 11};
constexpr float kLineGain[3] = {0.016f, 0.02f, 0.024f};
// The lines are smoothed along the flow by a Gaussian of 2.5 pixels, sampled every 2 pixels.
constexpr float kLineSigma = 2.5f;
constexpr int kLineTaps = 2;  // each way
constexpr float kLineFloor = 5.f;
// Coherence (the flow's anisotropy) from which a stroke follows the flow rather than hatching, and
// the share of the lines that texture of no coherence keeps.
constexpr float kCoherenceLow = 0.3f, kCoherenceHigh = 0.75f;
constexpr float kTextureLines = 0.3f;
// The second layer of strokes: its angle to the first, and the tone below which it begins (fully
// there 0.3 darker).
constexpr float kCrossAngle = 1.2f;
constexpr float kCrossTone = 0.55f;
// The pencils' colour against the photo's (pressure varies it along the strokes).
constexpr float kChroma = 0.95f;

// Minimum and maximum in arithmetic: a comparison in the middle of a pixel's formula keeps GCC
// from vectorising the loop (it splits the formula at the branch).
inline float Min(float a, float b) { return 0.5f * (a + b - std::fabs(a - b)); }
inline float Max(float a, float b) { return 0.5f * (a + b + std::fabs(a - b)); }

// tanh for the line's darkening (arguments of -1.2 to 0 matter: below, the line is clamped): the
// Padé approximant, within 2.5 % there and exactly -1 at -3.
inline float Tanh(float z) {
  z = Max(-3.f, z);
  const float z2 = z * z;
  return z * (27.f + z2) / (27.f + 9.f * z2);
}

// Square root of u >= 0 without the library call (whose errno keeps a loop from being
// vectorised): the reciprocal root's bit-level first guess and two Newton steps, within 1e-5.
inline float Sqrt(float u) {
  u = Max(u, 1e-12f);
  uint32_t bits;
  std::memcpy(&bits, &u, sizeof bits);
  bits = 0x5f3759dfu - (bits >> 1);
  float r;
  std::memcpy(&r, &bits, sizeof r);
  r = r * (1.5f - 0.5f * u * r * r);
  r = r * (1.5f - 0.5f * u * r * r);
  return u * r;
}

// Row y of a half-size plane (hw x hh, as HalvePlane makes it) stretched to width w by bilinear
// interpolation at the block centres, as DoublePlane does: the even pixels lie a quarter of a
// half-size pixel before a block's centre, the odd ones a quarter after. `column` holds hw values.
void UpsampleRow(const float* half, int hw, int hh, int y, int w, float* column, float* out) {
  const float sy = std::clamp((float(y) - 0.5f) * 0.5f, 0.f, float(hh - 1));
  const int y0 = static_cast<int>(sy), y1 = std::min(hh - 1, y0 + 1);
  const float fy = sy - float(y0);
  const float* r0 = half + static_cast<size_t>(y0) * hw;
  const float* r1 = half + static_cast<size_t>(y1) * hw;
  for (int j = 0; j < hw; ++j) column[j] = r0[j] + fy * (r1[j] - r0[j]);
  out[0] = column[0];
  for (int j = 1; 2 * j < w; ++j) out[2 * j] = column[j - 1] + 0.75f * (column[j] - column[j - 1]);
  for (int j = 0; 2 * j + 1 < w; ++j)
    out[2 * j + 1] = j + 1 < hw ? column[j] + 0.25f * (column[j + 1] - column[j]) : column[j];
}

// Bilinear sample at (x, y) at least one pixel inside the plane's last row and column.
inline float SampleInside(const float* p, int w, float x, float y) {
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const float fx = x - float(x0), fy = y - float(y0);
  const float* r0 = p + static_cast<size_t>(y0) * w + x0;
  const float* r1 = r0 + w;
  const float top = r0[0] + fx * (r0[1] - r0[0]);
  const float bottom = r1[0] + fx * (r1[1] - r1[0]);
  return top + fy * (bottom - top);
}

// v mirrored into [0, last] at its ends (and clamped, should it reach past the far end).
inline float Mirror(float v, float last) {
  v = v < 0.f ? -v : v;
  v = v > last ? 2.f * last - v : v;
  return std::clamp(v, 0.f, last);
}

// Strokes at half size: paper fibre (a grain of two pixels at 800) averaged along the flow's
// tangent turned by `angle` (radians), then scaled to a spread of 1.3 whatever the grain and the
// stroke length (on a larger copy the fibre is interpolated noise, which averages differently), so
// that every frame size draws alike.
void StrokeField(const FlowField& flow, float scale, int steps, float angle, uint32_t seed, std::vector<float>& out) {
  const int hw = flow.width, hh = flow.height;
  std::vector<float> fibre;
  GrainNoise(fibre, hw, hh, scale, seed);
  out.assign(static_cast<size_t>(hw) * hh, 0.f);
  const float c = std::cos(angle), s = std::sin(angle);
  const float count = float(2 * steps + 1);
  ForRows(hh, int64_t(hw) * steps * 6, [&](int y) {
    const float maxX = float(hw - 1), maxY = float(hh - 1);
    const bool rowInside = y >= steps && y + steps <= hh - 1;
    for (int x = 0; x < hw; ++x) {
      const size_t i = static_cast<size_t>(y) * hw + x;
      const float tx = c * flow.tx[i] - s * flow.ty[i], ty = s * flow.tx[i] + c * flow.ty[i];
      float stroke = fibre[i];
      if (rowInside && x >= steps && x + steps <= hw - 1) {
        // Nearest taps, all inside (+ 0.5 rounds: the positions are not negative).
        for (int k = 1; k <= steps; ++k) {
          const float ox = tx * float(k), oy = ty * float(k);
          const int xa = static_cast<int>(float(x) + ox + 0.5f), ya = static_cast<int>(float(y) + oy + 0.5f);
          const int xb = static_cast<int>(float(x) - ox + 0.5f), yb = static_cast<int>(float(y) - oy + 0.5f);
          stroke += fibre[static_cast<size_t>(ya) * hw + xa] + fibre[static_cast<size_t>(yb) * hw + xb];
        }
      } else {
        // Past the border the fibre is mirrored: clamped taps would repeat the border row's few
        // grains along every stroke that runs out, and draw a band of streaks along the edge.
        for (int k = 1; k <= steps; ++k) {
          const float ox = tx * float(k), oy = ty * float(k);
          const int xa = static_cast<int>(Mirror(float(x) + ox, maxX) + 0.5f);
          const int ya = static_cast<int>(Mirror(float(y) + oy, maxY) + 0.5f);
          const int xb = static_cast<int>(Mirror(float(x) - ox, maxX) + 0.5f);
          const int yb = static_cast<int>(Mirror(float(y) - oy, maxY) + 0.5f);
          stroke += fibre[static_cast<size_t>(ya) * hw + xa] + fibre[static_cast<size_t>(yb) * hw + xb];
        }
      }
      out[i] = stroke / count - 0.5f;
    }
  });
  double sum = 0, squares = 0;
  for (float v : out) sum += v, squares += double(v) * v;
  const double n = double(out.size()), mean = sum / n;
  const float factor = static_cast<float>(1.3 / std::sqrt(std::max(1e-12, squares / n - mean * mean)));
  for (float& v : out) v *= factor;
}

// One row's inputs: the face mask, the centre lightness, the lines, the strokes, the lines' gain,
// the paper grain and the colour.
struct PencilRow {
  const float *mask, *lightness, *lines, *strokes, *cross, *share, *grain, *a, *b;
};

// The drawing of one row from its inputs, apart so that the compiler knows the rows do not overlap
// and vectorises the loop.
void DrawRow(const PencilRow& in, int w, float strokeLevel, float* __restrict L, float* __restrict A,
             float* __restrict B) {
  for (int x = 0; x < w; ++x) {
    const float m = in.mask[x];
    // Tone: the photo's lightness drawn in strokes, which show most in the mid-tones and leave
    // the darks dark and the lights to the paper.
    const float t = in.lightness[x] * (1.f / 1023.f);
    const float strokeAmount = strokeLevel * Sqrt(1.f - t) * (1.f - 0.5f * m);
    // Pencil on white paper leaves more paper than the photo has light: the tone is lifted in
    // the lights and mid-tones, the darks kept.
    const float lifted = t + 0.3f * t * (1.f - t) * (1.f - t) + 0.15f * t * t * (1.f - t);
    const float crossShare = Min(1.f, Max(0.f, (kCrossTone - t) * (1.f / 0.3f)));
    const float tone = lifted * (1.f + strokeAmount * 0.55f * (in.strokes[x] + crossShare * in.cross[x]));
    // Lines where the centre is darker than its surround; differences of a few levels are
    // texture or noise, not lines.
    const float dark = Min(0.f, in.lines[x] + kLineFloor);
    const float line = Max(0.2f, 1.f + Tanh(in.share[x] * (1.f - 0.4f * m) * dark));
    const float c = tone * line + in.grain[x];
    L[x] = Min(1.f, Max(0.f, c)) * 1023.f;
    // Colour sits in the strokes: more where the pencil pressed, less on bare paper.
    const float pressure = Min(1.4f, Max(0.4f, 1.f - 0.35f * in.strokes[x] * strokeAmount));
    A[x] = in.a[x] * kChroma * pressure;
    B[x] = in.b[x] * kChroma * pressure;
  }
}

}  // namespace

void RenderArtistPencil(const ArtistSource& src, CImageEx& entry) {
  const ArtistStart start(src);
  const LabPlanes& photo = start.photo;
  const int w = start.w, h = start.h, level = start.level;
  const size_t n = static_cast<size_t>(w) * h;
  const float scale = start.scale;
  const bool faces = start.faces;

  // The flow of the half-size copy: its tangents serve the full-size pixels over them.
  std::vector<float> halfL, halfA, halfB;
  int hw = 0, hh = 0;
  HalvePlane(photo.L.data(), w, h, halfL, hw, hh);
  HalvePlane(photo.a.data(), w, h, halfA, hw, hh);
  HalvePlane(photo.b.data(), w, h, halfB, hw, hh);
  FlowField flow;
  BuildFlowField(halfL.data(), halfA.data(), halfB.data(), hw, hh, 2.5f * scale, flow);
  // Where the picture has no clear direction the pencil hatches, rising to the right, as a hand
  // does; the strokes turn with the edges where there are some. Texture (snow, fabric, fur) has
  // strong gradients in every direction: its low coherence keeps it to the hatching and thins its
  // lines, as a hand draws such a surface rather than every grain of it. (The half-size gradients
  // are about 1.35 times the full-size ones.)
  ForRows(hh, hw * 10, [&](int y) {
    const float hx = 0.5f, hy = -0.8660254f;
    for (int x = 0; x < hw; ++x) {
      const size_t i = static_cast<size_t>(y) * hw + x;
      float tx = flow.tx[i], ty = flow.ty[i];
      if (tx * hx + ty * hy < 0.f) tx = -tx, ty = -ty;
      const float c = std::clamp((flow.anisotropy[i] - kCoherenceLow) * (1.f / (kCoherenceHigh - kCoherenceLow)), 0.f, 1.f);
      const float coherence = c * c * (3.f - 2.f * c);
      const float s = coherence * std::clamp((0.75f * flow.strength[i] * scale - 0.012f) * 40.f, 0.f, 1.f);
      tx = s * tx + (1.f - s) * hx;
      ty = s * ty + (1.f - s) * hy;
      const float len = std::sqrt(tx * tx + ty * ty);
      flow.tx[i] = len > 1e-6f ? tx / len : hx;
      flow.ty[i] = len > 1e-6f ? ty / len : hy;
      flow.anisotropy[i] = kTextureLines + (1.f - kTextureLines) * coherence;
    }
  });

  // Difference of Gaussians of the lightness (the centre against its surround).
  std::vector<float> centre(n), surround(n);
  GaussianBlur(photo.L.data(), centre.data(), w, h, 1.2f * scale);
  GaussianBlur(centre.data(), surround.data(), w, h, 1.5f * scale);  // 1.92 in all
  std::vector<float>& dog = surround;
  for (size_t i = 0; i < n; ++i) dog[i] = centre[i] - 0.99f * surround[i];

  // Lines: the difference smoothed along the tangent.
  const float lineStep = 2.f * scale;
  float lineWeight[kLineTaps + 1], lineTotal = 0.f;
  for (int k = 0; k <= kLineTaps; ++k) {
    const float d = float(k) * lineStep / (kLineSigma * scale);
    lineWeight[k] = std::exp(-0.5f * d * d);
    lineTotal += k == 0 ? lineWeight[k] : 2.f * lineWeight[k];
  }
  for (float& v : lineWeight) v /= lineTotal;
  std::vector<float> lines(n);
  // Taps that stay inside the plane need no clamping (most of them).
  const float reach = float(kLineTaps) * lineStep;
  ForRows(h, int64_t(w) * kLineTaps * 10, [&](int y) {
    const float* tx = flow.tx.data() + static_cast<size_t>(y >> 1) * hw;
    const float* ty = flow.ty.data() + static_cast<size_t>(y >> 1) * hw;
    const bool rowInside = float(y) >= reach && float(y) + reach <= float(h - 2);
    const size_t o = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const float dx = tx[x >> 1] * lineStep, dy = ty[x >> 1] * lineStep;
      float line = lineWeight[0] * dog[o + x];
      if (rowInside && float(x) >= reach && float(x) + reach <= float(w - 2)) {
        for (int k = 1; k <= kLineTaps; ++k) {
          const float ox = dx * float(k), oy = dy * float(k);
          line += lineWeight[k] * (SampleInside(dog.data(), w, float(x) + ox, float(y) + oy) +
                                   SampleInside(dog.data(), w, float(x) - ox, float(y) - oy));
        }
      } else {
        for (int k = 1; k <= kLineTaps; ++k) {
          const float ox = dx * float(k), oy = dy * float(k);
          line += lineWeight[k] * (SampleBilinear(dog.data(), w, h, float(x) + ox, float(y) + oy) +
                                   SampleBilinear(dog.data(), w, h, float(x) - ox, float(y) - oy));
        }
      }
      lines[o + x] = line;
    }
  });

  // Strokes at half size; in the darks a second layer crosses the first, as a hand hatches over
  // its own strokes to go darker.
  const int strokeSteps = std::max(1, static_cast<int>(float(kStrokeSteps[level]) * scale * 0.5f + 0.5f));
  std::vector<float> halfStrokes, halfCross;
  StrokeField(flow, scale, strokeSteps, 0.f, 31, halfStrokes);
  StrokeField(flow, scale, strokeSteps, kCrossAngle, 37, halfCross);

  // The colour the pencils lay down: the photo's, a little smoothed (1.5 pixels at full size).
  GaussianBlur(halfA.data(), halfA.data(), hw, hh, 0.75f * scale);
  GaussianBlur(halfB.data(), halfB.data(), hw, hh, 0.75f * scale);

  LabPlanes out;
  out.Resize(w, h);
  const float gain = kLineGain[level];
  const CImageEx* paper = src.paper;
  const bool hasPaper = paper != nullptr && !paper->IsNull() && paper->GetBPP() == 8;
  const std::vector<float> noFaces(faces ? 0 : static_cast<size_t>(w), 0.f);
  ForRows(h, w * 30, [&](int y) {
    // The row's inputs gathered first, so that the per-pixel arithmetic runs on whole vectors.
    std::vector<float> column(static_cast<size_t>(hw)), strokes(static_cast<size_t>(w)), cross(static_cast<size_t>(w)), ca(static_cast<size_t>(w)),
        cb(static_cast<size_t>(w)), share(static_cast<size_t>(w)), grain(static_cast<size_t>(w), 0.f);
    UpsampleRow(halfStrokes.data(), hw, hh, y, w, column.data(), strokes.data());
    UpsampleRow(halfCross.data(), hw, hh, y, w, column.data(), cross.data());
    UpsampleRow(halfA.data(), hw, hh, y, w, column.data(), ca.data());
    UpsampleRow(halfB.data(), hw, hh, y, w, column.data(), cb.data());
    const float* lineShare = flow.anisotropy.data() + static_cast<size_t>(y >> 1) * hw;
    for (int x = 0; x < w; ++x) share[x] = gain * lineShare[x >> 1];
    if (hasPaper && y < paper->GetHeight()) {
      const uint8_t* paperRow = paper->Row(y);
      const int paperWidth = std::min(w, paper->GetWidth());
      for (int x = 0; x < paperWidth; ++x) grain[x] = (float(paperRow[x]) - 128.f) * (0.015f / 128.f);
    }
    const size_t o = static_cast<size_t>(y) * w;
    PencilRow row{faces ? src.faces->data() + o : noFaces.data(), centre.data() + o, lines.data() + o, strokes.data(), cross.data(),
                  share.data(), grain.data(), ca.data(), cb.data()};
    DrawRow(row, w, 0.55f + 0.1f * float(level), out.L.data() + o, out.a.data() + o, out.b.data() + o);
  });
  if (faces) RestoreFaceDetail(out, photo, *src.faces, 1.5f * scale, 0.35f);
  FromPlanes(out, entry);
}
