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
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_texts.h"
#include "app/dialogs.h"
#include "overlay/overlay_strings.h"
#include "image/image_ex.h"
#include "platform/resources.h"

namespace {

// One line under the edit box naming the placeholders that are filled in per picture.
QLabel* CaptionHint(QWidget* parent) {
  // Both dialogs place this label directly under their edit field.
  auto* hint = new QLabel(UiText(kOverlayContext, kCaptionHint), parent);
  hint->setObjectName(QStringLiteral("captionHint"));
  return hint;
}

// Unpacks a colour held as 0x00BBGGRR, with red in the lowest byte: 0x00FF8000 gives red 0, green
// 128, blue 255.
QColor ColourOf(int colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }
// The inverse of ColourOf. Alpha is dropped, so the top byte is zero.
int ValueOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Appends the button row to the layout as it stands, so the constructors call it after their other
// controls. OK is the default button and answers Enter.
void AddOkCancel(QDialog* dialog, QBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(UiText(CommonTexts::kContext, CommonTexts::kOk), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(UiText(CommonTexts::kContext, CommonTexts::kCancel), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
}

// Points from a character height in pixels, as the button shows them.
int PointsOf(int height, int dpi) { return ((dpi >> 1) - height * 72) / dpi; }
// Character height in pixels (negative) from points, rounded.
int HeightOf(int points, int dpi) { return -((points * dpi + 36) / 72); }

// The faces offered: the program's default faces and their vertical forms, then the installed ones.
QStringList FaceNames() {
  // These four faces and their "@" forms are listed whether or not they are installed.
  QStringList faces = {QString::fromUtf8("ＭＳ 明朝"), QString::fromUtf8("ＭＳ Ｐ明朝"),
                       QString::fromUtf8("ＭＳ ゴシック"), QString::fromUtf8("ＭＳ Ｐゴシック")};
  // The loop appends to faces, so it must walk a separate copy. Growing the list being iterated
  // would invalidate its iterators.
  const QStringList base = faces;
  for (const QString& f : base) faces << QStringLiteral("@") + f;
  // Families for Japanese come ahead of the rest. The second pass meets them again, and the
  // contains check keeps each name to one entry.
  for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese))
    if (!faces.contains(family)) faces << family;
  for (const QString& family : QFontDatabase::families())
    if (!faces.contains(family)) faces << family;
  return faces;
}

// The font button of both dialogs: runs the chooser and takes its result into the record, the
// members and the button's text; a cancelled chooser changes nothing.
void RunFontButton(const std::function<std::optional<FontChoice>(const FontDesc&, int)>& chooser, FontDesc& font,
                   std::string& face, int& size, int& style, int& colour, QPushButton* button) {
  const auto choice = chooser(font, colour);
  if (!choice) return;
  // The record must be updated before the button's text is formatted from it.
  TakeFontChoice(*choice, font, face, size, style, colour);
  button->setText(Q(FormatFontDescription(font, ScreenDpi(button))));
}

// The font button of both dialogs, showing the font's description.
QPushButton* MakeFontButton(QDialog* dialog, const FontDesc& font, const std::function<void()>& clicked) {
  // The dialog is both the button's parent and the connection's context, so the callback cannot
  // run once the dialog is gone.
  auto* button = new QPushButton(dialog);
  button->setText(Q(FormatFontDescription(font, ScreenDpi(dialog))));
  button->setToolTip(UiText(TextTexts::kContext, TextTexts::kFont));
  QObject::connect(button, &QPushButton::clicked, dialog, clicked);
  return button;
}

// The default behind chooseFont in both dialogs. The chooser gets the parent's dpi, so it converts
// between points and pixels on the same scale as the font button's text.
std::optional<FontChoice> RunFontChooser(QWidget* parent, const FontDesc& font, int colour) {
  CFontChooser chooser(parent, font, colour, ScreenDpi(parent));
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.Choice();
}

}  // namespace

// Uses the widget's screen, or the primary one when the widget is null or has none. The value is
// rounded to the nearest whole number (95.6 gives 96). With no screen or a result of zero or less
// it falls back to 96, so the result is always positive, which PointsOf relies on when it divides
// by it.
int ScreenDpi(QWidget* widget) {
  const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
  return dpi > 0 ? dpi : 96;
}

