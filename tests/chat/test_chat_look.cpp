// How the chat window looks and calls for attention: its palette buttons are
// our images, the absence banner and the members menu draw emoticons, a new
// chat colour recolours what is typed, and a line the user has not seen runs
// the dock manager's attention loop.

#include "ChatTestSupport.h"

#include "FakeServer.h"

#include "Chat/ChatDocument.h"
#include "Chat/ChatManager.h"
#include "Chat/ChatMemberMenuItem.h"
#include "Chat/ChatText.h"
#include "ChatManagement/PLChatSessionInfo.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Conversation/KCWebView.h"
#include "EmoticonManager.h"
#include "ImageRegistry.h"
#include "KCEmoticonView.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ScriptedAlerts.h"
#include "Sessions/PLSSSession.h"
#include "Shell/Windows/DockManager.h"
#include "Shell/Windows/ShellWindows.h"
#include "TestSupport.h"
#include "Utils/ParleyStringAdditions.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

namespace chat::test {
namespace {

using parley::test::waitUntil;

class ChatLookTest : public ::testing::Test
{
protected:
    ChatLookTest()
    {
        rooms.setIdentityProvider([] { return PLChatIdentity{QStringLiteral("me@parley.test"), {}}; });
        rooms.setChatWindows(&manager.coreInterface());
    }
    ~ChatLookTest() override { rooms.setChatWindows(nullptr); }

    static ChatManager::Account account()
    {
        ChatManager::Account calls;
        calls.createRoom = [](const QStringList &, QString *uuid) {
            *uuid = QStringLiteral("uuid-1");
            return true;
        };
        return calls;
    }
    // A window on invited room "R1" that these members joined.
    ChatDocument *windowInRoom(const QList<const char *> &members)
    {
        rooms.invitedToChat({{QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("key"), QStringLiteral("R1")},
                             {QStringLiteral("port"), capture.port()}});
        PLChatSessionInfo *info = rooms.sessionInfo(QStringLiteral("R1"));
        if (!info || !waitUntil([&] { return info->session() && info->session()->isConnected(); }))
            return nullptr;
        QByteArray lines;
        for (const char *member : members)
            lines += "JOIN 0 " + id(member).toUtf8() + " n m\r\n";
        lines += "MESG 0 " + id(members.first()).toUtf8() + " MSG Gulim%09255%09%09first%20line\r\n";
        info->session()->dataReceived(lines);
        return manager.documents().value(0);
    }
    // A window shown on a room of buddies b1 and b2 (its members menu set).
    ChatDocument *shownWindowOfTwo()
    {
        world.buddy("b1");
        world.buddy("b2");
        ChatDocument *window = windowInRoom({"b1", "b2"});
        if (!window)
            return nullptr;
        window->show();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }
    // A token of the shared catalogue that has an image.
    static QString emoticonToken()
    {
        const EmoticonManager &emoticons = EmoticonManager::sharedManager();
        for (const QString &token : emoticons.emoticonArray()) {
            if (!emoticons.emoticonImageSize(token).isEmpty())
                return token;
        }
        return {};
    }
    static int images(const KCEmoticonView *view)
    {
        int count = 0;
        for (const KCEmoticonLayoutItem &item : view->layoutInRect(QRectF(0, 0, 600, 200)).items)
            count += item.kind == KCEmoticonLayoutItem::Kind::Image;
        return count;
    }

