// End to end: the local service, this client signed in through the real
// account-session facade with the memo windows' manager installed, and
// parley-headless as the other user. A buddy request accepted into a chosen
// group shows on both sides; memos go each way through the windows, shown as
// "showMemoIndex" says; the message box's side of a private bus sees every
// memo filed, and nothing for one opened from the box.

#include "BuddyList/BuddyRequestController.h"
#include "Shell/Adapters/FacadeBuddySession.h"
#include "Shell/Windows/ShellWindows.h"
#include "Chat/ChatLogBody.h"
#include "Conversation/KCWebView.h"
#include "HeadlessPeer.h"
#include "LocalService.h"
#include "PlugInNotifications.h"
#include "MemoWindowFixture.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "Sessions/PLEncrypUtil.h"
#include "PLRecordingShell.h"
#include "SqliteTool.h"
#include "TestPki.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"

#include <QComboBox>
#include <QTextBrowser>
#include <QProcess>
#include <QLineEdit>
#include <QTemporaryDir>

namespace memo::test {
namespace {

using facade::test::HeadlessPeer;
using parley::test::runPostedEvents;
using parley::test::waitUntil;

// The shell as the core sees it: the related-memo requests' cookies go to the manager.
class MemoShell final : public PLRecordingShell
{
public:
    // Each cookie and tid pair goes to the recording base first and then to the manager, so the
    // answer to a related-memo request can find the window that asked for it.
    void setCookie(const QString &cookie, const QString &tid) override
    {
        PLRecordingShell::setCookie(cookie, tid);
        if (manager)
            manager->setCookie(cookie, tid);
    }
    // Null outside the span between SetUp and TearDown, so cookies that arrive outside it reach
    // only the recording base.
    MessageWindowManager *manager = nullptr;
};

class MemoEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const parley::test::TestPki &pki = parley::test::TestPki::shared();
        // The service speaks TLS with certificates the test makes; SSL_CERT_FILE points the client
        // at the test CA, so the service's chain is accepted.
        ASSERT_TRUE(pki.made) << "the openssl tool could not make the test certificates";
        qputenv("SSL_CERT_FILE", pki.caPem.toLocal8Bit());
        PLEncrypUtil::install();
        // These tests need a dbus-daemon. Without one they fail rather than skip.
        ASSERT_TRUE(PrivateBus::available() && bus.isRunning()) << "no dbus-daemon";

        // The shared defaults are redirected into the temporary folder, and TearDown sets them
        // back to defaultPath.
        UserDefaults::standardUserDefaults().setPath(mFolder.filePath(QStringLiteral("defaults.plist")));
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().resetForTesting();
        PrefsManager::setCurrentUserProvider(&user);
        UserDefaults::standardUserDefaults().setUserDictionary(QStringLiteral("alice@parley.test"),
                                                               KCDefaultUserPreferences());
        // Installing the shell as the shared shell services is how the core's setCookie calls
        // reach MemoShell.
        PLShellServices::setShared(&shell);

