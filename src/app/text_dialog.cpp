// The text and memo dialogs and the font chooser they open.
#include "app/text_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_texts.h"
#include "app/dialogs.h"
#include "app/font_chooser.h"
#include "app/qt_convert.h"
#include "output/settings.h"
#include "overlay/overlay_strings.h"
#include "base/text_util.h"
#include "image/image_ex.h"
#include "platform/resources.h"

namespace {

// One line under the edit box naming the placeholders that are filled in per picture.
// and, under it, the longest text taken.
QLabel* CaptionHint(QWidget* parent) {
  auto* hint = new QLabel(UiText(kOverlayContext, kCaptionHint) + QStringLiteral("\n") +
                              UiText(kOverlayContext, kTextLimitHint),
                          parent);
  hint->setObjectName(QStringLiteral("captionHint"));
  return hint;
}

// Signed, as Qt's text lengths are, so comparing it with text.size() doesn't mix signed and
// unsigned.
constexpr int kEditLimit = static_cast<int>(kMaxOverlayText);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The font button of both dialogs: runs the chooser and takes its result into the record, the
// members and the button's text; a cancelled chooser changes nothing.
void RunFontButton(const std::function<std::optional<FontChoice>(const FontDesc&, int)>& chooser, FontDesc& font,
                   std::string& face, int& size, int& style, int& colour, QPushButton* button) {
  // The chooser starts from the present font and colour, so opening it again continues from the
  // last choice.
  const auto choice = chooser(font, colour);
  if (!choice) return;
  TakeFontChoice(*choice, font, face, size, style, colour);
  // The description is built from font, so it must come after TakeFontChoice has updated it.
  button->setText(Q(FormatFontDescription(font, ScreenDpi(button))));
}

// The font button of both dialogs, showing the font's description.
QPushButton* MakeFontButton(QDialog* dialog, const FontDesc& font, const std::function<void()>& clicked) {
  auto* button = new QPushButton(dialog);
  button->setText(Q(FormatFontDescription(font, ScreenDpi(dialog))));
  button->setToolTip(UiText(TextTexts::kContext, TextTexts::kFont));
  // With the dialog as context object, the connection ends when the dialog is destroyed, and with
  // it the calls into what the callback captured.
  QObject::connect(button, &QPushButton::clicked, dialog, clicked);
  return button;
}

}  // namespace

// Keeps the two forms of the font in step: the full description in font, and the separate face,
// size, style and colour that go into the dialog's values. Both dialogs pass references to their
// own members, so the result is in place on return.
void TakeFontChoice(const FontChoice& choice, FontDesc& font, std::string& face, int& size, int& style, int& colour) {
  font = choice.font;
  face = choice.font.faceName;
  size = choice.font.height;
  colour = choice.colour;
  style = StyleBitsFromFontDesc(choice.font);
}

// Text dialog -------------------------------------------------------------------------------------

