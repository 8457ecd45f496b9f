// Dialogs held to their screen's free area, and the colour chooser that is.
#include <QColorDialog>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <algorithm>

#include "app/dialogs.h"

QSize FreeScreenRoom(const QWidget& widget) {
  const QWidget* owner = widget.parentWidget() ? widget.parentWidget()->window() : nullptr;
  const QScreen* screen = owner ? owner->screen() : widget.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  QSize room = screen->availableGeometry().size();
  // The window manager's frame, as it drew it around the owner (none without one).
  if (owner && owner->isVisible()) room -= owner->frameGeometry().size() - owner->geometry().size();
  return room;
}

void FitToScreen(QWidget& dialog) {
  const QSize room = FreeScreenRoom(dialog);
  // The style's sizes and fonts, as the dialog will be shown with them.
  dialog.ensurePolished();
  auto wanted = [&dialog] {
    if (QLayout* layout = dialog.layout()) layout->activate();
    // The size it was given, else the one it would take when shown.
    return dialog.testAttribute(Qt::WA_Resized) ? dialog.size().expandedTo(dialog.minimumSizeHint())
                                                : dialog.sizeHint();
  };
  QSize size = wanted();
  if (size.width() <= room.width() && size.height() <= room.height()) return;
  if (dialog.minimumSizeHint().height() > room.height() || dialog.minimumSizeHint().width() > room.width()) {
    // The layouts tighten: less space between the controls and around the groups.
    for (QLayout* layout : dialog.findChildren<QLayout*>()) {
      layout->setSpacing(std::min(layout->spacing(), 2));
      const QMargins m = layout->contentsMargins();
      layout->setContentsMargins(std::min(m.left(), 4), std::min(m.top(), 4), std::min(m.right(), 4),
                                 std::min(m.bottom(), 4));
    }
    // The groups' new sizes reach the layouts that hold them.
    for (QWidget* child : dialog.findChildren<QWidget*>())
      if (child->layout()) child->updateGeometry();
    if (QLayout* layout = dialog.layout()) layout->invalidate();
    size = wanted();
  }
  dialog.resize(size.boundedTo(room).expandedTo(dialog.minimumSizeHint()));
}

QColor PickColour(const QColor& initial, QWidget* parent) {
  QColorDialog dialog(initial, parent);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  FitToScreen(dialog);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
}
