/*
 * Keeps one record per file cookie, in a map with a list beside it that holds the order in which
 * records came, and drives each file from offer to end. Uploads are offered through the chat link.
 * Incoming offers are capped per buddy: some are shown at once and the rest are held back until
 * room frees. An accepted download queues in mWaitingList, then moves to mConnectingList, where it
 * opens its destination and asks the session for a peer connection. The timer ages connecting
 * downloads and asks for a relay when they are late. Every end marks the record done, takes it out
 * of the queues, closes its files and posts a notice, and the end notices start the next waiting
 * download.
 */
#include "PLFileTransferManager.h"

#include "Log.h"
#include "Trace.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PLChatTransferLink.h"
#include "PLCookieManager.h"
#include "PLParleySessionTransferLink.h"
#include "PLP2PSessionManager.h"
#include "PLPeerFileName.h"
#include "PLSettingFileSaveQuestion.h"
#include "PLTransferChatLink.h"
#include "PLTransferSessionLink.h"
#include "UserDefaults.h"
#include "Utils/KCDownloadFolder.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"

#include <QDir>
#include <QFileInfo>

namespace parley {

namespace nn = notifications;

namespace {
// Keys of the maps handed to the chat link and posted with notices. "connecting" is the status
// that timeTick looks for before it ages a download.
const QString kFileCookie = QStringLiteral("fileCookie");
const QString kFileName = QStringLiteral("fileName");
const QString kFileSize = QStringLiteral("fileSize");
const QString kConnecting = QStringLiteral("connecting");
} // namespace

PLFileTransferManager &PLFileTransferManager::sharedManager()
{
    // Built on the first call from the two shared managers. The constructor registers it with the
    // P2P manager.
    static PLFileTransferManager instance(PLP2PSessionManager::sharedManager(), PLCookieManager::sharedManager());
    return instance;
}

PLFileTransferManager::PLFileTransferManager(PLP2PSessionManager &p2p, PLCookieManager &cookies, QObject *parent)
    : QObject(parent), mP2P(p2p), mCookies(cookies), mDownloadPath(KCDefaultDownloadFolder())
{
    // The destructor undoes this only while the P2P manager still points here, so a second
    // instance (as in tests) never unhooks another.
    mP2P.setFileTransferManager(this);
    mClock.start();
    // The relay delay is counted in ticks, so this interval sets its length. The timer starts only
    // when a download begins connecting, and it stops itself when none is connecting.
    mTimer.setInterval(1000);
    QObject::connect(&mTimer, &QTimer::timeout, this, &PLFileTransferManager::timeTick);
}

PLFileTransferManager::~PLFileTransferManager()
{
    if (mP2P.fileTransferManager() == this)
        mP2P.setFileTransferManager(nullptr);
}

void PLFileTransferManager::setSession(PLTransferSessionLink *session)
{
    mSession = session;
    // The P2P manager gets the same link, so both ask over one session.
    mP2P.setSessionLink(session);
}

void PLFileTransferManager::setSession(PLParleySession *session)
{
    // The adapter is owned here, and a null session clears both the adapter and the link.
    mSessionAdapter = session ? std::make_unique<PLParleySessionTransferLink>(*session) : nullptr;
    setSession(mSessionAdapter.get());
}

void PLFileTransferManager::setChatSessionManager(PLChatSessionManager *chat)
{
    mChatAdapter = chat ? std::make_unique<PLChatTransferLink>(*chat) : nullptr;
    // mChat points into the owned adapter, or is null when no chat manager is given.
    mChat = mChatAdapter.get();
}

void PLFileTransferManager::setTickInterval(int milliseconds)
{
    // Zero or a negative value becomes 1 ms.
    mTimer.setInterval(qMax(1, milliseconds));
}

PLFileSaveQuestion &PLFileTransferManager::saveQuestion()
{
    // A question set by the caller wins. Otherwise a default backed by the user defaults is built
    // on first use and kept.
    if (mQuestion)
        return *mQuestion;
    if (!mDefaultQuestion)
        mDefaultQuestion = std::make_unique<PLSettingFileSaveQuestion>(UserDefaults::standardUserDefaults());
    return *mDefaultQuestion;
}

FileTransferInfo *PLFileTransferManager::entryForCookie(const QString &fileCookie) const
{
    // A missing key yields an empty pointer, so the result is null. The pointer holds only while
    // the record stays in the map: forgetEndedRecords and removeFileInfoForCookie erase records,
    // which is why callers look it up again after steps that post notices.
    return mFileInfoDict.value(fileCookie).get();
}

QVariantMap PLFileTransferManager::shortInfo(const FileTransferInfo &entry) const
{
    // The three fields the chat link gets when a file is accepted, refused or cancelled.
    return {{kFileName, entry.fileName}, {kFileSize, entry.fileSize}, {kFileCookie, entry.fileCookie}};
}

// Offers ------------------------------------------------------------------------

bool PLFileTransferManager::uploadFiles(const QStringList &paths, const QString &userID, const QString &chatSessionKey)
{
    // Each guard ends the call with false before any record is made.
    PL_GUARD_OBJECT(!paths.isEmpty(), false);
    PL_GUARD_OBJECT(!userID.isEmpty(), false);
    PL_GUARD_OBJECT(!chatSessionKey.isEmpty(), false);
    PL_GUARD_OBJECT(mChat, false);
    // Old ended records are pruned before new ones are added, so the record count stays bounded.
    forgetEndedRecords();
    QVariantList files;
    QVariantList cookies;
    for (const QString &path : paths) {
        const QFileInfo info(path); // follows links
        // A path that is missing or is not a regular file is skipped, and the other paths are
        // still offered.
        if (!info.exists() || !info.isFile()) {
            plLogFalse(__FILE__, __LINE__);
            continue;
        }
        auto entry = std::make_shared<FileTransferInfo>();
        entry->source = std::make_unique<QFile>(info.absoluteFilePath());
        // Unbuffered: the sender reads whole chunks straight into its buffer.
        if (!entry->source->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            plLog(QStringLiteral("cannot read %1").arg(path));
            continue;
        }
        entry->fileCookie = mCookies.fileTransferCookie();
        entry->isDownload = false;
        entry->targetID = userID;
        entry->chatSessionKey = chatSessionKey;
        // NFKC folds compatibility characters, so the ligature "ﬁ" in a name is sent as "fi".
        entry->fileName = info.fileName().normalized(QString::NormalizationForm_KC);
        entry->filePath = info.absoluteFilePath();
        entry->fileSize = info.size();
        // Unlike shortInfo, this map carries the local path too.
        files.append(QVariantMap{{QStringLiteral("filePath"), entry->filePath},
                                 {kFileSize, entry->fileSize},
                                 {kFileName, entry->fileName},
                                 {kFileCookie, entry->fileCookie}});
        cookies.append(entry->fileCookie);
        mOrder.append(entry->fileCookie);
        // The map and mOrder are always added to together; every scan that walks the records goes
        // by mOrder.
        mFileInfoDict.insert(entry->fileCookie, std::move(entry));
    }
    // When no path could be opened, the chat link is never asked.
    PL_GUARD_FLAG(!files.isEmpty(), false);
    if (!mChat->requestTransferFiles(files, chatSessionKey, userID))
        return false;
    // The notice goes out only once the chat link has taken the request.
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kFileUploadRequestSent), this,
                                             {{QLatin1String(nn::kKeyFileCookies), cookies}});
    return true;
}

