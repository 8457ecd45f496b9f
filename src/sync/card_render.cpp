// The renderer of a card's pictures.
#include "sync/card_render.h"

#include <mutex>

#include "base/random.h"
#include "effects/vellora_img.h"
#include "effects/analysis_maps.h"
#include "files/image_file.h"
#include "output/caption.h"
#include "output/output_picture.h"
#include "output/panel_save.h"
#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "output/subject_crop.h"
#include "overlay/overlay.h"

namespace {

void BuildCardOverlays(const Settings& s, OverlayState& overlays) {
  const FontDesc textFont = FontDescFromSettings(s.TextFont, s.TextSize, s.TextStyle);
  SetTextOverlay(s.TextColor, overlays, s.TextVisible ? &s.TextString : nullptr, textFont, s.TextAlign,
                 IsVerticalFace(s.TextFont), s.TextPosition);
  const FontDesc memoFont = FontDescFromSettings(s.MemoFont, s.MemoSize, s.MemoStyle);
  SetMemoOverlay(s.MemoFill ? s.Color : -1, overlays, s.MemoVisible ? &s.MemoString : nullptr, memoFont,
                 s.MemoColor, IsVerticalFace(s.MemoFont), s.MemoPosition);
}

bool RenderCardPicture(const std::string& source, const std::string& target, const Settings& s, int look,
                       bool strict, const std::function<void(const std::string&)>& damaged, std::string& error) {
  CRandom random;
  CVelloraImg engine(random);
  engine.SkipAnalysisMaps = look == 0 && !(s.Clip && s.SubjectCrop);
  engine.OutputOnly = true;
  if (!engine.LoadPicture(source, FrameWorkSize(s.Width, s.Height))) {
    LoadInfo info;
    CImageEx probe;
    if (probe.Load(source, 32, &info) && (info.width < 32 || info.height < 32))
      error = "too small (under 32 x 32 pixels)";
    else
      error = "unreadable (not a picture, or damaged)";
    return false;
  }
  if (engine.SourceTruncated) {
    if (strict) {
      error = "damaged: part of the picture's data is missing";
      return false;
    }
    if (damaged) damaged(source);
  }
  {
    // The text renderer draws one mask at a time.
    static std::mutex drawing;
    const std::lock_guard<std::mutex> lock(drawing);
    Settings own = s;
    const CaptionValues values = CaptionValuesFor(source, engine.Metadata, FileDateText(source));
    own.TextString = ExpandCaption(s.TextString, values);
    own.MemoString = ExpandCaption(s.MemoString, values);
    OverlayState overlays;
    BuildCardOverlays(own, overlays);
    engine.TakeOverlays(overlays);
  }
  const FitDimensions shown = FitSize(engine.SourceWidth, engine.SourceHeight, WorkSizeFor(s));
  const PreviewGeometry g =
      ComputePreviewGeometry(shown.width, shown.height, s.Width, s.Height, kDefaultPreviewBox, s.Clip);
  OutputParams params = OutputParamsFor(s, look, g.cropWidth, g.cropHeight);
  ScaleCrop(params, shown.width, shown.height, engine.WorkWidth, engine.WorkHeight);
  if (s.SubjectCrop) PlaceSubjectCrop(engine, params);
  CImageEx picture;
  if (!ComposeAtWorkSize(engine, params, picture)) {
    error = "cannot render the picture";
    return false;
  }
  std::string why;
  if (!WriteSavedPicture(picture, target, s, OutputMetadataFor(s, engine.Metadata), &why)) {
    error = "cannot write " + target + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

CardRenderer CardRendererFor(const Settings& settings, int look, bool strict,
                             std::function<void(const std::string& source)> damaged) {
  return [settings, look, strict, damaged](const std::string& source, const std::string& target, std::string& error) {
    return RenderCardPicture(source, target, settings, look, strict, damaged, error);
  };
}
