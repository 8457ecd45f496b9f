// The window-system operations the main window controller needs; the Qt window realises them and
// the tests record them with a fake.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/image_ex.h"
#include "overlay/overlay.h"
#include "platform/beep.h"

// Control ids of the main window.
namespace Ctl {
enum : int {
  Exit = 1,
  SliderCaptions = 1000,
  Thumbnail = 1001,
  TabBar = 1002,
  PreviousPicture = 1003,
  NextPicture = 1004,
  PreviousLook = 1005,
  NextLook = 1006,
  LevelSlider = 1007,
  FrameSlider = 1008,
  Preview = 1009,
  InfoText = 1010,
  ThumbFrame = 1011,
  PreviewFrame = 1012,
  SaveButton = 1021,
  InfoFrame = 1022,
  NavFrame = 1023,
  SlideIndicator = 1024,
  LowerLogo = 1040,
  UpperLogo = 1041,
};
}  // namespace Ctl

struct WinRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const WinRect&) const = default;
};

struct WinSize {
  int width = 0, height = 0;
  bool operator==(const WinSize&) const = default;
};

enum class WindowAnimation { FadeIn, Collapse };
enum class MessageIcon { Information, Exclamation, Question };

// Values edited by the slideshow dialog.
struct SlideValues {
  int mode = 1;
  bool randomOrder = false;
  int interval = 10;
};

// Values edited by the environment dialog.
struct ConfigValues {
  int fitChoice = 1;    // 0 crop (Clip on), 1 fit with margins
  int colour = 0;       // 0x00BBGGRR
  bool display = false;
  bool transparent = false;
  int sizeSelection = -1;  // index into the offered frame sizes, kOfferedFrameSizeCount = own size, -1 = none
  int rendering = 0;       // how looks 1-5 are rendered (the setting Rendering)
  int customWidth = 640;   // the dialog's own size (any order; the window keeps it landscape)
  int customHeight = 480;
  bool keepGps = false;    // saved pictures keep the GPS position (KeepGps)
  bool dateAsMtime = false;  // saved files get the date taken as their time (DateAsMtime)
  bool blur = false;        // fit mode's margins of the picture blurred (BlurMargin), over transparent
  int blurStrength = 50;    // BlurStrength
  bool subjectCrop = false;  // crop mode places the window on the subject (SubjectCrop)
  std::string language;      // "ja", "en", empty = follow the locale (Language; from the next start)
  std::string panel;         // e-paper panel: a preset name or a panel file, empty = none (Panel)
  int panelDither = 0;       // the panel's layout (PanelDither)
};

// Values edited by the text dialog.
struct TextValues {
  std::string text, face;
  int size = -27, style = 0, colour = 0;
  bool show = false;
  int place = 8, alignment = 0;
};

// Values edited by the memo dialog.
struct MemoValues {
  std::string text, face;
  int size = -21, style = 0, colour = 0;
  bool show = false, fill = false;
  int position = 2;
};

class WidgetOps {
 public:
  virtual ~WidgetOps() = default;

  // Tab bar.
  virtual void SetTabLabels(const std::vector<std::string>& labels) = 0;
  virtual void SelectTab(int index) = 0;
  virtual int SelectedTab() const = 0;
  virtual int TabCount() const = 0;
  // Outer size of the tab bar around a display area displayWidth wide and 0 high.
  virtual WinSize TabBarOuterSize(int displayWidth) const = 0;

  // Sliders.
  virtual void SetSliderRange(int id, int minimum, int maximum) = 0;
  virtual void SetSliderPos(int id, int pos) = 0;
  virtual int SliderPos(int id) const = 0;

  // Controls: a picture control shows a copy of the image until replaced (null clears it).
  virtual void ShowBitmap(int id, const CImageEx* image) = 0;
  virtual void MoveControl(int id, int x, int y, int width, int height) = 0;
  virtual WinSize ControlSize(int id) const = 0;  // the control's own size
  virtual void ShowControl(int id, bool show) = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void EnableMenuItem(int command, bool enable) = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual WinRect ControlScreenRect(int id) const = 0;

