// The effects engine: the current picture's working copy, its maps and layers, the looks and the
// cache of rendered variants.
#pragma once

#include <string>

#include "color/colour_manage.h"
#include "image/image_ex.h"
#include "overlay/overlay_state.h"
#include "platform/random.h"

class CVelloraImg {
 public:
  // Loads the resource bitmaps, builds the filter tables and chains the cache. The engine draws
  // its pseudo-random numbers from the given generator, which must outlive it.
  explicit CVelloraImg(CRandom& random);
  virtual ~CVelloraImg();
  CVelloraImg(const CVelloraImg&) = delete;
  CVelloraImg& operator=(const CVelloraImg&) = delete;

  // Takes the picture at working size 640 or 800. False (unreadable, below 32 x 32) leaves the
  // previous picture and cache untouched.
  bool LoadPicture(const std::string& path, int size);
  void ReleasePicture();
  // The picture to show or save: look 0-5, level 0-2, frame 0-4, scaled from the centred crop
  // region to width x height. Owned by the engine, valid until the next Render, LoadPicture or
  // ReleasePicture; null when no picture is loaded (or the look cannot be rendered).
  CImageEx* Render(int look, int level, int frame, int width, int height, int cropWidth, int cropHeight);
  bool IsLoaded() const { return !Thumbnail.IsNull(); }

  // The cache entry for (look, level), moved to the front; a miss returns the least recently used
  // entry with its pixels released.
  CImageEx* CacheLookup(int look, int level);

  // State, in declaration order --------------------------------------------------------------
  CColorManage ColourManager;
  int SourceWidth = 0;
  int SourceHeight = 0;
  int ThumbWidth = 0;
  int ThumbHeight = 0;
  int WorkWidth = 0;
  int WorkHeight = 0;
  CImageEx FrameMasks[4];  // resources 154-157
  CImageEx Brushes[3];     // resource 152 and its copies fitted to 32 and 16
  CImageEx CentreWeight;   // resource 150
  CImageEx Textures[2];    // resources 151 and 153, loaded on demand
  CImageEx WorkLab;
  CImageEx DetailMap;
  CImageEx EdgeMap;
  CImageEx LineLayer;
  CImageEx BaseLayer;
  CImageEx Thumbnail;
  CImageEx Composite;
  CImageEx Output;
  OverlayState Overlays;  // TextMask, MemoMask, their colours and placements
  CImageEx CacheHead;
  CImageEx Variants[5];
  bool IsIndexed = false;
  bool HasProfile = false;
  int SourceBits = 0;
  int BaseLevel = -1;
  int LineStrength = -1;
  int MapScale = 0;

  // Filter tables, the same for every engine.
  int Blur7Weights[4] = {};
  int KernelTable[16][16] = {};

  CRandom& Random;
};
