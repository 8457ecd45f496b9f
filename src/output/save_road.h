// The road from the settings to a saved picture, one for the program and the batch tool: the
// overlays the settings ask for, the parameters of a picture the batch tool loads without a
// preview, and the composition of the picture that is written.
#pragma once

#include "effects/vellora_img.h"
#include "image/image_ex.h"
#include "output/caption.h"
#include "output/output_picture.h"
#include "output/settings.h"
#include "overlay/overlay.h"

// The font description records the overlays are drawn with. The settings hold a face, a height
// and style bits; the font chooser's record of the session may say more (a weight between normal
// and bold), so the program keeps that one and hands it here.
struct OverlayFonts {
  FontDesc text;
  FontDesc memo;
};
// The records the settings describe (FontDescFromSettings).
OverlayFonts OverlayFontsOf(const Settings& settings);

// The text overlay of the settings into overlays, its placeholders filled from values: colour
// TextColor, the text only while TextVisible, alignment, vertical writing for an "@" face and the
// placement TextPosition. The memo is left as it is.
void SetTextOverlayFor(const Settings& settings, const CaptionValues& values, const FontDesc& font,
                       OverlayState& overlays);
// The memo of the settings likewise: on a box of the background colour while MemoFill is set,
// the text only while MemoVisible, colour MemoColor, position MemoPosition. The text is left.
void SetMemoOverlayFor(const Settings& settings, const CaptionValues& values, const FontDesc& font,
                       OverlayState& overlays);
// Both overlays of the settings, drawn with the settings' own fonts or with fonts.
void OverlaysFor(const Settings& settings, const CaptionValues& values, OverlayState& overlays);
void OverlaysFor(const Settings& settings, const CaptionValues& values, const OverlayFonts& fonts,
                 OverlayState& overlays);
// Whether OverlaysFor depends on the picture: a shown text or memo with caption placeholders.
bool OverlaysDependOnPicture(const Settings& settings);

// The parameters the program would save the engine's picture with, for an engine that loaded it
// straight at FrameWorkSize (the batch tool, which has no preview): the crop the preview takes on
// its own working copy (WorkSizeFor), carried to this copy, and placed on the subject when
// SubjectCrop is set.
OutputParams PreviewedOutputParams(CVelloraImg& engine, const Settings& settings, int look);

// For an engine loaded straight at FrameWorkSize with one output in mind (CVelloraImg::RegionPlan):
// the part of the copy the output shows and the size it is shown at, as PreviewedOutputParams and
// the composition place them; false where the whole copy is needed (the subject crop, an output
// as large as the copy or larger).
RegionPlanner OutputRegionPlanner(const Settings& settings, int look);

// Whether an engine that renders `look` under these settings can load without its analysis maps
// (CVelloraImg::SkipAnalysisMaps): look 0 and the artist rendering read neither, unless the
// subject crop needs the detail map.
bool SkipsAnalysisMaps(const Settings& settings, int look);

// The picture a save writes, from the engine's current picture and its overlays: rendered at the
// frame's resolution, cropped or fitted, on the background or transparent (ComposeOutputPicture).
// Every step that changes the composed picture as a whole goes here, after the composition, so
// that both front ends write the same file; the last is the e-paper panel of params, which makes
// out the panel's 8-bit written picture (MapComposedToPanel). WriteSavedPicture
// (output/panel_save.h) then writes it in the panel's formats. False when the picture cannot be
// made or the panel read (out empty).
bool ComposeSaved(CVelloraImg& engine, const OutputParams& params, CImageEx& out);
