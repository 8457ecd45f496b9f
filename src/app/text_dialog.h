// The text and memo dialogs and the font chooser they open.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>

#include "app/core/widget_ops.h"
#include "overlay/overlay.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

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

// Takes a font chooser result into the record and the members: face, height, colour and the style
// bits (bold when the weight exceeds 500, italic, underline, strike-out).
void TakeFontChoice(const FontChoice& choice, FontDesc& font, std::string& face, int& size, int& style,
                    int& colour);

class CTextDialog : public QDialog {
  Q_OBJECT
 public:
  CTextDialog(QWidget* parent, const TextValues& values, FontDesc& font);
  TextValues Values() const;
  QPushButton* FontButton() const { return fontButton_; }
  QTextEdit* Edit() const { return edit_; }
  QButtonGroup* Placement() const { return placement_; }
  QButtonGroup* Alignment() const { return alignment_; }
  // The font chooser; tests replace it. Returns nullopt when cancelled.
  std::function<std::optional<FontChoice>(const FontDesc&, int colour)> chooseFont;
  void OnFontButton();

 private:
  void SetEditAlignment(int alignment);

  TextValues values_;
  FontDesc& font_;
  QCheckBox* show_ = nullptr;
  QButtonGroup* alignment_ = nullptr;
  QButtonGroup* placement_ = nullptr;
  QPushButton* fontButton_ = nullptr;
  QTextEdit* edit_ = nullptr;
};

class CMemoDialog : public QDialog {
  Q_OBJECT
 public:
  CMemoDialog(QWidget* parent, const MemoValues& values, FontDesc& font);
  MemoValues Values() const;
  QPushButton* FontButton() const { return fontButton_; }
  QLineEdit* Edit() const { return edit_; }
  std::function<std::optional<FontChoice>(const FontDesc&, int colour)> chooseFont;
  void OnFontButton();

 private:
  MemoValues values_;
  FontDesc& font_;
  QCheckBox* show_ = nullptr;
  QCheckBox* fill_ = nullptr;
  QButtonGroup* position_ = nullptr;
  QPushButton* fontButton_ = nullptr;
  QLineEdit* edit_ = nullptr;
};
