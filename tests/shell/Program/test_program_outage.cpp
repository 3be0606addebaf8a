// The program as main() assembles it (ParleyProgram) when the line is lost
// with a group chat open, parley-headless playing bob and carol: the chat is
// saved as the user keeps chats, its server copy that could not go is told by
// a notice that needs no answer and goes once more when the line is back,
// and the log (the server copy and the message box's record) names every
// member the chat had. With the settings file shared with the peers, as
// every process of one OS user shares it, their sign-ins leave the
// program's own alone; a retry whose token is refused is told.
#include "EndToEndSupport.h"
#include "FakeNotifications.h"
#include "ModalDialog.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "Shell/App/ChatLogUploads.h"
#include "SwitchboardServer.h"
#include "Utils/KCUtilities.h"
#include "UserDefaults.h"
#include "WebServer.h"

#include "../../facade/HeadlessPeer.h"
#include "../../transport/LogCapture.h"

#include "PGHChatTable.h"
#include "PGHFolderTable.h"
#include "PGHMessageStore.h"

#include <QAbstractButton>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

class ProgramOutage : public ShellEndToEnd
{
protected:
    ProgramOutage() { mSteadyPorts = true; }
    void TearDown() override
    {
        mCarol.reset();
        mBob.reset();
        ShellEndToEnd::TearDown();
    }
    // The settings file shared with the peers, as every process of one OS
    // user shares it: their configuration folder is the program's.
    void shareSettingsWithPeers()
    {
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        const QString folder = mSettings->root() + QStringLiteral("/shared-config");
        QVariantMap kept;
        for (const QString &key : {QStringLiteral("AppleLanguages"), QStringLiteral("P2PPort")})
            kept.insert(key, defaults.objectForKey(key));
        defaults.setPath(folder + QStringLiteral("/Parley/Parley.plist"));
        ASSERT_TRUE(defaults.setObjects(kept));
        mPeerEnvironment = {QStringLiteral("XDG_CONFIG_HOME=") + folder};
    }
    // The settings file as another process reads it now.
    static UserDefaults settingsOnDisk() { return UserDefaults(UserDefaults::standardUserDefaults().path()); }
    void typeAndSignInWithAutoLogin()
    {
        login().autoLoginButton->setChecked(true);
        typeAndSignIn();
    }
    // Alice signed in to the program with chats saved without asking, bob
    // and carol online in her list.
    void signIn(int saveChoice = 0, bool autoLogin = false)
    {
        startService();
        program();
        if (autoLogin)
            typeAndSignInWithAutoLogin();
        else
            typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
        QVariantMap prefs = UserDefaults::standardUserDefaults().userDictionary(QStringLiteral("alice@parley.test"));
        prefs.insert(QStringLiteral("saveDialogIndex"), saveChoice);
        UserDefaults::standardUserDefaults().setUserDictionary(QStringLiteral("alice@parley.test"), prefs);
        mProgram->chats().manager().setSaveInterval(50);
        mBob = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"),
                                                            QStringList(), mPeerEnvironment);
        mCarol = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kCarol,
                                                              QStringLiteral("carol-pw"), QStringList(),
                                                              mPeerEnvironment);
        ASSERT_TRUE(mBob->waitFor(notifications::kLoginCompleted));
        ASSERT_TRUE(mCarol->waitFor(notifications::kLoginCompleted));
        ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob) && isOnline(kCarol); }, 15000));
    }
    // A group chat with bob and carol in which bob said something.
    QPointer<parley::ChatDocument> groupChat()
    {
        QPointer<parley::ChatDocument> room = mProgram->chats().manager().openChatRoom({kBob, kCarol});
        if (!room || !parley::test::waitUntil(
                         [&] { return room && room->conversation().buddyIDList().size() == 2; }, 10000))
            return nullptr;
        room->showWindow();
        mBob->command(QStringLiteral("say %1 \"see you at eight\"").arg(room->sessionKey()));
        if (!parley::test::waitUntil(
                [&] { return room && room->conversation().chatText().contains(QLatin1String("see you at eight")); },
                10000))
            return nullptr;
        return room;
    }
    // The notices about chat copies, in order.
    static std::vector<parley::test::RecordedNotification> copyNotices(const parley::test::FakeNotifications &desktop)
    {
        std::vector<parley::test::RecordedNotification> out;
        for (const parley::test::RecordedNotification &n : desktop.notifications())
            if (n.summary == KCLocalizedString(QStringLiteral("SaveDialog")))
                out.push_back(n);
        return out;
    }

    // Alice signed in as signIn() does, the real message box filing her
    // chats; skipped without the sqlite3 tool, which reads what it filed.
    void signInWithTheRealMessageBox()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            GTEST_SKIP() << "the sqlite3 tool is not installed";
        ASSERT_TRUE(useTheRealMessageBox(mSettings->resourceFolder() + QStringLiteral("/Pigeonhole.app"),
                                         privateBusAddress()));
        signIn();
    }
    QString boxStore() const
    {
        return mSettings->supportFolder() + QStringLiteral("/Message/alice@parley.test.sqlite");
    }
    QStringList filedPartners() { return mFiled.read(boxStore()); }

    std::unique_ptr<facade::test::HeadlessPeer> mBob;
    std::unique_ptr<facade::test::HeadlessPeer> mCarol;
    QStringList mPeerEnvironment;
    FiledChatPartners mFiled;
};

} // namespace

