/*
 * Tests the blocking HTTP helper against local servers that record the raw requests. Each request
 * runs on a worker thread through runOnWorker, because calls made on the main thread send nothing.
 * The tests cover, for each request kind, the method, path, body and headers it sends, the Host
 * header with and without a port, and replies read as text with no cache. They also cover one log
 * line per failure, aborting when the main loop ends, the notifications of bulk uploads,
 * compressed replies and redirects. PLHTTPManager is a shared instance; the chat log URL it holds
 * is set by tests and restored where they change it.
 */
#include "HTTPInterface/PLHTTPManager.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "RawHttpServer.h"
#include "../transport/LogCapture.h"
#include "ServicesTestSupport.h"

#include <QDir>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QFile>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace parley;
using namespace parley::test;

namespace {

const QByteArray kUserAgent = "Parley/1.1 (Mac)";
const QByteArray kAcceptList = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-powerpoint, "
                               "application/vnd.ms-excel, application/msword, */*";
const QByteArray kForm = "application/x-www-form-urlencoded;charset=UTF-8";

// A server that takes every request and never answers (a frozen service, say).
class SilentServer
{
public:
    // Accepted sockets are kept open and never read or answered, so a client waits until its own
    // time-out. The destructor deletes them.
    SilentServer()
    {
        EXPECT_TRUE(mServer.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = mServer.nextPendingConnection())
                mHeld.append(socket);
        });
    }
    ~SilentServer() { qDeleteAll(mHeld); }
    QString url(const QString &path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(mServer.serverPort()) + path;
    }
    bool hasRequests() const { return !mHeld.isEmpty(); }

private:
    QTcpServer mServer;
    QList<QTcpSocket *> mHeld;
};

struct Header {
    QByteArray name;
    // A null value asks that the header be absent; an empty but non-null value would ask for an
    // empty header.
    QByteArray value; // null: the header must be absent
};

struct RequestCase {
    const char *name;
    std::function<QString(PLHTTPManager &, RawHttpServer &, const QString &folder)> send;
    QByteArray method;
    QByteArray path;
    QByteArray body;
    QList<Header> headers;
};

QString writeUpload(const QString &folder, const QByteArray &bytes)
{
    const QString path = folder + QStringLiteral("/upload.bin");
    writeFile(path, bytes);
    return path;
}

QByteArray repeated(const QByteArray &unit, int times)
{
    QByteArray bytes;
    for (int i = 0; i < times; ++i)
        bytes += unit;
    return bytes;
}

// "한글" in code page 949, written out independently of any converter.
const QByteArray kHangeulCP949 = QByteArray::fromHex("c7d1b1db");

