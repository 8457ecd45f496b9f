// The slideshow dialog: look mode, random order and the interval in seconds.
#pragma once

#include <QDialog>

#include "app/core/widget_ops.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

class CSlideDialog : public QDialog {
  Q_OBJECT
 public:
  CSlideDialog(QWidget* parent, const SlideValues& values);
  SlideValues Values() const { return values_; }
  QLineEdit* IntervalEdit() const { return interval_; }
  // The message the last rejected OK showed (tests read it).
  QString LastMessage() const { return lastMessage_; }
  // Message boxes are skipped when false (tests).
  void SetShowMessages(bool show) { showMessages_ = show; }

  void accept() override;

 private:
  void Step(int delta);

  SlideValues values_;
  QButtonGroup* mode_ = nullptr;
  QCheckBox* random_ = nullptr;
  QLineEdit* interval_ = nullptr;
  QString lastMessage_;
  bool showMessages_ = true;
};