// The whole service goes away with a group chat open, and comes back on its
// ports. The chat closes without a question; its server copy cannot go, and
// a notice that needs no answer says so (no alert waits for the user); once
// the program has signed in again by itself the copy goes once, and names
// bob and carol, as a chat closed by the user does.
TEST_F(ProgramOutage, AChatClosedByALostLineHasItsServerCopySentOnceWhenTheLineIsBack)
{
    parley::test::FakeNotifications desktop;
    ASSERT_TRUE(desktop.registerOn(privateConnection(QStringLiteral("program-outage-notices"))));
    signIn();
    QPointer<parley::ChatDocument> room = groupChat();
    ASSERT_TRUE(room);
    mAlerts.fallback = {1, false, {}};

    const localservice::ServiceOptions ports = stopService();
    ASSERT_TRUE(parley::test::waitUntil([&] { return room.isNull() || !room->isVisible(); }, 10000));
    const QString willRetry = KCLocalizedString(QLatin1String(ChatLogUploads::kWillRetry));
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return !copyNotices(desktop).empty() && copyNotices(desktop).back().body == willRetry; }, 20000))
        << (copyNotices(desktop).empty() ? std::string("no notice") : copyNotices(desktop).back().body.toStdString());
    EXPECT_EQ(current().chatLogUploads().heldCount(), 1);
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();

    restartService(ports);
    ASSERT_TRUE(parley::test::waitUntil([&] { return showsBuddyView() && current().lifecycle().isRestored(); }, 30000));
    ASSERT_TRUE(parley::test::waitUntil([&] { return mService->web()->savedChatLogs().size() == 1; }, 20000));
    const QByteArray body = mService->web()->savedChatLogs().first();
    EXPECT_TRUE(body.contains("see you at eight"));
    const QByteArray members = buddysField(body);
    EXPECT_TRUE(members.contains(kBob.toUtf8()) && members.contains(kCarol.toUtf8())) << members.toStdString();
    const QString saved = KCLocalizedString(QLatin1String(ChatLogUploads::kSavedOnRetry));
    EXPECT_TRUE(parley::test::waitUntil(
        [&] { return copyNotices(desktop).back().body == saved; }, 10000));
    // Every copy notice is one notice, updated in place.
    QSet<uint> ids;
    for (const parley::test::RecordedNotification &n : copyNotices(desktop))
        ids.insert(n.replacesId ? n.replacesId : n.id);
    EXPECT_EQ(ids.size(), 1);
    // Nothing more goes: the copy was sent once.
    ASSERT_TRUE(parley::test::waitUntil([&] { return current().chatLogUploads().pendingCount() == 0; }, 20000));
    EXPECT_EQ(mService->web()->savedChatLogs().size(), 1);
    EXPECT_EQ(current().chatLogUploads().heldCount(), 0);
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
}

