// Window layout: placing the controls, size steps, command states and colours.
#include "app/core/main_controller.h"

#include <algorithm>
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

namespace {

// Turns the window's size into positions for its controls and a fit for the preview. OnSize and
// StepWindowSize lead to LayoutControls, which picks the size step, stores PreviewBox and
// PreviewRect and, with a picture loaded, calls FitPreview to derive the preview and crop sizes.
// Those sizes are shared state that rendering and saving read later, so FitPreview has to run
// before a render whenever the picture, the box or the crop settings change. Command states and
// the stored window rectangle are worked out apart from this chain.
const int kPictureControls[] = {Ctl::SliderCaptions, Ctl::TabBar,      Ctl::PreviousPicture, Ctl::NextPicture, Ctl::PreviousLook,
                                Ctl::NextLook,       Ctl::LevelSlider, Ctl::FrameSlider,     Ctl::SaveButton};

}  // namespace

// A positive size chooses ZoomStep anew; otherwise the step stays and the current client size is
// laid out. Each side column is a stack with its free height split evenly above and below, and the
// logos go into those strips where they are high enough.
void CVelloraDlg::LayoutControls(int cw, int ch) {
  if (cw > 0 && ch > 0) {
    ZoomStep = 0;
    // The search stops at the first step too large in either direction, so ClientSteps has to grow
    // with its index. Step 0 is the fallback and is not tested.
    for (int step = 1; step < kZoomSteps; ++step) {
      if (cw < ClientSteps[step].width || ch < ClientSteps[step].height) break;
      ZoomStep = step;
    }
  } else {
    const WinSize client = ops_.ClientSize();
    cw = client.width;
    ch = client.height;
  }
  int box = PreviewBoxSteps[ZoomStep];
  WinSize tab = ops_.TabBarOuterSize(box);
  if (ZoomStep == 0) {
    // A window held smaller than the smallest step by its screen: the preview area gives way
    // until the tabs, the preview and the two side columns fit the client.
    const int fit = std::min(ch - tab.height - 4 - 2 * kCrampedEdge,
                             cw - (tab.width - 2 - box) - 2 * (SideColumnWidth() + 2 * kCrampedEdge));
    // The tab bar is measured again because its outer size depends on the box. The box stops
    // shrinking at kSmallestPreviewBox, however small the client is.
    if (fit < box) {
      box = std::max(kSmallestPreviewBox, fit);
      tab = ops_.TabBarOuterSize(box);
    }
  }
  // Compared before PreviewBox is overwritten: when the controls merely move, the picture already
  // rendered keeps its size and is not rendered again.
  const bool boxChanged = box != PreviewBox;
  PreviewBox = box;
  const int gap = GapSteps[ZoomStep];

  const int tabW = tab.width - 2, tabH = tab.height;
  const int x0 = (cw - tabW) / 2;
  const int y0 = (ch - tabH - PreviewBox - 4) / 2;
  ops_.MoveControl(Ctl::TabBar, x0, y0, tabW, tabH);
  ops_.MoveControl(Ctl::PreviewFrame, x0, y0 + tabH, tabW, PreviewBox + 4);
  // FitPreview centres the preview control on the middle of this rectangle, so it has to be set
  // before that call.
  PreviewRect = {x0 + 4, y0 + tabH + 2, x0 + PreviewBox, y0 + tabH + PreviewBox};

  // Left column: thumbnail, slideshow indicator, lower logo, information panel.
  const WinSize info = ops_.ControlSize(Ctl::InfoFrame);
  // The same strip yT is left above the thumbnail and below the information panel. With ch 600 and
  // 380 for panel, gap and box together, yT is 110.
  const int yT = (ch - info.height - gap - kThumbBox) / 2;
  const int xL = (x0 - kThumbBox) / 2;
  ThumbRect = {xL, yT, xL + kThumbBox, yT + kThumbBox};
  ops_.MoveControl(Ctl::ThumbFrame, xL - 2, yT - 2, kThumbBox + 4, kThumbBox + 4);
  if (PictureLoaded()) {
    ops_.MoveControl(Ctl::Thumbnail, (ThumbRect.left + ThumbRect.right - Engine->ThumbWidth) / 2,
                     (ThumbRect.top + ThumbRect.bottom - Engine->ThumbHeight) / 2, Engine->ThumbWidth,
                     Engine->ThumbHeight);
    // Needed even with an unchanged box, since PreviewRect may have moved and the preview control
    // is placed from it.
    FitPreview();
    if (boxChanged) RenderPreview();
  }
  // The indicator sits in the strip above the thumbnail. Under 60 pixels it shrinks to nothing;
  // from 60 it is 32 pixels, which leaves at least 14 above and below, and from 100 it is 48.
  if (yT < 60) {
    ops_.MoveControl(Ctl::SlideIndicator, 0, 0, 0, 0);
  } else {
    const int s = yT >= 100 ? 48 : 32;
    ops_.MoveControl(Ctl::SlideIndicator, (x0 - s) / 2, (yT - s) / 2, s, s);
  }
  ops_.ShowControl(Ctl::SlideIndicator, SlideTimer != 0);
  const WinSize lower = ops_.ControlSize(Ctl::LowerLogo);
  if (yT < 80) {
    ops_.ShowControl(Ctl::LowerLogo, false);
  } else {
    // Centres the logo in the bottom strip of height yT: with yT 100 and a logo 40 high, its top
    // is at ch - 70, leaving 30 on either side.
    ops_.MoveControl(Ctl::LowerLogo, (x0 - lower.width) / 2, ch - (yT + lower.height) / 2, lower.width, lower.height);
    ops_.ShowControl(Ctl::LowerLogo, true);
  }
  const int xI = (x0 - info.width) / 2, yI = ch - info.height - yT;
  ops_.MoveControl(Ctl::InfoFrame, xI, yI, info.width, info.height);
  const WinSize text = ops_.ControlSize(Ctl::InfoText);
  ops_.MoveControl(Ctl::InfoText, xI + info.width - text.width - 2, yI + info.height - text.height - 2, text.width,
                   text.height);

  // Right column: navigation, slider captions, the two sliders, save and exit.
  const int R = x0 + PreviewBox + 4;
  const WinSize nav = ops_.ControlSize(Ctl::NavFrame);
  const WinSize captions = ops_.ControlSize(Ctl::SliderCaptions);
  const WinSize level = ops_.ControlSize(Ctl::LevelSlider);
  const WinSize frame = ops_.ControlSize(Ctl::FrameSlider);
  const WinSize save = ops_.ControlSize(Ctl::SaveButton);
  const WinSize exit = ops_.ControlSize(Ctl::Exit);
  // Four gaps for five rows. The two sliders share one row, and its height is taken from the frame
  // slider.
  const int yR = (ch - nav.height - captions.height - frame.height - save.height - exit.height - 4 * gap) / 2;
  int y = yR;
  // Adding R to cw centres a control between the preview's right side and the window edge: with R
  // 800, cw 1000 and a width of 100, x is 850.
  const int xR = (cw + R - nav.width) / 2;
  ops_.MoveControl(Ctl::NavFrame, xR, y, nav.width, nav.height);
  y += nav.height + gap;
  ops_.MoveControl(Ctl::SliderCaptions, (cw + R - captions.width) / 2, y, captions.width, captions.height);
  y += captions.height + gap;
  // Both slider places are as wide as the frame slider, with 16 between them; SideColumnWidth
  // reckons with the same sum.
  const int xS = (cw + R - 2 * frame.width - 16) / 2;
  ops_.MoveControl(Ctl::LevelSlider, xS, y, level.width, level.height);
  ops_.MoveControl(Ctl::FrameSlider, xS + frame.width + 16, y, frame.width, frame.height);
  y += frame.height + gap;
  ops_.MoveControl(Ctl::SaveButton, (cw + R - save.width) / 2, y, save.width, save.height);
  y += save.height + gap;
  ops_.MoveControl(Ctl::Exit, (cw + R - exit.width) / 2, y, exit.width, exit.height);

  const WinSize upper = ops_.ControlSize(Ctl::UpperLogo);
  if (yR < 80) {
    ops_.ShowControl(Ctl::UpperLogo, false);
  } else {
    ops_.MoveControl(Ctl::UpperLogo, (cw + R - upper.width) / 2, (yR - upper.height) / 2, upper.width, upper.height);
    ops_.ShowControl(Ctl::UpperLogo, true);
  }

  // Inside the navigation frame.
  const int nx = xR + 2, ny = yR + 3;
  const WinSize prev = ops_.ControlSize(Ctl::PreviousPicture);
  const WinSize next = ops_.ControlSize(Ctl::NextPicture);
  const WinSize left = ops_.ControlSize(Ctl::PreviousLook);
  const WinSize right = ops_.ControlSize(Ctl::NextLook);
  // One quarter of the free height goes above, between and below the three button rows. With a
  // frame 200 high and buttons of 40, q is 20 and the rows start at 20, 80 and 140 from ny.
  const int q = (nav.height - prev.height - next.height - left.height) / 4;
  ops_.MoveControl(Ctl::PreviousPicture, xR + (nav.width - prev.width) / 2, ny + q, prev.width, prev.height);
  ops_.MoveControl(Ctl::NextPicture, xR + (nav.width - next.width) / 2, ny + nav.height - next.height - q, next.width,
                   next.height);
  const int third = (nav.width - left.width - right.width) / 3;
  const int ya = ny + prev.height + 2 * q;
  ops_.MoveControl(Ctl::PreviousLook, nx + third, ya, left.width, left.height);
  ops_.MoveControl(Ctl::NextLook, nx + third + left.width + third, ya, right.width, right.height);
}

