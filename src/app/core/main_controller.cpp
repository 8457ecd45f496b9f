// The main window controller: state, layout, picture display and command handling.
#include "app/core/main_controller.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/core/commands.h"
#include "app/core/layout_tables.h"
#include "app/core/preview_geometry.h"
#include "app/core/save_params.h"
#include "effects/looks.h"
#include "effects/output_picture.h"
#include "files/file_dialogs.h"
#include "files/files_strings.h"
#include "files/info_text.h"
#include "platform/text_util.h"

namespace {

constexpr const char* kEmptyTitle = " Vellora";

std::string Format(const char* pattern, const std::string& s, int a, int b) {
  char buffer[64];
  std::string out;
  const int n = std::snprintf(buffer, sizeof buffer, pattern, s.c_str(), a, b);
  if (n < static_cast<int>(sizeof buffer)) return buffer;
  out.resize(static_cast<size_t>(n) + 1);
  std::snprintf(out.data(), out.size(), pattern, s.c_str(), a, b);
  out.resize(static_cast<size_t>(n));
  return out;
}

bool PathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path), error);
}

const int kPictureCommands[] = {Cmd::Close,      Cmd::Save,       Cmd::SaveAs,     Cmd::LevelPlus,    Cmd::LevelMinus,
                                Cmd::FramePlus,  Cmd::FrameMinus, Cmd::Look0,      Cmd::Look1,        Cmd::Look2,
                                Cmd::Look3,      Cmd::Look4,      Cmd::Look5,      Cmd::PreviousLook, Cmd::NextLook,
                                Cmd::Slideshow,  Cmd::PreviousPicture, Cmd::NextPicture};
const int kPictureControls[] = {Ctl::SliderCaptions, Ctl::TabBar,      Ctl::PreviousPicture, Ctl::NextPicture, Ctl::PreviousLook,
                                Ctl::NextLook,       Ctl::LevelSlider, Ctl::FrameSlider,     Ctl::SaveButton};

// The open dialog of the window system, as the picture list asks for it.
class OpsPicker : public OpenPicker {
 public:
  explicit OpsPicker(WidgetOps& ops) : ops_(ops) {}
  std::optional<std::vector<std::string>> PickOpen(const std::string& filter) override {
    return ops_.PickOpenPaths(filter);
  }

 private:
  WidgetOps& ops_;
};

const MenuItemDef* FindMenuItem(int command) {
  for (const MenuDef& menu : MainMenu())
    for (const MenuItemDef& item : menu.items)
      if (item.id == command) return &item;
  return nullptr;
}

}  // namespace

CVelloraDlg::CVelloraDlg(WidgetOps& ops, SettingsBackend& store, CRandom& random)
    : Files(std::make_unique<CImageFile>([&ops](const std::string& text) { ops.MessageBox(text, MessageIcon::Information); })),
      Engine(std::make_unique<CVelloraImg>(random)),
      ops_(ops),
      store_(store),
      random_(random) {}

CVelloraDlg::~CVelloraDlg() = default;

void CVelloraDlg::ComputeWorkSize() { WorkSize = WorkSizeFor(Config); }

void CVelloraDlg::Initialise() {
  Config = Settings{};
  Config.MemoVisible = false;
  Config.TextVisible = false;
  LoadSettings(Config, store_);
  FirstSave = true;
  FullScreen = false;
  SlideTimer = 0;
  ShownIndex = -1;
  ComputeWorkSize();

  // The tab labels are the look items of the view menu, each up to its mnemonic.
  std::vector<std::string> labels;
  for (const MenuDef& menu : MainMenu()) {
    if (std::string(menu.title) != "表示(&V)") continue;
    for (const MenuItemDef& item : menu.items) {
      const std::string text = item.label;
      const size_t paren = text.find('(');
      if (text.empty() || paren == std::string::npos) break;
      labels.push_back(text.substr(0, paren));
    }
  }
  ops_.SetTabLabels(labels);
  ops_.SelectTab(0);
  CurrentLook = 0;

  ops_.ShowBitmap(Ctl::Preview, nullptr);
  ops_.SetSliderRange(Ctl::LevelSlider, 0, 2);
  ops_.SetSliderRange(Ctl::FrameSlider, 0, 4);
  ops_.SetSliderPos(Ctl::LevelSlider, Config.Level);
  ops_.SetSliderPos(Ctl::FrameSlider, Config.Border);

  CImageEx upperLogo;
  if (upperLogo.LoadResource(144)) {
    upperLogo.ConvertTo32Bit();
    upperLogo.SetWhiteTransparent();
    ops_.ShowBitmap(Ctl::UpperLogo, &upperLogo);
  }
  CImageEx lowerLogo;
  if (lowerLogo.LoadWithAlpha(145, 146)) ops_.ShowBitmap(Ctl::LowerLogo, &lowerLogo);
  CImageEx arrow;
  if (arrow.LoadResource(148)) ops_.ShowBitmap(Ctl::PreviousLook, &arrow);
  if (arrow.LoadResource(149)) ops_.ShowBitmap(Ctl::NextLook, &arrow);

  const WinSize screen = ops_.ScreenSize();
  MaxZoomStep = 0;
  for (int step = 1; step < kZoomSteps; ++step) {
    if (SizeSteps[step].width > screen.width || SizeSteps[step].height > screen.height) break;
    MaxZoomStep = step;
  }
  RestoreWindowRect();

  const WinSize client = ops_.ClientSize();
  LayoutControls(client.width, client.height);
  UpdateCommandStates();
  ops_.AnimateWindow(WindowAnimation::FadeIn, 1000);
}

