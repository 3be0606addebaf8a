// The chat-window manager: which window a chat with buddies finds, where a
// new window goes, the text colour's wire form, the paced log uploads, and
// the rooms' creation and activation re-keying and attaching real windows,
// with rooms of a chat-session manager connected to a stand-in switchboard.

#include "ChatTestSupport.h"

#include "FakeServer.h"

#include "Chat/ChatDocument.h"
#include "Chat/ChatText.h"
#include "Conversation/KCInputTextView.h"
#include "KCEmoticonView.h"
#include "Chat/ChatManager.h"
#include "Chat/ChatWindowPlacement.h"
#include "ChatManagement/ChatManagerInterface.h"
#include "ChatManagement/PLChatSessionInfo.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Sessions/PLSSSession.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/ToasterManager.h"
#include "TestSupport.h"
#include "../transport/LogCapture.h"
#include "Conversation/KCWebView.h"
#include "ScriptedAlerts.h"
#include "Shell/Windows/MessengerHost.h"

#include <QColor>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>

namespace chat::test {
namespace {

namespace n = parley::notifications;
using parley::test::waitUntil;

TEST(ChatWindowPlacementTest, NewWindowsStepRightAndDownAndRestartAtTheTopLeft)
{
    struct Case {
        const char *name;
        std::optional<QRectF> saved;
        QRectF visible; // y-up
        int open;
        QPointF expected;
    } cases[] = {
        {"centred", std::nullopt, {0, 0, 1280, 800}, 0, {491, 219.5}},
        {"three open", std::nullopt, {0, 0, 1280, 800}, 3, {551, 147.5}},
        {"centred in a visible frame that starts past a panel", std::nullopt, {0, 40, 1280, 760}, 0, {491, 239.5}},
        {"the saved frame", QRectF(100, 300, 298, 361), {0, 0, 1280, 800}, 1, {120, 276}},
        {"off the bottom restarts at the top left", QRectF(100, 10, 298, 361), {0, 0, 1280, 800}, 1, {0, 439}},
        {"off the right restarts at the top left", QRectF(980, 300, 298, 361), {0, 0, 1280, 800}, 1, {0, 439}},
        {"the restart goes on stepping", QRectF(980, 300, 298, 361), {0, 0, 1280, 800}, 2, {20, 415}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const QRectF frame = ChatWindowPlacement::availableRecvMessageWindowRect(tc.saved, tc.visible, tc.open);
        EXPECT_EQ(frame.topLeft(), tc.expected);
        EXPECT_EQ(frame.size(), QSizeF(298, 361));
    }
    // Qt's top-left screen coordinates and back.
    const QRectF qt = ChatWindowPlacement::toScreen({491, 219.5, 298, 361}, 800);
    EXPECT_EQ(qt, QRectF(491, 219.5, 298, 361));
    EXPECT_EQ(ChatWindowPlacement::toScreen({0, 439, 298, 361}, 800).topLeft(), QPointF(0, 0));
    EXPECT_EQ(ChatWindowPlacement::fromScreen(ChatWindowPlacement::toScreen({7, 9, 10, 20}, 600), 600),
              QRectF(7, 9, 10, 20));
    EXPECT_EQ(ChatWindowPlacement::rectFromString(ChatWindowPlacement::stringFromRect({1.5, 2, 298, 361})),
              QRectF(1.5, 2, 298, 361));
    for (const char *bad : {"", "{{1, 2}, {0, 5}}", "{1, 2, 3, 4}", "{{a, 2}, {3, 4}}"})
        EXPECT_FALSE(ChatWindowPlacement::rectFromString(QLatin1String(bad))) << bad;
}

TEST(ChatColourTest, TheWireColourIsBlueGreenRedWithRedInTheLowByte)
{
    struct Case {
        QColor color;
        const char *expected;
    } cases[] = {
        {QColor::fromRgbF(1.0f, 0.5f, 0.0f), "32767"},
        {QColor::fromRgbF(0.0f, 0.0f, 1.0f), "16711680"},
        {QColor::fromRgbF(0.0f, 0.0f, 0.0f), "0"},
        {QColor::fromRgbF(1.0f, 1.0f, 1.0f), "16777215"},
    };
    for (const Case &tc : cases)
        EXPECT_EQ(ChatManager::colorString(tc.color), QLatin1String(tc.expected)) << tc.expected;

    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(QStringLiteral("ChatFontColorG"));
    EXPECT_EQ(ChatManager::fontColorString(), QStringLiteral("0")) << "a missing component is black";
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("ChatFontColorR")).toDouble(), 0.0);
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("ChatFontColorG")).isValid()) << "all three written";
    ChatManager::setFontColor(QColor::fromRgbF(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(ChatManager::fontColorString(), QStringLiteral("16711680"));
    ChatManager::setFontColor(Qt::black);
}

// A manager on rooms of its own; the account hands out "uuid-1", "uuid-2", ...
class ChatManagerTest : public ::testing::Test
{
protected:
    ChatManagerTest()
    {
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(ChatManager::kWindowFrameKey));
        rooms.setIdentityProvider([] {
            return PLChatIdentity{QStringLiteral("me@parley.test"), {}};
        });
        rooms.setChatWindows(&manager.coreInterface());
    }
    ~ChatManagerTest() override { rooms.setChatWindows(nullptr); }
    ChatManager::Account account()
    {
        ChatManager::Account calls;
        calls.createRoom = [this](const QStringList &ids, QString *uuid) {
            asked << ids.join(',');
            if (!grantRooms)
                return false;
            *uuid = QStringLiteral("uuid-%1").arg(asked.size());
            return true;
        };
        calls.invite = [this](const QStringList &ids, const QString &key) {
            invited << key + " " + ids.join(',');
            return true;
        };
        calls.upload = [this](const QStringList &paths, const QString &user, const QString &key) {
            uploads << key + " " + user + " " + paths.join(',');
            return true;
        };
        return calls;
    }
    // An invited room "key" on the stand-in switchboard.
    PLSSSession *room(const QString &key)
    {
        rooms.invitedToChat({{QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("key"), key},
                             {QStringLiteral("port"), capture.port()}});
        PLChatSessionInfo *info = rooms.sessionInfo(key);
        EXPECT_TRUE(info);
        EXPECT_TRUE(waitUntil([&] { return info && info->session() && info->session()->isConnected(); }));
        return info ? info->session() : nullptr;
    }
    // A window of a live room "R-<buddy>" with that buddy, online in the list.
    QPointer<ChatDocument> liveChat(const char *buddy)
    {
        world.buddy(buddy);
        QPointer<ChatDocument> window = manager.openChatRoom({id(buddy)});
        const QString key = QStringLiteral("R-") + QLatin1String(buddy);
        if (!window || !room(key))
            return nullptr;
        manager.chatSessionCreated({{QStringLiteral("sessionUUID"), window->sessionKey()},
                                    {QStringLiteral("sessionKey"), key}});
        manager.chatSessionActivated({{QStringLiteral("activateType"), QStringLiteral("creation")},
                                      {QStringLiteral("sessionKey"), key}});
        return window;
    }
    // The same, kept through a lost line with text typed (null when it was not kept).
    // A chat with text typed, kept as the line is lost (or, `atSleep`, as
    // the computer goes to sleep).
    QPointer<ChatDocument> keptChat(const char *buddy, bool atSleep = false)
    {
        QPointer<ChatDocument> window = liveChat(buddy);
        if (!window)
            return nullptr;
        QTest::keyClicks(window->input(), QStringLiteral("draft"));
        if (atSleep)
            manager.closeAllChatDocumentsAtSleep(QStringLiteral("me@parley.test"));
        else
            manager.closeAllChatDocumentsAtLostLine(QStringLiteral("me@parley.test"));
        return window && window->conversation().isSendingHeld() ? window : nullptr;
    }

    ChatWorld world;
    parley::test::FakeServer capture;
    NotificationCenter center;
    PLChatSessionManager rooms{center};
    bool grantRooms = true;
    QStringList asked, invited, uploads;
    parley::shell::ShellWindows shellWindows;
    ChatManager manager{shellWindows, rooms, center, account()};
};

