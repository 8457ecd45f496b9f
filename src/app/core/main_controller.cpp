// The main window controller: initialisation, the command dispatch and the settings dialogs.
#include "app/core/main_controller.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/core/commands.h"
#include "app/core/layout_tables.h"
#include "output/caption.h"
#include "output/preview_geometry.h"
#include "output/save_params.h"
#include "output/save_road.h"
#include "effects/looks.h"
#include "output/output_picture.h"
#include "output/panel.h"
#include "output/panel_save.h"
#include "files/file_dialogs.h"
#include "files/files_strings.h"
#include "files/info_text.h"
#include "platform/resources.h"
#include "base/text_util.h"
#include "base/texts.h"

namespace {

// The open dialog of the window system, as the picture list asks for it.
class OpsPicker : public OpenPicker {
 public:
  // Keeps a reference only, so the window operations must outlive the picker; the open command
  // builds one on the stack for a single dialog.
  explicit OpsPicker(WidgetOps& ops) : ops_(ops) {}
  std::optional<std::vector<std::string>> PickOpen(const std::string& filter) override {
    return ops_.PickOpenPaths(filter);
  }

 private:
  WidgetOps& ops_;
};

// Whether two records would leave the same values in the store.
bool SameStoredValues(const Settings& a, const Settings& b) {
  // Each table entry carries member pointers for text, number or flag, and null ones are skipped.
  // A setting absent from the table can differ without the records counting as different.
  for (const SettingField& f : kSettingsFields) {
    if (f.text && a.*f.text != b.*f.text) return false;
    if (f.number && a.*f.number != b.*f.number) return false;
    if (f.flag && a.*f.flag != b.*f.flag) return false;
  }
  return true;
}

// Searches the whole main menu by command id. Null means that the command has no menu item, and
// OnCommand then applies no availability rule to it.
const MenuItemDef* FindMenuItem(int command) {
  for (const MenuDef& menu : MainMenu())
    for (const MenuItemDef& item : menu.items)
      if (item.id == command) return &item;
  return nullptr;
}

}  // namespace

// Members are initialised in the order of their declaration, which puts Files and Engine before
// ops_ and random_. The message callback may therefore run only after construction has reached
// ops_, and the engine takes the parameter random, not the member random_.
CVelloraDlg::CVelloraDlg(WidgetOps& ops, SettingsBackend& store, CRandom& random)
    : Files(std::make_unique<CImageFile>([this](const std::string& text) {
        const ModalScope modal(*this);
        ops_.MessageBox(text, MessageIcon::Information);
      })),
      Engine(std::make_unique<CVelloraImg>(random)),
      ops_(ops),
      store_(store),
      random_(random) {
  if (!Engine->ColourManager.HasTransforms()) ops_.Beep(BeepKind::Information);
}

CVelloraDlg::~CVelloraDlg() = default;

// Scopes may nest, for instance when the file list raises a message while the open dialog's scope
// is active. The depth then goes 0, 1, 2, 1, 0, and the timer is stopped only at the first step.
// SlideTimer keeps its value, which marks the slideshow as still on.
CVelloraDlg::ModalScope::ModalScope(CVelloraDlg& dlg) : dlg_(dlg) {
  if (dlg_.modalDepth_++ == 0 && dlg_.SlideTimer != 0) dlg_.ops_.StopSlideTimer();
}

// Only the outermost scope restarts the timer, and not if the slideshow was ended meanwhile, since
// SlideTimer is then 0. The interval is held in seconds: 10 becomes 10000 milliseconds.
CVelloraDlg::ModalScope::~ModalScope() {
  if (--dlg_.modalDepth_ == 0 && dlg_.SlideTimer != 0) dlg_.ops_.StartSlideTimer(dlg_.Config.Interval * 1000);
}

void CVelloraDlg::ComputeWorkSize() { WorkSize = WorkSizeFor(Config); }