CTextDialog::CTextDialog(QWidget* parent, const TextValues& values, FontDesc& font)
    : QDialog(parent), values_(values), font_(font) {
  setWindowTitle(UiText(TextTexts::kContext, TextTexts::kTitle));
  // Looked up when the button is clicked, not now, so a chooser assigned after construction is the
  // one that runs.
  chooseFont = [this](const FontDesc& f, int colour) { return RunFontChooser(this, f, colour); };
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  show_ = new QCheckBox(UiText(TextTexts::kContext, TextTexts::kShow), this);
  show_->setChecked(values.show);
  left->addWidget(show_);
  auto* alignGroup = new QGroupBox(UiText(TextTexts::kContext, TextTexts::kAlignGroup), this);
  auto* alignLayout = new QHBoxLayout(alignGroup);
  alignment_ = new QButtonGroup(this);
  const char* alignTexts[] = {TextTexts::kAlignLeft, TextTexts::kAlignCentre, TextTexts::kAlignRight};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QToolButton(alignGroup);
    button->setCheckable(true);
    button->setToolTip(UiText(TextTexts::kContext, alignTexts[i]));
    button->setAccessibleName(button->toolTip());
    button->setIcon(QIcon(Q(IconPath(ResourceId::FirstAlignIcon, i))));
    button->setIconSize(QSize(24, 24));
    alignment_->addButton(button, i);
    alignLayout->addWidget(button);
    // The handler uses edit_, which is created further down; it runs only on a click, when the
    // constructor has finished.
    connect(button, &QToolButton::clicked, this, [this, i] { SetEditAlignment(i); });
  }
  alignment_->setExclusive(true);
  // A stored value out of range is clamped, so 5 checks button 2, the right alignment.
  if (QAbstractButton* b = alignment_->button(std::clamp(values.alignment, 0, 2))) b->setChecked(true);
  left->addWidget(alignGroup);
  top->addLayout(left);
  auto* placeGroup = new QGroupBox(UiText(TextTexts::kContext, TextTexts::kPlaceGroup), this);
  auto* placeGrid = new QGridLayout(placeGroup);
  placement_ = new QButtonGroup(this);
  // The nine codes run clockwise from the top-left corner, 8 in the centre.
  const int cell[9][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {1, 1}};
  // The button id is the placement code itself, and the table gives its row and column: code 3
  // goes to row 1, column 2, the middle of the right edge.
  for (int code = 0; code < 9; ++code) {
    auto* radio = new QRadioButton(placeGroup);
    radio->setToolTip(UiText(TextTexts::kContext, TextTexts::kPlaces[code]));
    radio->setAccessibleName(radio->toolTip());
    placement_->addButton(radio, code);
    placeGrid->addWidget(radio, cell[code][0], cell[code][1]);
  }
  // Here an unknown code falls back to 0, the top-left corner. Clamping would turn 9 into 8, the
  // centre.
  if (QAbstractButton* b = placement_->button(values.place >= 0 && values.place <= 8 ? values.place : 0))
    b->setChecked(true);
  top->addWidget(placeGroup);
  layout->addLayout(top);

  // Overwrites the caller's font through the reference as soon as the dialog is built, taking
  // face, size and style from the values. It must precede MakeFontButton, which shows the
  // description of font_.
  font_ = FontDescFromSettings(values.face, values.size, values.style);
  fontButton_ = MakeFontButton(this, font_, [this] { OnFontButton(); });
  layout->addWidget(fontButton_);

  edit_ = new QTextEdit(this);
  edit_->setAccessibleName(UiText(TextTexts::kContext, TextTexts::kText));
  edit_->setAcceptRichText(false);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Line breaks are shortened before the cut, so each counts as one character against the limit.
  // The cut is needed here because the textChanged handler is connected only afterwards.
  edit_->setPlainText(Q(values.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).left(kEditLimit));
  // A plain text edit has no length limit of its own: what goes past it is cut as it comes.
  connect(edit_, &QTextEdit::textChanged, this, [this] {
    const QString text = edit_->toPlainText();
    if (text.size() <= kEditLimit) return;
    // setPlainText would emit textChanged again and re-enter this handler.
    const QSignalBlocker block(edit_);
    edit_->setPlainText(text.left(kEditLimit));
    // setPlainText puts the cursor back at the start, so it is moved to the end, where typing
    // usually goes on.
    edit_->moveCursor(QTextCursor::End);
  });
  // Checking a button from code emits no clicked signal, so the initial alignment has to be
  // applied to the edit explicitly, once edit_ exists.
  SetEditAlignment(std::clamp(values.alignment, 0, 2));
  layout->addWidget(edit_);
  layout->addWidget(CaptionHint(this));
  AddOkCancel(this, layout);
  // An explicit resize sets WA_Resized, which makes FitToScreen start from this size instead of
  // the size hint.
  resize(316, 398);
}

void CTextDialog::SetEditAlignment(int alignment) {
  const Qt::Alignment align = alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
  // Starts from the present option so that its other settings, such as the wrap mode, are kept. As
  // the document's default it covers the whole text, including what is typed later.
  QTextOption option = edit_->document()->defaultTextOption();
  option.setAlignment(align);
  edit_->document()->setDefaultTextOption(option);
  edit_->viewport()->update();
}

void CTextDialog::OnFontButton() {
  // Takes the controls' state into values_ first; the chooser's result then replaces only the font
  // fields. Those have no control of their own and live in values_ until Values copies them out.
  values_ = Values();
  RunFontButton(chooseFont, font_, values_.face, values_.size, values_.style, values_.colour, fontButton_);
}

