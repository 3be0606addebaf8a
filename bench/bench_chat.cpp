// Chat throughput: 10,000 messages from one client to another through the
// local service's switchboard, in a plain and in an encrypted room. The
// service runs on its own thread, so the main thread's CPU time is the two
// clients' alone (sender and receiver together). Counters: messages per
// second, and client CPU microseconds per message.
//
// The encrypted room uses libcoffer3 on both ends, with a server certificate
// made by the openssl tool when the benchmark starts.

#include "ChatManagement/PLChatMessageProtocol.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "LocalService.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Sessions/PLChatCrypto.h"
#include "SwitchboardServer.h"

#include <coffer.h>
#include <nblob.h>

#include "BenchRun.h"
#include "BenchThreadWarnings.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <ctime>
#include <memory>

using namespace parley;

namespace {

// Sixty seconds for the room to fill and for each burst to arrive; past that the run is skipped
// with an error instead of hanging.
constexpr int kSpinTimeoutMs = 60000;

// The smoke run sends the whole burst too: a burst this long is what shows
// messages lost to a window of messages in flight, and it takes a second.
constexpr int kMessages = 10000;

// Unlike cpuSeconds in BenchSupport.h, which counts the whole process, this counts only the
// calling thread. Called on the main thread, it leaves out the service's thread.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The client side of libcoffer3's key exchange, one session per room key.
class CofferChatCrypto : public PLChatCrypto
{
public:
    // Every session below is made on this one context. The destructor deletes the sessions in its
    // body, which runs before mContext itself is destroyed.
    CofferChatCrypto() { mContext.Init(0); }
    ~CofferChatCrypto() override { qDeleteAll(mSessions); }

