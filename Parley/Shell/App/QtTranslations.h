#pragma once

// Qt's own texts in the interface language: the messenger's name for the
// kit's KCInstallQtTranslations, which the message box uses too.

#include <QString>

namespace parley::shell {

// Installs Qt's translations for `language` ("ko", "en"), replacing those of
// an earlier call; answers whether a translation was loaded (English needs
// none). The application object must exist.
bool installQtTranslations(const QString &language);

} // namespace parley::shell