// The width one side column needs, borders of the thumbnail frame included. LayoutControls
// reserves it on both sides because the preview is centred.
int CVelloraDlg::SideColumnWidth() const {
  const int frame = ops_.ControlSize(Ctl::FrameSlider).width;
  int widest = std::max(kThumbBox + 4, 2 * frame + 16);
  for (int id : {Ctl::InfoFrame, Ctl::NavFrame, Ctl::SliderCaptions, Ctl::SaveButton, Ctl::Exit})
    widest = std::max(widest, ops_.ControlSize(id).width);
  return widest;
}

// While LoadAside has the engine at work, the size is put by, since laying out reads the engine's
// picture and may render it. A later size replaces an earlier one, and LoadAside hands the last
// one back here.
void CVelloraDlg::OnSize(int clientWidth, int clientHeight) {
  if (ShownIndex == -3) return;
  if (engineBusy_) {
    pendingSize_ = WinSize{clientWidth, clientHeight};
    return;
  }
  LayoutControls(clientWidth, clientHeight);
  ops_.Repaint();
}

void CVelloraDlg::StepWindowSize(bool larger) {
  if (ops_.IsMaximised() || FullScreen) return;
  if (larger) {
    if (ZoomStep >= MaxZoomStep) {
      ops_.Beep(BeepKind::Exclamation);
      return;
    }
    ++ZoomStep;
  } else {
    if (ZoomStep <= 0) {
      ops_.Beep(BeepKind::Exclamation);
      return;
    }
    --ZoomStep;
  }
  ops_.AnimateWindow(WindowAnimation::Collapse, 100);
  const WinRect current = ops_.WindowRect();
  const WinSize size = SizeSteps[ZoomStep];
  ops_.MoveWindow({current.left, current.top, current.left + size.width, current.top + size.height}, false);
  ops_.CentreWindow();
  const WinSize client = ops_.ClientSize();
  // Picks ZoomStep again from the client size really obtained, so a window that came out smaller
  // than asked ends on a lower step.
  LayoutControls(client.width, client.height);
  RenderPreview();
  ops_.AnimateWindow(WindowAnimation::FadeIn, 200);
}

