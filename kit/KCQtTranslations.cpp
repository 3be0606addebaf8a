/*
 * Swaps in Qt's own translation catalogue for one language and keeps at most one installed at a
 * time.
 */
#include "KCQtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

bool KCInstallQtTranslations(const QString &language)
{
    // This keeps the translator alive while it is installed. It is removed first, so any call
    // leaves no earlier catalogue behind, even one that then fails or asks for English.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (language.isEmpty() || language == QLatin1String("en"))
        return false;
    auto translator = std::make_unique<QTranslator>();
    // "qt_ko" bundles qtbase and the other modules' catalogues.
    if (!translator->load(QLatin1String("qt_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}
