// A recording stand-in for the main window's widget operations, with scripted dialog answers.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "app/core/widget_ops.h"

// Stands in for the real window layer by recording what the program asks of it in public fields
// and answering queries from those same fields. A test sets up the state and queues dialog
// answers, drives the program, then reads back what was recorded. Window-level operations also
// append a string to one event list, so their relative order can be checked. Dialog calls do not
// block: they take the next scripted answer, and the hook functions let a test act in the middle
// of a call. Time does not pass here either, since pauses and the slide timer are only noted.
class FakeWidgetOps : public WidgetOps {
 public:
  // Offsets of the client area inside the window's outer rectangle (frame, caption and menu).
  static constexpr int kFrameWidth = 16, kFrameHeight = 58;
  // The frame's 16 pixels of width split into 8 left and 8 right; of its 58 pixels of height, 50
  // lie above the client area and 8 below.
  static constexpr int kClientLeft = 8, kClientTop = 50;

  FakeWidgetOps() {
    // The template's control sizes at 1.5 pixels per dialog unit.
    const int sizes[][3] = {{Ctl::TabBar, 216, 19},         {Ctl::PreviewFrame, 216, 246}, {Ctl::Preview, 19, 21},
                            {Ctl::ThumbFrame, 100, 85},     {Ctl::Thumbnail, 19, 21},      {Ctl::InfoFrame, 115, 253},
                            {Ctl::InfoText, 94, 234},       {Ctl::SlideIndicator, 30, 30}, {Ctl::LowerLogo, 30, 30},
                            {Ctl::UpperLogo, 19, 21},       {Ctl::NavFrame, 108, 129},     {Ctl::PreviousPicture, 60, 28},
                            {Ctl::NextPicture, 60, 28},     {Ctl::PreviousLook, 27, 24},   {Ctl::NextLook, 27, 24},
                            {Ctl::SliderCaptions, 99, 12},  {Ctl::LevelSlider, 37, 87},    {Ctl::FrameSlider, 37, 150},
                            {Ctl::SaveButton, 75, 25},      {Ctl::Exit, 75, 25}};
    // Seeds the sizes so that ControlSize has an answer for these controls before any MoveControl
    // call replaces it.
    for (const auto& s : sizes) controlSizes[s[0]] = {s[1], s[2]};
  }

  // Recorded state -------------------------------------------------------------------------------
  std::vector<std::string> tabLabels;
  // Stays -1 until SelectTab is called; the index is stored without checking it against tabLabels.
  int selectedTab = -1;
  struct Slider {
    int min = 0, max = 0, pos = 0;
  };
  std::map<int, Slider> sliders;
  std::map<int, WinSize> shown;  // size of the bitmap each picture control shows; absent = empty
  int previewShows = 0;          // bitmaps (or clears) handed to the preview
  // Governs the full-screen colours as well, and applies to 32-bit images only.
  bool recordPreviewColours = false;  // collect the colours of each preview into previewColours
  // Holds the latest recorded preview only. A cleared preview or one of another depth leaves the
  // earlier colours in place.
  std::set<uint32_t> previewColours;
  std::set<uint32_t> presentedColours;  // the same for full screen
  std::map<int, WinRect> moves;  // last rectangle of each control, client coordinates
  std::map<int, WinSize> controlSizes;
  // An id that was never set is missing here, and Visible, Enabled and MenuEnabled report it as
  // false.
  std::map<int, bool> visible, enabled, menuEnabled;
  std::map<int, std::string> texts;
  std::string title = " Vellora";
  WinSize screen{1024, 768};
  // The outer rectangle, frame included: 640x448 leaves a client area of 624x390.
  WinRect window{0, 0, 640, 448};
  bool maximised = false;
  std::vector<std::string> events;  // window-level operations in order
  std::vector<int> transitionFades, pauses;
  std::function<void()> onPause;  // runs inside each pause, as events delivered meanwhile would
  std::function<void()> onAside;  // runs while the work given to RunAside is under way
  int asides = 0;
  int repaints = 0;
  bool hidden = false;
  // Empty until EndDialog is called, so a test can tell "not ended" from "ended without
  // confirming".
  std::optional<bool> ended;
  bool presentationOn = false;
  WinSize presented, presentedArea;  // picture and area the presentation shows
  std::shared_ptr<CImageEx> presentedPicture;  // a copy of it
  int32_t presentedBackground = -1;
  std::vector<std::string> notices;
  // Runs inside every modal dialog and message box, as events delivered meanwhile would.
  std::function<void()> onModal;
  bool refuseFullScreen = false;
  std::vector<BeepKind> beeps;
  std::vector<std::pair<std::string, MessageIcon>> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;  // AskYesNo answers; No when empty
  bool timerRunning = false;
  int timerPeriod = 0;
  int postedSteps = 0;

