// Arbitrary bytes from a peer into peer-to-peer sessions: one receiving a
// file, then one connection the listener accepted, of three kinds as the
// input's first byte says: on a client that offered the peer a file and
// answered its connection offer (ATHC, ACCEPT, START, END from a stranger or
// from the peer); receiving a file whose bytes trickle in, a few at a time
// with the event loop run between; or replaying the cookie of a transfer
// whose connection has ended (it must not be answered). Each input gets
// fresh downloads, offers and cookies, which are cancelled (the partial
// files removed) afterwards; its connections end as connections do, told to
// the manager, which spends their cookies.

#include "FileTransfer/PLCookieManager.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "FileTransfer/PLP2PSession.h"
#include "FileTransfer/PLP2PSessionManager.h"
#include "FileTransfer/PLSettingFileSaveQuestion.h"
#include "FileTransfer/PLTransferChatLink.h"
#include "FileTransfer/PLTransferSessionLink.h"
#include "Log.h"
#include "FuzzSupport.h"
#include "Net/AsyncSocket.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

using namespace parley;

namespace {

class QuietLink : public PLTransferSessionLink, public PLTransferChatLink
{
public:
    bool requestTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool acceptTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool rejectTransferFile(const QVariantMap &, const QString &, const QString &) override { return true; }
    bool cancelUploadFile(const QVariantMap &, const QString &, const QString &) override { return true; }
    bool requestP2PConnectToUser(const QString &, const QString &, const QString &) override { return true; }
    void requestFRInfo(const QString &, const QString &) override {}
    void requestFRConnectForFRCookie(const QString &) override {}
};

// Hands over each connection it accepts.
class Listener : public AsyncSocketDelegate
{
public:
    void onSocketDidAcceptNewSocket(AsyncSocket *, AsyncSocket *newSocket) override { accepted = newSocket; }
    AsyncSocket *accepted = nullptr;
};


struct Harness
{
    Harness()
    {
        setLogSink([](const QString &) {});
        defaults = std::make_unique<UserDefaults>(QDir(folder.path()).filePath(QStringLiteral("d.plist")));
        question = std::make_unique<PLSettingFileSaveQuestion>(*defaults);
        p2p = std::make_unique<PLP2PSessionManager>(0);
        files = std::make_unique<PLFileTransferManager>(*p2p, cookies);
        files->setDownloadPath(folder.path());
        files->setSaveQuestion(question.get());
        files->setSession(&link);
        files->setChatLink(&link);
        source = QDir(folder.path()).filePath(QStringLiteral("offered.bin"));
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(20000, 'o'));
        file.close();
        listener.acceptOnPort(0);
        // What the managers remember of cookies handed out and spent is full
        // from the start: growing with every input, it would be taken for a
        // leak and checked for one after each.
        for (int i = 0; i < PLCookieManager::kRemembered; ++i) {
            cookies.p2pCookie();
            cookies.fileTransferCookie();
        }
        for (int i = 0; i <= PLP2PSessionManager::kSpentRemembered; ++i)
            p2p->connectOfferSent(QStringLiteral("spent:%1").arg(i), QStringLiteral("gone"), QStringLiteral("me"),
                                  QStringLiteral("peer"));
    }

    // The peer's connection offer for the files offered to it, answered: its
    // connection goes nowhere, the record stays.
    QString answerConnectOffer()
    {
        const QString cookie = QStringLiteral("peer:%1").arg(++serial);
        p2p->createConnectSession({{QStringLiteral("p2pCookie"), cookie},
                                   {QStringLiteral("myID"), QStringLiteral("me")},
                                   {QStringLiteral("buddyID"), QStringLiteral("peer")},
                                   {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("portNo"), 9},
                                   {QStringLiteral("isSender"), true},
                                   {QStringLiteral("subCmd"), QStringLiteral("NEW")}});
        return cookie;
    }

    QString offerFile()
    {
        if (!files->uploadFiles({source}, QStringLiteral("peer"), QStringLiteral("room")))
            return QString();
        return files->fileCookies().last();
    }

