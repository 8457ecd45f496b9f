/*
 * Keeps the process-wide look-up in an atomic pointer, which each translation loads once so that
 * test and call agree.
 */
#include "base/texts.h"

#include <atomic>

namespace {
std::atomic<TextLookup> installedLookup{nullptr};
}  // namespace

void SetTextLookup(TextLookup lookup) { installedLookup.store(lookup); }

std::string Translated(const char* context, const char* source) {
  if (!source || !*source) return std::string();
  const TextLookup lookup = installedLookup.load();
  return lookup ? lookup(context, source) : std::string(source);
}
