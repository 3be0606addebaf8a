// What the chat-session manager does with each event of a room's switchboard
// session: key exchange, member list, activation, and delivery to the room's
// receiver or a notification.
#include "PLChatSessionManager.h"

#include "BridgePageInterface.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyStringInterface.h"
#include "ChatManagerInterface.h"
#include "PLWarningMarkup.h"
#include "Log.h"
#include "SourcePath.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PLChatMessageProtocol.h"
#include "PLChatFileTransferInterface.h"
#include "Sessions/PLChatCrypto.h"
#include "Sessions/PLSSInfoKeys.h"
#include "Utils/KCUtilities.h"
#include "Utils/ParleyStringAdditions.h"

#include <QPointer>

namespace parley {

namespace {
// Keys of the maps this file builds for receivers, notifications and activation records; the same
// strings are spelled out literally in the manager's own activation records.
const QString kSessionKey = QStringLiteral("sessionKey");
const QString kActivateType = QStringLiteral("activateType");
const QString kSenderID = QStringLiteral("senderID");

// The report link carries at most this much of the transcript.
constexpr qsizetype kReportTextLength = 512;

// The user's own ID, as the room names the user's other logins: never a
// partner, whichever login it is.
bool isOwnID(const PLSSSession *session, const QString &velaID)
{
    // An empty ID never counts as the user's own, so a record without an ID still goes to the
    // room's member list.
    return !velaID.isEmpty() && velaID == session->myVelaID();
}
} // namespace

// Routes one event of a room. An optional activation comes first, then the event goes to the
// room's receiver through the member function `call`, or else is posted under `notification`. With
// no receiver and a null `notification`, as for ink, spsh and animicon acks, the event goes
// nowhere. `activation` is used only while the session is not yet activated, so handlers may pass
// one on every event.
void PLChatSessionManager::deliver(PLSSSession *session, const QVariantMap &info, const QVariantMap *activation,
                                   void (PLChatMessageProtocol::*call)(const QVariantMap &), const char *notification)
{
    const QString key = session->key();
    // Activation first: the window opened for it attaches itself as the
    // receiver and so receives the very event that opened it.
    if (activation && !session->isActivated())
        session->setActive(true, *activation);
    // Looked up only after the activation. A key with no room entry sends the event to the
    // notification path.
    PLChatSessionInfo *room = sessionInfo(key);
    PLChatMessageProtocol *receiver = room ? room->receiver() : nullptr;
    if (receiver)
        (receiver->*call)(info);
    else if (notification)
        post(notification, info);
}

// Shared by plain and away messages. The receiver or notification gets only the sender, the text
// and the session key, whatever else `info` held. The activation record repeats the text and names
// the sender, so the window it opens can show the first message.
void PLChatSessionManager::deliverMessage(PLSSSession *session, const QVariantMap &info,
                                          void (PLChatMessageProtocol::*call)(const QVariantMap &),
                                          const char *notification)
{
    const QString key = session->key();
    const QString sender = info.value(sskeys::kVelaID).toString();
    const QString message = info.value(sskeys::kMessage).toString();
    PL_GUARD_OBJECT(!key.isEmpty());
    PL_GUARD_OBJECT(!sender.isEmpty());
    PL_GUARD_OBJECT(info.contains(sskeys::kMessage));
    PL_GUARD_OBJECT(sessionInfo(key));
    // Only a message to a room not yet active activates it: the others need
    // no activation record.
    const bool activates = !session->isActivated();
    // Left empty and not passed when the room is active already.
    QVariantMap activation;
    if (activates)
        activation = {{kActivateType, sskeys::kMessage}, {sskeys::kMessage, message}, {kSessionKey, key}, {kSenderID, sender}};
    deliver(session, {{sskeys::kVelaID, sender}, {sskeys::kMessage, message}, {kSessionKey, key}}, activates ? &activation : nullptr,
            call, notification);
}

// The activation record given to setActive reaches observers unchanged here.
void PLChatSessionManager::ssSessionActivated(PLSSSession *, const QVariantMap &option)
{
    post(notifications::kChatSessionActivated, option);
}

// Runs when the line closes, and from leaveAfterItsLines before a room is forgotten. With an empty
// queue nobody is told anything.
void PLChatSessionManager::ssSessionDidDisconnect(PLSSSession *session)
{
    // Whatever still waits for a member is handed back, never dropped unseen.
    const QList<PLSSSession::QueuedMessage> queued = session->takeMessageQueue();
    if (queued.isEmpty())
        return;
    QVariantList messages;
    for (const PLSSSession::QueuedMessage &entry : queued)
        messages.append(entry);
    // partnersOf gives an empty list once the room under this key holds another session, so a
    // stale session names nobody.
    const QVariantMap info{{kSessionKey, session->key()},
                           {QStringLiteral("messages"), messages},
                           {QLatin1String(notifications::kKeyBuddyIDs), partnersOf(session)}};
    PLChatSessionInfo *room = sessionInfo(session->key());
    // The receiver is used only while this session is still its room's. A session already replaced
    // under the same key is reported through the notification, not to the window now showing the
    // newer room.
    if (room && room->receiver() && room->session() == session)
        room->receiver()->messagesUndelivered(info);
    else
        post(notifications::kChatSessionUndelivered, info);
}

// The switchboard's remote connect, requested in tunnel (PRS) mode, completes here, and only then
// does the session enter the room.
void PLChatSessionManager::ssSessionRemoteConnected(PLSSSession *session) { session->enter(); }

// Also the manager's own way to leave a room (leaveRoom). Transfers end first, observers hear of
// the close while the room is still listed, and the session disconnects. Only then is the entry
// dropped.
void PLChatSessionManager::ssSessionWillCloseReceived(PLSSSession *session)
{
    const QString key = session->key();
    PL_GUARD_OBJECT(!key.isEmpty());
    if (mFileTransfer)
        mFileTransfer->roomEnded(key, PLChatFileTransferInterface::RoomEnd::Left);
    post(notifications::kChatSessionWillClose, {{kSessionKey, key}});
    PL_GUARD_FLAG(session->disconnect());
    // A shared copy keeps the entry alive through remove(). Dropping the last owner runs the
    // room's disposer, which detaches the body budget and defers the session's deletion, so
    // `session` stays usable after this returns.
    const auto room = mSessionInfoDict.value(key);
    if (room && room->session() == session)
        mSessionInfoDict.remove(key);
}

// The partners are named now, while the room still holds the session.
void PLChatSessionManager::ssSessionLinesMayNotHaveArrived(PLSSSession *session, int count)
{
    tellLinesMayNotHaveArrived(session->key(), count, partnersOf(session));
}

// Also called from the drain handler in leaveAfterItsLines, after the room is gone. That is why
// the buddy IDs are passed in rather than looked up.
void PLChatSessionManager::tellLinesMayNotHaveArrived(const QString &key, int count, const QStringList &buddyIDs)
{
    PL_GUARD_OBJECT(!key.isEmpty());
    post(notifications::kChatSessionLinesMayNotHaveArrived,
         {{kSessionKey, key}, {QStringLiteral("count"), count}, {QLatin1String(notifications::kKeyBuddyIDs), buddyIDs}});
}

// Empty when the key names no room, or a room whose session is another one.
QStringList PLChatSessionManager::partnersOf(const PLSSSession *session) const
{
    const PLChatSessionInfo *room = sessionInfo(session->key());
    return room && room->session() == session ? room->partnerIDs(session->myVelaID()) : QStringList();
}

// A missing crypto object and a failed encryption both post kCertInitError. A result without
// "value" posts kCertError carrying the result's "chat" and "error". Only a non-empty value
// becomes the session's key and is sent back in a PRVK packet.
void PLChatSessionManager::ssSessionNcptPublicKeyReceived(PLSSSession *session, const QVariantMap &info)
{
    const QByteArray publicKey = info.value(QStringLiteral("publicKey")).toByteArray();
    PL_GUARD_OBJECT(!publicKey.isEmpty());
    const std::optional<QVariantMap> result = mCrypto ? mCrypto->encryptSessionKey(publicKey, true) : std::nullopt;
    if (!result) {
        post(notifications::kCertInitError);
        return;
    }
    const QString value = result->value(QStringLiteral("value")).toString();
    if (value.isEmpty()) {
        post(notifications::kCertError, {{QStringLiteral("chat"), result->value(QStringLiteral("chat"))},
                                              {QStringLiteral("error"), result->value(QStringLiteral("error"))}});
        return;
    }
    session->setEncryptKey(value);
    session->sendPRVKPacket({{QStringLiteral("encodeType"), QStringLiteral("BASE64")},
                             {QStringLiteral("sessionKey"), value}});
}

// Same exchange for the other key packet, but every failure stops at a guard and posts nothing.
// The key goes back through sendEncryptedSessionKey.
void PLChatSessionManager::ssSessionPublicKeyReceived(PLSSSession *session, const QVariantMap &info)
{
    const QByteArray publicKey = info.value(QStringLiteral("publicKey")).toByteArray();
    PL_GUARD_OBJECT(!publicKey.isEmpty());
    PL_GUARD_OBJECT(mCrypto);
    const std::optional<QVariantMap> result = mCrypto->encryptSessionKey(publicKey, true);
    const QString value = result ? result->value(QStringLiteral("value")).toString() : QString();
    PL_GUARD_OBJECT(!value.isEmpty());
    session->setEncryptKey(value);
    session->sendEncryptedSessionKey(value, QStringLiteral("BASE64"));
}

// Delivered through the shared message path, activating the room when it is not active yet.
void PLChatSessionManager::ssSessionMessageReceived(PLSSSession *session, const QVariantMap &info)
{
    deliverMessage(session, info, &PLChatMessageProtocol::messageReceived, notifications::kChatSessionMessageReceived);
}

void PLChatSessionManager::ssSessionAwayMessageReceived(PLSSSession *session, const QVariantMap &info)
{
    deliverMessage(session, info, &PLChatMessageProtocol::awayMessageReceived,
                   notifications::kChatSessionAwayMessageReceived);
}

// The same map serves as the event and as its activation record. Without a receiver an ink message
// is dropped, since no notification is named.
void PLChatSessionManager::ssSessionInkMessageReceived(PLSSSession *session, const QVariantMap &info)
{
    const QString key = session->key();
    PL_GUARD_OBJECT(!key.isEmpty());
    PL_GUARD_OBJECT(!info.value(sskeys::kVelaID).toString().isEmpty());
    PL_GUARD_OBJECT(info.contains(sskeys::kMessage));
    PL_GUARD_OBJECT(sessionInfo(key));
    const QVariantMap ink{{kActivateType, QStringLiteral("inkMessage")},
                          {sskeys::kMessage, info.value(sskeys::kMessage)},
                          {kSessionKey, key},
                          {kSenderID, info.value(sskeys::kVelaID)}};
    deliver(session, ink, &ink, &PLChatMessageProtocol::messageReceived, nullptr);
}

// Typing never activates a room: a window that is not open needs no typing state.
void PLChatSessionManager::ssSessionTypingInfoReceived(PLSSSession *session, const QVariantMap &info)
{
    const QString key = session->key();
    PL_GUARD_OBJECT(!key.isEmpty());
    PL_GUARD_OBJECT(!info.value(sskeys::kVelaID).toString().isEmpty());
    PL_GUARD_OBJECT(info.contains(QStringLiteral("flag")));
    deliver(session,
            {{sskeys::kVelaID, info.value(sskeys::kVelaID)}, {QStringLiteral("flag"), info.value(QStringLiteral("flag"))}, {kSessionKey, key}},
            nullptr, &PLChatMessageProtocol::typingInfoReceived, notifications::kChatSessionTypingInfoReceived);
}

// A member's second login and the user's own other login return before anything is delivered.
void PLChatSessionManager::ssSessionJoinReceived(PLSSSession *session, const QVariantMap &info)
{
    PLChatSessionInfo *room = sessionInfo(session->key());
    PL_GUARD_OBJECT(room);
    // The user's own other login, or another login of a member already in
    // the room, brings nobody new: nobody to tell of.
    if (isOwnID(session, info.value(sskeys::kVelaID).toString()))
        return;
    const PLChatSessionInfo::Entry entry = room->enterUser(info);
    PL_GUARD_FLAG(entry != PLChatSessionInfo::Entry::Refused);
    if (entry == PLChatSessionInfo::Entry::AnotherLogin)
        return;
    QVariantMap record = info;
    record.insert(kSessionKey, session->key());
    // Delivery runs receiver and observer code that may delete the session. The QPointer is
    // cleared then, and the display-picture request is skipped.
    QPointer<PLSSSession> guard(session);
    deliver(session, record, nullptr, &PLChatMessageProtocol::userJoined, notifications::kChatSessionUserJoin);
    if (guard && info.contains(sskeys::kVelaID))
        session->sendDPImg(info.value(sskeys::kVelaID).toString());
}

// One call per line of the member list the room sends as the user enters. Each line carries
// "index" and "count".
void PLChatSessionManager::ssSessionUserReceived(PLSSSession *session, const QVariantMap &info)
{
    const QString key = session->key();
    PLChatSessionInfo *room = sessionInfo(key);
    PL_GUARD_OBJECT(room);
    // The user's own other login is listed too, and a member signed in twice
    // once for each login: neither adds anybody to the room.
    const PLChatSessionInfo::Entry entry = isOwnID(session, info.value(sskeys::kVelaID).toString())
                                               ? PLChatSessionInfo::Entry::AnotherLogin
                                               : room->enterUser(info);
    PL_GUARD_FLAG(entry != PLChatSessionInfo::Entry::Refused);
    // The list ends when index equals count, e.g. 3 of 3. A line with neither field reads 0 == 0
    // and also counts as the last.
    const bool lastLine = info.value(QStringLiteral("index")).toInt() == info.value(QStringLiteral("count")).toInt();
    // Such a line is told only when it ends the list: whatever it names,
    // the list is complete then.
    if (entry == PLChatSessionInfo::Entry::AnotherLogin && !lastLine)
        return;
    // An invited room opens no window of its own, unless a window for
    // exactly these members is open already: that one takes the room over.
    if (lastLine && mChatWindows && !session->isActivated()
        && mChatWindows->chatDocumentForBuddyIDs(room->userIDsInRoom()))
        session->setActive(true, {{kActivateType, QStringLiteral("recreation")}, {kSessionKey, key}});
    QVariantMap record = info;
    record.insert(kSessionKey, key);
    deliver(session, record, nullptr, &PLChatMessageProtocol::userInfoReceived,
            notifications::kChatSessionUserInfoReceived);
}

// Partners do not change when the user's own other login or one of a member's several logins
// leaves, so nothing is told.
void PLChatSessionManager::ssSessionUserQuitReceived(PLSSSession *session, const QVariantMap &info)
{
    const QString key = session->key();
    const QString member = info.value(sskeys::kVelaID).toString();
    PL_GUARD_OBJECT(!key.isEmpty());
    PL_GUARD_OBJECT(!member.isEmpty());
    // The user's own other login, or one of a member's logins while another
    // stays: the partners in the room are those they were.
    if (isOwnID(session, member))
        return;
    bool isLast = false;
    if (PLChatSessionInfo *room = sessionInfo(key)) {
        // Counted before leaveUser. A count of 1 means the room held a single member before this
        // departure, e.g. 1 before and 0 after, which marks the user left alone.
        const int before = room->userCount();
        const PLChatSessionInfo::Departure departure = room->leaveUser(member);
        if (departure == PLChatSessionInfo::Departure::AnotherLoginStays)
            return;
        if (before == 1) {
            // Messages typed from now on wait until somebody joins again.
            session->setAlone(true);
            isLast = true;
        }
        // What was offered between the user and the member here ends with
        // the member's presence, unless a connection carries it already.
        if (mFileTransfer && departure == PLChatSessionInfo::Departure::Gone) {
            // memberLeftRoom runs file-transfer code that may delete the session. If it did,
            // nothing is delivered on it.
            QPointer<PLSSSession> guard(session);
            mFileTransfer->memberLeftRoom(key, member);
            if (!guard)
                return;
        }
    }
    // A quit for a key with no room is still delivered, with isLast false.
    deliver(session, {{sskeys::kVelaID, member}, {QStringLiteral("isLast"), isLast}, {kSessionKey, key}}, nullptr,
            &PLChatMessageProtocol::userQuited, notifications::kChatSessionUserQuit);
}

// The activation record goes with every animicon. deliver uses it only while the room is inactive.
void PLChatSessionManager::ssSessionAnimiconReceived(PLSSSession *session, const QVariantMap &info)
{
    const QString key = session->key();
    PL_GUARD_OBJECT(!key.isEmpty());
    PL_GUARD_OBJECT(!info.value(sskeys::kUserID).toString().isEmpty());
    PL_GUARD_OBJECT(info.contains(QStringLiteral("animiconInfo")));
    const QVariantMap activation{{kActivateType, QStringLiteral("animicon")},
                                 {QStringLiteral("animiconInfo"), info.value(QStringLiteral("animiconInfo"))},
                                 {kSessionKey, key},
                                 {kSenderID, info.value(sskeys::kUserID)}};
    deliver(session,
            {{kSessionKey, key}, {sskeys::kUserID, info.value(sskeys::kUserID)}, {QStringLiteral("animiconInfo"), info.value(QStringLiteral("animiconInfo"))}},
            &activation, &PLChatMessageProtocol::animiconReceived, notifications::kChatSessionAnimiconReceived);
}

// Reports only a peer that lacks the animicon: installed values other than 0 end here silently.
void PLChatSessionManager::ssSessionAnimiconAck(PLSSSession *session, const QVariantMap &info)
{
    const QString key = session->key();
    const QString userID = info.value(sskeys::kUserID).toString();
    const QString animiconInfo = info.value(QStringLiteral("animiconInfo")).toString();
    PL_GUARD_OBJECT(!key.isEmpty());
    PL_GUARD_OBJECT(!userID.isEmpty());
    PL_GUARD_OBJECT(!animiconInfo.isEmpty());
    // The fifth word holds "<name>%09<installed>"; 0 means the peer lacks it.
    const QStringList words = animiconInfo.split(QLatin1Char(' '));
    // Fewer than five words, or a fifth word without the separator, leaves `parts` short, and the
    // info is logged and ignored.
    const QStringList parts = words.size() > 4 ? words[4].split(QStringLiteral("%09")) : QStringList();
    if (parts.size() < 2) {
        plLog(QStringLiteral("exception = animicon information too short, (%1, %2)").arg(plSourcePath(__FILE__)).arg(__LINE__));
        return;
    }
    if (plIntValue(parts[1]) != 0)
        return;
    // The raw login ID names the sender unless the buddy is known and a buddy-string formatter is
    // set.
    QString sender = userID;
    if (const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(userID); buddy && mBuddyString)
        sender = mBuddyString->buddyStringWithBuddy(*buddy);
    const QString message = QStringLiteral("%1 %2").arg(sender, KCLocalizedString(QStringLiteral("NotInstallAnimicon")));
    deliver(session, {{kSessionKey, key}, {sskeys::kUserID, userID}, {sskeys::kMessage, message}}, nullptr,
            &PLChatMessageProtocol::ackAnimicon, nullptr);
}

// The offered files' cookies go into the activation record, so the window it opens knows which
// offers to show.
void PLChatSessionManager::ssSessionRequestFileTransferReceived(PLSSSession *session, const QVariantMap &info)
{
    const QString key = session->key();
    PL_GUARD_OBJECT(!key.isEmpty());
    PL_GUARD_OBJECT(!info.value(sskeys::kUserID).toString().isEmpty());
    PL_GUARD_OBJECT(info.contains(QStringLiteral("fileInfos")));
    const QVariantList infos = info.value(QStringLiteral("fileInfos")).toList();
    QVariantList cookies;
    for (const QVariant &file : infos)
        cookies.append(file.toMap().value(QStringLiteral("cookie")));
    // An offer brings its room forward even when it is shown already.
    session->setActive(true, {{kActivateType, QStringLiteral("fileTransfer")},
                              {kSessionKey, key},
                              {kSenderID, info.value(sskeys::kUserID)},
                              {QStringLiteral("fileCookies"), cookies}});
    // Without a file-transfer handler the room is still brought forward, but nobody receives the
    // offer.
    if (mFileTransfer)
        mFileTransfer->downloadRequestReceived({{kSessionKey, key},
                                                {sskeys::kUserID, info.value(sskeys::kUserID)},
                                                {QStringLiteral("dpKey"), info.value(QStringLiteral("dpKey"))},
                                                {QStringLiteral("fileInfos"), infos}});
}

// Cancelled offers are matched by their cookies. Entries without one become empty strings.
void PLChatSessionManager::ssSessionCancelFileTransferReceived(PLSSSession *, const QVariantMap &info)
{
    if (!mFileTransfer)
        return;
    QStringList cookies;
    for (const QVariant &cookie : info.value(QStringLiteral("fileCookies")).toList())
        cookies.append(cookie.toString());
    mFileTransfer->downloadsCancelled(cookies);
}

// Each refused file is reported separately by its cookie.
void PLChatSessionManager::ssSessionNackFileTransferReceived(PLSSSession *, const QVariantMap &info)
{
    if (!mFileTransfer)
        return;
    for (const QVariant &file : info.value(QStringLiteral("fileInfos")).toList())
        mFileTransfer->uploadRejected(file.toMap().value(QStringLiteral("cookie")).toString());
}

// Builds the "Reporting" link appended to a server warning. Only members known as buddies are
// listed, each as ID, URL-encoded name and CMN, joined by commas. mBridgePage is used unchecked,
// so callers check it first, as ssSessionSpshMsgReceived does.
QString PLChatSessionManager::reportLink(const QString &sessionKey) const
{
    QString members;
    for (const QVariant &item : userInfosInSession(sessionKey)) {
        const QString velaID = item.toMap().value(sskeys::kVelaID).toString();
        const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(velaID);
        if (!buddy)
            continue;
        if (!members.isEmpty())
            members += QLatin1Char(',');
        // Built by concatenation: the escapes "%7c" would read as arg() markers.
        members += velaID + QLatin1String("%7c") + mBridgePage->urlencode(buddy->name()) + QLatin1String("%7c")
            + buddy->buddyCMN();
    }
    // Without a chat-window interface the link carries an empty transcript.
    const QString text = mChatWindows ? mChatWindows->getChatText(sessionKey) : QString();
    // Only the latest characters go: a 700-character transcript sends its last 512, a
    // 300-character one all of it.
    const QString tail = text.size() > kReportTextLength ? text.right(kReportTextLength) : text;
    const QString parameter = QLatin1String("buddy%3d") + members + QLatin1String("%26text%3d") + base64Encode(tail);
    return QStringLiteral("<br><br><a href='%1' target=\"_blank\">%2</a>")
        .arg(mBridgePage->reportPageUrl(parameter), KCLocalizedString(QStringLiteral("Reporting")));
}

// Server warnings are shown as a message in the room and activate it. With no receiver they are
// dropped.
void PLChatSessionManager::ssSessionSpshMsgReceived(PLSSSession *session, const QVariantMap &info)
{
    const QString key = session->key();
    PL_GUARD_OBJECT(!key.isEmpty());
    PL_GUARD_OBJECT(info.contains(sskeys::kMessage));
    PL_GUARD_OBJECT(sessionInfo(key));
    // The server's markup is kept only as far as it is simple; the rest is text.
    QString message = PLWarningMarkup::sanitize(info.value(sskeys::kMessage).toString());
    // Only type 1 warnings get the report link, and only when a bridge page is set.
    if (info.value(QStringLiteral("type")).toInt() == 1 && mBridgePage)
        message += reportLink(key);
    const QVariantMap warning{{kActivateType, QStringLiteral("spshMessage")}, {sskeys::kMessage, message}, {kSessionKey, key}};
    deliver(session, warning, &warning, &PLChatMessageProtocol::messageReceived, nullptr);
}

} // namespace parley
