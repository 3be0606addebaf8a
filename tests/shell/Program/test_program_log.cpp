// What an ordinary run of the assembled program (ParleyProgram) writes on
// standard error: a sign-in, a chat with parley-headless as bob, an outage
// of the service that outlasts a few attempts, and the return. Every line
// must be one of a named set, and the loss, each attempt and the return are
// told once each.
#include "EndToEndSupport.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "Conversation/KCWebView.h"
#include "Log.h"
#include "Memo/MemoInstallation.h"
#include "Memo/MessageWindowController.h"
#include "Memo/MessageWindowManager.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "SwitchboardServer.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "Utils/PLClientVersion.h"
#include "Utils/PLNetManager.h"

#include "../../facade/HeadlessPeer.h"

#include <QRegularExpression>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

// The program's log (every line it writes on standard error) while this
// lives; lines come from the web workers' threads too.
class CapturedLog
{
public:
    CapturedLog()
    {
        QMutexLocker lock(&sMutex);
        sLines.clear();
        parley::setLogSink(&CapturedLog::keep);
    }
    ~CapturedLog() { parley::setLogSink(nullptr); }
    QStringList lines() const
    {
        QMutexLocker lock(&sMutex);
        return sLines;
    }
    // How many lines are exactly `line`.
    qsizetype count(const QString &line) const
    {
        QMutexLocker lock(&sMutex);
        return sLines.count(line);
    }

private:
    static void keep(const QString &line)
    {
        QMutexLocker lock(&sMutex);
        sLines << line;
    }
    static inline QMutex sMutex;
    static inline QStringList sLines;
};

struct LinePattern {
    const char *name;
    QRegularExpression pattern;
};

// Every line an ordinary run may write, by name.
const QList<LinePattern> &ordinaryLines()
{
    static const QList<LinePattern> patterns{
        // The peer-to-peer port of the settings is held by another program
        // (another messenger on this machine, say).
        {"busy port", QRegularExpression(QStringLiteral(R"(^the port \d+ is in use; listening on \d+$)"))},
        {"room loss", QRegularExpression(QStringLiteral(R"(^switchboard connection lost \(\w+\)$)"))},
        {"loss", QRegularExpression(QStringLiteral(R"(^the connection to the server was lost$)"))},
        {"attempt", QRegularExpression(QStringLiteral(R"(^signing in again in \d+ s \(attempt \d+\)$)"))},
        {"return", QRegularExpression(QStringLiteral(R"(^signed in again$)"))},
        // A web request under way when the service went (the sign-in's
        // account queries, a chat log's copy): its own line tells it.
        {"request", QRegularExpression(QStringLiteral(R"(^request failed: (GET|POST) \S+: .+$)"))},
    };
    return patterns;
}

// The name of the pattern the line matches, or null.
const char *nameOf(const QString &line)
{
    for (const LinePattern &p : ordinaryLines())
        if (p.pattern.match(line).hasMatch())
            return p.name;
    return nullptr;
}

