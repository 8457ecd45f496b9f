// Composition of the picture that Save writes, shared by the program and the batch tool.
#include "output/output_picture.h"

#include <utility>

#include "image/geometry.h"
#include "base/text_util.h"

bool OutputIsTransparent(bool transparent, const std::string& ext) {
  return transparent && (EqualsNoCase(ext, ".tif") || EqualsNoCase(ext, ".png"));
}

bool ComposeOutputPicture(CVelloraImg& engine, const OutputParams& params, CImageEx& out) {
  out.Release();
  if (!engine.IsLoaded()) return false;
  engine.Vivid = params.vivid;
  const bool transparent = OutputIsTransparent(params.transparent, params.ext);
  const int pictureWidth = engine.WorkWidth, pictureHeight = engine.WorkHeight;
  int targetWidth = params.width, targetHeight = params.height;
  if (pictureWidth < pictureHeight) std::swap(targetWidth, targetHeight);

  if (params.clip) {
    CImageEx* picture = engine.Render(params.look, params.level, params.frame, targetWidth, targetHeight,
                                      params.cropWidth, params.cropHeight);
    if (!picture) return false;
    out.CopyFrom(*picture);
    if (!transparent) out.CompositeOnColor(params.colour);
    return !out.IsNull();
  }

  int w, h;
  if (static_cast<int64_t>(targetHeight) * pictureWidth > static_cast<int64_t>(pictureHeight) * targetWidth) {
    w = targetWidth;
    h = static_cast<int>(static_cast<int64_t>(pictureHeight) * targetWidth / pictureWidth);
  } else {
    w = static_cast<int>(static_cast<int64_t>(pictureWidth) * targetHeight / pictureHeight);
    h = targetHeight;
  }
  CImageEx* picture = engine.Render(params.look, params.level, params.frame, w, h, pictureWidth, pictureHeight);
  if (!picture) return false;
  out.CopyFrom(*picture);
  int marginAlpha = 0;
  if (!transparent) {
    out.CompositeOnColor(params.colour);
    marginAlpha = 255;
  }
  PadToSize(out, targetWidth, targetHeight, params.colour, marginAlpha);
  return !out.IsNull();
}
