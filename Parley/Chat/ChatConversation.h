#pragma once

// The decisions of one chat window, without widgets: the room it talks to
// (its key, the buddy it waits for, the selected buddy), what the user sends
// and what arrives, the queue of messages that wait for a room, the away
// reply, joins, departures and the server's closing of the room, the title,
// the plain-text log with its subject, the absence banner and input lock,
// invitations and drops, and the files that wait for their receiver.
// ChatDocument binds it to its widgets (ChatConversationView) and to the
// services (ChatRoomServices).
//
// One class in four sources:
//   ChatConversation.cpp           the room, sending, receiving, joins, title, log
//   ChatConversation+Members.cpp   member lookups, banner, invitations, drops
//   ChatConversation+Files.cpp     file hand-off, file lines, saving, closing
//   ChatConversation+LostLine.cpp  a window kept with its text when a lost line takes its room
//
// Texts: only our own localized texts are formats (ChatText::fill); peer
// text goes into the transcript escaped and into the log as it is.

#include "ChatConversationView.h"

#include "BuddyManagement/PLBuddy.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <deque>
#include <optional>

namespace parley {

class ChatRoomServices;

class ChatConversation
{
public:
    // File lines (offers, files, completions, cancellations) a chat keeps,
    // in its transcript and in its log: beyond it the oldest of them leave,
    // so that a buddy who offers and cancels without end fills neither.
    static constexpr int kFileLinesKept = 1000;

    ChatConversation(ChatRoomServices &services, ChatConversationView &view);

    // Opens the transcript: the notice that chats are not encrypted, when
    // the user's setting sends them in the clear.
    void start();

    // --- state
    const QString &sessionKey() const { return mSessionKey; }
    // The window is given a room: those already in it are noted at once
    // (they came before the window, and no join of theirs will reach it).
    void setSessionKey(const QString &key);
    const QString &lastBuddyID() const { return mLastBuddyID; }
    void setLastBuddyID(const QString &id) { mLastBuddyID = id; }
    const QString &selectedBuddyID() const { return mSelectedBuddyID; }
    void setSelectedBuddyID(const QString &id);
    bool isSessionDisconnected() const { return mIsSessionDisconnected; }
    // A room of ours is ready again (the manager attached this window to it).
    void setSessionDisconnected(bool flag);
    bool isExistNewMessage() const { return mIsExistNewMessage; }
    void setExistNewMessage(bool flag) { mIsExistNewMessage = flag; }
    int unviewedCount() const { return mUnviewedCount; }
    bool isJoined() const { return mIsJoined; }
    const QStringList &messageQueue() const { return mMessageQueue; }
    const QString &subject() const { return mSubject; }
    const QString &chatText() const
    {
        dropLeftFileLines();
        return mChatText;
    }
    const QString &title() const { return mTitle; }
    const ChatBanner &banner() const { return mBanner; }
    bool isChangedMyStatus() const { return mIsChangedMyStatus; }
    bool isFileTransferChat() const { return mIsFileTransferChat; }
    bool isWantUploadFileToLastUser() const { return mIsWantUploadFileToLastUser; }
    const QString &lastUserForUploadFile() const { return mLastUserForUploadFile; }
    const QStringList &uploadFilesForLastUser() const { return mUploadFilesForLastUser; }

    // --- the user
    // Sends the input: `text` with emoticon tokens (and, with an animicon,
    // its wire form in place of the picture), `animiconID` the four
    // characters of the input's animicon or null. False for an empty text:
    // nothing is sent, shown or cleared.
    bool send(const QString &text, const QString &animiconID = {}, const QString &animiconMessage = {});
    // The input changed; `isEmpty`: it holds nothing now.
    void textDidChange(bool isEmpty);
    // The window became key (`inputIsEmpty` as above) or stopped being key.
    void windowDidBecomeKey(bool inputIsEmpty);
    void windowDidResignKey();

    // --- the room's events (PLChatMessageProtocol)
    void messageReceived(const QVariantMap &info);
    void awayMessageReceived(const QVariantMap &info);
    void typingInfoReceived(const QVariantMap &info);
    void userJoined(const QVariantMap &info);
    void userQuited(const QVariantMap &info);
    void userInfoReceived(const QVariantMap &info);
    void ackAnimicon(const QVariantMap &info);
    // Lines its room handed back as it ended (they waited for a member who
    // never came): each shown as not delivered. Answers how many.
    int messagesUndelivered(const QVariantMap &info);

    // --- notifications the window hears
    void sessionWillClose(const QString &sessionKey);
    // The room's tunnel was lost with `count` of the lines typed last, which
    // may not have reached the room: the transcript says so.
    void linesMayNotHaveArrived(const QString &sessionKey, int count);
    void buddyUpdated();
    void myStatusChanged();
    void buddyStringTypeChanged() { updateChatTitle(std::nullopt); }
    void memberListArrived() { mIsJoined = true; }