class ProgramLog : public ShellEndToEnd
{
protected:
    void TearDown() override
    {
        mBob.reset();
        ShellEndToEnd::TearDown();
        // The next test's connectivity starts from no route at all.
        PLNetManager::sharedManager().checkNetworkStatus();
        parley::test::waitUntil([] { return !PLNetManager::sharedManager().isTesting(); }, 5000);
    }
    // The service as scripts/run starts it: its web server is the update
    // host too, whose version lists name this build, so that the start-up
    // check finds nothing new.
    void startOrdinaryService()
    {
        ASSERT_TRUE(mUpdates.isValid());
        const QVariantMap main{{QStringLiteral("latestInstallPackage"),
                                QVariantMap{{QStringLiteral("version"), PLClientVersion()},
                                            {QStringLiteral("buildNo"), 0},
                                            {QStringLiteral("source"), QStringLiteral("https://update.parley.test/mac/Parley.pkg")}}}};
        const QString box = QLatin1String(notifications::kMessageBoxPlugInID);
        const QVariantMap plugIns{
            {box, QVariantMap{{QStringLiteral("uuid"), box},
                              {QStringLiteral("name"), QStringLiteral("Pigeonhole")},
                              {QStringLiteral("description"), QStringLiteral("Memos and chat logs")},
                              {QStringLiteral("version"), QStringLiteral("1.0")},
                              {QStringLiteral("source"), QStringLiteral("https://update.parley.test/mac/Pigeonhole.zip")},
                              {QStringLiteral("destination"), QStringLiteral("~/Library/PlugIn/Pigeonhole.app")}}}};
        ASSERT_TRUE(PropertyList::writeFile(mUpdates.filePath(QStringLiteral("installpackage.plist")), main).isEmpty());
        ASSERT_TRUE(PropertyList::writeFile(mUpdates.filePath(QStringLiteral("plugIns.plist")), plugIns).isEmpty());
        mOptions.certChainFile = parley::test::TestPki::shared().goodChain;
        mOptions.keyFile = parley::test::TestPki::shared().key;
        mOptions.updateFolder = mUpdates.path();
        mOptions.endpointsFile = mUpdates.filePath(QStringLiteral("endpoints.conf"));
        QString error;
        ASSERT_TRUE(startOnSteadyPorts(mService, mOptions, &error)) << error.toStdString();
        // The endpoints file the service wrote, as scripts/run points the program at it.
        const std::optional<PLEndpoints> endpoints = PLEndpoints::fromFile(mOptions.endpointsFile, &error);
        ASSERT_TRUE(endpoints) << error.toStdString();
        PLEndpoints::setCurrent(*endpoints);
        // The connectivity test finds the direct route, as it does at start.
        PLNetManager::sharedManager().checkNetworkStatus();
        ASSERT_TRUE(parley::test::waitUntil([] { return !PLNetManager::sharedManager().isTesting(); }, 15000));
        ASSERT_TRUE(PLNetManager::sharedManager().isDPLMode());
        // Later starts come back on the same ports.
        keepPorts(mOptions, *mService);
    }
    // The program signed in, its start-up's version check over.
    void programSignedIn()
    {
        bool checked = false;
        const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
            QLatin1String(notifications::kUpdateManagerPlugInVersionChecked), nullptr,
            [&](const Notification &) { checked = true; });
        const auto observer = qScopeGuard([token] { NotificationCenter::defaultCenter().removeObserver(token); });
        program();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
        ASSERT_TRUE(parley::test::waitUntil([&] { return checked; }, 20000));
    }
    void startAgain()
    {
        mService = std::make_unique<localservice::LocalService>();
        QString error;
        ASSERT_TRUE(mService->start(mOptions, &error)) << error.toStdString();
    }

    QTemporaryDir mUpdates;
    localservice::ServiceOptions mOptions;
    std::unique_ptr<facade::test::HeadlessPeer> mBob;
};

} // namespace

