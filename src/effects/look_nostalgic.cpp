// The nostalgic look: a warm near-monochrome of the base lightness and the inverted lines, on paper grain.
#include <algorithm>
#include <cstdint>

#include "color/colour_manage.h"
#include "effects/looks.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"
#include "platform/thread_team.h"

void RenderNostalgic(CImageEx& entry, const LookParams& params, CVelloraImg& engine) {
  RefreshBaseLayer(engine, params);
  RefreshLineLayer(engine, params.level);
  const CImageEx& base = engine.BaseLayer;
  const CImageEx& lines = engine.LineLayer;
  entry.CopyFrom(base);
  if (entry.IsNull() || entry.GetBPP() != 32) return;
  const int w = entry.GetWidth();
  const int h = entry.GetHeight();
  const bool haveLines = !lines.IsNull() && lines.GetBPP() == 32;
  const int lw = haveLines ? std::min(w, lines.GetWidth()) : 0;
  const int lh = haveLines ? std::min(h, lines.GetHeight()) : 0;
  // The mean with the inverted lines halves the picture's contrast; vivid subtracts the lines from
  // the base instead, like ink on a print, and keeps the deepest shadows off black.
  const bool vivid = params.rendering == Rendering::Vivid;

  ParallelRows(0, h, 4, int64_t(w) * h * 2, [&](int y) {
    const uint32_t* p = base.Row32(y);
    const uint32_t* m = y < lh ? lines.Row32(y) : nullptr;
    uint32_t* out = entry.Row32(y);
    for (int x = 0; x < w; ++x) {
      // Where no line layer reaches, the line strength counts as 0.
      const int lineL = (m != nullptr && x < lw) ? LabL(m[x]) : 0;
      int L;
      if (vivid) {
        L = std::max(192, LabL(p[x]) - lineL);
      } else {
        const int s = std::min(1023, (lineL - LabL(p[x]) + 1023) >> 1);
        L = std::max(384, 1023 - s);
      }
      out[x] = LabPixel(L, ((LabA(p[x]) - 512) >> 4) + 512, 575);
    }
  });
  ApplyTexture(entry, GetTexture(0, entry, engine));
}
