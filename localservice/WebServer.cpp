#include "WebServer.h"

#include "AccountDirectory.h"
#include "AnimiconSite.h"

#include <QDir>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>

namespace localservice {

namespace {

// A form body's value by key, percent-decoded; null when absent.
QString formValue(const QString &body, const QString &key)
{
    // The body is trimmed and split at "&"; the first pair whose key matches wins, and a pair with
    // no "=" or an empty key is skipped, so "a=1&b=x%20y" gives "x y" for b.
    for (const QString &pair : body.trimmed().split(QLatin1Char('&'))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0 && pair.left(equals) == key)
            return QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
    }
    return {};
}

// The sister-service numbers of a buddy list ("a;b;c" once decoded).
QStringList buddyList(const QString &body)
{
    const QString list = formValue(body, QStringLiteral("buddy_list"));
    // "a%3Bb" decodes to "a;b" and gives two entries; an absent or empty value gives none rather
    // than one empty entry.
    return list.isEmpty() ? QStringList() : list.split(QLatin1Char(';'));
}

} // namespace

WebServer::WebServer(AccountDirectory &directory, const QString &animiconFolder)
    : mDirectory(directory), mServer(std::make_unique<QHttpServer>()),
      mAnimicons(std::make_unique<AnimiconSite>(animiconFolder))
{
    mAnimicons->addRoutes(*mServer);
    mServer->route(QStringLiteral("/ParleyStart.php"), [this](const QHttpServerRequest &request) {
        // The id comes from the query string, fully decoded.
        return mailCount(QUrlQuery(request.url()).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded));
    });
    mServer->route(QStringLiteral("/client/CountMessage.do"), [this](const QHttpServerRequest &request) {
        return memoCount(QString::fromUtf8(request.body()));
    });
    mServer->route(QStringLiteral("/client/SaveChat.do"), [this](const QHttpServerRequest &request) {
        // Only a multipart form is a chat log; anything else is refused.
        QByteArray type;
        // Headers are scanned by hand, ignoring case; with several Content-Type headers the last
        // one counts.
        for (const auto &header : request.headers())
            if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                type = header.second;
        if (request.method() != QHttpServerRequest::Method::Post || !type.startsWith("multipart/form-data"))
            return QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);
        // Kept as it came, boundaries included, for savedChatLogs.
        mSavedChatLogs.append(request.body());
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("OK"));
    });
    mServer->route(QStringLiteral("/profile"), [this](const QHttpServerRequest &request) {
        return QHttpServerResponse(QByteArrayLiteral("text/plain; charset=utf-8"),
                                   profile(QString::fromUtf8(request.body())).toUtf8());
    });
    mServer->route(QStringLiteral("/pims/parley/parley_get_mainid.asp"), [this](const QHttpServerRequest &request) {
        return mainAccount(QString::fromUtf8(request.body()));
    });
    mServer->route(QStringLiteral("/pims/parley/parley_new_article_q7.asp"), [this](const QHttpServerRequest &request) {
        return newPosts(QString::fromUtf8(request.body()));
    });
    // The bridge host: the form is kept as it came (in the portal's code page).
    mServer->route(QStringLiteral("/index.php"), [this](const QHttpServerRequest &request) {
        // Any method gets the same page; only POST bodies are kept, not decoded.
        if (request.method() == QHttpServerRequest::Method::Post)
            mBridgePosts.append(request.body());
        return QHttpServerResponse(QByteArrayLiteral("text/html"),
                                   QByteArrayLiteral("<html><body>bridge</body></html>"));
    });
    mServer->route(QStringLiteral("/mail"), [] {
        return QHttpServerResponse(QByteArrayLiteral("text/html"), QByteArrayLiteral("<html><body>mail</body></html>"));
    });
    // The update host: one folder, plain names only.
    mServer->route(QStringLiteral("/mac/<arg>"), [this](const QString &name) {
        const QString path = mUpdateFolder + QLatin1Char('/') + name;
        // A name with "/" or a leading dot, no folder set, or a path that is not a regular file
        // all get 404.
        if (mUpdateFolder.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))
            || !QFileInfo(path).isFile())
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        return QHttpServerResponse::fromFile(path);
    });
    // The sister service's pages that the preferences open in a browser.
    for (const QString &path : sisterPagePaths()) {
        // Each path is captured by value, so its page names the path it serves.
        mServer->route(path, [path] {
            return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), sisterPage(path));
        });
    }
}

