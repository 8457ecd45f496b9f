// Qt's own texts in the program's language.
#include "app/dialogs.h"
#include "platform/language.h"

bool InstallQtTranslations() {
  // The standard dialogs and buttons (file dialogs, colour dialog, Yes/No) follow the program's
  // language: InstallLanguage installs Qt's catalogue beside the program's own.
  if (!QtCatalogueInstalled()) InstallLanguage(InstalledLanguage());
  return InstalledLanguage() != "ja" || QtCatalogueInstalled();
}
