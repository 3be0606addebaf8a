#include "ChatConversation.h"

#include "ChatLogBody.h"
#include "ChatRoomServices.h"
#include "ChatText.h"

#include "BuddyList/BuddyString.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "KCAlertPresenter.h"
#include "Log.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QFileInfo>

#include <algorithm>

namespace parley {

namespace {

bool askOKCancel(const char *key, const char *titleKey, const char *messageKey, KCAlertRequest::Style style,
                 QWidget *window)
{
    KCAlertRequest request;
    // On the window it asks about: with two chats open, the question of one
    // must not stand over the other.
    request.parent = window;
    request.key = QLatin1String(key);
    request.title = KCLocalizedString(QLatin1String(titleKey));
    request.message = KCLocalizedString(QLatin1String(messageKey));
    request.buttons = {KCLocalizedString(QStringLiteral("OK")), KCLocalizedString(QStringLiteral("Cancel"))};
    request.cancelButton = 1;
    request.style = style;
    return KCAlerts().ask(request).button == 0;
}

} // namespace

void ChatConversation::setFileTransferChat(bool flag, const QStringList &files, const QString &receiver)
{
    mIsFileTransferChat = flag;
    mTransferFiles = files;
    mFileReceiver = receiver;
}

void ChatConversation::fileUploadingCheck()
{
    if (!mIsFileTransferChat)
        return;
    if (mFileReceiver.isEmpty() || mTransferFiles.isEmpty()) {
        mIsFileTransferChat = false;
        mView.scheduleFilePanel();
        return;
    }
    // The room is still being made: the files wait.
    if (!mServices.isValidSessionKey(mSessionKey))
        return;
    if (buddyIDList().contains(mFileReceiver)) {
        mServices.uploadFiles(mTransferFiles, mFileReceiver, mSessionKey);
        mTransferFiles.clear();
        mFileReceiver.clear();
        mIsFileTransferChat = false;
    } else {
        // They go out when the receiver joins.
        mServices.inviteBuddies({mFileReceiver}, mSessionKey);
    }
}

void ChatConversation::uploadToMembers(const QStringList &paths)
{
    for (const QString &member : buddyIDList())
        mServices.uploadFiles(paths, member, mSessionKey);
}

void ChatConversation::dropFiles(const QStringList &paths)
{
    if (mBanner.inputLocked || isSendingHeld() || !acceptsFiles(paths))
        return;
    if (!buddyIDList().isEmpty()) {
        uploadToMembers(paths);
        return;
    }
    if (mLastBuddyID.isEmpty())
        return;
    mIsWantUploadFileToLastUser = true;
    mLastUserForUploadFile = mLastBuddyID;
    mUploadFilesForLastUser = paths;
    inviteOrReconnect({mLastBuddyID});
}

void ChatConversation::sendFiles(const QStringList &paths)
{
    if (isSendingHeld())
        return;
    QStringList files = paths;
    for (const QString &path : paths) {
        if (!QFileInfo(path).isDir())
            continue;
        KCAlertRequest request;
        request.key = QStringLiteral("NotFileErrorTitle");
        request.title = KCLocalizedString(QStringLiteral("NotFileErrorTitle"));
        request.message = ChatText::localized("NotFileErrorMessage", {path});
        request.style = KCAlertRequest::Style::Warning;
        request.parent = mView.questionParent();
        KCAlerts().ask(request);
        if (files.size() == 1)
            return;
        files.removeAll(path);
    }
    if (files.isEmpty())
        return;
    const QStringList members = buddyIDList();
    if (!members.isEmpty()) {
        if (!mServices.isValidSessionKey(mSessionKey))
            chatSessionReconnect(members);
        uploadToMembers(files);
        return;
    }
    const QString target = mLastBuddyID.isEmpty() ? mSelectedBuddyID : mLastBuddyID;
    if (target.isEmpty()) {
        plLog(QStringLiteral("Nobody here!!!"));
        return;
    }
    mIsWantUploadFileToLastUser = true;
    mLastUserForUploadFile = target;
    mUploadFilesForLastUser = files;
    if (!mIsSessionDisconnected && mServices.isValidSessionKey(mSessionKey))
        mServices.inviteBuddies({target}, mSessionKey);
    else
        chatSessionReconnect({target});
}

void ChatConversation::addFileInfoMessage(const QString &formatKey, int fileType, const QString &velaID)
{
    const QString format = KCLocalizedString(formatKey);
    addFileMessage(velaID.isEmpty() ? format : ChatText::fill(format, {whoIs(velaID)}), fileType);
}

void ChatConversation::addFileMessage(const QString &text, int fileType)
{
    noteSubject(text);
    const qsizetype at = mChatText.size();
    mChatText += text;
    mView.appendFileMessage(ChatText::html(text), fileType);
    keepFileLine(at, text.size());
}

void ChatConversation::addFileInfo(const QString &text, int fileType)
{
    noteSubject(text);
    const qsizetype at = mChatText.size();
    mChatText += text + QLatin1Char('\n');
    mView.appendFileInfo(ChatText::html(text), fileType);
    keepFileLine(at, text.size() + 1);
    if (mView.isKeyWindow())
        return;
    if (PrefsManager::noti_IsUseSound() && PrefsManager::noti_IsUseSoundForFileTrans())
        mServices.playTransferSound();
    const bool isMe = !mSelectedBuddyID.isEmpty() && mSelectedBuddyID == PLMyInfoManager::sharedManager().velaID();
    const QString who = isMe ? BuddyString::buddyStringForMyInfo() : displayStringForMember(mSelectedBuddyID);
    // The chat's one notice of unseen lines, as a chat line's is.
    mServices.chatLineNotice(ChatText::localized("FileGrowlTitleFormat", {who}), text, QStringLiteral("FileButton"),
                             {QStringLiteral("CHAT"), mSelectedBuddyID});
}

void ChatConversation::keepFileLine(qsizetype at, qsizetype length)
{
    mFileLines.push_back({at + mFileLogRemoved, length});
    while (mFileLines.size() > size_t(kFileLinesKept)) {
        mLeftFileLines.push_back(mFileLines.front());
        mLeftFileChars += mFileLines.front().length;
        mFileLines.pop_front();
        mView.removeOldestFileLine();
    }
    if (mLeftFileChars * 2 >= mChatText.size())
        dropLeftFileLines();
}

void ChatConversation::dropLeftFileLines() const
{
    if (mLeftFileLines.empty())
        return;
    QString kept;
    kept.reserve(mChatText.size() - mLeftFileChars);
    qsizetype from = 0;
    for (const LoggedFileLine &line : mLeftFileLines) {
        const qsizetype at = line.at - mFileLogRemoved;
        kept += QStringView(mChatText).sliced(from, at - from);
        from = at + line.length;
    }
    kept += QStringView(mChatText).sliced(from);
    mChatText = std::move(kept);
    mFileLogRemoved += mLeftFileChars;
    mLeftFileChars = 0;
    mLeftFileLines.clear();
}

QStringList ChatConversation::loggedMemberIDs() const
{
    QStringList members = mMembersHad;
    for (const QString &id : buddyIDList())
        if (!members.contains(id))
            members.append(id);
    // The room lists its members by ID: so does the log, whoever came first.
    std::sort(members.begin(), members.end());
    return members;
}

QString ChatConversation::chatLogBody() const
{
    dropLeftFileLines();
    // A chat in which nothing was said (or only that it is not encrypted)
    // leaves nothing to file: no fault of anyone's.
    if (mChatText.isEmpty() || mChatText == KCLocalizedString(QStringLiteral("ChatMessageIsNotEncoded")))
        return QString();
    PL_GUARD_OBJECT(mHasSubject, QString());
    const PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    ChatLogFields fields;
    fields.ticket = me.ticket();
    fields.ownerCMN = me.cmn();
    fields.buddys = ChatLogBody::buddysField(loggedMemberIDs(), mLastBuddyID, mSelectedBuddyID);
    fields.subject = mSubject;
    fields.content = mChatText;
    return ChatLogBody::body(fields);
}

bool ChatConversation::hasLogToSave() const
{
    // A log of system lines only (a window that was never talked in, or one
    // begun again after a lost line) is no conversation: nothing to save.
    return mHasSubject && !chatText().isEmpty();
}

void ChatConversation::startNewLog()
{
    mChatText.clear();
    mSubject.clear();
    mHasSubject = false;
    mMembersHad.clear();
    mFileLines.clear();
    mLeftFileLines.clear();
    mLeftFileChars = 0;
    mFileLogRemoved = 0;
}

bool ChatConversation::saveChatMessages()
{
    if (!hasLogToSave())
        return false;
    const QString body = chatLogBody();
    if (body.isNull())
        return false;
    mServices.addSaveBuffer(body);
    const QStringList ids = ChatLogBody::loggedMemberIDs(loggedMemberIDs(), mLastBuddyID, mSelectedBuddyID);
    QStringList names;
    for (const QString &id : ids)
        names.append(displayStringForMember(id));
    mServices.postSaveChatDocument(
        ChatLogBody::messageBoxRecord(mTitle, mSubject, mChatText, ids, names, mServices.now()));
    return true;
}

bool ChatConversation::windowShouldClose()
{
    // Leaving a group chat is asked first; Cancel keeps the window.
    if (mLastBuddyID.isEmpty() && buddyIDList().size() > 1
        && !askOKCancel("AlertMsgForChat", "ChatTitle", "AlertMsgForChat", KCAlertRequest::Style::Warning,
                        mView.questionParent()))
        return false;
    const int saveType = saveChoice();
    if (saveType == 0)
        saveChatMessages();
    // Asked only when there is a log to file: one filed already (as a lost
    // line ended the chat) would be filed by no answer.
    else if (saveType == 2 && hasLogToSave()
             && askOKCancel("SaveChatMsg", "SaveChat", "SaveChatMsg", KCAlertRequest::Style::Informational,
                            mView.questionParent()))
        saveChatMessages();
    return true;
}

int ChatConversation::saveChoice() const
{
    // Held for its account, the window follows that account's choice as it
    // stood when the line went: signed out, or as another account, the
    // settings read now are nobody's or someone else's.
    return isSendingHeld() ? mKeptSaveChoice : PrefsManager::msg_saveChatType();
}

void ChatConversation::windowWillCloseWithoutAsking()
{
    const int saveType = saveChoice();
    if (saveType == 0 || saveType == 2)
        saveChatMessages();
}

} // namespace parley
