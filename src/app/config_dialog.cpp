// The environment settings dialog.
#include "app/config_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/app_texts.h"
#include "output/panel.h"
#include "output/settings.h"
#include "app/dialogs.h"
#include "app/qt_convert.h"

namespace {

// The swatch: a text of blanks whose background shows the colour; a click opens the chooser.
class SwatchLabel : public QLabel {
 public:
  std::function<void()> clicked;
  using QLabel::QLabel;

 protected:
  // The event is not inspected, so the release of any mouse button counts as a click.
  void mouseReleaseEvent(QMouseEvent*) override {
    if (clicked) clicked();
  }
};

}  // namespace

// Builds the controls from top to bottom and fills each one from the given values. The dialog
// works on its own copy in values_; the caller's values stay as they are, and Values() later reads
// the result from the controls. The widgets belong to their Qt parents, so nothing is deleted by
// hand.
CConfigDialog::CConfigDialog(QWidget* parent, const ConfigValues& values) : QDialog(parent), values_(values) {
  setWindowTitle(UiText(ConfigTexts::kContext, ConfigTexts::kTitle));
  chooseColour = [this](int colour) {
    const QColor chosen = PickColour(ColourOf(colour), this);
    // A cancelled chooser gives an invalid QColor; it becomes -1, which OnSwatchClicked() takes as
    // no change.
    return chosen.isValid() ? ValueOf(chosen) : -1;
  };
  auto* layout = new QVBoxLayout(this);

  auto* sizeGroup = new QGroupBox(UiText(ConfigTexts::kContext, ConfigTexts::kSizeGroup), this);
  auto* sizeLayout = new QVBoxLayout(sizeGroup);
  auto* sizeRow = new QHBoxLayout;
  sizes_ = new QComboBox(sizeGroup);
  // The entries go in by offered size number, so the list index is the size selection itself, and
  // the entry added after the loop gets index kOfferedFrameSizeCount.
  for (int i = 0; i < kOfferedFrameSizeCount; ++i) {
    const FrameSize size = OfferedFrameSize(i);
    char text[32];
    // Even two ints of 11 characters fit: 1 + 11 + 3 + 11 and the closing null make 27 of the 32
    // bytes.
    std::snprintf(text, sizeof text, " %4d x %4d", size.Width, size.Height);
    sizes_->addItem(QString::fromLatin1(text));
  }
  sizes_->addItem(UiText(ConfigTexts::kContext, ConfigTexts::kOwnSize));
  sizes_->setCurrentIndex(values.sizeSelection);
  sizeRow->addWidget(sizes_);
  sizeRow->addWidget(new QLabel(UiText(ConfigTexts::kContext, ConfigTexts::kPixels), sizeGroup));
  sizeRow->addStretch();
  sizeLayout->addLayout(sizeRow);
  // The own size: width and height fields, used while the list's last entry is selected.
  auto* ownRow = new QHBoxLayout;
  const auto makeSide = [&](int value) {
    auto* box = new QSpinBox(sizeGroup);
    box->setRange(kMinFrameSide, kMaxFrameSide);
    // A stored side outside the limits is pulled to the nearer one, and Values() then returns that
    // limit.
    box->setValue(std::clamp(value, kMinFrameSide, kMaxFrameSide));
    return box;
  };
  ownWidth_ = makeSide(values.customWidth);
  ownHeight_ = makeSide(values.customHeight);
  ownRow->addWidget(ownWidth_);
  ownRow->addWidget(new QLabel(QStringLiteral("x"), sizeGroup));
  ownRow->addWidget(ownHeight_);
  ownRow->addStretch();
  sizeLayout->addLayout(ownRow);
  const auto followSelection = [this] {
    const bool own = sizes_->currentIndex() == kOfferedFrameSizeCount;
    ownWidth_->setEnabled(own);
    ownHeight_->setEnabled(own);
  };
  connect(sizes_, &QComboBox::currentIndexChanged, this, followSelection);
  // The index was set before the signal was connected, so the fields' first state needs this
  // direct call.
  followSelection();
  fit_ = new QButtonGroup(this);
  const char* fitTexts[] = {ConfigTexts::kFitCrop, ConfigTexts::kFitPad};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(UiText(ConfigTexts::kContext, fitTexts[i]), sizeGroup);
    fit_->addButton(radio, i);
    sizeLayout->addWidget(radio);
  }
  // Any fit choice other than 0 selects the second button, and Values() hands it back as 1.
  if (QAbstractButton* b = fit_->button(values.fitChoice == 0 ? 0 : 1)) b->setChecked(true);
  // Where the crop window sits: the centre, or the faces and detail of the picture.
  auto* placementRow = new QHBoxLayout;
  auto* placementLabel = new QLabel(UiText(ConfigTexts::kContext, ConfigTexts::kPlacement), sizeGroup);
  placementRow->addWidget(placementLabel);
  // These radio buttons share their parent with the fit buttons. Qt makes radio buttons of one
  // parent exclude each other unless they are in a button group, so without the two groups
  // choosing a placement would clear the fit choice.
  placement_ = new QButtonGroup(this);
  const char* placementTexts[] = {ConfigTexts::kPlaceCentre, ConfigTexts::kPlaceSubject};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(UiText(ConfigTexts::kContext, placementTexts[i]), sizeGroup);
    placement_->addButton(radio, i);
    placementRow->addWidget(radio);
  }
  placementRow->addStretch();
  placement_->button(values.subjectCrop ? 1 : 0)->setChecked(true);
  sizeLayout->addLayout(placementRow);
  // The crop window's place means nothing while the whole picture is fitted.
  const auto followFit = [this, placementLabel] {
    // Only the enabled state changes here. The checked placement stays, so Values() still reports
    // it while the whole picture is fitted, and it applies again on return to cropping.
    const bool cropping = fit_->checkedId() == 0;
    placementLabel->setEnabled(cropping);
    for (QAbstractButton* b : placement_->buttons()) b->setEnabled(cropping);
  };
  connect(fit_, &QButtonGroup::idToggled, this, followFit);
  followFit();
  layout->addWidget(sizeGroup);

  auto* colourGroup = new QGroupBox(UiText(ConfigTexts::kContext, ConfigTexts::kColourGroup), this);
  auto* colourLayout = new QVBoxLayout(colourGroup);
  auto* swatch = new SwatchLabel(QString(18, QLatin1Char(' ')), colourGroup);
  swatch->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // PaintSwatch() sets the colour as the palette's window colour; a child widget paints that
  // background itself only with this switched on.
  swatch->setAutoFillBackground(true);
  swatch->setCursor(Qt::PointingHandCursor);
  swatch->clicked = [this] { OnSwatchClicked(); };
  swatch->setToolTip(UiText(ConfigTexts::kContext, ConfigTexts::kSwatch));
  swatch->setAccessibleName(swatch->toolTip());
  swatch_ = swatch;
  colourLayout->addWidget(swatch_);
  display_ = new QCheckBox(UiText(ConfigTexts::kContext, ConfigTexts::kDisplayColour), colourGroup);
  display_->setChecked(values.display);
  colourLayout->addWidget(display_);
  // The margins and transparent parts: the colour, transparency (TIFF and PNG) or the picture
  // itself blurred (fit mode).
  auto* marginRow = new QHBoxLayout;
  marginRow->addWidget(new QLabel(UiText(ConfigTexts::kContext, ConfigTexts::kMargin), colourGroup));
  margin_ = new QButtonGroup(this);
  const char* marginTexts[] = {ConfigTexts::kMarginColour, ConfigTexts::kMarginTransparent, ConfigTexts::kMarginBlur};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(UiText(ConfigTexts::kContext, marginTexts[i]), colourGroup);
    margin_->addButton(radio, i);
    marginRow->addWidget(radio);
  }
  // Blur wins if the values have both blur and transparent set. The button ids carry the meaning
  // that Values() reads back: 0 sets neither flag, 1 transparent, 2 blur, so at most one of them
  // comes out true.
  margin_->button(values.blur ? 2 : values.transparent ? 1 : 0)->setChecked(true);
  blurStrength_ = new QSpinBox(colourGroup);
  blurStrength_->setRange(1, 100);
  blurStrength_->setValue(std::clamp(values.blurStrength, 1, 100));
  marginRow->addWidget(new QLabel(UiText(ConfigTexts::kContext, ConfigTexts::kStrength), colourGroup));
  marginRow->addWidget(blurStrength_);
  marginRow->addStretch();
  const auto followMargin = [this] { blurStrength_->setEnabled(margin_->checkedId() == 2); };
  connect(margin_, &QButtonGroup::idClicked, this, followMargin);
  // The signal reports clicks only, so the strength field's first state is set by hand.
  followMargin();
  colourLayout->addLayout(marginRow);
  layout->addWidget(colourGroup);

  auto* renderingRow = new QHBoxLayout;
  auto* renderingLabel = new QLabel(UiText(ConfigTexts::kContext, ConfigTexts::kRendering), this);
  rendering_ = new QComboBox(this);
  for (const char* name : ConfigTexts::kRenderingNames) rendering_->addItem(UiText(ConfigTexts::kContext, name));
  rendering_->setCurrentIndex(std::clamp(values.rendering, 0, 2));
  renderingLabel->setBuddy(rendering_);
  renderingRow->addWidget(renderingLabel);
  renderingRow->addWidget(rendering_);
  renderingRow->addStretch();
  layout->addLayout(renderingRow);
  keepGps_ = new QCheckBox(UiText(ConfigTexts::kContext, ConfigTexts::kKeepGps), this);
  keepGps_->setChecked(values.keepGps);
  layout->addWidget(keepGps_);
  dateAsMtime_ = new QCheckBox(UiText(ConfigTexts::kContext, ConfigTexts::kDateAsMtime), this);
  dateAsMtime_->setChecked(values.dateAsMtime);
  layout->addWidget(dateAsMtime_);
  auto* languageRow = new QHBoxLayout;
  auto* languageLabel = new QLabel(UiText(ConfigTexts::kContext, ConfigTexts::kLanguage), this);
  language_ = new QComboBox(this);
  language_->addItem(UiText(ConfigTexts::kContext, ConfigTexts::kFollowLocale), QString());
  language_->addItem(QString::fromUtf8(ConfigTexts::kJapanese), QStringLiteral("ja"));
  language_->addItem(QStringLiteral("English"), QStringLiteral("en"));
  // findData() gives -1 for a language that is not in the list; max() turns that into 0, the entry
  // that follows the locale.
  language_->setCurrentIndex(std::max(0, language_->findData(QString::fromStdString(values.language))));
  languageLabel->setBuddy(language_);
  languageRow->addWidget(languageLabel);
  languageRow->addWidget(language_);
  languageRow->addStretch();
  layout->addLayout(languageRow);

  AddPanelRow(layout);

  AddOkCancel(this, layout);
  PaintSwatch();
}