// With the choice to be asked whether to save, a lost line asks nothing
// either: nobody is there to leave the room, the chat is kept as if saved
// without asking, and the retry is not held by a question (answered after a
// while, the question asked inside the sign-out's own teardown crashed the
// program).
TEST_F(ProgramOutage, ALostLineAsksNothingWhenTheUserIsAskedWhetherToSave)
{
    signIn(2);
    QPointer<parley::ChatDocument> room = groupChat();
    ASSERT_TRUE(room);
    // The kit's own alerts, answered with OK should one come up.
    KCSetAlertPresenter(nullptr);
    int questions = 0;
    auto answer = parley::test::whenModalDialog([&](QWidget *dialog) {
        ++questions;
        QMetaObject::invokeMethod(dialog, [dialog] { QMetaObject::invokeMethod(dialog, "accept"); },
                                  Qt::QueuedConnection);
    });
    const int savedBefore = mProgram->chats().manager().pendingSaves();
    const localservice::ServiceOptions ports = stopService();
    ASSERT_TRUE(parley::test::waitUntil([&] { return room.isNull() || !room->isVisible(); }, 20000));
    ASSERT_TRUE(parley::test::waitUntil([&] { return current().lifecycle().isRetryRunning(); }, 20000));
    restartService(ports);
    ASSERT_TRUE(parley::test::waitUntil([&] { return showsBuddyView() && current().lifecycle().isRestored(); }, 30000));
    EXPECT_EQ(questions, 0);
    // The chat was kept: its server copy went once the line was back.
    EXPECT_TRUE(parley::test::waitUntil([&] { return mService->web()->savedChatLogs().size() == 1; }, 20000));
    EXPECT_EQ(mProgram->chats().manager().pendingSaves(), savedBefore);
    KCSetAlertPresenter(&mAlerts);
}


// The outage reaches bob and carol first: the room hears them go one by one
// (carol, then bob), then alice's own line and room connection are cut, with
// the real message box running. The chat the loss closes is filed naming
// both partners, as when the user closes it: in the server copy's member
// lines and in the message box's record, which a search of the box by
// carol's ID finds.
TEST_F(ProgramOutage, AGroupChatWhoseMembersWentOneByOneAtALostLineIsFiledNamingEveryOne)
{
    signInWithTheRealMessageBox();
    if (IsSkipped() || HasFatalFailure())
        return;
    QPointer<parley::ChatDocument> room = groupChat();
    ASSERT_TRUE(room);
    mAlerts.fallback = {1, false, {}};

    localservice::SwitchboardServer &switchboard = *mService->switchboardServer();
    ASSERT_EQ(switchboard.dropMember(kCarol), 1);
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return room && room->conversation().buddyIDList() == QStringList{kBob}; }, 10000));
    ASSERT_EQ(switchboard.dropMember(kBob), 1);
    ASSERT_TRUE(parley::test::waitUntil([&] { return room && room->conversation().buddyIDList().isEmpty(); }, 10000));
    EXPECT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
    EXPECT_EQ(switchboard.dropMember(kAlice), 1);
    ASSERT_TRUE(parley::test::waitUntil([&] { return room.isNull() || !room->isVisible(); }, 10000));
    ASSERT_TRUE(parley::test::waitUntil([&] { return showsBuddyView() && current().lifecycle().isRestored(); }, 30000));

    // The server copy.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mService->web()->savedChatLogs().size() == 1; }, 20000));
    const QByteArray members = buddysField(mService->web()->savedChatLogs().first());
    EXPECT_TRUE(members.contains(kBob.toUtf8()) && members.contains(kCarol.toUtf8())) << members.toStdString();

    // The box's record, once the box that starts again with the sign-in
    // has filed it.
    ASSERT_TRUE(parley::test::waitUntil([&] { return !filedPartners().isEmpty(); }, 30000)) << "nothing filed";
    EXPECT_EQ(filedPartners(), QStringList{kBob + QLatin1Char(',') + kCarol});
    QString error;
    const std::unique_ptr<pigeonhole::PGHMessageStore> box = pigeonhole::PGHMessageStore::open(boxStore(), &error);
    ASSERT_TRUE(box) << error.toStdString();
    qint64 chatbox = 0;
    for (const pigeonhole::PGHFolder &folder : box->folders(pigeonhole::PGHBox::Chat).all().value_or(QList<pigeonhole::PGHFolder>{}))
        if (folder.folderName == QLatin1String("chatbox"))
            chatbox = folder.id;
    ASSERT_NE(chatbox, 0);
    pigeonhole::PGHListQuery byCarol;
    byCarol.searchKey = QStringLiteral("chatUser");
    byCarol.searchText = kCarol;
    const std::optional<QList<pigeonhole::PGHChat>> found = box->chats().list(chatbox, byCarol);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1) << "a search of the box by carol's ID";
    EXPECT_EQ(found->first().chatUser.split(QLatin1Char(',')).size(), 2) << found->first().chatUser.toStdString();
}

