/*
 * Keeps the table of chat windows against the room (session key) each belongs to. It opens windows
 * for the user or for rooms the core activates, and it re-keys or moves windows as rooms are
 * created, recreated and left. mChatDict maps keys to windows, mLeftRooms records rooms a window
 * has left so it is not handed them again, and mMadeDocuments lists every window made so the
 * destructor can delete it. Counts of lines that reached nobody and whose window is gone are
 * gathered in mLinesGone and told once no sign-out or draining room is outstanding: as an alert,
 * or as log lines at a quit. Notification-center observers drive these room events. The manager
 * also keeps the chat font colour in user defaults, posts buffered chat logs one per timer tick,
 * and forwards file messages to the room's window.
 */
#include "ChatManager.h"

#include "ChatMessageString.h"
#include "ChatText.h"
#include "ChatWindowPlacement.h"

#include "BuddyList/BuddyInviteController.h"
#include "BuddyList/BuddyString.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "ChatManagement/ChatManagerInterface.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "DistributedNotificationCenter.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "KCAlertPresenter.h"
#include "KCDefaultFont.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "Sessions/PLParleySession.h"
#include "Sessions/PLSSSession.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Windows/MessengerHost.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Web/UrlOpener.h"
#include "UserDefaults.h"
#include "Utils/PrefsManager.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/ToasterManager.h"

#include <QApplication>
#include <QColorDialog>
#include <QScreen>

