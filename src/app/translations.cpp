// Qt's own texts in the program's language.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/dialogs.h"

bool InstallQtTranslations() {
  // One catalogue for the process: the standard dialogs and buttons (file dialogs, colour dialog,
  // Yes/No) speak Japanese like the rest of the program.
  static QTranslator* translator = nullptr;
  if (translator) return true;
  auto* candidate = new QTranslator(QCoreApplication::instance());
  if (!candidate->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete candidate;
    return false;
  }
  QCoreApplication::installTranslator(candidate);
  translator = candidate;
  QObject::connect(candidate, &QObject::destroyed, [] { translator = nullptr; });
  return true;
}
