#pragma once

// The one object through which the shell acts on the signed-in account. It
// drives the sign-in from the login-dispatch server to a complete buddy list,
// turns every account operation into a command of the notification-server
// session and records each command that waits for a reply as a job under its
// tid, and turns every server event into a model update and a named
// notification. Its reactions to the sessions' reports are in
// PLParleySessionDelegation.cpp, its web queries and helpers in
// PLParleySessionPrivateMethods.cpp. Main thread only.

#include "PLDPLSessionDelegate.h"
#include "PLDPSessionDelegate.h"
#include "PLJobQueue.h"
#include "PLSignInWatch.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <memory>
#include <optional>

namespace parley {

class PLDPLSession;
class PLDPSession;
class PLNote;
class PLSession;

class PLParleySession : public QObject, public PLDPLSessionDelegate, public PLDPSessionDelegate
{
    Q_OBJECT

public:
    explicit PLParleySession(QObject *parent = nullptr);
    ~PLParleySession() override;

    // Login options: each a boolean, missing meaning false.
    static constexpr char kShowAsOffline[] = "loginOptionShowAsOffline";
    static constexpr char kPasswordEncrypted[] = "loginOptionPasswordEncrypted";
    static constexpr char kIsRetry[] = "loginOptionIsRetry";
    static constexpr char kAutoLogin[] = "loginOptionAutoLogin";

    // Fields.
    PLDPLSession *mDPLSession() const;
    PLDPSession *mDPSession() const;
    bool mIsShowAsOffline() const { return mIsShowAsOfflineValue; }
    bool mPasswordEncrypted() const { return mPasswordEncryptedValue; }
    const QString &mUserID() const { return mUserIDValue; }
    void setUserID(const QString &userID) { mUserIDValue = userID; }
    void setPassword(const QString &password) { mPasswordValue = password; }
    int mProxyMode() const { return mProxyModeValue; }
    const QVariantMap &mFRInfoDict() const { return mFRInfo; }
    const PLJobQueue &mJobQueue() const { return mJobs; }
    // The notification-server line's table of awaited replies, where a
    // window waits for the answer to its request (null when there is no
    // line). Every waiter fails once when the line closes.
    PLPendingRequests *awaitedReplies() const;
    const QMap<QString, QStringList> &mInviteBuddyQueue() const { return mInviteBuddies; }
    bool isHiddenRetry() const { return mIsHiddenRetry; }
    void setIsHiddenRetry(bool flag) { mIsHiddenRetry = flag; }
    bool isAutoLogin() const { return mIsAutoLogin; }
    void setIsAutoLogin(bool flag) { mIsAutoLogin = flag; }

    // Life of a login.
    bool loginWithUserID(const QString &userID, const QString &password, const QVariantMap &options);
    bool stopLogin();
    // True when LOUT went out. When it could not (the socket line was lost)
    // the account is left here all the same, and signOutDelivered() says
    // NotSent.
    bool logout(bool postNotification);
    bool isLoggedIn() const;
    // Whether a session that signed out is still writing its LOUT, or a
    // room left at the sign-out what its user typed last. A program that
    // ends after a sign-out waits for signOutFinished() first (bounded by
    // signOutWaitMs()), or they never leave.
    bool isSignOutInProgress() const { return !mSigningOut.isEmpty(); }
    // The one bound of a sign-out's drain, however many writes or exchanges
    // it takes: the sign-out, the messenger's quit and parley-headless wait
    // this long at most for what the line still carries (memos, then LOUT).
    // On a socket: until the server has read it (the switchboard's
    // acknowledgements, the notification server's close after LOUT), a
    // round trip on a healthy line. Through the tunnel: the memos may be in
    // an exchange the tunnel server holds (it answers no memo: 1.5 s), and
    // the lines after them (LOUT) follow in the next exchange, so a slow
    // proxy costs two round trips and a hold: 2 s a round trip, 5.5 s, with
    // 1.5 s to spare.
    static constexpr int kSignOutWaitMs = 2000;
    static constexpr int kTunnelSignOutWaitMs = 7000;
    // How long a sign-out before sleep holds the machine awake at the most,
    // whatever its drain still waits for: within logind's 5-s delay.
    static constexpr int kSleepHoldMs = 4500;
    static int signOutWaitMs(const PLSession &session);
    // The longest wait of the sessions (and rooms) signing out now (0: none).
    int signOutWaitMs() const;
    // A memo's job (its tid and recipients) waits for the server's refusal,
    // which an accepted memo never gets: it ends with its session, or once
    // this many newer memos have been sent.
    static constexpr qsizetype kMaxMemoJobs = 1000;
    QString encryptedPassword() const;
    bool isAvailablePONG() const;
    void setIsAvailablePONG(bool flag);
    bool setProxyMode(int mode, const QString &serverIP, int portNo, const QString &userID,
                      const QString &password);

