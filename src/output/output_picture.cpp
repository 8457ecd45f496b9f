// Composition of the picture that Save writes, shared by the program and the batch tool.
#include "output/output_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/text_util.h"
#include "image/geometry.h"
#include "output/save_params.h"
#include "platform/thread_team.h"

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

// A placed corner in the other copy's pixels, the region of side kept inside to.
int ScaleCorner(int corner, int from, int to, int side) {
  if (corner < 0) return corner;
  const int scaled = static_cast<int>((static_cast<int64_t>(corner) * to + from / 2) / from);
  const int whole = side > 0 && side <= to ? side : to;
  return std::clamp(scaled, 0, to - whole);
}

// One pass of a running-sum box filter of radius r over n pixels of 4 bytes (the first 3 filtered),
// stride bytes apart, edges repeated; line is scratch space.
void BoxPass(uint8_t* p, int n, ptrdiff_t stride, int r, std::vector<int>& line) {
  // The pixels with r repeated edge pixels on either side, so that the running sum needs no tests.
  line.resize(static_cast<size_t>(n + 2 * r + 1) * 3);
  int* l = line.data();
  for (int i = -r; i < n + r + 1; ++i) {
    const uint8_t* q = p + std::clamp(i, 0, n - 1) * stride;
    int* o = l + 3 * (i + r);
    o[0] = q[0];
    o[1] = q[1];
    o[2] = q[2];
  }
  const int window = 2 * r + 1;
  // Division by the window through a multiplier: (sum * m) >> 24.
  const int64_t m = ((int64_t{1} << 24) + window - 1) / window;
  int s0 = 0, s1 = 0, s2 = 0;
  for (int k = 0; k < window; ++k) {
    s0 += l[3 * k];
    s1 += l[3 * k + 1];
    s2 += l[3 * k + 2];
  }
  for (int i = 0; i < n; ++i) {
    uint8_t* q = p + i * stride;
    q[0] = static_cast<uint8_t>((s0 * m) >> 24);
    q[1] = static_cast<uint8_t>((s1 * m) >> 24);
    q[2] = static_cast<uint8_t>((s2 * m) >> 24);
    const int* in = l + 3 * (i + window);
    const int* out = l + 3 * i;
    s0 += in[0] - out[0];
    s1 += in[1] - out[1];
    s2 += in[2] - out[2];
  }
}

// Bilinear enlargement of the small 32-bit picture to the target's size, opaque, darkened to
// shade / 256: the small rows are first spread to the target's width (few rows), then each target
// row blends two of them, a plain pass over bytes.
void EnlargeShaded(const CImageEx& small, CImageEx& target, int shade) {
  const int sw = small.GetWidth(), sh = small.GetHeight();
  const int tw = target.GetWidth(), th = target.GetHeight();
  const auto source = [](int t, int s, int n) {
    return std::max(0, static_cast<int>(((2 * t + 1) * static_cast<int64_t>(s) * 256 / n - 256) / 2));
  };
  const size_t wideBytes = static_cast<size_t>(tw) * 4;
  std::vector<int> left(tw), right(tw), weight(tw);
  for (int x = 0; x < tw; ++x) {
    const int pos = source(x, sw, tw);
    left[x] = 4 * std::min(pos >> 8, sw - 1);
    right[x] = 4 * std::min((pos >> 8) + 1, sw - 1);
    weight[x] = pos & 255;
  }
  // The small picture darkened first, so that the spread needs no multiplication for it.
  CImageEx shaded;
  shaded.CopyFrom(small);
  for (int y = 0; y < sh; ++y) {
    uint8_t* r = shaded.Row(y);
    for (int i = 0; i < 4 * sw; ++i) r[i] = static_cast<uint8_t>((r[i] * shade) >> 8);
  }
  std::vector<uint8_t> wide(wideBytes * sh);
  ParallelRows(0, sh, 4, int64_t(tw) * sh * 4, [&](int y) {
    const uint8_t* s = shaded.Row(y);
    uint8_t* w = wide.data() + wideBytes * y;
    for (int x = 0; x < tw; ++x) {
      const uint8_t* a = s + left[x];
      const uint8_t* b = s + right[x];
      const int f = weight[x], g = 256 - f;
      w[4 * x] = static_cast<uint8_t>((a[0] * g + b[0] * f) >> 8);
      w[4 * x + 1] = static_cast<uint8_t>((a[1] * g + b[1] * f) >> 8);
      w[4 * x + 2] = static_cast<uint8_t>((a[2] * g + b[2] * f) >> 8);
      w[4 * x + 3] = 255;
    }
  });
  ParallelRows(0, th, 8, int64_t(tw) * th * 4, [&](int y) {
    const int pos = source(y, sh, th);
    const int y0 = std::min(pos >> 8, sh - 1), y1 = std::min(y0 + 1, sh - 1);
    // 16-bit arithmetic suffices (a * (256 - f) + b * f <= 255 * 256) and packs more lanes.
    const uint16_t fy = static_cast<uint16_t>(pos & 255), gy = static_cast<uint16_t>(256 - fy);
    const uint8_t* a = wide.data() + wideBytes * y0;
    const uint8_t* b = wide.data() + wideBytes * y1;
    uint8_t* t = target.Row(y);
    for (size_t i = 0; i < wideBytes; ++i)
      t[i] = static_cast<uint8_t>(static_cast<uint16_t>(static_cast<uint16_t>(a[i] * gy) + static_cast<uint16_t>(b[i] * fy)) >> 8);
  });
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
  params.cropX = ScaleCorner(params.cropX, fromWidth, toWidth, params.cropWidth);
  params.cropY = ScaleCorner(params.cropY, fromHeight, toHeight, params.cropHeight);
}

