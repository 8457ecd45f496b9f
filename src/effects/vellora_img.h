// The effects engine: the current picture's working copy, its maps and layers, the looks and the
// cache of rendered variants.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "color/colour_manage.h"
#include "effects/look_params.h"
#include "image/image_ex.h"
#include "overlay/overlay_compose.h"
#include "base/random.h"
#include "platform/decode_result.h"
#include "platform/face_detect.h"

// The largest working size: the longest frame side, 8192, rounded up to a multiple of 160.
constexpr int kMaxWorkSize = 8320;

// The engine: the current picture, from its file to the rendered looks that are shown and saved.
class CVelloraImg {
 public:
  // Loads the resource bitmaps, builds the filter tables and chains the cache. The engine draws
  // its pseudo-random numbers from the given generator, which must outlive it.
  explicit CVelloraImg(CRandom& random);
  virtual ~CVelloraImg();
  CVelloraImg(const CVelloraImg&) = delete;
  CVelloraImg& operator=(const CVelloraImg&) = delete;

  // Takes the picture file at working size 640 or 800, or a larger multiple of 160 for a frame of
  // more pixels (up to kMaxWorkSize): decoded with that size as hint, detail map, Lab working copy
  // fitted to size x size, look 0 as the first cache entry, the 120-pixel thumbnail, the edge map.
  // A size above 800 is lowered to the photo's own longer side (rounded down to a multiple of 160,
  // but not below 800): a small photo is enlarged when it is saved, not here. False (unreadable,
  // below 32 x 32 in the file, another size) leaves the previous picture and cache untouched.
  bool LoadPicture(const std::string& path, int size);
  // The working size LoadPicture would take for size with the current picture (its photo size).
  int EffectiveWorkSize(int size) const;
  // The current picture at the larger working size size, for saving at a frame larger than this
  // engine's working copy: loaded on first use with the same generator and kept, with its own
  // cache, until the next load or release; its overlays follow this engine's at every call. This
  // engine itself when size gives no larger copy (a small photo, a size of 800 or less); null
  // without a picture or when the file can no longer be read.
  CVelloraImg* AtWorkSize(int size);
  // Takes the overlays for this engine's working size (ScaleOverlays).
  void TakeOverlays(const OverlayState& overlays);
  // Drops the picture and everything derived from it (cache, maps, layers, thumbnail, scratch);
  // resources, textures and overlays stay.
  void ReleasePicture();
  // The picture to show or save, 32-bit RGB with alpha: the request's look, its parameters and
  // frame, with the overlays, scaled from the crop region to width x height (see RenderRequest);
  // at exactly the working size the crop is ignored. Each rendering of a variant is cached apart,
  // so switching renders each variant once more and switching back finds the earlier one. The overlays are placed on that region, so an overlay in a corner is in the corner
  // of the result, and they are opaque in their own colour also where the frame made the picture
  // transparent. Owned by the engine, valid
  // until the next Render, LoadPicture or ReleasePicture. Null when no picture is loaded, for
  // arguments out of range and for a look that has no renderer (the cache is then untouched).
  CImageEx* Render(const RenderRequest& request);
  // Puts a picture Render returned into out. An engine that only saves gives up its own copy
  // instead of copying it; when that was its look 0 entry, which holds the working copy, the
  // picture is gone from the engine, which then counts as not loaded.
  void HandOver(CImageEx& rendered, CImageEx& out);
  bool IsLoaded() const { return pictureLoaded_; }

  // The cache entry for the look at params (look 0 matches any level and rendering), moved to the
  // front of the chain; a miss returns the last entry (free or least recently used) with its
  // pixels released and its tags as they were.
  CImageEx* CacheLookup(int look, const LookParams& params);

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
  // The current picture's EXIF fields (date taken, camera, position), read when it was loaded.
  PictureMetadata Metadata;
  int SourceBits = 0;
  bool SourceTruncated = false;  // the current picture's file had data missing
  // Why the last LoadPicture failed (None after a success): the front ends word it.
  DecodeError LoadError = DecodeError::None;
  std::string LoadDetail;  // the decoder's own words for it, in English, for a log line
  int BaseLevel = -1;
  Rendering BaseRendering = Rendering::Specified;  // BaseLayer's rendering; meaningful while BaseLevel >= 0
  int LineStrength = -1;
  int MapScale = 0;
  // The working size the picture was loaded at (the longer side of WorkLab) and its file.
  int WorkSize = 0;
  std::string PicturePath;
  // The picture at a larger working size (AtWorkSize).
  std::unique_ptr<CVelloraImg> LargeCopy;