    ChatWorld world;
    parley::test::ScriptedAlerts alerts;
    parley::test::FakeServer capture;
    NotificationCenter center;
    PLChatSessionManager rooms{center};
    parley::shell::ShellWindows shellWindows;
    ChatManager manager{shellWindows, rooms, center, account()};
};

struct RecordingDock final : parley::shell::DockManager {
    QMenu *dockMenu() override { return nullptr; }
    void dockIconUpdate() override { ++updates; }
    void dockIconBounce() override { ++bounces; }
    int updates = 0;
    int bounces = 0;
};

} // namespace

TEST_F(ChatLookTest, ThePaletteButtonsShowOurImages)
{
    world.buddy("b1");
    ChatDocument *window = manager.openChatRoom({id("b1")});
    ASSERT_TRUE(window);
    const struct {
        const char *tip;
        const char *image;
    } buttons[] = {{"ToolTipEmoticon", "ChatEmoticonButton"},
                   {"ToolTipAnimicon", "ChatAnimiconButton"},
                   {"ToolTipFont", "ChatFontButton"}};
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.tip);
        QToolButton *found = nullptr;
        for (QToolButton *button : window->findChildren<QToolButton *>()) {
            if (button->toolTip() == KCLocalizedString(QLatin1String(b.tip)))
                found = button;
        }
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->text().isEmpty()) << found->text().toStdString();
        EXPECT_EQ(found->icon().pixmap(found->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32),
                  ImageRegistry::image(QLatin1String(b.image)).convertToFormat(QImage::Format_ARGB32));
    }
}

// A line for a window the user is not looking at asks for attention through
// the dock manager, whose loop repeats until the line is read; without the
// setting only the badge is redrawn.
TEST_F(ChatLookTest, AnUnseenLineStartsTheDocksAttentionLoop)
{
    RecordingDock dock;
    shellWindows.setDockManager(&dock);
    world.buddy("b1");
    world.setPreference("showMessage", false);
    for (const bool bounce : {true, false}) {
        SCOPED_TRACE(bounce);
        world.setPreference("showBounce", bounce);
        dock.bounces = dock.updates = 0;
        ChatDocument *window = manager.openChatRoom({id("b1")});
        ASSERT_TRUE(window);
        window->hide();
        window->messageReceived({{QStringLiteral("velaID"), id("b1")},
                                 {QStringLiteral("message"), QStringLiteral("Gulim\t0\t\thello")}});
        EXPECT_EQ(dock.bounces, bounce ? 1 : 0);
        EXPECT_GE(dock.updates, bounce ? 0 : 1);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    shellWindows.setDockManager(nullptr);
}

TEST_F(ChatLookTest, ANewChatColourRecoloursWhatIsTypedWithoutATypingNotice)
{
    world.buddy("b1");
    ChatDocument *window = manager.openChatRoom({id("b1")});
    ASSERT_TRUE(window);
    ChatManager::setFontColor(QColor(Qt::blue));
    QTest::keyClicks(window->input(), QStringLiteral("typed before"));
    int changes = 0;
    QObject::connect(window->input(), &QTextEdit::textChanged, [&changes] { ++changes; });
    ChatManager::setFontColor(QColor(Qt::red));
    center.post(QLatin1String(notifications::kChatManagerColorChanged), nullptr, {});
    QTest::keyClicks(window->input(), QStringLiteral(" after"));
    const int typedAfter = 6;
    EXPECT_EQ(changes, typedAfter) << "the recolouring itself is no change of text";
    int characters = 0;
    for (QTextBlock block = window->input()->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            characters += it.fragment().length();
            EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(Qt::red))
                << it.fragment().text().toStdString();
        }
    EXPECT_EQ(characters, QStringLiteral("typed before after").size());
    ChatManager::setFontColor(QColor(Qt::black));
}

TEST_F(ChatLookTest, TheBannerAndTheMembersMenuDrawEmoticons)
{
    const QString token = emoticonToken();
    ASSERT_FALSE(token.isEmpty());
    PLBuddyPtr b1 = world.buddy("b1");
    b1->setName(QStringLiteral("Ann ") + token);
    world.buddy("b2")->setName(QStringLiteral("Ben ") + token);
    ChatDocument *window = windowInRoom({"b1", "b2"});
    ASSERT_TRUE(window);
    window->show();

    // The members menu: one emoticon label per member, its title kept for readers.
    QMenu *menu = window->membersMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    for (QAction *action : menu->actions()) {
        auto *item = qobject_cast<QWidgetAction *>(action);
        ASSERT_TRUE(item);
        QWidget *row = item->requestWidget(menu);
        ASSERT_TRUE(row);
        auto *label = row->findChild<KCEmoticonView *>();
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->emoticonString().endsWith(token));
        EXPECT_EQ(images(label), 1);
        EXPECT_EQ(label->textFont().pointSizeF(), 12);
        EXPECT_EQ(action->text(), label->emoticonString());
        item->releaseWidget(row);
    }
    // Choosing a member selects it.
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(waitUntil([&] { return window->conversation().selectedBuddyID() == id("b2"); }, 2000));

    // The banner of the member who is away: with the emoticon drawn, and as
    // tall as its lines.
    b1->setStatus(3);
    center.post(QLatin1String(notifications::kBuddyManagerBuddyUpdated), nullptr, {});
    KCEmoticonView *banner = window->banner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->emoticonString().contains(token));
    EXPECT_GE(images(banner), 1);
    QCoreApplication::processEvents();
    EXPECT_GE(banner->height(), banner->heightForWidth(banner->width()) - 1);
}

