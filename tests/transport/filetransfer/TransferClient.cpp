/*
 * Joins two in-process clients for transfer tests. TransferLink stands in for one client's account
 * session: it turns that client's offers, rejections, cancels and P2P or relay connect requests
 * into the calls the peer's or its own managers would get from the server. Each such call is
 * queued through an event loop, so a request returns before it has any effect. TransferClient owns
 * a folder, defaults, cookies, a P2P manager and a file manager, which linkTo wires to a new link.
 * TransferEvents records the transfer notifications by name and file cookie.
 */
#include "TransferClient.h"

#include "FileRelayServer.h"
#include "NotificationNames.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace parley::test {

namespace nn = notifications;

namespace {
const QString kLoopback = QStringLiteral("127.0.0.1");
} // namespace

// Using mContext as the receiver runs fn on its thread at a later loop pass, and drops it if the
// context is destroyed first.
void TransferLink::later(std::function<void()> fn) { QTimer::singleShot(0, &mContext, std::move(fn)); }

void TransferLink::laterOn(TransferClient *target, std::function<void()> fn)
{
    // When both contexts share a thread, the call is queued on this link's context; otherwise it
    // is posted to the target's, so it runs on the target's thread.
    if (target->context.thread() == mContext.thread()) {
        later(std::move(fn));
        return;
    }
    QMetaObject::invokeMethod(&target->context, std::move(fn), Qt::QueuedConnection);
}

QString TransferLink::issueRelayCookie()
{
    // A blocking queued call into the current thread would deadlock, so the same-thread case calls
    // directly.
    if (mRelay->thread() == QThread::currentThread())
        return mRelay->issueCookie();
    QString cookie;
    QMetaObject::invokeMethod(mRelay, [&] { cookie = mRelay->issueCookie(); }, Qt::BlockingQueuedConnection);
    return cookie;
}

int TransferLink::relayPort()
{
    if (mRelay->thread() == QThread::currentThread())
        return mRelay->port();
    int port = 0;
    QMetaObject::invokeMethod(mRelay, [&] { port = mRelay->port(); }, Qt::BlockingQueuedConnection);
    return port;
}

// Each outgoing "fileCookie" is renamed to the "cookie" key of the offer the peer receives; for
// user bob the dpKey becomes "dp-bob".
bool TransferLink::requestTransferFiles(const QVariantList &files, const QString &sessionKey, const QString &)
{
    QVariantList infos;
    for (const QVariant &item : files) {
        const QVariantMap file = item.toMap();
        infos.append(QVariantMap{{QStringLiteral("cookie"), file.value(QStringLiteral("fileCookie"))},
                                 {QStringLiteral("fileName"), file.value(QStringLiteral("fileName"))},
                                 {QStringLiteral("fileSize"), file.value(QStringLiteral("fileSize"))}});
    }
    const QVariantMap offer{{QStringLiteral("sessionKey"), sessionKey},
                            {QStringLiteral("userID"), mSelf.userID},
                            {QStringLiteral("dpKey"), QStringLiteral("dp-") + mSelf.userID},
                            {QStringLiteral("fileInfos"), infos}};
    TransferClient *peer = &mPeer;
    laterOn(peer, [peer, offer] { peer->files->downloadRequestReceived(offer); });
    return true;
}

bool TransferLink::acceptTransferFiles(const QVariantList &, const QString &, const QString &)
{
    // Acceptance is only counted; the peer is told nothing.
    ++accepts;
    return true;
}

bool TransferLink::rejectTransferFile(const QVariantMap &file, const QString &, const QString &)
{
    TransferClient *peer = &mPeer;
    const QString cookie = file.value(QStringLiteral("fileCookie")).toString();
    laterOn(peer, [peer, cookie] { peer->files->uploadRejected(cookie); });
    return true;
}

bool TransferLink::cancelUploadFile(const QVariantMap &file, const QString &, const QString &)
{
    TransferClient *peer = &mPeer;
    const QString cookie = file.value(QStringLiteral("fileCookie")).toString();
    laterOn(peer, [peer, cookie] { peer->files->downloadCancelled(cookie); });
    return true;
}

