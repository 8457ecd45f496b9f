// Composition of the picture that Save writes: the rendered look at the frame size, cropped or
// fitted, laid over the background colour or kept transparent.
#pragma once

#include <cstdint>
#include <string>

#include "effects/vellora_img.h"
#include "image/image_ex.h"

inline constexpr int kDefaultBlurStrength = 50;

struct OutputParams {
  int look = 0;
  LookParams lookParams;  // level and rendering
  int frame = 0;
  int width = 640;  // frame size in landscape order
  int height = 480;
  bool clip = false;       // crop to fill the frame, else fit with margins
  int32_t colour = 0;      // background colour value 0x00BBGGRR
  bool transparent = false;  // the user's wish; honoured only for ".tif" and ".png"
  std::string ext = ".jpg";  // extension in effect (decides transparency)
  int cropWidth = 0;  // centred region of the working copy (crop mode); fit mode uses the whole
  int cropHeight = 0;
  bool blur = false;   // fit mode: margins of the picture itself, blurred and darkened (opaque)
  int blurStrength = kDefaultBlurStrength;  // 1-100
  int cropX = -1;  // top-left corner of the crop region, -1 = centred
  int cropY = -1;
  std::string panel;   // e-paper panel (a preset or a panel file) the saved picture is mapped to; empty = none
  int panelDither = 0;  // its layout, an index of kDitherNames
};

// Whether a picture saved with this extension keeps transparency: ".tif" or ".png", any case.
bool OutputIsTransparent(bool transparent, const std::string& ext);

// Renders the engine's current picture for saving into out (a 32-bit raster with alpha of the
// frame size, turned for upright pictures). False when no picture is loaded or the look cannot be rendered. The engine's own result
// is copied, so out stays valid after later renders. A frame larger than the engine's working
// copy is rendered from the engine's copy at FrameWorkSize; the crop region is given in the pixels
// of the engine's own working copy.
bool ComposeOutputPicture(CVelloraImg& engine, const OutputParams& params, CImageEx& out);
// The crop region of params, given in the pixels of a fromWidth x fromHeight working copy, in those
// of a toWidth x toHeight copy of the same picture (a whole side stays whole; a placed corner keeps
// its relative place and the region stays inside).
void ScaleCrop(OutputParams& params, int fromWidth, int fromHeight, int toWidth, int toHeight);
// The same from the engine's own working copy, whatever the frame size.
bool ComposeAtWorkSize(CVelloraImg& engine, const OutputParams& params, CImageEx& out);

// The margins of blurred fit mode: source's colours (alpha ignored) scaled to fill
// width x height, blurred on a copy of at most kEchoSide pixels with a radius growing with
// strength (1-100), darkened and enlarged; target becomes that opaque 32-bit picture.
inline constexpr int kEchoSide = 256;
void MakeBlurredEcho(const CImageEx& source, int width, int height, int strength, CImageEx& target);
// Lays picture (with its alpha) over the opaque echo with its top-left corner at (x, y).
void LayOverEcho(CImageEx& echo, const CImageEx& picture, int x, int y);
