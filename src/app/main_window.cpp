// The main window on Qt Widgets: builds the controls and the menu, routes input to the controller
// and realises every window-system operation the controller asks for.
#include "app/main_window.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <thread>

#include "app/app_texts.h"
#include "app/core/commands.h"
#include "effects/looks.h"
#include "app/core/layout_tables.h"
#include "app/dialogs.h"
#include "app/full_screen_view.h"
#include "app/info_fit.h"
#include "app/picture_label.h"
#include "app/qt_convert.h"
#include "vellora_version.h"
#include "platform/qt_path.h"
#include "platform/resources.h"

namespace {

// Dialog units of the window's 9-point font, in pixels.
constexpr double kDluX = 1.5;
constexpr double kDluY = 1.5;

struct ControlTemplate {
  int id;
  int width, height;  // dialog units
};

// Sizes of the controls in dialog units (x, y are set by the layout rules).
constexpr ControlTemplate kTemplate[] = {
    {Ctl::TabBar, 144, 13},         {Ctl::PreviewFrame, 144, 164}, {Ctl::Preview, 13, 14},
    {Ctl::ThumbFrame, 67, 57},      {Ctl::Thumbnail, 13, 14},      {Ctl::InfoFrame, 77, 169},
    {Ctl::InfoText, 63, 156},       {Ctl::SlideIndicator, 20, 20}, {Ctl::LowerLogo, 20, 20},
    {Ctl::UpperLogo, 13, 14},       {Ctl::NavFrame, 72, 86},       {Ctl::PreviousPicture, 40, 19},
    {Ctl::NextPicture, 40, 19},     {Ctl::PreviousLook, 18, 16},   {Ctl::NextLook, 18, 16},
    {Ctl::SliderCaptions, 66, 8},   {Ctl::LevelSlider, 25, 58},    {Ctl::FrameSlider, 25, 100},
    {Ctl::SaveButton, 50, 17},      {Ctl::Exit, 50, 17},
};

QSize TemplateSize(int id) {
  for (const ControlTemplate& t : kTemplate)
    if (t.id == id) return QSize(static_cast<int>(t.width * kDluX), static_cast<int>(t.height * kDluY));
  return {};
}

}  // namespace

VelloraWindow::VelloraWindow(SettingsBackend& store, CRandom& random) : QDialog(nullptr) {
  setWindowTitle(" Vellora");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(QIcon(QString::fromStdString(IconPath(ResourceId::AppIcon))));
  setAcceptDrops(true);
  ApplyMinimumSize();
  frameWatch_.setInterval(25);
  connect(&frameWatch_, &QTimer::timeout, this, &VelloraWindow::WatchFrame);
  noticeTimer_.setSingleShot(true);
  connect(&noticeTimer_, &QTimer::timeout, this, [this] {
    if (notice_) notice_->hide();
  });
  BuildMenu();
  BuildControls();
  slideTimer_.setTimerType(Qt::CoarseTimer);
  connect(&slideTimer_, &QTimer::timeout, this, [this] { controller_->OnTimer(); });
  qApp->installEventFilter(this);
  // The session manager may end the program without any window being closed.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { controller_->StoreSettingsAtEnd(); });
  controller_ = std::make_unique<CVelloraDlg>(*this, store, random);
  controller_->Initialise();
  laidOut_ = true;
  ApplyBackgrounds();
}

int VelloraWindow::Run() {
  // The application's own loop, so that a quit from outside (the session ending) ends it too;
  // the window's end quits it, and the window's hiding (full screen, zoom steps) does not.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  const QMetaObject::Connection ended = connect(this, &QDialog::finished, qApp, [] { QCoreApplication::exit(0); });
  // Quitting stores the choices first (nothing when the window's end has stored them).
  const QMetaObject::Connection quitting =
      connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { controller_->StoreSettingsAtEnd(); });
  if (!isVisible()) show();
  QApplication::exec();
  disconnect(ended);
  disconnect(quitting);
  return result();
}

VelloraWindow::~VelloraWindow() {
  qApp->removeEventFilter(this);
  delete fullScreenView_;
  delete transitionPanel_;
}