void PLFileTransferManager::downloadRequestReceived(const QVariantMap &request)
{
    const QVariantList fileInfos = request.value(QStringLiteral("fileInfos")).toList();
    // A sender named with its device ("ID|key") is the buddy ID: login IDs
    // hold no "|".
    const QString userID = request.value(QStringLiteral("userID")).toString().section(QLatin1Char('|'), 0, 0);
    PL_GUARD_OBJECT(!userID.isEmpty());
    // The whole offer is checked first: one bad entry drops it all.
    for (const QVariant &item : fileInfos) {
        const QVariantMap file = item.toMap();
        PL_GUARD_OBJECT(!file.value(QStringLiteral("cookie")).toString().isEmpty());
        PL_GUARD_OBJECT(file.contains(kFileName));
        PL_GUARD_OBJECT(file.contains(kFileSize));
    }
    const QString sessionKey = request.value(QStringLiteral("sessionKey")).toString();
    const QString dpKey = request.value(QStringLiteral("dpKey")).toString();
    forgetEndedRecords();
    int room = offerRoomFor(userID);
    // Counts both the shown offers still unanswered and the held ones. For instance, with a cap of
    // 5, a room of 2 and 3 held offers, there are 3 + 3 = 6 unanswered.
    int unanswered = kMaxPendingOffersPerBuddy - room + int(mHeldOffers.value(userID).size());
    int refused = 0;
    QVariantList cookies;
    for (const QVariant &item : fileInfos) {
        const QVariantMap file = item.toMap();
        const QString cookie = file.value(QStringLiteral("cookie")).toString();
        const QString name = file.value(kFileName).toString();
        bool sizeOK = false;
        const qint64 size = file.value(kFileSize).toLongLong(&sizeOK);
        // The size must parse as a non-negative integer and the name must pass the peer-name
        // check. A cookie already known, as a record or as a held offer, is never taken twice.
        if (!sizeOK || size < 0 || !PLPeerFileName::isAcceptable(name) || mFileInfoDict.contains(cookie)
            || mHeldCookies.contains(cookie)) {
            plLog(QStringLiteral("file offer refused: cookie %1").arg(cookie));
            continue;
        }
        // At the held cap the file is refused and counted. The sender is told only when the
        // request carried a session key and a chat link exists.
        if (unanswered >= kMaxHeldOffersPerBuddy) {
            // The buddy hears the refusal as from the user.
            ++refused;
            if (mChat && !sessionKey.isEmpty())
                mChat->rejectTransferFile({{kFileName, name}, {kFileSize, size}, {kFileCookie, cookie}}, sessionKey,
                                          userID);
            continue;
        }
        ++unanswered;
        const Offer offer{cookie, name, size, sessionKey, dpKey};
        // Behind offers that wait, in their order, even when there is room.
        if (room > 0 && !mHeldOffers.contains(userID)) {
            --room;
            addOffer(userID, offer);
            cookies.append(cookie);
        } else {
            mHeldOffers[userID].append(offer);
            // Lets duplicate checks and cancels find a held cookie without walking every buddy's
            // list.
            mHeldCookies.insert(cookie);
        }
    }
    // The refusal is logged once per run of refused requests. A request with no refusal ends the
    // run.
    if (refused == 0) {
        mRefusingBuddies.remove(userID);
    } else if (!mRefusingBuddies.contains(userID)) {
        mRefusingBuddies.insert(userID);
        plLog(QStringLiteral("file offers from %1 refused: %2 of theirs wait for an answer already")
                  .arg(userID)
                  .arg(kMaxHeldOffersPerBuddy));
    }
    // Held offers get their notice later, from showHeldOffers.
    if (cookies.isEmpty())
        return;
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kFileDownloadRequestReceived), this,
                                             {{QLatin1String(nn::kKeyFileCookies), cookies}});
}