    // --- lines
    // One message with its name line; `fromID` null for the user's own.
    void addMessage(const QString &message, const QString &fromID, bool isMe, bool isAbsent);
    // A system line from one of our localized formats, its "%@" filled with
    // who the ID is (the buddy's display string, else the ID); without an
    // ID the format's text as it is.
    void addSystemMessage(const QString &format, const QString &velaID = {});
    // A system line of finished text.
    void addSystemText(const QString &text);
    // A warning of the server: HTML of its allowed tags.
    void addWarningMessage(const QString &html);
    // Sets the title from these IDs' display strings, or with nothing from
    // the room's members (none: the title stays).
    void updateChatTitle(const std::optional<QStringList> &buddyIDs);

    // --- members (ChatConversation+Members.cpp)
    // {"name", "velaID", "nickName"} of a buddy, else the room's record of
    // that member; empty when neither.
    QVariantMap buddyDictForID(const QString &velaID) const;
    QStringList buddyIDList() const;
    // 1 while the window waits for one buddy, else the members' count.
    int buddyCount() const;
    // What the program knows of that ID's presence: its status in the list
    // of the account signed in, or online while it is in the room the
    // window talks in. None when it cannot know: signed out, the window
    // held for an account not signed in, an ID in neither.
    std::optional<int> knownStatusOf(const QString &velaID) const;
    // {"blockedBuddies", "busyBuddies"}: the waited-for buddy, or the members.
    QVariantMap buddyStatusList() const;
    // Rebuilds the banner and the input lock from the current statuses.
    void updateAbsentBuddyStatusView();
    // The selected buddy moves to another member; only to a member or the
    // buddy this window waits for.
    bool selectBuddy(const QString &velaID);
    // The distinct IDs of a buddy drag, in order.
    static QStringList dragIDList(const QVariantList &entries);
    // Whether a buddy drag brings anybody new who is signed in.
    bool acceptsBuddies(const QStringList &buddyIDs) const;
    // Invites the chosen buddies (the invite panel, or a buddy drop).
    void buddyInvitePanelDidEnd(const QStringList &buddyIDs);
    void dropBuddies(const QStringList &buddyIDs);
    // Asks for a new room for this window with these buddies.
    void chatSessionReconnect(const QStringList &buddyIDs);
    // Whether every path names a regular file (links followed).
    static bool acceptsFiles(const QStringList &paths);

    // --- kept through a lost line (ChatConversation+LostLine.cpp)
    // The room went with a lost line while the input held text: the window
    // stays for `account` (the one signed in when the line went). The
    // transcript says the chat ended, the room's log is filed as at a close
    // and a new one begins, and nothing is sent until that account is
    // signed in again; the next Send then starts a new chat with the room's
    // partners. Kept again, a window kept before waits again. `textTyped`:
    // kept for what the input holds, else for the lines not delivered.
    // `ending`: why the line went, as the transcript and the banner say.
    enum class Ending { LostLine, Sleep };
    void keepAtLostLine(const QString &account, bool textTyped = true, Ending ending = Ending::LostLine);
    // The account signed in now: a window kept for it may send again.
    void accountSignedIn(const QString &account);
    // Kept through a lost line, and no room given to it since.
    bool isKeptAtLostLine() const { return mKept != Kept::No; }
    // Nothing is sent, invited or offered until the account it was kept
    // for is signed in again.
    bool isSendingHeld() const { return mKept == Kept::WaitingForAccount; }
    // The room ended with lines it could not deliver, and no room was given
    // to the window since: a lost line keeps the window to show them.
    bool holdsLinesNotDelivered() const { return mLinesNotDelivered > 0; }
    // Whom the window's chat is with: the members it had, or the buddy it
    // waits for; the selected one first, the user's own other logins none.
    QStringList partners() const { return partnersOfLostRoom(); }

    // --- files, saving and closing (ChatConversation+Files.cpp)
    void setFileTransferChat(bool flag, const QStringList &files, const QString &receiver);
    // Runs the recorded transfer when it can; without files the file panel
    // opens shortly.
    void fileUploadingCheck();
    // Files dropped on the window.
    void dropFiles(const QStringList &paths);
    // Files chosen in the file panel (folders are refused with an alert).
    void sendFiles(const QStringList &paths);
    // A transfer line whose text is one of our localized formats (`formatKey`),
    // its "%@" filled with who `velaID` is.
    void addFileInfoMessage(const QString &formatKey, int fileType, const QString &velaID);
    // A transfer line of finished text.
    void addFileMessage(const QString &text, int fileType);
    // A file's own line (its name and size); a sound and the chat's desktop
    // notice when the window is not key.
    void addFileInfo(const QString &text, int fileType);
    // The file lines kept now (at most kFileLinesKept).
    int fileLineCount() const { return int(mFileLines.size()); }
    // The upload body of the log, or null when there is nothing to save.
    QString chatLogBody() const;
    // Hands the log to the manager's save buffer and to the message box;
    // false when there was nothing to save.
    bool saveChatMessages();
    // Whether the window may close, after the prompts; saves on the way out
    // as the user's setting says.
    bool windowShouldClose();
    // The window closes without the questions: the log is kept unless the
    // user keeps none (saved without asking when the choice was to ask, as
    // nobody can be asked).
    void windowWillCloseWithoutAsking();

private:
    enum class Kept { No, WaitingForAccount, MaySend };

