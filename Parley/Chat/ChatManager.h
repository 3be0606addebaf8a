#pragma once

// The owner of the open chat windows. It opens a window when the user starts
// a chat, attaches a window to every room the chat-session manager
// activates, finds windows by room key or by buddies, places new windows,
// closes them, keeps the chat text colour, paces the upload of saved chat
// logs (one every two seconds), and tells the lines that rooms whose window
// is gone could not deliver (one alert, or at a quit the log). It is the
// shell's chat manager, the core's (coreInterface()) and the transfer
// window's way into the chat windows.
//
// Windows are held as QPointer under their room key, in the order they were
// entered; a window whose room is being set up stands under a provisional
// identifier until "ParleyChatSessionCreated" names the real key.
//
// One instance for the application (main.cpp makes it); everything runs on
// the main thread.

#include "ChatDocument.h"
#include "ChatLinesGone.h"

#include "Shell/Windows/ChatDocument.h"
#include "Shell/Windows/ChatManager.h"
#include "Transfer/TransferChatLines.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>

class QColorDialog;

namespace parley {

namespace shell {
class MessengerHost;
class ShellWindows;
class UrlOpener;
}

class ChatManagerInterface;
class DistributedNotificationCenter;
class NotificationCenter;
class PLChatSessionManager;
class PLSession;

class ChatManager final : public QObject, public shell::ChatManager, public TransferChatLines
{
    Q_OBJECT
public:
    // What the windows ask of the signed-in account (its session facade).
    struct Account
    {
        // A room with these buddies; true with the room's provisional
        // identifier in `uuid`, false when it could not be asked for.
        std::function<bool(const QStringList &buddyIDs, QString *uuid)> createRoom;
        // Invites these buddies into the room.
        std::function<bool(const QStringList &buddyIDs, const QString &sessionKey)> invite;
        // Offers files to a member of the room (the transfer manager).
        std::function<bool(const QStringList &paths, const QString &userID, const QString &sessionKey)> upload;
    };
    // The account of the messenger's session facade (none while the host
    // has none; the host outlives the account).
    static Account facadeAccount(shell::MessengerHost &host);
    // Opens the invite panel over `parent`; the chosen IDs go to `done`.
    // The panel over `parent`, leaving out `excluded` (the room's members).
    using InvitePanel =
        std::function<void(QWidget *parent, const QStringList &excluded, std::function<void(QStringList)> done)>;

    // The live manager, or null.
    static ChatManager *sharedManager();

    // `windows` (outliving the manager and its windows): where the shell's
    // notices, tray and bridge page are found.
    ChatManager(shell::ShellWindows &windows, PLChatSessionManager &rooms, NotificationCenter &center, Account account,
                QObject *parent = nullptr);
    ~ChatManager() override;

    // What the chat-session manager and the buddy list ask of the windows.
    ChatManagerInterface &coreInterface();
    // The shell's registry the chat windows call.
    shell::ShellWindows &shellWindows() { return mShellWindows; }
    // Hears "PLConversationWindow" from other processes on `center`.
    void listenForConversationRequests(DistributedNotificationCenter &center);
    void setInvitePanel(InvitePanel panel) { mInvitePanel = std::move(panel); }
    void openInvitePanel(QWidget *parent, const QStringList &excluded, std::function<void(QStringList)> done);
    // Where saved chat records go to the message box (the session bus's
    // center when none is set).
    void setPlugInCenter(DistributedNotificationCenter *center) { mPlugInCenter = center; }
    void postSaveChatDocument(const QVariantMap &record);
    void uploadFiles(const QStringList &paths, const QString &userID, const QString &sessionKey);
    // Where the windows' links open (the desktop's browser when none is set).
    void setUrlOpener(shell::UrlOpener *opener) { mUrlOpener = opener; }
    // The messenger whose main window the invite panel opens over (the
    // active window when null); not owned.
    void setMessengerHost(shell::MessengerHost *host) { mHost = host; }
    shell::UrlOpener &urlOpener();
    // The room services every window uses.
    PLChatSessionManager &rooms() { return mRooms; }
    NotificationCenter &center() { return mCenter; }
    const Account &account() const { return mAccount; }