  // Scripted dialogs: each call takes the front answer (nullopt = cancelled; empty queue = cancel).
  std::deque<std::optional<SlideValues>> slideAnswers;
  std::deque<std::optional<ConfigValues>> configAnswers;
  std::deque<std::optional<TextValues>> textAnswers;
  std::deque<std::optional<MemoValues>> memoAnswers;
  std::deque<std::optional<std::vector<std::string>>> openAnswers;
  std::deque<std::optional<SaveChoice>> saveAnswers;
  std::deque<std::optional<std::string>> cardAnswers;  // Send to Frame's folder picker
  std::vector<std::string> cardFolderStarts, progressLabels;
  // Unset means that progress runs are never cancelled; 0 means cancelled from the first check.
  std::optional<size_t> cancelAfter;
  std::vector<SlideValues> slideShown;
  std::vector<ConfigValues> configShown;
  struct SaveCall {
    std::string initialPath;
    int filterEntry;
  };
  std::vector<SaveCall> saveCalls;

  WinSize Client() const { return {window.Width() - kFrameWidth, window.Height() - kFrameHeight}; }
  bool Visible(int id) const {
    auto it = visible.find(id);
    return it != visible.end() && it->second;
  }
  bool Enabled(int id) const {
    auto it = enabled.find(id);
    return it != enabled.end() && it->second;
  }
  bool MenuEnabled(int command) const {
    auto it = menuEnabled.find(command);
    return it != menuEnabled.end() && it->second;
  }
  // A cancelled answer and an empty queue both come back as nullopt, but only the first uses up an
  // entry. Queue entries are therefore matched to calls strictly in order.
  template <class T>
  static std::optional<T> Take(std::deque<std::optional<T>>& queue) {
    if (queue.empty()) return std::nullopt;
    std::optional<T> front = queue.front();
    queue.pop_front();
    return front;
  }

