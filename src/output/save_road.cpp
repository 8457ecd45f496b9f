// The road from the settings to a saved picture: overlays, parameters, composition.
#include "output/save_road.h"

#include "effects/analysis_maps.h"
#include "output/panel_save.h"
#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "output/subject_crop.h"

OverlayFonts OverlayFontsOf(const Settings& s) {
  return {FontDescFromSettings(s.TextFont, s.TextSize, s.TextStyle),
          FontDescFromSettings(s.MemoFont, s.MemoSize, s.MemoStyle)};
}

void SetTextOverlayFor(const Settings& s, const CaptionValues& values, const FontDesc& font, OverlayState& overlays) {
  const std::string text = ExpandCaption(s.TextString, values);
  SetTextOverlay(s.TextColor, overlays, s.TextVisible ? &text : nullptr, font, s.TextAlign, IsVerticalFace(s.TextFont),
                 s.TextPosition);
}

void SetMemoOverlayFor(const Settings& s, const CaptionValues& values, const FontDesc& font, OverlayState& overlays) {
  const std::string text = ExpandCaption(s.MemoString, values);
  SetMemoOverlay(s.MemoFill ? s.Color : -1, overlays, s.MemoVisible ? &text : nullptr, font, s.MemoColor,
                 IsVerticalFace(s.MemoFont), s.MemoPosition);
}

void OverlaysFor(const Settings& s, const CaptionValues& values, OverlayState& overlays) {
  OverlaysFor(s, values, OverlayFontsOf(s), overlays);
}

void OverlaysFor(const Settings& s, const CaptionValues& values, const OverlayFonts& fonts, OverlayState& overlays) {
  SetTextOverlayFor(s, values, fonts.text, overlays);
  SetMemoOverlayFor(s, values, fonts.memo, overlays);
}

bool OverlaysDependOnPicture(const Settings& s) {
  return (s.TextVisible && HasCaptionPlaceholders(s.TextString)) ||
         (s.MemoVisible && HasCaptionPlaceholders(s.MemoString));
}

OutputParams PreviewedOutputParams(CVelloraImg& engine, const Settings& s, int look) {
  // The crop is the program's: taken on its preview's working copy, then carried to this one.
  const FitDimensions shown = FitSize(engine.SourceWidth, engine.SourceHeight, WorkSizeFor(s));
  const PreviewGeometry g =
      ComputePreviewGeometry(shown.width, shown.height, s.Width, s.Height, kDefaultPreviewBox, s.Clip);
  OutputParams params = OutputParamsFor(s, look, g.cropWidth, g.cropHeight);
  ScaleCrop(params, shown.width, shown.height, engine.WorkWidth, engine.WorkHeight);
  if (s.SubjectCrop) PlaceSubjectCrop(engine, params);
  return params;
}

bool ComposeSaved(CVelloraImg& engine, const OutputParams& params, CImageEx& out) {
  if (!ComposeOutputPicture(engine, params, out)) return false;
  // Last: the panel's inks, after everything that changes the picture as a whole.
  if (!params.panel.empty() && !MapComposedToPanel(out, params.panel, params.panelDither, params.colour)) {
    out.Release();
    return false;
  }
  return true;
}
