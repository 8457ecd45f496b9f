// The language the program speaks: Japanese, the source language, unless the user's locale or the
// stored choice asks for one that has a catalogue.
#pragma once

#include <string>

// "en" or "ja" for a locale name such as "en_GB.UTF-8", "ja_JP" or "C.UTF-8": English for en*,
// Japanese for everything else (ja*, and every language without a catalogue).
std::string LanguageOfLocaleName(const std::string& locale);

// The language of the environment, read as gettext does: the first of LANGUAGE (its first entry),
// LC_ALL, LC_MESSAGES and LANG that is set and not empty.
std::string LanguageOfEnvironment();

// The language for a stored choice ("ja", "en"; anything else follows the environment).
std::string ChooseLanguage(const std::string& stored);

// The language of a command-line tool: as ChooseLanguage, except that the plain C or POSIX
// locale (or none set) speaks English, as other tools on such a terminal do.
std::string ChooseCommandLineLanguage(const std::string& stored);

// Installs the catalogue of `language` in the application, if there is one yet (Qt's own texts
// too), and routes the libraries' texts through it; "ja" removes any catalogue installed before. Returns false when the
// catalogue cannot be loaded, leaving Japanese.
bool InstallLanguage(const std::string& language);

// The language installed last ("ja" before any).
std::string InstalledLanguage();

// Whether Qt's own catalogue for the installed language is in place (English needs none).
bool QtCatalogueInstalled();
