// The effects engine: loading a picture into its working copy and maps, the variant cache and Render.
#include "effects/vellora_img.h"

#include <algorithm>
#include <cstring>

#include "effects/analysis_maps.h"
#include "effects/artist_looks.h"
#include "effects/face_mask.h"
#include "effects/looks.h"
#include "effects/painterly_layers.h"
#include "image/geometry.h"
#include "overlay/overlay_compose.h"
#include "platform/codecs.h"
#include "platform/decoder_process.h"
#include "platform/metadata.h"
#include "platform/resources.h"
#include "platform/work_fit.h"

namespace {

constexpr int kMinPictureSide = 32;
constexpr int kMapSide = kWorkSideStep;
constexpr int kThumbSide = 120;

// A working copy above the preview's is no larger than the photo (in whole map pixels).
int CappedWorkSize(int size, int photoSide) { return CappedWorkSide(size, photoSide); }

bool IsRenderable(int look, Rendering rendering, const CVelloraImg& engine) {
  if (look < 0 || look >= kLookCount) return false;
  if (look == 0) return true;
  // Looks 1-5 are drawn from the analysis maps; without them they would be wrong pictures.
  // The artist rendering reads neither.
  if (engine.MapsSkipped) return rendering == Rendering::Artist && Looks[look].artist != nullptr;
  return engine.RendererOverride || Looks[look].render != nullptr;
}

}  // namespace

CVelloraImg::CVelloraImg(CRandom& random) : Random(random) {
  MakeBlur7Weights(Blur7Weights);
  MakeKernelTable(KernelTable);

  CentreWeight.LoadResource(IdOf(ResourceId::CentreWeight));
  Brushes[0].LoadResource(IdOf(ResourceId::Brush));
  for (int i = 0; i < 4; ++i) FrameMasks[i].LoadResource(IdOf(ResourceId::FirstFrameMask, i));
  if (!Brushes[0].IsNull()) {
    ResizeToFit(Brushes[0], 32, Brushes[1], 8);
    ResizeToFit(Brushes[0], 16, Brushes[2], 8);
  }

  CacheHead.Next = &Variants[0];
  for (int i = 0; i < 4; ++i) Variants[i].Next = &Variants[i + 1];
  Variants[4].Next = nullptr;
}

CVelloraImg::~CVelloraImg() {
  ReleasePicture();
  CentreWeight.Release();
  Overlays.TextMask.Release();
  Overlays.MemoMask.Release();
  for (CImageEx& brush : Brushes) brush.Release();
  for (CImageEx& texture : Textures) texture.Release();
  for (CImageEx& mask : FrameMasks) mask.Release();
  for (CImageEx& alpha : FrameAlpha) alpha.Release();
  // The members are destroyed after this body, the variants before the head; each image's own
  // destructor walks its chain, so the links must not point at images already gone.
  CacheHead.Next = nullptr;
  for (CImageEx& entry : Variants) entry.Next = nullptr;
}

namespace {

// Beside a frame's number in a variant's FrameTag: the picture's own alpha is in its alpha too.
constexpr int kOwnAlphaTag = 16;

// Lays a 32-bit straight-alpha picture over the colour value in place (fully opaque afterwards)
// and puts its alpha into an 8-bit grey image of its size; that image stays empty when every
// pixel was opaque already.
void LayOverBackground(CImageEx& picture, int32_t colour, CImageEx& alpha) {
  const int width = picture.GetWidth(), height = picture.GetHeight();
  const uint32_t bg[3] = {(uint32_t(colour) >> 16) & 0xFF, (uint32_t(colour) >> 8) & 0xFF, uint32_t(colour) & 0xFF};
  bool translucent = false;
  for (int y = 0; y < height && !translucent; ++y) {
    const uint8_t* p = picture.Row(y);
    for (int x = 0; x < width; ++x)
      if (p[4 * x + 3] != 255) {
        translucent = true;
        break;
      }
  }
  if (!translucent || !alpha.Create(8, width, height, false)) {
    picture.SetAlphaOpaque();
    picture.SetHasAlpha(false);
    return;
  }
  alpha.SetGreyPalette();
  for (int y = 0; y < height; ++y) {
    uint8_t* p = picture.Row(y);
    uint8_t* a = alpha.Row(y);
    for (int x = 0; x < width; ++x, p += 4) {
      const uint32_t k = p[3];
      a[x] = static_cast<uint8_t>(k);
      // Bytes B, G, R against the colour value's blue, green, red.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * k + bg[c] * (255 - k) + 127) / 255);
      p[3] = 255;
    }
  }
  picture.SetHasAlpha(false);
}

// Alpha of every pixel times the grey image's, of the same size.
void MultiplyAlpha(CImageEx& picture, const CImageEx& grey) {
  for (int y = 0; y < picture.GetHeight(); ++y) {
    uint8_t* p = picture.Row(y);
    const uint8_t* g = grey.Row(y);
    for (int x = 0; x < picture.GetWidth(); ++x) p[4 * x + 3] = static_cast<uint8_t>((p[4 * x + 3] * g[x] + 127) / 255);
  }
}

}  // namespace