// The order matters: defaults are in place before the stored settings are read over them, the work
// size and sliders are derived from the loaded values, and the window gets its rectangle before
// the controls are laid out.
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

  std::vector<std::string> labels;
  // Labels are added in the order of Looks, so a tab's index is also the index of its look.
  for (const LookEntry& look : Looks) labels.push_back(Translated("Looks", look.tabText));
  ops_.SetTabLabels(labels);
  ops_.SelectTab(0);
  CurrentLook = 0;

  ops_.ShowBitmap(Ctl::Preview, nullptr);
  // The ranges are set before the positions, because a slider that limits its position to its
  // range would otherwise cut the stored value.
  ops_.SetSliderRange(Ctl::LevelSlider, 0, kLevelCount - 1);
  ops_.SetSliderRange(Ctl::FrameSlider, 0, kFrameCount - 1);
  ops_.SetSliderPos(Ctl::LevelSlider, Config.Level);
  ops_.SetSliderPos(Ctl::FrameSlider, Config.Border);

  CImageEx upperLogo;
  if (upperLogo.LoadResource(IdOf(ResourceId::UpperLogo))) {
    // The conversion comes first because the transparency needs an alpha channel to be written to.
    upperLogo.ConvertTo32Bit();
    upperLogo.SetWhiteTransparent();
    ops_.ShowBitmap(Ctl::UpperLogo, &upperLogo);
  }
  CImageEx lowerLogo;
  if (lowerLogo.LoadWithAlpha(IdOf(ResourceId::LowerLogo), IdOf(ResourceId::LowerLogoAlpha))) ops_.ShowBitmap(Ctl::LowerLogo, &lowerLogo);
  // One image object serves both arrows in turn: ShowBitmap shows a copy, so the second load
  // doesn't disturb the first button. If a load fails, that control is simply given no bitmap.
  CImageEx arrow;
  if (arrow.LoadResource(IdOf(ResourceId::PreviousLookArrow))) ops_.ShowBitmap(Ctl::PreviousLook, &arrow);
  if (arrow.LoadResource(IdOf(ResourceId::NextLookArrow))) ops_.ShowBitmap(Ctl::NextLook, &arrow);

  const WinSize screen = ops_.ScreenSize();
  // Finds the largest step that fits the screen in both directions. On 1024 x 768, steps 1 (800 x
  // 568) and 2 (980 x 736) fit and step 3 (1200 x 912) doesn't, which gives 2. Step 0 is never
  // tested, so it remains on even the smallest screen.
  MaxZoomStep = 0;
  for (int step = 1; step < kZoomSteps; ++step) {
    if (SizeSteps[step].width > screen.width || SizeSteps[step].height > screen.height) break;
    MaxZoomStep = step;
  }
  RestoreWindowRect();

  // Read only after the window has its rectangle, since the client size follows from it.
  const WinSize client = ops_.ClientSize();
  LayoutControls(client.width, client.height);
  UpdateCommandStates();
  // Comes last, so that the window fades in with its controls already placed and their states set.
  ops_.AnimateWindow(WindowAnimation::FadeIn, 1000);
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
        // Stepping needs a second picture, so the command is dropped when the list holds exactly
        // one.
        if (!loaded || Files->Count() == 1) return;
        break;
      case Availability::Always: break;
    }
  }
  // Look commands are recognised by a result of 0 or more and handled here; the switch below sees
  // only the others.
  const int look = LookOfCommand(command);
  if (look >= 0) {
    SelectLook(look);
    return;
  }
  switch (command) {
    case Cmd::Open: {
      bool added;
      {
        // The inner block ends the scope before AfterAdd runs, so the slideshow is no longer held
        // paused by this dialog when the added pictures are dealt with.
        const ModalScope modal(*this);
        OpsPicker picker(ops_);
        added = Files->AddFromDialog(picker);
      }
      AfterAdd(added);
      break;
    }
    case Cmd::Close:
      // Closing the last picture takes the same path as closing all; only with two or more is
      // there another picture to show afterwards.
      if (Files->Count() <= 1) {
        CloseAll();
      } else {
        Files->RemoveCurrent();
        // After the removal the same index can stand for a different picture. The value -2 equals
        // no list index, so the old one can't be mistaken for the picture now current.
        ShownIndex = -2;
        ShowCurrent();
        UpdateCommandStates();
      }
      break;
    case Cmd::CloseAll: CloseAll(); break;
    case Cmd::Save: OnFileSave(); break;
    case Cmd::SaveAs: OnFileSaveAs(); break;
    case Cmd::SendToFrame: OnSendToFrame(); break;
    case Cmd::Exit: Exit(); break;
    // The sign runs against the command's name, for the level and the frame alike: plus passes -1
    // and minus passes +1.
    case Cmd::LevelPlus: StepLevel(-1); break;
    case Cmd::LevelMinus: StepLevel(+1); break;
    case Cmd::FramePlus: StepFrame(-1); break;
    case Cmd::FrameMinus: StepFrame(+1); break;
    case Cmd::PreviousLook:
      // Wraps round at the first tab: with 6 tabs, look 0 gives -1, which is replaced by 5. The
      // next command wraps the other way, from 5 to 0.
      SelectLook(CurrentLook - 1 < 0 ? ops_.TabCount() - 1 : CurrentLook - 1);
      break;
    case Cmd::NextLook:
      SelectLook(CurrentLook + 1 >= ops_.TabCount() ? 0 : CurrentLook + 1);
      break;
    case Cmd::PreviousPicture:
    case Cmd::NextPicture:
      // Goes through the button's handler, so that menu and button share one path and its checks.
      OnControlClicked(command == Cmd::PreviousPicture ? Ctl::PreviousPicture : Ctl::NextPicture);
      break;
    case Cmd::ZoomIn: StepWindowSize(true); break;
    case Cmd::ZoomOut: StepWindowSize(false); break;
    case Cmd::FullScreen:
      // Leaving full screen must work even when no picture is loaded, so only entering depends on
      // one.
      if (PictureLoaded() || FullScreen) {
        // Renders again only if the mode really changed; a refused switch leaves the preview as it
        // was.
        if (SetFullScreen(!FullScreen)) RenderPreview();
      }
      break;
    case Cmd::Memo: OnMemo(); break;
    case Cmd::Text: OnText(); break;
    case Cmd::Slideshow: ToggleSlideshow(); break;
    case Cmd::Environment: OnEnvironment(); break;
    case Cmd::Help: ops_.OpenHelp(); break;
    case Cmd::About: {
      const ModalScope modal(*this);
      ops_.ShowAbout();
      break;
    }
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
      // In full screen this button only leaves the mode and saves nothing. The exit button below
      // likewise returns to the window instead of ending the program.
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
      // A click can only stop a running slideshow, never start one, although the call is a toggle.
      if (SlideTimer != 0) ToggleSlideshow();
      break;
    case Ctl::UpperLogo: OnCommand(Cmd::About); break;
    default: break;
  }
}

