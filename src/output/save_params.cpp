// The composition parameters of a save, taken from the settings record.
#include "output/save_params.h"

#include <algorithm>

int WorkSizeFor(const Settings& s) { return std::max(s.Width, s.Height) <= 640 ? 640 : 800; }

OutputParams OutputParamsFor(const Settings& s, int look, int cropWidth, int cropHeight) {
  OutputParams p;
  p.look = look;
  p.level = s.Level;
  p.frame = s.Border;
  p.width = s.Width;
  p.height = s.Height;
  p.clip = s.Clip;
  p.colour = s.Color;
  p.transparent = s.Transparent;
  p.ext = s.SaveExt;
  p.cropWidth = cropWidth;
  p.cropHeight = cropHeight;
  p.vivid = s.Vivid;
  return p;
}