  // WidgetOps --------------------------------------------------------------------------------------
  void SetTabLabels(const std::vector<std::string>& labels) override { tabLabels = labels; }
  void SelectTab(int index) override { selectedTab = index; }
  int SelectedTab() const override { return selectedTab; }
  int TabCount() const override { return static_cast<int>(tabLabels.size()); }
  WinSize TabBarOuterSize(int displayWidth) const override { return {displayWidth + 6, 20}; }
  // Creates the slider on first use and leaves its position alone: a position outside the new
  // range is not clamped.
  void SetSliderRange(int id, int minimum, int maximum) override {
    sliders[id].min = minimum;
    sliders[id].max = maximum;
  }
  void SetSliderPos(int id, int pos) override { sliders[id].pos = pos; }
  int SliderPos(int id) const override {
    auto it = sliders.find(id);
    return it == sliders.end() ? 0 : it->second.pos;
  }
  // Counts every call for the preview, clears included, before looking at the image. A null
  // pointer and an empty image both end up as "shows nothing".
  void ShowBitmap(int id, const CImageEx* image) override {
    if (id == Ctl::Preview) ++previewShows;
    if (id == Ctl::Preview && recordPreviewColours && image && image->GetBPP() == 32) {
      // Starting afresh keeps the set to the colours of this one image, not a sum over all
      // previews.
      previewColours.clear();
      // The mask drops the top byte of each pixel, so pixels that differ only there count as one
      // colour.
      for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x) previewColours.insert(image->Row32(y)[x] & 0xFFFFFFu);
    }
    if (image && !image->IsNull())
      shown[id] = {image->GetWidth(), image->GetHeight()};
    else
      shown.erase(id);
  }
  // Stores edges instead of a size: x 10, y 20, width 100, height 50 becomes {10, 20, 110, 70}.
  // The size is kept as well, so that ControlSize follows the move.
  void MoveControl(int id, int x, int y, int width, int height) override {
    moves[id] = {x, y, x + width, y + height};
    controlSizes[id] = {width, height};
  }
  WinSize ControlSize(int id) const override {
    auto it = controlSizes.find(id);
    return it == controlSizes.end() ? WinSize{} : it->second;
  }
  void ShowControl(int id, bool show) override { visible[id] = show; }
  void EnableControl(int id, bool enable) override { enabled[id] = enable; }
  void EnableMenuItem(int command, bool enable) override { menuEnabled[command] = enable; }
  void SetText(int id, const std::string& text) override { texts[id] = text; }
  // Shifts the recorded client rectangle by the window's position and the client offset. With the
  // window at 100,200, a control moved to 10,20 is at 118,270 on screen. A control that was never
  // moved gives an empty-valued rectangle, even if its size is known.
  WinRect ControlScreenRect(int id) const override {
    auto it = moves.find(id);
    if (it == moves.end()) return {};
    const int dx = window.left + kClientLeft, dy = window.top + kClientTop;
    return {it->second.left + dx, it->second.top + dy, it->second.right + dx, it->second.bottom + dy};
  }
  void SetTitle(const std::string& text) override { title = text; }
  WinSize ScreenSize() const override { return screen; }
  WinRect WindowRect() const override { return window; }
  WinSize ClientSize() const override { return Client(); }
  bool IsMaximised() const override { return maximised; }
  void MoveWindow(const WinRect& rect, bool) override {
    window = rect;
    // The event reads "move left,top WIDTHxHEIGHT", for example "move 0,0 640x448"; tests compare
    // against this exact form.
    events.push_back("move " + std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
                     std::to_string(rect.Width()) + "x" + std::to_string(rect.Height()));
  }
  // Keeps the size and derives the right and bottom edges from the new corner. A 640x448 window on
  // the 1024x768 screen lands at 192,160 and ends at 832,608.
  void CentreWindow() override {
    const int w = window.Width(), h = window.Height();
    window.left = (screen.width - w) / 2;
    window.top = (screen.height - h) / 2;
    window.right = window.left + w;
    window.bottom = window.top + h;
    events.push_back("centre");
  }
  // Only logs the animation; the hidden flag changes through HideWindow and ShowWindow alone.
  void AnimateWindow(WindowAnimation animation, int milliseconds) override {
    events.push_back((animation == WindowAnimation::FadeIn ? "fade " : "collapse ") + std::to_string(milliseconds));
  }
  void Repaint() override { ++repaints; }
  void HideWindow() override {
    hidden = true;
    events.push_back("hide");
  }
  void ShowWindow() override {
    hidden = false;
    events.push_back("show");
  }
  void EndDialog(bool confirmed) override { ended = confirmed; }
  bool EnterFullScreenPresentation() override {
    // Logged before the refusal check, so a refused attempt also shows up in the events while
    // presentationOn keeps its value.
    events.push_back("enter presentation");
    if (refuseFullScreen) return false;
    presentationOn = true;
    return true;
  }
  void LeaveFullScreenPresentation() override {
    events.push_back("leave presentation");
    presentationOn = false;
  }
  void ShowPresentation(const CImageEx* picture, WinSize area, int32_t background) override {
    // A null or empty picture is recorded as a default-constructed size.
    presented = picture && !picture->IsNull() ? WinSize{picture->GetWidth(), picture->GetHeight()} : WinSize{};
    if (recordPreviewColours && picture && picture->GetBPP() == 32) {
      presentedColours.clear();
      for (int y = 0; y < picture->GetHeight(); ++y)
        for (int x = 0; x < picture->GetWidth(); ++x) presentedColours.insert(picture->Row32(y)[x] & 0xFFFFFFu);
    }
    // A new object for each call, so a pointer a test kept from an earlier presentation still
    // holds that earlier picture. With no picture given, the copy is an empty image, not a null
    // pointer.
    presentedPicture = std::make_shared<CImageEx>();
    if (picture) presentedPicture->CopyFrom(*picture);
    presentedArea = area;
    presentedBackground = background;
  }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  void ShowTransitionPanel(const WinRect&, int fadeMilliseconds) override { transitionFades.push_back(fadeMilliseconds); }
  void HideTransitionPanel() override {}
  // Returns without waiting; the duration is recorded before the hook runs, so the hook can
  // already see it.
  void Pause(int milliseconds) override {
    pauses.push_back(milliseconds);
    if (onPause) onPause();
  }
  // The events that arrive while the work runs are delivered first, the work after them, so
  // that whatever they do happens while the work is still going on.
  void RunAside(const std::function<void()>& work) override {
    ++asides;
    // A copy: the hook may clear itself.
    if (const std::function<void()> hook = onAside) hook();
    work();
  }
  void Beep(BeepKind kind) override { beeps.push_back(kind); }
  void MessageBox(const std::string& text, MessageIcon icon) override {
    messages.emplace_back(text, icon);
    if (onModal) onModal();
  }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    // The hook runs before the queue is looked at, so it can still add the answer to this very
    // question.
    if (onModal) onModal();
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Nothing fires by itself: a test has to deliver each timer tick. Starting again simply replaces
  // the period, and stopping leaves the last period readable.
  void StartSlideTimer(int milliseconds) override {
    timerRunning = true;
    timerPeriod = milliseconds;
  }
  void StopSlideTimer() override { timerRunning = false; }
  // Counts the request without carrying out the step, which stays for the test to do.
  void PostSlideStep() override { ++postedSteps; }
  std::optional<SlideValues> RunSlideDialog(const SlideValues& values) override {
    // The values the dialog opens with are recorded even when the scripted answer is a cancel.
    slideShown.push_back(values);
    return Take(slideAnswers);
  }
  std::optional<ConfigValues> RunConfigDialog(const ConfigValues& values) override {
    configShown.push_back(values);
    if (onModal) onModal();
    return Take(configAnswers);
  }
  // The font is left as the caller passed it; only the text values can be scripted.
  std::optional<TextValues> RunTextDialog(const TextValues&, FontDesc&) override {
    if (onModal) onModal();
    return Take(textAnswers);
  }
  std::optional<MemoValues> RunMemoDialog(const MemoValues&, FontDesc&) override { return Take(memoAnswers); }
  void ShowAbout() override { events.push_back("about"); }
  void OpenHelp() override { events.push_back("help"); }
  std::optional<std::vector<std::string>> PickOpenPaths(const std::string&) override { return Take(openAnswers); }
  std::optional<std::string> PickCardFolder(const std::string& start) override {
    cardFolderStarts.push_back(start);
    return Take(cardAnswers);
  }
  // The work runs at once; with cancelAfter, Cancel is pressed once that many steps are done.
  void RunWithProgress(const std::string& label, const std::function<void(const ProgressHooks&)>& work) override {
    progressLabels.push_back(label);
    // Both hooks refer to this local, so they are valid only while the work runs and must not be
    // kept after it returns.
    size_t seen = 0;
    ProgressHooks hooks;
    hooks.progress = [&](size_t done, size_t) { seen = done; };
    // The work is not interrupted; it has to ask. With cancelAfter at 2, the check is false after
    // progress reports 1 done and true once it reports 2.
    hooks.cancelled = [&] { return cancelAfter && seen >= *cancelAfter; };
    work(hooks);
  }
  std::optional<SaveChoice> RunSaveDialog(const std::string&, const std::string& initialPath,
                                          int filterEntry) override {
    // Recorded before the hook and the answer, so the suggested path and filter can be checked for
    // cancelled saves too.
    saveCalls.push_back({initialPath, filterEntry});
    if (onModal) onModal();
    return Take(saveAnswers);
  }
};