// Fills the panel list in a fixed order that the handler below relies on: no panel at index 0,
// then the presets, then a panel file if one is set, and the entry that asks for a file last.
// Reads values_, which the constructor has set before the call.
void CConfigDialog::AddPanelRow(QVBoxLayout* layout) {
  choosePanelFile = [this] {
    return QFileDialog::getOpenFileName(this, UiText(ConfigTexts::kContext, ConfigTexts::kPanelFile), QString(),
                                        UiText(ConfigTexts::kContext, ConfigTexts::kPanelFiles))
        .toStdString();
  };
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(UiText(ConfigTexts::kContext, ConfigTexts::kPanel), this);
  panel_ = new QComboBox(this);
  panel_->addItem(UiText(ConfigTexts::kContext, ConfigTexts::kPanelNone), QString());
  for (const PanelPreset& p : PanelPresets()) panel_->addItem(QString::fromStdString(p.name), QString::fromStdString(p.name));
  // A panel file shows as its name, its path in the item's data.
  const QString current = QString::fromStdString(values_.panel);
  // A panel value that matches no preset name is taken as the path of a file and gets an entry of
  // its own, so that it can be selected and survives an unchanged OK.
  if (!current.isEmpty() && panel_->findData(current) < 0) panel_->addItem(QFileInfo(current).fileName(), current);
  panel_->addItem(UiText(ConfigTexts::kContext, ConfigTexts::kPanelFile));
  panel_->setCurrentIndex(std::max(0, panel_->findData(current)));
  panelIndex_ = panel_->currentIndex();
  label->setBuddy(panel_);
  dither_ = new QComboBox(this);
  // The list index is stored as panelDither, so the order of the names is part of the saved value.
  // A null entry stands for the name that is translated.
  const char* ditherTexts[kDitherKernelCount] = {"Floyd-Steinberg", "Atkinson", "Jarvis-Judice-Ninke", "Stucki", nullptr};
  for (int i = 0; i < kDitherKernelCount; ++i)
    dither_->addItem(ditherTexts[i] ? QString::fromLatin1(ditherTexts[i])
                                    : UiText(ConfigTexts::kContext, ConfigTexts::kBlueNoise));
  dither_->setCurrentIndex(std::clamp(values_.panelDither, 0, kDitherKernelCount - 1));
  auto* ditherLabel = new QLabel(UiText(ConfigTexts::kContext, ConfigTexts::kDither), this);
  ditherLabel->setBuddy(dither_);
  // Captured by value, as the label pointer and this lambda's copy in the handler are used long
  // after the function has returned.
  const auto followPanel = [this, ditherLabel] {
    const bool on = panel_->currentIndex() > 0;
    ditherLabel->setEnabled(on);
    dither_->setEnabled(on);
  };
  // The last entry asks for a file; a file that is no panel is refused with its line.
  connect(panel_, &QComboBox::activated, this, [this, followPanel](int index) {
    // The activated signal comes from the user's choice and not from setCurrentIndex(), so the
    // index can be changed in here without calling the handler again.
    if (index == panel_->count() - 1) {
      const std::string path = choosePanelFile();
      PanelPreset preset;
      std::string error;
      if (path.empty()) {
        // Back to the entry that was selected before, so the asking entry, which has no data for
        // Values() to read, does not stay selected.
        panel_->setCurrentIndex(panelIndex_);
      } else if (!ReadPanelFile(path, preset, error)) {
        QMessageBox::warning(this, QStringLiteral("Vellora"),
                             UiText(ConfigTexts::kContext, ConfigTexts::kPanelUnreadable) + QStringLiteral("\n") +
                                 QString::fromStdString(error));
        panel_->setCurrentIndex(panelIndex_);
      } else {
        const QString chosen = QString::fromStdString(path);
        // A file that already has an entry is selected again instead of being listed twice.
        int at = panel_->findData(chosen);
        if (at < 0) {
          panel_->insertItem(panel_->count() - 1, QFileInfo(chosen).fileName(), chosen);
          // The new entry stands just before the asking one. With 4 entries it is inserted at
          // index 3, the count becomes 5, and 5 - 2 gives 3.
          at = panel_->count() - 2;
        }
        panel_->setCurrentIndex(at);
      }
    }
    // Every outcome ends here, so panelIndex_ holds the settled entry and is the one to return to
    // next time.
    panelIndex_ = panel_->currentIndex();
    followPanel();
  });
  followPanel();
  row->addWidget(label);
  row->addWidget(panel_);
  row->addWidget(ditherLabel);
  row->addWidget(dither_);
  row->addStretch();
  layout->addLayout(row);
}

