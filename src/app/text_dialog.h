// The text and memo dialogs.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>

#include "app/core/widget_ops.h"
#include "app/font_chooser.h"
#include "overlay/overlay.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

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