bool CVelloraImg::LoadPicture(const std::string& path, int size) {
  // The detail map is read at working-copy pixel / MapScale, which needs a whole multiple of 160.
  std::optional<DecodeResult> given = std::move(Decoded);
  Decoded.reset();
  if (size < kMapSide || size > kMaxWorkSize || size % kMapSide != 0) return false;

  // One reading of the file gives the pixels, the profile and the metadata.
  // In the decoder's own process when the front end started one: a library's crash costs this picture.
  // A copy that keeps output colours and is only saved is fitted by the decoder (see DirectAbove).
  const int fitAbove = OutputOnly && SkipAnalysisMaps ? DirectAbove : 0;
  const RegionPlanner* planner = fitAbove > 0 && RegionPlan ? &RegionPlan : nullptr;
  DecodeResult decoded = given ? std::move(*given) : DecodePictureApart(path, size, fitAbove, planner);
  LoadError = decoded.error;
  LoadDetail = decoded.detail;
  CImageEx raster;
  LoadInfo info;
  if (!decoded.Ok() || !raster.Adopt(std::move(decoded.picture), &info)) {
    if (LoadError == DecodeError::None) LoadError = DecodeError::Damaged;
    return false;
  }
  // The decoder may have reduced the pixels; size limits and the fits follow the file itself.
  const int fullWidth = info.width > 0 ? info.width : raster.GetWidth();
  const int fullHeight = info.height > 0 ? info.height : raster.GetHeight();
  if (fullWidth < kMinPictureSide || fullHeight < kMinPictureSide) {
    LoadError = DecodeError::TooSmall;
    return false;
  }
  const bool fitted = decoded.picture.fitted && fitAbove > 0;
  size = CappedWorkSize(size, std::max(fullWidth, fullHeight));
  const FitDimensions work = FitSize(fullWidth, fullHeight, size);
  // A fitted block must be what was asked for: the whole copy, or the planner's region of it.
  FitDimensions expected = work;
  OutputRegion region;
  if (decoded.picture.cropped) {
    const bool planned = planner && RegionPlan(fullWidth, fullHeight, region) && region.copyWidth == work.width &&
                         region.copyHeight == work.height;
    expected = planned ? FitDimensions{region.outWidth, region.outHeight} : FitDimensions{0, 0};
  }
  if (decoded.picture.fitted && (!fitted || raster.GetBPP() != 32 || raster.GetWidth() != expected.width ||
                                 raster.GetHeight() != expected.height)) {
    LoadError = DecodeError::Damaged;
    return false;
  }

  const int bits = info.bitsPerPixel > 0 ? info.bitsPerPixel : raster.GetBPP();
  IsIndexed = bits <= 8;
  SourceBits = bits;
  SourceTruncated = info.truncated;
  HasProfile = ColourManager.SetSourceProfile(decoded.iccProfile);
  Metadata = std::move(decoded.metadata);

  ReleasePicture();
  if (raster.GetBPP() <= 8 && !fitted) raster.ConvertTo32Bit();
  CImageEx alpha;
  if (raster.GetBPP() == 32 && raster.HasAlpha()) LayOverBackground(raster, Background, alpha);
  SourceWidth = fullWidth;
  SourceHeight = fullHeight;
  MapScale = size / kMapSide;
  WorkSize = size;
  // Text drawn on a region shown at another scale is drawn at that scale, as if on the whole copy.
  overlaySide_ = decoded.picture.cropped && region.width > 0
                     ? std::max(1, static_cast<int>((int64_t(size) * region.outWidth + region.width / 2) / region.width))
                     : size;
  PicturePath = path;

  MapsSkipped = SkipAnalysisMaps;
  // A reduced decode's partial last block stands for less of the picture than its pixels suggest;
  // both fits map the file's own extent, so that edges stay where the file has them.
  if (!MapsSkipped) BuildDetailMap(raster, *this, &info);

  if (fitted) {
    // The decoder's block is the working copy already, as the stretch below would make it.
    WorkLab.TakeBlock(raster);
    WorkLab.SetHasAlpha(true);
  } else {
    ResizeFromExtent(raster, info, WorkLab, work.width, work.height, 32);
  }
  if (!alpha.IsNull()) {
    ResizeFromExtent(alpha, info, PictureAlpha, work.width, work.height, 8);
    PictureAlpha.SetGreyPalette();
  }
  raster.Release();
  if (WorkLab.IsNull()) {
    ReleasePicture();
    LoadError = DecodeError::TooLarge;
    return false;
  }
  WorkIsRgb = DirectAbove > 0 && size > CappedWorkSize(DirectAbove, std::max(fullWidth, fullHeight)) && MapsSkipped;
  if (WorkIsRgb)
    ColourManager.TranslateToOutput(WorkLab);
  else
    ColourManager.TranslateToLab(WorkLab);
  WorkWidth = WorkLab.GetWidth();
  WorkHeight = WorkLab.GetHeight();
  if (OutputOnly) return FinishLoad();

  // After the release every entry is free; a key no entry carries yields the last one, in front.
  CImageEx* entry = CacheLookup(-1, LookParams{-1, Rendering::Specified});
  entry->Create(32, WorkWidth, WorkHeight, true);
  ColourManager.TranslateFromLab(WorkLab, *entry);
  entry->SetAlphaOpaque();
  entry->SizeTag = size;
  entry->LookTag = 0;
  entry->LevelTag = -1;
  entry->FrameTag = -1;
  entry->RenderingTag = 0;

  const FitDimensions thumb = FitSize(WorkWidth, WorkHeight, kThumbSide);
  ResizeTo(*entry, Thumbnail, thumb.width, thumb.height, entry->GetBPP());
  // The stretch leaves the fourth byte 0 while the image says it has alpha; a thumbnail shown by
  // a viewer that honours alpha would be invisible.
  Thumbnail.SetAlphaOpaque();
  return FinishLoad();
}