TEST_F(ProgramLog, AnOrdinaryRunWritesOnlyNamedLinesAndTellsTheOutage)
{
    startOrdinaryService();
    // The message box the build lays out, on the program's bus.
    ASSERT_TRUE(useTheRealMessageBox(mSettings->resourceFolder() + QStringLiteral("/Pigeonhole.app"), privateBusAddress()));
    mBob = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(mBob->waitFor(notifications::kLoginCompleted));
    CapturedLog captured;

    // The sign-in, and the start-up's version check over with.
    programSignedIn();
    ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob); }, 15000));

    // A chat, its window open: alice opens it and speaks, bob answers.
    parley::ChatDocument *window = mProgram->chats().manager().openChatRoom({kBob});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return window->conversation().buddyIDList() == QStringList{kBob}; }, 10000));
    const QString room = window->sessionKey();
    QTest::keyClicks(window->input(), QStringLiteral("hi bob"));
    QTest::keyClick(window->input(), Qt::Key_Return);
    ASSERT_TRUE(mBob->waitFor(notifications::kChatSessionMessageReceived, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("sessionKey")).toString() == room
               && info.value(QStringLiteral("message")).toString().endsWith(QStringLiteral("hi bob"));
    }));
    mBob->command(QStringLiteral("say %1 \"hello alice\"").arg(room));
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return window->transcript()->toPlainText().contains(QStringLiteral("hello alice")); }, 10000));
    ASSERT_TRUE(window->isVisible());

    // The outage: the chat's line goes first (a lost line breaks every
    // connection; which one the program hears of first is chance), then the
    // whole service; a few attempts fail, and it comes back on its ports.
    const qsizetype attemptsBefore = mSession.callsStartingWith(QStringLiteral("login")).size();
    mService->switchboardServer()->dropRoom(room);
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return !PLChatSessionManager::sharedManager().isValidSessionKey(room); }, 10000));
    mService.reset();
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return mSession.callsStartingWith(QStringLiteral("login")).size() >= attemptsBefore + 2; }, 20000));
    startAgain();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(parley::test::waitUntil([&] { return current().lifecycle().isRestored(); }, 20000));

    const QStringList lines = captured.lines();
    QMap<QString, int> counts;
    std::printf("%s\n", qPrintable(lines.join(QLatin1Char('\n'))));
    for (const QString &line : lines) {
        const char *name = nameOf(line);
        EXPECT_NE(name, nullptr) << "a line outside the named set: " << line.toStdString();
        if (name)
            ++counts[QLatin1String(name)];
    }
    const int attempts = int(mSession.callsStartingWith(QStringLiteral("login")).size() - attemptsBefore);
    EXPECT_EQ(counts.value(QStringLiteral("room loss")), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(counts.value(QStringLiteral("loss")), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(counts.value(QStringLiteral("attempt")), attempts) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(counts.value(QStringLiteral("return")), 1) << lines.join(QLatin1Char('\n')).toStdString();
}

// Each chat room a lost line closes is named once, whichever closes it
// first: the shell closing the chat windows (only the sign-in line is cut:
// the room's own connection stays up), the room's own loss (alice's room
// connection is cut first), or whichever comes first (the whole service
// stops). A memo bob got before each loss, and one before the quit, writes
// nothing: the server answers a memo only to refuse it, so a memo it did not
// answer was delivered, the ordinary case.
TEST_F(ProgramLog, EachRoomALostLineClosesIsNamedOnceAndADeliveredMemoNotAtAll)
{
    startOrdinaryService();
    const auto signInBob = [&] {
        mBob = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
        return mBob->waitFor(notifications::kLoginCompleted)
               && parley::test::waitUntil([] { return isOnline(kBob); }, 15000);
    };
    CapturedLog captured;
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(signInBob());

    const auto log = [&] { return captured.lines().join(QLatin1Char('\n')).toStdString(); };
    // A memo to bob, which he gets.
    const auto memoToBob = [&](const QString &text) {
        parley::MessageWindowManager &memos = mProgram->memos().manager();
        const qsizetype before = memos.sendMessageWindows().size();
        memos.createMessageWindowWithTargets({kBob}, QString());
        if (!parley::test::waitUntil([&] { return memos.sendMessageWindows().size() > before; }, 10000))
            return false;
        QPointer<parley::MessageWindowController> window = memos.sendMessageWindows().last();
        QTest::keyClicks(window->messageText(), text);
        QTest::mouseClick(window->sendButton(), Qt::LeftButton);
        return mBob->waitFor(notifications::kMessageReceived, [&](const QVariantMap &info) {
            return info.value(QStringLiteral("message")).toString() == text;
        }).has_value();
    };
    const auto memoLines = [&] {
        QStringList found;
        for (const QString &line : captured.lines())
            if (line.contains(QLatin1String("memo")))
                found << line;
        return found;
    };

    const struct {
        const char *name;
        std::function<void(const QString &room)> loseTheLine;
    } cases[] = {
        {"only the sign-in line is cut",
         [&](const QString &) { ASSERT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1); }},
        {"the room's own connection goes first",
         [&](const QString &room) {
             ASSERT_EQ(mService->switchboardServer()->dropMember(kAlice), 1);
             ASSERT_TRUE(parley::test::waitUntil(
                 [&] { return !PLChatSessionManager::sharedManager().isValidSessionKey(room); }, 10000));
             ASSERT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
         }},
        {"the whole service stops",
         [&](const QString &) {
             mBob.reset();
             mService.reset();
             ASSERT_TRUE(parley::test::waitUntil([&] { return current().lifecycle().isRetryRunning(); }, 20000));
             startAgain();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!mBob) {
            ASSERT_TRUE(signInBob());
        }
        QPointer<parley::ChatDocument> window = mProgram->chats().manager().openChatRoom({kBob});
        ASSERT_TRUE(window);
        ASSERT_TRUE(parley::test::waitUntil(
            [&] { return window && window->conversation().buddyIDList() == QStringList{kBob}; }, 10000));
        const QString room = window->sessionKey();
        QTest::keyClicks(window->input(), QStringLiteral("hi bob"));
        QTest::keyClick(window->input(), Qt::Key_Return);
        ASSERT_TRUE(mBob->waitFor(notifications::kChatSessionMessageReceived, [&](const QVariantMap &info) {
            return info.value(QStringLiteral("sessionKey")).toString() == room;
        }));
        ASSERT_TRUE(memoToBob(QStringLiteral("before the loss: %1").arg(QLatin1String(c.name))));

        c.loseTheLine(room);
        ASSERT_TRUE(parley::test::waitUntil([&] { return window.isNull() || !window->isVisible(); }, 20000));
        ASSERT_TRUE(parley::test::waitUntil([&] { return showsBuddyView() && current().lifecycle().isRestored(); }, 30000));
        parley::test::runPostedEvents();
        EXPECT_EQ(captured.count(QStringLiteral("switchboard connection lost (%1)").arg(room)), 1) << log();
        EXPECT_EQ(memoLines(), QStringList{}) << log();
    }

    // A quit after a delivered memo.
    if (!mBob) {
        ASSERT_TRUE(signInBob());
    }
    ASSERT_TRUE(memoToBob(QStringLiteral("before the quit")));
    current().applicationWillTerminate();
    parley::test::runPostedEvents();
    EXPECT_EQ(memoLines(), QStringList{}) << log();
}

// The user ends a retry, by its Cancel or by signing out, once it has made
// an attempt: nothing but the loss and the attempts is told, the end being
// the user's own act.
TEST_F(ProgramLog, AUserWhoEndsARetryIsToldNothingMore)
{
    const struct {
        const char *name;
        std::function<void(AppController &)> end;
    } cases[] = {
        {"cancel", [](AppController &c) { c.loginView()->loginCancelButton->click(); }},
        {"sign out", [](AppController &c) { c.signInFlow().logoutAction(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOrdinaryService();
        ASSERT_TRUE(useTheRealMessageBox(mSettings->resourceFolder() + QStringLiteral("/Pigeonhole.app"),
                                         privateBusAddress()));
        programSignedIn();
        CapturedLog captured;
        const qsizetype attempts = mSession.callsStartingWith(QStringLiteral("login")).size();
        mService.reset();
        ASSERT_TRUE(parley::test::waitUntil(
            [&] { return mSession.callsStartingWith(QStringLiteral("login")).size() > attempts; }, 20000));
        c.end(current());
        ASSERT_FALSE(current().lifecycle().isRetrying());
        parley::test::runPostedEvents();
        const QStringList lines = captured.lines();
        for (const QString &line : lines) {
            const char *name = nameOf(line);
            EXPECT_TRUE(name
                        && (QLatin1String(name) == QLatin1String("loss") || QLatin1String(name) == QLatin1String("attempt")
                            || QLatin1String(name) == QLatin1String("request")))
                << "a line of its own: " << line.toStdString();
        }
        EXPECT_FALSE(lines.isEmpty()) << "the loss was not told";
    }
}
