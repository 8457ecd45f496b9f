// The slideshow timer and full-screen mode of the main window.
#include "app/core/main_controller.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "app/core/commands.h"
#include "app/core/layout_tables.h"
#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "effects/looks.h"
#include "output/output_picture.h"
#include "files/file_dialogs.h"
#include "files/files_strings.h"
#include "files/info_text.h"
#include "base/text_util.h"

void CVelloraDlg::StopSlideshow() {
  if (SlideTimer != 0) {
    ops_.StopSlideTimer();
    SlideTimer = 0;
  }
  ops_.ShowControl(Ctl::SlideIndicator, false);
}

void CVelloraDlg::ToggleSlideshow() {
  if (!PictureLoaded()) return;
  if (SlideTimer != 0) {
    ops_.StopSlideTimer();
    SlideTimer = 0;
    ops_.Beep(BeepKind::Information);
  } else {
    std::optional<SlideValues> values;
    {
      const ModalScope modal(*this);
      values = ops_.RunSlideDialog({Config.Mode, Config.Switch, Config.Interval});
    }
    if (values) {
      Config.Mode = values->mode;
      Config.Switch = values->randomOrder;
      Config.Interval = std::clamp(values->interval, 5, 3600);
      ops_.StartSlideTimer(Config.Interval * 1000);
      SlideTimer = 1;
      ops_.Beep(BeepKind::Information);
    }
  }
  ops_.ShowControl(Ctl::SlideIndicator, SlideTimer != 0);
}

void CVelloraDlg::OnTimer() {
  // A tick that falls due while a picture is being shown is handled once, after that step.
  if (inStep_) {
    tickPending_ = true;
    return;
  }
  // A posted step can arrive after the slideshow was stopped; a tick queued before a modal
  // dialog paused the slideshow is dropped.
  if (SlideTimer == 0 || modalDepth_ > 0) return;
  tickPending_ = false;
  stepPosted_ = false;
  if (!PictureLoaded()) {
    StopSlideshow();
    return;
  }
  int look = 0;
  if (Config.Mode == 1)
    look = CurrentLook;
  else if (Config.Mode == 2)
    look = ops_.TabCount() * random_.Next() / 32768;
  ApplyLookSelection(look);
  const int n = Files->Count();
  // 64 bits: n x 32767 leaves int from 65,539 pictures on.
  if (Config.Switch)
    Files->Current = static_cast<int>(static_cast<int64_t>(n) * random_.Next() / 32768);
  else
    Files->Current = Files->Current + 1 >= n ? 0 : Files->Current + 1;
  ShowCurrent();
  // The further step goes through the window's loop rather than running at once: the step held
  // user input back, and a slideshow slower than its interval must still let the user stop it.
  if (tickPending_ && SlideTimer != 0) {
    tickPending_ = false;
    stepPosted_ = true;
    ops_.PostSlideStep();
  }
}

void CVelloraDlg::OnPostedSlideStep() {
  if (stepPosted_) OnTimer();
}

bool CVelloraDlg::SetFullScreen(bool on) {
  if (FullScreen == on) return false;
  if (on) {
    SavedRect = ops_.WindowRect();
    if (PreviewBox != 640) {
      ops_.MoveWindow({0, 0, 980, 736}, true);
      const WinSize client = ops_.ClientSize();
      LayoutControls(client.width, client.height);
    }
    if (!ops_.EnterFullScreenPresentation()) {
      ops_.LeaveFullScreenPresentation();
      ops_.Repaint();
      return true;
    }
    const WinRect w = ops_.WindowRect();
    const WinRect p = ops_.ControlScreenRect(Ctl::Preview);
    const int left = w.left - (p.left + p.right - 640) / 2;
    const int top = w.top - (p.top + p.bottom - 480) / 2;
    // The presentation is the topmost window now and shows the preview's area itself; the window
    // stays hidden behind it (shown, it would cover the presentation under a window manager).
    ops_.HideWindow();
    ops_.MoveWindow({left, top, left + w.Width(), top + w.Height()}, false);
    FullScreen = true;
    if (PictureWidth < PictureHeight) {
      FitPreview();
      RenderPreview();
    }
  } else {
    ops_.LeaveFullScreenPresentation();
    ops_.MoveWindow(SavedRect, false);
    ops_.ShowWindow();
    const WinSize client = ops_.ClientSize();
    LayoutControls(client.width, client.height);
    FullScreen = false;
    if (PictureWidth < PictureHeight) {
      FitPreview();
      RenderPreview();
    }
  }
  ops_.Repaint();
  return true;
}

void CVelloraDlg::RenderPresentation() {
  // The 640 x 480 area grows uniformly to the screen; the engine renders the preview at that
  // scale, so the presentation is as sharp as the screen.
  const WinSize screen = ops_.ScreenSize();
  int num = 1, den = 1;
  if (screen.width > 0 && screen.height > 0) {
    if (static_cast<int64_t>(screen.width) * 480 <= static_cast<int64_t>(screen.height) * 640) {
      num = screen.width;
      den = 640;
    } else {
      num = screen.height;
      den = 480;
    }
  }
  const int areaWidth = 640 * num / den, areaHeight = 480 * num / den;
  // What the preview shows (the crop at its place, the blurred margins, a panel's inks), at the
  // screen's scale.
  const CImageEx* picture = RenderShown(num, den, PresentationMargins, PanelPresentation);
  ops_.ShowPresentation(picture, {areaWidth, areaHeight}, UsesBackgroundColour(0) ? Config.Color : -1);
}
