/*
 * Parses the endpoints configuration into a PLEndpoints and keeps one process-wide copy behind a
 * mutex. fromFile reads at most 64 KiB and hands the bytes to fromText. fromText checks each "key
 * = value" line with the small parse helpers and stops at the first bad line. current() resolves
 * the path, loads the file once and caches the result, or the defaults, in gEndpoints; setCurrent
 * replaces that cache. Each helper writes its output only when the value passes.
 */
#include "PLEndpoints.h"

#include "Log.h"
#include "PLUtils.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>
#include <QtGlobal>

namespace parley {

namespace {

// toInt fails on empty or non-numeric text, and the range check rejects "0" and "70000", so the
// cast to quint16 cannot truncate.
bool parsePort(const QString &value, quint16 *port)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return false;
    *port = quint16(number);
    return true;
}

// !(number > 0) rejects zero, negatives and NaN, since NaN compares false; the upper bound is one
// day, 86400 seconds.
bool parseSeconds(const QString &value, double *seconds)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !(number > 0) || number > 24 * 3600)
        return false;
    *seconds = number;
    return true;
}

// Both bounds are inclusive: tunnel.batch passes 0 as the least, p2p.floor passes 1.
bool parseBytes(const QString &value, qint64 least, qint64 most, qint64 *bytes)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok || number < least || number > most)
        return false;
    *bytes = number;
    return true;
}

// Only empty text, blanks and slashes are refused, so a value such as "relay.test:80" still
// passes.
bool parseHost(const QString &value, QString *host)
{
    if (value.isEmpty() || value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char('/')))
        return false;
    *host = value;
    return true;
}

bool parseWebServer(const QString &value, QString *url)
{
    const QUrl parsed(value, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")))
        return false;
    *url = value.endsWith(QLatin1Char('/')) ? value.chopped(1) : value;
    return true;
}

// A comma-separated list of exactly `count` mail domains.
bool parseDomains(const QString &value, int count, QStringList *domains)
{
    // An empty piece, as after a trailing comma in "a.test,", fails parseHost; a repeated domain
    // fails too, and `checked` is discarded.
    QStringList parsed;
    for (const QString &part : value.split(QLatin1Char(','))) {
        const QString domain = part.trimmed();
        QString checked;
        if (!parseHost(domain, &checked) || domain.contains(QLatin1Char('@')) || domain.startsWith(QLatin1Char('.'))
            || parsed.contains(domain))
            return false;
        parsed.append(domain);
    }
    // The count must match exactly: "a.test, b.test" for portal.maildomains gives 2, not 3, and
    // fails.
    if (parsed.size() != count)
        return false;
    *domains = parsed;
    return true;
}

// Guards gEndpoints for both current() and setCurrent().
QMutex gMutex;
// Empty until the first current() or setCurrent().
std::optional<PLEndpoints> gEndpoints;

} // namespace