int VelloraWindow::MenuBarHeight() const { return menuBar_ ? menuBar_->sizeHint().height() : 0; }

void VelloraWindow::BuildMenu() {
  menuBar_ = new QMenuBar(this);
  for (const MenuDef& def : MainMenu()) {
    QMenu* menu = menuBar_->addMenu(UiText("Menu", def.title));
    for (const MenuItemDef& item : def.items) {
      if (item.id == 0) {
        menu->addSeparator();
        continue;
      }
      QString text = UiText("Menu", item.label).replace(QStringLiteral("%1"), QStringLiteral(VELLORA_VERSION_SHORT));
      if (item.keyHint[0] != '\0') text += "\t" + UiText("Menu", item.keyHint);
      QAction* action = menu->addAction(text);
      const int id = item.id;
      connect(action, &QAction::triggered, this, [this, id] { controller_->OnCommand(id); });
      if (item.availability == Availability::Greyed) action->setEnabled(false);
      actions_[id] = action;
    }
  }
}

void VelloraWindow::BuildControls() {
  auto add = [this](int id, QWidget* widget) {
    controls_[id] = widget;
    return widget;
  };
  auto* previewFrame = new QGroupBox(this);
  add(Ctl::PreviewFrame, previewFrame);
  auto* thumbFrame = new QFrame(this);
  thumbFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  add(Ctl::ThumbFrame, thumbFrame);
  add(Ctl::InfoFrame, new QGroupBox(UiText(MainWindowTexts::kContext, MainWindowTexts::kInfoFrame), this));
  add(Ctl::NavFrame, new QGroupBox(this));

  tabBar_ = new QTabBar(this);
  tabBar_->setExpanding(false);
  tabBar_->setDrawBase(false);
  add(Ctl::TabBar, tabBar_);
  // Clicks, the wheel and keys all change the selection; the program's own SelectTab does not
  // come through here.
  connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) controller_->OnTabChanged(index);
  });

  for (int id : {Ctl::Preview, Ctl::Thumbnail, Ctl::SlideIndicator, Ctl::LowerLogo, Ctl::UpperLogo}) {
    auto* label = new PictureLabel(id, this, this);
    add(id, label);
  }
  auto* preview = static_cast<PictureLabel*>(controls_[Ctl::Preview]);
  preview->doubleClicked = [this] { controller_->OnPreviewDoubleClicked(); };
  static_cast<PictureLabel*>(controls_[Ctl::SlideIndicator])->clicked = [this] {
    controller_->OnControlClicked(Ctl::SlideIndicator);
  };
  static_cast<PictureLabel*>(controls_[Ctl::UpperLogo])->clicked = [this] {
    controller_->OnControlClicked(Ctl::UpperLogo);
  };
  QImage indicator(QString::fromStdString(IconPath(ResourceId::Indicator)));
  static_cast<PictureLabel*>(controls_[Ctl::SlideIndicator])->SetPicture(indicator);

  auto* info = new QLabel(this);
  info->setWordWrap(true);
  info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  info->setTextFormat(Qt::PlainText);
  add(Ctl::InfoText, info);
  auto* captions = new QLabel(UiText(MainWindowTexts::kContext, MainWindowTexts::kSliderCaptions), this);
  captions->setAlignment(Qt::AlignCenter);
  add(Ctl::SliderCaptions, captions);

  struct ButtonDef {
    int id;
    const char* text;
  };
  for (const ButtonDef& def : {ButtonDef{Ctl::PreviousPicture, MainWindowTexts::kPreviousPicture}, ButtonDef{Ctl::NextPicture, MainWindowTexts::kNextPicture},
                               ButtonDef{Ctl::SaveButton, MainWindowTexts::kSave}, ButtonDef{Ctl::Exit, MainWindowTexts::kExit}}) {
    auto* button = new QPushButton(UiText(MainWindowTexts::kContext, def.text), this);
    // Reached with Tab; Enter presses the focused button, and the default one (Exit) otherwise.
    button->setAutoDefault(true);
    button->setFocusPolicy(Qt::StrongFocus);
    const int id = def.id;
    connect(button, &QPushButton::clicked, this, [this, id] { controller_->OnControlClicked(id); });
    add(id, button);
  }
  static_cast<QPushButton*>(controls_[Ctl::Exit])->setDefault(true);
  for (int id : {Ctl::PreviousLook, Ctl::NextLook}) {
    auto* button = new QToolButton(this);
    button->setFocusPolicy(Qt::StrongFocus);
    connect(button, &QToolButton::clicked, this, [this, id] { controller_->OnControlClicked(id); });
    add(id, button);
  }
  for (int id : {Ctl::LevelSlider, Ctl::FrameSlider}) {
    auto* slider = new QSlider(Qt::Vertical, this);
    slider->setInvertedAppearance(true);  // the minimum at the top
    slider->setInvertedControls(true);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(1);
    slider->setPageStep(1);
    // Reached with Tab or a click; the arrow keys move it only while it has the focus.
    slider->setFocusPolicy(Qt::StrongFocus);
    connect(slider, &QSlider::sliderReleased, this, [this, id] { controller_->OnSliderReleased(id); });
    // Every other way of moving it (wheel, a click on the groove, keys) ends where it changes the
    // value: the state behind follows at once, as a release after a drag would make it.
    connect(slider, &QSlider::valueChanged, this, [this, id, slider] {
      if (!slider->isSliderDown()) controller_->OnSliderReleased(id);
    });
    add(id, slider);
  }
  for (const ControlTemplate& t : kTemplate) {
    if (QWidget* w = controls_[t.id]) w->resize(TemplateSize(t.id));
  }
  struct Name {
    int id;
    const char* text;
  };
  for (const Name& n : {Name{Ctl::PreviousLook, MainWindowTexts::kPreviousLook}, Name{Ctl::NextLook, MainWindowTexts::kNextLook},
                        Name{Ctl::LevelSlider, MainWindowTexts::kLevelSlider}, Name{Ctl::FrameSlider, MainWindowTexts::kFrameSlider},
                        Name{Ctl::Preview, MainWindowTexts::kPreview}, Name{Ctl::Thumbnail, MainWindowTexts::kThumbnail},
                        Name{Ctl::SlideIndicator, MainWindowTexts::kSlideIndicator}, Name{Ctl::UpperLogo, MainWindowTexts::kUpperLogo},
                        Name{Ctl::LowerLogo, MainWindowTexts::kLowerLogo}, Name{Ctl::TabBar, MainWindowTexts::kLookTabs},
                        Name{Ctl::InfoText, MainWindowTexts::kInfoText}}) {
    QWidget* widget = controls_[n.id];
    widget->setAccessibleName(UiText(MainWindowTexts::kContext, n.text));
    if (n.id != Ctl::Preview && n.id != Ctl::InfoText && n.id != Ctl::TabBar && n.id != Ctl::LowerLogo)
      widget->setToolTip(widget->accessibleName());
  }
  DescribePreview();
  // Tab follows the reading order: the looks, the picture buttons, the sliders, Save and Exit.
  tabBar_->setFocusPolicy(Qt::StrongFocus);
  const int order[] = {Ctl::TabBar,      Ctl::PreviousPicture, Ctl::PreviousLook, Ctl::NextLook, Ctl::NextPicture,
                       Ctl::LevelSlider, Ctl::FrameSlider,     Ctl::SaveButton,   Ctl::Exit};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(controls_[order[i - 1]], controls_[order[i]]);
  // Frames stay behind the controls they surround.
  for (int id : {Ctl::PreviewFrame, Ctl::ThumbFrame, Ctl::InfoFrame, Ctl::NavFrame}) controls_[id]->lower();

  transitionPanel_ = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  transitionPanel_->setAutoFillBackground(true);
}