bool CVelloraImg::FinishLoad() {
  ThumbWidth = Thumbnail.GetWidth();
  ThumbHeight = Thumbnail.GetHeight();

  if (!MapsSkipped) BuildEdgeMap(*this);

  BaseLevel = -1;
  LineStrength = -1;
  // Only an allocation can fail this late; leave the engine plainly empty rather than half full.
  // An engine that only saves has no thumbnail.
  if (!OutputOnly && Thumbnail.IsNull()) {
    ReleasePicture();
    return false;
  }
  pictureLoaded_ = true;
  return true;
}

int CVelloraImg::EffectiveWorkSize(int size) const {
  return CappedWorkSize(size, std::max(SourceWidth, SourceHeight));
}

CVelloraImg* CVelloraImg::AtWorkSize(int size) {
  if (!IsLoaded()) return nullptr;
  const int wanted = EffectiveWorkSize(size);
  if (wanted <= WorkSize) return this;
  if (!LargeCopy || LargeCopy->WorkSize != wanted || !LargeCopy->IsLoaded()) {
    LargeCopy = std::make_unique<CVelloraImg>(Random);
    LargeCopy->SkipAnalysisMaps = MapsSkipped;
    LargeCopy->OutputOnly = true;
    LargeCopy->DirectAbove = WorkSize;
    LargeCopy->Background = Background;
    if (!LargeCopy->LoadPicture(PicturePath, wanted)) {
      LargeCopy.reset();
      return nullptr;
    }
  }
  LargeCopy->TakeOverlays(Overlays);
  return LargeCopy.get();
}

void CVelloraImg::TakeOverlays(const OverlayState& overlays) {
  ScaleOverlays(overlays, Overlays, overlaySide_ > 0 ? overlaySide_ : WorkSize);
}

void CVelloraImg::ReleasePicture() {
  LargeCopy.reset();
  CacheHead.Destroy();
  WorkLab.Release();
  PictureAlpha.Release();
  DetailMap.Release();
  EdgeMap.Release();
  LineLayer.Release();
  BaseLayer.Release();
  Thumbnail.Release();
  Composite.Release();
  Output.Release();
  WorkSize = 0;
  overlaySide_ = 0;
  pictureLoaded_ = false;
  PicturePath.clear();
  // The layers are gone, so no level can claim them any more.
  BaseLevel = -1;
  LineStrength = -1;
  MapsSkipped = false;
  facesFound_ = false;
  faces_.clear();
  faceMask_.clear();
}

