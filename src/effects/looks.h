// The six looks: one table that the engine, the slideshow, the batch tool and the tests iterate.
#pragma once

#include "effects/look_params.h"
#include "effects/artist_common.h"
#include "image/image_ex.h"

class CVelloraImg;

// Fills a fresh cache entry (Lab, working size) with the look at the given parameters.
using LookRenderer = void (*)(CImageEx& entry, const LookParams& params, CVelloraImg& engine);
// Fills an entry of the working copy's size with the look's artist rendering.
using ArtistRenderer = void (*)(const ArtistSource& source, CImageEx& entry);

struct LookEntry {
  int id;
  const char* tabText;    // Japanese tab label
  const char* menuText;   // its row in the View menu, with the mnemonic (the window's Ctrl+digit)
  const char* batchName;  // name accepted by vellora-batch --look
  LookRenderer render;    // null for look 0, which is a copy of the working copy
  const char* batchAlias = nullptr;  // another spelling --look accepts
  ArtistRenderer artist = nullptr;    // the artist rendering; null for look 0
};

constexpr int kLookCount = 6;
extern const LookEntry Looks[kLookCount];

void RenderSoft(CImageEx& entry, const LookParams& params, CVelloraImg& engine);
void RenderOil(CImageEx& entry, const LookParams& params, CVelloraImg& engine);
void RenderWatercolour(CImageEx& entry, const LookParams& params, CVelloraImg& engine);
void RenderColourPencil(CImageEx& entry, const LookParams& params, CVelloraImg& engine);
void RenderNostalgic(CImageEx& entry, const LookParams& params, CVelloraImg& engine);

// Paper texture 0 (grain) or 1 (hatching), fitted to the picture's longer side and kept per size.
CImageEx& GetTexture(int index, const CImageEx& picture, CVelloraImg& engine);
// Lightness multiplied by texture / 128 (capped at 1023), outermost rows and columns repaired.
void ApplyTexture(CImageEx& picture, const CImageEx& texture);