void CVelloraDlg::OnPreviewDoubleClicked() { OnCommand(Cmd::FullScreen); }

void CVelloraDlg::Exit() {
  CloseAll();
  // Stored before the collapse animation, so that the rectangle read from the window is the one it
  // had in use.
  StoreSettingsAtEnd();
  ops_.AnimateWindow(WindowAnimation::Collapse, 500);
  ops_.EndDialog(true);
}

void CVelloraDlg::OnClose() {
  StoreSettingsAtEnd();
  ops_.EndDialog(false);
}

void CVelloraDlg::StoreSettingsAtEnd() {
  // In full screen the window stands moved out of sight; its own place is the one kept on entry.
  const WinRect r = FullScreen ? SavedRect : ops_.WindowRect();
  // Packed into Config before the comparison, so that a window that was only moved or resized
  // counts as a change too.
  PackRect(r.left, r.top, r.right, r.bottom, Config.XY, Config.WH);
  // stored_ is empty until the first store, so the first end writes in any case; a further call
  // with unchanged values writes nothing.
  if (stored_ && SameStoredValues(*stored_, Config)) return;
  SaveSettings(Config, store_);
  stored_ = Config;
}

// Dialogs ----------------------------------------------------------------------------------------

void CVelloraDlg::OnEnvironment() {
  ConfigValues values;
  // Gives one of three states: an index into the offered sizes, kOfferedFrameSizeCount for an own
  // size within range, or -1 when the stored size is neither. With -1 returned, the size is left
  // alone below.
  values.sizeSelection = OfferedFrameSizeIndex(Config.Width, Config.Height);
  if (values.sizeSelection < 0 && FrameSizeInRange(Config.Width, Config.Height))
    values.sizeSelection = kOfferedFrameSizeCount;
  values.customWidth = Config.Width;
  values.customHeight = Config.Height;
  values.fitChoice = Config.Clip ? 0 : 1;
  values.colour = Config.Color;
  values.display = Config.Display;
  values.transparent = Config.Transparent;
  values.rendering = Config.Rendering;
  values.keepGps = Config.KeepGps;
  values.dateAsMtime = Config.DateAsMtime;
  values.blur = Config.BlurMargin;
  values.blurStrength = Config.BlurStrength;
  values.subjectCrop = Config.SubjectCrop;
  values.language = Config.Language;
  values.panel = Config.Panel;
  values.panelDither = Config.PanelDither;
  std::optional<ConfigValues> result;
  {
    const ModalScope modal(*this);
    result = ops_.RunConfigDialog(values);
  }
  // Config is untouched up to here, so cancelling leaves every setting as it was.
  if (!result) return;
  bool reload = false;
  if (result->colour != Config.Color) {
    Config.Color = result->colour;
    // Passes the new colour on to the memo's box, or -1 when the memo isn't filled.
    SetMemoBoxColour(Engine->Overlays, Config.MemoFill ? Config.Color : -1);
    // A picture with transparency was laid over the old colour when it was loaded.
    reload = !Engine->PictureAlpha.IsNull();
  }
  // With no size selected (stored sizes not in the list) the current size stays.
  if (result->sizeSelection >= 0 && result->sizeSelection < kOfferedFrameSizeCount) {
    const FrameSize size = OfferedFrameSize(result->sizeSelection);
    Config.Width = size.Width;
    Config.Height = size.Height;
  } else if (result->sizeSelection == kOfferedFrameSizeCount &&
             FrameSizeInRange(result->customWidth, result->customHeight)) {
    // Frames are kept in landscape order; upright pictures turn them when saved.
    Config.Width = std::max(result->customWidth, result->customHeight);
    // Both values are taken from the result, not from Config, so the assignment above doesn't
    // affect this one. An entry of 480 x 800 is kept as 800 x 480.
    Config.Height = std::min(result->customWidth, result->customHeight);
  }
  Config.Clip = result->fitChoice == 0;
  Config.Display = result->display;
  Config.Transparent = result->transparent;
  Config.KeepGps = result->keepGps;
  Config.DateAsMtime = result->dateAsMtime;
  Config.BlurMargin = result->blur;
  // Limits the dialog's value before it reaches the settings: 0 becomes 1 and 150 becomes 100. The
  // two clamps below keep their choices valid as indexes from 0 to count - 1.
  Config.BlurStrength = std::clamp(result->blurStrength, 1, 100);
  Config.SubjectCrop = result->subjectCrop;
  Config.Language = result->language;
  Config.Panel = result->panel;
  Config.PanelDither = std::clamp(result->panelDither, 0, kDitherKernelCount - 1);
  // Works on Config, so it has to follow the assignment of the panel.
  PreferPanelFormat(Config);
  // The engine keeps the renderings of a variant apart, so switching back comes from the cache.
  Config.Rendering = std::clamp(result->rendering, 0, kRenderingCount - 1);
  // The work size is derived from Config, so it is computed again only after all fields are
  // written. A changed size or a recoloured transparent picture needs ShowCurrent; otherwise it is
  // enough to fit the preview again and render it.
  const int oldWorkSize = WorkSize;
  ComputeWorkSize();
  if (PictureLoaded()) {
    if (WorkSize != oldWorkSize || reload) {
      ShowCurrent();
    } else {
      FitPreview();
      RenderPreview();
    }
  }
  ops_.Repaint();
}