CImageEx* CVelloraImg::CacheLookup(int look, const LookParams& params) {
  const int level = params.level, rendering = static_cast<int>(params.rendering);
  CImageEx* before = &CacheHead;
  CImageEx* entry = CacheHead.Next;
  CImageEx* found = nullptr;
  CImageEx* foundBefore = nullptr;
  for (; entry != nullptr && !entry->IsNull(); before = entry, entry = entry->Next) {
    if (entry->LookTag == look && (look == 0 || (entry->LevelTag == level && entry->RenderingTag == rendering))) {
      found = entry;
      foundBefore = before;
      break;
    }
  }
  if (found == nullptr) {
    // Free entries trail the used ones, so the last entry is free or the least recently used.
    foundBefore = &CacheHead;
    found = CacheHead.Next;
    while (found->Next != nullptr) {
      foundBefore = found;
      found = found->Next;
    }
    found->Release();
  }
  foundBefore->Next = found->Next;
  found->Next = CacheHead.Next;
  CacheHead.Next = found;
  return found;
}

// Puts a front entry that ends up without pixels back at the end, keeping free entries last.
static void MoveFrontToBack(CImageEx& head) {
  CImageEx* entry = head.Next;
  if (entry == nullptr || entry->Next == nullptr) return;
  head.Next = entry->Next;
  CImageEx* last = head.Next;
  while (last->Next != nullptr) last = last->Next;
  last->Next = entry;
  entry->Next = nullptr;
}

void CVelloraImg::HandOver(CImageEx& rendered, CImageEx& out) {
  if (!OutputOnly) {
    out.CopyFrom(rendered);
    return;
  }
  if (&rendered == &Output || &rendered == &Composite) {
    out.TakeBlock(rendered);
    return;
  }
  bool entry = false;
  for (const CImageEx& variant : Variants) entry = entry || &variant == &rendered;
  if (!entry || !WorkLab.IsNull()) {
    out.CopyFrom(rendered);
    return;
  }
  // The entry took the working copy over (see Render), so nothing of the picture is left.
  out.TakeBlock(rendered);
  out.SetHasAlpha(true);
  ReleasePicture();
}