// Three steps: this client records its offer, the peer gets REQC NEW and connects to this client's
// port as sender, and, only if the peer took it, this client gets REQC RES with the peer's port.
// The RES step is skipped when a session keyed user-cookie already exists, as for carol and cookie
// 42, "carol-42", meaning the peer's connection already arrived.
bool TransferLink::requestP2PConnectToUser(const QString &userID, const QString &, const QString &fileCookie)
{
    ++connectRequests;
    const QString p2pCookie = mSelf.cookies.p2pCookie();
    mSelf.p2p->connectOfferSent(p2pCookie, fileCookie, mSelf.userID, userID);
    TransferClient *self = &mSelf;
    TransferClient *peer = &mPeer;
    // After advertiseRefusedPort this is a port nothing listens on.
    const int myPort = mSelf.advertisedPort();
    // REQC NEW: the uploader connects to us and answers with its own address.
    TransferLink *link = this;
    laterOn(peer, [link, self, peer, userID, p2pCookie, myPort] {
        // A false answer, when nothing offered to that peer waits for a connection, ends the
        // exchange with no RES.
        if (!peer->p2p->createConnectSession({{QStringLiteral("p2pCookie"), p2pCookie},
                                              {QStringLiteral("myID"), peer->userID},
                                              {QStringLiteral("buddyID"), self->userID},
                                              {QStringLiteral("ip"), kLoopback},
                                              {QStringLiteral("portNo"), myPort},
                                              {QStringLiteral("isSender"), true},
                                              {QStringLiteral("subCmd"), QStringLiteral("NEW")}}))
            return;
        // Read on the peer's side, inside its queued call.
        const int peerPort = peer->advertisedPort();
        // REQC RES
        link->laterOn(self, [self, userID, p2pCookie, peerPort] {
            if (self->files->isP2PSessionExist(userID + QLatin1Char('-') + p2pCookie))
                return;
            self->p2p->createConnectSession({{QStringLiteral("p2pCookie"), p2pCookie},
                                             {QStringLiteral("myID"), self->userID},
                                             {QStringLiteral("buddyID"), userID},
                                             {QStringLiteral("ip"), kLoopback},
                                             {QStringLiteral("portNo"), peerPort},
                                             {QStringLiteral("isSender"), false},
                                             {QStringLiteral("subCmd"), QStringLiteral("RES")}});
        });
    });
    return true;
}

void TransferLink::requestFRInfo(const QString &userID, const QString &fileCookie)
{
    // Counted even without a relay, so a test can see that the request was made.
    ++relayRequests;
    if (!mRelay)
        return;
    // REFR answered: the relay's address and a relay cookie.
    const QString frCookie = issueRelayCookie();
    const QString p2pCookie = mSelf.cookies.p2pCookie();
    // Kept so that requestFRConnectForFRCookie can hand the uploader the same p2p cookie for this
    // relay cookie.
    mRelayP2PCookies.insert(frCookie, p2pCookie);
    TransferClient *self = &mSelf;
    const int relayPort = this->relayPort();
    laterOn(self, [self, userID, fileCookie, frCookie, p2pCookie, relayPort] {
        // This client, as receiver, connects to the relay with both cookies and no subCmd.
        self->p2p->createConnectSession({{QStringLiteral("p2pCookie"), p2pCookie},
                                         {QStringLiteral("myID"), self->userID},
                                         {QStringLiteral("buddyID"), userID},
                                         {QStringLiteral("ip"), kLoopback},
                                         {QStringLiteral("portNo"), relayPort},
                                         {QStringLiteral("isSender"), false},
                                         {QStringLiteral("frCookie"), frCookie},
                                         {QStringLiteral("fileCookie"), fileCookie}});
    });
}

void TransferLink::requestFRConnectForFRCookie(const QString &frCookie)
{
    // take removes the entry, so an unknown or repeated relay cookie gives an empty p2p cookie and
    // nothing is sent.
    const QString p2pCookie = mRelayP2PCookies.take(frCookie);
    if (p2pCookie.isEmpty() || !mRelay)
        return;
    TransferClient *self = &mSelf;
    TransferClient *peer = &mPeer;
    const int relayPort = this->relayPort();
    // REQC FR
    laterOn(peer, [self, peer, frCookie, p2pCookie, relayPort] {
        // The peer connects to the same relay port as sender with the same pair of cookies.
        peer->p2p->createConnectSession({{QStringLiteral("p2pCookie"), p2pCookie},
                                         {QStringLiteral("myID"), peer->userID},
                                         {QStringLiteral("buddyID"), self->userID},
                                         {QStringLiteral("ip"), kLoopback},
                                         {QStringLiteral("portNo"), relayPort},
                                         {QStringLiteral("isSender"), true},
                                         {QStringLiteral("frCookie"), frCookie},
                                         {QStringLiteral("subCmd"), QStringLiteral("FR")}});
    });
}