TEST_F(ChatManagerTest, AChatWithABuddyOpensOneWindowUnderTheProvisionalKeyAndFindsItAgain)
{
    world.buddy("b1");
    world.buddy("b2");
    ChatDocument *window = manager.openChatRoom({id("b1")});
    ASSERT_TRUE(window);
    EXPECT_EQ(asked, QStringList{id("b1")});
    EXPECT_EQ(manager.sessionKeys(), QStringList{QStringLiteral("uuid-1")});
    EXPECT_EQ(window->sessionKey(), QStringLiteral("uuid-1"));
    EXPECT_EQ(window->conversation().lastBuddyID(), id("b1"));
    EXPECT_EQ(window->conversation().selectedBuddyID(), id("b1"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Chat with Name b1"));
    EXPECT_TRUE(window->isVisible());

    // Before the buddy joined, by the awaited buddy; [b1, b2] too (its first).
    EXPECT_EQ(manager.openChatRoom({id("b1")}), window);
    EXPECT_EQ(manager.openChatRoom({id("b1"), id("b2")}), window);
    EXPECT_EQ(asked.size(), 1);
    // The core's rule is the members alone: nobody is in the room yet.
    EXPECT_FALSE(manager.coreInterface().chatDocumentForBuddyIDs({id("b1")}));
    EXPECT_FALSE(manager.chatDocumentForBuddyIDs({}));

    // The server names the room: the window is re-keyed.
    center.post(QLatin1String(n::kChatSessionCreated), nullptr,
                {{QStringLiteral("sessionUUID"), QStringLiteral("uuid-1")}, {QStringLiteral("sessionKey"), QStringLiteral("R1")}});
    EXPECT_EQ(manager.sessionKeys(), QStringList{QStringLiteral("R1")});
    EXPECT_EQ(window->sessionKey(), QStringLiteral("R1"));
    EXPECT_EQ(manager.chatDocumentForSessionKey(QStringLiteral("R1")), window);
    // One for a window closed meanwhile is ignored.
    center.post(QLatin1String(n::kChatSessionCreated), nullptr,
                {{QStringLiteral("sessionUUID"), QStringLiteral("uuid-9")}, {QStringLiteral("sessionKey"), QStringLiteral("R9")}});
    EXPECT_EQ(manager.sessionKeys(), QStringList{QStringLiteral("R1")});
}

TEST_F(ChatManagerTest, NoWindowForBuddiesWhoCannotChatOrWhenNoRoomCanBeAskedFor)
{
    world.buddy("off", 0);
    world.buddy("blocked", 1, "1110");
    world.buddy("on");
    EXPECT_FALSE(manager.openChatRoom({id("off")}));
    EXPECT_FALSE(manager.openChatRoom({id("blocked"), id("stranger")}));
    EXPECT_TRUE(asked.isEmpty());
    grantRooms = false;
    EXPECT_FALSE(manager.openChatRoom({id("on")}));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(manager.documents().isEmpty());
}

TEST_F(ChatManagerTest, WindowsArePlacedOneStepApartAndTheLastClosedAloneIsRemembered)
{
    world.buddy("b1");
    world.buddy("b2");
    const QRect first = manager.newWindowFrame();
    ChatDocument *one = manager.openChatRoom({id("b1")});
    ASSERT_TRUE(one);
    EXPECT_EQ(manager.newWindowFrame().topLeft(), first.topLeft() + QPoint(20, 24));
    ChatDocument *two = manager.openChatRoom({id("b2")});
    ASSERT_TRUE(two);

    // Closing one of two remembers nothing; the last one alone its frame.
    two->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey(QLatin1String(ChatManager::kWindowFrameKey)).isValid());
    one->move(one->x() + 33, one->y() + 10);
    const QPoint where = one->geometry().topLeft();
    one->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager.documents().isEmpty());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey(QLatin1String(ChatManager::kWindowFrameKey)).isValid());
    EXPECT_EQ(manager.newWindowFrame().topLeft(), where);
}