  // Window.
  virtual void SetTitle(const std::string& title) = 0;
  virtual WinSize ScreenSize() const = 0;
  virtual WinRect WindowRect() const = 0;  // outer rectangle in screen pixels
  virtual WinSize ClientSize() const = 0;
  virtual bool IsMaximised() const = 0;
  virtual void MoveWindow(const WinRect& rect, bool repaint) = 0;
  virtual void CentreWindow() = 0;
  virtual void AnimateWindow(WindowAnimation animation, int milliseconds) = 0;
  virtual void Repaint() = 0;
  virtual void HideWindow() = 0;
  virtual void ShowWindow() = 0;
  // Ends the main window's loop; confirmed = through the exit command.
  virtual void EndDialog(bool confirmed) = 0;

  // Full-screen presentation of the 640 x 480 area centred on the preview, above every other
  // window; false when refused.
  virtual bool EnterFullScreenPresentation() = 0;
  virtual void LeaveFullScreenPresentation() = 0;
  // What the presentation shows: the area (640 x 480 grown to the screen) in background colour
  // (-1 = the dialog's own), the picture (null = none) centred in it, both centred on the screen.
  virtual void ShowPresentation(const CImageEx* picture, WinSize area, int32_t background) = 0;

  // A short notice over the preview that goes by itself after a few seconds; it takes no input.
  virtual void ShowNotice(const std::string& text) = 0;

  // Transition panel over a screen rectangle, faded in over the given time and left shown.
  virtual void ShowTransitionPanel(const WinRect& screenRect, int fadeMilliseconds) = 0;
  virtual void HideTransitionPanel() = 0;
  // Waits, keeping the window painted.
  virtual void Pause(int milliseconds) = 0;
  // Runs work on another thread and returns when it is done, keeping the window painted
  // meanwhile; input waits as during Pause. Other events (resizes, drops, timers) are delivered.
  virtual void RunAside(const std::function<void()>& work) = 0;

  virtual void Beep(BeepKind kind) = 0;
  virtual void MessageBox(const std::string& text, MessageIcon icon) = 0;
  virtual bool AskYesNo(const std::string& text) = 0;

  // Slideshow timer (id 1).
  virtual void StartSlideTimer(int milliseconds) = 0;
  virtual void StopSlideTimer() = 0;
  // Calls the controller's OnPostedSlideStep from the window's loop once the events already
  // waiting (user input first) have been handled.
  virtual void PostSlideStep() = 0;

  // Dialogs: nullopt when cancelled.
  virtual std::optional<SlideValues> RunSlideDialog(const SlideValues& values) = 0;
  virtual std::optional<ConfigValues> RunConfigDialog(const ConfigValues& values) = 0;
  virtual std::optional<TextValues> RunTextDialog(const TextValues& values, FontDesc& font) = 0;
  virtual std::optional<MemoValues> RunMemoDialog(const MemoValues& values, FontDesc& font) = 0;
  virtual void ShowAbout() = 0;
  virtual void OpenHelp() = 0;
  // The open picker: chosen files, or one folder; nullopt when cancelled.
  virtual std::optional<std::vector<std::string>> PickOpenPaths(const std::string& filter) = 0;
  // The save dialog: initial name, filter, 1-based preselected entry; returns the accepted full
  // path and the 1-based selected entry, or nullopt when cancelled.
  struct SaveChoice {
    std::string path;
    int filterEntry = 1;
  };
  virtual std::optional<SaveChoice> RunSaveDialog(const std::string& filter, const std::string& initialPath,
                                                  int filterEntry) = 0;
  // The folder picker for a frame's card, showing start first; nullopt when cancelled.
  virtual std::optional<std::string> PickCardFolder(const std::string& start) = 0;
  // Runs work on another thread behind a modal progress dialog with label and a Cancel button, and
  // returns when work is done (after Cancel too: work sees it through cancelled and ends itself).
  // work reports through progress(done, total) from its own thread.
  struct ProgressHooks {
    std::function<void(size_t done, size_t total)> progress;
    std::function<bool()> cancelled;
  };
  virtual void RunWithProgress(const std::string& label, const std::function<void(const ProgressHooks&)>& work) = 0;
};