void PLFileTransferManager::addOffer(const QString &userID, const Offer &offer)
{
    // mPendingOffers counts the shown offers still unanswered; offerRoomFor prunes it.
    mPendingOffers[userID].append(offer.cookie);
    auto entry = std::make_shared<FileTransferInfo>();
    entry->isDownload = true;
    entry->chatSessionKey = offer.sessionKey;
    entry->targetID = userID;
    entry->fileCookie = offer.cookie;
    entry->fileName = offer.name;
    entry->fileSize = offer.size;
    entry->isWaiting = true;
    // Each download draws its own P2P cookie as soon as it is offered.
    entry->p2pCookie = mCookies.p2pCookie();
    entry->dpKey = offer.dpKey;
    mOrder.append(offer.cookie);
    mFileInfoDict.insert(offer.cookie, std::move(entry));
}

// Frees the offer's slot in the buddy's pending list, dropping the list when it empties, so a held
// offer can take the slot.
void PLFileTransferManager::offerAnswered(const FileTransferInfo &entry)
{
    // An accepted download waits for its turn, not for the user.
    if (auto it = mPendingOffers.find(entry.targetID); it != mPendingOffers.end()) {
        it->removeAll(entry.fileCookie);
        if (it->isEmpty())
            mPendingOffers.erase(it);
    }
    showHeldOffersLater();
}

void PLFileTransferManager::showHeldOffersLater()
{
    // Many ends in one event-loop turn schedule a single call. Running it at the next turn lets
    // the caller finish first, including one running inside a notice.
    if (mHeldOffers.isEmpty() || mShowHeldPending)
        return;
    mShowHeldPending = true;
    QTimer::singleShot(0, this, [this] {
        mShowHeldPending = false;
        showHeldOffers();
    });
}

void PLFileTransferManager::showHeldOffers()
{
    forgetEndedRecords();
    // The keys are copied because emptied buddies are removed from mHeldOffers inside the loop.
    const QStringList buddies = mHeldOffers.keys();
    for (const QString &userID : buddies) {
        int room = offerRoomFor(userID);
        if (room <= 0)
            continue;
        // `held` is not used after its buddy is removed a few lines below.
        QList<Offer> &held = mHeldOffers[userID];
        // One notice per room, as the offers came.
        QVariantList cookies;
        QString sessionKey;
        const auto post = [&] {
            if (!cookies.isEmpty())
                NotificationCenter::defaultCenter().post(QLatin1String(nn::kFileDownloadRequestReceived), this,
                                                         {{QLatin1String(nn::kKeyFileCookies), cookies}});
            cookies.clear();
        };
        QList<Offer> shown;
        while (room > 0 && !held.isEmpty()) {
            shown.append(held.takeFirst());
            --room;
        }
        if (held.isEmpty())
            mHeldOffers.remove(userID);
        // Every record is made before any notice, so a listener finds all of them.
        for (const Offer &offer : std::as_const(shown)) {
            mHeldCookies.remove(offer.cookie);
            addOffer(userID, offer);
        }
        // One notice per run of offers from the same room. For session keys A, A, B the notices
        // are [c1, c2] and then [c3]; the first post() call has nothing to send and posts nothing.
        for (const Offer &offer : std::as_const(shown)) {
            if (offer.sessionKey != sessionKey)
                post();
            sessionKey = offer.sessionKey;
            cookies.append(offer.cookie);
        }
        post();
    }
}

int PLFileTransferManager::offerRoomFor(const QString &userID)
{
    auto it = mPendingOffers.find(userID);
    if (it == mPendingOffers.end())
        return kMaxPendingOffersPerBuddy;
    // At most the cap to look at: the list never grows past it.
    it->removeIf([this](const QString &cookie) {
        const FileTransferInfo *entry = entryForCookie(cookie);
        return !entry || entry->isDone || !entry->isWaiting;
    });
    // With a cap of 5 and 2 offers still unanswered, the room is 3. A buddy with no list gets the
    // whole cap.
    const int room = kMaxPendingOffersPerBuddy - int(it->size());
    if (it->isEmpty())
        mPendingOffers.erase(it);
    return room;
}