namespace {

// Each field of a dialog's values beside the setting it edits, so that a dialog is filled from the
// settings and read back through one list.
template <class Visit>
void TextFields(Settings& s, TextValues& v, Visit visit) {
  // Each pair serves both directions. A field without a line here would neither reach the dialog
  // nor come back from it.
  visit(s.TextString, v.text);
  visit(s.TextFont, v.face);
  visit(s.TextSize, v.size);
  visit(s.TextStyle, v.style);
  visit(s.TextColor, v.colour);
  visit(s.TextVisible, v.show);
  visit(s.TextPosition, v.place);
  visit(s.TextAlign, v.alignment);
}

// Works as TextFields does; the setting must come first and the dialog's value second, as both
// visitors expect.
template <class Visit>
void MemoFields(Settings& s, MemoValues& v, Visit visit) {
  visit(s.MemoString, v.text);
  visit(s.MemoFont, v.face);
  visit(s.MemoSize, v.size);
  visit(s.MemoStyle, v.style);
  visit(s.MemoColor, v.colour);
  visit(s.MemoVisible, v.show);
  visit(s.MemoFill, v.fill);
  visit(s.MemoPosition, v.position);
}

// Copies from setting to value to fill a dialog, while kTake copies back. The auto parameters let
// one visitor handle strings, numbers and flags, and const on the source side makes a swapped copy
// fail to compile.
constexpr auto kFill = [](const auto& setting, auto& value) { value = setting; };
constexpr auto kTake = [](auto& setting, const auto& value) { setting = value; };

}  // namespace