    // A download offered by the peer and accepted, with this client's
    // connection offer; answers its P2P cookie.
    QString acceptDownload(const QString &fileCookie)
    {
        files->downloadRequestReceived(
            {{QStringLiteral("sessionKey"), QStringLiteral("room")},
             {QStringLiteral("userID"), QStringLiteral("peer")},
             {QStringLiteral("dpKey"), QStringLiteral("dp")},
             {QStringLiteral("fileInfos"),
              QVariantList{QVariantMap{{QStringLiteral("cookie"), fileCookie},
                                       {QStringLiteral("fileName"), QStringLiteral("f.bin")},
                                       {QStringLiteral("fileSize"), 20000}}}}});
        files->acceptDownloadFor(fileCookie);
        const QString p2pCookie = QStringLiteral("9:%1").arg(++serial);
        p2p->connectOfferSent(p2pCookie, fileCookie, QStringLiteral("me"), QStringLiteral("peer"));
        return p2pCookie;
    }

    // A session around a connection the listener accepted.
    PLP2PSession *acceptSession(QTcpSocket &client)
    {
        AsyncSocket *accepted = acceptOne(client);
        if (!accepted)
            return nullptr;
        auto *session = new PLP2PSession(accepted);
        session->setDelegate(p2p.get());
        session->setFileTransferManager(files.get());
        session->setIsListenMode(true);
        return session;
    }

