// User-visible texts of the libraries below the front ends. The libraries stay free of Qt: their
// tables hold the Japanese source texts, marked for the catalogue with QT_TRANSLATE_NOOP, and look
// each one up here at the moment of use. The program or the batch tool installs the look-up that
// reads its catalogue; without one every text stays in Japanese.
#pragma once

#include <string>

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

using TextLookup = std::string (*)(const char* context, const char* source);

// Installs the catalogue look-up (nullptr restores the source texts).
void SetTextLookup(TextLookup lookup);

// The text in the user's language; `source` itself when no catalogue is installed or it lacks it.
std::string Translated(const char* context, const char* source);