void CVelloraDlg::UpdateCommandStates() {
  const bool loaded = PictureLoaded();
  // The menu table says which commands need a picture.
  for (const MenuDef& menu : MainMenu())
    for (const MenuItemDef& item : menu.items)
      if (item.availability == Availability::Picture || item.availability == Availability::PictureAndSeveral)
        ops_.EnableMenuItem(item.id, loaded);
  for (int control : kPictureControls) ops_.EnableControl(control, loaded);
  // Has to follow the loop above, which enabled these items for any loaded picture.
  if (loaded && Files->Count() == 1) {
    ops_.EnableMenuItem(Cmd::PreviousPicture, false);
    ops_.EnableMenuItem(Cmd::NextPicture, false);
    ops_.EnableMenuItem(Cmd::Slideshow, false);
  }
  // Overrides the general enabling above: look 0 takes no level, the rule StepLevel and
  // ApplyLookSelection keep too.
  ops_.EnableControl(Ctl::LevelSlider, loaded && CurrentLook != 0);
}

// In full screen the answer is the same for whatever control is asked about, so RenderPresentation
// can pass 0.
bool CVelloraDlg::UsesBackgroundColour(int control) const {
  if (!Config.Display || !Engine->IsLoaded()) return false;
  if (FullScreen) return true;
  return control == Ctl::Preview || control == kTransitionPanel;
}