// Each case sends one request and lists what the server must receive. "{port}" in a header is
// replaced with the server's port before comparing.
QList<RequestCase> requestCases()
{
    // A 6-byte prefix of binary bytes followed by 3000 "x" gives a 3006-byte upload, which sets
    // its expected Content-Length.
    const QByteArray binary = QByteArray::fromHex("00ff0d0a2d2d") + repeated("x", 3000);
    return {
        {"get",
         [](PLHTTPManager &m, RawHttpServer &s, const QString &) { return m.getReqGET(s.url("/count?id=a")); },
         "GET", "/count?id=a", {},
         {{"User-Agent", kUserAgent}, {"Accept-Charset", "utf-8"}, {"Host", "127.0.0.1:{port}"}}},
        {"form post",
         [](PLHTTPManager &m, RawHttpServer &s, const QString &) { return m.getReqPOST("a=1&b=2", s.url("/count")); },
         "POST", "/count", "a=1&b=2",
         {{"Content-Transfer-Encoding", "8bit"},
          {"Content-Type", kForm},
          {"User-Agent", kUserAgent},
          {"Content-Length", "7"},
          {"Connection", "close"},
          {"Accept-Language", "ko"},
          {"Accept-Charset", "utf-8"},
          {"Host", "127.0.0.1:{port}"}}},
        {"form post with Hangul counts UTF-8 bytes",
         [](PLHTTPManager &m, RawHttpServer &s, const QString &) {
             // "name=" is 5 bytes and the two Hangul characters are 3 UTF-8 bytes each, so
             // Content-Length is 5 + 6 = 11.
             return m.getReqPOST(QStringLiteral(u"name=\uD55C\uAE00"), s.url("/count"));
         },
         "POST", "/count", "name=\xED\x95\x9C\xEA\xB8\x80", {{"Content-Length", "11"}, {"Content-Type", kForm}}},
        {"post with a content type",
         [](PLHTTPManager &m, RawHttpServer &s, const QString &) {
             return m.getReqPOSTContentType("<a/>", "text/xml", s.url("/count"));
         },
         "POST", "/count", "<a/>", {{"Content-Type", "text/xml"}, {"Content-Length", "4"}, {"Connection", "close"}}},
        {"multipart post in code page 949",
         [](PLHTTPManager &m, RawHttpServer &s, const QString &) {
             // 25 copies of the 4-byte code page 949 text give 100 bytes, and the closing
             // "--abc--\r\n" adds 9, so Content-Length is 109.
             return m.getReqPOSTBoundary(QString(QStringLiteral(u"\uD55C\uAE00")).repeated(25), "abc", s.url("/mail"));
         },
         "POST", "/mail", repeated(kHangeulCP949, 25) + "--abc--\r\n",
         {{"Accept", kAcceptList},
          {"Accept-Language", "ko"},
          {"User-Agent", kUserAgent},
          {"Content-Type", "multipart/form-data; boundary=abc"},
          {"Accept-Encoding", "gzip, deflate"},
          {"Content-Length", "109"},
          {"Connection", "Keep-Alive"}}},
        {"multipart post: characters without a code page 949 code become ?",
         [](PLHTTPManager &m, RawHttpServer &s, const QString &) {
             // The emoji has no code page 949 code and becomes "?". The bytes are a, ?, the 2-byte
             // Hangul character and b (5 bytes) plus "--xy--\r\n" (8 bytes), giving 13.
             return m.getReqPOSTBoundary(QStringLiteral(u"a\U0001F600\uD55Cb"), "xy", s.url("/mail"));
         },
         "POST", "/mail", "a?\xC7\xD1" "b--xy--\r\n", {{"Content-Length", "13"}}},
        {"attachment post streams the file",
         [binary](PLHTTPManager &m, RawHttpServer &s, const QString &folder) {
             return m.getReqPostWithAttachment(writeUpload(folder, binary), "b0", s.url("/mail"));
         },
         "POST", "/mail", binary,
         {{"Accept", kAcceptList},
          {"Content-Type", "multipart/form-data; boundary=b0"},
          {"Content-Length", QByteArray::number(binary.size())},
          {"Connection", "Keep-Alive"}}},
        {"attachment post of a missing file sends an empty body",
         [](PLHTTPManager &m, RawHttpServer &s, const QString &folder) {
             // The file does not exist, so the body is empty and Content-Length is 0.
             return m.getReqPostWithAttachment(folder + "/missing", "b0", s.url("/mail"));
         },
         "POST", "/mail", "", {{"Content-Length", "0"}}},
        {"bulk upload",
         [binary](PLHTTPManager &m, RawHttpServer &s, const QString &folder) {
             // getReqBulkmail returns a bool, mapped here to a non-null or null string so that the
             // shared check at the end of the loop still applies.
             return m.getReqBulkmail(writeUpload(folder, binary), s.url("/upload/sid=3")) ? QStringLiteral("made")
                                                                                          : QString();
         },
         "POST", "/upload/sid=3", binary,
         {{"Accept", "text/*"},
          {"Accept-Language", "ko"},
          {"User-Agent", kUserAgent},
          {"Content-Length", QByteArray::number(binary.size())},
          {"Connection", "Keep-Alive"},
          {"Cache-Control", "no-cache"},
          {"Content-Type", QByteArray()}}},
        {"chat log upload",
         [](PLHTTPManager &m, RawHttpServer &s, const QString &) {
             PLHTTPManager::setSaveChatURL(s.url("/client/SaveChat.do"));
             // saveChatPOST returns nothing, so a fixed non-null reply is given for the loop's
             // check.
             m.saveChatPOST("--part\r\n");
             return QStringLiteral("sent");
         },
         "POST", "/client/SaveChat.do", "--part\r\n",
         {{"Content-Type", "multipart/form-data; charset=UTF-8; boundary=---------------------------93e41c6e209110"},
          {"Content-Length", "8"},
          {"Accept-Language", "ko"}}},
    };
}

} // namespace