QImage VelloraWindow::ShownImage(int control) const {
  auto it = shown_.find(control);
  return it == shown_.end() ? QImage() : it->second;
}

QWidget* VelloraWindow::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

QAction* VelloraWindow::MenuAction(int command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

bool VelloraWindow::HandleAccelerator(int key, int modifiers, const QString& text) {
  if (key == Qt::Key_F1) {
    controller_->OnCommand(Cmd::Help);
    return true;
  }
  const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier,
             alt = modifiers & Qt::AltModifier;
  for (const AcceleratorDef& a : Accelerators()) {
    bool match = false;
    if (a.kind == AcceleratorDef::Character) {
      match = !ctrl && !alt && text.size() == 1 && text[0].unicode() == a.key;
    } else {
      int k = key;
      if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
      // The plus key counts whether or not Shift was needed to type it.
      const bool shiftMatches = a.key == Qt::Key_Plus || a.key == Qt::Key_Equal ? true : shift == a.shift;
      match = k == a.key && ctrl == a.ctrl && alt == a.alt && shiftMatches;
    }
    if (match) {
      controller_->OnCommand(a.command);
      return true;
    }
  }
  return false;
}

// What the preview shows, for screen readers: the picture, the look, the level and the frame.
void VelloraWindow::DescribePreview() {
  QWidget* preview = Control(Ctl::Preview);
  if (!preview) return;
  const CVelloraDlg* c = controller_.get();
  const bool picture = c && c->Files && c->Files->Current >= 0 && shown_.count(Ctl::Preview);
  if (!picture) {
    preview->setAccessibleDescription(UiText(MainWindowTexts::kContext, MainWindowTexts::kNoPicture));
    return;
  }
  const std::string path = c->Files->Entry(c->Files->Current);
  const int look = std::clamp(c->CurrentLook, 0, kLookCount - 1);
  preview->setAccessibleDescription(UiText(MainWindowTexts::kContext, MainWindowTexts::kPreviewDescription)
                                        .arg(QFileInfo(QString::fromStdString(path)).fileName(),
                                             UiText("Looks", Looks[look].tabText), QString::number(c->Config.Level),
                                             QString::number(c->Config.Border)));
}

// The accelerator table comes first, whatever has the focus: the arrows always step pictures and
// looks. A focused slider keeps only the paging keys, which the table does not bind.
bool VelloraWindow::SliderTakesKey(const QWidget* widget, int key) {
  if (!qobject_cast<const QSlider*>(widget) || !widget->hasFocus()) return false;
  switch (key) {
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
      return true;
    default:
      return false;
  }
}

bool VelloraWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window is already shown when its loop starts, so it never registers as the modal one:
  // its keys are those aimed at it while no other modal dialog or popup menu is up.
  const QWidget* modal = QApplication::activeModalWidget();
  if (event->type() == QEvent::KeyPress && (modal == nullptr || modal == this) &&
      QApplication::activePopupWidget() == nullptr) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only keys meant for this window: menus and other windows keep theirs.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this && !qobject_cast<QMenu*>(widget)) {
      // A window manager takes Alt+F4 for itself; without one it reaches the window.
      if (key->key() == Qt::Key_F4 && key->modifiers() == Qt::AltModifier) {
        close();
        return true;
      }
      if (!SliderTakesKey(widget, key->key()) && HandleAccelerator(key->key(), key->modifiers(), key->text()))
        return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void VelloraWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int menuHeight = MenuBarHeight();
  menuBar_->setGeometry(0, 0, width(), menuHeight);
  FitColumns(height() - menuHeight);
  // The collapse animation's shrinking sizes are no client sizes to lay out for: they would
  // change the zoom step that the step command is about to apply.
  if (controller_ && !collapsing_) controller_->OnSize(width(), height() - menuHeight);
}

void VelloraWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void VelloraWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(NativePathOfUrl(url));
  event->acceptProposedAction();
  if (!paths.empty()) controller_->OnDrop(paths);
}

// The close box, Alt+F4 and Escape end the program here, keeping the session's choices.
void VelloraWindow::reject() { controller_->OnClose(); }

void VelloraWindow::paintEvent(QPaintEvent* event) {
  if (controller_ && controller_->UsesBackgroundColour(0)) {
    QPainter painter(this);
    painter.fillRect(rect(), ColourOf(controller_->Config.Color));
    return;
  }
  QDialog::paintEvent(event);
}

void VelloraWindow::ApplyBackgrounds() {
  if (!controller_) return;
  const QColor colour = ColourOf(controller_->Config.Color);
  // The preview control's own background, as the transition panel's: what shows through the
  // transparent parts of the picture (the frame masks) and around it.
  QWidget* preview = controls_[Ctl::Preview];
  const bool previewColour = controller_->UsesBackgroundColour(Ctl::Preview);
  QPalette previewPalette = preview->palette();
  previewPalette.setColor(QPalette::Window, previewColour ? colour : this->palette().color(QPalette::Window));
  preview->setPalette(previewPalette);
  preview->setAutoFillBackground(previewColour);
  QPalette palette = transitionPanel_->palette();
  palette.setColor(QPalette::Window, controller_->UsesBackgroundColour(CVelloraDlg::kTransitionPanel)
                                         ? colour
                                         : this->palette().color(QPalette::Window));
  transitionPanel_->setPalette(palette);
  preview->update();
}

