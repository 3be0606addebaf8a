// The update check's fetcher program: what it takes and refuses, against a
// small web server of the test's own; and the messenger's side, which must
// not load TLS into its own process to fetch the lists over https.
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Shell/PlugIns/PLUpdateManager.h"
#include "Shell/PlugIns/PlugInManager.h"
#include "ShellDoubles.h"
#include "TestSupport.h"
#include "Utils/PLConfManager.h"
#include "Utils/PLEndpoints.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parley;

namespace {

// Answers each request with the canned response of its path (404 without one).
class CannedWebServer
{
public:
    // Listens on a port the system picks on localhost; requests are answered one per connection,
    // then the connection is closed.
    CannedWebServer()
    {
        mServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&mServer, &QTcpServer::newConnection, &mServer, [this] {
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                // Each socket deletes itself once disconnected.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Bytes are buffered per socket, since a request can arrive over several
                    // reads; nothing is answered before the blank line that ends the headers, and
                    // no body is read.
                    mRequests[socket] += socket->readAll();
                    const QByteArray &request = mRequests[socket];
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // The path is the second space-separated field of the request line, so "GET
                    // /list.plist HTTP/1.1" gives "/list.plist".
                    const QByteArray path = request.split(' ').value(1);
                    // The buffer is dropped before answering, so a finished socket leaves nothing
                    // in mRequests.
                    mRequests.remove(socket);
                    // A path without a canned response gets a 404 with an empty body.
                    socket->write(responses.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path);
    }
    static QByteArray ok(const QByteArray &body)
    {
        // Content-Length is the body's byte count, so the fetcher can tell a whole body from a cut
        // one.
        return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    static QByteArray redirect(const QString &to)
    {
        // A 302 whose Location is taken as given, to this server or elsewhere.
        return "HTTP/1.1 302 Found\r\nLocation: " + to.toUtf8() + "\r\nContent-Length: 0\r\n\r\n";
    }

    // Keyed by request path; filled by each test before the fetcher runs.
    QHash<QByteArray, QByteArray> responses;

private:
    QTcpServer mServer;
    QHash<QTcpSocket *, QByteArray> mRequests;
};

// The defaults, exit code -1 and no output, stand for a fetcher that did not start, did not end
// within 30 seconds or did not exit normally.
struct Fetched {
    int exitCode = -1;
    QByteArray out;
};

// Runs the fetcher on `url` while this thread goes on serving.
Fetched runFetcher(const QString &url)
{
    QProcess fetcher;
    // The URL is the program's only argument.
    fetcher.start(PLUpdateManager::listFetcherPath(), {url});
    if (!fetcher.waitForStarted(10000))
        return {};
    // Waits up to 30 seconds for the process to end rather than blocking in waitForFinished.
    parley::test::waitUntil([&] { return fetcher.state() == QProcess::NotRunning; }, 30000);
    if (fetcher.state() != QProcess::NotRunning || fetcher.exitStatus() != QProcess::NormalExit)
        return {};
    // Standard output is read only once the process has ended, so it holds everything the fetcher
    // wrote.
    return {fetcher.exitCode(), fetcher.readAllStandardOutput()};
}

// The list the fetcher must pass through byte for byte on success.
const QByteArray kList = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                         "<key>latestInstallPackage</key><dict><key>version</key><string>9.1</string></dict>"
                         "</dict></plist>\n";

} // namespace

// Exit 0 writes the list to standard output; 1 means the fetch ran and failed, writing nothing; 2
// means the address was refused before any fetch.
TEST(UpdateCheckProgram, WritesOnlyAWholeListFromAnAllowedPlace)
{
    CannedWebServer web;
    web.responses["/list.plist"] = CannedWebServer::ok(kList);
    web.responses["/moved.plist"] = CannedWebServer::redirect(web.url(QStringLiteral("/list.plist")));
    // A redirect to plain http on another host fails with 1, while giving that same address
    // directly gets 2, being refused up front.
    web.responses["/away.plist"] = CannedWebServer::redirect(QStringLiteral("http://update.parley.test/list.plist"));
    // One byte over kMaxListBytes is refused with nothing written.
    web.responses["/huge.plist"] = CannedWebServer::ok(QByteArray(PLUpdateManager::kMaxListBytes + 1, 'x'));
    web.responses["/broken.plist"] = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops";
    const struct {
        const char *what;
        QString url;
        int exitCode;
        QByteArray out;
    } cases[] = {
        {"a list from this machine", web.url(QStringLiteral("/list.plist")), 0, kList},
        {"a redirect to an allowed place", web.url(QStringLiteral("/moved.plist")), 0, kList},
        {"a redirect to plain http elsewhere", web.url(QStringLiteral("/away.plist")), 1, {}},
        {"a list over the limit", web.url(QStringLiteral("/huge.plist")), 1, {}},
        {"a server error", web.url(QStringLiteral("/broken.plist")), 1, {}},
        {"no such list", web.url(QStringLiteral("/none.plist")), 1, {}},
        {"plain http from another host", QStringLiteral("http://update.parley.test/list.plist"), 2, {}},
        {"no address", QStringLiteral("::"), 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs its own fetcher process against the same server.
        const Fetched fetched = runFetcher(c.url);
        EXPECT_EQ(fetched.exitCode, c.exitCode);
        EXPECT_EQ(fetched.out, c.out);
    }
}

namespace {

// Whether the TLS library or Qt's TLS back end is mapped into this process.
bool tlsMapped(const char **which = nullptr)
{
    // Each mapped file of this process is named in /proc/self/maps; when it cannot be read,
    // nothing counts as mapped.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mapped = maps.readAll();
    // The names are checked in order and the first one found is reported through which.
    for (const char *name : {"libssl", "plugins/tls/"}) {
        if (mapped.contains(name)) {
            if (which)
                *which = name;
            return true;
        }
    }
    return false;
}

} // namespace

TEST(UpdateCheckProgram, ListsOverHttpsLeaveNoTlsInTheMessenger)
{
    // An https update host that answers nothing: the check ends in errors,
    // and TLS was set up, if at all, in the fetcher.
    if (tlsMapped())
        GTEST_SKIP() << "an earlier test in this process loaded TLS";
    // Listening and closing again yields a port on which nothing listens, so the https fetch is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    PLEndpoints endpoints;
    // The update host becomes that https address on loopback.
    endpoints.webUpdate = QStringLiteral("https://127.0.0.1:%1").arg(port);
    PLEndpoints::setCurrent(endpoints);
    // An empty configuration leaves the list addresses at their defaults under webUpdate.
    PLConfManager::sharedManager().setMConfDict(QVariantMap{});
    QTemporaryDir home;
    PlugInManager plugIns(nullptr, home.path());
    shell::test::ManualScheduler scheduler;
    QStringList posted;
    // An empty name observes every notification; only UpdateManager ones carrying error set to
    // true are kept.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString(), nullptr, [&](const Notification &n) {
            if (n.name.startsWith(QLatin1String("UpdateManager")) && n.userInfo.value(QStringLiteral("error")).toBool())
                posted.append(n.name);
        });
    {
        // Scoped so the update manager is destroyed before the observer is removed and the globals
        // reset.
        PLUpdateManager updates(plugIns, &scheduler, home.path());
        updates.checkVersion();
        // Runs the scheduled pause before the second list is fetched.
        ASSERT_TRUE(scheduler.runNext());
        EXPECT_TRUE(parley::test::waitUntil([&] { return updates.mIsPlugInVersionCheckCompleted(); }, 20000));
    }
    NotificationCenter::defaultCenter().removeObserver(token);
    PLConfManager::sharedManager().resetForTesting();
    PLEndpoints::setCurrent(PLEndpoints());

    // Both checks end in errors, the main version first and the plug-ins second.
    EXPECT_EQ(posted, (QStringList{QLatin1String(notifications::kUpdateManagerMainVersionChecked),
                                   QLatin1String(notifications::kUpdateManagerPlugInVersionChecked)}));
    // Stays an empty string unless tlsMapped finds a name to report.
    const char *loaded = "";
    EXPECT_FALSE(tlsMapped(&loaded)) << loaded << " was loaded into the messenger";
}
