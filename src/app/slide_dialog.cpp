// The slideshow dialog.
#include "app/slide_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_texts.h"
#include "app/dialogs.h"

namespace {
// Edits a copy of the slideshow values and hands it back only after an OK that passed the range
// check. The constructor fills the controls from the copy. The arrow buttons and the edit's Up and
// Down keys all lead to Step, which clamps its result, while typed text is checked only in accept.
// Until accept succeeds, values_ still holds what the caller passed in, and Step relies on that as
// its fallback.
constexpr int kMinInterval = 5;
constexpr int kMaxInterval = 3600;

// The edit's arrow keys step the value as the attached up-down control does.
class StepEdit : public QLineEdit {
 public:
  std::function<void(int)> step;
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Until step is set, the arrow keys go to QLineEdit like the others; once it is set, they are
    // consumed here.
    if (step && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
      step(event->key() == Qt::Key_Up ? 1 : -1);
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
};
}  // namespace

CSlideDialog::CSlideDialog(QWidget* parent, const SlideValues& values) : QDialog(parent), values_(values) {
  setWindowTitle(UiText(SlideTexts::kContext, SlideTexts::kTitle));
  auto* layout = new QVBoxLayout(this);

  auto* looks = new QGroupBox(UiText(SlideTexts::kContext, SlideTexts::kLooksGroup), this);
  auto* looksLayout = new QVBoxLayout(looks);
  mode_ = new QButtonGroup(this);
  const char* modeTexts[] = {SlideTexts::kModeNone, SlideTexts::kModeCurrent, SlideTexts::kModeRandom};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(UiText(SlideTexts::kContext, modeTexts[i]), looks);
    // The button ids 1015 to 1017 stand for modes 0 to 2; accept subtracts the same base.
    mode_->addButton(radio, 1015 + i);
    looksLayout->addWidget(radio);
  }
  // A mode out of range still checks a button: 7 is clamped to 2 and selects id 1017.
  if (QAbstractButton* b = mode_->button(1015 + std::clamp(values.mode, 0, 2))) b->setChecked(true);
  layout->addWidget(looks);

  auto* order = new QGroupBox(UiText(SlideTexts::kContext, SlideTexts::kOrderGroup), this);
  auto* orderLayout = new QVBoxLayout(order);
  random_ = new QCheckBox(UiText(SlideTexts::kContext, SlideTexts::kRandomOrder), order);
  random_->setChecked(values.randomOrder);
  orderLayout->addWidget(random_);
  layout->addWidget(order);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(UiText(SlideTexts::kContext, SlideTexts::kInterval), this));
  auto* edit = new StepEdit(QString::number(values.interval), this);
  edit->setAlignment(Qt::AlignRight);
  // The range can't be enforced while typing, as 20 begins with a 2 that is below the minimum. The
  // pattern therefore only limits the text to six digits and also lets it be empty.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), edit));
  edit->step = [this](int delta) { Step(delta); };
  interval_ = edit;
  interval_->setAccessibleName(UiText(SlideTexts::kContext, SlideTexts::kInterval));
  row->addWidget(interval_);
  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  auto* up = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  up->setAutoRepeat(true);
  auto* down = new QToolButton(this);
  down->setArrowType(Qt::DownArrow);
  down->setAutoRepeat(true);
  up->setToolTip(UiText(SlideTexts::kContext, SlideTexts::kLonger));
  up->setAccessibleName(up->toolTip());
  down->setToolTip(UiText(SlideTexts::kContext, SlideTexts::kShorter));
  down->setAccessibleName(down->toolTip());
  connect(up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
  arrows->addWidget(up);
  arrows->addWidget(down);
  row->addLayout(arrows);
  layout->addLayout(row);

  AddOkCancel(this, layout);
}

void CSlideDialog::Step(int delta) {
  bool ok = false;
  int value = interval_->text().toInt(&ok);
  // An empty edit doesn't parse, so stepping starts from the interval the dialog was opened with.
  if (!ok) value = values_.interval;
  // The clamp follows the step: 3600 plus 1 stays 3600, and a typed 2 stepped up gives 3, which
  // becomes 5.
  interval_->setText(QString::number(std::clamp(value + delta, kMinInterval, kMaxInterval)));
}

void CSlideDialog::accept() {
  bool ok = false;
  const QString text = interval_->text().trimmed();
  const long long value = text.toLongLong(&ok);
  QString message;
  if (!ok)
    message = QStringLiteral("Please enter an integer.");
  else if (value < kMinInterval || value > kMaxInterval)
    message = QStringLiteral("Please enter an integer between %1 and %2.").arg(kMinInterval).arg(kMaxInterval);
  if (!message.isEmpty()) {
    lastMessage_ = message;
    if (showMessages_) QMessageBox::warning(this, windowTitle().trimmed(), message);
    interval_->setFocus();
    interval_->selectAll();
    // Returning before QDialog::accept keeps the dialog open and values_ unchanged, with the text
    // selected for retyping.
    return;
  }
  values_.mode = mode_->checkedId() - 1015;
  values_.randomOrder = random_->isChecked();
  // The check above leaves only 5 to 3600, so the narrowing loses nothing.
  values_.interval = static_cast<int>(value);
  QDialog::accept();
}

std::optional<SlideValues> RunSlideDialog(QWidget* parent, const SlideValues& values) {
  CSlideDialog dialog(parent, values);
  // The size has to be settled before exec shows the dialog.
  FitToScreen(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Values();
}