    // Account operations; each answers whether its command went out.
    bool sendLOPT();
    bool requestSessionList(const QString &target);
    bool sendKillSession(const QString &target, const QString &allKill);
    bool setOTP(const QString &otp);
    bool setCPRF(const QVariantMap &profile, qint32 *tid);
    qint32 setVelaInterlock(const QString &velaID, const QString &password);
    qint32 resetVelaInterlock();
    qint32 setOrchardInterlock(const QString &orchardID, const QString &password);
    qint32 resetOrchardInterlock();
    bool setMyStatus(qint32 status);
    bool setMyNickName(const QString &nickName);
    bool showBuddy(const QString &buddyID);
    bool blockBuddy(const QString &buddyID);
    bool unblockBuddy(const QString &buddyID);
    bool removeBuddyFlag(const QString &buddyID, const QString &flag);
    bool requestAddBuddy(const QString &buddyID, const QString &groupID, const QString &message);
    bool acceptAddBuddy(const QString &buddyID, const QString &buddyCMN, const QString &groupID);
    bool rejectAddBuddy(const QString &buddyID, const QString &buddyCMN);
    bool addGroup(const QString &groupName);
    bool removeGroup(const QString &groupID);
    bool renameGroup(const QString &groupID, const QString &name);
    // Entries {"buddyCMN", "buddyID", "fromGID"[, "targetGID"]}.
    bool removeBuddies(const QVariantList &items);
    bool copyBuddies(const QVariantList &items);
    bool moveBuddies(const QVariantList &items);
    bool requestSwitchBoardServerInfo();
    bool createNewChattingRoomWithBuddies(const QStringList &buddyIDs, QString *uuid);
    bool inviteBuddies(const QStringList &buddyIDs, const QString &sessionKey);
    bool sendNote(PLNote *note);
    bool getMemo(const QString &unused, const QString &cookie);
    bool requestRelMemo(bool read, const QString &cookie, qint32 lastSeq, qint32 reqCount, bool isSend);
    bool requestP2PConnectToUser(const QString &userID, const QString &dpKey, const QString &fileCookie);
    bool responseP2PConnectWithInfo(const QVariantMap &info);
    bool requestFRInfo(const QString &buddyID, const QString &fileCookie);
    bool requestFRConnect(const QVariantMap &offer);
    bool requestFRConnectForFRCookie(const QString &frCookie);

    // Web queries after sign-in (PLParleySessionDelegation.cpp).
    void getMailCount();
    void getMemoCount();
    void memoCountPost();

