// The picture list as the window shows it: opening, showing, stepping and the look controls.
#include "app/core/main_controller.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

#include "app/core/commands.h"
#include "app/core/layout_tables.h"
#include "output/caption.h"
#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "effects/looks.h"
#include "output/output_picture.h"
#include "output/panel_save.h"
#include "files/file_dialogs.h"
#include "files/files_strings.h"
#include "files/info_text.h"
#include "base/text_util.h"
#include "app/core/app_strings.h"
#include "platform/codecs.h"

namespace {

// Moves the window from one picture to the next and keeps the look, level and frame controls in
// step with what is drawn. Opening or dropping files leads through AfterAdd to ShowCurrent, which
// loads the current entry, fits and renders it and then updates title and texts. Two flags guard
// this path: engineBusy_ puts off sizes and drops during a load, and inStep_ makes the slideshow
// timer wait until the step is over. RenderShown draws for both the preview and the full-screen
// presentation.
constexpr const char* kEmptyTitle = " Vellora";

// The pattern has to take a string and two ints, in that order.
std::string Format(const char* pattern, const std::string& s, int a, int b) {
  char buffer[64];
  std::string out;
  const int n = std::snprintf(buffer, sizeof buffer, pattern, s.c_str(), a, b);
  // The count leaves out the terminating zero, so 63 characters fit the buffer and 64 do not;
  // longer text is formatted a second time at its exact size.
  if (n < static_cast<int>(sizeof buffer)) return buffer;
  out.resize(static_cast<size_t>(n) + 1);
  std::snprintf(out.data(), out.size(), pattern, s.c_str(), a, b);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

// The result is read straight after RunAside, so the load has to be finished when that call
// returns.
bool CVelloraDlg::LoadAside(const std::string& path) {
  bool loaded = false;
  engineBusy_ = true;
  Engine->Background = Config.Color;
  ops_.RunAside([&] { loaded = Engine->LoadPicture(path, WorkSize); });
  engineBusy_ = false;
  // Comes after engineBusy_ is cleared, or OnSize would merely store the size again.
  if (pendingSize_) {
    const WinSize size = *pendingSize_;
    pendingSize_.reset();
    OnSize(size.width, size.height);
  }
  return loaded;
}

// Every way out of ShowCurrent passes here, or the slideshow would wait for good. The drops are
// swapped out before OnDrop because it may run ShowCurrent, and so this method, again; left in the
// list they would be added twice.
void CVelloraDlg::EndStep() {
  inStep_ = false;
  if (pendingDrops_.empty()) return;
  std::vector<std::string> paths;
  paths.swap(pendingDrops_);
  OnDrop(paths);
}

// Entries that cannot be loaded are reported and removed until one loads or the list is empty,
// which closes everything.
void CVelloraDlg::ShowCurrent() {
  inStep_ = true;
  for (;;) {
    if (Files->Count() == 0 || Files->Current < 0) {
      CloseAll();
      EndStep();
      return;
    }
    const std::string entry = Files->Entry(Files->Current);
    if (LoadAside(entry)) break;
    ops_.Beep(BeepKind::Error);
    // The beep alone says nothing on a machine without sound, nor which file it was.
    std::string notice = Translated(AppStrings::kContext, AppStrings::kCannotLoad);
    const std::string name = FileNameOf(entry), reason = Translated(AppStrings::kContext, RefusalReason().c_str());
    if (const size_t at = notice.find("%1"); at != std::string::npos) notice.replace(at, 2, name);
    if (const size_t at = notice.find("%2"); at != std::string::npos) notice.replace(at, 2, reason);
    ops_.ShowNotice(notice);
    Files->RemoveCurrent();
  }
  const std::string path = Files->Entry(Files->Current);
  SourceDir = FolderOf(path);
  BaseName = BaseNameOf(path);
  // The date the picture was taken where it tells one, else the file's, as always.
  const std::string taken = DateTakenText(Engine->Metadata);
  InfoText = ComposeInfoText(path, Engine->SourceBits, Engine->IsIndexed, Engine->HasProfile, Engine->SourceWidth,
                             Engine->SourceHeight, taken.empty() ? Files->GetDateText() : taken, !taken.empty());
  // Captions that name the picture's date, name or folder are drawn anew for each picture.
  if (Config.TextVisible && HasCaptionPlaceholders(Config.TextString)) RefreshTextOverlay();
  if (Config.MemoVisible && HasCaptionPlaceholders(Config.MemoString)) RefreshMemoOverlay();

  const bool sliding = SlideTimer != 0;
  // AfterAdd sets ShownIndex to -2, so newly added pictures get the transition even when the index
  // is the same as before.
  if (Files->Current != ShownIndex)
    ops_.ShowTransitionPanel(ops_.ControlScreenRect(Ctl::Preview), sliding ? 2000 : 250);
  ops_.Pause(sliding ? 1000 : 100);
  // Takes the new picture's size from the engine; rendering first would use the previous picture's
  // geometry.
  FitPreview();
  RenderPreview();
  ops_.HideTransitionPanel();

  ops_.MoveControl(Ctl::Thumbnail, (ThumbRect.left + ThumbRect.right - Engine->ThumbWidth) / 2,
                   (ThumbRect.top + ThumbRect.bottom - Engine->ThumbHeight) / 2, Engine->ThumbWidth,
                   Engine->ThumbHeight);
  ops_.ShowBitmap(Ctl::Thumbnail, &Engine->Thumbnail);
  ShownIndex = Files->Current;
  ops_.SetTitle(Format(" Vellora : %s (%d/%d)", path, Files->Current + 1, Files->Count()));
  ops_.Repaint();
  ops_.SetText(Ctl::InfoText, InfoText);
  // Last, because waiting drops may start the next ShowCurrent from inside this call.
  EndStep();
}

void CVelloraDlg::RenderPreview() {
  ops_.ShowBitmap(Ctl::Preview, RenderShown(1, 1, PreviewMargins, PanelPreview));
  if (FullScreen) RenderPresentation();
}

// Renders at num/den of the preview's size: at 1920/640 a preview 400 wide becomes 1200. The crop
// values are passed unscaled. The result points into the engine's picture or into one of the two
// buffers given, so the caller owns nothing, and preview and presentation bring separate buffers.
const CImageEx* CVelloraDlg::RenderShown(int num, int den, CImageEx& margins, CImageEx& panel) {
  if (PreviewWidth <= 0 || PreviewHeight <= 0) return nullptr;
  const int w = std::max(1, PreviewWidth * num / den), h = std::max(1, PreviewHeight * num / den);
  const CImageEx* picture = Engine->Render({.look = CurrentLook,
                                            .params = LookParamsFor(Config),
                                            .frame = Config.Border,
                                            .width = w,
                                            .height = h,
                                            .cropWidth = CropWidth,
                                            .cropHeight = CropHeight,
                                            .cropX = CropX,
                                            .cropY = CropY});
  if (picture != nullptr && MarginWidth > 0 && MarginHeight > 0) {
    // Rounding must not make the margins smaller than the picture laid on them. With mw 600 and w
    // 400 the picture starts at 100.
    const int mw = std::max(w, MarginWidth * num / den), mh = std::max(h, MarginHeight * num / den);
    MakeBlurredEcho(*picture, mw, mh, Config.BlurStrength, margins);
    LayOverEcho(margins, *picture, (mw - w) >> 1, (mh - h) >> 1);
    if (!margins.IsNull()) picture = &margins;
  }
  // On a panel the preview shows the inks as the panel shows them.
  if (picture != nullptr && !Config.Panel.empty()) {
    // Works on a copy, leaving the engine's picture and the margins as they were; if ShowAsPanel
    // declines, the picture is shown without the panel's inks.
    panel.CopyFrom(*picture);
    if (ShowAsPanel(panel, Config)) picture = &panel;
  }
  return picture;
}

// Gives the untranslated text, which ShowCurrent translates. An error of None is reported as
// damaged too.
std::string CVelloraDlg::RefusalReason() const {
  switch (Engine->LoadError) {
    case DecodeError::CannotOpen: return AppStrings::kReasonOpen;
    case DecodeError::UnknownFormat: return AppStrings::kReasonFormat;
    case DecodeError::TooLarge: return AppStrings::kReasonTooLarge;
    case DecodeError::TooSmall: return AppStrings::kReasonTooSmall;
    case DecodeError::None:
    case DecodeError::Damaged: break;
  }
  return AppStrings::kReasonDamaged;
}

// Drops add up during a load, as showing them would start a second load on the same engine;
// EndStep delivers them together.
void CVelloraDlg::OnDrop(const std::vector<std::string>& paths) {
  if (engineBusy_) {
    pendingDrops_.insert(pendingDrops_.end(), paths.begin(), paths.end());
    return;
  }
  AfterAdd(Files->AddDropped(paths));
}

void CVelloraDlg::OpenPaths(const std::vector<std::string>& paths) {
  if (!paths.empty()) AfterAdd(Files->AddDropped(paths));
}

void CVelloraDlg::AfterAdd(bool added) {
  if (!added) {
    ops_.Beep(BeepKind::Information);
    return;
  }
  ShownIndex = -2;
  ShowCurrent();
  UpdateCommandStates();
}

// The picture is released and the list emptied before the preview and command states are
// refreshed, so that both see the empty state.
void CVelloraDlg::CloseAll() {
  StopSlideshow();
  ops_.ShowBitmap(Ctl::Thumbnail, nullptr);
  InfoText.clear();
  ops_.SetTitle(kEmptyTitle);
  ops_.SetText(Ctl::InfoText, InfoText);
  Engine->ReleasePicture();
  Files->RemoveAll();
  RenderPreview();
  UpdateCommandStates();
}

// Does not render: OnTimer calls it just before ShowCurrent, which renders the new picture anyway.
// Other callers render themselves.
void CVelloraDlg::ApplyLookSelection(int look) {
  ops_.SelectTab(look);
  CurrentLook = look;
  ops_.EnableControl(Ctl::LevelSlider, PictureLoaded() && look != 0);
}

void CVelloraDlg::SelectLook(int look) {
  if (!PictureLoaded()) return;
  ApplyLookSelection(look);
  RenderPreview();
}

void CVelloraDlg::OnTabChanged(int index) {
  if (!PictureLoaded()) {
    // The tab bar has already switched by itself, so it is set back to the first look.
    ops_.SelectTab(0);
    CurrentLook = 0;
    return;
  }
  ApplyLookSelection(index);
  RenderPreview();
}

void CVelloraDlg::StepLevel(int delta) {
  // Only while the level slider is enabled.
  if (!PictureLoaded() || CurrentLook == 0) return;
  const int level = Config.Level + delta;
  // The level stops at both ends, whereas StepFrame goes round: one step back from frame 0 gives
  // kFrameCount - 1.
  if (level < 0 || level >= kLevelCount) return;
  Config.Level = level;
  ops_.SetSliderPos(Ctl::LevelSlider, level);
  RenderPreview();
}

void CVelloraDlg::StepFrame(int delta) {
  int frame = Config.Border + delta;
  if (frame < 0) frame = kFrameCount - 1;
  if (frame >= kFrameCount) frame = 0;
  Config.Border = frame;
  ops_.SetSliderPos(Ctl::FrameSlider, frame);
  RenderPreview();
}

void CVelloraDlg::OnSliderReleased(int control) {
  const int pos = ops_.SliderPos(control);
  int& field = control == Ctl::LevelSlider ? Config.Level : Config.Border;
  // For a control that is neither slider, field refers to Config.Border, so this return has to
  // come before the comparison and the assignment.
  if (control != Ctl::LevelSlider && control != Ctl::FrameSlider) return;
  if (pos == field) return;
  field = pos;
  RenderPreview();
}