namespace parley {

namespace n = notifications;

namespace {

// Set by the first manager constructed and cleared only by that manager's destructor, so a second
// manager never replaces it.
ChatManager *gChatManager = nullptr;

const QString kSessionKey = QStringLiteral("sessionKey");
// These user-default keys hold colour components as fractions from 0 to 1, as written by
// setFontColor.
constexpr char kColorR[] = "ChatFontColorR";
constexpr char kColorG[] = "ChatFontColorG";
constexpr char kColorB[] = "ChatFontColorB";

// The core's questions: its rule for a window that takes over an invited
// room is exactly these members.
class CoreWindows final : public ChatManagerInterface
{
public:
    explicit CoreWindows(ChatManager &manager) : mManager(manager) {}
    // The core's match is the exact member list. The manager's own chatDocumentForBuddyIDs would
    // also accept a window whose last buddy is the first ID.
    bool chatDocumentForBuddyIDs(const QStringList &buddyIDs) override
    {
        return mManager.chatDocumentForMembers(buddyIDs) != nullptr;
    }
    QString getChatText(const QString &sessionKey) override { return mManager.getChatText(sessionKey); }
    void openChatRoom(const QStringList &buddyIDs) override { mManager.openChatRoom(buddyIDs); }
    void openChatRoomWithFileTransfer(const QStringList &buddyIDs, const QStringList &files,
                                      const QString &toUser) override
    {
        mManager.openChatRoomWithFileTransfer(buddyIDs, files, toUser);
    }

private:
    // The adapter is owned by the manager through mCore and is destroyed with it.
    ChatManager &mManager;
};

} // namespace

ChatManager *ChatManager::sharedManager() { return gChatManager; }

ChatManager::Account ChatManager::facadeAccount(shell::MessengerHost &host)
{
    // The host is asked for its session at every call, not once, so a session that appears or
    // changes later is used. With no session, createRoom and invite return false. The Account's
    // functions hold a reference to host, so host must outlive them.
    const auto session = [&host] { return host.session(); };
    Account account;
    account.createRoom = [session](const QStringList &buddyIDs, QString *uuid) {
        PLParleySession *facade = session();
        return facade && facade->createNewChattingRoomWithBuddies(buddyIDs, uuid);
    };
    account.invite = [session](const QStringList &buddyIDs, const QString &sessionKey) {
        PLParleySession *facade = session();
        return facade && facade->inviteBuddies(buddyIDs, sessionKey);
    };
    // Uploads go straight to the shared file-transfer manager, with no session check.
    account.upload = [](const QStringList &paths, const QString &userID, const QString &sessionKey) {
        return PLFileTransferManager::sharedManager().uploadFiles(paths, userID, sessionKey);
    };
    return account;
}

ChatManager::ChatManager(shell::ShellWindows &windows, PLChatSessionManager &rooms, NotificationCenter &center,
                         Account account, QObject *parent)
    : QObject(parent), mShellWindows(windows), mRooms(rooms), mCenter(center), mAccount(std::move(account)),
      mCore(std::make_unique<CoreWindows>(*this))
{
    if (!gChatManager)
        gChatManager = this;
    // The buddy list's panel (groups, search), offering buddies who are online.
    mInvitePanel = [](QWidget *parent, const QStringList &excluded, std::function<void(QStringList)> done) {
        BuddyInviteController *panel = BuddyInviteController::runBuddyInvitePanel(
            parent, true, [done = std::move(done)](const QStringList &ids) { done(ids); });
        panel->setExcludedIDs(excluded);
    };
    // Each observer token is kept so the destructor can remove it. These four notifications feed
    // the room handlers further down.
    mObservers << mCenter.addObserver(this, QLatin1String(n::kChatSessionCreated), nullptr,
                                      [this](const Notification &note) { chatSessionCreated(note.userInfo); });
    mObservers << mCenter.addObserver(this, QLatin1String(n::kChatSessionActivated), nullptr,
                                      [this](const Notification &note) { chatSessionActivated(note.userInfo); });
    mObservers << mCenter.addObserver(this, QLatin1String(n::kChatSessionUndelivered), nullptr,
                                      [this](const Notification &note) { roomLinesUndelivered(note.userInfo); });
    mObservers << mCenter.addObserver(this, QLatin1String(n::kChatSessionLinesMayNotHaveArrived), nullptr,
                                      [this](const Notification &note) { roomLinesMayNotHaveArrived(note.userInfo); });
    // Every 2000 ms saveChatMessages posts at most one buffered log, so a burst of saves goes out
    // one per tick, oldest first.
    mSaveTimer.setInterval(2000);
    connect(&mSaveTimer, &QTimer::timeout, this, &ChatManager::saveChatMessages);
    mSaveTimer.start();
}

ChatManager::~ChatManager()
{
    // Removed first, so no notification handler runs while the manager is being torn down.
    for (quint64 token : std::as_const(mObservers))
        mCenter.removeObserver(token);
    // The program is ending: what nobody was told yet goes to the log.
    for (const QString &line : ChatLinesGone::logLines(mLinesGone.take()))
        plLog(line);
    // Every window it made, also one closed and waiting for its deferred
    // deletion: none may outlive the manager it calls from its destructor.
    const QList<QPointer<ChatDocument>> made = mMadeDocuments;
    // The loop runs over a copy because deleting a window may call back into the manager and
    // change mMadeDocuments. A window already deleted gives a null pointer, and deleting null does
    // nothing.
    for (const QPointer<ChatDocument> &document : made)
        delete document.data();
    if (gChatManager == this)
        gChatManager = nullptr;
}

ChatManagerInterface &ChatManager::coreInterface() { return *mCore; }

void ChatManager::listenForConversationRequests(DistributedNotificationCenter &center)
{
    // A null object opens the invite panel; otherwise the object is taken as a buddy ID (see
    // conversationWindowRequested).
    center.addObserver(this, QLatin1String(n::kConversationWindow),
                       [this](const DistributedNotification &note) { conversationWindowRequested(note.object); });
}

// --- the table ------------------------------------------------------------------

void ChatManager::prune()
{
    // Entries whose window was deleted (their QPointer is now null) are dropped from both lists.
    const auto gone = [](const Entry &entry) { return entry.document.isNull(); };
    mChatDict.removeIf(gone);
    mLeftRooms.removeIf(gone);
}

void ChatManager::enter(const QString &key, ChatDocument *document)
{
    // Removing the key first keeps each key mapped to at most one window, the latest entered. The
    // window's other entries stay, so callers that move a window call removeDocument first.
    removeKey(key);
    mChatDict.append({key, document});
}

void ChatManager::removeKey(const QString &key)
{
    mChatDict.removeIf([&](const Entry &entry) { return entry.key == key; });
}

void ChatManager::removeDocument(const ChatDocument *document)
{
    mChatDict.removeIf([&](const Entry &entry) { return entry.document == document; });
}

// Only live windows, in the order they were entered.
QList<ChatDocument *> ChatManager::documents() const
{
    QList<ChatDocument *> list;
    for (const Entry &entry : mChatDict)
        if (entry.document)
            list << entry.document.data();
    return list;
}

QStringList ChatManager::sessionKeys() const
{
    QStringList keys;
    for (const Entry &entry : mChatDict)
        if (entry.document)
            keys << entry.key;
    return keys;
}

QList<shell::ChatDocument *> ChatManager::chatDocumentList()
{
    QList<shell::ChatDocument *> list;
    for (ChatDocument *document : documents())
        list << document;
    return list;
}

QList<shell::ChatDocument *> ChatManager::visibleChatDocumentList()
{
    QList<shell::ChatDocument *> list;
    for (ChatDocument *document : documents())
        if (document->isVisible())
            list << document;
    return list;
}

ChatDocument *ChatManager::lastActiveChatDocument()
{
    // The last active window counts only while it is still in the table.
    return mLastActive && documents().contains(mLastActive.data()) ? mLastActive.data() : nullptr;
}

ChatDocument *ChatManager::chatDocumentForSessionKey(const QString &sessionKey) const
{
    for (const Entry &entry : mChatDict)
        if (entry.key == sessionKey && entry.document)
            return entry.document.data();
    return nullptr;
}

bool ChatManager::isForBuddyIDs(const ChatDocument &document, const QStringList &buddyIDs)
{
    const ChatConversation &chat = document.conversation();
    // A window kept for an account not signed in is no chat of this one.
    if (chat.isSendingHeld())
        return false;
    // Either the exact member list matches, or the window's last buddy is the first requested ID.
    // Example: a window whose last buddy is "b" matches a request for ["b", "c"]. buddyIDs must
    // not be empty, since first() is read; both callers check this.
    return chat.buddyIDList() == buddyIDs || (!chat.lastBuddyID().isEmpty() && chat.lastBuddyID() == buddyIDs.first());
}

ChatDocument *ChatManager::chatDocumentForBuddyIDs(const QStringList &buddyIDs)
{
    if (buddyIDs.isEmpty())
        return nullptr;
    for (ChatDocument *document : documents())
        if (isForBuddyIDs(*document, buddyIDs))
            return document;
    return nullptr;
}

ChatDocument *ChatManager::windowToTakeOver(const QString &sessionKey) const
{
    // The room's member IDs come from the session manager. The first window for those members that
    // has not already left this room is returned; a room with no members yields none.
    QStringList ids;
    for (const QVariant &member : mRooms.userInfosInSession(sessionKey))
        ids << member.toMap().value(QStringLiteral("velaID")).toString();
    if (ids.isEmpty())
        return nullptr;
    for (ChatDocument *document : documents())
        if (isForBuddyIDs(*document, ids) && !hasLeft(document, sessionKey))
            return document;
    return nullptr;
}

bool ChatManager::hasLeft(const ChatDocument *document, const QString &sessionKey) const
{
    return std::any_of(mLeftRooms.cbegin(), mLeftRooms.cend(),
                       [&](const Entry &entry) { return entry.document == document && entry.key == sessionKey; });
}

void ChatManager::leaveRooms(ChatDocument *document, const QString &nextKey)
{
    const QString current = document->sessionKey();
    // Example: a window in room "A" moving to "B" records ("A", window), so a later activation of
    // "A" opens a new window instead. Nothing is recorded for an empty key, the room it is moving
    // to, or a room already recorded. The window then stops receiving from any room.
    if (!current.isEmpty() && current != nextKey && !hasLeft(document, current))
        mLeftRooms.append({current, document});
    mRooms.removeMessageReceiver(document);
}

ChatDocument *ChatManager::chatDocumentForMembers(const QStringList &buddyIDs) const
{
    // An exact list match only; the core uses this to decide whether a window takes over an
    // invited room.
    if (buddyIDs.isEmpty())
        return nullptr;
    for (ChatDocument *document : documents())
        if (document->conversation().buddyIDList() == buddyIDs)
            return document;
    return nullptr;
}

bool ChatManager::isExistAvailableBuddy(const QStringList &buddyIDs)
{
    for (const QString &id : buddyIDs) {
        const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(id);
        // A buddy counts when it is known, its status is not 0 and buddyFlagBLBit() is false. An
        // empty list gives false.
        if (buddy && buddy->status() != 0 && !buddy->buddyFlagBLBit())
            return true;
    }
    return false;
}

ChatDocument *ChatManager::makeDocument()
{
    auto *document = new ChatDocument(*this);
    // Entries of deleted windows are removed on each creation, so the list holds only live windows
    // plus the new one.
    mMadeDocuments.removeIf([](const QPointer<ChatDocument> &made) { return made.isNull(); });
    mMadeDocuments.append(document);
    document->setGeometry(newWindowFrame());
    return document;
}

QRect ChatManager::newWindowFrame() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a height of 800 and a 1280×800 area are assumed. Placement works
    // in y-up coordinates, converted with the screen height in both directions.
    const double height = screen ? screen->geometry().height() : 800;
    const QRectF visible = ChatWindowPlacement::fromScreen(
        screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 800), height);
    const auto saved = ChatWindowPlacement::rectFromString(
        UserDefaults::standardUserDefaults().stringForKey(QLatin1String(kWindowFrameKey)));
    // Only live windows count toward the placement of the new window.
    int open = 0;
    for (const Entry &entry : mChatDict)
        if (entry.document)
            ++open;
    const QRectF yUp = ChatWindowPlacement::availableRecvMessageWindowRect(saved, visible, open);
    return ChatWindowPlacement::toScreen(yUp, height).toRect();
}

