// The font chooser of the text and memo dialogs.
#include "app/font_chooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "app/app_texts.h"
#include "app/dialogs.h"
#include "app/qt_convert.h"
#include "image/image_ex.h"

namespace {

// Lets the user pick a face, style, size, effects and colour, and draws a sample of the current
// choice. RunFontChooser runs the dialog modally and reads the result through Choice, which turns
// the widgets' state into a FontChoice; the sample is drawn from the same Choice, so both follow
// one set of rules. Sizes are shown in points but stored as negative pixel heights, converted with
// the dpi given at construction. A change of face refills the styles before the sample is redrawn.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Points from a character height in pixels, as the button shows them.
int PointsOf(int height, int dpi) { return ((dpi >> 1) - height * 72) / dpi; }
// Character height in pixels (negative) from points, rounded.
int HeightOf(int points, int dpi) { return -((points * dpi + 36) / 72); }

// The faces offered: the program's default faces and their vertical forms, then the installed ones.
QStringList FaceNames() {
  QStringList faces = {QString::fromUtf8("ＭＳ 明朝"), QString::fromUtf8("ＭＳ Ｐ明朝"),
                       QString::fromUtf8("ＭＳ ゴシック"), QString::fromUtf8("ＭＳ Ｐゴシック")};
  // The loop below appends to faces, so it walks a copy; appending to the list being iterated
  // would invalidate its iterators.
  const QStringList base = faces;
  for (const QString& f : base) faces << QStringLiteral("@") + f;
  // Families for Japanese come ahead of the rest, and the contains checks keep the second pass
  // from listing them again.
  for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese))
    if (!faces.contains(family)) faces << family;
  for (const QString& family : QFontDatabase::families())
    if (!faces.contains(family)) faces << family;
  return faces;
}

}  // namespace

// Accepts a null widget, which means the primary screen; with no screen or a non-positive reading
// the result is 96, so callers can divide by it.
int ScreenDpi(QWidget* widget) {
  const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
  return dpi > 0 ? dpi : 96;
}

std::optional<FontChoice> RunFontChooser(QWidget* parent, const FontDesc& font, int colour) {
  CFontChooser chooser(parent, font, colour, ScreenDpi(parent));
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.Choice();
}

CFontChooser::CFontChooser(QWidget* parent, const FontDesc& font, int colour, int dpi)
    : QDialog(parent), dpi_(dpi), colour_(colour) {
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
  // An empty face name is not inserted; the index then stays -1 and is raised to 0, the first face
  // offered.
  if (faceIndex < 0 && !font.faceName.empty()) {
    faces_->insertItem(0, Q(font.faceName));
    faceIndex = 0;
  }
  faces_->setCurrentIndex(std::max(0, faceIndex));
  styles_ = new QComboBox(this);
  sizes_ = new QComboBox(this);
  sizes_->setEditable(true);
  for (int pt : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) sizes_->addItem(QString::number(pt));
  // The text is set rather than an index, so a size missing from the list still shows. A height of
  // -16 at 96 dpi gives (48 + 1152) / 96 = 12 points, and HeightOf turns 12 back into -16.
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

  // Needs faces_ already set, and must come before the search below, which reads the weight and
  // slant stored with each style.
  FillStyles();
  // Preselect the style nearest the record's weight and slant.
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < styles_->count(); ++i) {
    const QVariantList v = styles_->itemData(i).toList();
    // A wrong slant costs 10000, far more than ordinary weight differences, so slant decides
    // first. For weight 600 italic, Bold Italic scores 100, Italic 200 and Bold 10100. On a tie
    // the earlier entry stays.
    const int distance = std::abs(v[0].toInt() - font.weight) + (v[1].toBool() != font.italic ? 10000 : 0);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  styles_->setCurrentIndex(best);

  // The signals are connected only after the initial values are set, so filling the widgets draws
  // nothing; the call at the end draws the first sample.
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
    // A cancelled colour dialog returns an invalid colour, and the earlier colour stays.
    if (chosen.isValid()) colour_ = ValueOf(chosen);
    UpdateSample();
  });
  UpdateSample();
}

void CFontChooser::FillStyles() {
  // Clearing and refilling would emit currentIndexChanged and redraw the sample from a half-filled
  // list; callers therefore update the sample themselves.
  const QSignalBlocker block(styles_);
  const QString previous = styles_->currentText();
  styles_->clear();
  QString family = faces_->currentText();
  // The "@" marks the vertical form of a face; without it the name matches the family in the font
  // database, so both forms get the same styles.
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
    // Weights 400 and 700 are already covered by the four entries above, so a Light of weight 300
    // is added but the face's own Bold is not.
    if ((weight == 400 || weight == 700)) continue;
    styles_->addItem(style, QVariantList{weight, italic});
  }
  // The selection is kept by its text across a change of face; a style the new face lacks falls
  // back to the first entry, Regular.
  const int index = styles_->findText(previous);
  styles_->setCurrentIndex(index >= 0 ? index : 0);
}

FontChoice CFontChooser::Choice() const {
  FontChoice choice;
  // At most 31 UTF-16 units of the name are kept, whether it was typed or picked.
  choice.font.faceName = faces_->currentText().left(31).toStdString();
  bool ok = false;
  int points = sizes_->currentText().toInt(&ok);
  // The size field is editable: text that is no whole number, such as "10.5", and values of zero
  // or below count as 12 points. The cap of 1000 below also keeps the multiplication in HeightOf
  // small.
  if (!ok || points <= 0) points = 12;
  choice.font.height = HeightOf(std::min(points, 1000), dpi_);
  const QVariantList style = styles_->currentData().toList();
  // With no current style the data is an empty list, and the result is weight 400, upright.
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
  // Only this copy is limited, to 1 to 96 pixels; the returned choice keeps its size. At 96 dpi,
  // 72 points is just -96, so larger sizes give the same sample.
  c.font.height = -std::clamp(-c.font.height, 1, 96);
  CImageEx mask;
  RenderOverlayMask(mask, "Aa あア亜", c.font, 0, IsVerticalFace(c.font.faceName), 2);
  // Cleared first, so that a null mask leaves an empty sample instead of the previous one.
  sampleImage_ = QImage();
  if (!mask.IsNull()) {
    const QColor colour = ColourOf(colour_);
    sampleImage_ = QImage(mask.GetWidth(), mask.GetHeight(), QImage::Format_ARGB32);
    for (int y = 0; y < mask.GetHeight(); ++y) {
      auto* out = reinterpret_cast<QRgb*>(sampleImage_.scanLine(y));
      const uint8_t* in = mask.Row(y);
      // The mask's byte for each pixel becomes the alpha, while the colour is the same everywhere.
      for (int x = 0; x < mask.GetWidth(); ++x) out[x] = qRgba(colour.red(), colour.green(), colour.blue(), in[x]);
    }
  }
  QPixmap pixmap = QPixmap::fromImage(sampleImage_);
  // The room is never taken as less than the label's minimum size, so at least 272 by 132 pixels
  // remain after the margin, even before the dialog is laid out.
  const QSize room = sample_->contentsRect().size().expandedTo(sample_->minimumSize()) - QSize(8, 8);
  // The sample is only ever shrunk, in proportion, and only in the pixmap; sampleImage_ keeps the
  // size it was drawn at.
  if (!pixmap.isNull() && (pixmap.width() > room.width() || pixmap.height() > room.height()))
    pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  sample_->setPixmap(pixmap);
}