TEST(PLHTTPManager, EachRequestSendsItsMethodPathBodyAndHeaders)
{
    for (const RequestCase &c : requestCases()) {
        SCOPED_TRACE(c.name);
        // A new server for every case, so that receivedCount of 1 shows the call sent exactly one
        // request.
        RawHttpServer server;
        server.answer(c.path, "reply 1");
        QTemporaryDir folder;
        const QString reply = runOnWorker<QString>(
            [&] { return c.send(PLHTTPManager::sharedManager(), server, folder.path()); });
        ASSERT_EQ(server.receivedCount(), 1);
        const ReceivedRequest request = server.received().first();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.body, c.body);
        for (const Header &header : c.headers) {
            SCOPED_TRACE(header.name.toStdString());
            QByteArray expected = header.value;
            if (!expected.isNull())
                expected.replace("{port}", QByteArray::number(server.port()));
            // Absent headers compare as null. Present ones must also appear exactly once, which
            // would catch a header sent twice.
            EXPECT_EQ(request.header(header.name), expected);
            if (!header.value.isNull()) {
                EXPECT_EQ(request.headerCount(header.name), 1);
            }
        }
        EXPECT_FALSE(reply.isNull());
    }
}

// HTTP/1.1 names a port other than the scheme's own in Host; on the
// scheme's port the header is the host alone, as it always was. The server
// is reached as a proxy, so that the requests can name any host and port.
TEST(PLHTTPManager, HostNamesThePortUnlessItIsTheSchemesOwn)
{
    // All requests go through the proxy, so the named hosts are never resolved. The proxy sees
    // each request's Host header.
    RawHttpServer proxy;
    const QNetworkProxy usual = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    // The scope guard restores the earlier proxy even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(usual); });
    const struct {
        const char *url;
        QByteArray host;
    } cases[] = {
        {"http://mail.parley.test/count", "mail.parley.test"},
        {"http://mail.parley.test:80/count", "mail.parley.test"},
        {"http://mail.parley.test:8080/count", "mail.parley.test:8080"},
        {"http://mail.parley.test:443/count", "mail.parley.test:443"},
        {"http://10.1.2.3:47080/count", "10.1.2.3:47080"},
        {"http://[fd00::1]:8080/count", "[fd00::1]:8080"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const qsizetype heard = proxy.receivedCount();
        runOnWorker<QString>([&] { return PLHTTPManager::sharedManager().getReqGET(QString::fromLatin1(c.url)); });
        ASSERT_EQ(proxy.receivedCount(), heard + 1);
        const ReceivedRequest request = proxy.received().constLast();
        EXPECT_EQ(request.header("Host"), c.host);
        EXPECT_EQ(request.headerCount("Host"), 1);
    }
}

TEST(PLHTTPManager, RepliesComeBackAsTextAndNeverFromACache)
{
    RawHttpServer server;
    server.answer("/memo", "count=1");
    const auto ask = [&] {
        return runOnWorker<QString>([&] { return PLHTTPManager::sharedManager().getReqGET(server.url("/memo")); });
    };
    // The second call sees the changed answer, so the first reply was not reused.
    EXPECT_EQ(ask(), QStringLiteral("count=1"));
    server.answer("/memo", "count=2 \xEC\x9D\xB4");
    EXPECT_EQ(ask(), QStringLiteral(u"count=2 \uC774"));
    EXPECT_EQ(server.receivedCount(), 2);

    const auto post = [&] {
        return runOnWorker<QString>(
            [&] { return PLHTTPManager::sharedManager().getReqPOST("ticket=t", server.url("/memo")); });
    };
    // The POST gets the answer still set from the GET test. The count of 4 shows that all four
    // calls reached the server.
    EXPECT_EQ(post(), QStringLiteral(u"count=2 \uC774"));
    server.answer("/memo", "count=3");
    EXPECT_EQ(post(), QStringLiteral("count=3"));
    EXPECT_EQ(server.receivedCount(), 4);
}

TEST(PLHTTPManager, FailuresGiveNullAndTheMainThreadSendsNothing)
{
    RawHttpServer server;
    server.answer("/count", "x");
    // On the main thread the request would block the interface.
    EXPECT_TRUE(PLHTTPManager::sharedManager().getReqGET(server.url("/count")).isNull());
    EXPECT_TRUE(PLHTTPManager::sharedManager().getReqPOST("a", server.url("/count")).isNull());
    EXPECT_EQ(server.receivedCount(), 0);

    QTcpServer closed;
    // Listening and then closing gives a local port where nothing listens, so the connection is
    // refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/count").arg(closed.serverPort());
    closed.close();
    EXPECT_TRUE(runOnWorker<QString>([&] { return PLHTTPManager::sharedManager().getReqGET(refused); }).isNull());

    // A server that answers, even with an error status and no body, gives text.
    const QString empty =
        runOnWorker<QString>([&] { return PLHTTPManager::sharedManager().getReqGET(server.url("/none")); });
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
}

// A failed request is one line of the log, and it says which request: its
// method and address (without the query, which may hold a ticket); a chat
// log the server refused says that the server copy was not saved. A request
// the server takes and never answers fails at its time-out the same way
// (it was written as merely "aborted").
TEST(PLHTTPManager, AFailedRequestIsOneLineThatNamesIt)
{
    RawHttpServer server; // answers 404 to every path here
    const QString savedChatURL = PLHTTPManager::saveChatURL();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const SilentServer silent;
    const QString unanswered = silent.url();
    struct Case {
        const char *what;
        std::function<void()> request;
        QString expectedStart;
    };
    // Each case must log exactly one line that starts with the expected text. The refused GET
    // carries a query with "secret" that must not reach the log.
    const QList<Case> cases{
        {"a GET without an answer",
         [&] { PLHTTPManager::sharedManager().getReqGET(refused + QStringLiteral("/count?id=alice&t=secret")); },
         QStringLiteral("request failed: GET %1/count: ").arg(refused)},
        {"a chat log without an answer",
         [&] {
             PLHTTPManager::setSaveChatURL(refused + QStringLiteral("/client/SaveChat.do"));
             PLHTTPManager::sharedManager().saveChatPOST(QStringLiteral("--part\r\n"));
         },
         QStringLiteral("request failed: POST %1/client/SaveChat.do: ").arg(refused)},
        {"a chat log the server never answers",
         [&] {
             PLHTTPManager::setSaveChatURL(unanswered + QStringLiteral("/client/SaveChat.do"));
             PLHTTPManager::sharedManager().saveChatPOST(QStringLiteral("--part\r\n"));
         },
         QStringLiteral("request failed: POST %1/client/SaveChat.do: %2")
             .arg(unanswered, QCoreApplication::translate("QAbstractSocket", "Connection timed out"))},
        {"a chat log the server refused",
         [&] {
             PLHTTPManager::setSaveChatURL(server.url(QStringLiteral("/client/SaveChat.do")));
             PLHTTPManager::sharedManager().saveChatPOST(QStringLiteral("--part\r\n"));
         },
         QStringLiteral("the chat log's server copy was not saved: HTTP status 404")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        runOnWorker<bool>([&] {
            c.request();
            return true;
        });
        const QStringList lines = log.captured();
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.constFirst().startsWith(c.expectedStart)) << lines.constFirst().toStdString();
        EXPECT_FALSE(lines.constFirst().contains(QStringLiteral("secret")));
    }
    // The chat log URL read before the cases is put back for later tests.
    PLHTTPManager::setSaveChatURL(savedChatURL);
}

TEST(PLHTTPManager, TheEndOfTheMainLoopAbortsWhatAWorkerWaitsFor)
{
    const SilentServer silent;
    const QString url = silent.url(QStringLiteral("/count"));
    std::atomic<bool> done{false};
    QString reply = QStringLiteral("not yet");
    // The worker's request reaches the silent server and blocks there. The test waits until the
    // server holds the connection before ending the main loop.
    std::thread worker([&] {
        reply = PLHTTPManager::sharedManager().getReqGET(url);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return silent.hasRequests(); }));
    // The program's main loop runs and ends, as when the program quits.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // The worker has its answer at once (none), not after the request's
    // time-out: it is out of the network code before the program ends.
    const bool ended = waitUntil([&] { return done.load(); }, 5000);
    worker.join();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(reply.isNull());
}

