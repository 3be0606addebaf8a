// The program as main() assembles it (ParleyProgram) keeping a chat whose
// input holds text when a lost line takes its room, parley-headless playing
// bob (and carol): the window stays with its transcript and the text, says
// the chat ended, and sends nothing until alice is signed in again; then
// Send starts a new chat with bob in the same window, and bob gets the
// text. A chat with nothing typed closes as before, and the lost room's log
// is filed once. Signed out (or as another account), a kept chat shows no
// presence it cannot know, and closes as its own account chose, asking
// nothing about a log filed already. A chat kept through a sleep says that
// the computer slept. The chat rooms' journeys through a lost line write
// no guard lines.
#include "EndToEndSupport.h"

#include "../../facade/HeadlessPeer.h"
#include "../../transport/LogCapture.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "Chat/ChatText.h"
#include "Conversation/KCInputTextView.h"
#include "Conversation/KCWebView.h"
#include "KCEmoticonView.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "SwitchboardServer.h"
#include "Transfer/TransferController.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Shell/App/ChatLogUploads.h"
#include "WebServer.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

// Named, as the shell's suites are built in batches whose anonymous
// namespaces are one.
namespace kept_chats {
namespace {

QString localized(const char *key) { return KCLocalizedString(QLatin1String(key)); }

const QString kSaid = QStringLiteral("see you at eight");
const QString kTyped = QStringLiteral("running late, sorry");

class ProgramKeptChat : public ShellEndToEnd
{
protected:
    ProgramKeptChat() { mSteadyPorts = true; }
    void TearDown() override
    {
        mCarol.reset();
        mBob.reset();
        ShellEndToEnd::TearDown();
    }
    // Alice signed in, her chats saved without asking, bob online in her list.
    void signIn()
    {
        programSignedIn();
        if (HasFatalFailure())
            return;
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        QVariantMap prefs = defaults.userDictionary(kAlice);
        prefs.insert(QStringLiteral("saveDialogIndex"), 0);
        defaults.setUserDictionary(kAlice, prefs);
        chats().setSaveInterval(50);
        ASSERT_TRUE(online(bob(), kBob));
    }
    facade::test::HeadlessPeer &bob() { return peer(mBob, kBob, QStringLiteral("bob-pw")); }
    facade::test::HeadlessPeer &carol() { return peer(mCarol, kCarol, QStringLiteral("carol-pw")); }
    facade::test::HeadlessPeer &peer(std::unique_ptr<facade::test::HeadlessPeer> &peer, const QString &id,
                                     const QString &password)
    {
        if (!peer) {
            peer = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), id, password);
            EXPECT_TRUE(peer->waitFor(notifications::kLoginCompleted));
        }
        return *peer;
    }
    static bool online(facade::test::HeadlessPeer &, const QString &id)
    {
        return parley::test::waitUntil([&] { return isOnline(id); }, 15000);
    }
    parley::ChatManager &chats() { return mProgram->chats().manager(); }
    // A chat with that buddy in its room, in which the buddy said kSaid.
    QPointer<parley::ChatDocument> chatWith(facade::test::HeadlessPeer &buddy, const QString &id)
    {
        QPointer<parley::ChatDocument> window = chats().openChatRoom({id});
        if (!window || !parley::test::waitUntil(
                           [&] { return window && window->conversation().buddyIDList() == QStringList{id}; }, 10000))
            return nullptr;
        buddy.command(QStringLiteral("say %1 \"%2\"").arg(window->sessionKey(), kSaid));
        if (!parley::test::waitUntil([&] { return window && shows(*window, kSaid); }, 10000))
            return nullptr;
        return window;
    }
    static bool shows(parley::ChatDocument &window, const QString &text)
    {
        return window.transcript()->toPlainText().contains(text);
    }
    // The window as the loss left it: transcript, text, the chat said to
    // have ended.
    static void expectKeptWithItsText(parley::ChatDocument &window)
    {
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.input()->toPlainText(), kTyped);
        EXPECT_TRUE(shows(window, kSaid));
        EXPECT_TRUE(shows(window, localized("ChatEndedAtLostLine")));
    }
    // Send held: the banner says until whom, nothing that needs the room
    // is offered, and Return sends nothing.
    static void expectSendingHeld(parley::ChatDocument &window)
    {
        EXPECT_FALSE(window.banner()->isHidden());
        EXPECT_FALSE(window.inviteAction()->isEnabled());
        EXPECT_FALSE(window.sendFileAction()->isEnabled());
        EXPECT_EQ(window.banner()->emoticonString(), ChatText::localized("ChatHeldAtLostLine", {kAlice}));
        QTest::keyClick(window.input(), Qt::Key_Return);
        EXPECT_EQ(window.input()->toPlainText(), kTyped) << "Return took the text";
        EXPECT_FALSE(shows(window, kTyped)) << "shown as sent";
    }
    // Return sends the text: a new room with bob, in the same window.
    void expectSendStartsANewChatWithBob(parley::ChatDocument &window, const QString &lostRoom)
    {
        EXPECT_TRUE(window.banner()->isHidden());
        QTest::keyClick(window.input(), Qt::Key_Return);
        EXPECT_TRUE(window.input()->toPlainText().isEmpty());
        const auto received = bob().waitFor(notifications::kChatSessionMessageReceived, [&](const QVariantMap &info) {
            return info.value(QStringLiteral("message")).toString().endsWith(kTyped);
        });
        ASSERT_TRUE(received) << "bob never got the text";
        const QString room = received->value(QStringLiteral("sessionKey")).toString();
        EXPECT_NE(room, lostRoom);
        EXPECT_TRUE(parley::test::waitUntil([&] { return window.sessionKey() == room; }, 10000));
        EXPECT_EQ(chats().documents(), QList<parley::ChatDocument *>{&window});
        bob().command(QStringLiteral("say %1 \"got it\"").arg(room));
        EXPECT_TRUE(parley::test::waitUntil([&] { return shows(window, QStringLiteral("got it")); }, 10000));
    }
    // The server copies of the chats saved so far, once `count` have come.
    QList<QByteArray> savedLogs(qsizetype count)
    {
        parley::test::waitUntil([&] { return mService->web()->savedChatLogs().size() >= count; }, 20000);
        parley::test::waitUntil([&] { return current().chatLogUploads().pendingCount() == 0; }, 20000);
        return mService->web()->savedChatLogs();
    }

    std::unique_ptr<facade::test::HeadlessPeer> mBob;
    std::unique_ptr<facade::test::HeadlessPeer> mCarol;
};