TEST_F(ChatManagerTest, SavedLogsArePostedOnePerTickOldestFirst)
{
    QStringList posted;
    center.addObserver(QLatin1String(n::kSaveChatMessage), nullptr,
                       [&](const Notification &note) { posted << note.userInfo.value(QStringLiteral("content")).toString(); });
    manager.setSaveInterval(20);
    manager.saveChatMessages();
    EXPECT_TRUE(posted.isEmpty()) << "an empty buffer posts nothing";
    for (const char *body : {"one", "two", "three", "four", "five"})
        manager.addSaveBuffer(QLatin1String(body));
    manager.saveChatMessages();
    EXPECT_EQ(posted, QStringList{QStringLiteral("one")}) << "one body per tick";
    EXPECT_EQ(manager.pendingSaves(), 4);
    ASSERT_TRUE(waitUntil([&] { return posted.size() == 5; }));
    EXPECT_EQ(posted, (QStringList{"one", "two", "three", "four", "five"}));
}

TEST_F(ChatManagerTest, ARoomReopenedForAWindowReKeysItAndAFailedOneChangesNothing)
{
    world.buddy("b1");
    ChatDocument *window = manager.openChatRoom({id("b1")});
    ASSERT_TRUE(window);
    EXPECT_TRUE(manager.openChatRoomWithDoc(window, {id("b1")}, QStringLiteral("uuid-1")));
    EXPECT_EQ(manager.sessionKeys(), QStringList{QStringLiteral("uuid-2")});
    EXPECT_EQ(window->sessionKey(), QStringLiteral("uuid-2"));
    grantRooms = false;
    EXPECT_FALSE(manager.openChatRoomWithDoc(window, {id("b1")}, QStringLiteral("uuid-2")));
    EXPECT_EQ(window->sessionKey(), QStringLiteral("uuid-2"));
    EXPECT_FALSE(manager.openChatRoomWithDoc(nullptr, {id("b1")}, QStringLiteral("uuid-2")));
    EXPECT_FALSE(manager.openChatRoomWithDoc(window, {}, QStringLiteral("uuid-2")));
}

TEST_F(ChatManagerTest, AFirstMessageOpensAHiddenWindowThatReceivesItAndLaterOnesFindIt)
{
    world.buddy("b1");
    world.setPreference("showMessage", false);
    PLSSSession *session = room(QStringLiteral("R1"));
    ASSERT_TRUE(session);
    session->dataReceived("JOIN 0 " + id("b1").toUtf8() + " n m\r\nMESG 0 " + id("b1").toUtf8()
                          + " MSG Gulim%090%09%09hello\r\n");
    ASSERT_EQ(manager.documents().size(), 1);
    ChatDocument *window = manager.documents().first();
    EXPECT_EQ(manager.sessionKeys(), QStringList{QStringLiteral("R1")});
    EXPECT_FALSE(window->isVisible()) << "a message shows no window by itself";
    EXPECT_EQ(window->conversation().selectedBuddyID(), id("b1"));
    EXPECT_TRUE(window->getChatText().contains(QLatin1String("hello"))) << window->getChatText().toStdString();
    // The chat with the buddy is this window now, also by the core's rule.
    EXPECT_EQ(manager.openChatRoom({id("b1")}), window);
    EXPECT_TRUE(manager.coreInterface().chatDocumentForBuddyIDs({id("b1")}));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(manager.getChatText(QStringLiteral("R1")), window->getChatText());
    EXPECT_TRUE(manager.getChatText(QStringLiteral("nope")).isNull());

    // The transfer window's lines reach the window of the room.
    manager.addFileMessage(QStringLiteral("R1"), QStringLiteral("a%@b <i>"), 1);
    EXPECT_TRUE(window->getChatText().endsWith(QLatin1String("a%@b <i>")));
    manager.addFileMessage(QStringLiteral("R9"), QStringLiteral("lost"), 1);
    EXPECT_FALSE(window->getChatText().contains(QLatin1String("lost")));
}

