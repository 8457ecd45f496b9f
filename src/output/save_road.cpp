// The road from the settings to a saved picture: overlays, parameters, composition.
#include "output/save_road.h"

#include "effects/analysis_maps.h"
#include "output/panel_save.h"
#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "output/subject_crop.h"
#include "platform/work_fit.h"

// Carries the settings to a finished picture: it fills the overlays, works out the crop, can plan
// which part of the copy is rendered, and composes the result. The crop is computed at the
// preview's size and then scaled to the working copy, in PreviewedOutputParams and in the region
// planner alike, so the two have to change together. ComposeSaved comes last and maps the composed
// picture to the panel's inks when one is set.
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
  // Placeholders in a hidden text or memo do not count, since that string is never drawn.
  return (s.TextVisible && HasCaptionPlaceholders(s.TextString)) ||
         (s.MemoVisible && HasCaptionPlaceholders(s.MemoString));
}

OutputParams PreviewedOutputParams(CVelloraImg& engine, const Settings& s, int look) {
  // The crop is the program's: taken on its preview's working copy, then carried to this one.
  const FitDimensions shown = FitSize(engine.SourceWidth, engine.SourceHeight, WorkSizeFor(s));
  const PreviewGeometry g =
      ComputePreviewGeometry(shown.width, shown.height, s.Width, s.Height, kDefaultPreviewBox, s.Clip);
  OutputParams params = OutputParamsFor(s, look, g.cropWidth, g.cropHeight);
  // Scaling comes first: the crop must be in this copy's pixels before PlaceSubjectCrop places it
  // on the subject.
  ScaleCrop(params, shown.width, shown.height, engine.WorkWidth, engine.WorkHeight);
  if (s.SubjectCrop) PlaceSubjectCrop(engine, params);
  return params;
}

bool SkipsAnalysisMaps(const Settings& s, int look) {
  if (s.Clip && s.SubjectCrop) return false;
  // The rendering is read through LookParamsFor, so an out-of-range setting is judged by the same
  // clamped value that OutputParamsFor passes on.
  return look == 0 || LookParamsFor(s).rendering == Rendering::Artist;
}

RegionPlanner OutputRegionPlanner(const Settings& s, int look) {
  // The settings are captured by value, because the planner can be called after the caller's
  // record has changed or gone.
  return [s, look](int fullWidth, int fullHeight, OutputRegion& r) {
    if (fullWidth <= 0 || fullHeight <= 0 || (s.Clip && s.SubjectCrop)) return false;
    const int size = CappedWorkSide(FrameWorkSize(s.Width, s.Height), std::max(fullWidth, fullHeight));
    const FitBox copy = FitInSide(fullWidth, fullHeight, size);
    r = OutputRegion{};
    r.copyWidth = copy.width;
    r.copyHeight = copy.height;
    int targetWidth = s.Width, targetHeight = s.Height;
    // The frame is turned for an upright copy: 640 x 480 becomes 480 x 640.
    if (copy.width < copy.height) std::swap(targetWidth, targetHeight);
    if (s.Clip) {
      // The preview's crop carried to this copy, placed as the stretch of the render places it.
      const FitDimensions shown = FitSize(fullWidth, fullHeight, WorkSizeFor(s));
      const PreviewGeometry g =
          ComputePreviewGeometry(shown.width, shown.height, s.Width, s.Height, kDefaultPreviewBox, s.Clip);
      OutputParams p = OutputParamsFor(s, look, g.cropWidth, g.cropHeight);
      ScaleCrop(p, shown.width, shown.height, copy.width, copy.height);
      // A crop side that is zero or larger than the copy falls back to the copy's full side, so
      // the region never reaches outside it.
      r.width = p.cropWidth > 0 && p.cropWidth <= copy.width ? p.cropWidth : copy.width;
      r.height = p.cropHeight > 0 && p.cropHeight <= copy.height ? p.cropHeight : copy.height;
      // A negative cropX means centred. With a copy 800 wide and a region of 600, -1 gives (800 -
      // 600) >> 1 = 100, while a cropX of 250 is held at 200 so that the region still ends inside
      // the copy.
      r.x = p.cropX >= 0 ? std::min(p.cropX, copy.width - r.width) : (copy.width - r.width) >> 1;
      r.y = p.cropY >= 0 ? std::min(p.cropY, copy.height - r.height) : (copy.height - r.height) >> 1;
      r.outWidth = targetWidth;
      r.outHeight = targetHeight;
    } else {
      // The fit of ComposeAtWorkSize: the whole copy inside the frame.
      r.width = copy.width;
      r.height = copy.height;
      // Compares the two shapes by cross-multiplying, in 64 bits so that the products cannot
      // overflow. For an 800 x 400 copy in a 640 x 480 frame, 480 * 800 = 384000 exceeds 400 * 640
      // = 256000, so the width decides and the output is 640 x 320.
      if (int64_t(targetHeight) * copy.width > int64_t(copy.height) * targetWidth) {
        r.outWidth = targetWidth;
        r.outHeight = static_cast<int>(int64_t(copy.height) * targetWidth / copy.width);
      } else {
        r.outWidth = static_cast<int>(int64_t(copy.width) * targetHeight / copy.height);
        r.outHeight = targetHeight;
      }
    }
    // A window only where it is one, and only ever reduced.
    const bool whole = r.width == copy.width && r.height == copy.height && r.outWidth == copy.width &&
                       r.outHeight == copy.height;
    // The tests for zero matter because the fit truncates: an 800 x 1 copy in a 640 x 480 frame
    // gets the height 1 * 640 / 800 = 0, and then no region is planned.
    return !whole && r.outWidth > 0 && r.outHeight > 0 && r.outWidth <= r.width && r.outHeight <= r.height;
  };
}

bool ComposeSaved(CVelloraImg& engine, const OutputParams& params, CImageEx& out) {
  if (!ComposeOutputPicture(engine, params, out)) return false;
  // Last: the panel's inks, after everything that changes the picture as a whole.
  if (!params.panel.empty() && !MapComposedToPanel(out, params.panel, params.panelDither, params.colour)) {
    // A failed lookup or mapping leaves the composed picture in out, so it is released here;
    // otherwise the caller would hold a picture in colours the panel lacks.
    out.Release();
    return false;
  }
  return true;
}
