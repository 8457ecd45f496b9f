// The about box (also the start-up splash) and the help viewer.
#include <QApplication>
#include <cstring>
#include <functional>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/app_texts.h"
#include "image/geometry.h"
#include "image/image_ex.h"
#include "platform/resources.h"
#include "vellora_version.h"

namespace {

QImage ToImage(const CImageEx& image) {
  if (image.IsNull() || image.GetBPP() != 32) return {};
  QImage out(image.GetWidth(), image.GetHeight(), QImage::Format_ARGB32);
  for (int y = 0; y < image.GetHeight(); ++y)
    std::memcpy(out.scanLine(y), image.Row(y), static_cast<size_t>(image.GetWidth()) * 4);
  return out;
}

// A picture that ends the box when clicked.
class ClickablePicture : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> clicked;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    if (clicked) clicked();
  }
};

// The about box: name and version, a rights line, the sample picture under frame mask 1 and the
// logo. As the splash it fades in over a second and closes after five seconds or on a click on
// its picture, collapsing to its centre; as the about box it closes on a click or Escape.
class CAboutDlg : public QDialog {
 public:
  CAboutDlg(QWidget* parent, bool splash) : QDialog(parent), splash_(splash) {
    setWindowTitle(UiText(AboutTexts::kContext, AboutTexts::kTitle));
    if (splash) setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QHBoxLayout(this);
    auto* picture = new ClickablePicture(this);
    CImageEx sample;
    CImageEx mask;
    if (sample.LoadResource(IdOf(ResourceId::SamplePicture))) {
      sample.ConvertTo32Bit();
      if (mask.LoadResource(IdOf(ResourceId::FirstFrameMask))) ApplyMask(&mask, sample);
      sample.CompositeOnColor(static_cast<int32_t>(0xFFFFFF));
      picture->setPixmap(QPixmap::fromImage(ToImage(sample)));
    }
    picture->setCursor(Qt::PointingHandCursor);
    picture->clicked = [this] { Finish(); };
    layout->addWidget(picture);
    auto* column = new QVBoxLayout;
    CImageEx logo;
    if (logo.LoadResource(IdOf(ResourceId::UpperLogo))) {
      logo.ConvertTo32Bit();
      logo.SetWhiteTransparent();
      auto* logoLabel = new QLabel(this);
      logoLabel->setPixmap(QPixmap::fromImage(ToImage(logo)));
      column->addWidget(logoLabel);
    }
    column->addWidget(new QLabel(UiText(AboutTexts::kContext, AboutTexts::kVersion).arg(QStringLiteral(VELLORA_VERSION_SHORT)), this));
    column->addWidget(new QLabel(
        UiText(AboutTexts::kContext, AboutTexts::kRights).arg(QStringLiteral("2026"), QStringLiteral(VELLORA_ORGANISATION)),
        this));
    column->addStretch();
    layout->addLayout(column);
    setStyleSheet(splash ? QStringLiteral("QDialog { background: white; border: 1px solid #888; }") : QString());
    if (splash) {
      timer_.setSingleShot(true);
      connect(&timer_, &QTimer::timeout, this, [this] { Finish(); });
    }
  }

  int Run() {
    if (splash_) {
      setWindowOpacity(0.0);
      show();
      auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
      fade->setDuration(1000);
      fade->setStartValue(0.0);
      fade->setEndValue(1.0);
      fade->start(QAbstractAnimation::DeleteWhenStopped);
      timer_.start(5000);
    }
    return exec();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && !splash_) {
      accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  void Finish() {
    timer_.stop();
    if (splash_ && isVisible()) {
      const QRect start = geometry();
      QPropertyAnimation collapse(this, "geometry");
      collapse.setDuration(300);
      collapse.setStartValue(start);
      collapse.setEndValue(QRect(start.center(), QSize(1, 1)));
      QEventLoop loop;
      connect(&collapse, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
      collapse.start();
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    accept();
  }

  bool splash_;
  QTimer timer_;
};

}  // namespace

void ShowAboutBox(QWidget* parent, bool splash) {
  CAboutDlg box(parent, splash);
  box.Run();
}

void OpenHelpViewer(QWidget* parent) {
  // One viewer for the process, owned by the main window and kept open beside it.
  static QDialog* viewer = nullptr;
  if (!viewer) {
    viewer = new QDialog(parent, Qt::Window);
    viewer->setWindowTitle(UiText(AboutTexts::kContext, AboutTexts::kHelpTitle));
    auto* layout = new QVBoxLayout(viewer);
    auto* browser = new QTextBrowser(viewer);
    browser->setOpenExternalLinks(false);
    browser->setSource(QUrl(QStringLiteral("qrc") + QString::fromStdString(ResourcePath("help"))));
    layout->addWidget(browser);
    // At most the screen's free area: a high scale factor leaves a small screen fewer pixels
    // than the page's usual size.
    viewer->resize(QSize(720, 640).boundedTo(FreeScreenRoom(*viewer)));
    QObject::connect(viewer, &QObject::destroyed, [] { viewer = nullptr; });
  }
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
}