// Pop-up notices as the shell would show them.
class RecordingToasters final : public parley::shell::ToasterManager
{
public:
    void showToasterWindow(const QString &type, const QString &, const QString &text, QWidget *, const QString &,
                           const QVariantMap &) override
    {
        shown << type + " " + text;
    }
    void showToasterWindow(const QString &type, const QVariantMap &) override { shown << type; }
    bool isToastWindow(const QWidget *) override { return false; }
    void reset() override {}
    QStringList shown;
};

TEST_F(ChatManagerTest, AFirstMessageRaisesOnePopUpNotice)
{
    RecordingToasters toasters;
    shellWindows.setToasterManager(&toasters);
    world.buddy("b1");
    world.setPreference("showMessage", true);
    PLSSSession *session = room(QStringLiteral("R1"));
    ASSERT_TRUE(session);
    session->dataReceived("JOIN 0 " + id("b1").toUtf8() + " n m\r\nMESG 0 " + id("b1").toUtf8()
                          + " MSG Gulim%090%09%09hello\r\n");
    ASSERT_EQ(manager.documents().size(), 1);
    // The window's own notice for an unseen line goes to the desktop, not to a second pop-up.
    EXPECT_EQ(toasters.shown, QStringList{QStringLiteral("CHAT hello")});
    shellWindows.setToasterManager(nullptr);
}

TEST_F(ChatManagerTest, AnInvitedRoomWithTheMembersOfAnOpenWindowIsTakenOverByIt)
{
    world.buddy("b1");
    PLSSSession *first = room(QStringLiteral("R1"));
    ASSERT_TRUE(first);
    first->dataReceived("JOIN 0 " + id("b1").toUtf8() + " n m\r\nMESG 0 " + id("b1").toUtf8() + " MSG hi\r\n");
    ASSERT_EQ(manager.documents().size(), 1);
    ChatDocument *window = manager.documents().first();

    // A second room with the same member list: recreation, same window.
    PLSSSession *second = room(QStringLiteral("R2"));
    ASSERT_TRUE(second);
    second->dataReceived("USER 1 1 1 " + id("b1").toUtf8() + " n m\r\n");
    EXPECT_EQ(manager.documents().size(), 1);
    EXPECT_EQ(window->sessionKey(), QStringLiteral("R2"));
    EXPECT_EQ(manager.sessionKeys(), QStringList{QStringLiteral("R2")});
    second->dataReceived("MESG 0 " + id("b1").toUtf8() + " MSG again\r\n");
    EXPECT_TRUE(window->getChatText().contains(QLatin1String("again")));
}

// The room a window left for another is nobody's until its next line, which
// opens a window of its own; a window that goes is no room's receiver.
TEST_F(ChatManagerTest, ARoomWhoseWindowWasTakenOverOpensItsOwnAndNoRoomKeepsAGoneWindow)
{
    world.buddy("b1");
    const QByteArray b1 = id("b1").toUtf8();
    PLSSSession *first = room(QStringLiteral("R1"));
    ASSERT_TRUE(first);
    first->dataReceived("JOIN 0 " + b1 + " n m\r\nMESG 0 " + b1 + " MSG hi\r\n");
    ASSERT_EQ(manager.documents().size(), 1);
    QPointer<ChatDocument> taken = manager.documents().first();
    PLSSSession *second = room(QStringLiteral("R2"));
    ASSERT_TRUE(second);
    second->dataReceived("USER 1 1 1 " + b1 + " n m\r\n");
    ASSERT_EQ(taken->sessionKey(), QStringLiteral("R2"));
    const auto receiverOf = [&](const char *key) { return rooms.sessionInfo(QLatin1String(key))->receiver(); };
    EXPECT_EQ(receiverOf("R1"), nullptr);

    first->dataReceived("MESG 0 " + b1 + " MSG private\r\n");
    QPointer<ChatDocument> own = manager.chatDocumentForSessionKey(QStringLiteral("R1"));
    ASSERT_TRUE(own);
    EXPECT_NE(own.data(), taken.data());
    EXPECT_TRUE(own->getChatText().contains(QLatin1String("private")));
    EXPECT_FALSE(taken->getChatText().contains(QLatin1String("private")));
    EXPECT_EQ(receiverOf("R1"), static_cast<PLChatMessageProtocol *>(own.data()));

    delete taken.data();
    EXPECT_EQ(receiverOf("R2"), nullptr);
    EXPECT_EQ(receiverOf("R1"), static_cast<PLChatMessageProtocol *>(own.data()));
    first->dataReceived("MESG 0 " + b1 + " MSG stillhere\r\n");
    EXPECT_TRUE(own->getChatText().contains(QLatin1String("stillhere")));

    // Its own window gone too, the room's next line opens another.
    delete own.data();
    EXPECT_EQ(receiverOf("R1"), nullptr);
    first->dataReceived("MESG 0 " + b1 + " MSG anyone\r\n");
    ChatDocument *again = manager.chatDocumentForSessionKey(QStringLiteral("R1"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->getChatText().contains(QLatin1String("anyone")));
}

TEST_F(ChatManagerTest, AConversationRequestFromAnotherProcessOpensOnlyABuddysChat)
{
    world.buddy("b1");
    QStringList panels;
    manager.setInvitePanel([&](QWidget *, const QStringList &, std::function<void(QStringList)> done) {
        panels << QStringLiteral("panel");
        done({id("b1")});
    });
    manager.conversationWindowRequested(QStringLiteral("stranger@parley.test"));
    manager.conversationWindowRequested(QStringLiteral("../../etc"));
    EXPECT_TRUE(manager.documents().isEmpty());
    EXPECT_TRUE(panels.isEmpty());
    manager.conversationWindowRequested(id("b1"));
    EXPECT_EQ(manager.documents().size(), 1);
    manager.closeAllChatDocuments();
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager.documents().isEmpty());
    manager.conversationWindowRequested(QString());
    EXPECT_EQ(panels, QStringList{QStringLiteral("panel")});
    EXPECT_EQ(manager.documents().size(), 1) << "the chosen buddies open a chat";
}