std::optional<PLEndpoints> PLEndpoints::fromText(const QByteArray &text, QString *error)
{
    // Starts from the struct's defaults, so a key absent from the text keeps its default and a key
    // given twice takes its last value.
    PLEndpoints result;
    // A CRLF file leaves '\r' at each line's end, which trimmed() removes.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto fail = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return std::optional<PLEndpoints>();
        };
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // -1 means no '=', 0 an empty key as in "= 5"; only the first '=' splits, so the value may
        // hold more. An empty value fails every parser below.
        if (equals <= 0)
            return fail(QStringLiteral("expected key = value"));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        bool ok = false;
        if (key == QLatin1String("dispatch.host"))
            ok = parseHost(value, &result.dispatchHost);
        else if (key == QLatin1String("dispatch.port"))
            ok = parsePort(value, &result.dispatchPort);
        else if (key == QLatin1String("relay.host"))
            ok = parseHost(value, &result.relayHost);
        else if (key == QLatin1String("relay.port1"))
            ok = parsePort(value, &result.relayPort1);
        else if (key == QLatin1String("relay.port2"))
            ok = parsePort(value, &result.relayPort2);
        else if (key == QLatin1String("tunnel.host"))
            ok = parseHost(value, &result.tunnelHost);
        else if (key == QLatin1String("tunnel.port"))
            ok = parsePort(value, &result.tunnelPort);
        else if (key == QLatin1String("connect.timeout"))
            ok = parseSeconds(value, &result.connectTimeout);
        else if (key == QLatin1String("connectivity.timeout"))
            ok = parseSeconds(value, &result.connectivityTimeout);
        else if (key == QLatin1String("web.mail"))
            ok = parseWebServer(value, &result.webMail);
        else if (key == QLatin1String("web.memo"))
            ok = parseWebServer(value, &result.webMemo);
        else if (key == QLatin1String("web.mailupload"))
            ok = parseWebServer(value, &result.webMailUpload);
        else if (key == QLatin1String("web.sister"))
            ok = parseWebServer(value, &result.webSister);
        else if (key == QLatin1String("web.bridge"))
            ok = parseWebServer(value, &result.webBridge);
        else if (key == QLatin1String("web.mailhome"))
            ok = parseWebServer(value, &result.webMailHome);
        else if (key == QLatin1String("web.update"))
            ok = parseWebServer(value, &result.webUpdate);
        else if (key == QLatin1String("web.sister.member"))
            ok = parseWebServer(value, &result.webSisterMember);
        else if (key == QLatin1String("web.sister.help"))
            ok = parseWebServer(value, &result.webSisterHelp);
        else if (key == QLatin1String("web.animicon"))
            ok = parseWebServer(value, &result.webAnimicon);
        else if (key == QLatin1String("tunnel.timeout"))
            ok = parseSeconds(value, &result.tunnelTimeout);
        else if (key == QLatin1String("portal.domain"))
            ok = parseHost(value, &result.portalDomain) && !value.startsWith(QLatin1Char('.'))
                && !value.contains(QLatin1Char('@'));
        else if (key == QLatin1String("portal.maildomains"))
            ok = parseDomains(value, kPortalMailDomainCount, &result.portalMailDomains);
        else if (key == QLatin1String("login.maildomains"))
            ok = parseDomains(value, kLoginMailDomainCount, &result.loginMailDomains);
        else if (key == QLatin1String("keepalive.interval"))
            ok = parseSeconds(value, &result.keepaliveInterval);
        else if (key == QLatin1String("signout.timeout"))
            ok = parseSeconds(value, &result.signoutTimeout);
        else if (key == QLatin1String("signin.dispatch.timeout"))
            ok = parseSeconds(value, &result.signinDispatchTimeout);
        else if (key == QLatin1String("signin.login.timeout"))
            ok = parseSeconds(value, &result.signinLoginTimeout);
        else if (key == QLatin1String("signin.list.timeout"))
            ok = parseSeconds(value, &result.signinListTimeout);
        else if (key == QLatin1String("signin.timeout"))
            ok = parseSeconds(value, &result.signinTotalTimeout);
        else if (key == QLatin1String("p2p.timeout"))
            ok = parseSeconds(value, &result.p2pTimeout);
        else if (key == QLatin1String("p2p.floor"))
            ok = parseBytes(value, 1, kMaxP2PFloor, &result.p2pFloor);
        else if (key == QLatin1String("tunnel.batch"))
            ok = parseBytes(value, 0, kMaxTunnelBatch, &result.tunnelBatch);
        else if (key == QLatin1String("p2p.relay.timeout"))
            ok = parseSeconds(value, &result.p2pRelayTimeout);
        else if (key == QLatin1String("tunnel.attempts")) {
            // Parsed inline because its range, 1..10, has no helper.
            const int attempts = value.toInt(&ok);
            ok = ok && attempts >= 1 && attempts <= 10;
            if (ok)
                result.tunnelAttempts = attempts;
        } else
            return fail(QStringLiteral("unknown key \"%1\"").arg(key));
        // Reached for a known key whose parser refused the value; the message quotes both.
        if (!ok)
            return fail(QStringLiteral("bad value \"%1\" for %2").arg(value, key));
    }
    // Empty or comment-only text also lands here and yields the defaults.
    return result;
}

std::optional<PLEndpoints> PLEndpoints::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    // A missing or unreadable file reports QFile's own message.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // The file is a handful of lines; anything large is not ours.
    const QByteArray text = file.read(64 * 1024 + 1);
    // Reading one byte past the limit tells a larger file apart without reading the rest of it.
    if (text.size() > 64 * 1024) {
        if (error)
            *error = QStringLiteral("file too large");
        return std::nullopt;
    }
    return fromText(text, error);
}

QString PLEndpoints::configurationPath()
{
    // The environment variable wins even when no file exists there.
    const QString fromEnvironment = qEnvironmentVariable("PARLEY_ENDPOINTS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString support = PLAppSupportPath();
    // With no support folder the path is empty, so current() uses the defaults without logging.
    return support.isNull() ? QString() : support + QStringLiteral("endpoints.conf");
}

PLEndpoints PLEndpoints::current()
{
    QMutexLocker lock(&gMutex);
    if (!gEndpoints) {
        const QString path = configurationPath();
        // A path named in the environment is read even when missing, so that its absence is
        // logged; the default path is read only if it exists.
        const bool named = !qEnvironmentVariable("PARLEY_ENDPOINTS").isEmpty();
        QString error;
        std::optional<PLEndpoints> loaded;
        if (!path.isEmpty() && (named || QFile::exists(path)))
            loaded = fromFile(path, &error);
        // A missing default file sets no error and so logs nothing.
        if (!loaded && !error.isEmpty())
            plLog(QStringLiteral("endpoints: %1: %2; using the defaults").arg(path, error));
        // Cached after the first call, defaults included, so a later change to the file is not
        // seen until setCurrent().
        gEndpoints = loaded ? *loaded : PLEndpoints();
    }
    // Answers a copy, so callers never hold the shared value while the mutex is free.
    return *gEndpoints;
}

void PLEndpoints::setCurrent(const PLEndpoints &endpoints)
{
    QMutexLocker lock(&gMutex);
    // The next current() answers this without reading the file.
    gEndpoints = endpoints;
}

} // namespace parley