void CVelloraDlg::RestoreWindowRect() {
  WinSize size = SizeSteps[std::min(MaxZoomStep, 2)];
  if (Config.WH != -1) {
    const PackedPair wh = UnpackHalves(Config.WH);
    size = {wh.High, wh.Low};
  }
  int x = 0, y = 0;
  if (Config.XY != -1) {
    const PackedPair xy = UnpackHalves(Config.XY);
    x = xy.High;
    y = xy.Low;
    if (x <= 0 || y <= 0) x = y = 0;
  }
  const WinRect rect{x, y, x + size.width, y + size.height};
  ops_.MoveWindow(rect, false);
  const WinSize screen = ops_.ScreenSize();
  if (rect.left < 1 || rect.top < 1 || rect.right > screen.width || rect.bottom > screen.height) ops_.CentreWindow();
}

void CVelloraDlg::ShowCurrent() {
  inStep_ = true;
  for (;;) {
    if (Files->Count() == 0 || Files->Current < 0) {
      CloseAll();
      inStep_ = false;
      return;
    }
    if (Engine->LoadPicture(Files->Entry(Files->Current), WorkSize)) break;
    ops_.Beep(BeepKind::Error);
    Files->RemoveCurrent();
  }
  const std::string path = Files->Entry(Files->Current);
  SourceDir = FolderOf(path);
  BaseName = BaseNameOf(path);
  InfoText = ComposeInfoText(path, Engine->SourceBits, Engine->IsIndexed, Engine->HasProfile, Engine->SourceWidth,
                             Engine->SourceHeight, Files->GetDateText());

  const bool sliding = SlideTimer != 0;
  if (Files->Current != ShownIndex)
    ops_.ShowTransitionPanel(ops_.ControlScreenRect(Ctl::Preview), sliding ? 2000 : 250);
  ops_.Pause(sliding ? 1000 : 100);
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
  inStep_ = false;
}

void CVelloraDlg::FitPreview() {
  PictureWidth = Engine->WorkWidth;
  PictureHeight = Engine->WorkHeight;
  if (PictureWidth <= 0 || PictureHeight <= 0) return;
  const int box = FullScreen && PictureWidth < PictureHeight ? PreviewBox * 3 / 4 : PreviewBox;
  const PreviewGeometry g =
      ComputePreviewGeometry(PictureWidth, PictureHeight, Config.Width, Config.Height, box, Config.Clip);
  PreviewWidth = g.previewWidth;
  PreviewHeight = g.previewHeight;
  CropWidth = g.cropWidth;
  CropHeight = g.cropHeight;
  ops_.MoveControl(Ctl::Preview, (PreviewRect.left + PreviewRect.right - PreviewWidth) / 2,
                   (PreviewRect.top + PreviewRect.bottom - PreviewHeight) / 2, PreviewWidth, PreviewHeight);
}

void CVelloraDlg::RenderPreview() {
  CImageEx* picture = nullptr;
  if (PreviewWidth > 0 && PreviewHeight > 0)
    picture = Engine->Render(CurrentLook, Config.Level, Config.Border, PreviewWidth, PreviewHeight, CropWidth, CropHeight);
  ops_.ShowBitmap(Ctl::Preview, picture);
}

