#include "platform/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>

#include "base/texts.h"

// The catalogues are compiled into the resources' object library; naming their initialiser links
// them in.
static void EnsureCatalogues() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(vellora_resources_translations);
    return true;
  }();
  (void)registered;
}

namespace {
std::string installed = "ja";
QTranslator* ownCatalogue = nullptr;
QTranslator* qtCatalogue = nullptr;

// Asks the catalogue itself, so that the batch tool, which runs without an application object,
// gets its texts too.
std::string LookUp(const char* context, const char* source) {
  const QString text = ownCatalogue ? ownCatalogue->translate(context, source) : QString();
  return text.isEmpty() ? std::string(source) : text.toStdString();
}

// Widgets look their texts up through the application, when there is one.
void Install(QTranslator* translator) {
  if (QCoreApplication::instance()) QCoreApplication::installTranslator(translator);
}

void Remove(QTranslator*& translator) {
  if (!translator) return;
  if (QCoreApplication::instance()) QCoreApplication::removeTranslator(translator);
  delete translator;
  translator = nullptr;
}
}  // namespace

std::string LanguageOfLocaleName(const std::string& locale) {
  return locale.rfind("en", 0) == 0 ? "en" : "ja";
}

std::string LanguageOfEnvironment() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string locale = value;
    // LANGUAGE is a colon-separated list of preferences; the first one decides.
    if (const size_t colon = locale.find(':'); colon != std::string::npos) locale.resize(colon);
    if (locale.empty()) continue;
    return LanguageOfLocaleName(locale);
  }
  return "ja";
}

std::string ChooseLanguage(const std::string& stored) {
  if (stored == "ja" || stored == "en") return stored;
  return LanguageOfEnvironment();
}

std::string ChooseCommandLineLanguage(const std::string& stored) {
  if (stored == "ja" || stored == "en") return stored;
  // Under C or POSIX gettext reads neither LANGUAGE nor the rest.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string locale = value;
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "en";
    return LanguageOfEnvironment();
  }
  return "en";
}

bool InstallLanguage(const std::string& language) {
  Remove(ownCatalogue);
  Remove(qtCatalogue);
  SetTextLookup(nullptr);
  installed = "ja";
  if (language == "ja") {
    // Qt's own dialogs and buttons speak Japanese like the rest of the program.
    auto* qt = new QTranslator;
    if (qt->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      Install(qt);
      qtCatalogue = qt;
    } else {
      delete qt;
    }
    return true;
  }
  EnsureCatalogues();
  auto* own = new QTranslator;
  if (!own->load(QStringLiteral(":/i18n/vellora_%1.qm").arg(QString::fromStdString(language)))) {
    delete own;
    return false;
  }
  Install(own);
  ownCatalogue = own;
  SetTextLookup(LookUp);
  installed = language;
  return true;
}

std::string InstalledLanguage() { return installed; }

bool QtCatalogueInstalled() { return qtCatalogue != nullptr; }