ChatDocument *ChatManager::openChatRoom(const QStringList &buddyIDs)
{
    // No window opens unless at least one requested buddy is available.
    if (!isExistAvailableBuddy(buddyIDs))
        return nullptr;
    if (ChatDocument *found = chatDocumentForBuddyIDs(buddyIDs)) {
        // The user asked for this chat: it comes forward with the keyboard,
        // and its unseen lines count as read.
        found->showWindow();
        found->activateWindow();
        return found;
    }
    QString uuid;
    // If the account has no createRoom, or creation fails or returns no UUID, nothing is made. The
    // UUID is the window's first key; chatSessionCreated later swaps it for the core's session
    // key.
    if (!mAccount.createRoom || !mAccount.createRoom(buddyIDs, &uuid) || uuid.isEmpty())
        return nullptr;
    ChatDocument *document = makeDocument();
    document->setSessionKey(uuid);
    enter(uuid, document);
    document->conversation().updateChatTitle(buddyIDs);
    // The first requested ID becomes both the last and the selected buddy.
    document->conversation().setLastBuddyID(buddyIDs.first());
    document->conversation().setSelectedBuddyID(buddyIDs.first());
    document->showWindow();
    return document;
}

ChatDocument *ChatManager::openChatRoomWithFileTransfer(const QStringList &buddyIDs, const QStringList &files,
                                                        const QString &toUser)
{
    // openChatRoom may return an existing window for these buddies, and that window then takes the
    // files. The upload check runs here only when the window is visible.
    ChatDocument *document = openChatRoom(buddyIDs);
    if (!document)
        return nullptr;
    document->conversation().setFileTransferChat(true, files, toUser);
    if (document->isVisible())
        document->conversation().fileUploadingCheck();
    return document;
}

