/*
 * Two stateless checks: whether a download address is allowed, and whether one dotted version is
 * newer than another.
 */
#include "UpdateDecisions.h"

#include <QHostAddress>
#include <QStringList>

namespace parley {

bool UpdateDecisions::isAllowedDownloadURL(const QUrl &url)
{
    // An invalid URL, or one without a host, is refused whatever its scheme.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // Only the literal name "localhost" passes; any other name makes QHostAddress null and is
    // refused.
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

bool UpdateDecisions::isNewerMainVersion(const QString &latest, const QString &own)
{
    const QStringList latestFields = latest.split(QLatin1Char('.'));
    const QStringList ownFields = own.split(QLatin1Char('.'));
    const qsizetype count = qMax(latestFields.size(), ownFields.size());
    for (qsizetype i = 0; i < count; ++i) {
        // value(i) gives an empty string past the end, which reads as 0. So "2.10" against "2.9"
        // is newer (10 > 9), and "1.0" against "1" is equal and gives false.
        const qlonglong a = latestFields.value(i).trimmed().toLongLong();
        const qlonglong b = ownFields.value(i).trimmed().toLongLong();
        if (a != b)
            return a > b;
    }
    return false;
}

} // namespace parley
