/*
 * Picks the texts shown for a plug-in record. The message box, matched by its id, gets localized
 * name and description strings; any other record shows its own "name" and "description" values.
 */
#include "PlugInDisplayText.h"

#include "NotificationNames.h"
#include "Utils/KCUtilities.h"

namespace parley::shell {

namespace {

// Matched by id only, whatever name the record carries.
bool isMessageBox(const QVariantMap &record)
{
    return record.value(QStringLiteral("id")).toString() == QLatin1String(notifications::kMessageBoxPlugInID);
}

} // namespace

QString plugInDisplayName(const QVariantMap &record)
{
    // The box's own file names it in English only.
    return isMessageBox(record) ? KCLocalizedString(QStringLiteral("Pigeonhole"))
                                : record.value(QStringLiteral("name")).toString();
}

QString plugInDisplayDescription(const QVariantMap &record)
{
    return isMessageBox(record) ? KCLocalizedString(QStringLiteral("PigeonholeDescription"))
                                : record.value(QStringLiteral("description")).toString();
}

} // namespace parley::shell
