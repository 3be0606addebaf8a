#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include "Shell/Windows/ChatDocument.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace parley::shell {

// The chat windows' manager.
class ChatManager
{
public:
    virtual ~ChatManager() = default;
    // The open chat window whose members are exactly these IDs, or null.
    virtual ChatDocument *chatDocumentForBuddyIDs(const QStringList &buddyIDs) = 0;
    // The plain transcript of the room's window; null when there is none.
    virtual QString getChatText(const QString &sessionKey) = 0;
    virtual void closeChatRoom(const QString &sessionKey) = 0;
    // Posts "ParleySaveChatMessage" with the oldest chat log waiting to be saved.
    virtual void saveChatMessages() = 0;
    virtual QList<ChatDocument *> visibleChatDocumentList() = 0;
    virtual QList<ChatDocument *> chatDocumentList() = 0;
    // The open chat window that was the active window last, or null.
    virtual ChatDocument *lastActiveChatDocument() { return nullptr; }
    virtual void closeAllChatDocuments() = 0;
    // The same without a question (a lost connection): each log is kept as
    // the user keeps logs.
    virtual void closeAllChatDocumentsWithoutAsking() = 0;
    // The same for a lost connection: the log names each room still open
    // that this ends (a room that lost its own connection first named
    // itself). A window whose input holds text the user typed stays, its
    // room ended, until `account` is signed in again (with no account, it
    // closes too).
    virtual void closeAllChatDocumentsAtLostLine(const QString &account)
    {
        (void)account;
        closeAllChatDocumentsWithoutAsking();
    }
    // The same at sleep, which left the rooms itself (as a sign-out does):
    // no room is named as lost. A window with typed text stays, as at a
    // lost line, until `account` is signed in again.
    virtual void closeAllChatDocumentsAtSleep(const QString &account) { closeAllChatDocumentsAtLostLine(account); }
    // An account signed in: the windows kept for it may send again.
    virtual void accountSignedIn(const QString &account) { (void)account; }
    // Whether the window is a chat window kept through a lost line for an
    // account not signed in: it stays when the others close.
    virtual bool isKeptOpen(const QWidget *window) const
    {
        (void)window;
        return false;
    }
    // Brings the chat that holds unread messages forward.
    virtual void activeNewMessageChatRoom() = 0;
    // Opens (or brings forward) the chat with these buddies; null when none is available.
    virtual ChatDocument *openChatRoom(const QStringList &buddyIDs) = 0;
    // Forgets every room (sign-out).
    virtual void reset() = 0;
};

} // namespace parley::shell
