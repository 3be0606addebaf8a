#pragma once

// The owner of every chat room. It creates a room's switchboard session when
// the server answers an own chat request or an invitation arrives, keeps the
// room under its session key, gives the chat windows one entry point for what
// they send into a room, and, as every session's delegate, hands each room
// event to the room's receiver or, while it has none, to a notification
// (events in PLChatSessionManager+Events.cpp).

#include "PLChatSessionInfo.h"
#include "PLRefusedRooms.h"
#include "Sessions/PLBodyBudget.h"
#include "Sessions/PLChatSessionManagerInterface.h"
#include "Sessions/PLSSSessionDelegate.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace parley {

class BridgePageInterface;
class BuddyStringInterface;
class ChatManagerInterface;
class NotificationCenter;
class PLChatCrypto;
class PLChatMessageProtocol;
class PLChatFileTransferInterface;

// Who the user is in a room.
struct PLChatIdentity
{
    QString loginID;
    PLSSSessionProfile profile;
};

// The relay the rooms go through when the direct route is closed; an empty
// map in direct mode.
using PLChatRelayInfo = std::function<QVariantMap()>;

class PLChatSessionManager : public QObject, public PLChatSessionManagerInterface, public PLSSSessionDelegate
{
    Q_OBJECT

public:
    // The process-wide manager, on the process's notification center.
    static PLChatSessionManager &sharedManager();
    // Forgets every room of the shared manager without disconnecting it.
    static void resetShared();

    // Rooms the client keeps at most: an invitation past them is refused.
    static constexpr int kMaxRooms = 100;
    // Rooms one user's invitations hold at most, those in use (somebody in
    // them, or a window showing them) as well as idle ones: enough for a
    // friend who talks with the user in many chats at once, few enough that
    // one user's rooms never fill the room of everyone's. Past them, the
    // oldest of his idle rooms is left for the new one; with none such, his
    // invitation is refused.
    static constexpr int kMaxRoomsPerInviter = 20;
    // Bytes of the large bodies (above PLSSSession::kOwnBodyAllowance) that
    // all rooms together hold at once: forty rooms of a member's choosing
    // could otherwise gather 16 MiB each.
    static constexpr qint64 kRoomsBodyBudget = 32 * 1024 * 1024;

    // A manager that observes `center` (tests make one per client).
    explicit PLChatSessionManager(NotificationCenter &center, QObject *parent = nullptr);
    ~PLChatSessionManager() override;

    // Collaborators; none is owned and each may be absent. The shared
    // manager enciphers with the client's crypto glue.
    void setCrypto(PLChatCrypto *crypto)
    {
        mCrypto = crypto;
        mRefusedRooms.setCrypto(crypto);
    }
    void setChatWindows(ChatManagerInterface *windows) { mChatWindows = windows; }
    void setBuddyString(BuddyStringInterface *buddyString) { mBuddyString = buddyString; }
    void setBridgePage(BridgePageInterface *bridgePage) { mBridgePage = bridgePage; }
    void setFileTransferManager(PLChatFileTransferInterface *manager) { mFileTransfer = manager; }
    // Where the user's own fields come from (the signed-in account by default).
    void setIdentityProvider(std::function<PLChatIdentity()> provider) { mIdentity = std::move(provider); }
    void setRelayInfoProvider(PLChatRelayInfo provider) { mRelayInfo = std::move(provider); }
    // Whether the user blocked a login ID (by default: its block flag on the
    // buddy list).
    void setBlockedCheck(std::function<bool(const QString &)> check) { mIsBlocked = std::move(check); }

    // Forgets every room without disconnecting it; refused rooms still
    // being left are left now.
    void reset() override;
    // The sign-out: every room is left as by disconnectSession(), but its
    // offers end with the account. Answers the rooms still draining, those
    // left by the user before among them (a program that ends waits for
    // them too).
    QList<PLSession *> leaveRooms() override;
    // Mode 0 to 3; a proxy needs its address. Applies to rooms made later.
    void setProxyMode(int mode, const QString &serverIP, int portNo) override;
    int mProxyMode() const { return mProxyModeValue; }
    const QString &mProxyServerIP() const { return mProxyServerIPValue; }
    int mProxyServerPortNo() const { return mProxyServerPortNoValue; }
    void setEncryptMode(bool encrypt) { mEncryptMode = encrypt; }
    bool mIsEncryptMode() const { return mEncryptMode; }

    // What the chat windows send into a room.
    bool sendMessage(const QString &message, const QString &sessionKey);
    bool leaveMessage(const QString &message, const QString &sessionKey);
    bool sendTypingInfo(int flag, const QString &sessionKey);
    void sendAnimicon(const QString &animicon, const QString &sessionKey);
    // Leaves the room: it is forgotten at once (its key is no longer valid),
    // what waited for a member is handed back, its offers end, and its line
    // closes once what the user typed last has gone
    // (PLSession::disposeAfterWriting(), within the sign-out's bound); the
    // count of the lines not known to have arrived is told at the drain's
    // end ("ParleyChatSessionLinesMayNotHaveArrived"), when there are any.
    bool disconnectSession(const QString &sessionKey);
    // Closes every room as if the server had closed it.
    void allDisconnectSession();
    bool isValidSessionKey(const QString &sessionKey) const;
    // Null detaches the room's receiver.
    void setMessageReceiver(PLChatMessageProtocol *receiver, const QString &sessionKey);
    // Detaches the receiver from every room it receives: a window that leaves
    // its rooms. Such a room is no longer active, so its next line activates
    // it again and opens a window of its own.
    void removeMessageReceiver(const PLChatMessageProtocol *receiver);
    int userCountForSession(const QString &sessionKey) const;
    QVariantList userInfosInSession(const QString &sessionKey) const;
    QString ipForSession(const QString &sessionKey) override;
    int portForSession(const QString &sessionKey) override;
    QStringList sessionKeys() const { return mSessionInfoDict.keys(); }
    PLChatSessionInfo *sessionInfo(const QString &sessionKey) const;
    // The budget this manager's rooms share.
    const PLBodyBudget &roomsBodyBudget() const { return mRoomsBodyBudget; }
    // The refused rooms being entered and left.
    PLRefusedRooms &refusedRooms() { return mRefusedRooms; }