// Bob's room with alice and carol, who enter it in either order: alice
// finds carol there, or is told of her after. Both are in before bob's
// first line opens alice's chat window; carol says a line too, the window is
// shown, then alice's own two connections are cut, one after the other in
// either order (the message box running, chats saved without asking). When
// the notification line's loss comes first, the sign-out forgets the room
// before the window saves its log. Whatever the order, the chat is filed
// naming both partners, in the server copy's member lines and in the box's
// record; each round on the line that came back after the one before.
TEST_F(ProgramOutage, AGroupChatOfAnotherEnteredInEitherOrderIsFiledNamingBothAtALostLine)
{
    signInWithTheRealMessageBox();
    if (IsSkipped() || HasFatalFailure())
        return;
    mAlerts.fallback = {1, false, {}};
    const auto joined = [](const QString &key, const QString &who) {
        return [key, who](const QVariantMap &info) {
            return info.value(QStringLiteral("sessionKey")).toString() == key
                   && info.value(QStringLiteral("velaID")).toString() == who;
        };
    };
    localservice::SwitchboardServer &switchboard = *mService->switchboardServer();
    const struct {
        const char *name;
        QString first, second; // who enters bob's room first
        bool roomLineFirst;    // which of alice's connections goes first
    } rounds[] = {
        {"alice finds carol there, the notification line goes first", kCarol, kAlice, false},
        {"alice is told of carol after, the notification line goes first", kAlice, kCarol, false},
        {"alice finds carol there, the room's line goes first", kCarol, kAlice, true},
        {"alice is told of carol after, the room's line goes first", kAlice, kCarol, true},
    };
    QStringList keys;
    for (const auto &round : rounds) {
        SCOPED_TRACE(round.name);
        mBob->command(QStringLiteral("chat %1").arg(round.first));
        const auto created = mBob->waitFor(notifications::kChatSessionCreated, [&](const QVariantMap &info) {
            return !keys.contains(info.value(QStringLiteral("sessionKey")).toString());
        });
        ASSERT_TRUE(created);
        const QString key = created->value(QStringLiteral("sessionKey")).toString();
        keys << key;
        ASSERT_TRUE(mBob->waitFor(notifications::kChatSessionUserJoin, joined(key, round.first)));
        mBob->command(QStringLiteral("invite %1 %2").arg(key, round.second));
        ASSERT_TRUE(mBob->waitFor(notifications::kChatSessionUserJoin, joined(key, round.second)));
        const QString bobsLine = QStringLiteral("bob in room %1").arg(keys.size());
        const QString carolsLine = QStringLiteral("carol in room %1").arg(keys.size());
        mBob->command(QStringLiteral("say %1 \"%2\"").arg(key, bobsLine));
        QPointer<parley::ChatDocument> room;
        ASSERT_TRUE(parley::test::waitUntil(
            [&] {
                room = mProgram->chats().manager().chatDocumentForSessionKey(key);
                return room && room->conversation().chatText().contains(bobsLine);
            },
            10000));
        mCarol->command(QStringLiteral("say %1 \"%2\"").arg(key, carolsLine));
        ASSERT_TRUE(parley::test::waitUntil([&] { return room && room->conversation().chatText().contains(carolsLine); },
                                            10000));
        room->showWindow();
        ASSERT_EQ(room->conversation().buddyIDList(), (QStringList{kBob, kCarol}));

        // One connection cut, its loss seen by the program, then the other.
        if (round.roomLineFirst) {
            EXPECT_EQ(switchboard.dropMember(kAlice), 1);
            ASSERT_TRUE(parley::test::waitUntil(
                [&] { return room.isNull() || room->conversation().isSessionDisconnected(); }, 10000));
            EXPECT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
        } else {
            EXPECT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
            ASSERT_TRUE(parley::test::waitUntil([&] { return room.isNull() || !room->isVisible(); }, 10000));
            // Gone already with the rooms the sign-out forgot, or cut now.
            EXPECT_LE(switchboard.dropMember(kAlice), 1);
        }
        ASSERT_TRUE(parley::test::waitUntil([&] { return room.isNull() || !room->isVisible(); }, 10000));
        ASSERT_TRUE(
            parley::test::waitUntil([&] { return showsBuddyView() && current().lifecycle().isRestored(); }, 30000));

        ASSERT_TRUE(
            parley::test::waitUntil([&] { return mService->web()->savedChatLogs().size() == keys.size(); }, 20000));
        const QByteArray copy = mService->web()->savedChatLogs().last();
        EXPECT_TRUE(copy.contains(carolsLine.toUtf8()));
        const QByteArray members = buddysField(copy);
        EXPECT_TRUE(members.contains(kBob.toUtf8()) && members.contains(kCarol.toUtf8())) << members.toStdString();
        ASSERT_TRUE(parley::test::waitUntil([&] { return filedPartners().size() == keys.size(); }, 30000))
            << filedPartners().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(filedPartners().last(), kBob + QLatin1Char(',') + kCarol);
    }
}