TextValues CTextDialog::Values() const {
  // Starts from the stored record, so fields without a control, such as face and colour, pass
  // through.
  TextValues v = values_;
  v.show = show_->isChecked();
  // checkedId is -1 when no button is checked, which becomes 0 here.
  v.alignment = std::max(0, alignment_->checkedId());
  v.place = std::max(0, placement_->checkedId());
  v.text = edit_->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
  // Restoring the line breaks lengthens the text, "a\nb" going from 3 characters to 4, so text
  // that fitted the edit can exceed the limit and is cut again.
  TruncateCharacters(v.text, kMaxOverlayText);
  return v;
}

// Memo dialog -------------------------------------------------------------------------------------

CMemoDialog::CMemoDialog(QWidget* parent, const MemoValues& values, FontDesc& font)
    : QDialog(parent), values_(values), font_(font) {
  setWindowTitle(UiText(MemoTexts::kContext, MemoTexts::kTitle));
  chooseFont = [this](const FontDesc& f, int colour) { return RunFontChooser(this, f, colour); };
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* checks = new QVBoxLayout;
  show_ = new QCheckBox(UiText(MemoTexts::kContext, MemoTexts::kShow), this);
  show_->setChecked(values.show);
  fill_ = new QCheckBox(UiText(MemoTexts::kContext, MemoTexts::kFill), this);
  fill_->setChecked(values.fill);
  checks->addWidget(show_);
  checks->addWidget(fill_);
  top->addLayout(checks);
  auto* placeGroup = new QGroupBox(UiText(MemoTexts::kContext, MemoTexts::kPlaceGroup), this);
  auto* placeLayout = new QHBoxLayout(placeGroup);
  position_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(placeGroup);
    radio->setToolTip(UiText(MemoTexts::kContext, MemoTexts::kPlaces[i]));
    radio->setAccessibleName(radio->toolTip());
    position_->addButton(radio, i);
    placeLayout->addWidget(radio);
  }
  // The ids 0 to 2 are the positions themselves, so Values can return checkedId without converting
  // it; a stored 9 is clamped to 2.
  if (QAbstractButton* b = position_->button(std::clamp(values.position, 0, 2))) b->setChecked(true);
  top->addWidget(placeGroup);
  layout->addLayout(top);
  // As in the text dialog, this replaces the content of the referenced font and has to come before
  // the button is made.
  font_ = FontDescFromSettings(values.face, values.size, values.style);
  fontButton_ = MakeFontButton(this, font_, [this] { OnFontButton(); });
  layout->addWidget(fontButton_);
  edit_ = new QLineEdit(Q(values.text), this);
  // QLineEdit also cuts text it already holds, so a longer stored memo is shortened here.
  edit_->setMaxLength(kEditLimit);
  edit_->setAccessibleName(UiText(MemoTexts::kContext, MemoTexts::kMemo));
  layout->addWidget(edit_);
  layout->addWidget(CaptionHint(this));
  AddOkCancel(this, layout);
  resize(278, 227);
}

void CMemoDialog::OnFontButton() {
  // The same order as in the text dialog: controls first, then the font fields on top.
  values_ = Values();
  RunFontButton(chooseFont, font_, values_.face, values_.size, values_.style, values_.colour, fontButton_);
}

MemoValues CMemoDialog::Values() const {
  MemoValues v = values_;
  v.show = show_->isChecked();
  v.fill = fill_->isChecked();
  v.position = std::max(0, position_->checkedId());
  // The line edit enforces kEditLimit itself and no line breaks are expanded here, so there is no
  // second cut.
  v.text = edit_->text().toStdString();
  return v;
}

std::optional<TextValues> RunTextDialog(QWidget* parent, const TextValues& values, FontDesc& font) {
  // The dialog writes to its font while it is being built and on each choice, so it gets a copy.
  // It keeps a reference to that copy, which is therefore declared first and outlives it.
  FontDesc working = font;
  CTextDialog dialog(parent, values, working);
  FitToScreen(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Reached only after OK; a cancelled dialog leaves the caller's font as it was, even if a font
  // had been chosen in it.
  font = working;
  return dialog.Values();
}

std::optional<MemoValues> RunMemoDialog(QWidget* parent, const MemoValues& values, FontDesc& font) {
  // Works on a copy for the same reason as in RunTextDialog: cancelling must not change the
  // caller's font.
  FontDesc working = font;
  CMemoDialog dialog(parent, values, working);
  FitToScreen(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  font = working;
  return dialog.Values();
}