bool ChatManager::openChatRoomWithDoc(ChatDocument *document, const QStringList &buddyIDs, const QString &sessionKey)
{
    // Moves an existing window into a newly created room. If creation fails, nothing changes.
    if (!document || buddyIDs.isEmpty() || sessionKey.isEmpty())
        return false;
    QString uuid;
    if (!mAccount.createRoom || !mAccount.createRoom(buddyIDs, &uuid) || uuid.isEmpty())
        return false;
    // Any window holding the old key loses it, and the window's own entries go. leaveRooms then
    // records its current room before the window is entered under the new UUID and given that key.
    if (chatDocumentForSessionKey(sessionKey))
        removeKey(sessionKey);
    removeDocument(document);
    leaveRooms(document, uuid);
    enter(uuid, document);
    document->setSessionKey(uuid);
    return true;
}

void ChatManager::chatSessionCreated(const QVariantMap &userInfo)
{
    const QString uuid = userInfo.value(QStringLiteral("sessionUUID")).toString();
    const QString key = userInfo.value(kSessionKey).toString();
    // Swaps a provisional UUID key for the session key the core assigned. A UUID no window holds
    // is ignored.
    if (uuid.isEmpty() || key.isEmpty())
        return;
    ChatDocument *document = chatDocumentForSessionKey(uuid);
    if (!document)
        return;
    document->setSessionKey(key);
    // The UUID entry is removed before the new one is entered, so the window is never listed under
    // both keys.
    removeKey(uuid);
    enter(key, document);
}

void ChatManager::attach(ChatDocument *document, const QString &sessionKey)
{
    // leaveRooms must run first, while the window still has its old key; after setSessionKey the
    // old room could no longer be recorded as left. nullopt has the title rebuilt without a given
    // member list.
    leaveRooms(document, sessionKey);
    mRooms.setMessageReceiver(document, sessionKey);
    document->setSessionKey(sessionKey);
    document->conversation().setSessionDisconnected(false);
    document->conversation().updateChatTitle(std::nullopt);
    enter(sessionKey, document);
}

void ChatManager::chatSessionActivated(const QVariantMap &userInfo)
{
    const QString type = userInfo.value(QStringLiteral("activateType")).toString();
    const QString key = userInfo.value(kSessionKey).toString();
    if (key.isEmpty())
        return;
    // For a room the window itself created, the window is only reconnected to it; no window is
    // made.
    if (type == QLatin1String("creation")) {
        if (ChatDocument *document = chatDocumentForSessionKey(key)) {
            document->conversation().setSessionDisconnected(false);
            leaveRooms(document, key);
            mRooms.setMessageReceiver(document, key);
        }
        return;
    }
    const bool byBuddy = type == QLatin1String("message") || type == QLatin1String("fileTransfer")
                         || type == QLatin1String("animicon") || type == QLatin1String("inkMessage");
    // Activation types other than these five are ignored.
    if (type != QLatin1String("recreation") && !byBuddy)
        return;
    // A window that left this room (taken over by another) is not given it
    // back: the room opens a window of its own.
    ChatDocument *document = windowToTakeOver(key);
    const bool isNew = !document;
    // An existing window is removed from its old entries before attach gives it the new key.
    if (isNew)
        document = makeDocument();
    else
        removeDocument(document);
    attach(document, key);
    // A notice follows only when a partner's line opened a new window. A recreation, or a window
    // that already existed, stops here.
    if (!byBuddy || !isNew)
        return;
    // The sender is the text before the first '|'. Example: "alice|x" gives "alice", and an ID
    // without '|' is kept whole.
    const QString sender = userInfo.value(QStringLiteral("senderID")).toString().section(QLatin1Char('|'), 0, 0);
    // A line of the user's own other login opens the window on a partner:
    // the user is nobody the header names.
    const QStringList partners = document->conversation().buddyIDList();
    const bool fromOwnLogin = isOwnLogin(key, sender);
    document->conversation().setSelectedBuddyID(fromOwnLogin && !partners.isEmpty() ? partners.first() : sender);
    showFirstNotice(document, type, sender, userInfo);
}

bool ChatManager::isOwnLogin(const QString &sessionKey, const QString &velaID) const
{
    const PLChatSessionInfo *room = mRooms.sessionInfo(sessionKey);
    // An empty ID never counts as the own login, and neither does a room without a session.
    return room && room->session() && !velaID.isEmpty() && velaID == room->session()->myVelaID();
}