    // The user's own file-transfer answers, written into the room.
    bool requestTransferFiles(const QVariantList &files, const QString &sessionKey, const QString &userID);
    bool acceptTransferFiles(const QVariantList &files, const QString &sessionKey, const QString &userID);
    bool rejectTransferFile(const QVariantMap &file, const QString &sessionKey, const QString &userID);
    bool cancelUploadFile(const QVariantMap &file, const QString &sessionKey, const QString &userID);

    // A room for an own chat request: {"tid", "ip", "key", "port", "buddyIDs",
    // "sessionUUID"}.
    void switchboardServerInfoReceived(const QVariantMap &info);
    // A room for an invitation: {"ip", "key", "port"}, and who invited:
    // "fromID" (as the server names the sender) and "velaID" (as the
    // invitation does). Ignored when either is blocked. Past kMaxRooms or
    // the inviter's kMaxRoomsPerInviter it is refused: the room is entered
    // and left at once (see PLRefusedRooms), so that the inviter sees it end.
    void invitedToChat(const QVariantMap &info);
    // A buddy's record changed ({"velaID"}): once the user blocks him, the
    // rooms he invited the user into are left.
    void buddyUpdated(const QVariantMap &info);

    // PLSSSessionDelegate
    void ssSessionActivated(PLSSSession *session, const QVariantMap &option) override;
    void ssSessionDidDisconnect(PLSSSession *session) override;
    void ssSessionRemoteConnected(PLSSSession *session) override;
    void ssSessionWillCloseReceived(PLSSSession *session) override;
    // "ParleyChatSessionLinesMayNotHaveArrived" {"sessionKey", "count", "buddyIDs"}.
    void ssSessionLinesMayNotHaveArrived(PLSSSession *session, int count) override;
    void ssSessionNcptPublicKeyReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionPublicKeyReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionUserReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionJoinReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionUserQuitReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionMessageReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionAwayMessageReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionInkMessageReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionTypingInfoReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionSpshMsgReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionAnimiconReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionAnimiconAck(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionRequestFileTransferReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionNackFileTransferReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionCancelFileTransferReceived(PLSSSession *session, const QVariantMap &info) override;

private:
    PLSSSession *makeSession(const QString &ip, int port, const QString &key);
    // Makes room for one more of the inviter's rooms; false when his rooms
    // are all in use.
    bool makeRoomForInviter(const QString &inviter);
    // Leaves the room as if the server had closed it.
    void leaveRoom(PLSSSession *session);
    // The room `key` is forgotten and left once its last lines have gone
    // (see disconnectSession()); its session while it drains, else null.
    PLSession *leaveAfterItsLines(const QString &key);
    // The partners of the room of `session` while it is known (see
    // PLChatSessionInfo::partnerIDs()).
    QStringList partnersOf(const PLSSSession *session) const;
    void tellLinesMayNotHaveArrived(const QString &key, int count, const QStringList &buddyIDs);
    // Enters the room of the invitation and leaves it at once; `why` is
    // logged once for a run of refusals of the same kind.
    void refuseRoom(const QVariantMap &info, const QString &why);
    PLSSSession *sessionFor(const QString &sessionKey) const;
    // Every room goes with the account: its offers no connection carries end.
    void endTransfersOfRooms();
    void post(const char *name, const QVariantMap &userInfo = {});
    // Activates the room when it is not yet, then hands the event to its
    // receiver through `call`, or posts `notification` (none when null).
    void deliver(PLSSSession *session, const QVariantMap &info, const QVariantMap *activation,
                 void (PLChatMessageProtocol::*call)(const QVariantMap &), const char *notification);
    void deliverMessage(PLSSSession *session, const QVariantMap &info,
                        void (PLChatMessageProtocol::*call)(const QVariantMap &), const char *notification);
    QString reportLink(const QString &sessionKey) const;

    NotificationCenter &mCenter;
    int mProxyModeValue = 0;
    QString mProxyServerIPValue;
    int mProxyServerPortNoValue = 0;
    bool mEncryptMode = false;
    // Before the rooms: they give back what they hold as they go.
    PLBodyBudget mRoomsBodyBudget{kRoomsBodyBudget};
    PLRefusedRooms mRefusedRooms;
    QHash<QString, std::shared_ptr<PLChatSessionInfo>> mSessionInfoDict;
    // Rooms the user left that may still be writing their last lines.
    QList<QPointer<PLSession>> mDrainingRooms;
    quint64 mRoomsMade = 0;

    PLChatCrypto *mCrypto = nullptr;
    ChatManagerInterface *mChatWindows = nullptr;
    BuddyStringInterface *mBuddyString = nullptr;
    BridgePageInterface *mBridgePage = nullptr;
    PLChatFileTransferInterface *mFileTransfer = nullptr;
    std::function<PLChatIdentity()> mIdentity;
    PLChatRelayInfo mRelayInfo;
    std::function<bool(const QString &)> mIsBlocked;
    // Why the last invitation was refused: a run of refusals for the same
    // reason (no room at all, no room for that inviter) is logged once.
    QString mLastRefusal;
};

} // namespace parley