// WidgetOps ----------------------------------------------------------------------------------------

void VelloraWindow::SetTabLabels(const std::vector<std::string>& labels) {
  while (tabBar_->count() > 0) tabBar_->removeTab(0);
  for (const std::string& label : labels) tabBar_->addTab(QString::fromStdString(label));
}

void VelloraWindow::SelectTab(int index) {
  const QSignalBlocker block(tabBar_);
  tabBar_->setCurrentIndex(index);
}
int VelloraWindow::SelectedTab() const { return tabBar_->currentIndex(); }
int VelloraWindow::TabCount() const { return tabBar_->count(); }

WinSize VelloraWindow::TabBarOuterSize(int displayWidth) const {
  return {displayWidth + 6, tabBar_->sizeHint().height()};
}

void VelloraWindow::SetSliderRange(int id, int minimum, int maximum) {
  if (auto* slider = qobject_cast<QSlider*>(Control(id))) slider->setRange(minimum, maximum);
}

void VelloraWindow::SetSliderPos(int id, int pos) {
  if (auto* slider = qobject_cast<QSlider*>(Control(id))) {
    const QSignalBlocker block(slider);
    slider->setValue(pos);
  }
}

int VelloraWindow::SliderPos(int id) const {
  auto* slider = qobject_cast<QSlider*>(Control(id));
  return slider ? slider->value() : 0;
}

void VelloraWindow::ShowBitmap(int id, const CImageEx* image) {
  const QImage picture = image ? ToQImage(*image) : QImage();
  if (picture.isNull())
    shown_.erase(id);
  else
    shown_[id] = picture;
  QWidget* widget = Control(id);
  if (id == Ctl::Preview) DescribePreview();
  if (auto* label = dynamic_cast<PictureLabel*>(widget)) {
    label->SetPicture(picture);
    // Logos size themselves to their bitmap.
    if ((id == Ctl::UpperLogo || id == Ctl::LowerLogo) && !picture.isNull()) label->resize(picture.size());
  } else if (auto* button = qobject_cast<QToolButton*>(widget)) {
    button->setIcon(QIcon(QPixmap::fromImage(picture)));
    button->setIconSize(picture.size());
  }
  if (id == Ctl::Preview) ApplyBackgrounds();
}

void VelloraWindow::MoveControl(int id, int x, int y, int width, int height) {
  if (QWidget* widget = Control(id)) widget->setGeometry(x, y + MenuBarHeight(), width, height);
  if (id == Ctl::TabBar) FitTabs(width);
}

void VelloraWindow::FitTabs(int width) {
  auto needed = [this] { return tabBar_->sizeHint().width(); };
  tabBar_->setStyleSheet(QString());
  tabBar_->setFont(QFont());  // the window's own again
  if (tabBar_->count() == 0 || needed() <= width) return;
  for (int padding = 8; padding >= 0; --padding) {
    // The style sheet replaces the style's tab shape: draw a plain one of the same colours.
    tabBar_->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px %1px; border: 1px solid palette(mid); "
                                          "border-bottom: none; border-top-left-radius: 3px; "
                                          "border-top-right-radius: 3px; background: palette(button); "
                                          "margin-top: 2px; }"
                                          "QTabBar::tab:selected { background: palette(window); margin-top: 0; }")
                               .arg(padding));
    if (needed() <= width) return;
  }
  // A preview area narrowed for a small screen: the labels' font gives way too, by half points
  // down to 6 points.
  QFont smaller = font();
  if (smaller.pointSizeF() <= 0) return;
  while (needed() > width && smaller.pointSizeF() > 6.0) {
    smaller.setPointSizeF(smaller.pointSizeF() - 0.5);
    tabBar_->setFont(smaller);
  }
}

