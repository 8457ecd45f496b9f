// The environment settings dialog: frame size, crop or fit, background colour and its uses, and the
// looks' rendering (specified, vivid or artist).
#pragma once

#include <QDialog>
#include <functional>

#include "app/core/widget_ops.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QVBoxLayout;

class CConfigDialog : public QDialog {
  Q_OBJECT
 public:
  CConfigDialog(QWidget* parent, const ConfigValues& values);
  // Reads the controls; the drop-down's selection becomes the size selection.
  ConfigValues Values() const;
  QComboBox* SizeList() const { return sizes_; }
  QLabel* Swatch() const { return swatch_; }
  QSpinBox* OwnWidth() const { return ownWidth_; }
  QSpinBox* OwnHeight() const { return ownHeight_; }
  QComboBox* LanguageList() const { return language_; }
  QComboBox* PanelList() const { return panel_; }
  QComboBox* DitherList() const { return dither_; }
  // The panel file chooser; returns the chosen path or "" when cancelled. Tests replace it.
  std::function<std::string()> choosePanelFile;
  // The colour chooser; returns the chosen colour value or -1 when cancelled. Tests replace it.
  std::function<int(int colour)> chooseColour;
  void OnSwatchClicked();

 private:
  void PaintSwatch();
  // The e-paper panel and its layout, one row under the other options.
  void AddPanelRow(QVBoxLayout* layout);

  ConfigValues values_;
  QComboBox* sizes_ = nullptr;
  QButtonGroup* fit_ = nullptr;
  QLabel* swatch_ = nullptr;
  QCheckBox* display_ = nullptr;
  QButtonGroup* margin_ = nullptr;   // 0 colour, 1 transparent, 2 blurred picture
  QSpinBox* blurStrength_ = nullptr;
  QButtonGroup* placement_ = nullptr;  // 0 centre, 1 subject
  QComboBox* rendering_ = nullptr;
  QSpinBox* ownWidth_ = nullptr;
  QSpinBox* ownHeight_ = nullptr;
  QCheckBox* keepGps_ = nullptr;
  QCheckBox* dateAsMtime_ = nullptr;
  QComboBox* language_ = nullptr;
  QComboBox* panel_ = nullptr;   // none, the presets, a chosen file, "from a file..."
  QComboBox* dither_ = nullptr;
  int panelIndex_ = 0;           // the entry before "from a file..." was picked
};
