// The renderer of a card's pictures.
#include "sync/card_render.h"

#include <memory>

#include "base/random.h"
#include "effects/vellora_img.h"
#include "files/image_file.h"
#include "output/caption.h"
#include "output/output_picture.h"
#include "output/panel_save.h"
#include "output/save_params.h"
#include "output/save_road.h"

namespace {

// shared: the overlays when they are the same for every picture, else null.
bool RenderCardPicture(const std::string& source, const std::string& target, const Settings& s, int look,
                       bool strict, const std::function<void(const std::string&)>& damaged,
                       const OverlayState* shared, std::string& error) {
  CRandom random;
  CVelloraImg engine(random);
  engine.SkipAnalysisMaps = SkipsAnalysisMaps(s, look);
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
  if (shared) {
    engine.TakeOverlays(*shared);
  } else {
    OverlayState overlays;
    OverlaysFor(s, CaptionValuesFor(source, engine.Metadata, FileDateText(source)), overlays);
    engine.TakeOverlays(overlays);
  }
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
  // Overlays without placeholders are drawn once for all the pictures. They are drawn here in
  // any case: the first drawing sets up the text system, which must happen on the caller's thread
  // (the batch tool's main thread), not on a job's.
  auto overlays = std::make_shared<OverlayState>();
  OverlaysFor(settings, CaptionValues{}, *overlays);
  std::shared_ptr<const OverlayState> shared;
  if (!OverlaysDependOnPicture(settings)) shared = std::move(overlays);
  return [settings, look, strict, damaged, shared](const std::string& source, const std::string& target,
                                                  std::string& error) {
    return RenderCardPicture(source, target, settings, look, strict, damaged, shared.get(), error);
  };
}
