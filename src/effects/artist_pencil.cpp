// The artist colour pencil: lines from the flow-based difference of Gaussians (Kang, Lee and Chui
// 2007) over a tone drawn in pencil strokes that follow the flow (after Lu, Xu and Jia 2012,
// "Combining sketch and tone for pencil drawing production"); the photo's colour is laid into the
// strokes and its blacks stay black.
#include <algorithm>
#include <cmath>

#include "effects/artist_looks.h"
#include "effects/flow_field.h"

namespace {

// Stroke length (steps of one pixel each way) and line strength by level.
constexpr int kStrokeSteps[3] = {5, 8, 11};
constexpr float kLineGain[3] = {0.016f, 0.02f, 0.024f};
constexpr int kLineSteps = 5;
constexpr float kLineFloor = 5.f;  // the lines are smoothed along the flow over 2 x 5 + 1 pixels

}  // namespace

void RenderArtistPencil(const ArtistSource& src, CImageEx& entry) {
  const ArtistStart start(src);
  const LabPlanes& photo = start.photo;
  const int w = start.w, h = start.h, level = start.level;
  const size_t n = static_cast<size_t>(w) * h;
  const float scale = start.scale;
  const bool faces = start.faces;

  FlowField flow;
  BuildFlowField(photo.L.data(), photo.a.data(), photo.b.data(), w, h, 2.5f * scale, flow);
  // Where the picture has no clear direction the pencil hatches, rising to the right, as a hand
  // does; the strokes turn with the edges where there are some.
  ForRows(h, w * 10, [&](int y) {
    const float hx = 0.5f, hy = -0.8660254f;
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      float tx = flow.tx[i], ty = flow.ty[i];
      if (tx * hx + ty * hy < 0.f) tx = -tx, ty = -ty;
      const float s = std::clamp((flow.strength[i] * scale - 0.012f) * 40.f, 0.f, 1.f);
      tx = s * tx + (1.f - s) * hx;
      ty = s * ty + (1.f - s) * hy;
      const float len = std::sqrt(tx * tx + ty * ty);
      flow.tx[i] = len > 1e-6f ? tx / len : hx;
      flow.ty[i] = len > 1e-6f ? ty / len : hy;
    }
  });

  // Difference of Gaussians of the lightness (the centre against its surround).
  std::vector<float> centre(n), surround(n), dog(n);
  GaussianBlur(photo.L.data(), centre.data(), w, h, 1.2f * scale);
  GaussianBlur(photo.L.data(), surround.data(), w, h, 1.92f * scale);
  for (size_t i = 0; i < n; ++i) dog[i] = centre[i] - 0.99f * surround[i];

  // Paper fibre for the strokes: noise of a pixel's grain, a little stretched.
  std::vector<float> fibre;
  GrainNoise(fibre, w, h, scale, 31);

  const int strokeSteps = static_cast<int>(float(kStrokeSteps[level]) * scale + 0.5f);
  const int lineSteps = static_cast<int>(float(kLineSteps) * scale + 0.5f);
  const int steps = std::max(strokeSteps, lineSteps);
  std::vector<float> lineWeight(static_cast<size_t>(2 * steps + 1), 0.f);
  float lineTotal = 0.f;
  for (int i = -lineSteps; i <= lineSteps; ++i) {
    const float sigma = float(lineSteps) / 2.f;
    lineWeight[static_cast<size_t>(i + steps)] = std::exp(-0.5f * float(i * i) / (sigma * sigma));
    lineTotal += lineWeight[static_cast<size_t>(i + steps)];
  }
  std::vector<float> lines(n), strokes(n);
  ForRows(h, int64_t(w) * steps * 10, [&](int y) {
    for (int x = 0; x < w; ++x) {
      float line = 0.f, stroke = 0.f;
      WalkFlow(flow, float(x), float(y), steps, 1.f, [&](float px, float py, int i) {
        const size_t j = static_cast<size_t>(static_cast<int>(py + 0.5f)) * w + static_cast<int>(px + 0.5f);
        line += lineWeight[static_cast<size_t>(i + steps)] * dog[j];
        if (i >= -strokeSteps && i <= strokeSteps) stroke += fibre[j];
      });
      const size_t o = static_cast<size_t>(y) * w + x;
      lines[o] = line / lineTotal;
      // Centred and scaled to a spread of about 1 (on a larger copy the fibre's grain spans `scale`
      // pixels, so a stroke averages fewer independent grains than it has pixels).
      stroke = stroke / float(2 * strokeSteps + 1) - 0.5f;
      strokes[o] = stroke * std::sqrt(float(2 * strokeSteps + 1) / scale) * 3.46f;
    }
  });

  // The colour the pencils lay down: the photo's, a little smoothed.
  std::vector<float> ca(n), cb(n);
  GaussianBlur(photo.a.data(), ca.data(), w, h, 1.5f * scale);
  GaussianBlur(photo.b.data(), cb.data(), w, h, 1.5f * scale);

  LabPlanes out;
  out.Resize(w, h);
  const float gain = kLineGain[level];
  ForRows(h, w * 30, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float m = faces ? (*src.faces)[i] : 0.f;
      // Tone: the photo's lightness drawn in strokes, which show most in the mid-tones and leave
      // the darks dark and the lights to the paper.
      const float t = centre[i] * (1.f / 1023.f);
      const float strokeAmount = (0.55f + 0.1f * float(level)) * std::sqrt(std::max(0.f, 1.f - t)) * (1.f - 0.5f * m);
      // Pencil on white paper leaves more paper than the photo has light: the tone is lifted in
      // the lights and mid-tones, the darks kept.
      const float lifted = t + 0.3f * t * (1.f - t) * (1.f - t) + 0.15f * t * t * (1.f - t);
      float tone = lifted * (1.f + strokeAmount * 0.55f * strokes[i]);
      // Lines where the centre is darker than its surround.
      const float d = lines[i];
      // Differences of a few levels are texture or noise, not lines.
      const float dark = std::min(0.f, d + kLineFloor);
      const float line = std::max(0.2f, 1.f + std::tanh(gain * (1.f - 0.4f * m) * dark));
      float c = tone * line + 0.015f * PaperGrain(src.paper, x, y);
      out.L[i] = std::clamp(c, 0.f, 1.f) * 1023.f;
      // Colour sits in the strokes: more where the pencil pressed, less on bare paper.
      const float pressure = std::clamp(1.f - 0.35f * strokes[i] * strokeAmount, 0.4f, 1.4f);
      out.a[i] = ca[i] * 0.8f * pressure;
      out.b[i] = cb[i] * 0.8f * pressure;
    }
  });
  if (faces) RestoreFaceDetail(out, photo, *src.faces, 1.5f * scale, 0.35f);
  FromPlanes(out, entry);
}