TEST(PLHTTPManager, BulkUploadReportsProgressAndItsEnd)
{
    RawHttpServer server;
    server.answer("/upload/sid=1", "0&info");
    QTemporaryDir folder;
    // 2000 copies of 10 bytes give a 20000-byte upload. The last progress notification must report
    // 20000 of 20000 bytes, which is 1.0.
    const QByteArray bytes = repeated("0123456789", 2000);
    const QString path = writeUpload(folder.path(), bytes);

    struct Seen {
        qint64 lastWritten = -1;
        qint64 total = -1;
        float percent = -1;
        QByteArray response;
        int finishes = 0;
    } seen;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Each progress notification overwrites the last values, so only the final one is checked.
    const auto progress = center.addObserver(QLatin1String(notifications::kURLConnectionProgress), nullptr,
                                             [&](const Notification &n) {
                                                 seen.lastWritten = n.userInfo.value("bytesWritten").toLongLong();
                                                 seen.total = n.userInfo.value("totalBytes").toLongLong();
                                                 seen.percent = n.userInfo.value("percent").toFloat();
                                             });
    const auto finish = center.addObserver(QLatin1String(notifications::kURLConnectionFinish), nullptr,
                                           [&](const Notification &n) {
                                               seen.response = n.userInfo.value("responseData").toByteArray();
                                               ++seen.finishes;
                                           });
    EXPECT_TRUE(runOnWorker<bool>(
        [&] { return PLHTTPManager::sharedManager().getReqBulkmail(path, server.url("/upload/sid=1")); }));
    // The observers capture locals by reference, so they are removed before the function returns.
    center.removeObserver(progress);
    center.removeObserver(finish);

    EXPECT_EQ(seen.finishes, 1);
    EXPECT_EQ(seen.response, QByteArray("0&info"));
    EXPECT_EQ(seen.total, bytes.size());
    EXPECT_EQ(seen.lastWritten, bytes.size());
    EXPECT_FLOAT_EQ(seen.percent, 1.0f);
}

