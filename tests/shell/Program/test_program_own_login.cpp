// The program as main() assembles it (ParleyProgram) in a room that one of
// its users is in with two logins, against the local service: alice is
// signed in here and in parley-headless (her other login), bob and carol are
// parley-headless too. Alice's own ID is no partner of hers, whichever way her
// other login comes in (listed as she enters, or joining after): not in the
// window's title, its Window-menu entry, the count beside its header, the
// saved log, nor in the members a window must have to take a room over. In
// carol's client, alice's two logins are one member, counted once and gone
// only when both have left, without a guard line in the log.
#include "EndToEndSupport.h"
#include "ChatWindowWait.h"

#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "Conversation/KCWebView.h"
#include "KCEmoticonView.h"
#include "NotificationNames.h"
#include "Shell/Notices/ToasterWindowController.h"
#include "Shell/Notices/ToasterWindowManager.h"
#include "SwitchboardServer.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "WebServer.h"

#include "../../facade/HeadlessPeer.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

// What a room of bob and carol is called, and what is counted beside bob
// (the selected partner) in its header: the one other partner.
const QString kBobAndCarolTitle = QStringLiteral("Bobby, Carol Park님과의 대화");
const QString kOneMore = QStringLiteral("외 1명");

class ProgramOwnLogin : public ShellEndToEnd
{
protected:
    void TearDown() override
    {
        mAliceElsewhere.reset();
        mCarol.reset();
        mBob.reset();
        ShellEndToEnd::TearDown();
    }
    // The service, and the program with the real message box filing alice's
    // chats (read with the sqlite3 tool), not signed in yet.
    void startProgram()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            GTEST_SKIP() << "the sqlite3 tool is not installed";
        ASSERT_TRUE(useTheRealMessageBox(mSettings->resourceFolder() + QStringLiteral("/Pigeonhole.app"),
                                         privateBusAddress()));
        startService();
        program();
    }
    static std::unique_ptr<facade::test::HeadlessPeer> peer(quint16 port, const QString &id, const QString &password,
                                                            bool keepsLog = false)
    {
        auto p = std::make_unique<facade::test::HeadlessPeer>(port, id, password, QStringList(), QStringList(),
                                                              keepsLog);
        if (!p->waitFor(notifications::kLoginCompleted))
            return nullptr;
        return p;
    }
    // Bob and carol signed in; carol's log is kept.
    void startPeers()
    {
        mBob = peer(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
        mCarol = peer(mService->dispatchPort(), kCarol, QStringLiteral("carol-pw"), true);
        ASSERT_TRUE(mBob && mCarol);
    }
    void signInAliceElsewhere()
    {
        mAliceElsewhere = peer(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"));
        ASSERT_TRUE(mAliceElsewhere);
    }
    // Alice signed in to the program, chats saved without asking, bob and
    // carol online in her list.
    void signInHere()
    {
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
        QVariantMap prefs = UserDefaults::standardUserDefaults().userDictionary(kAlice);
        prefs.insert(QStringLiteral("saveDialogIndex"), 0);
        UserDefaults::standardUserDefaults().setUserDictionary(kAlice, prefs);
        mProgram->chats().manager().setSaveInterval(50);
        ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob) && isOnline(kCarol); }, 15000));
    }
    // Bob's room: he asks for it with `members` and waits until each is in.
    QString bobsRoom(const QStringList &members)
    {
        mBob->command(QStringLiteral("chat ") + members.join(QLatin1Char(' ')));
        const auto created = mBob->waitFor(notifications::kChatSessionCreated);
        if (!created)
            return {};
        const QString key = created->value(QStringLiteral("sessionKey")).toString();
        for (const QString &member : members)
            if (!mBob->waitFor(notifications::kChatSessionUserJoin, joined(key, member)))
                return {};
        return key;
    }
    static std::function<bool(const QVariantMap &)> joined(const QString &key, const QString &who)
    {
        return [key, who](const QVariantMap &info) {
            return info.value(QStringLiteral("sessionKey")).toString() == key
                   && info.value(QStringLiteral("velaID")).toString() == who;
        };
    }
    static std::function<bool(const QVariantMap &)> said(const QString &key, const QString &text)
    {
        return [key, text](const QVariantMap &info) {
            return info.value(QStringLiteral("sessionKey")).toString() == key
                   && info.value(QStringLiteral("message")).toString().endsWith(text);
        };
    }
    // How many of the room's connections are alice's, as the switchboard has them.
    qsizetype alicesIn(const QString &key) { return mService->switchboardServer()->memberIDs(key).count(kAlice); }

    // The window, shown, names bob and carol as the partners everywhere it
    // names them, and never alice.
    void expectPartnersBobAndCarol(parley::ChatDocument *window)
    {
        window->showWindow();
        EXPECT_EQ(window->conversation().buddyIDList(), (QStringList{kBob, kCarol}));
        EXPECT_EQ(window->windowTitle(), kBobAndCarolTitle);
        QMenu *menu = current().window()->menuAt(MainWindow::WindowMenu);
        emit menu->aboutToShow();
        QStringList entries;
        for (QAction *item : menu->actions())
            entries << item->text();
        EXPECT_TRUE(entries.contains(kBobAndCarolTitle)) << entries.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(entries.join(QLatin1Char('|')).contains(kAlice)) << entries.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(window->header()->emoticonString(), QStringLiteral("Bobby"));
        EXPECT_TRUE(window->remainingMembers()->isVisible());
        EXPECT_EQ(window->remainingMembers()->text(), kOneMore);
        EXPECT_FALSE(window->conversation().chatText().contains(kAlice)) << window->conversation().chatText().toStdString();
    }
    // The window's Save Chat: the server copy and the message box's record
    // name bob and carol as the partners, and not alice.
    void expectSavedNamingBobAndCarol(parley::ChatDocument *window)
    {
        const QString store = mSettings->supportFolder() + QStringLiteral("/Message/alice@parley.test.sqlite");
        const qsizetype copies = mService->web()->savedChatLogs().size();
        // Read only once the box made it: the tool would make an empty one.
        const qsizetype filed = QFile::exists(store) ? mFiled.read(store).size() : 0;
        window->saveChatMenuAction()->trigger();
        ASSERT_TRUE(parley::test::waitUntil([&] { return mService->web()->savedChatLogs().size() > copies; }, 20000));
        const QByteArray members = buddysField(mService->web()->savedChatLogs().last());
        EXPECT_TRUE(members.contains(kBob.toUtf8()) && members.contains(kCarol.toUtf8())) << members.toStdString();
        EXPECT_FALSE(members.contains(kAlice.toUtf8())) << members.toStdString();
        ASSERT_TRUE(parley::test::waitUntil([&] { return QFile::exists(store) && mFiled.read(store).size() > filed; }, 30000))
            << "nothing filed";
        EXPECT_EQ(mFiled.read(store).last(), kBob + QLatin1Char(',') + kCarol);
    }

    std::unique_ptr<facade::test::HeadlessPeer> mBob;
    std::unique_ptr<facade::test::HeadlessPeer> mCarol;
    std::unique_ptr<facade::test::HeadlessPeer> mAliceElsewhere;
    FiledChatPartners mFiled;
};

} // namespace