// --- 1. The line goes and comes back

struct LossCase {
    const char *what;
    // Cuts alice's line; `ports` start the service again where it was.
    std::function<void(ProgramKeptChat &, localservice::LocalService &, localservice::ServiceOptions &ports)> lose;
    // The service is away until restarted: the retry lasts.
    bool serviceStops;
};

void PrintTo(const LossCase &c, std::ostream *os) { *os << c.what; }

class ProgramChatAtALostLine : public ProgramKeptChat, public ::testing::WithParamInterface<LossCase>
{
public:
    localservice::ServiceOptions stopTheService() { return stopService(); }
};

const LossCase kLossCases[] = {
    {"the whole service stops",
     [](ProgramKeptChat &t, localservice::LocalService &, localservice::ServiceOptions &ports) {
         ports = static_cast<ProgramChatAtALostLine &>(t).stopTheService();
     },
     true},
    {"both of alice's connections are cut",
     [](ProgramKeptChat &, localservice::LocalService &service, localservice::ServiceOptions &) {
         EXPECT_EQ(service.switchboardServer()->dropMember(kAlice), 2);
         EXPECT_EQ(service.notificationServer()->dropSignedIn(kAlice), 1);
     },
     false},
};

// A chat with bob holds typed text, one with carol holds none, when the
// line goes: bob's stays with its transcript and the text, says the chat
// ended and sends nothing while the program is signed out; carol's closes
// as before. Once alice is signed in again, Return starts a new chat with
// bob in that window and he gets the text. The lost room's log is filed
// once: the window's next log holds the new chat alone.
TEST_P(ProgramChatAtALostLine, KeepsTheTypedChatUntilTheReturnAndSendStartsANewChat)
{
    signIn();
    ASSERT_TRUE(online(carol(), kCarol));
    QPointer<parley::ChatDocument> withCarol = chatWith(carol(), kCarol);
    QPointer<parley::ChatDocument> window = chatWith(bob(), kBob);
    ASSERT_TRUE(window && withCarol);
    const QString lostRoom = window->sessionKey();
    QTest::keyClicks(window->input(), kTyped);
    mAlerts.fallback = {1, false, {}}; // should anything ask: Cancel

    localservice::ServiceOptions ports;
    if (GetParam().serviceStops) {
        mBob.reset();
        mCarol.reset();
    }
    GetParam().lose(*this, *mService, ports);
    ASSERT_TRUE(lossHandled());
    EXPECT_TRUE(parley::test::waitUntil([&] { return withCarol.isNull() || !withCarol->isVisible(); }, 10000))
        << "the chat with nothing typed stayed";
    ASSERT_TRUE(window) << "the typed chat went with the line";
    expectKeptWithItsText(*window);
    if (GetParam().serviceStops) {
        expectSendingHeld(*window);
        restartService(ports);
    }
    ASSERT_TRUE(signedInAgain());
    ASSERT_TRUE(window);
    expectKeptWithItsText(*window);
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(online(bob(), kBob));
    expectSendStartsANewChatWithBob(*window, lostRoom);

    // The lost room's log went once (the line's return sent the copy that
    // could not go); closing the window files the new chat's alone.
    const QList<QByteArray> lost = savedLogs(2);
    ASSERT_EQ(lost.size(), 2) << "carol's and the lost room's, once each";
    QList<QByteArray> withBob;
    for (const QByteArray &log : lost)
        if (buddysField(log).contains(kBob.toUtf8()))
            withBob << log;
    ASSERT_EQ(withBob.size(), 1);
    EXPECT_TRUE(withBob.first().contains(kSaid.toUtf8()));
    EXPECT_FALSE(withBob.first().contains(kTyped.toUtf8()));
    window->close();
    const QList<QByteArray> all = savedLogs(3);
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all.last().contains(kTyped.toUtf8()));
    EXPECT_FALSE(all.last().contains(kSaid.toUtf8())) << "the lost room's log filed a second time";
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramChatAtALostLine, ::testing::ValuesIn(kLossCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// --- 2. The retry ends without alice

enum class Then { Sends, NobodyToChatWith, StaysHeld };

struct EndCase {
    const char *what;
    // Ends the retry without signing alice in (the service is stopped;
    // `ports` start it again), and brings the service back.
    std::function<void(ProgramKeptChat &, localservice::ServiceOptions &ports)> end;
    // Who signs in by password after.
    const char *signIn;
    Then then;
};

void PrintTo(const EndCase &c, std::ostream *os) { *os << c.what; }

class ProgramKeptChatAfterTheRetry : public ProgramKeptChat, public ::testing::WithParamInterface<EndCase>
{
public:
    void cancelThenRestart(localservice::ServiceOptions &ports)
    {
        login().loginCancelButton->click();
        restartService(ports);
    }
    void refuseTheToken(localservice::ServiceOptions &ports) { restartRefusingAlicesToken(ports); }
};

const EndCase kEndCases[] = {
    {"the user cancels, then signs in again by password",
     [](ProgramKeptChat &t, localservice::ServiceOptions &ports) {
         static_cast<ProgramKeptChatAfterTheRetry &>(t).cancelThenRestart(ports);
     },
     "alice", Then::Sends},
    {"the token is refused, then alice signs in by password",
     [](ProgramKeptChat &t, localservice::ServiceOptions &ports) {
         static_cast<ProgramKeptChatAfterTheRetry &>(t).refuseTheToken(ports);
     },
     "alice", Then::NobodyToChatWith},
    {"the user cancels, then signs in as carol",
     [](ProgramKeptChat &t, localservice::ServiceOptions &ports) {
         static_cast<ProgramKeptChatAfterTheRetry &>(t).cancelThenRestart(ports);
     },
     "carol", Then::StaysHeld},
};

// The retry ends without signing alice in: the typed chat stays, its text
// kept and sending held, whatever ended it; nobody but the user closes it.
// Signed in again as alice by password, Send starts the new chat (bob gets
// the text), or says that nobody of the chat can chat when bob is not in
// her list; signed in as carol, it stays held for alice.
TEST_P(ProgramKeptChatAfterTheRetry, KeepsTheTextForTheUserToDecide)
{
    signIn();
    QPointer<parley::ChatDocument> window = chatWith(bob(), kBob);
    ASSERT_TRUE(window);
    const QString lostRoom = window->sessionKey();
    QTest::keyClicks(window->input(), kTyped);
    mBob.reset();
    localservice::ServiceOptions ports = stopService();
    ASSERT_TRUE(lossHandled());
    ASSERT_TRUE(window) << "the typed chat went with the line";

    GetParam().end(*this, ports);
    EXPECT_FALSE(current().lifecycle().isRetrying());
    ASSERT_TRUE(window) << "the kept chat went as the retry ended";
    expectKeptWithItsText(*window);
    expectSendingHeld(*window);

    // Signed out: nothing says where bob is.
    EXPECT_TRUE(window->headerStatus()->pixmap().isNull()) << "a presence shown while signed out";

    typeAndSignIn(QLatin1String(GetParam().signIn), QLatin1String(GetParam().signIn) + QStringLiteral("-pw"));
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(window);
    expectKeptWithItsText(*window);
    // Bob's presence is known again only where he is in the list of the
    // account the chat is for (not carol's, nor alice's renewed one).
    EXPECT_EQ(!window->headerStatus()->pixmap().isNull(), GetParam().then == Then::Sends);
    switch (GetParam().then) {
    case Then::Sends:
        ASSERT_TRUE(online(bob(), kBob));
        expectSendStartsANewChatWithBob(*window, lostRoom);
        break;
    case Then::NobodyToChatWith:
        QTest::keyClick(window->input(), Qt::Key_Return);
        EXPECT_TRUE(shows(*window, localized("ChatNobodyToStartAgain")));
        EXPECT_EQ(window->input()->toPlainText(), kTyped);
        break;
    case Then::StaysHeld:
        EXPECT_TRUE(window->banner()->isVisible());
        expectSendingHeld(*window);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramKeptChatAfterTheRetry, ::testing::ValuesIn(kEndCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// Alice keeps her chats without being asked. The line goes while a chat
// holds typed text, the lost room's log is filed, and the user gives the
// retry up: the chat, closed while signed out, asks nothing (there is no
// log left to file) and files nothing more.
TEST_F(ProgramKeptChat, AKeptChatClosedSignedOutAsksNothingAboutALogFiledAlready)
{
    signIn();
    QPointer<parley::ChatDocument> window = chatWith(bob(), kBob);
    ASSERT_TRUE(window);
    QTest::keyClicks(window->input(), kTyped);
    mScheduler.hold(); // the retry waits for the user's answer
    EXPECT_EQ(mService->switchboardServer()->dropMember(kAlice), 1);
    EXPECT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
    ASSERT_TRUE(lossHandled());
    ASSERT_TRUE(window) << "the typed chat went with the line";
    ASSERT_EQ(savedLogs(1).size(), 1) << "the lost room's log was not filed as the line went";
    login().loginCancelButton->click();
    mScheduler.release();
    EXPECT_FALSE(current().lifecycle().isRetrying());
    ASSERT_FALSE(current().loginStatus());

    mAlerts.shown.clear();
    mAlerts.fallback = {0, false, {}}; // should anything ask: OK
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(mAlerts.keys().contains(QStringLiteral("SaveChatMsg"))) << mAlerts.keys().join(' ').toStdString();
    EXPECT_EQ(chats().pendingSaves(), 0) << "a log filed as it closed";
    EXPECT_EQ(savedLogs(1).size(), 1) << "a log filed twice";
}

// --- 3. The quit over a kept chat

// The line went while a chat held typed text; signed out (the service is
// away), the user quits. The quit asks over the chat as over any window
// the user works in: Cancel keeps the program, the window and its text;
// OK quits.
TEST_F(ProgramKeptChat, TheQuitAsksOverAKeptChatWhileSignedOut)
{
    signIn();
    QPointer<parley::ChatDocument> window = chatWith(bob(), kBob);
    ASSERT_TRUE(window);
    QTest::keyClicks(window->input(), kTyped);
    mBob.reset();
    stopService();
    ASSERT_TRUE(lossHandled());
    ASSERT_TRUE(window) << "the typed chat went with the line";
    ASSERT_FALSE(current().loginStatus());

    mAlerts.answer(1); // Cancel
    current().signInFlow().closeAction();
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("AlertQuitMessage")});
    EXPECT_EQ(mQuits, 0);
    ASSERT_TRUE(window);
    expectKeptWithItsText(*window);

    mAlerts.answer(0); // OK
    current().signInFlow().closeAction();
    EXPECT_EQ(mQuits, 1);
}

// --- 4. Through a sleep

// Auto-login on, a chat with bob holds typed text as the computer goes to
// sleep: the chat is kept as at a lost line, and says that the computer
// slept, not that the line was lost, in its transcript and its banner.
// Awake and signed in again, Return starts a new chat with bob.
TEST_F(ProgramKeptChat, AChatKeptThroughASleepSaysTheComputerSlept)
{
    signIn();
    UserDefaults::standardUserDefaults().setInteger(1, QStringLiteral("autoLogin"));
    QPointer<parley::ChatDocument> window = chatWith(bob(), kBob);
    ASSERT_TRUE(window);
    const QString lostRoom = window->sessionKey();
    QTest::keyClicks(window->input(), kTyped);
    mAlerts.fallback = {1, false, {}}; // should anything ask: Cancel

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(QLatin1String(notifications::kSystemWillSleep));
    ASSERT_TRUE(parley::test::waitUntil([&] { return window.isNull() || window->conversation().isSendingHeld(); },
                                        10000));
    ASSERT_TRUE(window) << "the typed chat went with the sleep";
    const auto expectSaysItSlept = [&] {
        EXPECT_EQ(window->input()->toPlainText(), kTyped);
        EXPECT_TRUE(shows(*window, localized("ChatEndedAtSleep")));
        EXPECT_FALSE(shows(*window, localized("ChatEndedAtLostLine")));
    };
    expectSaysItSlept();
    EXPECT_EQ(window->banner()->emoticonString(), ChatText::localized("ChatHeldAtSleep", {kAlice}));

    center.post(QLatin1String(notifications::kSystemWillPowerOn));
    center.post(QLatin1String(notifications::kSystemHasPoweredOn));
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return current().loginStatus() && current().currentUserID() == kAlice && showsBuddyView(); }, 60000))
        << "waking did not sign in again";
    ASSERT_TRUE(window);
    expectSaysItSlept();
    ASSERT_TRUE(online(bob(), kBob));
    expectSendStartsANewChatWithBob(*window, lostRoom);
}

