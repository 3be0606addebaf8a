#pragma once

// The bookkeeper of file transfers between the user and buddies: one record
// per offered file under its file cookie, the answers to offers (accept,
// refuse, cancel, mail instead), the queue of accepted downloads (at most
// five wait for their connection at once), the relay fallback when no peer
// connection arrives in time, and a notification for every step.
// A download that no connection carries within p2p.relay.timeout of asking
// for the relay (no answer, a relay that fails, a peer that never joins it)
// fails, so that it frees its place and its reserved file.
// The bytes move over PLP2PSession connections owned by PLP2PSessionManager.

#include "ChatManagement/PLChatFileTransferInterface.h"
#include "FileTransferInfo.h"
#include "Sessions/PLFileTransferManagerInterface.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace parley {

class PLChatSessionManager;
class PLCookieManager;
class PLFileSaveQuestion;
class PLP2PSessionManager;
class PLTransferChatLink;
class PLTransferSessionLink;

class PLFileTransferManager : public QObject,
                              public PLFileTransferManagerInterface,
                              public PLChatFileTransferInterface
{
    Q_OBJECT

public:
    // More than this many downloads waiting for their connection hold the rest back.
    static constexpr int kMaxConnecting = 5;
    // Offers of one buddy shown to the user and not answered yet, at most;
    // the buddy's further offers wait, unseen and unanswered, and are shown
    // in their order as the user answers the earlier ones.
    static constexpr int kMaxPendingOffersPerBuddy = 200;
    // Offers of one buddy not answered yet, shown or waiting, at most; the
    // buddy's further offers are refused to it.
    static constexpr int kMaxHeldOffersPerBuddy = 2000;
    // Largest file a mail can carry (2^31 - 8192).
    static constexpr qint64 kMaxMailFileSize = 2147475456;
    // Records of transfers that ended (done, refused, cancelled or failed,
    // and no connection of theirs left) kept at most: past them the oldest
    // are forgotten, so offers made and cancelled without end cost nothing
    // lasting. The transfer window keeps what its rows show itself.
    static constexpr int kEndedRemembered = 512;

    // The process's instance, tied to the shared cookie and peer-to-peer managers.
    static PLFileTransferManager &sharedManager();
    // Ties itself to the peer-to-peer manager (both ways).
    PLFileTransferManager(PLP2PSessionManager &p2p, PLCookieManager &cookies, QObject *parent = nullptr);
    ~PLFileTransferManager() override;

    // The account session, through which connection offers and relay
    // requests go (also for the peer-to-peer manager); nullptr forgets it.
    void setSession(PLParleySession *session) override;
    void setSession(PLTransferSessionLink *session);
    // The chat rooms, through which offers and answers go.
    void setChatSessionManager(PLChatSessionManager *chat);
    void setChatLink(PLTransferChatLink *chat) { mChat = chat; }
    // Who answers when a download's name is taken; the default answers from
    // the user's setting (PLSettingFileSaveQuestion).
    void setSaveQuestion(PLFileSaveQuestion *question) { mQuestion = question; }
    void setDownloadPath(const QString &path) { mDownloadPath = path; }
    const QString &downloadPath() const { return mDownloadPath; }
    // The relay fallback's clock: the tick length and how many ticks a
    // download waits in "connecting" before the relay is asked (10: at the
    // eleventh tick).
    void setTickInterval(int milliseconds);
    void setRelayDelayTicks(int ticks) { mRelayDelayTicks = ticks; }
    // The clock of the deadline after the relay request, in milliseconds
    // (tests; by default the time since the manager was made).
    void setClock(std::function<qint64()> milliseconds) { mNow = std::move(milliseconds); }

    // Offers existing plain files to the buddy in the chat room.
    bool uploadFiles(const QStringList &paths, const QString &userID, const QString &chatSessionKey);
    bool acceptDownloadFor(const QString &fileCookie);
    bool rejectDownloadFor(const QString &fileCookie);
    bool cancelDownloadFor(const QString &fileCookie);
    bool cancelUploadFor(const QString &fileCookie);
    bool receiveMailFor(const QString &fileCookie);
    bool sendMailFor(const QString &fileCookie);
    bool checkMailForCookie(const QString &fileCookie) const;

    // From the chat rooms: {sessionKey, userID, dpKey, fileInfos: [{cookie, fileName, fileSize}]}.
    void downloadRequestReceived(const QVariantMap &request) override;
    // The buddy cancelled its offer, or refused ours.
    void downloadCancelled(const QString &fileCookie) override;
    // Those a buddy's one line names: the files not known are logged in one
    // line (each is traced), however many it names.
    void downloadsCancelled(const QStringList &fileCookies) override;
    void uploadRejected(const QString &fileCookie) override;
    // The room ended: what was offered in it and no connection carries ends
    // (endUncarried()); when it went with the account's line, so did the
    // connection requests and relay hand-overs a transfer waits for.
    void roomEnded(const QString &sessionKey, RoomEnd how) override;
    // The member left the room: what was offered there between the user and
    // the member, and no connection carries, ends.
    void memberLeftRoom(const QString &sessionKey, const QString &userID) override;

    // Lookups; an empty map, null string or -1 for an unknown cookie.
    QVariantMap fileInfoForCookie(const QString &fileCookie) override;
    QStringList fileCookies() const { return mOrder; }
    QString fileNameForCookie(const QString &fileCookie) const;
    qint64 fileSizeForCookie(const QString &fileCookie) const;
    QString targetIDForCookie(const QString &fileCookie) const;
    QString chatSessionKeyForCookie(const QString &fileCookie) const;
    QString p2pCookieForCookie(const QString &fileCookie) const;
    float transferPercentForCookie(const QString &fileCookie) const;
    QVariantList fileInfoArrayForSessionKey(const QString &sessionKey) const;
    bool removeFileInfoForCookie(const QString &fileCookie);
    bool isDoneForCookie(const QString &fileCookie) const;
    // Some record is carried by the connection with this P2P session key.
    bool isP2PSessionExist(const QString &p2pSessionKey) override;
    void dump() const;

    // For the peer-to-peer side.
    FileTransferInfo *entryForCookie(const QString &fileCookie) const;
    // The download of the cookie, taken out of the connecting list, when it
    // is there and comes from the user; nullptr otherwise.
    FileTransferInfo *takeConnectingDownload(const QString &fileCookie, const QString &userID);
    // Posts {fileCookie}; an end, cancel or failure also frees a slot.
    void postNotification(const QString &name, const QString &fileCookie, const QVariantMap &more = {});
    // A download stopped without completing; its partial file is removed.
    // `reason`: why, for the user's row (empty: none known).
    void downloadFailed(const QString &fileCookie, const QString &reason = {});

    const QStringList &waitingList() const { return mWaitingList; }
    // The buddy's offers that wait to be shown (tests).
    int heldOfferCount(const QString &userID) const { return int(mHeldOffers.value(userID).size()); }
    const QStringList &connectingList() const { return mConnectingList; }
    int downloadCount() const { return mDownloadCount; }

    // One tick of the relay fallback's clock (the timer calls it while a
    // download waits for its connection).
    void timeTick();
    bool isTicking() const { return mTimer.isActive(); }

private:
    // The buddy withdrew this offer; false when no download of that cookie
    // is known.
    bool cancelledByBuddy(const QString &fileCookie);
    bool beginNextTransferIfSlotEmpty();
    void registerToWaitingList(const QString &fileCookie);
    bool startTransfer(const QString &fileCookie);
    void leaveQueues(const QString &fileCookie);
    // No connection carried the download within the deadline after the
    // relay request: it fails.
    void connectionNeverCame(const QString &fileCookie);
    qint64 now() const { return mNow ? mNow() : mClock.elapsed(); }
    void closeFiles(FileTransferInfo &entry);
    // The transfers offered in the room (with `peer` only, when given) that
    // no connection carries end with `reason`: a download as a failed one,
    // an upload as one the buddy refused; the room's offers not shown yet go
    // without a word. Nothing is said in the room, which is going: the peer
    // hears of it as the user leaves the room, and its own client ends them.
    void endUncarried(const QString &sessionKey, const QString &peer, const QString &reason);
    void dropHeldOffers(const QString &sessionKey, const QString &peer);
    QVariantMap shortInfo(const FileTransferInfo &entry) const;
    // How many more offers of the buddy may be shown now (forgetting the
    // answered ones).
    int offerRoomFor(const QString &userID);
    // An offered file's record, shown to the user.
    struct Offer
    {
        QString cookie;
        QString name;
        qint64 size = 0;
        QString sessionKey;
        QString dpKey;
    };
    void addOffer(const QString &userID, const Offer &offer);
    // The user answered the offer by taking it (now or by mail).
    void offerAnswered(const FileTransferInfo &entry);
    // The user answered an offer: the ones waiting behind it are shown at
    // the next pass of the event loop (not inside the answer, which a
    // window may give while it walks its rows).
    void showHeldOffersLater();
    void showHeldOffers();
    // A record is to be added: forgets the oldest ended ones past
    // kEndedRemembered. Looks at the records only once so many more have
    // been added, so that each addition costs the same on average.
    void forgetEndedRecords();
    bool hasEnded(const FileTransferInfo &entry) const;
    PLFileSaveQuestion &saveQuestion();

    PLP2PSessionManager &mP2P;
    PLCookieManager &mCookies;
    PLTransferSessionLink *mSession = nullptr;
    PLTransferChatLink *mChat = nullptr;
    PLFileSaveQuestion *mQuestion = nullptr;
    std::unique_ptr<PLFileSaveQuestion> mDefaultQuestion;
    std::unique_ptr<PLTransferSessionLink> mSessionAdapter;
    std::unique_ptr<PLTransferChatLink> mChatAdapter;
    QString mDownloadPath;
    QTimer mTimer;
    int mRelayDelayTicks = 10;
    QHash<QString, std::shared_ptr<FileTransferInfo>> mFileInfoDict;
    QStringList mOrder;
    // The record count at which forgetEndedRecords() looks again.
    qsizetype mLookAgainAt = 2 * kEndedRemembered;
    int mMaxDownload = 10;
    int mDownloadCount = 0;
    QStringList mWaitingList;
    QStringList mConnectingList;
    // Per buddy, the cookies of its offers that were unanswered when last
    // looked at, and the buddies whose offers are being refused (logged once).
    QHash<QString, QStringList> mPendingOffers;
    QSet<QString> mRefusingBuddies;
    // Per buddy, its offers past those shown, in their order, and all their
    // cookies.
    QHash<QString, QList<Offer>> mHeldOffers;
    QSet<QString> mHeldCookies;
    bool mShowHeldPending = false;
    QElapsedTimer mClock;
    std::function<qint64()> mNow;
    // The userInfo of the last notice without more keys, and its cookie.
    QString mPostedCookie;
    QVariantMap mPostedInfo;
};

} // namespace parley