void CVelloraDlg::LayoutControls(int cw, int ch) {
  if (cw > 0 && ch > 0) {
    ZoomStep = 0;
    for (int step = 1; step < kZoomSteps; ++step) {
      if (cw < ClientSteps[step].width || ch < ClientSteps[step].height) break;
      ZoomStep = step;
    }
  } else {
    const WinSize client = ops_.ClientSize();
    cw = client.width;
    ch = client.height;
  }
  const int box = PreviewBoxSteps[ZoomStep];
  const bool boxChanged = box != PreviewBox;
  PreviewBox = box;
  const int gap = GapSteps[ZoomStep];

  const WinSize tab = ops_.TabBarOuterSize(PreviewBox);
  const int tabW = tab.width - 2, tabH = tab.height;
  const int x0 = (cw - tabW) / 2;
  const int y0 = (ch - tabH - PreviewBox - 4) / 2;
  ops_.MoveControl(Ctl::TabBar, x0, y0, tabW, tabH);
  ops_.MoveControl(Ctl::PreviewFrame, x0, y0 + tabH, tabW, PreviewBox + 4);
  PreviewRect = {x0 + 4, y0 + tabH + 2, x0 + PreviewBox, y0 + tabH + PreviewBox};

  // Left column: thumbnail, slideshow indicator, lower logo, information panel.
  const WinSize info = ops_.ControlSize(Ctl::InfoFrame);
  const int yT = (ch - info.height - gap - 120) / 2;
  const int xL = (x0 - 120) / 2;
  ThumbRect = {xL, yT, xL + 120, yT + 120};
  ops_.MoveControl(Ctl::ThumbFrame, xL - 2, yT - 2, 124, 124);
  if (PictureLoaded()) {
    ops_.MoveControl(Ctl::Thumbnail, (ThumbRect.left + ThumbRect.right - Engine->ThumbWidth) / 2,
                     (ThumbRect.top + ThumbRect.bottom - Engine->ThumbHeight) / 2, Engine->ThumbWidth,
                     Engine->ThumbHeight);
    FitPreview();
    if (boxChanged) RenderPreview();
  }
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
  const int yR = (ch - nav.height - captions.height - frame.height - save.height - exit.height - 4 * gap) / 2;
  int y = yR;
  const int xR = (cw + R - nav.width) / 2;
  ops_.MoveControl(Ctl::NavFrame, xR, y, nav.width, nav.height);
  y += nav.height + gap;
  ops_.MoveControl(Ctl::SliderCaptions, (cw + R - captions.width) / 2, y, captions.width, captions.height);
  y += captions.height + gap;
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
  const int q = (nav.height - prev.height - next.height - left.height) / 4;
  ops_.MoveControl(Ctl::PreviousPicture, xR + (nav.width - prev.width) / 2, ny + q, prev.width, prev.height);
  ops_.MoveControl(Ctl::NextPicture, xR + (nav.width - next.width) / 2, ny + nav.height - next.height - q, next.width,
                   next.height);
  const int third = (nav.width - left.width - right.width) / 3;
  const int ya = ny + prev.height + 2 * q;
  ops_.MoveControl(Ctl::PreviousLook, nx + third, ya, left.width, left.height);
  ops_.MoveControl(Ctl::NextLook, nx + third + left.width + third, ya, right.width, right.height);
}

void CVelloraDlg::OnSize(int clientWidth, int clientHeight) {
  if (ShownIndex == -3) return;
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
  LayoutControls(client.width, client.height);
  RenderPreview();
  ops_.AnimateWindow(WindowAnimation::FadeIn, 200);
}

void CVelloraDlg::UpdateCommandStates() {
  const bool loaded = PictureLoaded();
  for (int command : kPictureCommands) ops_.EnableMenuItem(command, loaded);
  for (int control : kPictureControls) ops_.EnableControl(control, loaded);
  if (loaded && Files->Count() == 1) {
    ops_.EnableMenuItem(Cmd::PreviousPicture, false);
    ops_.EnableMenuItem(Cmd::NextPicture, false);
    ops_.EnableMenuItem(Cmd::Slideshow, false);
  }
  ops_.EnableControl(Ctl::LevelSlider, loaded && CurrentLook != 0);
}

bool CVelloraDlg::UsesBackgroundColour(int control) const {
  if (!Config.Display || !Engine->IsLoaded()) return false;
  if (FullScreen) return true;
  return control == Ctl::Preview || control == kTransitionPanel;
}

// Commands ---------------------------------------------------------------------------------------

