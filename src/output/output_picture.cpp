// Composition of the picture that Save writes, shared by the program and the batch tool.
#include "output/output_picture.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "image/geometry.h"
#include "output/save_params.h"
#include "base/text_util.h"

bool OutputIsTransparent(bool transparent, const std::string& ext) {
  return transparent && (EqualsNoCase(ext, ".tif") || EqualsNoCase(ext, ".png"));
}

namespace {

// A crop side of the preview's working copy in the pixels of a copy at another size.
int ScaleSide(int side, int from, int to) {
  if (side <= 0) return side;
  if (side >= from) return to;
  return std::clamp(static_cast<int>((static_cast<int64_t>(side) * to + from / 2) / from), 1, to);
}

}  // namespace

bool ComposeOutputPicture(CVelloraImg& preview, const OutputParams& params, CImageEx& out) {
  out.Release();
  if (!preview.IsLoaded()) return false;
  // A frame of more pixels than the working copy is rendered from a copy at its own resolution,
  // made once and kept by the engine; the crop region follows it.
  CVelloraImg* large = preview.AtWorkSize(FrameWorkSize(params.width, params.height));
  if (large == nullptr) return false;
  if (large == &preview) return ComposeAtWorkSize(preview, params, out);
  CVelloraImg& engine = *large;
  OutputParams scaled = params;
  ScaleCrop(scaled, preview.WorkWidth, preview.WorkHeight, engine.WorkWidth, engine.WorkHeight);
  return ComposeAtWorkSize(engine, scaled, out);
}

void ScaleCrop(OutputParams& params, int fromWidth, int fromHeight, int toWidth, int toHeight) {
  if (fromWidth == toWidth && fromHeight == toHeight) return;
  params.cropWidth = ScaleSide(params.cropWidth, fromWidth, toWidth);
  params.cropHeight = ScaleSide(params.cropHeight, fromHeight, toHeight);
}

bool ComposeAtWorkSize(CVelloraImg& engine, const OutputParams& params, CImageEx& out) {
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
