// The composition parameters of a save, taken from the settings record.
#include "output/save_params.h"

#include <algorithm>

namespace {

// Derives from the settings what a save needs: the side of the working copy, the look and
// composition parameters, and the metadata to write. The preview's size depends on the longer side
// alone, so 640 x 480 and 480 x 640 both give 640.
int PreviewWorkSize(int width, int height) { return std::max(width, height) <= 640 ? 640 : 800; }

}  // namespace

int WorkSizeFor(const Settings& s) { return PreviewWorkSize(s.Width, s.Height); }

int FrameWorkSize(int width, int height) {
  const int side = std::max(width, height);
  // An unlisted 1000 x 700 frame passes this test and gets (1000 + 159) / 160 = 7 steps, so 7 *
  // 160 = 1120, limited by kMaxWorkSize.
  if (FrameSizeIndex(width, height) >= 0 || side <= 800) return PreviewWorkSize(width, height);
  constexpr int kMapSide = 160;
  return std::min(kMaxWorkSize, (side + kMapSide - 1) / kMapSide * kMapSide);
}

LookParams LookParamsFor(const Settings& s) {
  // Clamped before the cast, so that a record with -1 gives rendering 0 and not a value outside
  // the enum.
  return {.level = s.Level, .rendering = static_cast<Rendering>(std::clamp(s.Rendering, 0, kRenderingCount - 1))};
}

OutputParams OutputParamsFor(const Settings& s, int look, int cropWidth, int cropHeight) {
  OutputParams p;
  p.look = look;
  p.lookParams = LookParamsFor(s);
  p.frame = s.Border;
  p.width = s.Width;
  p.height = s.Height;
  p.clip = s.Clip;
  p.colour = s.Color;
  p.transparent = s.Transparent && s.Panel.empty();  // a panel shows no transparency
  p.ext = s.SaveExt;
  p.cropWidth = cropWidth;
  p.cropHeight = cropHeight;
  p.blur = s.BlurMargin;
  p.blurStrength = s.BlurStrength;
  p.panel = s.Panel;
  p.panelDither = s.PanelDither;
  return p;
}

OutputMetadata OutputMetadataFor(const Settings& s, const PictureMetadata& source) {
  OutputMetadata m;
  m.source = source;
  m.keepGps = s.KeepGps;
  m.dateAsMtime = s.DateAsMtime;
  return m;
}