bool PLFileTransferManager::hasEnded(const FileTransferInfo &entry) const
{
    // A connection still carrying it (an upload waiting for the peer's END,
    // a download in its last moment) needs the record yet.
    return entry.isDone && (entry.p2pSessionKey.isEmpty() || !mP2P.sessionForKey(entry.p2pSessionKey));
}

void PLFileTransferManager::forgetEndedRecords()
{
    // The full walk runs only when mOrder has grown to mLookAgainAt, which is reset below to the
    // size plus kEndedRemembered. So at most one walk happens per kEndedRemembered records added.
    if (mOrder.size() < mLookAgainAt)
        return;
    qsizetype ended = 0;
    for (const QString &cookie : std::as_const(mOrder)) {
        const FileTransferInfo *entry = entryForCookie(cookie);
        ended += entry && hasEnded(*entry) ? 1 : 0;
    }
    // Only the surplus of ended records goes, starting at the front of mOrder, the oldest. For
    // example, 7 ended records with a keep count of 5 lose the first 2 met. Records that have not
    // ended stay however old they are.
    if (qsizetype toForget = ended - kEndedRemembered; toForget > 0) {
        // The oldest go.
        QStringList kept;
        kept.reserve(mOrder.size() - toForget);
        for (const QString &cookie : std::as_const(mOrder)) {
            const auto it = mFileInfoDict.find(cookie);
            if (toForget > 0 && it != mFileInfoDict.end() && hasEnded(**it)) {
                // Files are closed and the cookie leaves the queues before erasing, so no queue
                // keeps a cookie without a record.
                closeFiles(**it);
                leaveQueues(cookie);
                mFileInfoDict.erase(it);
                --toForget;
            } else {
                kept.append(cookie);
            }
        }
        mOrder = std::move(kept);
    }
    mLookAgainAt = mOrder.size() + kEndedRemembered;
}

// Answers -------------------------------------------------------------------------

bool PLFileTransferManager::acceptDownloadFor(const QString &fileCookie)
{
    PL_GUARD_OBJECT(mSession, false);
    PL_GUARD_OBJECT(mChat, false);
    FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, false);
    PL_GUARD_OBJECT(!entry->fileName.isEmpty() && !entry->chatSessionKey.isEmpty() && !entry->targetID.isEmpty(),
                    false);
    // Only a download still waiting for the user's answer can be accepted, and only once.
    PL_GUARD_FLAG(entry->isDownload && entry->isWaiting && !entry->isDone, false);
    PL_GUARD_FLAG(!mWaitingList.contains(fileCookie) && !mConnectingList.contains(fileCookie), false);
    // Answered as a peer download, not by mail, so endUncarried handles it again.
    entry->isMail = false;
    offerAnswered(*entry);
    // When a slot is free this starts the transfer right away, and a refused or failed destination
    // ends the record. Hence the lookup again below.
    registerToWaitingList(fileCookie);
    // A download refused while it started (its name was taken and the user
    // said no) has already been answered.
    entry = entryForCookie(fileCookie);
    if (!entry || entry->isDone)
        return false;
    // When no slot was free, the acceptance is still sent now; the download starts when a slot
    // frees.
    return mChat->acceptTransferFiles({shortInfo(*entry)}, entry->chatSessionKey, entry->targetID);
}

bool PLFileTransferManager::rejectDownloadFor(const QString &fileCookie)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, false);
    PL_GUARD_OBJECT(mChat, false);
    PL_GUARD_OBJECT(!entry->fileName.isEmpty() && !entry->chatSessionKey.isEmpty() && !entry->targetID.isEmpty(),
                    false);
    // Done and not waiting makes offerRoomFor drop it from the pending list.
    entry->isDone = true;
    entry->isWaiting = false;
    leaveQueues(fileCookie);
    closeFiles(*entry);
    showHeldOffersLater();
    const QVariantMap info = shortInfo(*entry);
    // The sender is told only while the room is open, but the notice is posted either way. The
    // result tells whether the sender was told.
    const bool sent = mChat->isRoomOpen(entry->chatSessionKey)
        && mChat->rejectTransferFile(info, entry->chatSessionKey, entry->targetID);
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kFileDownloadRejected), this, info);
    return sent;
}

bool PLFileTransferManager::cancelDownloadFor(const QString &fileCookie)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, false);
    PL_GUARD_FLAG(entry->isDownload, false);
    // A download already ended posts no second cancel notice, so mDownloadCount is not lowered
    // twice.
    const bool wasDone = entry->isDone;
    entry->isDone = true;
    entry->isCancelled = true;
    leaveQueues(fileCookie);
    showHeldOffersLater();
    // A live connection for the download is closed. A dead key is skipped.
    if (!entry->p2pSessionKey.isEmpty() && mP2P.sessionForKey(entry->p2pSessionKey))
        mP2P.closeSessionForKey(entry->p2pSessionKey);
    closeFiles(*entry);
    if (!wasDone)
        postNotification(QLatin1String(nn::kFileDownloadCancelled), fileCookie);
    return true;
}