    // PLDPLSessionDelegate
    void dplSessionDpServerInfoReceived(PLDPLSession *session, const QVariantMap &info) override;
    void dplSessionRemoteConnected(PLDPLSession *session, const QVariantMap &info) override;
    // PLDPSessionDelegate: the sign-in chain and the account events.
    void dpSessionRemoteConnected(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionPublicKeyReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionSendSessionKeyResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionMyInfoReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionTokenReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionLoptReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionConfReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionNoBuddyInfoReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionLoginCompleted(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionServerTimeout(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionErrorCodeReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionTicketReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionPnakReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionChangeStatusResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionChangeNickNameResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionCprfResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionSsInfoReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionInvitedToChat(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionMessageReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionSendCMSGErrorReceived(PLDPSession *session, const QVariantMap &info) override;
    // Each memo among the lines is told, once, as a refused memo is
    // ("notSent", with the beginning of its text, "excerpt"): one that never
    // left, or one that may or may not have reached the server
    // ("mayHaveArrived"). None is sent again by itself.
    void dpSessionLinesNotDelivered(PLDPSession *session, const QList<QString> &neverSent,
                                    const QList<QString> &mayNotHaveArrived) override;
    void dpSessionCalmReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionAlrmReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionKillReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionRequestP2PConnectReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionFrServerInfoReceived(PLDPSession *session, const QVariantMap &info) override;
    // The buddy list and groups.
    void dpSessionGroupLineReceived(PLDPSession *session, const PLGroupInfo &line) override;
    void dpSessionBuddyLineReceived(PLDPSession *session, const PLBuddyInfo &line) override;
    void dpSessionBuddyStatusChanged(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionBuddyNickNameChanged(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionBuddyFlagChanged(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionBuddyInfoUpdateNotificaionReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionAddGroupResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionRemoveGroupResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionRenameGroupResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionAcceptAddBuddyResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionRejectAddBuddyResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionRequestAddBuddyResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionRequestRemoveBuddyResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionRemoveBuddiesResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionCopyBuddiesResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionMoveBuddiesResultReceived(PLDPSession *session, const QVariantMap &info) override;
    void dpSessionUserRegistersMeToBuddyListNotificationReceived(PLDPSession *session,
                                                                 const QVariantMap &info) override;
    void dpSessionUserRemovesMeToBuddyListNotificationReceived(PLDPSession *session,
                                                               const QVariantMap &info) override;

    // What times the sign-in's steps (a test moves its clock).
    PLSignInWatch &signInWatch() { return mSignInWatch; }

    // What became of a sign-out's LOUT once its drain ended.
    enum class SignOutDelivery {
        Left,           // the server ended the socket line after reading it, or its tunnel exchange answered
        MayNotHaveLeft, // its exchange (tried twice) failed or was under way at the bound; on a socket,
                        // some of it had left but nothing showed the server read it (the bound, a reset,
                        // a proxy's or the relay's end)
        NotSent,        // it waited at the bound (for its exchange, or with none of it sent), its
                        // exchange never reached the proxy, or the line was closed (lost) before it
    };
    Q_ENUM(SignOutDelivery)

Q_SIGNALS:
    // The last session that was writing its LOUT has flushed it and gone,
    // and the last room left at the sign-out has written what it still
    // carried (or the bounded wait has passed). Every memo of the drain not
    // known to have reached the server, and every room's count of the lines
    // not known to have arrived, has been told before.
    void signOutFinished();
    // One session's sign-out ended so (before signOutFinished()).
    void signOutDelivered(parley::PLParleySession::SignOutDelivery delivery);

private:
    // PLParleySessionPrivateMethods.cpp
    void post(const char *name, const QVariantMap &userInfo = {});
    // Records a job under the session's newest tid, only when `sent`.
    void recordJob(const QVariantMap &job, bool sent, PLPendingRequests::Completion done = {});
    // Ends the jobs of the memos still waiting (their session is gone): no
    // refusal will come, so they were delivered.
    void endMemoJobs(const QString &why);
    // The memos among the lines, each told once as one that never left, or
    // that may not have arrived: "ParleySendNoteErrorReceived" and a log line
    // naming its receivers, uuid and date (never its text). `memoOf` gives a
    // memo's job by its tid, or nothing (a line of no memo told yet).
    void tellMemosNotDelivered(const QList<QString> &lines, bool mayHaveArrived,
                               const std::function<std::optional<QVariantMap>(qint64)> &memoOf);
    // How the sign-out of a session that drained ended.
    static SignOutDelivery signOutDelivery(const PLDPSession &session);
    // Every job (every waiter of the line) ends: the login is over.
    void clearJobs();
    QVariantMap p2pConnectInfoWithUserID(const QString &userID);
    void downloadMainAccountInfo();
    void downloadGuestBookNewPostInfo();
    // The context of this sign-in's web queries and of the timers that start
    // them; a sign-out abandons them all.
    QObject *webQueries();
    void abandonWebQueries();
    void mainAccountInfoDownloaded(const QString &reply);
    void guestBookNewPostDownloaded(const QString &reply);
    // Ends a login the server ended (KILL): the session is closed and dropped
    // and the job queue emptied, whatever state the session was in.
    void endKilledSession();
    // Waits for the session's drain before signOutFinished().
    void awaitDrain(PLSession *session);
    // The chat rooms are left: those with lines on their way let them go
    // first, within the sign-out's bound, and the sign-out waits for them.
    void leaveRooms();
    void dropDPLSession();
    // Lets the session go. One whose line is still open signs out first, and
    // one that sent LOUT keeps its line until LOUT is written (bounded).
    void dropDPSession();
    void buddyListCompleted();
    // Hands the stored group list to dpSessionGroupLineReceived, line by
    // line, then ends the list.
    void replayGroupCache(PLDPSession *session);
    void applyOwnPresence(const QString &letter);
    void applyBulkReply(const QVariantMap &info, const QString &expectedDesc, const char *infoKey);
    // Notification observers.
    void chatSessionENTRProcessed(const QVariantMap &userInfo);
    void endMailTransfer(const QVariantMap &userInfo);
    void requestMailTransfer(const QVariantMap &userInfo);
    void setFileTransfer(bool running);
    // A sign-in step made no progress in time, or the sign-in reached its
    // overall bound: the sign-in ends as a failed connection of that step's
    // session.
    void signInStepTimedOut(PLSignInWatch::Step step, PLSignInWatch::Expiry expiry);
    // The session a sign-in step talks through (the dispatch step's own, the
    // notification server's for the others), or null.
    PLSession *signInSession(PLSignInWatch::Step step) const;
    // When the session of a sign-in step last took a whole line or body.
    PLSignInWatch::Clock::time_point signInProgress(PLSignInWatch::Step step) const;
    // A sign-in session reported its own end: nothing is timed any more.
    void signInSessionEnded(const void *sender);

    QPointer<PLDPLSession> mDPLSessionValue;
    QPointer<PLDPSession> mDPSessionValue;
    // Dropped sessions still writing their LOUT, and rooms left at the
    // sign-out still writing their lines.
    QList<PLSession *> mSigningOut;
    bool mIsShowAsOfflineValue = false;
    bool mPasswordEncryptedValue = false;
    QString mUserIDValue;
    QString mPasswordValue;
    int mProxyModeValue = 0;
    QString mProxyServerIP;
    int mProxyServerPortNo = 0;
    QString mProxyServerUserID;
    QString mProxyServerPassword;
    QVariantMap mFRInfo;
    PLJobQueue mJobs{this, [this] { return awaitedReplies(); }};
    // The tids of the memos sent, oldest first; a memo's job may have ended
    // meanwhile (refused).
    std::deque<QString> mMemoJobTids;
    // What names each of those memos (its job's record), kept apart from the
    // line's table, which the sign-out empties while the line still carries
    // the memos: by tid, until it is refused or told as not delivered.
    QHash<QString, QVariantMap> mMemoRecords;
    QMap<QString, QStringList> mInviteBuddies;
    bool mIsHiddenRetry = false;
    bool mIsAutoLogin = false;
    QList<quint64> mObservers;
    std::unique_ptr<QObject> mWebQueries;
    PLSignInWatch mSignInWatch{
        [this](PLSignInWatch::Step step, PLSignInWatch::Expiry expiry) { signInStepTimedOut(step, expiry); },
        [this](PLSignInWatch::Step step) { return signInProgress(step); }};
};

} // namespace parley