// Bob asks alice and carol in, alice signed in here and elsewhere: her two
// logins enter in either order, so her program finds her other login listed
// or is told it joined; to carol alice comes twice. Her other login then
// leaves and is asked in again: it joins alice's program's room after her.
TEST_F(ProgramOwnLogin, TheUsersOtherLoginIsNoPartnerAndCountsOnceForOthers)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(startPeers());
    // Signed in elsewhere first: a second sign-in leaves the rooms open here.
    ASSERT_NO_FATAL_FAILURE(signInAliceElsewhere());
    ASSERT_NO_FATAL_FAILURE(signInHere());
    const QString key = bobsRoom({kAlice, kCarol});
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(parley::test::waitUntil([&] { return alicesIn(key) == 2; }, 10000));

    // Her other login speaks first: its line opens the window here. The
    // line comes after the joins on each member's connection: alice's
    // program and carol's client have handled them by the time it shows.
    mAliceElsewhere->command(QStringLiteral("say %1 \"who is here?\"").arg(key));
    QPointer<parley::ChatDocument> window = chatWindowShowing(*mProgram, key, QStringLiteral("who is here?"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(mCarol->waitFor(notifications::kChatSessionMessageReceived, said(key, QStringLiteral("who is here?"))));
    // Its pop-up names her as herself.
    QStringList popUps;
    for (ToasterWindowController *toaster : mProgram->controller().toasterWindowManager()->toasters())
        if (toaster->toasterType() == QLatin1String("CHAT") && toaster->popWindow() == window.data())
            popUps << toaster->headText();
    ASSERT_EQ(popUps.size(), 1);
    EXPECT_TRUE(popUps.first().startsWith(QLatin1String("Ally"))) << popUps.first().toStdString();
    mBob->command(QStringLiteral("say %1 \"we are\"").arg(key));
    ASSERT_TRUE(chatWindowShowing(*mProgram, key, QStringLiteral("we are")));
    expectPartnersBobAndCarol(window);

    // Her other login leaves, and comes back when bob asks alice in again
    // (her program is in the room still, and stays). To carol alice never
    // left; here nobody left or came. Alice's line comes after both on
    // carol's connection.
    mAliceElsewhere->command(QStringLiteral("leave %1").arg(key));
    ASSERT_TRUE(parley::test::waitUntil([&] { return alicesIn(key) == 1; }, 10000));
    mBob->command(QStringLiteral("invite %1 %2").arg(key, kAlice));
    ASSERT_TRUE(parley::test::waitUntil([&] { return alicesIn(key) == 2; }, 10000));
    QTest::keyClicks(window->input(), QStringLiteral("still here"));
    QTest::keyClick(window->input(), Qt::Key_Return);
    ASSERT_TRUE(mCarol->waitFor(notifications::kChatSessionMessageReceived, said(key, QStringLiteral("still here"))));
    ASSERT_TRUE(window);
    expectPartnersBobAndCarol(window);

    // Carol: alice never gone, nor come again, and no member line refused.
    const QList<QJsonObject> carols = mCarol->lines();
    const auto firstLine = std::find_if(carols.cbegin(), carols.cend(), [&](const QJsonObject &line) {
        return line.value(QStringLiteral("name")).toString() == QLatin1String(notifications::kChatSessionMessageReceived);
    });
    const qsizetype joinsSince = std::count_if(firstLine, carols.cend(), [&](const QJsonObject &line) {
        return line.value(QStringLiteral("name")).toString() == QLatin1String(notifications::kChatSessionUserJoin);
    });
    EXPECT_EQ(joinsSince, 0);
    EXPECT_EQ(mCarol->posted(notifications::kChatSessionUserQuit), 0);
    EXPECT_FALSE(mCarol->log().contains(QLatin1String("break : flag is false"))) << mCarol->log().toStdString();

    ASSERT_NO_FATAL_FAILURE(expectSavedNamingBobAndCarol(window));
}

// Alice's other login is in bob's room with carol before alice's program
// enters it, so that the room lists it last. A window of alice's with bob and
// carol takes the room over.
TEST_F(ProgramOwnLogin, AWindowOfThePartnersTakesOverARoomThatListsTheUsersOtherLoginLast)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(startPeers());
    ASSERT_NO_FATAL_FAILURE(signInAliceElsewhere());
    const QString key = bobsRoom({kCarol});
    ASSERT_FALSE(key.isEmpty());
    // Alice is signed in only elsewhere yet.
    mBob->command(QStringLiteral("invite %1 %2").arg(key, kAlice));
    ASSERT_TRUE(mBob->waitFor(notifications::kChatSessionUserJoin, joined(key, kAlice)));
    ASSERT_EQ(mService->switchboardServer()->memberIDs(key), (QStringList{kBob, kCarol, kAlice}));

    ASSERT_NO_FATAL_FAILURE(signInHere());
    QPointer<parley::ChatDocument> window = mProgram->chats().manager().openChatRoom({kBob, kCarol});
    ASSERT_TRUE(window);
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return window && window->conversation().buddyIDList() == QStringList{kBob, kCarol}; }, 10000));
    const QString ownRoom = window->sessionKey();

    mBob->command(QStringLiteral("invite %1 %2").arg(key, kAlice));
    ASSERT_TRUE(parley::test::waitUntil([&] { return alicesIn(key) == 2; }, 10000));
    EXPECT_TRUE(parley::test::waitUntil([&] { return window && window->sessionKey() == key; }, 10000))
        << "the window stayed with its own room " << ownRoom.toStdString();
    mBob->command(QStringLiteral("say %1 \"all of us\"").arg(key));
    parley::ChatDocument *shown = chatWindowShowing(*mProgram, key, QStringLiteral("all of us"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown, window.data());
    expectPartnersBobAndCarol(shown);
    ASSERT_NO_FATAL_FAILURE(expectSavedNamingBobAndCarol(shown));
}
