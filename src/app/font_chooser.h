// The font chooser of the text and memo dialogs.
#pragma once

#include <QDialog>
#include <QImage>
#include <optional>

#include "overlay/overlay.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// What the font chooser returns.
struct FontChoice {
  FontDesc font;
  int colour = 0;  // 0x00BBGGRR
};

// Our font chooser: face, style (the face's own weights and slants), size, underline, strike-out,
// colour and a sample line.
class CFontChooser : public QDialog {
  Q_OBJECT
 public:
  CFontChooser(QWidget* parent, const FontDesc& font, int colour, int dpi);
  FontChoice Choice() const;
  QComboBox* Faces() const { return faces_; }
  QComboBox* Styles() const { return styles_; }
  QComboBox* Sizes() const { return sizes_; }
  // The sample as drawn, before it is fitted to its box.
  const QImage& Sample() const { return sampleImage_; }

 private:
  void FillStyles();
  void UpdateSample();

  int dpi_;
  int colour_;
  QComboBox* faces_ = nullptr;
  QComboBox* styles_ = nullptr;
  QComboBox* sizes_ = nullptr;
  QCheckBox* underline_ = nullptr;
  QCheckBox* strikeOut_ = nullptr;
  QPushButton* colourButton_ = nullptr;
  QLabel* sample_ = nullptr;
  QImage sampleImage_;
};

// Vertical resolution of the screen in dots per inch.
int ScreenDpi(QWidget* widget);

// Runs the font chooser over parent; nullopt when cancelled.
std::optional<FontChoice> RunFontChooser(QWidget* parent, const FontDesc& font, int colour);