    // Ends a session as the end of its connection would: the manager, when
    // it still holds the session, forgets it and spends what it carried, so
    // that grants do not pile up and later inputs meet spent cookies.
    void dispose(QPointer<PLP2PSession> &session)
    {
        if (session && session->delegate())
            p2p->p2pSessionDisconnected(session);
        if (session) {
            session->setDelegate(nullptr);
            session->disposeLater();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void forgetUpload(const QString &fileCookie)
    {
        files->cancelUploadFor(fileCookie);
        files->removeFileInfoForCookie(fileCookie);
    }

    void forgetDownload(const QString &fileCookie)
    {
        files->cancelDownloadFor(fileCookie);
        files->removeFileInfoForCookie(fileCookie);
    }

    // A connection from a client socket, accepted and open; nullptr when
    // none came.
    AsyncSocket *acceptOne(QTcpSocket &client)
    {
        accepts.accepted = nullptr;
        client.connectToHost(QStringLiteral("127.0.0.1"), listener.localPort());
        QElapsedTimer clock;
        clock.start();
        while (!(accepts.accepted && accepts.accepted->isConnected()) && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (accepts.accepted && !accepts.accepted->isConnected()) {
            delete accepts.accepted;
            accepts.accepted = nullptr;
        }
        return accepts.accepted;
    }

    int argc = 1;
    char name[5] = "fuzz";
    char *argv[1] = {name};
    QCoreApplication app{argc, argv};
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PLSettingFileSaveQuestion> question;
    QuietLink link;
    PLCookieManager cookies;
    std::unique_ptr<PLP2PSessionManager> p2p;
    std::unique_ptr<PLFileTransferManager> files;
    int serial = 0;
    QString source;
    Listener accepts;
    AsyncSocket listener{&accepts};
};

QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

void feedAcceptedSession(Harness *h, const uint8_t *data, size_t size)
{
    const QString fileCookie = h->offerFile();
    if (fileCookie.isEmpty())
        return;
    const QString p2pCookie = h->answerConnectOffer();
    QTcpSocket client;
    QPointer<PLP2PSession> session = h->acceptSession(client);
    if (session) {
        // A quarter as strangers, a quarter after the peer's own greeting,
        // half after its greeting and its acceptance of the file.
        QByteArray bytes;
        const uint8_t mode = size > 0 ? data[0] : 0;
        if (mode & 2)
            bytes += "ATHC 1 peer me " + p2pCookie.toUtf8() + " 6004 0\r\n";
        if ((mode & 6) == 6)
            bytes += "FILE 2 ACCEPT " + fileCookie.toUtf8() + " 0\r\n";
        bytes += bytesOf(data, size);
        session->dataReceived(bytes);
        parley::fuzz::handleWaitingFrames(session.data());
    }
    h->dispose(session);
    h->forgetUpload(fileCookie);
}

// A download whose first bytes come a few at a time (1 to 8, as the input
// says), the event loop run between; the rest at once.
void feedTrickledDownload(Harness *h, const uint8_t *data, size_t size)
{
    constexpr size_t kTrickled = 256;
    const QString fileCookie = QStringLiteral("%1:9:124").arg(++h->serial);
    const QString p2pCookie = h->acceptDownload(fileCookie);
    QTcpSocket client;
    QPointer<PLP2PSession> session = h->acceptSession(client);
    if (session)
        session->dataReceived("ATHC 1 peer me " + p2pCookie.toUtf8()
                              + " 6004 0\r\nFILE 1 INFO FILENAME 20000 CHAT 0\r\n");
    for (size_t at = 0; session && at < size;) {
        const size_t slice = at < kTrickled ? qMin<size_t>(size - at, size_t(data[at] % 8) + 1) : size - at;
        session->dataReceived(bytesOf(data + at, slice));
        parley::fuzz::handleWaitingFrames(session.data());
        at += slice;
        QCoreApplication::processEvents();
    }
    h->dispose(session);
    h->forgetDownload(fileCookie);
}

// The connection that carried a file ends; a second one replays its cookie
// for the other file offered to the peer, and is not answered.
void feedReusedCookie(Harness *h, const uint8_t *data, size_t size)
{
    const QString carried = h->offerFile();
    const QString waiting = h->offerFile();
    if (carried.isEmpty() || waiting.isEmpty())
        return;
    const QString p2pCookie = h->answerConnectOffer();
    const QByteArray athc = "ATHC 1 peer me " + p2pCookie.toUtf8() + " 6004 0\r\n";
    {
        QTcpSocket client;
        QPointer<PLP2PSession> first = h->acceptSession(client);
        if (first) {
            first->dataReceived(athc + "FILE 2 ACCEPT " + carried.toUtf8() + " 0\r\n");
            if (first)
                first->disconnect();
        }
        h->dispose(first);
    }
    QTcpSocket client;
    QPointer<PLP2PSession> replay = h->acceptSession(client);
    if (replay) {
        replay->dataReceived(athc + "FILE 2 ACCEPT " + waiting.toUtf8() + " 0\r\n" + bytesOf(data, size));
        parley::fuzz::handleWaitingFrames(replay.data());
        if (replay && replay->isAuthenticated())
            abort();
    }
    h->dispose(replay);
    h->forgetUpload(carried);
    h->forgetUpload(waiting);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness *h = new Harness;
    const QString cookie = QStringLiteral("%1:9:123").arg(++h->serial);
    const QString p2pCookie = h->acceptDownload(cookie);

    QPointer<PLP2PSession> session = new PLP2PSession(QStringLiteral("127.0.0.1"), 9);
    session->setDelegate(h->p2p.get());
    session->setFileTransferManager(h->files.get());
    session->setIsSender(false);
    session->setTargetID(QStringLiteral("peer"));
    session->setCookie(p2pCookie);
    session->setFileCookie(cookie);
    // Half the inputs as they come; the other half after a valid start, so
    // that DATA bodies reach the file.
    if (size > 0 && (data[0] & 1))
        session->dataReceived(QByteArrayLiteral("FILE 1 INFO FILENAME 20000 CHAT 0\r\n"));
    if (session)
        session->dataReceived(bytesOf(data, size));
    parley::fuzz::handleWaitingFrames(session.data());
    h->dispose(session);
    h->forgetDownload(cookie);

    // Then one accepted connection, of the kind the input's first byte picks.
    switch (size > 0 ? (data[0] >> 3) % 3 : 0) {
    case 0: feedAcceptedSession(h, data, size); break;
    case 1: feedTrickledDownload(h, data, size); break;
    default: feedReusedCookie(h, data, size); break;
    }
    // Whatever the input left going ends with it (the answered offers'
    // connections, refused), so that nothing it made lives on into the next.
    QElapsedTimer clock;
    clock.start();
    while (h->p2p->liveSessionCount() > 0 && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
