#include "TranscriptLinkResolver.h"

#include "AsciiText.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

constexpr char kBridgePrefix[] = "bridge://";

// "bridge://CODE?REST" through the bridge page:
// "PAGE?t=TICKET&code=CODE&r_url=REST", or without "t=TICKET&" for a return
// address off the portal. REST is escaped as the one value it is: an "&" in
// it must not add parameters of its own (a second r_url, say).
QString bridgeAddress(const QString &href, const QString &bridgePageUrl, const QString &ticket,
                      const QString &portalDomain)
{
    const QString rest = href.mid(qsizetype(sizeof kBridgePrefix - 1));
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (bridgePageUrl.isEmpty() || question < 0 || !isAsciiLettersAndDigits(QStringView(rest).left(question)))
        return {};
    const QString returnAddress = rest.mid(question + 1);
    const QString withTicket = TranscriptLinkResolver::isPortalReturnAddress(returnAddress, portalDomain)
                                   ? QStringLiteral("t=") + ticket + QLatin1Char('&')
                                   : QString();
    return bridgePageUrl + QLatin1Char('?') + withTicket + QStringLiteral("code=") + rest.left(question)
           + QStringLiteral("&r_url=")
           + QString::fromLatin1(QUrl::toPercentEncoding(returnAddress, QByteArrayLiteral(":/?=@!$'()*,;~")));
}

} // namespace

QString TranscriptLinkResolver::schemeOf(const QString &href)
{
    static const QRegularExpression scheme(QStringLiteral(R"(\A([A-Za-z][A-Za-z0-9+.\-]*):)"));
    static const QRegularExpression port(QStringLiteral(R"(\A[0-9]+(?:[/?#]|\z))"));
    const QRegularExpressionMatch match = scheme.match(href);
    if (!match.hasMatch())
        return {};
    // "www.example.com:8080/..." names a host and its port.
    if (port.match(href.mid(match.capturedEnd(0))).hasMatch())
        return {};
    return match.captured(1).toLower();
}

bool TranscriptLinkResolver::isPortalReturnAddress(const QString &returnAddress, const QString &portalDomain)
{
    if (returnAddress.isEmpty())
        return true;
    // A browser reads a backslash in an address as a slash, QUrl does not:
    // where the two could disagree on the host, the address is not the portal's.
    if (portalDomain.isEmpty() || returnAddress.contains(QLatin1Char('\\')))
        return false;
    const QUrl url(returnAddress, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString host = url.host().toLower();
    const QString domain = portalDomain.toLower();
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

QString TranscriptLinkResolver::resolve(const QString &href, const QString &bridgePageUrl, const QString &ticket,
                                        const QString &portalDomain)
{
    if (href.trimmed().isEmpty())
        return {};
    QString address = href;
    if (address.startsWith(QLatin1String(kBridgePrefix), Qt::CaseInsensitive)) {
        address = bridgeAddress(address, bridgePageUrl, ticket, portalDomain);
        if (address.isEmpty())
            return {};
    }
    const QString scheme = schemeOf(address);
    if (scheme.isNull())
        address = QStringLiteral("http://") + address;
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return {};
    if (!QUrl(address, QUrl::StrictMode).isValid())
        return {};
    return address;
}
