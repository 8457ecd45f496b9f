// The main window's rectangle: screen, frame, minimum size, moves, centring and the show and hide animations.
#include <QAbstractAnimation>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <algorithm>

#include "app/core/layout_tables.h"
#include "app/main_window.h"
#include "app/qt_convert.h"

WinSize VelloraWindow::ScreenSize() const {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return {1024, 768};
  return {screen->geometry().width(), screen->geometry().height()};
}

WinRect VelloraWindow::WindowRect() const { return ToWinRect(OuterRect()); }

QRect VelloraWindow::OuterRect() const {
  const QRect frame = frameGeometry(), inner = geometry();
  if (frame.size() != inner.size() || frame_.isNull()) return frame;
  return inner.marginsAdded(frame_);
}

WinSize VelloraWindow::ClientSize() const { return {width(), height() - MenuBarHeight()}; }

bool VelloraWindow::IsMaximised() const { return isMaximized(); }

void VelloraWindow::MoveWindow(const WinRect& rect, bool repaint) {
  ApplyOuterRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
  if (repaint) update();
}

void VelloraWindow::ApplyOuterRect(const QRect& outer) {
  // Once the frame is known the client rectangle is set: moving by the frame's corner relies on
  // the toolkit's idea of the frame, which it loses while the window is hidden (full screen), so
  // each trip moved the window by the frame's size.
  if (frameKnown_) {
    const QRect client = outer.marginsRemoved(frame_);
    setGeometry(client.left(), client.top(), std::max(1, client.width()), std::max(1, client.height()));
    return;
  }
  const QRect frame = OuterRect(), inner = geometry();
  const int extraW = frame.width() - inner.width(), extraH = frame.height() - inner.height();
  move(outer.left(), outer.top());
  resize(std::max(1, outer.width() - extraW), std::max(1, outer.height() - extraH));
  pendingOuter_ = outer;
}

void VelloraWindow::CentreWindow() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const QRect frame = OuterRect();
  const QSize outer = frameKnown_ || !pendingOuter_.isValid() ? frame.size() : pendingOuter_.size();
  const QPoint at(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
  if (frameKnown_) {
    ApplyOuterRect(QRect(at, outer));
    return;
  }
  move(at);
  if (pendingOuter_.isValid()) pendingOuter_.moveTopLeft(at);
}

void VelloraWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!frameKnown_ && !frameWatch_.isActive()) {
    frameChecks_ = 0;
    frameWatch_.start();
  }
}

void VelloraWindow::WatchFrame() {
  // A window manager puts its frame around the window only after it is shown; the rectangle
  // asked for meanwhile is the outer one, so it is set again once the frame is known. Without
  // a window manager no frame comes, and the outer rectangle was the client one all along.
  const QRect frame = frameGeometry(), inner = geometry();
  const bool framed = frame.size() != inner.size();
  if (!framed && ++frameChecks_ < 80) return;
  frameWatch_.stop();
  frameKnown_ = true;
  if (framed)
    frame_ = QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                      frame.bottom() - inner.bottom());
  ApplyMinimumSize();
  if (framed && pendingOuter_.isValid()) ApplyOuterRect(pendingOuter_);
  pendingOuter_ = QRect();
}

void VelloraWindow::ApplyMinimumSize() {
  // The limits are for the outer size, the frame included. A screen smaller than they are (a
  // high scale factor on a small screen) lowers them to its free area, so that the whole window
  // stays on it; the controls then give way (FitColumns, and the preview area).
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QSize room = screen ? screen->availableGeometry().size() : QSize(kMinWindowWidth, kMinWindowHeight);
  const QRect frame = OuterRect(), inner = geometry();
  setMinimumSize(std::max(1, std::min(kMinWindowWidth, room.width()) - (frame.width() - inner.width())),
                 std::max(1, std::min(kMinWindowHeight, room.height()) - (frame.height() - inner.height())));
}

void VelloraWindow::AnimateWindow(WindowAnimation animation, int milliseconds) {
  if (animation == WindowAnimation::FadeIn) {
    setWindowOpacity(0.0);
    show();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(milliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return;
  }
  // Collapse to the centre, then hide; the rectangle is restored for later moves.
  if (!isVisible()) return;
  const QRect start = geometry();
  QPropertyAnimation collapse(this, "geometry");
  collapse.setDuration(milliseconds);
  collapse.setStartValue(start);
  collapse.setEndValue(QRect(start.center(), QSize(1, 1)));
  QEventLoop loop;
  connect(&collapse, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
  collapsing_ = true;
  collapse.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  hide();
  setGeometry(start);
  collapsing_ = false;
}