void CVelloraDlg::OnCommand(int command) {
  // Commands for a picture run only while their menu item is available.
  if (const MenuItemDef* item = FindMenuItem(command)) {
    const bool loaded = PictureLoaded();
    switch (item->availability) {
      case Availability::Greyed: return;
      case Availability::Picture:
        if (!loaded) return;
        break;
      case Availability::PictureAndSeveral:
        if (!loaded || Files->Count() == 1) return;
        break;
      case Availability::Always: break;
    }
  }
  const int look = LookOfCommand(command);
  if (look >= 0) {
    SelectLook(look);
    return;
  }
  switch (command) {
    case Cmd::Open: {
      OpsPicker picker(ops_);
      AfterAdd(Files->AddFromDialog(picker), true);
      break;
    }
    case Cmd::Close:
      if (Files->Count() <= 1) {
        CloseAll();
      } else {
        Files->RemoveCurrent();
        ShownIndex = -2;
        ShowCurrent();
        UpdateCommandStates();
      }
      break;
    case Cmd::CloseAll: CloseAll(); break;
    case Cmd::Save: OnFileSave(); break;
    case Cmd::SaveAs: OnFileSaveAs(); break;
    case Cmd::Exit: Exit(); break;
    case Cmd::LevelPlus: StepLevel(-1); break;
    case Cmd::LevelMinus: StepLevel(+1); break;
    case Cmd::FramePlus: StepFrame(-1); break;
    case Cmd::FrameMinus: StepFrame(+1); break;
    case Cmd::PreviousLook:
      SelectLook(CurrentLook - 1 < 0 ? ops_.TabCount() - 1 : CurrentLook - 1);
      break;
    case Cmd::NextLook:
      SelectLook(CurrentLook + 1 >= ops_.TabCount() ? 0 : CurrentLook + 1);
      break;
    case Cmd::PreviousPicture:
    case Cmd::NextPicture:
      OnControlClicked(command == Cmd::PreviousPicture ? Ctl::PreviousPicture : Ctl::NextPicture);
      break;
    case Cmd::ZoomIn: StepWindowSize(true); break;
    case Cmd::ZoomOut: StepWindowSize(false); break;
    case Cmd::FullScreen:
      if (PictureLoaded() || FullScreen) {
        if (SetFullScreen(!FullScreen)) RenderPreview();
      }
      break;
    case Cmd::Memo: OnMemo(); break;
    case Cmd::Text: OnText(); break;
    case Cmd::Slideshow: ToggleSlideshow(); break;
    case Cmd::Environment: OnEnvironment(); break;
    case Cmd::Help: ops_.OpenHelp(); break;
    case Cmd::About: ops_.ShowAbout(); break;
    default: break;
  }
}

void CVelloraDlg::OnControlClicked(int control) {
  switch (control) {
    case Ctl::PreviousPicture:
    case Ctl::NextPicture: {
      // The buttons stay enabled with one picture and then show it again.
      if (!PictureLoaded() || Files->Count() == 0) return;
      if (control == Ctl::PreviousPicture)
        Files->Previous();
      else
        Files->Next();
      ShowCurrent();
      break;
    }
    case Ctl::PreviousLook: OnCommand(Cmd::PreviousLook); break;
    case Ctl::NextLook: OnCommand(Cmd::NextLook); break;
    case Ctl::SaveButton:
      if (FullScreen) {
        SetFullScreen(false);
        RenderPreview();
      } else {
        OnCommand(Cmd::Save);
      }
      break;
    case Ctl::Exit:
      if (FullScreen) {
        SetFullScreen(false);
        RenderPreview();
      } else {
        Exit();
      }
      break;
    case Ctl::SlideIndicator:
      if (SlideTimer != 0) ToggleSlideshow();
      break;
    case Ctl::UpperLogo: ops_.ShowAbout(); break;
    default: break;
  }
}

void CVelloraDlg::OnPreviewDoubleClicked() { OnCommand(Cmd::FullScreen); }

void CVelloraDlg::OnDrop(const std::vector<std::string>& paths) { AfterAdd(Files->AddDropped(paths), true); }

void CVelloraDlg::OpenPaths(const std::vector<std::string>& paths) {
  if (!paths.empty()) AfterAdd(Files->AddDropped(paths), true);
}

void CVelloraDlg::AfterAdd(bool added, bool beepWhenNothing) {
  if (!added) {
    if (beepWhenNothing) ops_.Beep(BeepKind::Information);
    return;
  }
  ShownIndex = -2;
  ShowCurrent();
  UpdateCommandStates();
}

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