TransferClient::TransferClient(const QString &id) : userID(id)
{
    // The defaults live inside the client's own folder, beside the downloads folder.
    defaults = std::make_unique<UserDefaults>(QDir(folder.path()).filePath(QStringLiteral(".defaults.plist")));
    question = std::make_unique<PLSettingFileSaveQuestion>(*defaults);
    // The modulo keeps the CMN within 0 to 99999.
    cookies.setCMN(QString::number(qHash(id) % 100000));
    p2p = std::make_unique<PLP2PSessionManager>(0);
    p2p->setMyIP(kLoopback);
    files = std::make_unique<PLFileTransferManager>(*p2p, cookies);
    files->setDownloadPath(QDir(folder.path()).filePath(QStringLiteral("downloads")));
    QDir(folder.path()).mkpath(QStringLiteral("downloads"));
    files->setSaveQuestion(question.get());
    // No relay unless a test asks for it.
    files->setRelayDelayTicks(1000000);
}

TransferClient::~TransferClient()
{
    // files was built on a reference to *p2p, so it is destroyed first.
    files.reset();
    p2p.reset();
}

void TransferClient::linkTo(TransferClient &peer, localservice::FileRelayServer *relay)
{
    // Replaces any earlier link; all three setters then point at the new one.
    link = std::make_unique<TransferLink>(*this, peer, relay);
    files->setSession(link.get());
    files->setChatLink(link.get());
    p2p->setSessionLink(link.get());
}

void TransferClient::advertiseRefusedPort() { refusedPort = refusedLoopbackPort(); }

// A refusedPort of 0 means none was chosen, and the P2P manager's real port is advertised.
int TransferClient::advertisedPort() const { return refusedPort ? refusedPort : p2p->p2pPortNo(); }

void TransferClient::setExistingFileAnswer(const QString &answer)
{
    // The save question reads its answer from these defaults when a download meets an existing
    // file.
    defaults->setString(answer, QLatin1String(PLSettingFileSaveQuestion::kSettingKey));
}

TransferEvents::TransferEvents()
{
    const char *names[] = {nn::kFileUploadRequestSent,   nn::kFileDownloadRequestReceived, nn::kFileDownloadRejected,
                           nn::kFileUploadRejected,      nn::kFileDownloadCancelled,       nn::kFileUploadCancelled,
                           nn::kFileUploadPartSent,      nn::kFileDownloadPartReceived,    nn::kFileDownloadEndReceived,
                           nn::kFileUploadEnd,           nn::kFileDownloadFailed,          nn::kFileUploadFailed,
                           nn::kRenameFileNotification,  nn::kFileReceiveCompleted,        nn::kFileUploadStart,
                           nn::kMailUploadStart,         nn::kMailUploadEnd,               nn::kMailUploadFailed,
                           nn::kMailUploadCancelled,     nn::kUploadFileCookieNotification, nn::kFileDownloadStartReceived};
    // Each observer appends the name and file cookie to events and the whole userInfo to
    // userInfos, so both lists stay index-aligned.
    for (const char *name : names) {
        mTokens.append(NotificationCenter::defaultCenter().addObserver(
            QLatin1String(name), nullptr, [this](const Notification &n) {
                events.append({n.name, n.userInfo.value(QStringLiteral("fileCookie")).toString()});
                userInfos.append(n.userInfo);
            }));
    }
}

TransferEvents::~TransferEvents()
{
    // Removing the observers keeps their lambdas, which hold this, from running after destruction.
    for (NotificationCenter::Token token : mTokens)
        NotificationCenter::defaultCenter().removeObserver(token);
}

int TransferEvents::count(const char *name, const QString &fileCookie) const
{
    int n = 0;
    for (const auto &[eventName, cookie] : events)
        n += eventName == QLatin1String(name) && (fileCookie.isNull() || cookie == fileCookie) ? 1 : 0;
    return n;
}

int refusedLoopbackPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port; closing the server leaves nothing listening on it.
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

QByteArray sha256OfFile(const QString &path)
{
    QFile file(path);
    // An empty result means the file could not be opened; otherwise 64 hex characters.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

QString makeFile(const QString &folder, const QString &name, qint64 size)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Seeding from the size makes files of equal size identical across runs.
    QRandomGenerator generator(quint32(size) ^ 0x5eed);
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        for (qsizetype i = 0; i < block.size(); i += 4) {
            const quint32 v = generator.generate();
            memcpy(block.data() + i, &v, 4);
        }
        // The last block is cut short: 100000 bytes are written as 65536 and then 34464.
        const qint64 n = qMin<qint64>(block.size(), size - written);
        file.write(block.constData(), n);
        written += n;
    }
    return path;
}

QStringList folderEntries(const QString &folder)
{
    // Hidden entries such as .defaults.plist are listed too, sorted by name, without . and ..
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace parley::test