// Every process of the OS user shares the settings file: parley-headless
// signed in as bob and as carol saves what the server handed them while
// alice's messenger has a chat open (which the lost line closes, saving its
// window's place, so that the messenger takes in what the others wrote).
// The whole service goes away for 15 s and comes back: the messenger signs
// in again as alice by itself, with her own token, and her saved sign-in and
// auto-login are kept.
TEST_F(ProgramOutage, OtherAccountsSigningInWithTheSameSettingsLeaveTheMessengersSignInAlone)
{
    shareSettingsWithPeers();
    signIn(0, true);
    QPointer<parley::ChatDocument> room = groupChat();
    ASSERT_TRUE(room);
    mAlerts.fallback = {1, false, {}};
    EXPECT_EQ(settingsOnDisk().stringForKey(QStringLiteral("accountToken:bob@parley.test")), QStringLiteral("token-bob"));
    EXPECT_EQ(settingsOnDisk().stringForKey(QStringLiteral("accountToken:carol@parley.test")),
              QStringLiteral("token-carol"));

    const localservice::ServiceOptions ports = stopService();
    ASSERT_TRUE(parley::test::waitUntil([&] { return room.isNull() || !room->isVisible(); }, 10000));
    QTest::qWait(15000);
    restartService(ports);
    ASSERT_TRUE(parley::test::waitUntil([&] { return showsBuddyView() && current().lifecycle().isRestored(); }, 60000))
        << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(login().autoLoginButton->isChecked());
    // As the file holds them (the program's writes are done, and what the
    // others wrote is taken in).
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("autoLogin")), 1);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("accountname")), QStringLiteral("alice"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("accountToken:alice@parley.test")), QStringLiteral("token-alice"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("accountToken:bob@parley.test")), QStringLiteral("token-bob"));
}

// The service comes back with alice's token renewed, so that the retry's
// token is refused: the user is told why the messenger is signed out (and
// the log, once, naming the account), and only the refused token is
// forgotten; one that another process of alice saved meanwhile stays, and
// signs her in.
TEST_F(ProgramOutage, ARefusedRetryIsToldAndForgetsOnlyTheRefusedToken)
{
    const parley::test::LogCapture log;
    shareSettingsWithPeers();
    startService();
    program();
    typeAndSignInWithAutoLogin();
    ASSERT_TRUE(waitForBuddyView());
    localservice::ServiceOptions ports = stopService();
    ASSERT_TRUE(parley::test::waitUntil([&] { return current().lifecycle().isRetryRunning(); }, 20000));
    UserDefaults otherProcess(UserDefaults::standardUserDefaults().path());
    ASSERT_TRUE(otherProcess.setString(QStringLiteral("token-alice-renewed"),
                                       QStringLiteral("accountToken:alice@parley.test")));
    ports.dataFile = accountsWithAlicesTokenRenewed(mSettings->root());
    ASSERT_FALSE(ports.dataFile.isEmpty());
    restartService(ports);

    ASSERT_TRUE(parley::test::waitUntil([&] { return !mAlerts.keys().isEmpty(); }, 60000));
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("AlertRetryRefused")});
    EXPECT_EQ(log.count(QStringLiteral("the server refused the saved sign-in of alice@parley.test")), 1)
        << log.captured().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(showsBuddyView());
    EXPECT_EQ(login().selectedTab(), LoginView::FormTab);
    EXPECT_FALSE(login().isSpinning());
    EXPECT_FALSE(current().lifecycle().isRetrying());
    EXPECT_FALSE(login().autoLoginButton->isChecked());
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("autoLogin")), 0);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("accountToken:alice@parley.test")),
              QStringLiteral("token-alice-renewed"));

    // The token kept is the one the server takes now.
    login().autoLoginButton->setChecked(true);
    ASSERT_TRUE(defaults.setInteger(1, QStringLiteral("autoLogin")));
    current().signInFlow().reloginAction();
    ASSERT_TRUE(waitForBuddyView()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
}