void MakeBlurredEcho(const CImageEx& source, int width, int height, int strength, CImageEx& target) {
  target.Release();
  if (source.IsNull() || width <= 0 || height <= 0) return;
  // The part of the picture that fills the frame's shape, on a small copy.
  const int pw = source.GetWidth(), ph = source.GetHeight();
  int cw = pw, ch = ph;
  if (static_cast<int64_t>(pw) * height > static_cast<int64_t>(ph) * width)
    cw = std::max(1, static_cast<int>(static_cast<int64_t>(ph) * width / height));
  else
    ch = std::max(1, static_cast<int>(static_cast<int64_t>(pw) * height / width));
  const int side = std::max(width, height);
  const int smallSide = std::min(kEchoSide, side);
  const int sw = std::max(1, static_cast<int>(static_cast<int64_t>(width) * smallSide / side));
  const int sh = std::max(1, static_cast<int>(static_cast<int64_t>(height) * smallSide / side));
  CImageEx small;
  StretchCropWithAlpha(small, source, sw, sh, cw, ch);
  if (small.IsNull()) return;
  // Three box passes each way come close to a Gaussian; the radius is a share of the copy's side.
  strength = std::clamp(strength, 1, 100);
  const int radius = std::max(1, smallSide * strength / 1000);
  std::vector<int> line;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < sh; ++y) BoxPass(small.Row(y), sw, 4, std::min(radius, sw), line);
    for (int x = 0; x < sw; ++x) BoxPass(small.Row(0) + 4 * x, sh, small.GetPitch(), std::min(radius, sh), line);
  }
  if (!target.Create(32, width, height, true)) return;
  constexpr int kShade = 205;  // about 80 % brightness: the echo stays behind the picture
  EnlargeShaded(small, target, kShade);
}

void LayOverEcho(CImageEx& echo, const CImageEx& picture, int x, int y) {
  if (echo.IsNull() || picture.IsNull() || picture.GetBPP() != 32) return;
  const int w = picture.GetWidth(), h = picture.GetHeight();
  const bool alpha = picture.HasAlpha();
  ParallelRows(0, h, 8, int64_t(w) * h * 2, [&](int row) {
    const int ty = y + row;
    if (ty < 0 || ty >= echo.GetHeight()) return;
    const uint8_t* p = picture.Row(row);
    uint8_t* e = echo.Row(ty);
    for (int col = 0; col < w; ++col) {
      const int tx = x + col;
      if (tx < 0 || tx >= echo.GetWidth()) continue;
      const int a = alpha ? p[4 * col + 3] : 255;
      if (a == 0) continue;
      uint8_t* t = e + 4 * tx;
      if (a == 255) {
        std::memcpy(t, p + 4 * col, 4);
      } else {
        for (int c = 0; c < 3; ++c) t[c] = static_cast<uint8_t>((p[4 * col + c] * a + t[c] * (255 - a) + 127) / 255);
      }
      t[3] = 255;
    }
  });
}

bool ComposeAtWorkSize(CVelloraImg& engine, const OutputParams& params, CImageEx& out) {
  out.Release();
  if (!engine.IsLoaded()) return false;
  const bool transparent = OutputIsTransparent(params.transparent, params.ext);
  // The picture's own transparency stays where the output keeps transparency; the preview and
  // every other output show it laid over the background colour.
  struct AlphaKept {
    CVelloraImg& engine;
    ~AlphaKept() { engine.PictureAlphaKept = false; }
  } restore{engine};
  engine.PictureAlphaKept = transparent;
  const int pictureWidth = engine.WorkWidth, pictureHeight = engine.WorkHeight;
  int targetWidth = params.width, targetHeight = params.height;
  if (pictureWidth < pictureHeight) std::swap(targetWidth, targetHeight);

  if (params.clip) {
    CImageEx* picture = engine.Render({.look = params.look,
                                       .params = params.lookParams,
                                       .frame = params.frame,
                                       .width = targetWidth,
                                       .height = targetHeight,
                                       .cropWidth = params.cropWidth,
                                       .cropHeight = params.cropHeight,
                                       .cropX = params.cropX,
                                       .cropY = params.cropY});
    if (!picture) return false;
    engine.HandOver(*picture, out);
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
  CImageEx* picture = engine.Render({.look = params.look,
                                     .params = params.lookParams,
                                     .frame = params.frame,
                                     .width = w,
                                     .height = h,
                                     .cropWidth = pictureWidth,
                                     .cropHeight = pictureHeight});
  if (!picture) return false;
  if (params.blur) {
    // The echo is made from the rendered picture itself, so it carries the look and overlays.
    MakeBlurredEcho(*picture, targetWidth, targetHeight, params.blurStrength, out);
    if (out.IsNull()) return false;
    LayOverEcho(out, *picture, (targetWidth - w) >> 1, (targetHeight - h) >> 1);
    return true;
  }
  engine.HandOver(*picture, out);
  int marginAlpha = 0;
  if (!transparent) {
    out.CompositeOnColor(params.colour);
    marginAlpha = 255;
  }
  PadToSize(out, targetWidth, targetHeight, params.colour, marginAlpha);
  return !out.IsNull();
}
