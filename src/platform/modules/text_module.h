// The table of the text drawing module vellora-text.so (text_draw.cpp with Qt Gui, its fonts and
// ICU), which the programs load when they first measure or draw a text; platform/text_draw.h is
// its interface, text_calls.cpp hands the calls on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text_draw.h"

// Changes whenever the table or the types it passes change.
constexpr uint32_t kTextModuleVersion = 1;

struct TextModule {
  uint32_t version;
  bool (*measure)(const std::string& text, const TextFont& font, TextExtent& extent);
  bool (*draw)(PixelBlock& target, int left, int top, int width, const std::string& text, const TextFont& font,
               int alignment);
  bool (*ensureApplication)();
  std::string (*installedFamilyFor)(const std::string& face);
  void (*installSubstitutions)();
};

#define VELLORA_TEXT_MODULE_FILE "vellora-text.so"
#define VELLORA_TEXT_MODULE_ENTRY "vellora_text_module"
extern "C" {
using VelloraTextModuleFn = const TextModule* (*)();
}