void CConfigDialog::PaintSwatch() {
  QPalette palette = swatch_->palette();
  palette.setColor(QPalette::Window, ColourOf(values_.colour));
  swatch_->setPalette(palette);
  swatch_->update();
}

// The colour has no control that holds it: it is kept in values_ and the swatch only shows it, so
// each change must be followed by PaintSwatch().
void CConfigDialog::OnSwatchClicked() {
  const int chosen = chooseColour(values_.colour);
  if (chosen < 0) return;
  values_.colour = chosen;
  PaintSwatch();
}

ConfigValues CConfigDialog::Values() const {
  // Starting from values_ brings in the chosen colour and leaves fields without a control as they
  // were given.
  ConfigValues v = values_;
  v.sizeSelection = sizes_->currentIndex();
  // The fields are read even while disabled, so an own size is kept when an offered size is
  // selected.
  v.customWidth = ownWidth_->value();
  v.customHeight = ownHeight_->value();
  v.fitChoice = fit_->checkedId() == 0 ? 0 : 1;
  v.display = display_->isChecked();
  v.transparent = margin_->checkedId() == 1;
  v.blur = margin_->checkedId() == 2;
  v.blurStrength = blurStrength_->value();
  v.subjectCrop = placement_->checkedId() == 1;
  v.rendering = rendering_->currentIndex();
  v.keepGps = keepGps_->isChecked();
  v.dateAsMtime = dateAsMtime_->isChecked();
  v.language = language_->currentData().toString().toStdString();
  // The item's data, not its text, is the value: a preset's name or a file's full path, where the
  // list shows only the file name.
  v.panel = panel_->currentData().toString().toStdString();
  v.panelDither = dither_->currentIndex();
  return v;
}

std::optional<ConfigValues> RunConfigDialog(QWidget* parent, const ConfigValues& values) {
  CConfigDialog dialog(parent, values);
  FitToScreen(dialog);
  // Anything but OK drops the dialog's copy, and nullopt tells the caller that nothing is to
  // change.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Values();
}