void ChatManager::showFirstNotice(ChatDocument *document, const QString &type, const QString &senderID,
                                  const QVariantMap &userInfo)
{
    // Toasters appear only when the chat-alarm preference is on. A file transfer still shows its
    // window without that preference.
    const bool notices = PrefsManager::noti_IsShowChatAlarm();
    shell::ToasterManager &toaster = mShellWindows.toasterManager();
    // The user's own other login is no member of the room: named as the user.
    const QString display = isOwnLogin(document->sessionKey(), senderID)
                                ? BuddyString::buddyStringForMyInfo()
                                : BuddyString::buddyStringWithBuddyDict(document->conversation().buddyDictForID(senderID));
    if (type == QLatin1String("message") || type == QLatin1String("inkMessage")) {
        // The text is the last tab-separated field. Example: "a\tb\thello" gives "hello"; text
        // without a tab is kept whole.
        const QString text = userInfo.value(QStringLiteral("message")).toString().section(QLatin1Char('\t'), -1);
        if (notices)
            toaster.showToasterWindow(QStringLiteral("CHAT"), display, text, document, QString(), userInfo);
    } else if (type == QLatin1String("animicon")) {
        // The animicon's name is its fourth field, when it has one.
        const QStringList fields = userInfo.value(QStringLiteral("animiconInfo")).toString().split(QLatin1Char('|'));
        if (notices && fields.size() > 3)
            toaster.showToasterWindow(QStringLiteral("CHAT"), display, fields.at(3), document, QString(), userInfo);
    } else if (type == QLatin1String("fileTransfer")) {
        const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(senderID);
        const QString who = buddy ? buddy->name() : senderID;
        // The FILE toaster is titled with the sender ID. The localized text names the buddy, or
        // the ID when no buddy is found.
        if (notices)
            toaster.showToasterWindow(QStringLiteral("FILE"), senderID,
                                      ChatText::localized("ReceivedFileMessage", {who}), document, QString(),
                                      userInfo);
        document->showWindow();
    }
}

void ChatManager::conversationWindowRequested(const QString &object)
{
    // Only a null string opens the panel; an empty but non-null one goes to the buddy lookup
    // below. The panel's parent is the host's main window, else the active window, and an empty
    // choice opens nothing.
    if (object.isNull()) {
        QWidget *mainWindow = mHost ? static_cast<QWidget *>(mHost->window()) : nullptr;
        openInvitePanel(mainWindow ? mainWindow : QApplication::activeWindow(), {}, [this](const QStringList &chosen) {
            if (!chosen.isEmpty())
                openChatRoom(chosen);
        });
        return;
    }
    // Another process names the buddy: only a buddy of the list opens a chat.
    if (PLBuddyManager::sharedManager().buddyForID(object))
        openChatRoom({object});
}

void ChatManager::openInvitePanel(QWidget *parent, const QStringList &excluded, std::function<void(QStringList)> done)
{
    // Without a panel function the request is dropped and done is never called.
    if (mInvitePanel)
        mInvitePanel(parent, excluded, std::move(done));
}

void ChatManager::closeChatRoom(const QString &sessionKey)
{
    ChatDocument *document = chatDocumentForSessionKey(sessionKey);
    // Pruning first keeps deleted windows out of the size check. The frame is saved, in y-up
    // coordinates as newWindowFrame reads it, only when the closing window is the last one in the
    // table.
    prune();
    if (document && mChatDict.size() == 1) {
        QScreen *screen = QGuiApplication::primaryScreen();
        const double height = screen ? screen->geometry().height() : 800;
        const QRectF yUp = ChatWindowPlacement::fromScreen(QRectF(document->geometry()), height);
        UserDefaults::standardUserDefaults().setObject(ChatWindowPlacement::stringFromRect(yUp),
                                                       QLatin1String(kWindowFrameKey));
    }
    removeKey(sessionKey);
    if (document)
        mRooms.removeMessageReceiver(document);
    // The room's session is read before the room is disconnected. If it is still draining, telling
    // gathered counts waits for its drain through awaitRoomDrain.
    const PLChatSessionInfo *room = mRooms.sessionInfo(sessionKey);
    const QPointer<PLSSSession> session = room ? room->session() : nullptr;
    mRooms.disconnectSession(sessionKey);
    if (session && session->isDraining())
        awaitRoomDrain(session);
}

void ChatManager::closeEachDocument(const std::function<void(ChatDocument *)> &close)
{
    // Guarded before the first closes: a window closing may take another with it.
    QList<QPointer<ChatDocument>> guarded;
    for (ChatDocument *document : documents())
        guarded << document;
    // Windows deleted by an earlier close are skipped.
    for (const QPointer<ChatDocument> &document : guarded)
        if (document)
            close(document.data());
}

void ChatManager::closeAllChatDocuments()
{
    // Unlike closeAllChatDocumentsWithoutAsking, this uses close(), which lets each window ask
    // first.
    closeEachDocument([](ChatDocument *document) { document->close(); });
}

void ChatManager::closeAllChatDocumentsWithoutAsking()
{
    closeEachDocument([](ChatDocument *document) {
        // What the user typed for another account stays for the user to decide.
        if (!document->conversation().isSendingHeld())
            document->closeWithoutAsking();
    });
}

void ChatManager::closeAllChatDocumentsAtLostLine(const QString &account)
{
    closeAllChatDocumentsAtLineEnd(account, ChatConversation::Ending::LostLine);
}

void ChatManager::closeAllChatDocumentsAtSleep(const QString &account)
{
    closeAllChatDocumentsAtLineEnd(account, ChatConversation::Ending::Sleep);
}

