// The full-screen presentation and the fades of picture changes, and the main window's side of them.
#include "app/full_screen_view.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/core/commands.h"
#include "app/main_window.h"
#include "app/qt_convert.h"

void FullScreenView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  if (picture_.isNull()) return;
  painter.drawImage(PictureRect().topLeft(), picture_);
  if (fade_ > 0) {
    QColor cover = fadeColour_;
    cover.setAlphaF(std::clamp(fade_, 0.0, 1.0));
    painter.fillRect(PictureRect(), cover);
  }
}

void FullScreenView::keyPressEvent(QKeyEvent* event) {
  // Escape leaves the presentation rather than ending the program behind it.
  if (event->key() == Qt::Key_Escape) {
    owner_->Controller().OnCommand(Cmd::FullScreen);
    return;
  }
  owner_->HandleAccelerator(event->key(), event->modifiers(), event->text());
}

void FullScreenView::mouseDoubleClickEvent(QMouseEvent*) { owner_->Controller().OnPreviewDoubleClicked(); }

void FullScreenView::closeEvent(QCloseEvent* event) {
  // Its own hiding (leaving full screen) closes nothing; a close asked from outside ends the
  // program, which would otherwise stay running with no window shown.
  event->accept();
  if (owner_->Controller().FullScreen) owner_->Controller().OnClose();
}

void WaitPainting(int milliseconds) {
  if (milliseconds <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool VelloraWindow::EnterFullScreenPresentation() {
  if (!QGuiApplication::primaryScreen()) return false;
  if (!fullScreenView_) fullScreenView_ = new FullScreenView(this);
  // The screen's rectangle as well, for a desktop without a window manager to apply full screen.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  fullScreenView_->setGeometry(screen->geometry());
  fullScreenView_->showFullScreen();
  fullScreenView_->raise();
  fullScreenView_->activateWindow();
  return fullScreenView_->isVisible();
}

void VelloraWindow::LeaveFullScreenPresentation() {
  if (fullScreenView_) {
    fullScreenView_->SetFade(QColor(), 0);
    fullScreenView_->hide();
  }
}

void VelloraWindow::ShowPresentation(const CImageEx* picture, WinSize area, int32_t background) {
  if (!fullScreenView_) return;
  const QColor colour = background >= 0 ? ColourOf(background) : palette().color(QPalette::Window);
  fullScreenView_->SetContent(picture ? ToQImage(*picture) : QImage(), QSize(area.width, area.height), colour);
}

QWidget* VelloraWindow::Presentation() const { return fullScreenView_; }
QImage VelloraWindow::PresentedImage() const { return fullScreenView_ ? fullScreenView_->Picture() : QImage(); }

void VelloraWindow::ShowTransitionPanel(const WinRect& screenRect, int fadeMilliseconds) {
  ApplyBackgrounds();
  if (fullScreenView_ && fullScreenView_->isVisible()) {
    // The preview is shown by the presentation now: the picture change fades in there.
    const QColor colour = transitionPanel_->palette().color(QPalette::Window);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < fadeMilliseconds) {
      fullScreenView_->SetFade(colour, static_cast<double>(clock.elapsed()) / fadeMilliseconds);
      WaitPainting(15);
    }
    fullScreenView_->SetFade(colour, 1.0);
    return;
  }
  transitionPanel_->setGeometry(screenRect.left, screenRect.top, screenRect.Width(), screenRect.Height());
  transitionPanel_->setWindowOpacity(0.0);
  transitionPanel_->show();
  QElapsedTimer clock;
  clock.start();
  // The fade runs in a nested loop so that the window keeps painting.
  while (clock.elapsed() < fadeMilliseconds) {
    transitionPanel_->setWindowOpacity(static_cast<double>(clock.elapsed()) / fadeMilliseconds);
    WaitPainting(15);
  }
  transitionPanel_->setWindowOpacity(1.0);
}

void VelloraWindow::HideTransitionPanel() {
  transitionPanel_->hide();
  if (fullScreenView_) fullScreenView_->SetFade(QColor(), 0);
}
