// The main window controller: the state of the main window and every rule of its commands,
// independent of the window system (it acts only through WidgetOps).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/settings.h"
#include "platform/codecs.h"
#include "platform/settings_backend.h"
#include "app/core/widget_ops.h"
#include "effects/vellora_img.h"
#include "files/image_file.h"
#include "overlay/overlay.h"
#include "output/subject_crop.h"
#include "base/random.h"

// The window's controller: every state rule of the main window, acting on it only through WidgetOps.
class CVelloraDlg {
 public:
  // The controller owns the file list and the engine; the generator is the process-wide one.
  // The settings backend is where LoadSettings and SaveSettings read and write.
  CVelloraDlg(WidgetOps& ops, SettingsBackend& store, CRandom& random);
  virtual ~CVelloraDlg();

  // The dialog's initialisation: settings, tab bar, sliders, logos, window rectangle, layout.
  void Initialise();

  // Operations ---------------------------------------------------------------------------------
  void ShowCurrent();
  void FitPreview();
  void RenderPreview();
  // Redraws the text or memo mask from the settings, its placeholders ({date}, {name} ...) filled
  // in for the current picture (with no picture, with empty values).
  void RefreshTextOverlay();
  void RefreshMemoOverlay();
  // Places every control for the client size; sizes <= 0 use the current client size and keep
  // ZoomStep.
  void LayoutControls(int clientWidth, int clientHeight);
  void StepWindowSize(bool larger);
  // Width of the widest element of the two columns beside the preview.
  int SideColumnWidth() const;
  void UpdateCommandStates();
  // Enters or leaves full-screen mode; true when the mode (or the window) changed.
  bool SetFullScreen(bool on);
  // Pseudo control id of the transition panel.
  static constexpr int kTransitionPanel = -1;
  // Whether a control (0 = the dialog itself) is painted with the background colour.
  bool UsesBackgroundColour(int control) const;

  // Events ---------------------------------------------------------------------------------------
  void OnCommand(int command);
  void OnTabChanged(int index);
  void OnSliderReleased(int control);
  void OnControlClicked(int control);
  void OnPreviewDoubleClicked();
  void OnDrop(const std::vector<std::string>& paths);
  void OnTimer();
  // The one further step for ticks that fell due during a step; nothing when a tick has made it.
  void OnPostedSlideStep();
  void OnSize(int clientWidth, int clientHeight);
  // The window's close box, Alt+F4 or Escape: the settings are stored as the exit command stores
  // them, then the dialog ends at once (no close-all, no animation).
  void OnClose();
  // Every normal end (exit, close, the session ending) keeps the session's choices: the window's
  // rectangle is packed and the settings stored, unless this very record is stored already.
  void StoreSettingsAtEnd();
  // Opens the paths given on the command line as a drop would, with its information beep when
  // nothing is added; no paths, no beep.
  void OpenPaths(const std::vector<std::string>& paths);

  // Saving.
  void OnFileSave();
  void OnFileSaveAs();
  bool WritePicture(const std::string& path);
  // The same, with what may happen to a file at the name (a free name is claimed only when the
  // picture is complete); clashed says a claimed name was taken by then.
  bool WritePicture(const std::string& path, WriteMode mode, bool* clashed);
  // The save dialog: suggestion in, accepted path out; saveExt in/out.
  bool AskSaveName(std::string& path, std::string& saveExt);
  // Send to Frame: asks for the frame's card folder (kept in CardDir) and syncs the opened pictures
  // onto it with the current look and settings, behind a progress dialog that can cancel it.
  void OnSendToFrame();

  bool PictureLoaded() const { return Engine->IsLoaded(); }

  // State ----------------------------------------------------------------------------------------
  Settings Config;
  std::unique_ptr<CImageFile> Files;
  std::unique_ptr<CVelloraImg> Engine;
  int CurrentLook = 0;
  int WorkSize = 640;
  int ShownIndex = -3;
  int ZoomStep = 0;
  int MaxZoomStep = 0;
  int PreviewBox = 320;
  WinRect PreviewRect;
  WinRect ThumbRect;
  int PictureWidth = 0;
  int PictureHeight = 0;
  int PreviewWidth = 0;
  int PreviewHeight = 0;
  int CropWidth = 0;
  int CropHeight = 0;
  int CropX = -1;  // the crop window's corner, -1 = centred
  int CropY = -1;
  SubjectFaces Faces;
  // Fit mode with blurred margins: the preview keeps the frame's shape, the picture fitted inside.
  int MarginWidth = 0;
  int MarginHeight = 0;
  CImageEx PreviewMargins;
  CImageEx PanelPreview;       // the preview in the panel's shown inks, when a panel is set
  CImageEx PanelPresentation;  // the same for full screen
  bool FullScreen = false;
  int SlideTimer = 0;
  bool FirstSave = true;
  std::string SourceDir;
  std::string BaseName;
  std::string InfoText;
  WinRect SavedRect;
  FontDesc TextFontDesc;
  FontDesc MemoFontDesc;

 private:
  void CloseAll();
  void Exit();
  void SelectLook(int look);
  void StepLevel(int delta);
  void StepFrame(int delta);
  void ToggleSlideshow();
  void StopSlideshow();
  void OnEnvironment();
  void OnMemo();
  void OnText();
  void AfterAdd(bool added);
  // Presents the 640 x 480 area around the preview at the screen's own resolution.
  void RenderPresentation();
  // The picture the preview shows, at num / den of the preview's size: the look at the crop's
  // place, in blurred fit mode within its margins, on a panel in its inks (drawn into margins and
  // panel); null without a picture.
  const CImageEx* RenderShown(int num, int den, CImageEx& margins, CImageEx& panel);
  CImageEx PresentationMargins;
  // Why the engine refused the last picture, for the notice over the preview.
  std::string RefusalReason() const;

  // While a modal dialog or message box runs, the slideshow is paused: its timer stops, ticks
  // already on their way are dropped, and the full interval starts again when the last one ends.
  class ModalScope {
   public:
    explicit ModalScope(CVelloraDlg& dlg);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    CVelloraDlg& dlg_;
  };

  void RestoreWindowRect();
  void ComputeWorkSize();
  void ApplyLookSelection(int look);
  // Loads a picture into the engine off the window's thread.
  bool LoadAside(const std::string& path);
  // Ends a step: inStep_ cleared and drops that waited for it taken.
  void EndStep();

  WidgetOps& ops_;
  SettingsBackend& store_;
  CRandom& random_;
  std::optional<Settings> stored_;  // the record as last stored at an end
  bool inStep_ = false;      // a picture is being shown (the transition runs a nested loop)
  bool tickPending_ = false; // a slideshow tick fell due during that step
  bool stepPosted_ = false;  // the step for such ticks waits in the window's loop
  int modalDepth_ = 0;       // modal dialogs open now
  // A picture is loading on another thread: nothing may touch the engine until it is done, so
  // a resize or a drop that arrives meanwhile waits for the end of the load or of the step.
  bool engineBusy_ = false;
  std::optional<WinSize> pendingSize_;
  std::vector<std::string> pendingDrops_;
};