        const QString data = mFolder.filePath(QStringLiteral("accounts.json"));
        QFile file(data);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The data file holds two accounts. Alice has group 1, Friends, and group 2, Work; the
        // buddy-request test picks Work from these.
        file.write(R"({"accounts": [
  {"id": "alice@parley.test", "password": "alice-pw", "cmn": "300001", "name": "Alice",
   "groups": [{"id": "1", "name": "Friends"}, {"id": "2", "name": "Work"}]},
  {"id": "bob@parley.test", "password": "bob-pw", "cmn": "300002", "name": "Bob"}
]})");
        file.close();
        localservice::ServiceOptions options;
        options.dataFile = data;
        options.certChainFile = pki.goodChain;
        options.keyFile = pki.key;
        QString error;
        ASSERT_TRUE(service.start(options, &error)) << error.toStdString();
        // The current endpoints are saved for TearDown to restore. The dispatch address and every
        // web endpoint then point at the local service's ports, so the facade signs in and opens
        // pages locally.
        mSavedEndpoints = PLEndpoints::current();
        PLEndpoints endpoints = mSavedEndpoints;
        endpoints.dispatchHost = QStringLiteral("127.0.0.1");
        endpoints.dispatchPort = service.dispatchPort();
        const QString web = QStringLiteral("http://127.0.0.1:%1").arg(service.webPort());
        endpoints.webMail = endpoints.webMemo = endpoints.webSister = web;
        PLEndpoints::setCurrent(endpoints);

        // The messenger and the box use separate bus connections, so the box hears the messenger's
        // posts across the bus as a separate process would.
        messenger = std::make_unique<DistributedNotificationCenter>(bus.connect(QStringLiteral("e2e-messenger")));
        box = std::make_unique<DistributedNotificationCenter>(bus.connect(QStringLiteral("e2e-box")));
        box->addObserver(QLatin1String(notifications::kSaveMemoDocument),
                         [this](const DistributedNotification &n) { saved.append(n.userInfo); });
        facade = std::make_unique<PLParleySession>();
        // With the facade set, the windows' sends and memo requests go through the real session
        // instead of the recording answers.
        services.facade = facade.get();
        defaults = std::make_unique<UserDefaults>(mFolder.filePath(QStringLiteral("memo.plist")));
        // The manager listens on the default center, the one the facade posts to, unlike the
        // fixture's own center in MemoWindowFixture.
        manager = std::make_unique<MessageWindowManager>(services, NotificationCenter::defaultCenter(), messenger.get(),
                                                         *defaults);
        shell.manager = manager.get();
        // A null name and a null sender observe every notification, and each one is appended to
        // posted for waitForPosted to search.
        mObserver = NotificationCenter::defaultCenter().addObserver(
            QString(), nullptr, [this](const Notification &n) { posted.append({n.name, n.userInfo}); });
    }

    void TearDown() override
    {
        // Teardown runs in reverse: the observer is removed, and the manager is detached from the
        // shell and destroyed before the facade, so no callback reaches a destroyed object. Queued
        // events are then drained before the singletons are reset.
        NotificationCenter::defaultCenter().removeObserver(mObserver);
        shell.manager = nullptr;
        manager.reset();
        services.facade = nullptr;
        facade.reset();
        runPostedEvents();
        PLShellServices::setShared(nullptr);
        PrefsManager::setCurrentUserProvider(nullptr);
        PLEndpoints::setCurrent(mSavedEndpoints);
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().resetForTesting();
        UserDefaults::standardUserDefaults().setPath(UserDefaults::defaultPath());
    }

    // Returns the userInfo of the earliest posted notification with that name, so an older
    // notification of the same name wins. It returns nullopt on timeout.
    std::optional<QVariantMap> waitForPosted(const char *name, int timeoutMs = 15000)
    {
        std::optional<QVariantMap> found;
        waitUntil(
            [&] {
                for (const auto &[n, info] : std::as_const(posted))
                    if (n == QLatin1String(name)) {
                        found = info;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    // The message field is Parley-encoded, so it is decoded before the text is searched.
    static bool anyWithText(const QVariantMap &info, const QString &text)
    {
        return parley::stringByParleyDecoding(info.value(QStringLiteral("message")).toString()).contains(text);
    }

    struct AliceUser final : PLCurrentUserProvider {
        QString currentUserID() const override { return QStringLiteral("alice@parley.test"); }
    } user;
    QTemporaryDir mFolder;
    PrivateBus bus;
    MemoShell shell;
    localservice::LocalService service;
    PLEndpoints mSavedEndpoints;
    RecordingMemoServices services;
    parley::test::ScriptedAlerts alerts;
    std::unique_ptr<DistributedNotificationCenter> messenger;
    std::unique_ptr<DistributedNotificationCenter> box;
    std::unique_ptr<PLParleySession> facade;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<MessageWindowManager> manager;
    QList<QPair<QString, QVariantMap>> posted;
    QList<QVariantMap> saved;
    NotificationCenter::Token mObserver = 0;
};

TEST_F(MemoEndToEnd, ABuddyRequestAcceptedIntoAGroupThenMemosEachWayFiledInTheBox)
{
    // Sign-in is asynchronous; it is judged complete only when LoginCompleted is posted on the
    // default center.
    facade->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitForPosted(notifications::kLoginCompleted)) << "alice did not sign in";
    // Bob runs as a separate headless client that signs in through dispatch, like a real client.
    HeadlessPeer bob(service.dispatchPort(), QStringLiteral("bob@parley.test"), QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor("ParleyLoginCompleted", {}, 15000));

    // Bob asks; Alice accepts him into "Work".
    bob.command(QStringLiteral("request alice@parley.test 0 \"It's Bob\""));
    // The request notification carries the sender's ID and CMN, which the controller needs to show
    // its window.
    const std::optional<QVariantMap> request = waitForPosted(notifications::kBuddyManagerRequestedAddBuddy);
    ASSERT_TRUE(request);
    // The lambda reads facade on each call, so the buddy session always uses the facade that
    // currently exists.
    FacadeBuddySession buddySession([this] { return facade.get(); });
    parley::shell::ShellWindows shellWindows;
    BuddyRequestController requests(shellWindows, buddySession);
    requests.showBuddyRequestWindow(request->value(QLatin1String(notifications::kKeyFromID)).toString(),
                                    request->value(QLatin1String(notifications::kKeyFromCMN)).toString(),
                                    request->value(QStringLiteral("message")).toString());
    ASSERT_TRUE(requests.window());
    QComboBox *groups = requests.window()->groupSelectButton();
    // The group is chosen by its text, not by its index, so the order of the combo box does not
    // matter.
    const int work = groups->findText(QStringLiteral("Work"));
    ASSERT_GE(work, 0);
    groups->setCurrentIndex(work);
    requests.window()->buddyAcceptAction();
    // Acceptance counts only once Bob appears in group "2", the ID given to Work in the account
    // data.
    ASSERT_TRUE(waitUntil(
        [] {
            const PLGroupPtr group = PLBuddyManager::sharedManager().groupForID(QStringLiteral("2"));
            return group && group->buddyForID(QStringLiteral("bob@parley.test"));
        },
        15000))
        << "Bob is not in Alice's group Work";
    // Bob asks for his own entry for Alice; the wait passes once a line arrives with her velaID,
    // which shows the accepted request on his side.
    bob.command(QStringLiteral("buddy alice@parley.test"));
    ASSERT_TRUE(bob.waitForLine([](const QJsonObject &line) {
        return line.value(QStringLiteral("buddy")).toObject().value(QStringLiteral("velaID")).toString()
            == QLatin1String("alice@parley.test");
    })) << "Alice is not on Bob's list";

    // A memo to Alice opens a window (showMemoIndex 1) and is filed.
    PrefsManager::setNoti_IsShowMemoType(1);
    // The text carries < and >, so the window and the box must keep it as plain text.
    bob.command(QStringLiteral("memo alice@parley.test \"Lunch <today>?\""));
    ASSERT_TRUE(waitUntil([&] { return !manager->recvMessageWindows().isEmpty(); }, 15000));
    ReceiveMessageWindowController *read = manager->recvMessageWindows()[0];
    EXPECT_TRUE(read->messageText()->toPlainText().contains(QStringLiteral("Lunch <today>?")));
    // Two records arrive: the first files the memo as inbox, and the second, with the same uuid,
    // records that it was opened.
    ASSERT_TRUE(waitUntil([&] { return saved.size() >= 2; }));
    EXPECT_EQ(saved[0].value(QStringLiteral("msgType")), QStringLiteral("inbox"));
    EXPECT_EQ(saved[0].value(QStringLiteral("suserID")), QStringLiteral("bob@parley.test"));
    EXPECT_EQ(saved[0].value(QStringLiteral("bodyData")), QStringLiteral("Lunch <today>?"));
    EXPECT_EQ(saved[1].value(QStringLiteral("uuid")), saved[0].value(QStringLiteral("uuid"))); // opened: read

    // Alice answers from the window; Bob receives it and the box files it as sent.
    read->replyAction();
    // replyAction opens exactly one compose window, addressed to the memo's sender.
    ASSERT_EQ(manager->sendMessageWindows().size(), 1);
    MessageWindowController *compose = manager->sendMessageWindows()[0];
    EXPECT_EQ(compose->tokenizeTargetIDs(), QStringList{QStringLiteral("bob@parley.test")});
    compose->messageText()->setPlainText(QStringLiteral("Yes, at noon"));
    compose->sendAction();
    // No scripted alert was raised by the send.
    EXPECT_TRUE(alerts.shown.empty());
    const std::optional<QVariantMap> answer = bob.waitFor(
        "ParleyMessageReceived", [](const QVariantMap &info) { return anyWithText(info, QStringLiteral("Yes, at noon")); },
        15000);
    ASSERT_TRUE(answer);
    // The third record is the outbox copy of Alice's answer, with Bob as its only recipient.
    ASSERT_TRUE(waitUntil([&] { return saved.size() >= 3; }));
    EXPECT_EQ(saved[2].value(QStringLiteral("msgType")), QStringLiteral("outbox"));
    EXPECT_EQ(saved[2].value(QStringLiteral("ruserID")).toStringList(), QStringList{QStringLiteral("bob@parley.test")});
    EXPECT_EQ(saved[2].value(QStringLiteral("bodyData")), QStringLiteral("Yes, at noon"));

    // With showMemoIndex 0 the next memo only notifies (and is filed).
    PrefsManager::setNoti_IsShowMemoType(0);
    // The window count is taken before the memo, so the check below can show that no window
    // opened.
    const qsizetype windows = manager->recvMessageWindows().size();
    bob.command(QStringLiteral("memo alice@parley.test \"Second one\""));
    ASSERT_TRUE(waitUntil([&] { return saved.size() >= 4; }, 15000));
    EXPECT_EQ(saved[3].value(QStringLiteral("bodyData")), QStringLiteral("Second one"));
    // The notice-only memo went through incMemoCount once, and the count of receive windows is
    // unchanged.
    EXPECT_EQ(services.memoCount, 1);
    EXPECT_EQ(manager->recvMessageWindows().size(), windows);

    // Bob answers in the thread: Alice's window asks for the thread through the
    // session and the answer comes back to it by its transaction number.
    PrefsManager::setNoti_IsShowMemoType(1);
    // Bob answers with the cookie of Alice's memo, so his memo arrives marked as related.
    bob.command(QStringLiteral("memo-reply %1 alice@parley.test \"Noon it is\"")
                    .arg(answer->value(QStringLiteral("cookie")).toString()));
    ASSERT_TRUE(waitUntil([&] { return manager->recvMessageWindows().size() == windows + 1; }, 15000));
    ReceiveMessageWindowController *threaded = manager->recvMessageWindows().last();
    ASSERT_EQ(threaded->info().value(QStringLiteral("related")), QStringLiteral("Y"));
    threaded->showRefMessagesAction();
    // The thread text fills in asynchronously, once the session's answer is routed back; both
    // earlier memos must appear in it.
    ASSERT_TRUE(waitUntil([&] { return !threaded->refMessagesText()->toPlainText().isEmpty(); }, 15000));
    const QString thread = threaded->refMessagesText()->toPlainText();
    EXPECT_TRUE(thread.contains(QStringLiteral("Lunch <today>?"))) << thread.toStdString();
    EXPECT_TRUE(thread.contains(QStringLiteral("Yes, at noon"))) << thread.toStdString();
    ASSERT_TRUE(waitUntil([&] { return saved.size() >= 6; })); // filed, then opened
    // The count is taken here, so reopening a memo from the box can be shown to file nothing more.
    const qsizetype filed = saved.size();

    // The box opens a filed memo: a window, and nothing filed again.
    QVariantMap payload{{QStringLiteral("suserID"), QStringLiteral("bob@parley.test")},
                        {QStringLiteral("ruserID"), QStringList{QStringLiteral("alice@parley.test")}},
                        {QStringLiteral("subject"), QStringLiteral("Second one")},
                        {QStringLiteral("date"), QDateTime::currentDateTime()},
                        {QStringLiteral("bodyData"), QStringLiteral("Second one")},
                        {QStringLiteral("uuid"), saved[3].value(QStringLiteral("uuid")).toString()}};
    // The box asks to read the fourth filed memo by its uuid. The manager opens a window for it.
    ASSERT_TRUE(parley::plugin::postReadMemoDocument(payload, *box));
    ASSERT_TRUE(waitUntil([&] { return manager->recvMessageWindows().size() == windows + 2; }));
    // Everything the messenger posted so far has reached the box.
    parley::test::BusMarks marks(*box);
    // Waiting until the box has heard everything the messenger posted keeps the size check from
    // running ahead of delivery on the bus.
    ASSERT_TRUE(marks.heardAllPostedBefore(*messenger));
    EXPECT_EQ(saved.size(), filed);
}

TEST_F(MemoEndToEnd, AMemoReceivedReachesTheRealMessageBoxsStoreAndItsReadMarkAndAnswerFollow)
{
    // The box's store is read with the sqlite3 command-line tool, so without it the test is
    // skipped.
    if (!pigeonhole::test::sqliteToolAvailable())
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    // The real message box, from a copy of its bundle, on the same private bus.
    QTemporaryDir boxHome;
    const QString bundle = boxHome.filePath(QStringLiteral("data/Parley/PlugIn/Pigeonhole.app"));
    // The bundle is copied under boxHome, so everything the box writes stays inside this test's
    // temporary folder.
    ASSERT_TRUE(parley::test::copyTree(QStringLiteral(PIGEONHOLE_BUNDLE_DIR), bundle));
    QList<DistributedNotification> heard;
    QObject listening; // ends the registrations before `heard` goes
    for (const char *name : {notifications::kPlugUserInfo, notifications::kUnreadMemoCount})
        messenger->addObserver(&listening, QLatin1String(name),
                               [&heard](const DistributedNotification &n) { heard.append(n); });
    // Returns the object of the latest unread-count notification, which carries the count as text,
    // or an empty string if none has come.
    const auto lastCount = [&heard] {
        for (qsizetype i = heard.size() - 1; i >= 0; --i)
            if (heard[i].name == QLatin1String(notifications::kUnreadMemoCount))
                return heard[i].object;
        return QString();
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child is given the private bus and the offscreen platform, and HOME and the XDG folders
    // under boxHome, so its store is created at the path read below.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), boxHome.path());
    for (const char *xdg : {"DATA", "CONFIG", "CACHE"})
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(xdg)),
                           boxHome.filePath(QString::fromLatin1(xdg).toLower()));
    environment.remove(QStringLiteral("PARLEY_RESOURCE_DIR"));
    QProcess box;
    box.setProcessEnvironment(environment);
    box.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    box.start(bundle + QStringLiteral("/Contents/MacOS/Pigeonhole"), {});
    ASSERT_TRUE(box.waitForStarted(10000));
    // The guard kills the box on every exit, including a failed ASSERT, and waits for it to
    // finish.
    const auto stop = qScopeGuard([&box] {
        box.kill();
        box.waitForFinished(10000);
    });
    // Any notification from the box shows it is up before the user is announced to it.
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }, 20000)) << "the box did not announce itself";
    ASSERT_TRUE(parley::plugin::postLoginUserInfo(QStringLiteral("alice@parley.test"), *messenger));
    // Once told who is signed in, the box reports an unread count of 0 for the new, empty store.
    ASSERT_TRUE(waitUntil([&] { return lastCount() == QLatin1String("0"); }, 20000));
    const QString store = boxHome.filePath(QStringLiteral("data/Parley/Message/alice@parley.test.sqlite"));
    // Lists memos joined with their folder, ordered by id, with one line per memo giving folder,
    // sender, subject and unread as the expected strings below show.
    const auto rows = [&store] {
        return pigeonhole::test::sqliteTool(store, QStringLiteral("SELECT f.folderName, m.suserID, m.subject, m.unread "
                                                                  "FROM MemoContext m JOIN MemoFolder f ON "
                                                                  "f.id = m.memoFolder ORDER BY m.id"));
    };

    facade->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitForPosted(notifications::kLoginCompleted)) << "alice did not sign in";
    HeadlessPeer bob(service.dispatchPort(), QStringLiteral("bob@parley.test"), QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor("ParleyLoginCompleted", {}, 15000));

    // Only a notice: the memo is filed unread.
    PrefsManager::setNoti_IsShowMemoType(0);
    // With show type 0, no window opens and the memo is filed unread, so the box's count rises to
    // 1.
    bob.command(QStringLiteral("memo alice@parley.test \"Hello box\""));
    ASSERT_TRUE(waitUntil([&] { return lastCount() == QLatin1String("1"); }, 20000));
    EXPECT_EQ(rows(), QStringLiteral("inbox|bob@parley.test|Hello box|1"));

    // Opened from its notice: read in the box.
    const std::optional<QVariantMap> memoInfo = waitForPosted(notifications::kMessageReceived);
    ASSERT_TRUE(memoInfo);
    // Opening a window from the posted memo info marks the memo read, and the count returns to 0.
    manager->createReceiveMessageWindowWithInfo(*memoInfo);
    ASSERT_TRUE(waitUntil([&] { return lastCount() == QLatin1String("0"); }, 20000));
    EXPECT_EQ(rows(), QStringLiteral("inbox|bob@parley.test|Hello box|0"));

    // Answered: the answer is in the outbox.
    ASSERT_EQ(manager->recvMessageWindows().size(), 1);
    manager->recvMessageWindows()[0]->replyAction();
    ASSERT_EQ(manager->sendMessageWindows().size(), 1);
    manager->sendMessageWindows()[0]->messageText()->setPlainText(QStringLiteral("Hello you"));
    manager->sendMessageWindows()[0]->sendAction();
    // Polls until a row in the outbox exists; then both rows are checked in id order.
    ASSERT_TRUE(waitUntil([&] { return rows().contains(QStringLiteral("outbox")); }, 20000));
    EXPECT_EQ(rows(), QStringLiteral("inbox|bob@parley.test|Hello box|0\noutbox|alice@parley.test|Hello you|0"));

    // A chat log saved as a chat window saves it lands in the chat box.
    const QVariantMap chatLog = parley::ChatLogBody::messageBoxRecord(
        QStringLiteral("Bobby"), QString(), QStringLiteral("Bobby says:\nSee you at six\n"),
        {QStringLiteral("bob@parley.test")}, {QStringLiteral("Bobby")}, QDateTime::currentDateTime());
    // The chat log is posted on the messenger, as a chat window would post it.
    ASSERT_TRUE(parley::plugin::postSaveChatDocument(chatLog, *messenger));
    const auto chats = [&store] {
        return pigeonhole::test::sqliteTool(store, QStringLiteral("SELECT f.folderName, c.chatUserID, "
                                                                  "instr(c.bodyData, 'See you at six') > 0 "
                                                                  "FROM ChatContext c JOIN ChatFolder f ON "
                                                                  "f.id = c.chatFolder ORDER BY c.id"));
    };
    ASSERT_TRUE(waitUntil([&] { return !chats().isEmpty(); }, 20000));
    EXPECT_EQ(chats(), QStringLiteral("chatbox|bob@parley.test|1"));
}

} // namespace
} // namespace memo::test