WinSize VelloraWindow::ControlSize(int id) const {
  if (QWidget* widget = Control(id)) return {widget->width(), widget->height()};
  return {};
}

void VelloraWindow::ShowControl(int id, bool show) {
  if (QWidget* widget = Control(id)) widget->setVisible(show);
}

void VelloraWindow::EnableControl(int id, bool enable) {
  if (QWidget* widget = Control(id)) widget->setEnabled(enable);
}

void VelloraWindow::EnableMenuItem(int command, bool enable) {
  if (QAction* action = MenuAction(command)) action->setEnabled(enable);
}

void VelloraWindow::SetText(int id, const std::string& text) {
  if (auto* label = qobject_cast<QLabel*>(Control(id))) {
    label->setText(QString::fromStdString(text));
    if (id == Ctl::InfoText) {
      infoText_ = label->text();
      FitInfoPanel();
    }
  }
}

void VelloraWindow::FitInfoPanel() {
  auto* label = static_cast<QLabel*>(Control(Ctl::InfoText));
  // The text sits at the frame's bottom right; its first line keeps clear of the frame's caption
  // and line, which this style draws higher than the template's font did.
  const QWidget* frame = Control(Ctl::InfoFrame);
  const int below = frame->height() - label->height() - 2;
  label->setContentsMargins(0, std::max(0, frame->contentsRect().top() + 2 - below), 2, 0);
  FitInfoText(label, font(), infoText_);
}

void VelloraWindow::FitColumns(int clientHeight) {
  // Clients this low come only with the smallest step (a screen smaller than the sizing limits
  // holds the window there), so its gap is the one the columns are stacked with.
  const int room = clientHeight - 2 * kCrampedEdge;
  const int gap = GapSteps[0];
  auto height = [this](int id) { return Control(id)->height(); };
  // Left: the thumbnail's frame above the information panel, which gives way (its text shrinks
  // its font to fit), by a third at most.
  QSize info = TemplateSize(Ctl::InfoFrame), text = TemplateSize(Ctl::InfoText);
  const int infoCut = std::clamp(info.height() + gap + kThumbBox + 4 - room, 0, info.height() / 3);
  info.rheight() -= infoCut;
  text.rheight() -= infoCut;
  // Right: the sliders give way, both in proportion, by a third at most.
  QSize level = TemplateSize(Ctl::LevelSlider), frame = TemplateSize(Ctl::FrameSlider);
  const int right = height(Ctl::NavFrame) + height(Ctl::SliderCaptions) + frame.height() + height(Ctl::SaveButton) +
                    height(Ctl::Exit) + 4 * gap;
  const int sliderCut = std::clamp(right - room, 0, frame.height() / 3);
  level.rheight() -= sliderCut * level.height() / frame.height();
  frame.rheight() -= sliderCut;
  const bool infoChanged = Control(Ctl::InfoFrame)->size() != info;
  for (const auto& [id, size] : {std::pair{Ctl::InfoFrame, info}, std::pair{Ctl::InfoText, text},
                                 std::pair{Ctl::LevelSlider, level}, std::pair{Ctl::FrameSlider, frame}})
    Control(id)->resize(size);
  if (infoChanged && !infoText_.isEmpty()) FitInfoPanel();
}

