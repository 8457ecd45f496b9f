// The artist nostalgic look: an aged print. Split toning (brown shadows, cream lights) over the
// photo's own contrast with a trace of its colour, faded blacks and highlights, film grain, a
// vignette and the paper's tone and grain.
#include <algorithm>
#include <cmath>

#include "effects/artist_looks.h"

void RenderArtistNostalgic(const ArtistSource& src, CImageEx& entry) {
  const ArtistStart start(src);
  const LabPlanes& photo = start.photo;
  const int w = start.w, h = start.h, level = start.level;
  const float scale = start.scale;
  const bool faces = start.faces;

  // A print is a little softer than the negative; grain clumps over a pixel or two.
  LabPlanes out = photo;
  GaussianBlur(out.L.data(), out.L.data(), w, h, (0.8f + 0.25f * float(level)) * scale);
  if (faces) RestoreFaceDetail(out, photo, *src.faces, 1.5f * scale, 0.5f);
  std::vector<float> grain(static_cast<size_t>(w) * h);
  ForRows(h, w * 6, [&](int y) {
    float* g = grain.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) g[x] = HashNoise(x, y, 21) + HashNoise(x, y, 22) - 1.f;
  });
  GaussianBlur(grain.data(), grain.data(), w, h, 0.55f * scale);

  const float keep = 0.28f - 0.06f * float(level);  // the photo's own colour that survives
  const float grainAmount = (80.f + 15.f * float(level));
  const float cx = 0.5f * float(w - 1), cy = 0.5f * float(h - 1);
  const float inv = 1.f / (cx * cx + cy * cy);
  ForRows(h, w * 30, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const float m = faces ? (*src.faces)[i] : 0.f;
      float c = out.L[i] * (1.f / 1023.f);
      // Faded: the blacks rise to a warm dark brown, the whites to the cream of old paper.
      c = 0.055f + 0.9f * c;
      // Grain strongest in the mid-tones, as in a print's silver.
      const float mid = 4.f * c * (1.f - c);
      c += grainAmount * (1.f / 1023.f) * grain[i] * mid * (1.f - 0.5f * m);
      const float dx = float(x) - cx, dy = float(y) - cy;
      const float r2 = (dx * dx + dy * dy) * inv;
      c *= 1.f - (0.2f + 0.05f * float(level)) * r2 * r2;
      c *= 1.f + 0.03f * PaperGrain(src.paper, x, y);
      c = std::clamp(c, 0.f, 1.f);
      out.L[i] = c * 1023.f;
      // Split toning: brown in the shadows, cream in the lights.
      const float ta = 16.f + (6.f - 16.f) * c, tb = 30.f + (44.f - 30.f) * c;
      out.a[i] = ta + keep * photo.a[i];
      out.b[i] = tb + keep * photo.b[i];
    }
  });
  FromPlanes(out, entry);
}