bool PLFileTransferManager::cancelUploadFor(const QString &fileCookie)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, false);
    PL_GUARD_FLAG(!entry->isDownload, false);
    // The peer connection is stopped before the open-source check, so an upload whose file is
    // already closed still gets its connection dropped before false is returned.
    mP2P.cancelFileDownloadForCookie(fileCookie);
    if (!entry->p2pSessionKey.isEmpty() && mP2P.sessionForKey(entry->p2pSessionKey))
        mP2P.closeSessionForKey(entry->p2pSessionKey);
    PL_GUARD_OBJECT(entry->source && entry->source->isOpen(), false);
    entry->source->close();
    // With its room gone, the peer learns it from the connection closing
    // (when one carried the file) or from the user's absence from the room.
    if (mChat && mChat->isRoomOpen(entry->chatSessionKey))
        mChat->cancelUploadFile(shortInfo(*entry), entry->chatSessionKey, entry->targetID);
    entry->isDone = true;
    entry->isCancelled = true;
    mP2P.uploadWithdrawn(entry->targetID, fileCookie);
    // Posted directly, not through postNotification, so mDownloadCount is left alone.
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kFileUploadCancelled), this,
                                             {{kFileCookie, fileCookie}});
    return true;
}

void PLFileTransferManager::downloadCancelled(const QString &fileCookie) { downloadsCancelled({fileCookie}); }

// Each unknown cookie is logged only while tracing, and one summary line is logged otherwise.
void PLFileTransferManager::downloadsCancelled(const QStringList &fileCookies)
{
    qsizetype unknown = 0;
    for (const QString &cookie : fileCookies) {
        if (!cancelledByBuddy(cookie)) {
            ++unknown;
            if (plTracing())
                plLog(QStringLiteral("fileInfo not exist: %1").arg(cookie));
        }
    }
    if (unknown > 0)
        plLog(QStringLiteral("fileInfo not exist"));
}

bool PLFileTransferManager::cancelledByBuddy(const QString &fileCookie)
{
    // A held offer was never shown to the user, so it leaves both held stores and no notice is
    // posted.
    if (mHeldCookies.contains(fileCookie)) {
        // Never shown: it goes without a word.
        mHeldCookies.remove(fileCookie);
        for (auto it = mHeldOffers.begin(); it != mHeldOffers.end(); ++it) {
            // The loop breaks right after the erase, so the erased iterator is never advanced.
            if (it->removeIf([&](const Offer &offer) { return offer.cookie == fileCookie; }) > 0) {
                if (it->isEmpty())
                    mHeldOffers.erase(it);
                break;
            }
        }
        return true;
    }
    FileTransferInfo *entry = entryForCookie(fileCookie);
    // Uploads and unknown cookies count as unknown to the caller. A download already ended counts
    // as handled, with nothing more done.
    if (!entry || !entry->isDownload)
        return false;
    if (entry->isDone)
        return true;
    entry->isDone = true;
    entry->isCancelled = true;
    entry->isWaiting = false;
    leaveQueues(fileCookie);
    showHeldOffersLater();
    mP2P.cancelFileDownloadForCookie(fileCookie);
    if (!entry->p2pSessionKey.isEmpty() && mP2P.sessionForKey(entry->p2pSessionKey))
        mP2P.closeSessionForKey(entry->p2pSessionKey);
    closeFiles(*entry);
    postNotification(QLatin1String(nn::kFileDownloadCancelled), fileCookie);
    return true;
}

void PLFileTransferManager::uploadRejected(const QString &fileCookie)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    // A second rejection, or one for a download, does nothing.
    if (!entry || entry->isDownload || entry->isDone)
        return;
    closeFiles(*entry);
    entry->isDone = true;
    entry->isCancelled = true;
    mP2P.uploadWithdrawn(entry->targetID, fileCookie);
    postNotification(QLatin1String(nn::kFileUploadRejected), fileCookie);
}

void PLFileTransferManager::roomEnded(const QString &sessionKey, RoomEnd how)
{
    // An empty peer ends the room's transfers with every member.
    endUncarried(sessionKey, QString(),
                 KCLocalizedString(QLatin1String(how == RoomEnd::SignedOut ? "FileEndedLineLost" : "FileEndedChatClosed")));
}

void PLFileTransferManager::memberLeftRoom(const QString &sessionKey, const QString &userID)
{
    // An empty user is ignored; passed on, it would end the transfers of the whole room.
    if (!userID.isEmpty())
        endUncarried(sessionKey, userID, KCLocalizedString(QStringLiteral("FileEndedPeerLeft")));
}

