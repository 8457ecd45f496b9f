// The text drawing of text_draw.h as the programs call it: handed on to the module vellora-text.so,
// loaded by the first call. Without the module no text system can be had: nothing is measured or
// drawn, as when Qt cannot make an application object.
#include "platform/text_draw.h"

#include "platform/modules/text_module.h"
#include "platform/run_modules.h"

namespace {

const TextModule* Module() {
  static const TextModule* const table = [] {
    const auto entry = reinterpret_cast<VelloraTextModuleFn>(
        ModuleSymbol(VELLORA_TEXT_MODULE_FILE, VELLORA_TEXT_MODULE_ENTRY, nullptr));
    const TextModule* t = entry ? entry() : nullptr;
    return t && t->version == kTextModuleVersion ? t : nullptr;
  }();
  return table;
}

}  // namespace

bool MeasureTextBlock(const std::string& text, const TextFont& font, TextExtent& extent) {
  extent = TextExtent{};
  return Module() && Module()->measure(text, font, extent);
}

bool DrawTextBlock(PixelBlock& target, int left, int top, int width, const std::string& text, const TextFont& font,
                   int alignment) {
  return Module() && Module()->draw(target, left, top, width, text, font, alignment);
}

bool EnsureGuiApplication() { return Module() && Module()->ensureApplication(); }

std::string InstalledFamilyFor(const std::string& face) {
  return Module() ? Module()->installedFamilyFor(face) : std::string();
}

void InstallFontSubstitutions() {
  if (Module()) Module()->installSubstitutions();
}