    // --- windows
    // Finds or opens the window for these buddies; null when none of them can
    // chat (unknown, offline or blocked) or no room could be asked for.
    ChatDocument *openChatRoom(const QStringList &buddyIDs) override;
    ChatDocument *openChatRoomWithFileTransfer(const QStringList &buddyIDs, const QStringList &files,
                                               const QString &toUser);
    // Asks a new room for a window whose room is gone and re-keys it; false
    // when none could be asked for.
    bool openChatRoomWithDoc(ChatDocument *document, const QStringList &buddyIDs, const QString &sessionKey);
    ChatDocument *chatDocumentForSessionKey(const QString &sessionKey) const;
    // The first window whose members are these IDs in this order, or whose
    // awaited buddy is the first of them.
    ChatDocument *chatDocumentForBuddyIDs(const QStringList &buddyIDs) override;
    // The first window whose members are exactly these IDs.
    ChatDocument *chatDocumentForMembers(const QStringList &buddyIDs) const;
    QList<shell::ChatDocument *> chatDocumentList() override;
    QList<shell::ChatDocument *> visibleChatDocumentList() override;
    // A window tells when it becomes the active window.
    void chatDocumentBecameActive(ChatDocument *document) { mLastActive = document; }
    ChatDocument *lastActiveChatDocument() override;
    QList<ChatDocument *> documents() const;
    QStringList sessionKeys() const;
    void closeChatRoom(const QString &sessionKey) override;
    void closeAllChatDocuments() override;
    void closeAllChatDocumentsWithoutAsking() override;
    void closeAllChatDocumentsAtLostLine(const QString &account) override;
    void closeAllChatDocumentsAtSleep(const QString &account) override;
    void accountSignedIn(const QString &account) override;
    bool isKeptOpen(const QWidget *window) const override;
    void addNewMessageChat(ChatDocument *document);
    void activeNewMessageChatRoom() override;
    QString getChatText(const QString &sessionKey) override;
    void reset() override;
    // Where the next new window goes, in Qt's screen coordinates.
    QRect newWindowFrame() const;
    static bool isExistAvailableBuddy(const QStringList &buddyIDs);

    // --- lines a chat could not deliver whose window is gone
    // The window showed the lines its room handed back as it ended. A
    // window closed before the event loop had its turn (closed by the
    // sign-out that left the room) never showed them: they are told with
    // the rooms whose window is gone. At a quit they are told in the log.
    void linesNotDeliveredShown(ChatDocument *document, int count);
    // The window is closing: what it showed of that kind too late goes to
    // the rooms whose window is gone, and its partners are noted for the
    // counts its room tells later.
    void chatDocumentWillClose(ChatDocument *document);
    // The rooms' notifications with no window to show them: what waited for
    // a member ("ParleyChatSessionUndelivered") and the lines not known to
    // have arrived ("ParleyChatSessionLinesMayNotHaveArrived").
    void roomLinesUndelivered(const QVariantMap &userInfo);
    void roomLinesMayNotHaveArrived(const QVariantMap &userInfo);

    // --- the room events that reach the manager
    void chatSessionCreated(const QVariantMap &userInfo);
    void chatSessionActivated(const QVariantMap &userInfo);
    // "PLConversationWindow": a buddy's ID opens its chat; none opens the
    // invite panel; anything else is refused.
    void conversationWindowRequested(const QString &object);

    // --- chat text colour and face
    static QColor fontColor();
    static void setFontColor(const QColor &color);
    // The colour as the decimal of blue, green and red bytes (red lowest).
    static QString fontColorString();
    static QString colorString(const QColor &color);
    static QString fontName();
    void showColorPanel();

    // --- the chat logs to upload
    void addSaveBuffer(const QString &body);
    void saveChatMessages() override;
    int pendingSaves() const { return int(mSaveChatMessageBuffer.size()); }
    void setSaveInterval(int milliseconds) { mSaveTimer.setInterval(milliseconds); }
    // The queue ticks on the manager's own timer. A test that asserts the
    // queue between two ticks drives them itself: it stops the timer and
    // ticks with saveChatMessages().
    void stopSaveTicks() { mSaveTimer.stop(); }

    // --- TransferChatLines
    void addFileInfoMessage(const QString &sessionKey, const QString &formatKey, int kind,
                            const QString &buddyID) override;
    void addFileMessage(const QString &sessionKey, const QString &text, int kind) override;
    void addFileInfo(const QString &sessionKey, const QString &text, int kind) override;