void ChatManager::closeAllChatDocumentsAtLineEnd(const QString &account, ChatConversation::Ending ending)
{
    // The program leaves the rooms itself as the computer goes to sleep:
    // none of them lost its connection.
    const bool namesRooms = ending == ChatConversation::Ending::LostLine;
    closeEachDocument([this, &account, namesRooms, ending](ChatDocument *document) {
        ChatConversation &chat = document->conversation();
        if (chat.isSendingHeld())
            return; // kept at this loss already, or at one before
        // A room whose own connection went first has named itself, and its
        // window knows; any other is closed by the loss: here, or already
        // when the sign-out forgot the sign-in's rooms.
        const QString key = document->sessionKey();
        if (namesRooms && !key.isEmpty() && !chat.isSessionDisconnected())
            PLSSSession::logConnectionLost(key);
        // What the user typed stays, and so do the lines the room could not
        // deliver (they waited for a member): the window shows them.
        const bool undelivered = chat.holdsLinesNotDelivered() || holdsLinesWaiting(key);
        // With an empty account, every window not already kept is closed without asking, even one
        // holding typed text or undelivered lines.
        if (!account.isEmpty() && (document->holdsTypedText() || undelivered))
            keepAtLostLine(document, account, ending);
        else
            document->closeWithoutAsking();
    });
}

bool ChatManager::holdsLinesWaiting(const QString &sessionKey) const
{
    const PLChatSessionInfo *room = mRooms.sessionInfo(sessionKey);
    // Lines waiting means the room session's message queue is not empty; a room without a session
    // has none.
    return room && room->session() && !room->session()->messageQueue().isEmpty();
}

void ChatManager::keepAtLostLine(ChatDocument *document, const QString &account, ChatConversation::Ending ending)
{
    // The room goes as with a window closing, but hands what waited in it
    // to the window first; the window stays under its key.
    mRooms.disconnectSession(document->sessionKey());
    mRooms.removeMessageReceiver(document);
    // A kept window is also dropped from the new-message list, so activeNewMessageChatRoom no
    // longer brings it forward.
    mNewChatList.removeAll(document);
    // A room that ends as the computer goes to sleep ends because it
    // slept: its window says so, not that the line was lost.
    document->conversation().keepAtLostLine(account, document->holdsTypedText(), ending);
}

void ChatManager::accountSignedIn(const QString &account)
{
    // Each window in the table hears of the sign-in; windows kept for an account decide for
    // themselves whether it is theirs.
    for (ChatDocument *document : documents())
        document->conversation().accountSignedIn(account);
}

bool ChatManager::isKeptOpen(const QWidget *window) const
{
    // Only windows in the table can be kept open; an unknown widget gives false.
    for (const Entry &entry : mChatDict)
        if (entry.document && entry.document.data() == window)
            return entry.document->conversation().isSendingHeld();
    return false;
}

void ChatManager::addNewMessageChat(ChatDocument *document)
{
    // No duplicates, so a window is brought forward once however many lines arrive.
    if (!mNewChatList.contains(document))
        mNewChatList.append(document);
}

void ChatManager::activeNewMessageChatRoom()
{
    // Only windows still in the table are brought forward; the clear drops the rest of the list
    // too.
    for (ChatDocument *document : documents()) {
        if (!mNewChatList.contains(document))
            continue;
        document->showWindow();
        document->activateWindow();
        document->conversation().setExistNewMessage(false);
    }
    mNewChatList.clear();
}

QString ChatManager::getChatText(const QString &sessionKey)
{
    ChatDocument *document = chatDocumentForSessionKey(sessionKey);
    return document ? document->getChatText() : QString();
}

void ChatManager::reset()
{
    // A window kept through a lost line is still open: it stays known.
    mChatDict.removeIf(
        [](const Entry &entry) { return !entry.document || !entry.document->conversation().isKeptAtLostLine(); });
    // The left-room record and the new-message list start over empty.
    mLeftRooms.clear();
    mNewChatList.clear();
    // The list of the account signed out of is gone: what those windows
    // showed of it is not known any more.
    for (ChatDocument *document : documents())
        document->conversation().buddyUpdated();
}

// --- lines whose window is gone ----------------------------------------------------

bool ChatManager::isQuitting() const { return mHost && mHost->isQuitting(); }

void ChatManager::linesNotDeliveredShown(ChatDocument *document, int count)
{
    // A missing window or a count of zero or less adds nothing.
    if (!document || count <= 0)
        return;
    // Quitting, the windows are gone already.
    if (isQuitting()) {
        gatherLinesGone(document->sessionKey(), document->conversation().partners(), count, 0);
        return;
    }
    // The count is held until the event loop turns. If the window closes first,
    // chatDocumentWillClose moves it into mLinesGone; otherwise the queued call drops it, along
    // with entries of deleted windows.
    mUntold.append({document, count});
    QMetaObject::invokeMethod(
        this,
        [this, shown = QPointer<ChatDocument>(document)] {
            mUntold.removeIf([&](const Untold &untold) { return untold.document.isNull() || untold.document == shown; });
        },
        Qt::QueuedConnection);
}