void CVelloraDlg::Exit() {
  CloseAll();
  const WinRect r = ops_.WindowRect();
  PackRect(r.left, r.top, r.right, r.bottom, Config.XY, Config.WH);
  SaveSettings(Config, store_);
  ops_.AnimateWindow(WindowAnimation::Collapse, 500);
  ops_.EndDialog(true);
}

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
  if (level < 0 || level > 2) return;
  Config.Level = level;
  ops_.SetSliderPos(Ctl::LevelSlider, level);
  RenderPreview();
}

void CVelloraDlg::StepFrame(int delta) {
  int frame = Config.Border + delta;
  if (frame < 0) frame = 4;
  if (frame > 4) frame = 0;
  Config.Border = frame;
  ops_.SetSliderPos(Ctl::FrameSlider, frame);
  RenderPreview();
}

void CVelloraDlg::OnSliderReleased(int control) {
  const int pos = ops_.SliderPos(control);
  int& field = control == Ctl::LevelSlider ? Config.Level : Config.Border;
  if (control != Ctl::LevelSlider && control != Ctl::FrameSlider) return;
  if (pos == field) return;
  field = pos;
  RenderPreview();
}

// Slideshow and full screen -----------------------------------------------------------------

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
    const auto values = ops_.RunSlideDialog({Config.Mode, Config.Switch, Config.Interval});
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
  // A posted step can arrive after the slideshow was stopped.
  if (SlideTimer == 0) return;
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
  if (Config.Switch)
    Files->Current = n * random_.Next() / 32768;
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
    ops_.HideWindow();
    ops_.SetTopmost(true);
    ops_.MoveWindow({left, top, left + w.Width(), top + w.Height()}, false);
    ops_.ShowWindow();
    FullScreen = true;
    if (PictureWidth < PictureHeight) {
      FitPreview();
      RenderPreview();
    }
  } else {
    ops_.LeaveFullScreenPresentation();
    ops_.HideWindow();
    ops_.SetTopmost(false);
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

// Dialogs ----------------------------------------------------------------------------------------

void CVelloraDlg::OnEnvironment() {
  ConfigValues values;
  values.sizeSelection = FrameSizeIndex(Config.Width, Config.Height);
  values.fitChoice = Config.Clip ? 0 : 1;
  values.colour = Config.Color;
  values.display = Config.Display;
  values.transparent = Config.Transparent;
  const auto result = ops_.RunConfigDialog(values);
  if (!result) return;
  if (result->colour != Config.Color) {
    Config.Color = result->colour;
    SetMemoBoxColour(Engine->Overlays, Config.MemoFill ? Config.Color : -1);
  }
  // With no size selected (stored sizes not in the list) the current size stays.
  if (result->sizeSelection >= 0 && result->sizeSelection < static_cast<int>(kFrameSizes.size())) {
    Config.Width = kFrameSizes[result->sizeSelection].Width;
    Config.Height = kFrameSizes[result->sizeSelection].Height;
  }
  Config.Clip = result->fitChoice == 0;
  Config.Display = result->display;
  Config.Transparent = result->transparent;
  const int oldWorkSize = WorkSize;
  ComputeWorkSize();
  if (PictureLoaded()) {
    if (WorkSize != oldWorkSize) {
      ShowCurrent();
    } else {
      FitPreview();
      RenderPreview();
    }
  }
  ops_.Repaint();
}

void CVelloraDlg::OnText() {
  TextValues values{Config.TextString, Config.TextFont,     Config.TextSize,     Config.TextStyle,
                    Config.TextColor,  Config.TextVisible,  Config.TextPosition, Config.TextAlign};
  TextFontDesc = FontDescFromSettings(Config.TextFont, Config.TextSize, Config.TextStyle);
  const auto result = ops_.RunTextDialog(values, TextFontDesc);
  if (!result) return;
  Config.TextString = result->text;
  Config.TextFont = result->face;
  Config.TextSize = result->size;
  Config.TextStyle = result->style;
  Config.TextColor = result->colour;
  Config.TextAlign = result->alignment;
  Config.TextPosition = result->place;
  Config.TextVisible = result->show;
  const bool vertical = IsVerticalFace(Config.TextFont);
  SetTextOverlay(Config.TextColor, Engine->Overlays, Config.TextVisible ? &Config.TextString : nullptr, TextFontDesc,
                 Config.TextAlign, vertical, Config.TextPosition);
  if (PictureLoaded()) {
    RenderPreview();
    ops_.Repaint();
  }
}

void CVelloraDlg::OnMemo() {
  MemoValues values{Config.MemoString, Config.MemoFont,    Config.MemoSize, Config.MemoStyle,
                    Config.MemoColor,  Config.MemoVisible, Config.MemoFill, Config.MemoPosition};
  MemoFontDesc = FontDescFromSettings(Config.MemoFont, Config.MemoSize, Config.MemoStyle);
  const auto result = ops_.RunMemoDialog(values, MemoFontDesc);
  if (!result) return;
  Config.MemoString = result->text;
  Config.MemoFont = result->face;
  Config.MemoSize = result->size;
  Config.MemoStyle = result->style;
  Config.MemoColor = result->colour;
  Config.MemoPosition = result->position;
  Config.MemoFill = result->fill;
  Config.MemoVisible = result->show;
  const bool vertical = IsVerticalFace(Config.MemoFont);
  SetMemoOverlay(Config.MemoFill ? Config.Color : -1, Engine->Overlays,
                 Config.MemoVisible ? &Config.MemoString : nullptr, MemoFontDesc, Config.MemoColor, vertical,
                 Config.MemoPosition);
  if (PictureLoaded()) {
    RenderPreview();
    ops_.Repaint();
  }
}

// Saving -----------------------------------------------------------------------------------------

void CVelloraDlg::OnFileSave() {
  if (!PictureLoaded()) return;
  if (FirstSave || Config.SaveDir.empty()) {
    OnFileSaveAs();
    return;
  }
  const std::string path = Config.SaveDir + BaseName + Config.SaveExt;
  if (PathExists(path)) {
    OnFileSaveAs();
    return;
  }
  if (WritePicture(path)) {
    ops_.Beep(BeepKind::Information);
    FirstSave = false;
  } else {
    ops_.MessageBox(FilesStrings::kCannotSave, MessageIcon::Exclamation);
  }
}

void CVelloraDlg::OnFileSaveAs() {
  if (!PictureLoaded()) return;
  if (Config.SaveDir.empty()) Config.SaveDir = SourceDir;
  std::string suggestion = Config.SaveDir + BaseName;
  if (PathExists(suggestion + Config.SaveExt)) {
    for (int n = 1;; ++n) {
      const std::string numbered = Config.SaveDir + BaseName + "-" + std::to_string(n);
      if (!PathExists(numbered + Config.SaveExt)) {
        suggestion = numbered;
        break;
      }
    }
  }
  std::string path = suggestion;
  if (!AskSaveName(path, Config.SaveExt)) return;
  Config.SaveDir = FolderOf(path);
  if (WritePicture(path)) {
    ops_.Beep(BeepKind::Information);
    FirstSave = false;
  } else {
    ops_.MessageBox(FilesStrings::kCannotSave, MessageIcon::Exclamation);
  }
}

bool CVelloraDlg::AskSaveName(std::string& path, std::string& saveExt) {
  if (Files->ExtTyped) path += saveExt;
  int entry = 2;
  for (size_t i = 0; i < Files->SaveExts.size(); ++i) {
    if (EqualsNoCase(Files->SaveExts[i], saveExt)) {
      entry = static_cast<int>(i) + 1;
      break;
    }
  }
  std::string initial = path;
  for (;;) {
    const auto choice = ops_.RunSaveDialog(Files->SaveFilter, initial, entry);
    if (!choice) return false;
    const std::string ext = ExtensionOf(choice->path);
    Files->ExtTyped = ext.size() > 1;
    std::string full = choice->path;
    if (Files->ExtTyped) {
      saveExt = ext;
    } else {
      const int index = choice->filterEntry - 1;
      if (index >= 0 && index < static_cast<int>(Files->SaveExts.size())) saveExt = Files->SaveExts[index];
      full += saveExt;
    }
    if (!PathExists(full) || ops_.AskYesNo(FilesStrings::kOverwrite)) {
      path = full;
      return true;
    }
    initial = choice->path;
    entry = choice->filterEntry;
  }
}

bool CVelloraDlg::WritePicture(const std::string& path) {
  const OutputParams params = OutputParamsFor(Config, CurrentLook, CropWidth, CropHeight);
  CImageEx picture;
  if (!ComposeOutputPicture(*Engine, params, picture)) return false;
  return picture.Save(path);
}