// The members menu answers the mouse as the desktop delivers it (to the
// menu's window), also when the members change while it is open (a buddy's
// update, the window becoming key again): the row under the mouse lights up
// and a click chooses it.
TEST_F(ChatLookTest, TheMembersMenuLightsTheRowUnderTheMouseAndAClickChoosesIt)
{
    ChatDocument *window = shownWindowOfTwo();
    ASSERT_TRUE(window);
    QPointer<QMenu> menu = window->membersMenu();
    ASSERT_TRUE(menu);
    menu->popup(window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    center.post(QLatin1String(notifications::kBuddyManagerBuddyUpdated), nullptr, {});
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu && menu->isVisible()) << "the open menu stays while the members are refreshed";
    QWidget *row = nullptr;
    const QPoint at = menu->actionGeometry(menu->actions().at(1)).center();
    for (QWidget *child : menu->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->geometry().contains(at))
            row = child;
    ASSERT_TRUE(row);
    const QImage unlit = row->grab().toImage();
    QTest::mouseMove(menu->windowHandle(), at);
    QCoreApplication::processEvents();
    EXPECT_NE(row->grab().toImage(), unlit) << "the row under the mouse lights up";
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(waitUntil([&] { return window->conversation().selectedBuddyID() == id("b2"); }, 2000));
    EXPECT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }, 2000));
    // Chosen, the members are shown again, each once.
    ASSERT_TRUE(window->membersMenu());
    EXPECT_EQ(window->membersMenu()->actions().size(), 2);
}

// The header, its tooltips and the members menu set each of a buddy's texts
// apart, as the buddy list's rows do: an override in the name turned the
// nickname, the brackets and the words after it around.
TEST_F(ChatLookTest, TheHeaderAndTheMembersMenuSetEachOfABuddysTextsApart)
{
    UserDefaults::standardUserDefaults().setObject(QLatin1String(BuddyString::kShowAsNameNickName),
                                                   QLatin1String(BuddyString::kBuddyStringTypeKey));
    PLBuddyPtr evil = world.buddy("b1");
    evil->setName(QStringLiteral("\u202Eevil"));
    evil->setOrchardCMN(QStringLiteral("100042"));
    world.buddy("b2");
    ChatDocument *window = windowInRoom({"b1", "b2"});
    ASSERT_TRUE(window);
    window->show();
    window->conversation().selectBuddy(id("b1"));
    const QString name = QStringLiteral("\u2068\u202Eevil\u2069");
    const QString shown = name + QStringLiteral(" (Nick b1)");
    EXPECT_EQ(window->header()->toolTip(),
              shown + QStringLiteral(" (") + BuddyString::buddyStatusStringWithStatus(1) + QLatin1Char(')'));
    EXPECT_EQ(window->orchardButton()->toolTip(), QStringLiteral("Visit ") + name + QStringLiteral("'s MiniNook"));
    ASSERT_TRUE(window->membersMenu());
    QStringList titles;
    for (QAction *action : window->membersMenu()->actions())
        if (auto *item = qobject_cast<ChatMemberMenuItem *>(action))
            titles << item->displayString();
    EXPECT_TRUE(titles.contains(shown)) << titles.join(QLatin1Char('|')).toStdString();
    // And the line over the input while the buddy is away.
    evil->setStatus(0);
    center.post(QLatin1String(notifications::kBuddyManagerBuddyUpdated), nullptr, {});
    ASSERT_TRUE(window->banner()->isVisible());
    EXPECT_TRUE(window->banner()->emoticonString().startsWith(shown + QLatin1Char(' ')))
        << window->banner()->emoticonString().toStdString();
}