    static constexpr char kWindowFrameKey[] = "ChatDocumentWindowFrame";

private:
    struct Entry
    {
        QString key;
        QPointer<ChatDocument> document;
    };
    ChatDocument *makeDocument();
    void enter(const QString &key, ChatDocument *document);
    void removeKey(const QString &key);
    void removeDocument(const ChatDocument *document);
    // Calls `close` on each window open now that is still there when its turn comes.
    void closeEachDocument(const std::function<void(ChatDocument *)> &close);
    // A lost line or sleep ends the rooms; the log names each room a lost
    // line ends.
    void closeAllChatDocumentsAtLineEnd(const QString &account, ChatConversation::Ending ending);
    // The window's room ends with the line; the window stays for `account`
    // and says why the chat ended.
    void keepAtLostLine(ChatDocument *document, const QString &account, ChatConversation::Ending ending);
    // The room still holds lines that wait for a member.
    bool holdsLinesWaiting(const QString &sessionKey) const;
    void prune();
    void attach(ChatDocument *document, const QString &sessionKey);
    static bool isForBuddyIDs(const ChatDocument &document, const QStringList &buddyIDs);
    // The window an activated room goes to: one for its members that never
    // left it, or none.
    ChatDocument *windowToTakeOver(const QString &sessionKey) const;
    bool hasLeft(const ChatDocument *document, const QString &sessionKey) const;
    // Whether the ID is the user's own, as that room names the user's other logins.
    bool isOwnLogin(const QString &sessionKey, const QString &velaID) const;
    // The window stops receiving every room it received; the room it shows
    // now, when not `nextKey`, is remembered as left.
    void leaveRooms(ChatDocument *document, const QString &nextKey);
    void showFirstNotice(ChatDocument *document, const QString &type, const QString &senderID,
                         const QVariantMap &userInfo);
    bool isQuitting() const;
    // The partners of a room the notification names: its "buddyIDs", else
    // those of a window with its key, else those noted as its window closed.
    QStringList partnersOfRoom(const QVariantMap &userInfo, const QString &sessionKey) const;
    void gatherLinesGone(const QString &sessionKey, const QStringList &partners, int notDelivered,
                         int mayNotHaveArrived);
    // Tells what is gathered once no room being left may add to it: the
    // sign-out's drain has ended and every room closed by its window has
    // written what it still carried.
    void settleLinesGone();
    // While a sign-out drains, the telling waits for its end; false when
    // none does.
    bool waitForSignOut();
    void tellLinesGone();
    // A room its window left goes on writing what it carries: the telling
    // waits for it.
    void awaitRoomDrain(PLSession *session);

    shell::ShellWindows &mShellWindows;
    PLChatSessionManager &mRooms;
    NotificationCenter &mCenter;
    Account mAccount;
    InvitePanel mInvitePanel;
    QList<Entry> mChatDict;
    // The rooms each window has left for another.
    QList<Entry> mLeftRooms;
    QList<QPointer<ChatDocument>> mMadeDocuments;
    QList<QPointer<ChatDocument>> mNewChatList;
    QStringList mSaveChatMessageBuffer;
    QTimer mSaveTimer;
    QList<quint64> mObservers;
    QPointer<QColorDialog> mColorPanel;
    DistributedNotificationCenter *mPlugInCenter = nullptr;
    shell::UrlOpener *mUrlOpener = nullptr;
    shell::MessengerHost *mHost = nullptr;
    QPointer<ChatDocument> mLastActive;
    ChatLinesGone mLinesGone;
    bool mLinesGoneSettling = false;
    bool mWaitingForSignOut = false;
    QList<QPointer<PLSession>> mRoomsDraining;
    // Not-delivered lines a window showed in this turn of the event loop.
    struct Untold
    {
        QPointer<ChatDocument> document;
        int count = 0;
    };
    QList<Untold> mUntold;
    // The partners of the rooms whose windows closed, newest last, for the
    // counts their rooms tell once done; as many as rooms can be.
    QList<QPair<QString, QStringList>> mClosedRoomPartners;
    std::unique_ptr<ChatManagerInterface> mCore;
};

} // namespace parley