void ChatManager::chatDocumentWillClose(ChatDocument *document)
{
    const QString key = document->sessionKey();
    const QStringList partners = document->conversation().partners();
    if (!key.isEmpty()) {
        // Only the latest note per key is kept, so partnersOfRoom can still name a room's partners
        // after its window is gone.
        mClosedRoomPartners.removeIf([&](const auto &noted) { return noted.first == key; });
        mClosedRoomPartners.append({key, partners});
        // Rooms end, and tell, within a sign-out's bound: those of the last
        // few windows closed are all a count can still come for.
        while (mClosedRoomPartners.size() > PLChatSessionManager::kMaxRooms)
            mClosedRoomPartners.removeFirst();
    }
    // Pending counts for this window are summed. Example: entries of 3 and 2 gather 5. A sum of 0
    // adds nothing.
    int untold = 0;
    mUntold.removeIf([&](const Untold &entry) {
        if (entry.document != document)
            return false;
        untold += entry.count;
        return true;
    });
    gatherLinesGone(key, partners, untold, 0);
}

QStringList ChatManager::partnersOfRoom(const QVariantMap &userInfo, const QString &sessionKey) const
{
    // Partners come from the notification (empty and repeated IDs skipped), else from a live
    // window with the key, else from the newest note of a closed window, else none.
    QStringList partners;
    for (const QString &id : userInfo.value(QLatin1String(n::kKeyBuddyIDs)).toStringList())
        if (!id.isEmpty() && !partners.contains(id))
            partners << id;
    if (!partners.isEmpty())
        return partners;
    if (const ChatDocument *document = chatDocumentForSessionKey(sessionKey))
        return document->conversation().partners();
    for (auto noted = mClosedRoomPartners.crbegin(); noted != mClosedRoomPartners.crend(); ++noted)
        if (noted->first == sessionKey)
            return noted->second;
    return {};
}

void ChatManager::roomLinesUndelivered(const QVariantMap &userInfo)
{
    const QString key = userInfo.value(kSessionKey).toString();
    if (key.isEmpty())
        return;
    // A room with a window tells its lines there; only a room without one is counted here.
    if (ChatDocument *document = chatDocumentForSessionKey(key)) {
        document->messagesUndelivered(userInfo);
        return;
    }
    // Counted as the window counts what it shows.
    int count = 0;
    for (const QVariant &item : userInfo.value(QStringLiteral("messages")).toList())
        if (!ChatMessageString::parse(item.toMap().value(QStringLiteral("message")).toString()).text.isEmpty())
            ++count;
    gatherLinesGone(key, partnersOfRoom(userInfo, key), count, 0);
}

void ChatManager::roomLinesMayNotHaveArrived(const QVariantMap &userInfo)
{
    const QString key = userInfo.value(kSessionKey).toString();
    const int count = userInfo.value(QStringLiteral("count")).toInt();
    if (key.isEmpty() || count <= 0)
        return;
    // A window with the room's key tells it in its transcript (see ChatDocument).
    if (chatDocumentForSessionKey(key) && !isQuitting())
        return;
    gatherLinesGone(key, partnersOfRoom(userInfo, key), 0, count);
}

void ChatManager::gatherLinesGone(const QString &sessionKey, const QStringList &partners, int notDelivered,
                                  int mayNotHaveArrived)
{
    mLinesGone.add(sessionKey, partners, notDelivered, mayNotHaveArrived);
    // When the counts added nothing and nothing was gathered before, nothing is scheduled.
    if (mLinesGone.isEmpty())
        return;
    // Waited for at once: a count comes as its room's drain ends, maybe the
    // last the sign-out waited for, and a quit ends with the sign-out.
    if (waitForSignOut())
        return;
    // Only one settle is queued per turn; settleLinesGone clears the flag.
    if (mLinesGoneSettling)
        return;
    // The other rooms that end with this one tell theirs in the same turn.
    mLinesGoneSettling = true;
    QMetaObject::invokeMethod(this, &ChatManager::settleLinesGone, Qt::QueuedConnection);
}

bool ChatManager::waitForSignOut()
{
    PLParleySession *facade = mHost ? mHost->session() : nullptr;
    // This returns true while a sign-out is in progress. The flag keeps a second handler from
    // connecting, and the single-shot connection settles once at the finish.
    if (!facade || !facade->isSignOutInProgress())
        return false;
    // Every room the sign-out left has told its count when it finishes
    // (the facade lives as long as the program).
    if (!mWaitingForSignOut) {
        mWaitingForSignOut = true;
        connect(
            facade, &PLParleySession::signOutFinished, this,
            [this] {
                mWaitingForSignOut = false;
                settleLinesGone();
            },
            Qt::SingleShotConnection);
    }
    return true;
}

void ChatManager::awaitRoomDrain(PLSession *session)
{
    mRoomsDraining.append(session);
    // The session is captured as a plain address because, on destroyed, its QPointer in the list
    // is already null and could not match it. Either signal removes the room and settles.
    const auto done = [this, gone = static_cast<const void *>(session)] {
        mRoomsDraining.removeIf([&](const QPointer<PLSession> &room) { return room.isNull() || room.data() == gone; });
        settleLinesGone();
    };
    // Drained (its count told just before), or should anything delete it first, gone.
    connect(session, &PLSession::drained, this, done);
    connect(session, &QObject::destroyed, this, done);
}