TEST_F(ChatManagerTest, UnreadWindowsComeForwardOnceAndResetForgetsWithoutClosing)
{
    world.buddy("b1");
    ChatDocument *window = manager.openChatRoom({id("b1")});
    ASSERT_TRUE(window);
    window->hide();
    manager.addNewMessageChat(window);
    manager.addNewMessageChat(window);
    manager.activeNewMessageChatRoom();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isExistNewMessage());
    manager.reset();
    EXPECT_TRUE(manager.documents().isEmpty());
    EXPECT_TRUE(window->isVisible());
    delete window;
}

// A lost line with two chats open: the one whose input holds text stays,
// its room left, for the account signed in; the empty one closes as
// before, and with no account to keep it for, every one does. The kept
// window stays through the sign-out's forgetting and the closing of the
// other windows, is no chat of another account, and is this account's
// again once it signs in: then Send asks a new room for the same window.
TEST_F(ChatManagerTest, AChatWithTypedTextStaysThroughALostLineForItsAccountAndAnEmptyOneCloses)
{
    world.buddy("b1");
    world.buddy("b2");
    QPointer<ChatDocument> typed = manager.openChatRoom({id("b1")});
    QPointer<ChatDocument> empty = manager.openChatRoom({id("b2")});
    ASSERT_TRUE(typed && empty);
    QTest::keyClicks(typed->input(), QStringLiteral("draft"));
    PLSSSession *gone = room(QStringLiteral("R1"));
    ASSERT_TRUE(gone);
    manager.chatSessionCreated({{QStringLiteral("sessionUUID"), QStringLiteral("uuid-1")},
                                {QStringLiteral("sessionKey"), QStringLiteral("R1")}});
    ASSERT_EQ(typed->sessionKey(), QStringLiteral("R1"));

    manager.closeAllChatDocumentsAtLostLine(QStringLiteral("me@parley.test"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(empty.isNull()) << "an empty chat closes as before";
    ASSERT_TRUE(typed);
    EXPECT_TRUE(typed->isVisible());
    EXPECT_EQ(typed->input()->toPlainText(), QStringLiteral("draft"));
    EXPECT_TRUE(typed->conversation().isSendingHeld());
    EXPECT_FALSE(rooms.sessionInfo(QStringLiteral("R1"))) << "its room is left";
    EXPECT_TRUE(manager.isKeptOpen(typed));
    EXPECT_FALSE(typed->inviteAction()->isEnabled());
    EXPECT_FALSE(typed->banner()->isHidden());
    // Signed out, the buddy list is forgotten: the header names the partner by ID.
    PLBuddyManager::sharedManager().reset();
    center.post(QLatin1String(n::kBuddyManagerBuddyUpdated), nullptr, {});
    EXPECT_EQ(typed->header()->emoticonString(), id("b1"));
    world.buddy("b1");

    // Through the sign-out: the manager still knows it, the other windows'
    // closing leaves it, and Return sends nothing.
    manager.reset();
    manager.closeAllChatDocumentsWithoutAsking();
    manager.closeAllChatDocumentsAtLostLine(QStringLiteral("me@parley.test"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(typed);
    EXPECT_EQ(manager.documents(), QList<ChatDocument *>{typed.data()});
    QTest::keyClick(typed->input(), Qt::Key_Return);
    EXPECT_EQ(typed->input()->toPlainText(), QStringLiteral("draft"));
    EXPECT_EQ(asked.size(), 2);
    // No chat of another account: the buddy list's Chat opens its own.
    EXPECT_FALSE(manager.chatDocumentForBuddyIDs({id("b1")}));
    manager.accountSignedIn(QStringLiteral("other@parley.test"));
    EXPECT_TRUE(typed->conversation().isSendingHeld());

    manager.accountSignedIn(QStringLiteral("me@parley.test"));
    EXPECT_FALSE(manager.isKeptOpen(typed));
    EXPECT_EQ(manager.chatDocumentForBuddyIDs({id("b1")}), typed.data());
    QTest::keyClick(typed->input(), Qt::Key_Return);
    EXPECT_EQ(asked.last(), id("b1"));
    EXPECT_EQ(typed->sessionKey(), QStringLiteral("uuid-3"));
    EXPECT_TRUE(typed->input()->toPlainText().isEmpty());
    EXPECT_EQ(manager.documents(), QList<ChatDocument *>{typed.data()});

    // With no account to keep it for, a typed chat closes too.
    QTest::keyClicks(typed->input(), QStringLiteral("more"));
    manager.closeAllChatDocumentsAtLostLine(QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(typed.isNull());
}

// At a lost line a chat stays, as one with typed text does, when its room
// could not deliver lines the user said: they still wait in it for a member
// who never came, or it handed them back as it ended before (the server
// closed it). It shows them as not delivered and says the chat ended. A
// chat with neither closes. With no account to keep it for, it closes and
// its lines are told in the alert of the chats whose window is gone.
TEST_F(ChatManagerTest, AChatWhoseRoomCouldNotDeliverItsLinesStaysThroughALostLine)
{
    enum class Lines { None, Waiting, HandedBack };
    struct Case {
        const char *what;
        const char *buddy;
        bool typed;
        Lines lines;
        bool account;
        bool kept;
    } cases[] = {
        {"nothing typed, nothing undelivered", "b1", false, Lines::None, true, false},
        {"text typed", "b2", true, Lines::None, true, true},
        {"lines waiting in the room", "b3", false, Lines::Waiting, true, true},
        {"lines handed back as the server closed the room", "b4", false, Lines::HandedBack, true, true},
        {"lines waiting, no account to keep the chat for", "b5", false, Lines::Waiting, false, false},
    };
    parley::test::ScriptedAlerts alerts;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        world.buddy(tc.buddy);
        QPointer<ChatDocument> window = manager.openChatRoom({id(tc.buddy)});
        ASSERT_TRUE(window);
        const QString key = QStringLiteral("R-") + QLatin1String(tc.buddy);
        PLSSSession *session = room(key);
        ASSERT_TRUE(session);
        manager.chatSessionCreated({{QStringLiteral("sessionUUID"), window->sessionKey()},
                                    {QStringLiteral("sessionKey"), key}});
        manager.chatSessionActivated({{QStringLiteral("activateType"), QStringLiteral("creation")},
                                      {QStringLiteral("sessionKey"), key}});
        if (tc.lines != Lines::None) {
            QTest::keyClicks(window->input(), QStringLiteral("hello there"));
            QTest::keyClick(window->input(), Qt::Key_Return);
            ASSERT_EQ(session->messageQueue().size(), 1) << "the line did not wait for the buddy";
        }
        if (tc.lines == Lines::HandedBack) {
            session->goDSEL();
            ASSERT_FALSE(rooms.sessionInfo(key));
        }
        if (tc.typed)
            QTest::keyClicks(window->input(), QStringLiteral("draft"));
        alerts.shown.clear();

        manager.closeAllChatDocumentsAtLostLine(tc.account ? QStringLiteral("me@parley.test") : QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(rooms.sessionInfo(key)) << "its room is left";
        if (!tc.kept) {
            EXPECT_TRUE(window.isNull());
            if (tc.lines == Lines::Waiting) {
                ASSERT_TRUE(waitUntil([&] { return !alerts.shown.empty(); }));
                EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("ChatLinesNotKnownToHaveArrived")});
                EXPECT_TRUE(alerts.shown.front().message.endsWith(id(tc.buddy) + QStringLiteral("\n· 1 line not delivered")))
                    << alerts.shown.front().message.toStdString();
            }
            continue;
        }
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->conversation().isSendingHeld());
        EXPECT_TRUE(manager.isKeptOpen(window));
        const QString shown = window->transcript()->toPlainText();
        EXPECT_TRUE(shown.contains(ChatText::localized("ChatEndedAtLostLine")));
        EXPECT_EQ(shown.contains(QStringLiteral("Not delivered: hello there")), tc.lines != Lines::None);
        EXPECT_EQ(window->input()->toPlainText(), tc.typed ? QStringLiteral("draft") : QString());
        // The banner says what is kept: the text, or the lines shown.
        EXPECT_EQ(window->banner()->emoticonString(),
                  ChatText::localized(tc.typed ? "ChatHeldAtLostLine" : "ChatHeldAtLostLineNotDelivered",
                                      {QStringLiteral("me@parley.test")}));
        parley::test::runPostedEvents();
        EXPECT_TRUE(alerts.shown.empty()) << "what the window shows is told again";
    }
}

// The header shows the selected buddy's presence only where the program
// knows it: the list of the account signed in. A chat kept through a lost
// line shows none while signed out, or while another account whose list
// lacks the buddy is signed in; its own account back, the buddy's presence
// shows again.
TEST_F(ChatManagerTest, AKeptChatShowsNoPresenceTheProgramCannotKnow)
{
    QPointer<ChatDocument> window = liveChat("b1");
    ASSERT_TRUE(window);
    const QString me = QStringLiteral("me@parley.test");
    const QString other = QStringLiteral("other@parley.test");
    const auto withStatus = [](const QString &who, int status) {
        return who + QStringLiteral(" (") + BuddyString::buddyStatusStringWithStatus(status) + QLatin1Char(')');
    };
    struct Step {
        const char *what;
        std::function<void()> act;
        bool presence;
        QString toolTip;
    } steps[] = {
        {"in the room, signed in", [] {}, true, withStatus(QStringLiteral("Name b1"), 1)},
        {"kept through a lost line",
         [&] {
             QTest::keyClicks(window->input(), QStringLiteral("draft"));
             manager.closeAllChatDocumentsAtLostLine(me);
         },
         false, QStringLiteral("Name b1")},
        {"signed out",
         [&] {
             world.signInAs(QString());
             PLBuddyManager::sharedManager().reset();
             manager.reset();
         },
         false, id("b1")},
        {"signed in as another account without b1",
         [&] {
             world.signInAs(other);
             world.buddy("c1");
             manager.accountSignedIn(other);
         },
         false, id("b1")},
        {"signed in as its own account again, b1 away",
         [&] {
             PLBuddyManager::sharedManager().reset();
             world.signInAs(me);
             world.buddy("b1", 2);
             manager.accountSignedIn(me);
         },
         true, withStatus(QStringLiteral("Name b1"), 2)},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(window);
        EXPECT_EQ(!window->headerStatus()->pixmap().isNull(), step.presence);
        EXPECT_EQ(window->header()->toolTip(), step.toolTip);
    }
    delete window.data();
}

// A chat kept as the computer goes to sleep says that the computer slept,
// in its transcript and its banner; one kept at a lost line says that the
// line was lost.
TEST_F(ChatManagerTest, AChatKeptThroughASleepSaysTheComputerSlept)
{
    parley::test::ScriptedAlerts alerts;
    QPointer<ChatDocument> asleep = keptChat("b1", true);
    QPointer<ChatDocument> lost = keptChat("b2");
    struct Case {
        const char *what;
        QPointer<ChatDocument> window;
        const char *ended;
        const char *notEnded;
        const char *banner;
    } cases[] = {
        {"kept asleep", asleep, "ChatEndedAtSleep", "ChatEndedAtLostLine", "ChatHeldAtSleep"},
        {"kept at a lost line", lost, "ChatEndedAtLostLine", "ChatEndedAtSleep", "ChatHeldAtLostLine"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        ASSERT_TRUE(tc.window);
        const QString shown = tc.window->transcript()->toPlainText();
        EXPECT_TRUE(shown.contains(ChatText::localized(tc.ended))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(ChatText::localized(tc.notEnded))) << shown.toStdString();
        EXPECT_EQ(tc.window->banner()->emoticonString(),
                  ChatText::localized(tc.banner, {QStringLiteral("me@parley.test")}));
    }
    delete asleep.data();
    delete lost.data();
}

// The rooms whose window is gone tell what they could not deliver: what
// waited for a member as the room was left, and later the count of the
// lines not known to have arrived. What is told in one turn makes one
// alert, a chat a line naming its partners, its counts added up. A room
// whose window is still open tells it in the window instead.
TEST_F(ChatManagerTest, LinesOfRoomsWhoseWindowIsGoneAreToldInOneAlert)
{
    world.buddy("b4");
    QPointer<ChatDocument> open = manager.openChatRoom({id("b4")});
    ASSERT_TRUE(open);
    manager.chatSessionCreated({{QStringLiteral("sessionUUID"), open->sessionKey()},
                                {QStringLiteral("sessionKey"), QStringLiteral("R4")}});
    parley::test::ScriptedAlerts alerts;
    const auto post = [&](const char *name, const QVariantMap &info) {
        center.post(QLatin1String(name), &rooms, info);
    };
    const QVariantMap waited{{QStringLiteral("message"), QStringLiteral("F\t0\t\tare you there")},
                             {QStringLiteral("absence"), false}};
    post(n::kChatSessionUndelivered, {{QStringLiteral("sessionKey"), QStringLiteral("R1")},
                                      {QStringLiteral("messages"), QVariantList{waited, waited}},
                                      {QStringLiteral("buddyIDs"), QStringList{id("b1")}}});
    post(n::kChatSessionLinesMayNotHaveArrived, {{QStringLiteral("sessionKey"), QStringLiteral("R2")},
                                                 {QStringLiteral("count"), 3},
                                                 {QStringLiteral("buddyIDs"), QStringList{id("b2"), id("b3")}}});
    post(n::kChatSessionLinesMayNotHaveArrived, {{QStringLiteral("sessionKey"), QStringLiteral("R1")},
                                                 {QStringLiteral("count"), 1},
                                                 {QStringLiteral("buddyIDs"), QStringList{id("b1")}}});
    post(n::kChatSessionLinesMayNotHaveArrived,
         {{QStringLiteral("sessionKey"), QStringLiteral("R4")}, {QStringLiteral("count"), 2}});
    EXPECT_TRUE(alerts.shown.empty()) << "told before the rooms ending together had told theirs";
    EXPECT_TRUE(open->transcript()->toPlainText().contains(ChatText::localized("ChatLinesMayNotHaveArrived", {"2"})));

    parley::test::runPostedEvents();
    ASSERT_EQ(alerts.keys(), QStringList{QStringLiteral("ChatLinesNotKnownToHaveArrived")});
    EXPECT_EQ(alerts.shown.front().message,
              QStringLiteral("These chats ended before everything you typed in them had reached the others:\n\n"
                             "b1@parley.test\n· 2 lines not delivered\n· 1 line may not have arrived\n"
                             "b2@parley.test, b3@parley.test\n· 3 lines may not have arrived"));
    // Told, nothing of them stays gathered: a later room's alert names it alone.
    post(n::kChatSessionLinesMayNotHaveArrived, {{QStringLiteral("sessionKey"), QStringLiteral("R9")},
                                                 {QStringLiteral("count"), 1},
                                                 {QStringLiteral("buddyIDs"), QStringList{id("b9")}}});
    parley::test::runPostedEvents();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown.back().message,
              QStringLiteral("A chat ended before everything you typed in it had reached the others:\n\n"
                             "b9@parley.test\n· 1 line may not have arrived"));
    delete open;
}

// A sign-out leaves the rooms, which hand what waited in them to their
// windows, and closes the windows in the same turn: what a window had no
// turn to show is told in the alert, its partners named by the window. A
// window that showed them for a turn has told them; its closing adds
// nothing. At a quit nothing is alerted: the log names each room.
TEST_F(ChatManagerTest, LinesAWindowHadNoTurnToShowAreToldAndAtAQuitLogged)
{
    struct QuittingHost final : parley::shell::MessengerHost {
        PLParleySession *session() override { return nullptr; }
        parley::shell::MainWindow *window() override { return nullptr; }
        bool isBuddyDataReceived() override { return true; }
        void buddyDataReceived() override {}
        bool isQuitting() override { return quitting; }
        bool quitting = false;
    } host;
    manager.setMessengerHost(&host);
    parley::test::ScriptedAlerts alerts;
    // A window with a line waiting in its room.
    const auto windowWithALineWaiting = [&](const char *buddy) -> QPointer<ChatDocument> {
        world.buddy(buddy);
        QPointer<ChatDocument> window = manager.openChatRoom({id(buddy)});
        const QString key = QStringLiteral("R-") + QLatin1String(buddy);
        PLSSSession *session = window ? room(key) : nullptr;
        if (!session)
            return nullptr;
        manager.chatSessionCreated({{QStringLiteral("sessionUUID"), window->sessionKey()},
                                    {QStringLiteral("sessionKey"), key}});
        manager.chatSessionActivated({{QStringLiteral("activateType"), QStringLiteral("creation")},
                                      {QStringLiteral("sessionKey"), key}});
        QTest::keyClicks(window->input(), QStringLiteral("hello there"));
        QTest::keyClick(window->input(), Qt::Key_Return);
        return session->messageQueue().size() == 1 ? window : nullptr;
    };

    QPointer<ChatDocument> shownFirst = windowWithALineWaiting("b1");
    ASSERT_TRUE(shownFirst);
    rooms.sessionInfo(QStringLiteral("R-b1"))->session()->goDSEL();
    parley::test::runPostedEvents();
    QPointer<ChatDocument> signedOut = windowWithALineWaiting("b2");
    ASSERT_TRUE(signedOut);
    rooms.leaveRooms();
    manager.closeAllChatDocumentsWithoutAsking();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(shownFirst.isNull() && signedOut.isNull());
    ASSERT_TRUE(waitUntil([&] { return !alerts.shown.empty(); }));
    parley::test::runPostedEvents();
    ASSERT_EQ(alerts.keys(), QStringList{QStringLiteral("ChatLinesNotKnownToHaveArrived")});
    EXPECT_EQ(alerts.shown.front().message,
              QStringLiteral("A chat ended before everything you typed in it had reached the others:\n\n"
                             "b2@parley.test\n· 1 line not delivered"));

    // Quitting: the windows are gone already.
    alerts.shown.clear();
    host.quitting = true;
    const parley::test::LogCapture log;
    QPointer<ChatDocument> quitting = windowWithALineWaiting("b3");
    ASSERT_TRUE(quitting);
    rooms.leaveRooms();
    center.post(QLatin1String(n::kChatSessionLinesMayNotHaveArrived), &rooms,
                {{QStringLiteral("sessionKey"), QStringLiteral("R9")}, {QStringLiteral("count"), 2}});
    parley::test::runPostedEvents();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(log.captured().filter(QStringLiteral("chat R")),
              (QStringList{QStringLiteral("chat R-b3 with b3@parley.test: 1 line was not delivered"),
                           QStringLiteral("chat R9: 2 lines may not have arrived")}));
    manager.setMessengerHost(nullptr);
    delete quitting;
}

} // namespace
} // namespace chat::test