// Writes the same choice in two forms, the full record and the separate settings, so that the two
// agree. The style bits are derived from the record; an exact weight such as 300 is kept only in
// font.
void TakeFontChoice(const FontChoice& choice, FontDesc& font, std::string& face, int& size, int& style, int& colour) {
  font = choice.font;
  face = choice.font.faceName;
  size = choice.font.height;
  colour = choice.colour;
  style = StyleBitsFromFontDesc(choice.font);
}

// Font chooser ------------------------------------------------------------------------------------

CFontChooser::CFontChooser(QWidget* parent, const FontDesc& font, int colour, int dpi)
    : QDialog(parent), dpi_(dpi), colour_(colour) {
  // The order below matters: the lists are filled and preselected first, the signals are connected
  // next, and the sample is drawn once at the end.
  setWindowTitle(UiText(FontTexts::kContext, FontTexts::kTitle));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(UiText(FontTexts::kContext, FontTexts::kFace), this), 0, 0);
  grid->addWidget(new QLabel(UiText(FontTexts::kContext, FontTexts::kStyle), this), 0, 1);
  grid->addWidget(new QLabel(UiText(FontTexts::kContext, FontTexts::kSize), this), 0, 2);
  faces_ = new QComboBox(this);
  faces_->setEditable(true);
  faces_->addItems(FaceNames());
  // The current face is the selected entry of the list, not only the edit's text; a face the
  // list does not offer (no longer installed) is offered first.
  int faceIndex = faces_->findText(Q(font.faceName));
  if (faceIndex < 0 && !font.faceName.empty()) {
    faces_->insertItem(0, Q(font.faceName));
    faceIndex = 0;
  }
  // An empty face name may match nothing and leave -1; the first entry is then selected.
  faces_->setCurrentIndex(std::max(0, faceIndex));
  styles_ = new QComboBox(this);
  sizes_ = new QComboBox(this);
  sizes_->setEditable(true);
  for (int pt : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) sizes_->addItem(QString::number(pt));
  // The stored pixel height is negative. At 96 dpi a height of -16 gives (48 + 1152) / 96 = 12
  // points. The box is editable, so a size missing from the list can still be shown.
  sizes_->setCurrentText(QString::number(PointsOf(font.height, dpi)));
  grid->addWidget(faces_, 1, 0);
  grid->addWidget(styles_, 1, 1);
  grid->addWidget(sizes_, 1, 2);
  layout->addLayout(grid);

  auto* effects = new QGroupBox(UiText(FontTexts::kContext, FontTexts::kEffects), this);
  auto* effectsLayout = new QHBoxLayout(effects);
  strikeOut_ = new QCheckBox(UiText(FontTexts::kContext, FontTexts::kStrikeOut), effects);
  strikeOut_->setChecked(font.strikeOut);
  underline_ = new QCheckBox(UiText(FontTexts::kContext, FontTexts::kUnderline), effects);
  underline_->setChecked(font.underline);
  colourButton_ = new QPushButton(UiText(FontTexts::kContext, FontTexts::kColour), effects);
  effectsLayout->addWidget(strikeOut_);
  effectsLayout->addWidget(underline_);
  effectsLayout->addWidget(colourButton_);
  layout->addWidget(effects);

  sample_ = new QLabel(this);
  sample_->setMinimumSize(280, 140);
  sample_->setAlignment(Qt::AlignCenter);
  sample_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  layout->addWidget(sample_);
  AddOkCancel(this, layout);

  // Needs the face already selected, since the styles on offer depend on it.
  FillStyles();
  // Preselect the style nearest the record's weight and slant.
  int best = 0, bestDistance = 1 << 30;
  // A wrong slant costs 10000, far more than the gap between usual weights, so slant is matched
  // before weight. For 600 italic, Italic scores 200, Bold 10100 and Bold Italic 100, so Bold
  // Italic wins unless the face has a nearer style of its own. On a tie the earlier entry stays.
  for (int i = 0; i < styles_->count(); ++i) {
    const QVariantList v = styles_->itemData(i).toList();
    const int distance = std::abs(v[0].toInt() - font.weight) + (v[1].toBool() != font.italic ? 10000 : 0);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  styles_->setCurrentIndex(best);

  // FillStyles silences the style list while rebuilding it, so the sample has to be refreshed here
  // explicitly.
  connect(faces_, &QComboBox::currentTextChanged, this, [this] {
    FillStyles();
    UpdateSample();
  });
  connect(styles_, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
  connect(sizes_, &QComboBox::currentTextChanged, this, [this] { UpdateSample(); });
  connect(underline_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
  connect(strikeOut_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
  connect(colourButton_, &QPushButton::clicked, this, [this] {
    const QColor chosen = PickColour(ColourOf(colour_), this);
    // A cancelled colour dialog returns an invalid colour, and the current one is then kept.
    if (chosen.isValid()) colour_ = ValueOf(chosen);
    UpdateSample();
  });
  UpdateSample();
}

// Rebuilds the style list for the current face. Each entry carries its weight and slant as a
// two-element list, which Choice and the constructor's preselection read back. Signals are blocked
// because clearing and refilling would otherwise call UpdateSample on a half-built list.
void CFontChooser::FillStyles() {
  const QSignalBlocker block(styles_);
  const QString previous = styles_->currentText();
  styles_->clear();
  // "@" marks the vertical form of a face. It is stripped so that the font database is asked for
  // the plain family name.
  QString family = faces_->currentText();
  if (family.startsWith('@')) family.remove(0, 1);
  // Every face offers the four usual styles; the face's own further weights follow.
  struct Style {
    const char* name;
    int weight;
    bool italic;
  };
  for (const Style& s : {Style{FontTexts::kRegular, 400, false}, Style{FontTexts::kItalic, 400, true},
                         Style{FontTexts::kBold, 700, false}, Style{FontTexts::kBoldItalic, 700, true}})
    styles_->addItem(UiText(FontTexts::kContext, s.name), QVariantList{s.weight, s.italic});
  for (const QString& style : QFontDatabase::styles(family)) {
    const int weight = QFontDatabase::weight(family, style) * 1;  // Qt 6 weights are 100-900
    const bool italic = QFontDatabase::italic(family, style);
    // Weights 400 and 700 are covered by the four fixed entries, so only others are added, such as
    // a light style of weight 300.
    if ((weight == 400 || weight == 700)) continue;
    styles_->addItem(style, QVariantList{weight, italic});
  }
  // The selected style is kept by name across a change of face. If the new face lacks it, the
  // first entry, regular, is taken.
  const int index = styles_->findText(previous);
  styles_->setCurrentIndex(index >= 0 ? index : 0);
}

// Builds the result from the controls as they stand, so it serves both the live sample and the
// final answer. Every input has a fallback, because the face and size boxes accept free text.
FontChoice CFontChooser::Choice() const {
  FontChoice choice;
  // Cuts the name to 31 UTF-16 units before converting it to UTF-8, so the stored string may be
  // longer than 31 bytes.
  choice.font.faceName = faces_->currentText().left(31).toStdString();
  bool ok = false;
  // Text that is no whole number, or is zero or negative, counts as 12 points, and sizes above
  // 1000 are capped. At 96 dpi, 12 points give -((1152 + 36) / 72) = -16, the height the
  // constructor shows as 12.
  int points = sizes_->currentText().toInt(&ok);
  if (!ok || points <= 0) points = 12;
  choice.font.height = HeightOf(std::min(points, 1000), dpi_);
  // With no style selected the list is empty; the size checks then give weight 400 without slant
  // instead of reading past its end.
  const QVariantList style = styles_->currentData().toList();
  choice.font.weight = style.size() == 2 ? style[0].toInt() : 400;
  choice.font.italic = style.size() == 2 && style[1].toBool();
  choice.font.underline = underline_->isChecked();
  choice.font.strikeOut = strikeOut_->isChecked();
  choice.colour = colour_;
  return choice;
}

void CFontChooser::UpdateSample() {
  // The sample is drawn by the overlay's own renderer, so that it looks as the text will: upright
  // columns for a vertical ("@") face, lines otherwise.
  FontChoice c = Choice();
  // Heights are negative, so the sign is flipped for the clamp and back again. A height of -200 is
  // drawn at -96. Only this local copy changes; Choice still reports the full size.
  c.font.height = -std::clamp(-c.font.height, 1, 96);
  CImageEx mask;
  RenderOverlayMask(mask, "Aa あア亜", c.font, 0, IsVerticalFace(c.font.faceName), 2);
  // Emptied first, so that a null mask leaves a blank sample and not the previous one.
  sampleImage_ = QImage();
  if (!mask.IsNull()) {
    const QColor colour = ColourOf(colour_);
    // The mask holds one coverage byte per pixel, which becomes the alpha of a single flat colour.
    // ARGB32 is not premultiplied, so red, green and blue go in unscaled.
    sampleImage_ = QImage(mask.GetWidth(), mask.GetHeight(), QImage::Format_ARGB32);
    for (int y = 0; y < mask.GetHeight(); ++y) {
      auto* out = reinterpret_cast<QRgb*>(sampleImage_.scanLine(y));
      const uint8_t* in = mask.Row(y);
      for (int x = 0; x < mask.GetWidth(); ++x) out[x] = qRgba(colour.red(), colour.green(), colour.blue(), in[x]);
    }
  }
  QPixmap pixmap = QPixmap::fromImage(sampleImage_);
  // The label's minimum size is a floor for the room, so the sample has space even before the
  // label is laid out: 280 by 140 less the margin leaves 272 by 132. A larger sample is shrunk in
  // proportion, and a smaller one is never enlarged.
  const QSize room = sample_->contentsRect().size().expandedTo(sample_->minimumSize()) - QSize(8, 8);
  if (!pixmap.isNull() && (pixmap.width() > room.width() || pixmap.height() > room.height()))
    pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  sample_->setPixmap(pixmap);
}

// Text dialog -------------------------------------------------------------------------------------

CTextDialog::CTextDialog(QWidget* parent, const TextValues& values, FontDesc& font)
    : QDialog(parent), values_(values), font_(font) {
  setWindowTitle(UiText(TextTexts::kContext, TextTexts::kTitle));
  // The default chooser. It is a public member, so a caller can replace it after construction, and
  // OnFontButton uses whatever is set when it runs.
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
    // Icons 163 to 165 follow the alignment values 0 to 2, left, centre and right.
    button->setIcon(QIcon(Q(ResourcePath(std::to_string(163 + i)))));
    button->setIconSize(QSize(24, 24));
    alignment_->addButton(button, i);
    alignLayout->addWidget(button);
    // Each click realigns the edit's text at once; the value itself is read from the button group
    // later, in Values.
    connect(button, &QToolButton::clicked, this, [this, i] { SetEditAlignment(i); });
  }
  alignment_->setExclusive(true);
  if (QAbstractButton* b = alignment_->button(std::clamp(values.alignment, 0, 2))) b->setChecked(true);
  left->addWidget(alignGroup);
  top->addLayout(left);
  auto* placeGroup = new QGroupBox(UiText(TextTexts::kContext, TextTexts::kPlaceGroup), this);
  auto* placeGrid = new QGridLayout(placeGroup);
  placement_ = new QButtonGroup(this);
  // The nine codes run clockwise from the top-left corner, 8 in the centre.
  const int cell[9][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {1, 1}};
  // The button id is the place code itself, while the table gives its row and column: code 3 sits
  // in row 1, column 2, the middle of the right edge.
  for (int code = 0; code < 9; ++code) {
    auto* radio = new QRadioButton(placeGroup);
    radio->setToolTip(UiText(TextTexts::kContext, TextTexts::kPlaces[code]));
    radio->setAccessibleName(radio->toolTip());
    placement_->addButton(radio, code);
    placeGrid->addWidget(radio, cell[code][0], cell[code][1]);
  }
  // A place out of range falls back to 0, the top-left corner. It is not clamped, since 9 would
  // then land on 8, the centre.
  if (QAbstractButton* b = placement_->button(values.place >= 0 && values.place <= 8 ? values.place : 0))
    b->setChecked(true);
  top->addWidget(placeGroup);
  layout->addLayout(top);

  // font_ refers to the caller's record, so that record is overwritten here, during construction,
  // with the font from the settings. It must outlive the dialog.
  font_ = FontDescFromSettings(values.face, values.size, values.style);
  fontButton_ = MakeFontButton(this, font_, [this] { OnFontButton(); });
  layout->addWidget(fontButton_);

  edit_ = new QTextEdit(this);
  edit_->setAccessibleName(UiText(TextTexts::kContext, TextTexts::kText));
  edit_->setAcceptRichText(false);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The stored text uses CR LF line ends and the edit works with LF alone. Values converts back.
  edit_->setPlainText(Q(values.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // Has to follow the creation of edit_, which it uses, and takes the same clamped value as the
  // checked button.
  SetEditAlignment(std::clamp(values.alignment, 0, 2));
  layout->addWidget(edit_);
  layout->addWidget(CaptionHint(this));
  AddOkCancel(this, layout);
  // An explicit resize marks the dialog as sized, so FitToScreen starts from this size and not
  // from the size hint.
  resize(316, 398);
}

// Sets the alignment as the document's default text option, so it applies to all paragraphs and
// leaves the text itself unchanged. Values other than 1 and 2 mean left.
void CTextDialog::SetEditAlignment(int alignment) {
  const Qt::Alignment align = alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
  QTextOption option = edit_->document()->defaultTextOption();
  option.setAlignment(align);
  edit_->document()->setDefaultTextOption(option);
  edit_->viewport()->update();
}

// Takes the controls' current state into values_ first, then lets the chooser replace the font
// fields. After a cancelled chooser the font fields are as before.
void CTextDialog::OnFontButton() {
  values_ = Values();
  RunFontButton(chooseFont, font_, values_.face, values_.size, values_.style, values_.colour, fontButton_);
}

// Starts from values_ because face, size, style and colour have no control of their own here; they
// change only through OnFontButton. The rest is read from the controls.
TextValues CTextDialog::Values() const {
  TextValues v = values_;
  v.show = show_->isChecked();
  // checkedId is -1 when no button is checked, which is stored as 0.
  v.alignment = std::max(0, alignment_->checkedId());
  v.place = std::max(0, placement_->checkedId());
  v.text = edit_->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
  return v;
}

// Memo dialog -------------------------------------------------------------------------------------

CMemoDialog::CMemoDialog(QWidget* parent, const MemoValues& values, FontDesc& font)
    : QDialog(parent), values_(values), font_(font) {
  setWindowTitle(QStringLiteral(" "));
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
  // The button ids 0 to 2 are the position values that Values reads back.
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(placeGroup);
    radio->setToolTip(UiText(MemoTexts::kContext, MemoTexts::kPlaces[i]));
    radio->setAccessibleName(radio->toolTip());
    position_->addButton(radio, i);
    placeLayout->addWidget(radio);
  }
  if (QAbstractButton* b = position_->button(std::clamp(values.position, 0, 2))) b->setChecked(true);
  top->addWidget(placeGroup);
  layout->addLayout(top);
  // As in the text dialog, the caller's record is rebuilt from the settings already during
  // construction.
  font_ = FontDescFromSettings(values.face, values.size, values.style);
  fontButton_ = MakeFontButton(this, font_, [this] { OnFontButton(); });
  layout->addWidget(fontButton_);
  // A single-line edit, so the memo needs no conversion of line ends.
  edit_ = new QLineEdit(Q(values.text), this);
  edit_->setAccessibleName(UiText(MemoTexts::kContext, MemoTexts::kMemo));
  layout->addWidget(edit_);
  layout->addWidget(CaptionHint(this));
  AddOkCancel(this, layout);
  resize(278, 227);
}

// Works as in the text dialog: the controls are captured first, then only the font fields may
// change.
void CMemoDialog::OnFontButton() {
  values_ = Values();
  RunFontButton(chooseFont, font_, values_.face, values_.size, values_.style, values_.colour, fontButton_);
}

// Face, size, style and colour come along in the copy of values_; the other fields are read from
// the controls.
MemoValues CMemoDialog::Values() const {
  MemoValues v = values_;
  v.show = show_->isChecked();
  v.fill = fill_->isChecked();
  v.position = std::max(0, position_->checkedId());
  v.text = edit_->text().toStdString();
  return v;
}

// The dialog writes to the font record as soon as it is built, so it gets a copy. The caller's
// font is replaced only after OK, and a cancel leaves it as it was.
std::optional<TextValues> RunTextDialog(QWidget* parent, const TextValues& values, FontDesc& font) {
  FontDesc working = font;
  CTextDialog dialog(parent, values, working);
  FitToScreen(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  font = working;
  return dialog.Values();
}

// The same copy and commit as RunTextDialog, so the returned values and the font record change
// together or not at all.
std::optional<MemoValues> RunMemoDialog(QWidget* parent, const MemoValues& values, FontDesc& font) {
  FontDesc working = font;
  CMemoDialog dialog(parent, values, working);
  FitToScreen(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  font = working;
  return dialog.Values();
}
