/*
 * Looks up the system's HTTP proxy for the portal. queryURL builds an http address from the
 * current endpoints' portal domain, and httpProxyFor asks Qt's system proxy factory about it.
 * start runs that lookup through BackgroundJob and hands the result to done.
 */
#include "SystemProxyImport.h"

#include "Utils/PLEndpoints.h"

#include "BackgroundJob.h"

#include <QNetworkProxyFactory>

namespace parley {

QUrl SystemProxyImport::queryURL()
{
    return QUrl(QStringLiteral("http://www.%1/").arg(PLEndpoints::current().portalDomain));
}

std::optional<ImportedProxy> SystemProxyImport::httpProxyFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    // Entries of any other type, and entries with an empty host, are skipped, so an empty list
    // yields nullopt. Otherwise the first HTTP proxy in the system's order wins.
    for (const QNetworkProxy &proxy : proxies)
        if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.hostName().isEmpty())
            return ImportedProxy{proxy.hostName(), proxy.port()};
    return std::nullopt;
}

void SystemProxyImport::start(QObject *context, std::function<void(std::optional<ImportedProxy>)> done)
{
    const QUrl url = queryURL();
    // Nobody waits for the answer: a lookup stuck past the program's end is
    // abandoned there.
    BackgroundJob::run(context, [url] { return httpProxyFor(url); }, std::move(done));
}

} // namespace parley
