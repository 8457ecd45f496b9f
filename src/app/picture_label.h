// The picture controls of the main window.
#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <functional>

class VelloraWindow;

// A picture control: paints its bitmap over its background (the palette's, when it fills it) and
// reports clicks.
class PictureLabel : public QLabel {
 public:
  PictureLabel(int id, VelloraWindow* owner, QWidget* parent) : QLabel(parent), id_(id), owner_(owner) {
    setAlignment(Qt::AlignCenter);
  }
  void SetPicture(const QImage& image) {
    image_ = image;
    update();
  }
  const QImage& Picture() const { return image_; }
  std::function<void()> clicked, doubleClicked;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!image_.isNull()) {
      const QPoint at((width() - image_.width()) / 2, (height() - image_.height()) / 2);
      painter.drawImage(at, image_);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (clicked && rect().contains(event->position().toPoint())) clicked();
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (doubleClicked) doubleClicked();
  }

 private:
  int id_;
  VelloraWindow* owner_;
  QImage image_;
};
