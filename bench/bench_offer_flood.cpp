// Offer flood: the messenger as main() assembles it (ParleyProgram,
// offscreen, a child process) signed in as alice to the local service, and
// a buddy who offers her files and cancels each at once, far faster than she
// handles them: bob invites her into a room on a switchboard of the
// benchmark's own, which writes the whole burst of pairs (an offer line and
// its cancellation line each) to her connection in one go, as a hostile
// buddy's room would. Each pair gives the messenger a row in the transfer
// window (of which the ended ones beyond the window's bound leave again) and
// the offer's, the file's and the cancellation's lines in the room's chat
// window (of which the file lines beyond the chat's bound leave again).
//
// The messenger measures itself from the first offer it sees to the last
// cancellation: the time and CPU per pair, the longest pass of its event
// loop (the longest gap between the ticks of a timer that fires at every
// pass: how long a paint, a key or another connection waited at most), and
// what the burst added to its peak memory. The goal: no pass over 100 ms.
//
// The program runs itself as a child with a home folder and a session bus of
// its own. Output: JSON lines.
//
//   bench_offer_flood [--pairs N]

#include "BenchLocalService.h"
#include "BenchMessenger.h"
#include "BenchSmoke.h"

#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Conversation/KCWebView.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ParleyProgram.h"
#include "SignedInPeer.h"
#include "Transfer/TransferController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

using parley::bench::spin;
namespace nn = parley::notifications;

void print(const QJsonObject &line)
{
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_offer_flood: %s\n", what);
    return 1;
}

// --- the messenger (the child) ------------------------------------------------

// Times the passes of the event loop while it runs: a timer that fires at
// every pass, and the longest gap between two of its ticks.
class PassClock
{
public:
    PassClock()
    {
        mTick.setInterval(0);
        QObject::connect(&mTick, &QTimer::timeout, [this] {
            const qint64 now = mSince.nsecsElapsed();
            mLongest = std::max(mLongest, now - mLast);
            mOver100 += now - mLast > 100'000'000 ? 1 : 0;
            mLast = now;
            ++mPasses;
        });
    }
    void start()
    {
        mSince.start();
        mLast = 0;
        mTick.start();
    }
    void stop() { mTick.stop(); }
    double longestMs() const { return double(mLongest) / 1e6; }
    qint64 passes() const { return mPasses; }
    qint64 passesOver100Ms() const { return mOver100; }

private:
    QTimer mTick;
    QElapsedTimer mSince;
    qint64 mLast = 0;
    qint64 mLongest = 0;
    qint64 mPasses = 0;
    qint64 mOver100 = 0;
};

int runChild(int argc, char **argv, int pairs)
{
    parley::bench::quietOffscreenPlatform();
    QApplication app(argc, argv);
    const std::unique_ptr<parley::ParleyProgram> messenger = parley::bench::startMessenger();
    if (!messenger || !parley::bench::signInFromLoginForm(*messenger, QStringLiteral("alice-pw"))) {
        std::fprintf(stderr, "bench_offer_flood: alice did not sign in\n");
        return 1;
    }
    parley::ParleyProgram &program = *messenger;
    // Rooms in the clear, as the privacy preference sets them: the
    // benchmark's switchboard exchanges no keys.
    parley::PLChatSessionManager::sharedManager().setEncryptMode(false);

    PassClock passes;
    QElapsedTimer wall;
    double cpuAtStart = 0;
    long peakAtStart = 0;
    int offered = 0;
    int cancelled = 0;
    parley::NotificationCenter &center = parley::NotificationCenter::defaultCenter();
    center.addObserver(&app, QLatin1String(nn::kFileDownloadRequestReceived), nullptr,
                       [&](const parley::Notification &n) {
                           if (offered == 0) {
                               wall.start();
                               cpuAtStart = parley::bench::cpuSeconds();
                               peakAtStart = parley::bench::peakRSSKiB();
                               passes.start();
                           }
                           offered += int(n.userInfo.value(QLatin1String(nn::kKeyFileCookies)).toList().size());
                       });
    center.addObserver(&app, QLatin1String(nn::kFileDownloadCancelled), nullptr, [&](const parley::Notification &) {
        if (++cancelled != pairs)
            return;
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = parley::bench::cpuSeconds() - cpuAtStart;
        passes.stop();
        // Once the last cancellation's own work is done.
        QTimer::singleShot(0, &app, [&program, &passes, seconds, cpu, peakAtStart, pairs, offered] {
            parley::ChatManager &chats = program.chats().manager();
            int paragraphs = 0;
            qsizetype chatText = 0;
            for (parley::ChatDocument *chat : chats.documents()) {
                paragraphs += chat->transcript()->document()->blockCount();
                chatText += chat->getChatText().size();
            }
            print({{"pairs", pairs},
                   {"offered", offered},
                   {"seconds", seconds},
                   {"cpuSeconds", cpu},
                   {"longestPassMs", passes.longestMs()},
                   {"passes", passes.passes()},
                   {"passesOver100Ms", passes.passesOver100Ms()},
                   {"peakAddedMB", double(parley::bench::peakRSSKiB() - peakAtStart) / 1024.0},
                   {"rows", qint64(program.chats().transfers().receiveRows().size())},
                   {"paragraphs", paragraphs},
                   {"chatTextChars", qint64(chatText)}});
        });
    });
    print({{"ready", true}});
    return app.exec();
}

// --- the room (in the parent) ---------------------------------------------------