    void sendQueue();
    void reopenWithSelectedBuddy();
    void inviteOrReconnect(const QStringList &buddyIDs);
    void addBuddyNameDisplayMessage(const QString &line);
    void addChatMessage(const QString &text, const QString &fontName, const QString &fontColor,
                        const QString &fontStyle);
    void addAnimiconMessage(const QString &message, const QString &fontName, const QString &fontColor,
                            const QString &fontStyle);
    void noteSubject(const QString &text);
    void showUnseenNotices(const QString &senderID, const QString &message, bool isAnimicon, const QString &now);
    void sendAwayReply();
    void afterMembersChanged();
    // Adds the room's members to those noted (as they come in, as the window
    // is given the room, as the room ends); nothing ever takes one out.
    void noteMembers();
    // Whom the saved log names: every member the window's rooms had while
    // the user was in them, whoever left since and however the room ended
    // (closed, lost with the line, forgotten at a sign-out, left one by one).
    QStringList loggedMemberIDs() const;
    QString displayStringForMember(const QString &velaID) const;
    QString whoIs(const QString &velaID) const;
    QStringList invitees(const QStringList &chosen) const;
    void uploadToMembers(const QStringList &paths);
    // The file line just logged at `at` (`length` characters) is kept; the
    // oldest beyond kFileLinesKept leave the log and the transcript.
    void keepFileLine(qsizetype at, qsizetype length);
    // Takes the text of the file lines that left out of the log, in one pass.
    void dropLeftFileLines() const;
    // Whether the log holds a conversation to save (a chat or file line).
    bool hasLogToSave() const;
    // How the log is kept as the window closes (0 saved, 1 not, 2 asked):
    // the choice of the account whose chat it is.
    int saveChoice() const;
    // The log begins again, empty (its lines stay in the transcript).
    void startNewLog();
    // The lost room's partners, the selected one first; the user's own
    // other logins are none of them.
    QStringList partnersOfLostRoom() const;
    // A new chat for a kept window with those partners who can chat now;
    // false when none can (a line says so) or no room could be asked for.
    bool startAgainWithPartners();
    void endKept();

    ChatRoomServices &mServices;
    ChatConversationView &mView;

    QString mSessionKey;
    QString mLastBuddyID;
    QString mSelectedBuddyID;
    // Every member noted, in the order the room lists its members (by ID):
    // a room closed by the server or by a lost line, or left by everybody,
    // has none left by the time its log is saved.
    QStringList mMembersHad;
    QStringList mMessageQueue;
    QString mSubject;
    bool mHasSubject = false;
    // The log; it may still hold the text of file lines that left it (see
    // mLeftFileLines), taken out when it is read.
    mutable QString mChatText;
    QString mTitle;
    ChatBanner mBanner;
    bool mIsExistNewMessage = true;
    bool mIsChangedMyStatus = true;
    bool mIsSessionDisconnected = false;
    bool mIsJoined = false;
    // A new room was asked for and has not come yet: further messages wait
    // for it instead of asking again.
    bool mIsReopening = false;
    bool mIsFileTransferChat = false;
    QString mFileReceiver;
    QStringList mTransferFiles;
    bool mIsWantUploadFileToLastUser = false;
    QString mLastUserForUploadFile;
    QStringList mUploadFilesForLastUser;
    bool mIsSendTypingInfo = false;
    int mUnviewedCount = 0;
    Kept mKept = Kept::No;
    // Lines not delivered that the room handed back since a room was last
    // given to the window.
    int mLinesNotDelivered = 0;
    QString mKeptForAccount;
    // The kept-for account's choice of how logs are kept, as its line went.
    int mKeptSaveChoice = 2;
    bool mKeptWithText = true;
    Ending mKeptEnding = Ending::LostLine;
    // Whom the next Send asks into a new chat: the lost room's members,
    // the selected one first.
    QStringList mKeptPartners;
    // Where each file line kept lies in the log, counted as if no file line
    // had left it; `mFileLogRemoved` characters have. Only the oldest leave,
    // so every one that left lay before every one kept.
    struct LoggedFileLine
    {
        qsizetype at;
        qsizetype length;
    };
    std::deque<LoggedFileLine> mFileLines;
    mutable qsizetype mFileLogRemoved = 0;
    // File lines that left while their text is still in mChatText: it goes
    // in one pass once they make up half of it (or the log is read), so that
    // a line leaving costs the same however long the chat, not a copy of
    // all that follows it.
    mutable std::deque<LoggedFileLine> mLeftFileLines;
    mutable qsizetype mLeftFileChars = 0;
};

} // namespace parley
