/*
 * Hands the language unchanged to KCInstallQtTranslations and returns its answer.
 */
#include "QtTranslations.h"

#include "KCQtTranslations.h"

namespace parley::shell {

bool installQtTranslations(const QString &language) { return KCInstallQtTranslations(language); }

} // namespace parley::shell