void PLFileTransferManager::endUncarried(const QString &sessionKey, const QString &peer, const QString &reason)
{
    if (sessionKey.isEmpty())
        return;
    dropHeldOffers(sessionKey, peer);
    // Copied because the notices below may lead to records being removed from mOrder.
    const QStringList cookies = mOrder; // the notices below may have records removed
    for (const QString &cookie : cookies) {
        FileTransferInfo *entry = entryForCookie(cookie);
        // Skips mail transfers and those asked to go by mail, other rooms, other peers, and files
        // that a connection still carries, which go on without the room.
        if (!entry || entry->isDone || entry->isMail || entry->mailAsked || entry->chatSessionKey != sessionKey
            || (!peer.isEmpty() && entry->targetID != peer) || mP2P.isCarried(cookie))
            continue;
        if (entry->isDownload) {
            // downloadFailed posts the failure notice that frees a slot. Uploads are ended here
            // instead, with the reason attached.
            downloadFailed(cookie, reason);
            continue;
        }
        closeFiles(*entry);
        entry->isDone = true;
        entry->isCancelled = true;
        mP2P.uploadWithdrawn(entry->targetID, cookie);
        postNotification(QLatin1String(nn::kFileUploadRejected), cookie, {{QStringLiteral("reason"), reason}});
    }
}

void PLFileTransferManager::dropHeldOffers(const QString &sessionKey, const QString &peer)
{
    for (auto it = mHeldOffers.begin(); it != mHeldOffers.end();) {
        // With a peer given, only that buddy's held offers are looked at; with none, every
        // buddy's.
        if (!peer.isEmpty() && it.key() != peer) {
            ++it;
            continue;
        }
        it->removeIf([&](const Offer &offer) {
            if (offer.sessionKey != sessionKey)
                return false;
            mHeldCookies.remove(offer.cookie);
            return true;
        });
        // erase returns the next iterator, so an emptied buddy's list goes without skipping a key.
        it = it->isEmpty() ? mHeldOffers.erase(it) : std::next(it);
    }
}

void PLFileTransferManager::downloadFailed(const QString &fileCookie, const QString &reason)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    // An unknown cookie, an upload or an ended download is ignored, so a second call does nothing.
    if (!entry || !entry->isDownload || entry->isDone)
        return;
    entry->isDone = true;
    entry->isCancelled = true;
    entry->isWaiting = false;
    leaveQueues(fileCookie);
    closeFiles(*entry);
    showHeldOffersLater();
    // The reason goes in only when there is one. The failure notice lowers the count and starts
    // the next waiting download.
    postNotification(QLatin1String(nn::kFileDownloadFailed), fileCookie,
                     reason.isEmpty() ? QVariantMap() : QVariantMap{{QStringLiteral("reason"), reason}});
}

void PLFileTransferManager::closeFiles(FileTransferInfo &entry)
{
    if (entry.source)
        entry.source->close();
    // After a successful commit the destination no longer holds a temporary file or a reserved
    // name, so discarding it here leaves the saved file alone.
    if (entry.destination)
        entry.destination->discard();
}

void PLFileTransferManager::leaveQueues(const QString &fileCookie)
{
    mWaitingList.removeAll(fileCookie);
    // Connections made for it that carry nothing yet (a relay waiting for
    // the peer to join) are not needed any more.
    if (mConnectingList.removeAll(fileCookie) > 0)
        mP2P.dropConnectionsForDownload(fileCookie);
}

bool PLFileTransferManager::receiveMailFor(const QString &fileCookie)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, false);
    // Marked before the guards, so endUncarried skips the record even when the request is not
    // sent.
    entry->isMail = true;
    entry->mailAsked = true;
    offerAnswered(*entry);
    PL_GUARD_OBJECT(!entry->targetID.isEmpty(), false);
    // Only sizes from 1 byte up to kMaxMailFileSize go by mail. An empty file or a larger one
    // posts the cancel notice and returns false.
    if (entry->fileSize > 0 && entry->fileSize <= kMaxMailFileSize) {
        NotificationCenter::defaultCenter().post(QLatin1String(nn::kMailDownloadRequest), this,
                                                 {{QStringLiteral("targetID"), entry->targetID},
                                                  {kFileCookie, fileCookie},
                                                  {QStringLiteral("requestType"), QStringLiteral("FILE")}});
        return true;
    }
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kMailDownloadCancelled), this,
                                             {{kFileCookie, fileCookie}});
    return false;
}

bool PLFileTransferManager::sendMailFor(const QString &fileCookie)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, false);
    // Marked so that closing the room leaves this upload alone.
    entry->mailAsked = true;
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kMailUploadRequest), this,
                                             {{QStringLiteral("targetID"), entry->targetID},
                                              {kFileCookie, fileCookie},
                                              {QStringLiteral("requestType"), QStringLiteral("SSO")}});
    return true;
}

bool PLFileTransferManager::checkMailForCookie(const QString &fileCookie) const
{
    const FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, false);
    return entry->isMail;
}

// Queue -----------------------------------------------------------------------------

void PLFileTransferManager::registerToWaitingList(const QString &fileCookie)
{
    mWaitingList.append(fileCookie);
    // May start the transfer at once, and so may end the record before returning.
    beginNextTransferIfSlotEmpty();
}