TEST(PLHTTPManager, BulkUploadThatFailsPostsNoEnd)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/upload").arg(closed.serverPort());
    closed.close();
    QTemporaryDir folder;
    const QString path = writeUpload(folder.path(), "abc");
    int finishes = 0;
    const auto finish = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(notifications::kURLConnectionFinish), nullptr, [&](const Notification &) { ++finishes; });
    // The upload call still returns true with the connection refused. What the test checks is that
    // no finish notification is posted.
    EXPECT_TRUE(runOnWorker<bool>([&] { return PLHTTPManager::sharedManager().getReqBulkmail(path, refused); }));
    NotificationCenter::defaultCenter().removeObserver(finish);
    EXPECT_EQ(finishes, 0);
}

TEST(PLHTTPManager, CompressedRepliesToMultipartPostsAreInflated)
{
    // These requests name their own Accept-Encoding, so Qt hands the reply
    // over as it came.
    const struct {
        const char *encoding;
        QByteArray body;
        const char *text;
    } cases[] = {
        {"gzip", QByteArray::fromHex("1f8b08000000000002032b4a2d2ecd29b1f5f706007017fb2409000000"), "result=OK"},
        {"deflate", QByteArray::fromHex("789c2b4a2d2ecd29b1f5f7060012a20377"), "result=OK"},
        {"identity", "result=OK", "result=OK"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        RawHttpServer server;
        // Each body is served with its Content-Encoding header. The identity case passes through
        // unchanged, and all three must read as the same text.
        server.answer("/mail", c.body, QByteArray("Content-Encoding: ") + c.encoding + "\r\n");
        const QString reply = runOnWorker<QString>(
            [&] { return PLHTTPManager::sharedManager().getReqPOSTBoundary("x", "b", server.url("/mail")); });
        EXPECT_EQ(reply, QString::fromLatin1(c.text));
    }
}

TEST(PLHTTPManager, RedirectsAreFollowedOnlyWithinTheSameServer)
{
    // The request names its Host, which would be wrong for another server.
    RawHttpServer server;
    RawHttpServer other;
    // /old redirects to /new on the same server, and /away redirects to the other server.
    server.redirect("/old", server.url("/new"));
    server.answer("/new", "moved here");
    server.redirect("/away", other.url("/new"));
    other.answer("/new", "elsewhere");
    EXPECT_EQ(runOnWorker<QString>([&] { return PLHTTPManager::sharedManager().getReqGET(server.url("/old")); }),
              QStringLiteral("moved here"));
    // Two requests show that the redirect was followed with a second request to /new on the same
    // server.
    ASSERT_EQ(server.receivedCount(), 2);
    EXPECT_EQ(server.received().at(1).path, QByteArray("/new"));

    const QString reply =
        runOnWorker<QString>([&] { return PLHTTPManager::sharedManager().getReqGET(server.url("/away")); });
    // The redirect to another server is not followed, so the other server gets no request and its
    // text is never returned.
    EXPECT_NE(reply, QStringLiteral("elsewhere"));
    EXPECT_EQ(other.receivedCount(), 0);
}
