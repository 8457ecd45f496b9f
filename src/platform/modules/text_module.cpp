// vellora-text.so: measuring and drawing texts (text_draw.cpp), so that Qt Gui, the fonts and ICU
// are loaded only by a program that draws one.
#include "platform/modules/text_module.h"

extern "C" __attribute__((visibility("default"))) const TextModule* vellora_text_module() {
  static const TextModule table{kTextModuleVersion, MeasureTextBlock, DrawTextBlock, EnsureGuiApplication,
                                InstalledFamilyFor, InstallFontSubstitutions};
  return &table;
}
