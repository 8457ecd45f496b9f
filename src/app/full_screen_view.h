// The full-screen presentation window of the main window.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

class VelloraWindow;

// The full-screen presentation: the 640 x 480 area centred on the preview, rendered at the
// screen's scale and centred on the screen, above every other window. Picture changes fade in
// here, over the picture, since the window behind is hidden.
class FullScreenView : public QWidget {
 public:
  explicit FullScreenView(VelloraWindow* owner)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::BlankCursor);
  }
  void SetContent(const QImage& picture, const QSize& area, const QColor& background) {
    picture_ = picture;
    area_ = area;
    background_ = background;
    update();
  }
  // Opacity 0 shows the picture, 1 covers it with the colour.
  void SetFade(const QColor& colour, double opacity) {
    fadeColour_ = colour;
    fade_ = opacity;
    repaint();
  }
  const QImage& Picture() const { return picture_; }
  QRect PictureRect() const {
    return QRect((width() - picture_.width()) / 2, (height() - picture_.height()) / 2, picture_.width(),
                 picture_.height());
  }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  // Alt+F4 (the window manager's close) on the presentation ends the program as on the window.
  void closeEvent(QCloseEvent* event) override;

 private:
  VelloraWindow* owner_;
  QImage picture_;
  QSize area_;
  QColor background_;
  QColor fadeColour_;
  double fade_ = 0;
};

// Runs a nested event loop for the given time; input waits until it ends, painting goes on.
void WaitPainting(int milliseconds);
