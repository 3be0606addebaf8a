/*
 * Runs one chat window's conversation without widgets. It holds the room key, queues outgoing
 * lines until a room can take them, and turns room events into transcript lines while building a
 * plain-text log in mChatText. Send composes a line and queues it, then either flushes the queue
 * into the current room or asks for a room with the selected buddy; userJoined flushes the queue
 * when the awaited buddy arrives. Incoming and own messages pass through addMessage, which writes
 * a name line and then a chat or animicon line to both the log and the view. The send path and the
 * join, quit and close handlers share mLastBuddyID, mIsJoined and mIsReopening, and members are
 * noted whenever a room is given, filled or closed so that the log can still name them later.
 */
#include "ChatConversation.h"

#include "ChatMessageString.h"
#include "ChatRoomServices.h"
#include "ChatText.h"

#include "BuddyList/BuddyString.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Log.h"
#include "Sessions/PLSSInfoKeys.h"
#include "TranscriptHtml.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLPeerText.h"
#include "Utils/PrefsManager.h"

namespace parley {

namespace {

const QString kMessage = QStringLiteral("message");

// A message counts as an animicon when "<ANICO" appears anywhere in it, not only at its start.
bool holdsAnimicon(const QString &message) { return message.contains(QLatin1String("<ANICO")); }

// The first line of a text, whatever ends it.
QString firstLine(const QString &text)
{
    // The cut starts at the full length and each breaker can only pull it earlier, so "ab\r\ncd"
    // ends at the '\r' (index 2) and gives "ab", while a text with no breaker comes back whole.
    qsizetype end = text.size();
    for (const QChar breaker : {QLatin1Char('\r'), QLatin1Char('\n')}) {
        const qsizetype at = text.indexOf(breaker);
        if (at >= 0 && at < end)
            end = at;
    }
    return text.left(end);
}

} // namespace

ChatConversation::ChatConversation(ChatRoomServices &services, ChatConversationView &view)
    : mServices(services), mView(view)
{
}

void ChatConversation::start()
{
    // The notice is added only when the privacy setting leaves messages unencoded.
    if (!PrefsManager::privacy_IsMessageEncoded())
        addSystemMessage(KCLocalizedString(QStringLiteral("ChatMessageIsNotEncoded")));
}

void ChatConversation::setSessionKey(const QString &key)
{
    mSessionKey = key;
    // The members are noted after the key changes, because noteMembers reads them from the room
    // this key names.
    noteMembers();
}

void ChatConversation::setSelectedBuddyID(const QString &id)
{
    mSelectedBuddyID = id;
    mView.refreshMembers();
}

void ChatConversation::setSessionDisconnected(bool flag)
{
    // Setting the flag only records it; clearing it also drops a pending reopen, the count of
    // undelivered lines and any kept state.
    mIsSessionDisconnected = flag;
    if (flag)
        return;
    mIsReopening = false;
    mLinesNotDelivered = 0;
    // A room again: the window kept through a lost line is an ordinary one.
    endKept();
}

// --- sending -----------------------------------------------------------------

bool ChatConversation::send(const QString &text, const QString &animiconID, const QString &animiconMessage)
{
    // Returns before anything is queued, shown or reset, so the caller's input keeps its text.
    if (text.isEmpty() || isSendingHeld())
        return false;
    // Validity is read once, before any new chat is started, so a line sent while a chat is being
    // started is queued, not sent at once.
    const bool valid = mServices.isValidSessionKey(mSessionKey);
    // A window kept through a lost line starts a new chat first; the text
    // stays in the input when none could be started.
    if (!valid && mKept == Kept::MaySend && !mIsReopening && !startAgainWithPartners())
        return false;
    // The wire form carries the localized font name, the user's colour and an empty style around
    // the text.
    const QString message = ChatMessageString::compose(KCLocalizedString(QStringLiteral("Gulim")),
                                                       mServices.fontColorString(), QString(), text);
    // The buddy this window waits for is asked in again with every line.
    if (!mLastBuddyID.isEmpty() && !mIsJoined && valid)
        mServices.inviteBuddies({mLastBuddyID}, mSessionKey);
    // Every line is queued first; with a valid room the queue is flushed at once, otherwise it
    // waits for a join or a new room.
    mMessageQueue.append(message);
    if (valid)
        sendQueue();
    else if (mKept == Kept::No)
        reopenWithSelectedBuddy();

    if (!animiconID.isEmpty() && !animiconMessage.isEmpty()) {
        mServices.sendAnimicon(animiconMessage, mSessionKey);
        // The ID is split after its first character, so "A123" is looked up as "A" and "123"; the
        // picture plays only when a URL comes back.
        const QString url = mServices.animiconUrl(animiconID.left(1), animiconID.mid(1));
        if (!url.isEmpty())
            mView.playAnimicon(url);
    }
    // The user's own line is shown whether the text went out now or stays queued.
    addMessage(text, QString(), true, false);
    // Cleared so that the next keystroke announces typing again.
    mIsSendTypingInfo = false;
    return true;
}

void ChatConversation::sendQueue()
{
    // Lines go out in the order they were queued, and the queue is emptied only after all of them
    // are handed to the room.
    for (const QString &message : std::as_const(mMessageQueue))
        mServices.sendMessage(message, mSessionKey);
    mMessageQueue.clear();
}

void ChatConversation::reopenWithSelectedBuddy()
{
    // The queue waits for the room asked for already.
    if (mIsReopening)
        return;
    // The awaited buddy becomes the selected one even when none is selected, which clears it.
    mLastBuddyID = mSelectedBuddyID;
    if (mSelectedBuddyID.isEmpty())
        return;
    // mIsReopening is true only when the request was accepted; on refusal the next send asks
    // again.
    mIsReopening = mServices.reopenRoom({mSelectedBuddyID}, mSessionKey);
}

void ChatConversation::textDidChange(bool isEmpty)
{
    if (mSessionKey.isEmpty())
        return;
    // An empty input sends "not typing" each time; "typing" is sent once until send clears
    // mIsSendTypingInfo.
    if (isEmpty) {
        mServices.sendTypingInfo(false, mSessionKey);
    } else if (!mIsSendTypingInfo) {
        mServices.sendTypingInfo(true, mSessionKey);
        mIsSendTypingInfo = true;
    }
}

void ChatConversation::windowDidBecomeKey(bool inputIsEmpty)
{
    // Becoming key counts every message as seen and withdraws the pending notice before the dock
    // is redrawn.
    mIsExistNewMessage = false;
    mUnviewedCount = 0;
    mServices.withdrawChatLineNotice();
    mServices.dockIconUpdate();
    if (!inputIsEmpty && !mSessionKey.isEmpty())
        mServices.sendTypingInfo(true, mSessionKey);
    fileUploadingCheck();
    updateAbsentBuddyStatusView();
    mView.refreshMembers();
}

void ChatConversation::windowDidResignKey()
{
    if (!mSessionKey.isEmpty())
        mServices.sendTypingInfo(false, mSessionKey);
}

// --- receiving ---------------------------------------------------------------

void ChatConversation::messageReceived(const QVariantMap &info)
{
    const QString type = info.value(QStringLiteral("activateType")).toString();
    const QString message = info.value(kMessage).toString();
    // Handwriting names its sender as "senderID" (with "|" fields after it).
    QString sender = info.value(sskeys::kVelaID).toString();
    // The fallback keeps the first "|" field, so "a|b|c" yields "a".
    if (sender.isEmpty())
        sender = info.value(QStringLiteral("senderID")).toString().section(QLatin1Char('|'), 0, 0);
    // An empty message is dropped before anything is shown or counted.
    if (message.isEmpty())
        return;
    const bool isAnimicon = holdsAnimicon(message);
    if (isAnimicon) {
        const std::optional<QVariantMap> animicon = mServices.animiconInfo(message);
        // An animicon the catalogue cannot read drops the whole message.
        if (!animicon)
            return;
        const QString url = animicon->value(QStringLiteral("animiconUrl")).toString();
        if (!url.isEmpty())
            mView.playAnimicon(url);
    }
    if (type == QLatin1String("inkMessage")) {
        addSystemMessage(KCLocalizedString(QStringLiteral("InkMessageNotSupport")), sender);
    } else if (type == QLatin1String("spshMessage")) {
        // A server warning returns early: no status line, unseen count, notice or away reply
        // follows it.
        addWarningMessage(message);
        return;
    } else {
        addMessage(message, sender, false, false);
    }

    const QString now = ChatText::dateString(mServices.now(), true);
    mView.setStatusLine(ChatText::localized("MessageReceivedTime", {now}));
    // Only when the window is not key does a message raise the unseen count and post notices;
    // otherwise the count is reset to zero.
    if (!mView.isKeyWindow()) {
        mIsExistNewMessage = true;
        ++mUnviewedCount;
        showUnseenNotices(sender, message, isAnimicon, now);
    } else {
        mIsExistNewMessage = false;
        mUnviewedCount = 0;
    }
    // Tried after every received message; sendAwayReply itself decides whether a reply goes out.
    sendAwayReply();
}

void ChatConversation::showUnseenNotices(const QString &senderID, const QString &message, bool isAnimicon,
                                         const QString &now)
{
    // The dock bounces when the setting asks for it; otherwise only its badge is redrawn.
    if (PrefsManager::noti_IsShowBounceAlarm())
        mServices.dockIconBounce();
    else
        mServices.dockIconUpdate();
    mServices.addNewMessageChat();
    if (PrefsManager::noti_IsUseSound() && PrefsManager::noti_IsUseSoundForMessage())
        mServices.playChatSound();

    QString noticeText = ChatMessageString::parse(message).text;
    if (isAnimicon) {
        // The animicon's name is the fourth "|" field of the wire form, when
        // the text has one; else the name the catalogue read from it.
        const QStringList fields = noticeText.split(QLatin1Char('|'));
        // With "a|b|c|Wave" the fourth field "Wave" becomes the notice text.
        if (fields.size() > 3)
            noticeText = fields.at(3);
        else if (const std::optional<QVariantMap> animicon = mServices.animiconInfo(message))
            noticeText = animicon->value(QStringLiteral("animiconName")).toString();
    }
    // The count shown already includes this message, because messageReceived increments it before
    // calling here.
    const QString title =
        ChatText::localized("ChatTitleCountFormat", {displayStringForMember(senderID), QString::number(mUnviewedCount)});
    mServices.chatLineNotice(title, noticeText + QLatin1Char('\n') + now, QStringLiteral("ToastIconChat"),
                             {QStringLiteral("CHAT"), senderID});
}

void ChatConversation::sendAwayReply()
{
    const int status = PLMyInfoManager::sharedManager().status();
    // A reply is due only when the user's status matches the status value paired with an enabled
    // setting.
    if (!((PrefsManager::msg_IsShowAbsentMessageWhenAway() && status == 3)
          || (PrefsManager::msg_IsShowAbsentMessageWhenBusy() && status == 2)))
        return;
    const QString text = PrefsManager::msg_absentMessage();
    if (text.isEmpty())
        return;
    // Once after the window opened and once after each change of status.
    if (!mIsChangedMyStatus)
        return;
    // The reply is composed in the font and colour chosen for absence messages.
    const QString reply = ChatMessageString::compose(PrefsManager::msg_AbsentMsgFontName(),
                                                     PrefsManager::msg_AbsentMsgColorString(), QString(), text);
    mServices.leaveMessage(reply, mSessionKey);
    addMessage(reply, QString(), true, true);
    // Cleared after one reply, so no further reply is sent until myStatusChanged sets the flag
    // again.
    mIsChangedMyStatus = false;
}

void ChatConversation::awayMessageReceived(const QVariantMap &info)
{
    const QString message = info.value(kMessage).toString();
    if (message.isEmpty())
        return;
    // The sender's away reply is logged with the absent name format.
    addMessage(message, info.value(sskeys::kVelaID).toString(), false, true);
}

void ChatConversation::typingInfoReceived(const QVariantMap &info)
{
    // Only the exact string "1" means typing; any other value returns the ready line.
    if (info.value(QStringLiteral("flag")).toString() == QLatin1String("1"))
        mView.setStatusLine(
            ChatText::localized("MessageTyping", {displayStringForMember(info.value(sskeys::kVelaID).toString())}));
    else
        mView.setStatusLine(KCLocalizedString(QStringLiteral("ChatReady")));
}

void ChatConversation::userJoined(const QVariantMap &info)
{
    const QString joined = info.value(sskeys::kVelaID).toString();
    // The window counts as joined when it awaits nobody or when the awaited buddy is the one who
    // came.
    mIsJoined = mLastBuddyID.isEmpty() || mLastBuddyID == joined;
    mIsReopening = false;
    bool filesHandedOver = false;
    // While a file-transfer chat is pending, any join counts as a hand-over, so it never logs an
    // "entered" line, but only the receiver's join uploads.
    if (mIsFileTransferChat) {
        if (joined == mFileReceiver) {
            mServices.uploadFiles(mTransferFiles, mFileReceiver, mSessionKey);
            mTransferFiles.clear();
            mFileReceiver.clear();
            mIsFileTransferChat = false;
        }
        filesHandedOver = true;
    } else if (mIsWantUploadFileToLastUser && joined == mLastUserForUploadFile) {
        mServices.uploadFiles(mUploadFilesForLastUser, mLastUserForUploadFile, mSessionKey);
        mIsWantUploadFileToLastUser = false;
        mUploadFilesForLastUser.clear();
        mLastUserForUploadFile.clear();
        filesHandedOver = true;
    }
    // The awaited buddy is back: the messages typed meanwhile go out, also
    // when files were waiting for it too.
    if (!mLastBuddyID.isEmpty() && mLastBuddyID == joined) {
        mLastBuddyID.clear();
        sendQueue();
    } else if (!filesHandedOver) {
        addSystemMessage(KCLocalizedString(QStringLiteral("BuddyEntered")), joined);
    }
    afterMembersChanged();
}

void ChatConversation::userQuited(const QVariantMap &info)
{
    const QString leaver = info.value(sskeys::kVelaID).toString();
    // Any departure leaves the window not joined until userInfoReceived or memberListArrived sets
    // it again.
    mIsJoined = false;
    // A departure leaves the members noted as they were: the log names the
    // leaver too, as every member the user was in the room with.
    const QStringList members = buddyIDList();
    // With members left, the leaver is logged and the title is rebuilt; when the room is empty,
    // the leaver becomes the buddy to await and the title names them alone.
    if (!members.isEmpty()) {
        addSystemMessage(KCLocalizedString(QStringLiteral("BuddyLeft")), leaver);
        updateChatTitle(std::nullopt);
    } else {
        mLastBuddyID = leaver;
        updateChatTitle(QStringList{leaver});
    }
    // The selection follows the first remaining member, or the awaited buddy, when the selected
    // one leaves.
    if (leaver == mSelectedBuddyID) {
        if (!members.isEmpty())
            mSelectedBuddyID = members.first();
        else if (!mLastBuddyID.isEmpty())
            mSelectedBuddyID = mLastBuddyID;
    }
    updateAbsentBuddyStatusView();
    mView.refreshMembers();
}

void ChatConversation::userInfoReceived(const QVariantMap &)
{
    mIsJoined = true;
    noteMembers();
    updateAbsentBuddyStatusView();
    mView.refreshMembers();
}

void ChatConversation::ackAnimicon(const QVariantMap &info)
{
    // Finished text naming the sender: shown as it is, never as a format.
    addSystemText(info.value(kMessage).toString());
}

int ChatConversation::messagesUndelivered(const QVariantMap &info)
{
    int shown = 0;
    for (const QVariant &item : info.value(QStringLiteral("messages")).toList()) {
        const QString text = ChatMessageString::parse(item.toMap().value(kMessage).toString()).text;
        // Lines that parse to empty text are neither shown nor counted.
        if (text.isEmpty())
            continue;
        addSystemText(ChatText::localized("ChatMessageNotDelivered", {text}));
        ++shown;
    }
    // The total feeds holdsLinesNotDelivered until setSessionDisconnected(false) resets it.
    mLinesNotDelivered += shown;
    return shown;
}

void ChatConversation::linesMayNotHaveArrived(const QString &sessionKey, int count)
{
    if (sessionKey != mSessionKey || count <= 0)
        return;
    // One line gets a singular wording; larger counts fill the plural format.
    addSystemText(count == 1 ? ChatText::localized("ChatLineMayNotHaveArrived")
                             : ChatText::localized("ChatLinesMayNotHaveArrived", {QString::number(count)}));
}

void ChatConversation::sessionWillClose(const QString &sessionKey)
{
    // "all" closes every window's room whatever its key.
    if (sessionKey != mSessionKey && sessionKey != QLatin1String("all"))
        return;
    // Members are noted before the room is emptied, so the log still names them afterwards.
    noteMembers();
    const QStringList members = buddyIDList();
    if (mLastBuddyID.isEmpty() && !members.isEmpty()) {
        mLastBuddyID = members.first();
        mSelectedBuddyID = mLastBuddyID;
    }
    // With more than one member, each one but the selected buddy is named as left out, followed by
    // one re-invite hint.
    if (members.size() > 1) {
        for (const QString &member : members)
            if (member != mSelectedBuddyID)
                addSystemText(ChatText::localized("ExceptBuddyMsg", {displayStringForMember(member)}));
        addSystemMessage(KCLocalizedString(QStringLiteral("ReInviteMsg")));
    }
    // The room's users are removed only for this window's own key, not for "all".
    if (sessionKey != QLatin1String("all"))
        mServices.removeAllUser(mSessionKey);
    updateAbsentBuddyStatusView();
    mView.refreshMembers();
    // Marked disconnected last, after all the lines above are logged.
    mIsSessionDisconnected = true;
    mIsReopening = false;
}

void ChatConversation::buddyUpdated()
{
    updateAbsentBuddyStatusView();
    updateChatTitle(std::nullopt);
    mView.refreshMembers();
}

void ChatConversation::myStatusChanged()
{
    updateAbsentBuddyStatusView();
    // Re-arms the away reply for the next received message.
    mIsChangedMyStatus = true;
}

void ChatConversation::noteMembers()
{
    mMembersHad = loggedMemberIDs();
}

void ChatConversation::afterMembersChanged()
{
    noteMembers();
    updateAbsentBuddyStatusView();
    updateChatTitle(std::nullopt);
    mView.refreshMembers();
}

// --- lines -------------------------------------------------------------------

void ChatConversation::addMessage(const QString &message, const QString &fromID, bool isMe, bool isAbsent)
{
    const bool isAnimicon = holdsAnimicon(message);
    const char *formatKey = isAbsent ? "ChatAbsentBuddyFormat" : "ChatBuddyFormat";
    // The user's own lines use the program's font and colour; only an away reply keeps the font it
    // was composed with.
    if (isMe) {
        addBuddyNameDisplayMessage(
            ChatText::localized(formatKey, {PLPeerText::shownName(BuddyString::buddyStringForMyInfo())}));
        if (isAnimicon) {
            addAnimiconMessage(message, mServices.fontName(), mServices.fontColorString(), QString());
        } else if (isAbsent) {
            const ChatMessageString reply = ChatMessageString::parse(message);
            addChatMessage(reply.text, reply.fontName, reply.fontColor, reply.fontStyle);
        } else {
            addChatMessage(message, mServices.fontName(), mServices.fontColorString(), QString());
        }
        return;
    }
    addBuddyNameDisplayMessage(ChatText::localized(formatKey, {displayStringForMember(fromID)}));
    const ChatMessageString received = ChatMessageString::parse(message);
    if (isAnimicon) {
        addAnimiconMessage(received.text, received.fontName, received.fontColor, received.fontStyle);
        // An incoming animicon is followed by a note that such animations are not supported.
        addSystemMessage(KCLocalizedString(QStringLiteral("AnimiconNotSupport")));
    } else {
        addChatMessage(received.text, received.fontName, received.fontColor, received.fontStyle);
    }
}

void ChatConversation::addBuddyNameDisplayMessage(const QString &line)
{
    // Name lines end with a newline in the log, as chat lines do.
    mChatText += line + QLatin1Char('\n');
    mView.appendNameLine(line);
}

void ChatConversation::noteSubject(const QString &text)
{
    // The subject is set once, from the first line of the first chat line logged, and never
    // replaced.
    if (mHasSubject)
        return;
    mSubject = firstLine(text);
    mHasSubject = true;
}

void ChatConversation::addChatMessage(const QString &text, const QString &, const QString &fontColor,
                                      const QString &fontStyle)
{
    // Every chat line is drawn in the user's input face; the sender's face
    // is not used.
    // The saved log is plain text: a service link is kept as what it shows.
    const QString logText = TranscriptHtml::plainText(text);
    noteSubject(logText);
    mChatText += logText + QLatin1Char('\n');
    mView.appendChatLine(text, fontColor, fontStyle);
}

void ChatConversation::addAnimiconMessage(const QString &message, const QString &fontName, const QString &fontColor,
                                          const QString &fontStyle)
{
    const std::optional<QVariantMap> info = mServices.animiconInfo(message);
    const QString name = info ? info->value(QStringLiteral("animiconName")).toString() : QString();
    QStringList pieces;
    QString logText = name;
    const qsizetype start = message.indexOf(QLatin1String("<ANICO"));
    const qsizetype end = start >= 0 ? message.indexOf(QLatin1String("ANICO>"), start) : -1;
    if (start >= 0 && end >= 0) {
        // 6 is the length of "ANICO>"; for "hi <ANICO x ANICO> yo" the pieces are "hi ", the tag
        // and " yo", and the log reads "hi (name) yo".
        const qsizetype after = end + 6;
        pieces = {message.left(start), message.mid(start, after - start), message.mid(after)};
        logText = pieces.at(0) + QLatin1Char('(') + name + QLatin1Char(')') + pieces.at(2);
    }
    mChatText += logText + QLatin1Char('\n');
    mView.appendAnimiconLine(message, pieces, fontName, fontColor, fontStyle);
}

QString ChatConversation::whoIs(const QString &velaID) const
{
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(velaID);
    // Only a buddy whose FL bit is set is shown by display string; anyone else appears as the raw
    // ID.
    if (buddy && buddy->buddyFlagFLBit())
        return BuddyString::shownStringWithBuddy(*buddy);
    return velaID;
}

void ChatConversation::addSystemMessage(const QString &format, const QString &velaID)
{
    addSystemText(velaID.isEmpty() ? format : ChatText::fill(format, {whoIs(velaID)}));
}

void ChatConversation::addSystemText(const QString &text)
{
    // System text is logged as it is, with no newline added.
    mChatText += text;
    mView.appendSystemLine(ChatText::html(text));
}

void ChatConversation::addWarningMessage(const QString &html)
{
    mChatText += ChatText::stripMarkup(html);
    mView.appendWarningLine(html);
}

void ChatConversation::updateChatTitle(const std::optional<QStringList> &buddyIDs)
{
    QString names;
    // An explicit list names those IDs; without one the title is taken from the room's members,
    // and an empty room leaves the title unchanged.
    if (buddyIDs) {
        names = BuddyString::buddyStringWithBuddyIDs(*buddyIDs);
        // Nobody of the buddy list: the IDs themselves.
        if (names.isEmpty())
            names = buddyIDs->join(QStringLiteral(", "));
    } else {
        const QVariantList infos = mServices.userInfosInSession(mSessionKey);
        if (infos.isEmpty())
            return;
        names = BuddyString::buddyStringWithBuddyDictArray(infos);
    }
    mTitle = ChatText::localized("ChatTitleFormat", {names});
    mView.setTitle(mTitle);
}

} // namespace parley