QStringList WebServer::sisterPagePaths()
{
    return {QStringLiteral("/main2/preview_minicb.asp"), QStringLiteral("/main/regist/checkmember.jsp"),
            QStringLiteral("/id/id_main.asp")};
}

QByteArray WebServer::sisterPage(const QString &path)
{
    // Every page is the same shell with the path inserted, so pages differ only in that line.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Orchard</title></head>"
           "<body><p>Orchard (local service): " + path.toUtf8() + "</p></body></html>";
}

WebServer::~WebServer() = default;

bool WebServer::listen(quint16 port, QString *error)
{
    // QHttpServer::listen gives the bound port or 0 on failure, so mPort is both the success flag
    // and the port chosen when 0 was asked for.
    mPort = quint16(mServer->listen(QHostAddress::LocalHost, port));
    if (mPort == 0 && error)
        *error = QStringLiteral("web port %1: cannot listen").arg(port);
    return mPort != 0;
}

QString WebServer::baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(mPort); }

QString WebServer::animiconBaseURL() const { return baseURL() + QStringLiteral("/animicon"); }

QString WebServer::mailCount(const QString &id) const
{
    // The portal ID arrives without its domain; the service keeps no mail.
    for (const QString &domain : {QString(), QStringLiteral("@parley.test")})
        if (mDirectory.account(id + domain))
            return QStringLiteral("unseen:0");
    return QStringLiteral("error:unknown");
}

QString WebServer::memoCount(const QString &formBody) const
{
    const Account *account = mDirectory.accountForCMN(formValue(formBody, QStringLiteral("owner_cmn")));
    // An account with an empty ticket is always denied, so a form whose ticket is missing or empty
    // can never match.
    if (!account || account->ticket.isEmpty() || account->ticket != formValue(formBody, QStringLiteral("ticket")))
        return QStringLiteral("ERROR\n\nresult=denied");
    // A count of 3 gives "OK\n\nresult=cnt=3".
    return QStringLiteral("OK\n\nresult=cnt=%1").arg(mDirectory.memoCount(account->id));
}

QString WebServer::profile(const QString &formBody) const
{
    const Account *account = mDirectory.accountForCMN(formValue(formBody, QStringLiteral("cmn")));
    // The same check as memoCount, on the fields "cmn" and "ticket".
    if (!account || account->ticket.isEmpty() || account->ticket != formValue(formBody, QStringLiteral("ticket")))
        return QStringLiteral("[error]\nresult=denied\n");
    QString reply = QStringLiteral("[profile]\n");
    // One "key=value" line per option, in the profile map's iteration order.
    for (auto it = account->profile.cbegin(); it != account->profile.cend(); ++it)
        reply += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    return reply;
}

QString WebServer::mainAccount(const QString &formBody) const
{
    // Every account here keeps the ordinary personal page (mode 1).
    QString reply = QStringLiteral("own:own:1<BR>");
    // Each entry is echoed twice with mode 1: "x;y" gives "own:own:1<BR>x:x:1<BR>y:y:1<BR>".
    for (const QString &orcmn : buddyList(formBody))
        reply += orcmn + QLatin1Char(':') + orcmn + QLatin1String(":1<BR>");
    return reply;
}

QString WebServer::newPosts(const QString &formBody) const
{
    // The reply starts with "ERROR<BR>" even when entries follow; each entry keeps its text up to
    // the first colon, with zero counts, so "x:abc" gives "x:0:0<BR>".
    QString reply = QStringLiteral("ERROR<BR>");
    for (const QString &record : buddyList(formBody))
        reply += record.section(QLatin1Char(':'), 0, 0) + QLatin1String(":0:0<BR>");
    return reply;
}

} // namespace localservice
