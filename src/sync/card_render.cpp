// The renderer of a card's pictures.
#include "sync/card_render.h"

#include "base/random.h"
#include "effects/vellora_img.h"
#include "files/image_file.h"
#include "output/caption.h"
#include "output/output_picture.h"
#include "output/panel_save.h"
#include "output/save_params.h"
#include "output/save_road.h"

namespace {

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
  OverlayState overlays;
  OverlaysFor(s, CaptionValuesFor(source, engine.Metadata, FileDateText(source)), overlays);
  engine.TakeOverlays(overlays);
  CImageEx picture;
  if (!ComposeSaved(engine, PreviewedOutputParams(engine, s, look), picture)) {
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