  // FrameMasks stretched to the working size, made on first use and kept across pictures of the
  // same working size, so that a frame change costs one pass over the alpha bytes.
  CImageEx FrameAlpha[4];

  // Filter tables, the same for every engine.
  int Blur7Weights[4] = {};
  int KernelTable[16][16] = {};

  CRandom& Random;

  // Set before LoadPicture by a caller that renders only look 0 (the batch tool with look 0):
  // the detail and edge maps, which only looks 1-5 read, are then not built. A picture loaded
  // that way renders look 0 exactly as otherwise and refuses looks 1-5 (Render returns null).
  // Off by default; the program itself always builds the maps.
  bool SkipAnalysisMaps = false;
  // Whether the current picture was loaded without its maps (SkipAnalysisMaps was set).
  bool MapsSkipped = false;
  // Set before LoadPicture by a caller that only saves (the batch tool, the large copy): no
  // thumbnail is made, look 0 is not translated at load but rendered when asked for, with the
  // same pixels, and the composed picture may take the engine's Output instead of copying it.
  // Off by default.
  bool OutputOnly = false;
  // Set before LoadPicture to the program's own working size for the frame, where a copy is
  // loaded larger for a frame above it (the large copy, the batch tool at the frame's own size):
  // a picture loaded without its maps (look 0 only) at a working size above this keeps its colours
  // in WorkLab as the output gives them (ColourManager.TranslateToOutput) instead of Lab, and look
  // 0 is those colours, without the round trip's rounding and its two passes over a frame-sized
  // picture. With OutputOnly such a copy is fitted by the decoder while it decodes (a JPEG's rows
  // stream through the stretch), so the picture never exists at its file's size.
  // 0: always Lab.
  int DirectAbove = 0;
  // Set before LoadPicture by a caller that has decoded the file already (the batch tool decodes
  // the next picture while the one before renders): the result of DecodePictureApart for the same
  // path and size, and fitAbove OutputOnly && SkipAnalysisMaps ? DirectAbove : 0, which
  // LoadPicture then takes instead of decoding. Cleared by LoadPicture.
  std::optional<DecodeResult> Decoded;
  // Set before LoadPicture by a caller with one output in mind (the batch tool), where the copy
  // is fitted by the decoder: the part of the fitted copy that output shows and its size. The
  // working copy is then only that part at that size (WorkWidth x WorkHeight), which the output
  // renders as the working size. Empty: the whole copy.
  RegionPlanner RegionPlan;
  // Whether WorkLab holds B,G,R output colours rather than Lab (DirectAbove applied).
  bool WorkIsRgb = false;

  // The faces of the current picture in its working copy's pixels, found on first use (on a copy
  // of at most 800 pixels) and kept until the next load or release. Used by the vivid and artist
  // renderings, never by the specified one, and by the subject crop.
  const std::vector<FaceBox>& Faces();
  // Their feathered mask at the working size (BuildFaceMask); empty without faces.
  const std::vector<float>& FaceMask();

  // The picture's own transparency. Set Background (a colour value 0x00BBGGRR) before LoadPicture:
  // a picture with alpha is laid over it when loaded, so that no colour stored under transparent
  // pixels shows and the looks work on what is seen. Its alpha is kept beside the working copy
  // (PictureAlpha, 8-bit, empty for opaque pictures); with PictureAlphaKept set, Render carries it
  // into the result's alpha with the frame's, for transparent output.
  int32_t Background = 0xFFFFFF;
  bool PictureAlphaKept = false;
  CImageEx PictureAlpha;

  // When set, renders looks 1-5 in place of the look table (the entry as a renderer gets it, the
  // look number beside it). Lets tests drive the cache without the real looks.
  std::function<void(int look, CImageEx& entry, const LookParams& params, CVelloraImg& engine)> RendererOverride;

 private:
  // The last steps of LoadPicture: thumbnail size, edge map, layer markers.
  bool FinishLoad();
  // Fills a fresh entry with look 1-5 at params, in its rendering.
  void RenderLook(int look, CImageEx& entry, const LookParams& params);

  bool facesFound_ = false;
  bool pictureLoaded_ = false;
  // The working size the overlays are drawn for: WorkSize, or for a copy decoded to a region at
  // another scale (RegionPlan) the size the whole copy would have at that scale.
  int overlaySide_ = 0;
  std::vector<FaceBox> faces_;
  std::vector<float> faceMask_;
};