    // Makes a new client session from the peer's base64 public key and exports its session key.
    // The session is filed under the key's text, which later calls pass back as sessionKey. If
    // either step fails, the session is deleted and nullopt is answered. The bool argument is not
    // used.
    std::optional<QVariantMap> encryptSessionKey(const QByteArray &publicKey, bool) override
    {
        auto *session = new CNClientSession(&mContext);
        if (!session->Init(reinterpret_cast<const unsigned char *>(publicKey.constData()), unsigned(publicKey.size()),
                           COFFER_BLOB_BASE64, 0)) {
            delete session;
            return std::nullopt;
        }
        const _NBLOB *key = session->ExportSessionKey(COFFER_BLOB_BASE64);
        if (!key) {
            delete session;
            return std::nullopt;
        }
        // The exported blob's bytes, read as Latin-1, serve as both the hash key and the value
        // handed back. The map's size is therefore the same as the string's length.
        const QString value = QString::fromLatin1(reinterpret_cast<const char *>(key->data), qsizetype(key->size));
        // A session already filed under the same key is deleted before the new one takes its
        // place. take answers null when there is none, and deleting null does nothing.
        delete mSessions.take(value);
        mSessions.insert(value, session);
        return QVariantMap{{QStringLiteral("size"), int(key->size)}, {QStringLiteral("value"), value}};
    }
    // With no session under sessionKey this answers a null QString. Otherwise the text's UTF-8
    // bytes are encrypted to a base64 blob, which take turns back into text and frees.
    QString enCryptMessage(const QString &text, const QString &sessionKey) override
    {
        CNClientSession *session = mSessions.value(sessionKey);
        if (!session)
            return {};
        const QByteArray plain = text.toUtf8();
        return take(session->EncryptMessage(reinterpret_cast<const unsigned char *>(plain.constData()),
                                            unsigned(plain.size()), COFFER_BLOB_BASE64));
    }
    // The cipher text is base64, so Latin-1 keeps its bytes unchanged. A missing session, or a
    // DecryptMessage that gives no blob (take then answers a null string), answers nullopt.
    std::optional<QString> deCryptMessage(const QString &text, const QString &sessionKey) override
    {
        CNClientSession *session = mSessions.value(sessionKey);
        if (!session)
            return std::nullopt;
        const QByteArray cipher = text.toLatin1();
        const QString plain = take(session->DecryptMessage(reinterpret_cast<const unsigned char *>(cipher.constData()),
                                                           unsigned(cipher.size()), COFFER_BLOB_BASE64));
        if (plain.isNull())
            return std::nullopt;
        return plain;
    }
    // Deletes and forgets the session for that key; an unknown key does nothing.
    void clearSessionDicForSSK(const QString &sessionKey) override { delete mSessions.take(sessionKey); }

private:
    // Copies a blob's bytes into a QString as UTF-8 and destroys the blob, so every blob handed
    // here is freed once, here. A null blob gives a null QString.
    static QString take(_NBLOB *blob)
    {
        if (!blob)
            return {};
        QString text = QString::fromUtf8(reinterpret_cast<const char *>(blob->data), qsizetype(blob->size));
        DestroyBlob(blob);
        return text;
    }
    CCofferContext mContext;
    // Sessions keyed by the text of their exported session key. The pointers are owned by this
    // object.
    QHash<QString, CNClientSession *> mSessions;
};

// Counts only what the benchmark waits on: messages delivered and users who joined. The other
// callbacks do nothing.
class CountingReceiver : public PLChatMessageProtocol
{
public:
    void messageReceived(const QVariantMap &) override { ++messages; }
    void awayMessageReceived(const QVariantMap &) override {}
    void typingInfoReceived(const QVariantMap &) override {}
    void animiconReceived(const QVariantMap &) override {}
    void userInfoReceived(const QVariantMap &) override {}
    void userJoined(const QVariantMap &) override { ++joined; }
    void userQuited(const QVariantMap &) override {}
    void ackAnimicon(const QVariantMap &) override {}
    void messagesUndelivered(const QVariantMap &) override {}
    int messages = 0;
    int joined = 0;
};

// The manager is built from center in the initializer list, so center must be declared before
// manager, as it is: members are built in declaration order.
struct Client {
    explicit Client(const QString &id, PLChatCrypto *crypto, bool encrypted) : manager(center)
    {
        manager.setIdentityProvider([id] { return PLChatIdentity{id, {}}; });
        manager.setRelayInfoProvider([] { return QVariantMap(); });
        manager.setCrypto(crypto);
        manager.setEncryptMode(encrypted);
        // When a chat session becomes active, the receiver is attached to that session's key;
        // until then no message of the room is counted. The lambda keeps this, so the Client must
        // stay where it was built.
        center.addObserver(QString::fromLatin1(notifications::kChatSessionActivated), nullptr, [this](const Notification &n) {
            manager.setMessageReceiver(&receiver, n.userInfo.value(QStringLiteral("sessionKey")).toString());
        });
    }
    NotificationCenter center;
    PLChatSessionManager manager;
    CountingReceiver receiver;
};

// The local service on a thread of its own.
class ServiceThread
{
public:
    // The thread is started before mContext moves to it, so the blocking call has a running loop
    // to run on. BlockingQueuedConnection makes this thread wait while the lambda runs on the
    // service thread, which is why locals can be captured by reference. The service is therefore
    // made on, and lives on, its own thread.
    bool start(const localservice::ServiceOptions &options)
    {
        mThread.start();
        mContext.moveToThread(&mThread);
        bool started = false;
        QMetaObject::invokeMethod(&mContext, [&] {
            mService = std::make_unique<localservice::LocalService>();
            QString error;
            started = mService->start(options, &error);
            if (!started)
                qWarning("local service: %s", qPrintable(error));
        }, Qt::BlockingQueuedConnection);
        return started;
    }
    // Like port below, this asks the service on its own thread and waits for the answer, so the
    // service's objects are only ever used from the thread they belong to.
    QString createRoom()
    {
        QString key;
        QMetaObject::invokeMethod(&mContext, [&] { key = mService->switchboardServer()->createRoom(); },
                                  Qt::BlockingQueuedConnection);
        return key;
    }
    quint16 port()
    {
        quint16 port = 0;
        QMetaObject::invokeMethod(&mContext, [&] { port = mService->switchboardPort(); }, Qt::BlockingQueuedConnection);
        return port;
    }
    // The service is destroyed on its own thread first, and only then is that thread's loop
    // stopped and joined. In the other order, the blocking reset would have no loop to run on.
    ~ServiceThread()
    {
        QMetaObject::invokeMethod(&mContext, [&] { mService.reset(); }, Qt::BlockingQueuedConnection);
        mThread.quit();
        mThread.wait();
    }

private:
    QThread mThread;
    QObject mContext;
    std::unique_ptr<localservice::LocalService> mService;
};

// Runs the openssl tool and waits up to 60 s. It answers true only if the tool finished normally
// with exit code 0; a tool that cannot start fails waitForFinished, so that answers false too.
bool openssl(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("openssl"), arguments);
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

void BM_ChatMessages(benchmark::State &state)
{
    // Argument 0 measures the plain room and 1 the encrypted one.
    const bool encrypted = state.range(0) != 0;
    setLogSink([](const QString &) {});
    QTemporaryDir dir;
    localservice::ServiceOptions options;
    // dir is declared before service, so the key and certificate files outlive the service that
    // reads them.
    if (encrypted) {
        options.keyFile = dir.filePath(QStringLiteral("server.key"));
        options.certChainFile = dir.filePath(QStringLiteral("server.pem"));
        if (!openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", options.keyFile, "-out",
                      options.certChainFile, "-subj", "/CN=sb.parley.test", "-days", "2"})) {
            state.SkipWithError("the openssl tool made no certificate");
            return;
        }
    }
    ServiceThread service;
    if (!service.start(options)) {
        state.SkipWithError("the local service did not start");
        return;
    }
    // The crypto objects are declared before the clients, so they are destroyed after the clients
    // that were given them.
    CofferChatCrypto aliceCrypto, bobCrypto;
    Client alice(QStringLiteral("alice"), &aliceCrypto, encrypted), bob(QStringLiteral("bob"), &bobCrypto, encrypted);
    const QString key = service.createRoom();
    const quint16 port = service.port();
    // Alice gets the switchboard's details for the room, with bob listed as the buddy. Bob gets an
    // invitation to the same room key and port on 127.0.0.1.
    alice.center.post(QString::fromLatin1(notifications::kSwitchBoardInfoReceived), nullptr,
                      {{QStringLiteral("tid"), 1}, {QStringLiteral("ip"), QStringLiteral("127.0.0.1")}, {QStringLiteral("key"), key},
                       {QStringLiteral("port"), port}, {QStringLiteral("buddyIDs"), QStringList{QStringLiteral("bob")}},
                       {QStringLiteral("sessionUUID"), QStringLiteral("u")}});
    bob.center.post(QString::fromLatin1(notifications::kInvitedToChat), nullptr,
                    {{QStringLiteral("ip"), QStringLiteral("127.0.0.1")}, {QStringLiteral("key"), key}, {QStringLiteral("port"), port}});
    // The room counts as full when alice has seen one user join and bob's session counts one user.
    // Only then can a message reach bob.
    const auto joined = [&] { return alice.receiver.joined == 1 && bob.manager.userCountForSession(key) == 1; };
    if (!parley::bench::spin(joined, kSpinTimeoutMs)) {
        state.SkipWithError("the room did not fill");
        return;
    }
    const QString text = QStringLiteral("Helvetica\t000000\t\tHow about lunch at noon? Ok, see you there.");
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        // The target is counted from bob's running total, so a burst cannot end on messages
        // counted before it.
        const int target = bob.receiver.messages + kMessages;
        const auto startWall = std::chrono::steady_clock::now();
        const double startCpu = threadCpuSeconds();
        // The whole burst is sent before the event loop turns again. spin then runs events until
        // bob has counted every message, so both timings cover sending, the switchboard and
        // receiving.
        for (int i = 0; i < kMessages; ++i)
            alice.manager.sendMessage(text, key);
        if (!parley::bench::spin([&] { return bob.receiver.messages >= target; }, kSpinTimeoutMs)) {
            state.SkipWithError("messages lost");
            return;
        }
        cpu += threadCpuSeconds() - startCpu;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall).count();
    }
    // For example, 10,000 messages taking 2 s of wall time and 0.5 s of CPU read 5,000 messages
    // per second and 50 µs per message.
    const double messages = double(kMessages) * double(state.iterations());
    state.counters["messages_per_s"] = messages / wall;
    state.counters["client_cpu_us_per_msg"] = cpu * 1e6 / messages;
    // The managers are reset while the service still runs. The clients and then the service are
    // destroyed afterwards, in reverse order of declaration.
    alice.manager.reset();
    bob.manager.reset();
}

// One iteration per room, since a burst is long on its own. Real time is used because the work
// waits on the service's thread.
BENCHMARK(BM_ChatMessages)->Arg(0)->Arg(1)->ArgNames({"encrypted"})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    parley::bench::failOnQtThreadWarnings();
    QCoreApplication app(argc, argv);
    return parley::bench::runBenchmarks(argc, argv);
}
