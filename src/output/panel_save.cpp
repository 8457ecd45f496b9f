// The panel step of the save road and of the preview.
#include "output/panel_save.h"

#include "output/panel.h"

#include "base/text_util.h"
#include "platform/codecs.h"

// Turns a composed picture into one made only of an e-paper panel's inks, for a save or for the
// preview, and keeps the save extension in step with the panel. Each road looks the panel up from
// its setting, lays a picture with alpha over the background and then maps it to ink numbers. A
// save may map early, through MapComposedToPanel; the writing then takes the inks back from that
// picture instead of dithering a second time.
bool WriteSavedPicture(const CImageEx& picture, const std::string& path, const Settings& settings,
                       const OutputMetadata& metadata, std::string* why) {
  WritePlace place;
  place.name = path;
  return WriteSavedPicture(picture, place, settings, metadata, why);
}

bool WriteSavedPicture(const CImageEx& picture, WritePlace& place, const Settings& settings,
                       const OutputMetadata& metadata, std::string* why) {
  if (settings.Panel.empty()) return picture.Save(place, metadata, why);
  PanelPreset panel;
  std::string error;
  if (!PanelForSetting(settings.Panel, panel, error)) {
    if (why) *why = error;
    return false;
  }
  PanelPicture mapped;
  if (!PanelPictureOfWritten(picture, panel, mapped)) {
    CImageEx opaque;
    // The picture is const and CompositeOnColor works in place, so the background goes onto a
    // copy.
    opaque.CopyFrom(picture);
    // A panel has no transparency: what the frame mask cleared shows the background colour.
    if (opaque.HasAlpha()) opaque.CompositeOnColor(settings.Color);
    if (!MapToPanel(opaque, panel, settings.PanelDither, mapped)) {
      if (why) *why = "cannot map the picture to the panel";
      return false;
    }
  }
  return SavePanelPicture(mapped, panel, place, metadata, why);
}

bool MapComposedToPanel(CImageEx& picture, const std::string& panelSetting, int dither, int32_t background) {
  PanelPreset panel;
  std::string error;
  if (!PanelForSetting(panelSetting, panel, error)) return false;
  CImageEx opaque;
  opaque.CopyFrom(picture);
  if (opaque.HasAlpha()) opaque.CompositeOnColor(background);
  PanelPicture mapped;
  if (!MapToPanel(opaque, panel, dither, mapped)) return false;
  // The steps before this work on a copy, so a failed lookup or mapping leaves picture as it was.
  // Eight bits keep the ink numbers themselves as pixel values, which PanelPictureOfWritten needs
  // to read them back.
  PanelWrittenPicture(mapped, panel, 8, picture);
  return !picture.IsNull();
}

bool ShowAsPanel(CImageEx& picture, const Settings& settings) {
  if (settings.Panel.empty() || picture.IsNull()) return false;
  PanelPreset panel;
  std::string error;
  // The lookup comes before the compositing, which changes picture in place: an unreadable panel
  // must leave it alone.
  if (!PanelForSetting(settings.Panel, panel, error)) return false;
  if (picture.HasAlpha()) picture.CompositeOnColor(settings.Color);
  PanelPicture mapped;
  if (!MapToPanel(picture, panel, settings.PanelDither, mapped)) return false;
  PanelShownPicture(mapped, panel, picture);
  return !picture.IsNull();
}

void PreferPanelFormat(Settings& settings) {
  if (settings.Panel.empty()) return;
  for (const char* lossy : {".jpg", ".jpeg", ".webp"})
    if (EqualsNoCase(settings.SaveExt, lossy)) settings.SaveExt = ".png";
}

bool CheckPanelSettings(const Settings& settings, std::string& error) {
  if (settings.Panel.empty()) {
    // Without a panel only ".bin" is refused here; any other extension passes unchecked.
    if (!EqualsNoCase(settings.SaveExt, ".bin")) return true;
    error = "the raw .bin format needs a panel";
    return false;
  }
  PanelPreset panel;
  if (!PanelForSetting(settings.Panel, panel, error)) return false;
  if (EqualsNoCase(settings.SaveExt, ".bin") && !panel.raw) {
    error = "the panel " + panel.name + " has no raw format";
    return false;
  }
  return true;
}
