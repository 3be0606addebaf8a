// The other ways to the service, through the facade against the in-process
// local service: the relay the connectivity test chose when the direct route
// is closed, and the HTTP tunnel through a proxy that refuses CONNECT.
#include "FacadeFixture.h"

#include "NotificationNames.h"
#include "Sessions/PLDPSession.h"
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PLNetManager.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

using namespace facade::test;
using parley::PLEndpoints;
using parley::PLNetManager;

namespace {

// The user's HTTP proxy where only plain HTTP gets through: CONNECT is
// refused (403), a POST to an absolute address is passed on to that address
// and its reply passed back. Every request is recorded.
class PlainHttpProxy
{
public:
    struct Request {
        QByteArray method;
        QByteArray target; // the "Target" header
        QByteArray body;
    };

    PlainHttpProxy()
    {
        mServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&mServer, &QTcpServer::newConnection, &mServer, [this] {
            while (QTcpSocket *client = mServer.nextPendingConnection())
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { serve(client); });
        });
    }
    quint16 port() const { return mServer.serverPort(); }
    QList<Request> requests;

private:
    void serve(QTcpSocket *client)
    {
        QByteArray buffer = client->property("buffer").toByteArray() + client->readAll();
        client->setProperty("buffer", buffer);
        if (client->property("upstream").isValid())
            return; // one request per connection
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request{requestLine.value(0), {}, {}};
        qsizetype length = 0;
        for (const QByteArray &line : lines) {
            if (line.startsWith("Target:"))
                request.target = line.mid(7).trimmed();
            if (line.startsWith("Content-Length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        requests.append(request);
        const QUrl url(QString::fromLatin1(requestLine.value(1)));
        if (request.method != "POST" || url.scheme() != QLatin1String("http")) {
            client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        auto *upstream = new QTcpSocket(client);
        client->setProperty("upstream", true);
        QObject::connect(upstream, &QTcpSocket::connected, upstream, [upstream, buffer] { upstream->write(buffer); });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        upstream->connectToHost(url.host(), quint16(url.port(80)));
    }

    QTcpServer mServer;
};

} // namespace

class RouteTest : public FacadeTest
{
protected:
    void TearDown() override
    {
        FacadeTest::TearDown();
        // The next test's connectivity starts from no route at all.
        PLEndpoints::setCurrent(PLEndpoints());
        PLNetManager::sharedManager().checkNetworkStatus();
        parley::test::runPostedEvents();
    }

    // The endpoints of the service, with the given changes, in force.
    PLEndpoints serviceEndpoints()
    {
        PLEndpoints endpoints;
        endpoints.dispatchHost = QStringLiteral("127.0.0.1");
        endpoints.dispatchPort = mService->dispatchPort();
        endpoints.keepaliveInterval = 5;
        return endpoints;
    }

    bool signInAsAlice()
    {
        mSession = std::make_unique<parley::PLParleySession>();
        mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
        return waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 20000).has_value();
    }
};

TEST_F(RouteTest, SignsInThroughTheRelayTheConnectivityTestChose)
{
    ASSERT_TRUE(startService());
    PLEndpoints endpoints = serviceEndpoints();
    // Nothing listens on this loopback address: the direct route is closed.
    // The relay (the dispatch server playing it) is reached on 127.0.0.1.
    endpoints.dispatchHost = QStringLiteral("127.0.0.2");
    endpoints.relayHost = QStringLiteral("127.0.0.1");
    endpoints.relayPort1 = endpoints.relayPort2 = mService->dispatchPort();
    PLEndpoints::setCurrent(endpoints);
    PLNetManager &net = PLNetManager::sharedManager();
    const qsizetype before = mark();
    net.checkNetworkStatus();
    // One status per route.
    ASSERT_TRUE(parley::test::waitUntil([&] {
        return std::count_if(mPosted.begin() + before, mPosted.end(), [](const Posted &p) {
                   return p.name == QLatin1String(parley::notifications::kNetworkStatus);
               }) == 3;
    }));
    ASSERT_TRUE(net.isPRSMode());
    ASSERT_FALSE(net.isDPLMode());

    ASSERT_TRUE(signInAsAlice());
    // The notification-server session went through the relay too.
    parley::PLDPSession *session = mSession->mDPSession();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->isPRSMode());
    EXPECT_EQ(session->mySocket()->connectedPort(), mService->dispatchPort());
    EXPECT_TRUE(mSession->isLoggedIn());
}

TEST_F(RouteTest, SignsInThroughTheTunnelWhenTheProxyRefusesConnect)
{
    ASSERT_TRUE(startService());
    PlainHttpProxy proxy;
    PLEndpoints endpoints = serviceEndpoints();
    endpoints.tunnelHost = QStringLiteral("127.0.0.1");
    endpoints.tunnelPort = mService->tunnelPort();
    PLEndpoints::setCurrent(endpoints);
    mSession = std::make_unique<parley::PLParleySession>();
    ASSERT_TRUE(mSession->setProxyMode(1, QStringLiteral("127.0.0.1"), proxy.port(), {}, {}));
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 30000).has_value());
    EXPECT_TRUE(mSession->isLoggedIn());

    // No socket of its own, no CONNECT: every line went as a POST to one of
    // the two servers.
    EXPECT_TRUE(mSession->mDPSession()->mySocket()->isDisconnected());
    QStringList commands;
    QSet<QByteArray> targets;
    for (const PlainHttpProxy::Request &request : std::as_const(proxy.requests)) {
        EXPECT_EQ(request.method, "POST");
        targets.insert(request.target);
        for (const QByteArray &line : request.body.split('\n'))
            if (!line.trimmed().isEmpty())
                commands << QString::fromLatin1(line.left(4));
    }
    const QByteArray dispatch = "127.0.0.1:" + QByteArray::number(mService->dispatchPort());
    const QByteArray notification = "127.0.0.1:" + QByteArray::number(mService->notificationPort());
    EXPECT_EQ(targets, (QSet<QByteArray>{dispatch, notification}));
    for (const char *word : {"PVER", "AUTH", "REQS", "NCPT", "PRVK", "LIN4", "CONF", "GLST", "LIST"})
        EXPECT_TRUE(commands.contains(QLatin1String(word))) << word << " in " << commands.join(' ').toStdString();
}