// --- 5. No guard lines

// Two lost-line journeys that wrote guard lines in an ordinary run: an offer
// of bob's still unanswered when the line goes (the sign-out then rejects it
// into the room that went), and bob inviting alice twice into his room once
// she is back (the second finds her in it). Neither writes one now.
TEST_F(ProgramKeptChat, AnOfferPendingAtALostLineAndASecondInvitationWriteNoGuardLine)
{
    signIn();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'x'));
    file.close();
    const parley::test::LogCapture log;
    const auto cutAndReturn = [&] {
        EXPECT_EQ(mService->switchboardServer()->dropMember(kAlice), 1);
        EXPECT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
        ASSERT_TRUE(lossHandled());
        ASSERT_TRUE(signedInAgain());
        ASSERT_TRUE(online(bob(), kBob));
    };
    // Bob's room with alice, its window open at his first line.
    QStringList rooms;
    const auto bobsRoom = [&] {
        bob().command(QStringLiteral("chat alice@parley.test"));
        const auto created = bob().waitFor(notifications::kChatSessionCreated, [&](const QVariantMap &info) {
            return !rooms.contains(info.value(QStringLiteral("sessionKey")).toString());
        });
        const QString key = created ? created->value(QStringLiteral("sessionKey")).toString() : QString();
        rooms << key;
        bob().command(QStringLiteral("say %1 \"%2\"").arg(key, kSaid));
        parley::test::waitUntil([&] { return chats().chatDocumentForSessionKey(key); }, 10000);
        return key;
    };

    const QString offered = bobsRoom();
    ASSERT_TRUE(chats().chatDocumentForSessionKey(offered));
    bob().command(QStringLiteral("file-offer %1 alice@parley.test \"%2\"").arg(offered, path));
    ASSERT_TRUE(parley::test::waitUntil([&] { return !mProgram->chats().transfers().receiveRows().isEmpty(); }, 10000));
    cutAndReturn();

    const QString invited = bobsRoom();
    ASSERT_TRUE(chats().chatDocumentForSessionKey(invited));
    cutAndReturn();
    const qsizetype joins = bob().posted(notifications::kChatSessionUserJoin);
    for (int twice = 0; twice < 2; ++twice)
        bob().command(QStringLiteral("invite %1 alice@parley.test").arg(invited));
    ASSERT_TRUE(parley::test::waitUntil([&] { return bob().posted(notifications::kChatSessionUserJoin) > joins; }, 10000))
        << "alice never came back into bob's room";
    // Both invitations reached her: the room answers a line in it only
    // after it has read everything before.
    bob().command(QStringLiteral("say %1 \"welcome back\"").arg(invited));
    ASSERT_TRUE(parley::test::waitUntil(
        [&] {
            parley::ChatDocument *window = chats().chatDocumentForSessionKey(invited);
            return window && shows(*window, QStringLiteral("welcome back"));
        },
        10000));
    // (Lines of the test's own set-up, such as the account page the local
    // service has no address for, are not these.)
    QStringList guards;
    for (const QString &line : log.captured())
        if (line.startsWith(QLatin1String("break :")) && line.contains(QLatin1String("PLChatSessionManager")))
            guards << line;
    EXPECT_TRUE(guards.isEmpty()) << guards.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace kept_chats