void CVelloraDlg::RestoreWindowRect() {
  const WinSize screen = ops_.ScreenSize();
  WinSize size = SizeSteps[std::min(MaxZoomStep, 2)];
  // -1 marks a value that was not stored, here and for the position below; the width and x are in
  // the high halves.
  if (Config.WH != -1) {
    const PackedPair wh = UnpackHalves(Config.WH);
    size = {wh.High, wh.Low};
  }
  // A stored size that cannot be right (hand-edited, another screen) is fitted to this screen:
  // at least the sizing limits, at most the screen, so the window is whole and on it.
  size.width = std::clamp(size.width, std::min(kMinWindowWidth, screen.width), std::max(1, screen.width));
  // The lower bound is itself capped by the screen, because std::clamp needs it to be no greater
  // than the upper one, even on a screen smaller than the limits.
  size.height = std::clamp(size.height, std::min(kMinWindowHeight, screen.height), std::max(1, screen.height));
  int x = 0, y = 0;
  if (Config.XY != -1) {
    const PackedPair xy = UnpackHalves(Config.XY);
    x = xy.High;
    y = xy.Low;
    // One bad coordinate discards both: -50 and 100 become 0 and 0, which the test below answers
    // by centring the window.
    if (x <= 0 || y <= 0) x = y = 0;
  }
  const WinRect rect{x, y, x + size.width, y + size.height};
  ops_.MoveWindow(rect, false);
  if (rect.left < 1 || rect.top < 1 || rect.right > screen.width || rect.bottom > screen.height) ops_.CentreWindow();
}

void CVelloraDlg::FitPreview() {
  PictureWidth = Engine->WorkWidth;
  PictureHeight = Engine->WorkHeight;
  if (PictureWidth <= 0 || PictureHeight <= 0) return;
  // An upright picture in full screen gets three quarters of the box, 480 of 640, the height of
  // the presentation's area.
  const int box = FullScreen && PictureWidth < PictureHeight ? PreviewBox * 3 / 4 : PreviewBox;
  const PreviewGeometry g =
      ComputePreviewGeometry(PictureWidth, PictureHeight, Config.Width, Config.Height, box, Config.Clip);
  PreviewWidth = g.previewWidth;
  PreviewHeight = g.previewHeight;
  CropWidth = g.cropWidth;
  CropHeight = g.cropHeight;
  // Cleared first so that the place of an earlier subject crop is not carried over to this picture
  // or these settings.
  CropX = CropY = -1;
  if (Config.Clip && Config.SubjectCrop) {
    const CropOrigin o = SubjectCropOrigin(*Engine, CropWidth, CropHeight, &Faces);
    CropX = o.x;
    CropY = o.y;
  }
  MarginWidth = MarginHeight = 0;
  int shownWidth = PreviewWidth, shownHeight = PreviewHeight;
  // Blurred margins fill the whole frame, so its size comes from the same computation with
  // clipping on, and the control takes that size. Margin sizes of 0 tell RenderShown to add none.
  if (!Config.Clip && Config.BlurMargin) {
    const PreviewGeometry frame =
        ComputePreviewGeometry(PictureWidth, PictureHeight, Config.Width, Config.Height, box, true);
    shownWidth = MarginWidth = frame.previewWidth;
    shownHeight = MarginHeight = frame.previewHeight;
  }
  ops_.MoveControl(Ctl::Preview, (PreviewRect.left + PreviewRect.right - shownWidth) / 2,
                   (PreviewRect.top + PreviewRect.bottom - shownHeight) / 2, shownWidth, shownHeight);
}
