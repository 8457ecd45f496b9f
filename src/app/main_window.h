// The main window on Qt Widgets: the controls of the main window and the realisation of WidgetOps.
#pragma once

#include <QDialog>
#include <QImage>
#include <QMargins>
#include <QTimer>
#include <map>
#include <memory>

#include "app/core/main_controller.h"
#include "app/core/widget_ops.h"
#include "app/full_screen_view.h"

class QAction;
class QLabel;
class QMenuBar;
class QSlider;
class QTabBar;
class QWidget;


// A picture control: shows a bitmap, reports clicks and double clicks.
class PictureLabel;

class VelloraWindow : public QDialog, public WidgetOps {
  Q_OBJECT

 public:
  VelloraWindow(SettingsBackend& store, CRandom& random);
  ~VelloraWindow() override;

  CVelloraDlg& Controller() { return *controller_; }
  // Runs the window as the program's one main loop until the dialog ends; returns its result.
  // Hiding the window (full screen, zoom steps) does not end it, as it would end exec().
  int Run();
  // The picture shown in a picture control (tests look at it).
  QImage ShownImage(int control) const;
  QWidget* Control(int id) const;
  QAction* MenuAction(int command) const;
  // Runs a key through the accelerator table; true when it was a command.
  void DescribePreview();
  static bool SliderTakesKey(const QWidget* widget, int key);
  bool HandleAccelerator(int key, int modifiers, const QString& text);
  // The full-screen presentation (null before the first full screen) and what it shows.
  QWidget* Presentation() const;
  QImage PresentedImage() const;
  // The notice over the preview (null before the first one).
  QLabel* Notice() const { return notice_; }

  // WidgetOps ----------------------------------------------------------------------------------
  void SetTabLabels(const std::vector<std::string>& labels) override;
  void SelectTab(int index) override;
  int SelectedTab() const override;
  int TabCount() const override;
  WinSize TabBarOuterSize(int displayWidth) const override;
  void SetSliderRange(int id, int minimum, int maximum) override;
  void SetSliderPos(int id, int pos) override;
  int SliderPos(int id) const override;
  void ShowBitmap(int id, const CImageEx* image) override;
  void MoveControl(int id, int x, int y, int width, int height) override;
  WinSize ControlSize(int id) const override;
  void ShowControl(int id, bool show) override;
  void EnableControl(int id, bool enable) override;
  void EnableMenuItem(int command, bool enable) override;
  void SetText(int id, const std::string& text) override;
  WinRect ControlScreenRect(int id) const override;
  void SetTitle(const std::string& title) override;
  WinSize ScreenSize() const override;
  WinRect WindowRect() const override;
  WinSize ClientSize() const override;
  bool IsMaximised() const override;
  void MoveWindow(const WinRect& rect, bool repaint) override;
  void CentreWindow() override;
  void AnimateWindow(WindowAnimation animation, int milliseconds) override;
  void Repaint() override;
  void HideWindow() override;
  void ShowWindow() override;
  void EndDialog(bool confirmed) override;
  bool EnterFullScreenPresentation() override;
  void LeaveFullScreenPresentation() override;
  void ShowPresentation(const CImageEx* picture, WinSize area, int32_t background) override;
  void ShowNotice(const std::string& text) override;
  void ShowTransitionPanel(const WinRect& screenRect, int fadeMilliseconds) override;
  void HideTransitionPanel() override;
  void Pause(int milliseconds) override;
  void RunAside(const std::function<void()>& work) override;
  void Beep(BeepKind kind) override;
  void MessageBox(const std::string& text, MessageIcon icon) override;
  bool AskYesNo(const std::string& text) override;
  void StartSlideTimer(int milliseconds) override;
  void StopSlideTimer() override;
  void PostSlideStep() override;
  std::optional<SlideValues> RunSlideDialog(const SlideValues& values) override;
  std::optional<ConfigValues> RunConfigDialog(const ConfigValues& values) override;
  std::optional<TextValues> RunTextDialog(const TextValues& values, FontDesc& font) override;
  std::optional<MemoValues> RunMemoDialog(const MemoValues& values, FontDesc& font) override;
  void ShowAbout() override;
  void OpenHelp() override;
  std::optional<std::vector<std::string>> PickOpenPaths(const std::string& filter) override;
  std::optional<SaveChoice> RunSaveDialog(const std::string& filter, const std::string& initialPath,
                                          int filterEntry) override;
  std::optional<std::string> PickCardFolder(const std::string& start) override;
  void RunWithProgress(const std::string& label, const std::function<void(const ProgressHooks&)>& work) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void ApplyBackgrounds();
  int MenuBarHeight() const;
  // Dialogs open over the presentation while it is up, else over the window.
  QWidget* DialogParent();
  // Sets the client geometry for an outer rectangle once the frame is known; until then the
  // frame counts as none, and the rectangle is applied again when the window manager tells it.
  void ApplyOuterRect(const QRect& outer);
  void WatchFrame();
  void ApplyMinimumSize();
  // The information panel and the sliders at their template size, or shortened where the client
  // is too low for the columns they stand in.
  void FitColumns(int clientHeight);
  // Fits the information text (infoText_) to its panel's present size.
  void FitInfoPanel();
  // Narrows the tabs' padding until all six fit the bar's width, so none hides behind arrows.
  void FitTabs(int width);

  std::unique_ptr<CVelloraDlg> controller_;
  std::map<int, QWidget*> controls_;
  std::map<int, QAction*> actions_;
  std::map<int, QImage> shown_;
  QMenuBar* menuBar_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QWidget* transitionPanel_ = nullptr;
  FullScreenView* fullScreenView_ = nullptr;
  QTimer slideTimer_;
  bool laidOut_ = false;
  bool collapsing_ = false;  // the collapse animation is resizing the window
  QRect pendingOuter_;       // outer rectangle asked for before the frame was known
  bool frameKnown_ = false;  // the frame's size has been seen (or there is none)
  QMargins frame_;           // the frame as last seen
  // The outer rectangle: the toolkit forgets the frame for a while after each hide and show.
  QRect OuterRect() const;
  QTimer frameWatch_;
  int frameChecks_ = 0;
  QLabel* notice_ = nullptr;
  QString infoText_;  // the information text as the controller gave it, before fitting
  QTimer noticeTimer_;
};