WinRect VelloraWindow::ControlScreenRect(int id) const {
  QWidget* widget = Control(id);
  if (!widget) return {};
  return ToWinRect(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

void VelloraWindow::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void VelloraWindow::Repaint() {
  ApplyBackgrounds();
  update();
  for (auto& [id, widget] : controls_) widget->update();
  if (fullScreenView_) fullScreenView_->update();
}

void VelloraWindow::HideWindow() { hide(); }
void VelloraWindow::ShowWindow() {
  show();
  raise();
  activateWindow();
}

void VelloraWindow::EndDialog(bool confirmed) { done(confirmed ? QDialog::Accepted : QDialog::Rejected); }

QWidget* VelloraWindow::DialogParent() {
  if (fullScreenView_ && fullScreenView_->isVisible()) return fullScreenView_;
  return this;
}

void VelloraWindow::ShowNotice(const std::string& text) {
  if (!notice_) {
    notice_ = new QLabel(this);
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setMargin(8);
    notice_->setStyleSheet(QStringLiteral("QLabel { background: rgba(40, 40, 40, 215); color: white; "
                                          "border-radius: 6px; }"));
  }
  notice_->setText(QString::fromStdString(text));
  // Over the preview frame, near its top, as wide as the frame allows.
  const QRect frame = Control(Ctl::PreviewFrame)->geometry();
  const int width = std::max(160, frame.width() - 24);
  notice_->setFixedWidth(width);
  notice_->adjustSize();
  notice_->move(frame.left() + (frame.width() - width) / 2, frame.top() + 24);
  notice_->raise();
  notice_->show();
  noticeTimer_.start(4000);
}

void VelloraWindow::Pause(int milliseconds) { WaitPainting(milliseconds); }

void VelloraWindow::RunAside(const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Posted: the loop may not have started yet, and it quits in its own thread.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The loop also ends when the application quits; the work must be finished all the same.
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void VelloraWindow::Beep(BeepKind kind) { ::Beep(kind); }

void VelloraWindow::MessageBox(const std::string& text, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::Information,
                  QStringLiteral("Vellora"), QString::fromStdString(text), QMessageBox::Ok, DialogParent());
  box.exec();
}

bool VelloraWindow::AskYesNo(const std::string& text) {
  return QMessageBox::question(DialogParent(), QStringLiteral("Vellora"), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void VelloraWindow::StartSlideTimer(int milliseconds) {
  // VELLORA_TEST_TIMER_SCALE (a factor between 0.01 and 1) shortens the period for the
  // end-to-end test, which cannot wait the five seconds of the shortest interval per tick.
  static const double scale = [] {
    const char* text = std::getenv("VELLORA_TEST_TIMER_SCALE");
    const double value = text ? std::atof(text) : 1.0;
    return value >= 0.01 && value <= 1.0 ? value : 1.0;
  }();
  slideTimer_.start(std::max(1, static_cast<int>(milliseconds * scale)));
}
void VelloraWindow::StopSlideTimer() { slideTimer_.stop(); }
// The input held back during the step goes first: a zero-time timer alone can win against it
// (under a window manager every further step did), and the user could never stop the slideshow.
void VelloraWindow::PostSlideStep() {
  QTimer::singleShot(0, this, [this] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    controller_->OnPostedSlideStep();
  });
}

std::optional<SlideValues> VelloraWindow::RunSlideDialog(const SlideValues& values) {
  return ::RunSlideDialog(DialogParent(), values);
}
std::optional<ConfigValues> VelloraWindow::RunConfigDialog(const ConfigValues& values) {
  return ::RunConfigDialog(DialogParent(), values);
}
std::optional<TextValues> VelloraWindow::RunTextDialog(const TextValues& values, FontDesc& font) {
  return ::RunTextDialog(DialogParent(), values, font);
}
std::optional<MemoValues> VelloraWindow::RunMemoDialog(const MemoValues& values, FontDesc& font) {
  return ::RunMemoDialog(DialogParent(), values, font);
}
void VelloraWindow::ShowAbout() { ShowAboutBox(DialogParent(), false); }
void VelloraWindow::OpenHelp() { OpenHelpViewer(this); }

std::optional<std::vector<std::string>> VelloraWindow::PickOpenPaths(const std::string& filter) {
  return PickPicturesToOpen(DialogParent(), filter);
}

std::optional<WidgetOps::SaveChoice> VelloraWindow::RunSaveDialog(const std::string& filter,
                                                                  const std::string& initialPath, int filterEntry) {
  return ::RunSaveDialog(DialogParent(), filter, initialPath, filterEntry);
}

std::optional<std::string> VelloraWindow::PickCardFolder(const std::string& start) {
  return ::PickCardFolder(DialogParent(), start);
}

void VelloraWindow::RunWithProgress(const std::string& label, const std::function<void(const ProgressHooks&)>& work) {
  RunWithProgressDialog(DialogParent(), label, work);
}