void ChatManager::settleLinesGone()
{
    // The flag is cleared first so a later gather can queue again. Counts are told only once the
    // sign-out is done and every draining room has drained or been deleted.
    mLinesGoneSettling = false;
    if (mLinesGone.isEmpty())
        return;
    if (waitForSignOut())
        return;
    mRoomsDraining.removeIf([](const QPointer<PLSession> &room) { return room.isNull(); });
    if (!mRoomsDraining.isEmpty())
        return;
    tellLinesGone();
}

void ChatManager::tellLinesGone()
{
    // take() empties the gathered rooms, so each count is told once.
    const QList<ChatLinesGone::Room> rooms = mLinesGone.take();
    if (rooms.isEmpty())
        return;
    // The program is ending: no window is left to tell it in.
    if (isQuitting()) {
        for (const QString &line : ChatLinesGone::logLines(rooms))
            plLog(line);
        return;
    }
    KCAlerts().show(ChatLinesGone::alertRequest(rooms));
}

// --- colour ---------------------------------------------------------------------

QColor ChatManager::fontColor()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QVariant r = defaults.objectForKey(QLatin1String(kColorR));
    const QVariant g = defaults.objectForKey(QLatin1String(kColorG));
    const QVariant b = defaults.objectForKey(QLatin1String(kColorB));
    // If any component is missing, black is stored and returned. Stored values are clamped to the
    // range 0 to 1.
    if (!r.isValid() || !g.isValid() || !b.isValid()) {
        setFontColor(QColor(Qt::black));
        return QColor(Qt::black);
    }
    return QColor::fromRgbF(float(std::clamp(r.toDouble(), 0.0, 1.0)), float(std::clamp(g.toDouble(), 0.0, 1.0)),
                            float(std::clamp(b.toDouble(), 0.0, 1.0)));
}

void ChatManager::setFontColor(const QColor &color)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(color.redF(), QLatin1String(kColorR));
    defaults.setObject(color.greenF(), QLatin1String(kColorG));
    defaults.setObject(color.blueF(), QLatin1String(kColorB));
}

QString ChatManager::colorString(const QColor &color)
{
    const auto byte = [](double component) { return std::clamp(int(component * 255.0), 0, 255); };
    // Red is the low byte, then green, then blue. Example: pure red gives 255 and pure blue gives
    // 16711680. The int conversion truncates, so 0.5 gives 127.
    const int packed = (byte(color.blueF()) << 16) | (byte(color.greenF()) << 8) | byte(color.redF());
    return QString::number(packed);
}

QString ChatManager::fontColorString() { return colorString(fontColor()); }

QString ChatManager::fontName() { return GetDefaultFontOfSize(10).family(); }

void ChatManager::showColorPanel()
{
    // One dialog is reused while it exists, and it deletes itself on close. Without buttons, every
    // colour change is stored and posted at once as the colour's name.
    if (!mColorPanel) {
        mColorPanel = new QColorDialog(fontColor());
        mColorPanel->setAttribute(Qt::WA_DeleteOnClose);
        mColorPanel->setOption(QColorDialog::NoButtons);
        connect(mColorPanel, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
            setFontColor(color);
            mCenter.post(QLatin1String(n::kChatManagerColorChanged), nullptr,
                         {{QStringLiteral("color"), color.name()}});
        });
    }
    mColorPanel->show();
    mColorPanel->raise();
}

// --- saving and files -----------------------------------------------------------------

void ChatManager::addSaveBuffer(const QString &body) { mSaveChatMessageBuffer.append(body); }

void ChatManager::saveChatMessages()
{
    if (mSaveChatMessageBuffer.isEmpty())
        return;
    // The oldest buffered log goes first, and only one goes per timer tick.
    const QString body = mSaveChatMessageBuffer.takeFirst();
    mCenter.post(QLatin1String(n::kSaveChatMessage), nullptr, {{QStringLiteral("content"), body}});
}

void ChatManager::postSaveChatDocument(const QVariantMap &record)
{
    // The injected plug-in center is used when set, else the default distributed center.
    plugin::postSaveChatDocument(record, mPlugInCenter ? *mPlugInCenter : DistributedNotificationCenter::defaultCenter());
}

shell::UrlOpener &ChatManager::urlOpener() { return mUrlOpener ? *mUrlOpener : shell::UrlOpener::desktop(); }

void ChatManager::uploadFiles(const QStringList &paths, const QString &userID, const QString &sessionKey)
{
    // Without an upload function, nothing is uploaded.
    if (mAccount.upload)
        mAccount.upload(paths, userID, sessionKey);
}

void ChatManager::addFileInfoMessage(const QString &sessionKey, const QString &formatKey, int kind,
                                     const QString &buddyID)
{
    // File messages for a room with no window in the table are dropped.
    if (ChatDocument *document = chatDocumentForSessionKey(sessionKey))
        document->conversation().addFileInfoMessage(formatKey, kind, buddyID);
}

void ChatManager::addFileMessage(const QString &sessionKey, const QString &text, int kind)
{
    if (ChatDocument *document = chatDocumentForSessionKey(sessionKey))
        document->conversation().addFileMessage(text, kind);
}

void ChatManager::addFileInfo(const QString &sessionKey, const QString &text, int kind)
{
    if (ChatDocument *document = chatDocumentForSessionKey(sessionKey))
        document->conversation().addFileInfo(text, kind);
}

} // namespace parley