bool PLFileTransferManager::beginNextTransferIfSlotEmpty()
{
    // No start while kMaxConnecting downloads are already connecting. Each call starts at most one
    // download, the oldest that is waiting.
    if (mConnectingList.size() > kMaxConnecting - 1 || mWaitingList.isEmpty())
        return false;
    const QString fileCookie = mWaitingList.takeFirst();
    mConnectingList.append(fileCookie);
    if (!mTimer.isActive())
        mTimer.start();
    ++mDownloadCount;
    // Runs even when the start then fails. The failure notice lowers the count again and calls
    // back here, so the next waiting download is tried inside this call.
    startTransfer(fileCookie);
    return true;
}

bool PLFileTransferManager::startTransfer(const QString &fileCookie)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, false);
    PL_GUARD_OBJECT(!entry->targetID.isEmpty(), false);
    auto destination = std::make_unique<PLDownloadFile>();
    bool renamed = false;
    // A taken name may ask the user, and the answer decides whether the download is refused.
    switch (destination->open(mDownloadPath, entry->fileName, saveQuestion(), &renamed)) {
    case PLDownloadFile::Result::Ready: break;
    case PLDownloadFile::Result::Refused:
        rejectDownloadFor(fileCookie);
        return false;
    case PLDownloadFile::Result::Failed:
        plLog(QStringLiteral("make fileHandle error"));
        // The file will not arrive: the sender is told as for a refusal.
        if (mChat && mChat->isRoomOpen(entry->chatSessionKey))
            mChat->rejectTransferFile(shortInfo(*entry), entry->chatSessionKey, entry->targetID);
        downloadFailed(fileCookie, destination->errorString());
        return false;
    }
    entry->filePath = destination->path();
    // The record now owns the destination; the bytes from the connection are written there.
    entry->destination = std::move(destination);
    if (renamed)
        NotificationCenter::defaultCenter().post(QLatin1String(nn::kRenameFileNotification), this,
                                                 {{kFileCookie, fileCookie}, {QStringLiteral("filePath"), entry->filePath}});
    if (!mSession || !mSession->requestP2PConnectToUser(entry->targetID, entry->dpKey, fileCookie)) {
        plLog(QStringLiteral("request P2P connect error"));
        downloadFailed(fileCookie);
        return false;
    }
    // The failure path and the notices above may have ended or removed the record.
    entry = entryForCookie(fileCookie);
    if (entry && !entry->isDone) {
        entry->status = kConnecting;
        // No longer waiting, so it stops taking a pending-offer slot.
        entry->isWaiting = false;
    }
    return true;
}

FileTransferInfo *PLFileTransferManager::takeConnectingDownload(const QString &fileCookie, const QString &userID)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    // Handed over only to the expected peer, and only while the download is still connecting.
    if (!entry || !entry->isDownload || entry->isDone || entry->targetID != userID
        || !mConnectingList.contains(fileCookie))
        return nullptr;
    // Leaving the list stops its aging and frees its slot. The next waiting download starts at the
    // next call of beginNextTransferIfSlotEmpty.
    mConnectingList.removeAll(fileCookie);
    return entry;
}

void PLFileTransferManager::timeTick()
{
    // Only the downloads that wait for their connection age: the clock
    // never walks the offers, however many wait for an answer.
    if (mConnectingList.isEmpty()) {
        mTimer.stop();
        return;
    }
    const qint64 time = now();
    // Copied because a relay request may change the list. Cookies taken out meanwhile are skipped
    // by the check below.
    const QStringList connecting = mConnectingList; // a relay request may change it
    for (const QString &cookie : connecting) {
        FileTransferInfo *entry = entryForCookie(cookie);
        if (!entry || !entry->isDownload || entry->isDone || entry->status != kConnecting
            || !mConnectingList.contains(cookie))
            continue;
        if (entry->fileRelay) {
            // A relayed download is given up once the deadline passes.
            if (time >= entry->relayDeadline)
                connectionNeverCame(cookie);
            continue;
        }
        // Ages once per tick. With mRelayDelayTicks at 3, the relay is asked for on the fourth
        // tick. Were the relay timeout 30 s, the deadline would be 30 000 ms after the current
        // time.
        if (++entry->age > mRelayDelayTicks) {
            entry->fileRelay = true;
            entry->relayDeadline = time + qint64(PLEndpoints::current().p2pRelayTimeout * 1000);
            if (mSession)
                mSession->requestFRInfo(entry->targetID, cookie);
        }
    }
}

void PLFileTransferManager::connectionNeverCame(const QString &fileCookie)
{
    FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry);
    plLog(QStringLiteral("download of %1 from %2 failed: no connection came within %3 s of asking for the relay")
              .arg(entry->fileName.toHtmlEscaped(), entry->targetID)
              .arg(PLEndpoints::current().p2pRelayTimeout));
    // The file will not arrive: the sender is told as for a refusal, so
    // that its offer ends too.
    if (mChat && mChat->isRoomOpen(entry->chatSessionKey))
        mChat->rejectTransferFile(shortInfo(*entry), entry->chatSessionKey, entry->targetID);
    downloadFailed(fileCookie);
}