// Bob's switchboard: answers alice's ENTR with bob in the room, and then
// writes what it is given to her.
class Switchboard
{
public:
    Switchboard()
    {
        mServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                mAlice = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    mReceived += socket->readAll();
                    qsizetype end;
                    while ((end = mReceived.indexOf("\r\n")) >= 0) {
                        const QList<QByteArray> words = mReceived.left(end).split(' ');
                        mReceived.remove(0, end + 2);
                        if (words.value(0) == "ENTR") {
                            socket->write("ENTR " + words.value(1) + "\r\nUSER " + words.value(1)
                                          + " 1 1 bob@parley.test Bob Bob\r\n");
                            mEntered = true;
                        }
                    }
                });
            }
        });
    }
    quint16 port() const { return mServer.serverPort(); }
    bool entered() const { return mEntered; }
    void write(const QByteArray &bytes) { mAlice->write(bytes); }

private:
    QTcpServer mServer;
    QPointer<QTcpSocket> mAlice;
    QByteArray mReceived;
    bool mEntered = false;
};

// Bob, signed in on the notification server by hand, invites alice into a
// room on the switchboard at `port`.
void invite(parley::test::SignedInPeer &bob, const QByteArray &who, quint16 port, const QByteArray &key)
{
    const QByteArray invitation = "INVT bob@parley.test 127.0.0.1 " + QByteArray::number(port) + ' ' + key;
    bob.send("CTOC 8 " + who + " N " + QByteArray::number(invitation.size()) + "\r\n" + invitation);
}

// The burst: `pairs` offers of one file, each followed by its cancellation.
QByteArray burst(int pairs)
{
    QByteArray bytes;
    for (int i = 0; i < pairs; ++i) {
        const QByteArray cookie = QByteArray::number(100000 + i) + ":300001:" + QByteArray::number(100 + i % 900);
        bytes += "WHSP 0 bob@parley.test|dp FILE REQUEST%091%09photo-" + QByteArray::number(i) + ".jpg|100000|"
               + cookie + "\r\nWHSP 0 bob@parley.test|dp FILE CANCEL%091%09" + cookie + "\r\n";
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    int pairs = parley::bench::sized(6000, 600);
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--pairs") == 0)
            pairs = std::max(1, QByteArray(argv[i + 1]).toInt());
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child") == 0)
            return runChild(argc, argv, pairs);

    QCoreApplication app(argc, argv);
    const parley::bench::TestCertificates certificates;
    if (!certificates.ok)
        return fail("no certificates (openssl)");
    QTemporaryDir home;
    const QString endpoints = home.filePath(QStringLiteral("endpoints.conf"));
    QProcess service;
    const QByteArray ports = parley::bench::startDemoService(service, certificates, endpoints);
    if (ports.isEmpty())
        return fail("the local service did not start");
    const quint16 notificationPort = parley::bench::listeningPort(ports, "notification");
    QProcess bus;
    const QString busAddress = parley::bench::startPrivateBus(bus);
    if (notificationPort == 0 || busAddress.isEmpty())
        return fail("no notification port or no session bus (dbus-daemon)");

    QProcess child;
    child.setProcessEnvironment(parley::bench::messengerEnvironment(home.path(), endpoints, busAddress));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QStringLiteral("--pairs"), QString::number(pairs)});
    QByteArray childOut;
    QJsonObject result;
    bool ready = false;
    const auto readChild = [&] {
        for (const QJsonObject &line : parley::bench::takeJsonLines(child, childOut)) {
            if (line.value(QStringLiteral("ready")).toBool())
                ready = true;
            else if (line.contains(QStringLiteral("pairs")))
                result = line;
        }
        return child.state() == QProcess::NotRunning;
    };
    int status = 0;
    if (!spin([&] { return readChild() || ready; }, 60000) || !ready)
        status = fail("the messenger did not sign in");

    Switchboard room;
    std::unique_ptr<parley::test::SignedInPeer> bob;
    if (status == 0) {
        bob = std::make_unique<parley::test::SignedInPeer>(notificationPort, "bob@parley.test", "bob-pw");
        if (!bob->signedIn())
            status = fail("bob did not sign in");
    }
    if (status == 0) {
        invite(*bob, "alice@parley.test", room.port(), "flood-room");
        if (!spin([&] { return readChild() || room.entered(); }, 30000) || !room.entered())
            status = fail("alice did not enter bob's room");
    }
    if (status == 0) {
        room.write(burst(pairs));
        // The old code took minutes for 6,000 pairs on a loaded machine.
        if (!spin([&] { return readChild() || !result.isEmpty(); }, 900000) || result.isEmpty())
            status = fail("the messenger did not see every cancellation");
    }
    child.terminate();
    if (!child.waitForFinished(20000))
        child.kill();
    bus.kill();
    bus.waitForFinished(2000);
    service.kill();
    service.waitForFinished(5000);
    if (status != 0)
        return status;
    if (result.value(QStringLiteral("offered")).toInt() != pairs)
        return fail("offers went missing");

    const double seconds = result.value(QStringLiteral("seconds")).toDouble();
    const double cpu = result.value(QStringLiteral("cpuSeconds")).toDouble();
    print({{"benchmark", "offer_flood"},
           {"pairs", pairs},
           {"ms_per_pair", seconds * 1e3 / pairs},
           {"cpu_ms_per_pair", cpu * 1e3 / pairs},
           {"seconds", seconds},
           {"longest_pass_ms", result.value(QStringLiteral("longestPassMs"))},
           {"passes", result.value(QStringLiteral("passes"))},
           {"passes_over_100_ms", result.value(QStringLiteral("passesOver100Ms"))},
           {"peak_rss_added_MB", result.value(QStringLiteral("peakAddedMB"))},
           {"rows_at_end", result.value(QStringLiteral("rows"))},
           {"paragraphs_at_end", result.value(QStringLiteral("paragraphs"))},
           {"chat_text_chars_at_end", result.value(QStringLiteral("chatTextChars"))}});
    return 0;
}