CImageEx* CVelloraImg::Render(const RenderRequest& request) {
  if (!IsLoaded()) return nullptr;
  const int look = request.look, level = request.params.level, frame = request.frame;
  const int width = request.width, height = request.height, cropWidth = request.cropWidth,
            cropHeight = request.cropHeight, cropX = request.cropX, cropY = request.cropY;
  const int rendering = static_cast<int>(request.params.rendering);
  // Out-of-range requests are refused before the cache is touched: a level outside 0-2 would index
  // past the kernel table, a frame outside 0-4 past the masks.
  if (!IsRenderable(look, request.params.rendering, *this) || level < 0 || level >= kLevelCount || frame < 0 || frame >= kFrameCount ||
      rendering < 0 || rendering >= kRenderingCount)
    return nullptr;
  if (width <= 0 || height <= 0) return nullptr;
  const bool workSize = width == WorkWidth && height == WorkHeight;

  // The unchanged picture has no rendering of its own: one entry serves every level and rendering.
  const LookParams params = look == 0 ? LookParams{level, Rendering::Specified} : request.params;
  CImageEx* entry = CacheLookup(look, params);
  if (entry->IsNull()) {
    if (!entry->Create(32, WorkWidth, WorkHeight, true)) {
      MoveFrontToBack(CacheHead);
      return nullptr;
    }
    entry->SizeTag = std::max(WorkWidth, WorkHeight);
    entry->LookTag = look;
    entry->LevelTag = level;
    entry->FrameTag = -1;
    entry->RenderingTag = static_cast<int>(params.rendering);
    if (look == 0 && WorkIsRgb && OutputOnly) {
      // Nothing else reads the working copy of such a picture: the entry takes it over, which
      // spares a frame-sized copy.
      entry->TakeBlock(WorkLab);
    } else if (look == 0) {
      const size_t rowBytes = static_cast<size_t>(WorkWidth) * 4;
      for (int y = 0; y < WorkHeight; ++y) std::memcpy(entry->Row(y), WorkLab.Row(y), rowBytes);
    } else if (RendererOverride) {
      RendererOverride(look, *entry, params, *this);
    } else {
      RenderLook(look, *entry, params);
    }
    // A renderer that left no picture of the working size must not be cached or translated.
    if (entry->IsNull() || entry->GetBPP() != 32 || entry->GetWidth() != WorkWidth ||
        entry->GetHeight() != WorkHeight) {
      entry->Release();
      MoveFrontToBack(CacheHead);
      return nullptr;
    }
    entry->SetHasAlpha(true);
    if (!WorkIsRgb) ColourManager.TranslateFromLab(*entry, *entry);
  }

  Composite.Release();
  Output.Release();

  // The frame's shape and, for transparent output, the picture's own alpha; both go into the tag.
  const bool ownAlpha = PictureAlphaKept && !PictureAlpha.IsNull() && PictureAlpha.GetWidth() == WorkWidth &&
                        PictureAlpha.GetHeight() == WorkHeight;
  const int frameKey = frame | (ownAlpha ? kOwnAlphaTag : 0);
  if (frameKey != entry->FrameTag) {
    if (frame == 0 || FrameMasks[frame - 1].IsNull()) {
      ApplyMask(nullptr, *entry);
    } else {
      // The same as ApplyMask with FrameMasks[frame - 1], the stretch kept for the next change.
      CImageEx& alpha = FrameAlpha[frame - 1];
      if (alpha.GetWidth() != WorkWidth || alpha.GetHeight() != WorkHeight)
        ResizeTo(FrameMasks[frame - 1], alpha, WorkWidth, WorkHeight, 8);
      if (alpha.IsNull()) {
        ApplyMask(&FrameMasks[frame - 1], *entry);
      } else {
        entry->SetAlphaFromGrey(alpha);
      }
    }
    if (ownAlpha) MultiplyAlpha(*entry, PictureAlpha);
    entry->FrameTag = frameKey;
  }

  // When the crop cuts the picture, the overlays belong to the part that reaches the frame: a
  // corner overlay must land in the output's corner, not on a cut-off edge of the working copy.
  // Their colour and opacity then travel together on a layer of the crop's size, because the
  // picture's own alpha is stretched from the whole working copy while its colour comes from the
  // crop (the frame's shape spans the output).
  const bool overlays = !Overlays.TextMask.IsNull() || !Overlays.MemoMask.IsNull();
  const int cw = (cropWidth > 0 && cropWidth <= WorkWidth) ? cropWidth : WorkWidth;
  const int ch = (cropHeight > 0 && cropHeight <= WorkHeight) ? cropHeight : WorkHeight;
  if (overlays && !workSize && (cw < WorkWidth || ch < WorkHeight)) {
    StretchCropWithAlpha(Output, *entry, width, height, cw, ch, cropX, cropY);
    CImageEx layer;
    if (Output.IsNull() || !layer.Create(32, cw, ch, true)) return &Output;
    ComposeOverlay(Overlays.TextMask, layer, Overlays.TextColour, -1, Overlays.TextPlace);
    ComposeOverlay(Overlays.MemoMask, layer, MemoTextPixel(Overlays), Overlays.MemoBoxColour, Overlays.MemoPlace);
    StretchCropWithAlpha(layer, layer, width, height, cw, ch);
    LayOverPremultiplied(layer, Output);
    return &Output;
  }

  CImageEx* current = entry;
  if (!Overlays.TextMask.IsNull()) {
    Composite.CopyFrom(*entry);
    ComposeOverlay(Overlays.TextMask, Composite, Overlays.TextColour, -1, Overlays.TextPlace);
    current = &Composite;
  }
  if (!Overlays.MemoMask.IsNull()) {
    if (current != &Composite) Composite.CopyFrom(*current);
    ComposeOverlay(Overlays.MemoMask, Composite, MemoTextPixel(Overlays), Overlays.MemoBoxColour, Overlays.MemoPlace);
    current = &Composite;
  }

  if (workSize) return current;
  StretchCropWithAlpha(Output, *current, width, height, cropWidth, cropHeight, cropX, cropY);
  if (current == &Composite) Composite.Release();
  return &Output;
}

const std::vector<FaceBox>& CVelloraImg::Faces() {
  if (!facesFound_ && IsLoaded() && !WorkLab.IsNull()) {
    faces_ = FindFaces(WorkLab, WorkIsRgb);
    facesFound_ = true;
  }
  return faces_;
}

const std::vector<float>& CVelloraImg::FaceMask() {
  const std::vector<FaceBox>& faces = Faces();
  if (!faces.empty() && faceMask_.size() != static_cast<size_t>(WorkWidth) * WorkHeight)
    BuildFaceMask(WorkWidth, WorkHeight, faces, faceMask_);
  return faceMask_;
}

void CVelloraImg::RenderLook(int look, CImageEx& entry, const LookParams& params) {
  const LookEntry& row = Looks[look];
  if (params.rendering == Rendering::Artist && row.artist != nullptr) {
    const ArtistSource source{&WorkLab, params.level, &FaceMask(), &GetTexture(0, WorkLab, *this)};
    row.artist(source, entry);
    return;
  }
  row.render(entry, params, *this);
  if (params.rendering == Rendering::Vivid && !FaceMask().empty()) KeepFaces(entry, WorkLab, faces_, faceMask_);
}