void PLFileTransferManager::postNotification(const QString &name, const QString &fileCookie, const QVariantMap &more)
{
    PL_GUARD_OBJECT(!fileCookie.isEmpty());
    // Only these end notices lower the count and start the next waiting download. A rejected
    // upload's notice does neither.
    if (name == QLatin1String(nn::kFileDownloadEndReceived) || name == QLatin1String(nn::kFileUploadEnd)
        || name == QLatin1String(nn::kFileDownloadCancelled) || name == QLatin1String(nn::kFileUploadCancelled)
        || name == QLatin1String(nn::kFileDownloadFailed)) {
        --mDownloadCount;
        beginNextTransferIfSlotEmpty();
    }
    if (!more.isEmpty()) {
        // Extra fields get a map of their own, with the cookie added.
        QVariantMap info = more;
        info.insert(kFileCookie, fileCookie);
        NotificationCenter::defaultCenter().post(name, this, info);
        return;
    }
    // Progress comes chunk by chunk: a transfer's notices share one map.
    if (mPostedCookie != fileCookie) {
        mPostedInfo = {{kFileCookie, fileCookie}};
        mPostedCookie = fileCookie;
    }
    NotificationCenter::defaultCenter().post(name, this, mPostedInfo);
}

// Lookups -----------------------------------------------------------------------------

QVariantMap PLFileTransferManager::fileInfoForCookie(const QString &fileCookie)
{
    const FileTransferInfo *entry = entryForCookie(fileCookie);
    // An unknown cookie gives an empty map.
    return entry ? entry->toVariantMap() : QVariantMap();
}

QString PLFileTransferManager::fileNameForCookie(const QString &fileCookie) const
{
    const FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, QString());
    return entry->fileName;
}

qint64 PLFileTransferManager::fileSizeForCookie(const QString &fileCookie) const
{
    const FileTransferInfo *entry = entryForCookie(fileCookie);
    // -1 tells an unknown cookie apart from an empty file.
    PL_GUARD_OBJECT(entry, -1);
    return entry->fileSize;
}

QString PLFileTransferManager::targetIDForCookie(const QString &fileCookie) const
{
    const FileTransferInfo *entry = entryForCookie(fileCookie);
    return entry ? entry->targetID : QString();
}

QString PLFileTransferManager::chatSessionKeyForCookie(const QString &fileCookie) const
{
    const FileTransferInfo *entry = entryForCookie(fileCookie);
    return entry ? entry->chatSessionKey : QString();
}

QString PLFileTransferManager::p2pCookieForCookie(const QString &fileCookie) const
{
    const FileTransferInfo *entry = entryForCookie(fileCookie);
    return entry ? entry->p2pCookie : QString();
}

float PLFileTransferManager::transferPercentForCookie(const QString &fileCookie) const
{
    const FileTransferInfo *entry = entryForCookie(fileCookie);
    // An unknown cookie reads as 0%.
    return entry ? entry->transPercent : 0.0f;
}

QVariantList PLFileTransferManager::fileInfoArrayForSessionKey(const QString &sessionKey) const
{
    QVariantList list;
    // Listed in the order the offers came.
    for (const QString &cookie : mOrder) {
        const FileTransferInfo *entry = entryForCookie(cookie);
        if (entry && entry->chatSessionKey == sessionKey)
            list.append(entry->toVariantMap());
    }
    return list;
}

bool PLFileTransferManager::removeFileInfoForCookie(const QString &fileCookie)
{
    auto it = mFileInfoDict.find(fileCookie);
    if (it == mFileInfoDict.end())
        return false;
    // A running transfer keeps its record.
    PL_GUARD_FLAG(it.value()->isDone || it.value()->isWaiting, false);
    closeFiles(*it.value());
    leaveQueues(fileCookie);
    mFileInfoDict.erase(it);
    mOrder.removeAll(fileCookie);
    // Removing a waiting offer may free room for a held one.
    showHeldOffersLater();
    return true;
}

bool PLFileTransferManager::isDoneForCookie(const QString &fileCookie) const
{
    const FileTransferInfo *entry = entryForCookie(fileCookie);
    PL_GUARD_OBJECT(entry, false);
    return entry->isDone;
}

bool PLFileTransferManager::isP2PSessionExist(const QString &p2pSessionKey)
{
    // Walks every record, ended ones still kept included.
    for (const auto &entry : mFileInfoDict) {
        if (entry->p2pSessionKey == p2pSessionKey)
            return true;
    }
    return false;
}

void PLFileTransferManager::dump() const
{
    plLog(QStringLiteral("==== TransFileInfoManager ===="));
    plLog(QStringLiteral("item count = %1").arg(mOrder.size()));
    plLog(QStringLiteral("------------------------------"));
    // Follows mOrder, so the records are listed in the order they came.
    for (const QString &cookie : mOrder) {
        const FileTransferInfo *entry = entryForCookie(cookie);
        plLog(QStringLiteral("%1, %2, %3").arg(entry->fileName, entry->p2pCookie, entry->fileCookie));
    }
    plLog(QStringLiteral("=============================="));
}

} // namespace parley