// The members button is the count and the arrow after it ("외 1명 ▾"): a
// click on either opens the menu. A click on the count did nothing.
TEST_F(ChatLookTest, AClickOnTheMembersCountOrItsArrowOpensTheMenu)
{
    ChatDocument *window = shownWindowOfTwo();
    ASSERT_TRUE(window);
    QMenu *menu = window->membersMenu();
    ASSERT_TRUE(menu);
    QLabel *count = nullptr;
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == ChatText::localized("RemainBuddies", {QStringLiteral("1")}))
            count = label;
    ASSERT_TRUE(count);
    auto *arrow = qobject_cast<QToolButton *>(menu->parentWidget());
    ASSERT_TRUE(arrow && arrow->isVisible());
    // Each opening is counted and the menu closed again (it runs its own loop).
    int opened = 0;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        ++opened;
        QTimer::singleShot(0, menu, &QMenu::close);
    });
    for (QWidget *part : {static_cast<QWidget *>(count), static_cast<QWidget *>(arrow)}) {
        SCOPED_TRACE(part->metaObject()->className());
        const int before = opened;
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, part->mapTo(window, part->rect().center()));
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, before + 1);
        EXPECT_FALSE(menu->isVisible());
    }
}

} // namespace chat::test

namespace chat::test {
namespace {

// The x at which a paragraph's character is drawn (its edge before it).
qreal drawnX(const QTextBlock &block, qsizetype at)
{
    return block.layout()->lineForTextPosition(int(at)).cursorToX(int(at));
}

} // namespace

// What a buddy sends shows as sent, inside its own line: a name's override
// and paragraph mark reorder and split nothing around it, entities stay as
// typed, a forged link shows the address it opens, and a white colour is
// still read on the white transcript.
TEST_F(ChatLookTest, APeersNameAndLinesShowAsTheyWereSentAndNoMore)
{
    world.buddy("b1")->setName(QStringLiteral("\u202Eevil\u2029x"));
    ChatDocument *window = windowInRoom({"b1"});
    ASSERT_TRUE(window);
    window->show();
    const QString line = QStringLiteral("&#65; &copy; <link href=\"https://phish.example/login\">https://bank.example</link>");
    rooms.sessionInfo(QStringLiteral("R1"))
        ->session()
        ->dataReceived("MESG 0 " + id("b1").toUtf8() + " MSG Gulim%0916777215%09%09"
                       + parley::stringByParleyEncoding(line).toUtf8() + "\r\n");
    QCoreApplication::processEvents();

    const QTextDocument *document = window->transcript()->document();
    QTextBlock name;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        EXPECT_FALSE(block.text().startsWith(QLatin1Char('x'))) << "the name's paragraph mark made a paragraph";
        if (!name.isValid() && block.text().contains(QLatin1String("evil")))
            name = block;
    }
    ASSERT_TRUE(name.isValid());
    // The sentence's own end, ":", is drawn after the whole name.
    const QString text = name.text();
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    ASSERT_GT(colon, 0) << text.toStdString();
    for (qsizetype i = 0; i < colon; ++i)
        EXPECT_LE(drawnX(name, i), drawnX(name, colon) + 0.5) << i;

    const QTextBlock last = document->lastBlock();
    EXPECT_TRUE(last.text().startsWith(QLatin1String("&#65; &copy; "))) << last.text().toStdString();
    EXPECT_TRUE(last.text().contains(QLatin1String("(https://phish.example/login)"))) << last.text().toStdString();
    int texts = 0;
    for (auto it = last.begin(); !it.atEnd(); ++it) {
        if (!it.fragment().charFormat().anchorHref().isEmpty())
            continue; // links take the palette's link colour
        ++texts;
        SCOPED_TRACE(it.fragment().text().toStdString());
        EXPECT_LT(it.fragment().charFormat().foreground().color().lightness(), 128);
    }
    EXPECT_GE(texts, 1);
}

} // namespace chat::test