void CVelloraDlg::OnText() {
  TextValues values;
  TextFields(Config, values, kFill);
  // Derived anew from the settings at each opening. The dialog receives it by reference and may
  // change it, and RefreshTextOverlay then draws with it.
  TextFontDesc = OverlayFontsOf(Config).text;
  std::optional<TextValues> result;
  {
    const ModalScope modal(*this);
    result = ops_.RunTextDialog(values, TextFontDesc);
  }
  if (!result) return;
  TextFields(Config, *result, kTake);
  // Runs after the settings are taken over, because it reads them, and also without a picture, so
  // that the overlay is up to date when one is loaded.
  RefreshTextOverlay();
  if (PictureLoaded()) {
    RenderPreview();
    ops_.Repaint();
  }
}

void CVelloraDlg::OnMemo() {
  MemoValues values;
  MemoFields(Config, values, kFill);
  // Has the same role as the text dialog's font: built from the settings, open to change by the
  // dialog, then used by RefreshMemoOverlay.
  MemoFontDesc = OverlayFontsOf(Config).memo;
  std::optional<MemoValues> result;
  {
    const ModalScope modal(*this);
    result = ops_.RunMemoDialog(values, MemoFontDesc);
  }
  if (!result) return;
  MemoFields(Config, *result, kTake);
  RefreshMemoOverlay();
  if (PictureLoaded()) {
    RenderPreview();
    ops_.Repaint();
  }
}

namespace {

// Combines the path from the file list with the metadata held by the engine, so both must refer to
// the same picture when this is called. Without a loaded picture, or with an index outside the
// list, the values are empty.
CaptionValues CurrentCaptionValues(const CVelloraDlg& dlg) {
  if (!dlg.PictureLoaded() || dlg.Files->Current < 0 || dlg.Files->Current >= dlg.Files->Count()) return {};
  const std::string path = dlg.Files->Entry(dlg.Files->Current);
  return CaptionValuesFor(path, dlg.Engine->Metadata, FileDateText(path));
}

}  // namespace

// Updates only the overlay kept in the engine. The preview doesn't change until the caller renders
// it, as OnText does.
void CVelloraDlg::RefreshTextOverlay() {
  SetTextOverlayFor(Config, CurrentCaptionValues(*this), TextFontDesc, Engine->Overlays);
}

// The memo's counterpart, with its own font; it too leaves the rendering to the caller.
void CVelloraDlg::RefreshMemoOverlay() {
  SetMemoOverlayFor(Config, CurrentCaptionValues(*this), MemoFontDesc, Engine->Overlays);
}
