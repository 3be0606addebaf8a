// The memo and chat records the messenger files for the message box are kept
// until the box confirms them: held while it does not listen, handed over
// oldest first once it does, handed over again to the next box when one
// went without confirming, each to its own user's box, at most 1,000 of
// them. Alone on the private bus, and end to end: the real controller signed
// in to the local service, the real Pigeonhole started by it (slowly, or
// killed while records flow), its store read back.
#include "EndToEndSupport.h"
#include "Shell/PlugIns/MessageBoxRecordQueue.h"
#include "Shell/PlugIns/PlugInRestartLimit.h"
#include "Shell/PlugIns/PlugInSide.h"

#include "BusMarks.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>

namespace parley::shell::test {
namespace {

namespace n = parley::notifications;

QVariantMap memoRecord(const QString &uuid, const QString &subject)
{
    return {{QStringLiteral("msgType"), QStringLiteral("inbox")}, {QStringLiteral("uuid"), uuid},
            {QStringLiteral("subject"), subject}, {QStringLiteral("suserID"), QStringLiteral("bob@parley.test")},
            {QStringLiteral("bodyData"), subject}, {QStringLiteral("unread"), 1}};
}

// What the box hears on the bus.
class BoxEar
{
public:
    BoxEar() : mMarks(*privateCenter())
    {
        for (const char *name : {n::kSaveMemoDocument, n::kSaveChatDocument})
            privateCenter()->addObserver(&mContext, QLatin1String(name),
                                         [this](const DistributedNotification &note) { heard << note; });
    }
    // The subjects of what it heard, once everything posted so far has come.
    QStringList subjects()
    {
        EXPECT_TRUE(mMarks.heardAllPostedBefore(*privateCenter()));
        QStringList out;
        for (const DistributedNotification &note : heard)
            out << note.userInfo.value(QStringLiteral("subject")).toString();
        return out;
    }
    QList<DistributedNotification> heard;

private:
    QObject mContext;
    parley::test::BusMarks mMarks;
};

class RecordQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(privateCenter(), nullptr) << "no private session bus"; }
    // The box confirms what it heard.
    static void confirm(MessageBoxRecordQueue &queue, const QList<DistributedNotification> &heard)
    {
        for (const DistributedNotification &note : heard)
            queue.recordFiled(note.object);
    }
};

TEST_F(RecordQueueTest, KeptUntilConfirmedAndHandedOverAgainToTheNextBox)
{
    QString user; // nobody signed in yet
    MessageBoxRecordQueue queue([&user] { return user; });
    BoxEar box;
    // Before the box listens: held.
    EXPECT_TRUE(plugin::postSaveMemoDocument(memoRecord("1", "first"), *privateCenter()));
    user = QStringLiteral("alice@parley.test");
    EXPECT_TRUE(plugin::postSaveChatDocument({{QStringLiteral("subject"), QStringLiteral("second")}}, *privateCenter()));
    EXPECT_TRUE(plugin::postSaveMemoDocument(memoRecord("3", "third"), *privateCenter()));
    EXPECT_EQ(box.subjects(), QStringList());
    EXPECT_EQ(queue.heldCount(), 3);

    queue.boxListening(user);
    ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == 3; }));
    EXPECT_EQ(box.subjects(), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(box.heard[1].name, QLatin1String(n::kSaveChatDocument));
    // Each under an id of its own, which the box confirms.
    QStringList ids;
    for (const DistributedNotification &note : box.heard)
        ids << note.object;
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains(QString()));
    EXPECT_EQ(queue.heldCount(), 3); // not yet confirmed
    queue.recordFiled(box.heard[0].object);
    EXPECT_EQ(queue.heldCount(), 2);

    // Listening, the next goes at once.
    plugin::postSaveMemoDocument(memoRecord("4", "fourth"), *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == 4; }));
    EXPECT_EQ(queue.heldCount(), 3);

    // The box died without confirming the rest: held again, and the next box
    // gets all that is unconfirmed, oldest first, under the same ids.
    queue.boxGone();
    plugin::postSaveMemoDocument(memoRecord("5", "fifth"), *privateCenter());
    EXPECT_EQ(box.subjects().size(), 4);
    box.heard.clear();
    queue.boxListening(user);
    ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == 4; }));
    EXPECT_EQ(box.subjects(), (QStringList{"second", "third", "fourth", "fifth"}));
    EXPECT_EQ(box.heard[0].object, ids[1]);
    confirm(queue, box.heard);
    EXPECT_EQ(queue.heldCount(), 0);
}

// A record belongs to the user signed in when it was filed: it waits for
// that user's next box and never goes into another user's store.
TEST_F(RecordQueueTest, ARecordGoesOnlyToItsOwnUsersBox)
{
    QString user = QStringLiteral("alice@parley.test");
    MessageBoxRecordQueue queue([&user] { return user; });
    BoxEar box;
    plugin::postSaveMemoDocument(memoRecord("a-1", "alice's"), *privateCenter());
    queue.boxGone(); // alice signs out before a box listened
    user = QStringLiteral("bob@parley.test");
    queue.boxListening(user);
    plugin::postSaveMemoDocument(memoRecord("b-1", "bob's"), *privateCenter());
    EXPECT_EQ(box.subjects(), QStringList{"bob's"});
    confirm(queue, box.heard);
    EXPECT_EQ(queue.heldCount(), 1);

    queue.boxGone();
    box.heard.clear();
    user = QStringLiteral("alice@parley.test");
    queue.boxListening(user);
    EXPECT_EQ(box.subjects(), QStringList{"alice's"});
}

TEST_F(RecordQueueTest, AtMostAThousandWaitAndTheOldestGoFirst)
{
    MessageBoxRecordQueue queue([] { return QString(); });
    for (int i = 0; i < MessageBoxRecordQueue::kLimit + 5; ++i)
        plugin::postSaveMemoDocument(memoRecord(QString::number(i), QString::number(i)), *privateCenter());
    EXPECT_EQ(queue.heldCount(), MessageBoxRecordQueue::kLimit);
    BoxEar box;
    queue.boxListening(QStringLiteral("alice@parley.test"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == MessageBoxRecordQueue::kLimit; }, 20000));
    const QStringList subjects = box.subjects();
    EXPECT_EQ(subjects.first(), "5");
    EXPECT_EQ(subjects.last(), QString::number(MessageBoxRecordQueue::kLimit + 4));
    // Unconfirmed, they stay within the bound too; the box listens, so it
    // gets the next one at once.
    plugin::postSaveMemoDocument(memoRecord("more", "more"), *privateCenter());
    EXPECT_EQ(queue.heldCount(), MessageBoxRecordQueue::kLimit);
    EXPECT_EQ(box.subjects().value(MessageBoxRecordQueue::kLimit), QStringLiteral("more"));
}

TEST_F(RecordQueueTest, WithoutAQueueRecordsArePostedAtOnce)
{
    {
        MessageBoxRecordQueue queue([] { return QString(); });
    } // gone: uninstalled
    EXPECT_EQ(plugin::recordKeeper(), nullptr);
    BoxEar box;
    plugin::postSaveMemoDocument(memoRecord("1", "direct"), *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == 1; }));
}

// At most three restarts within any minute.
TEST(PlugInRestartLimitTest, ThreeWithinAnyMinute)
{
    qint64 now = 0;
    PlugInRestartLimit limit([&now] { return now; });
    EXPECT_TRUE(limit.allow());
    now = 10000;
    EXPECT_TRUE(limit.allow());
    now = 20000;
    EXPECT_TRUE(limit.allow());
    now = 59999;
    EXPECT_FALSE(limit.allow()); // the fourth within the first one's minute
    now = 60000;
    EXPECT_TRUE(limit.allow()); // the first one's minute is over
    EXPECT_FALSE(limit.allow());
    now = 80000;
    EXPECT_TRUE(limit.allow());
}

// The real controller starts the real Pigeonhole (two seconds late) at the
// sign-in; memos and a chat log filed before it runs and while it starts are
// in its store, in the order they were filed.
// Waits until `done`, as long as `progress` keeps moving: a slow machine
// (sanitizers, load) gets the time it needs; a flow that is stuck fails after
// `stallMs` without any.
bool waitWhileProgressing(const std::function<bool()> &done, const std::function<QString()> &progress,
                          int stallMs = 60000)
{
    QString last = progress();
    while (parley::test::waitUntil([&] { return done() || progress() != last; }, stallMs)) {
        if (done())
            return true;
        last = progress();
    }
    return false;
}

class MessageBoxRecordsEndToEnd : public ShellEndToEnd
{
protected:
    void TearDown() override
    {
        // The box ends with the messenger's quit.
        if (mController)
            mController->applicationWillTerminate();
        parley::test::waitUntil(
            [] { return !ShellWindows::plugInManager().isPlugInRunning(QLatin1String(n::kMessageBoxPlugInID)); },
            10000);
        ShellEndToEnd::TearDown();
        mPlugInSide.reset();
    }
    // The shipped box as the plug-in's program, on the private bus, after
    // `delaySeconds`.
    void useTheRealBox(int delaySeconds)
    {
        ASSERT_TRUE(useTheRealMessageBox(mSettings->resourceFolder() + QStringLiteral("/Pigeonhole.app"),
                                         privateBusAddress(), delaySeconds));
    }
    // The local service, the real plug-in manager and the controller, whose
    // plug-in list holds the box.
    void startMessenger()
    {
        startService();
        // The version check asks the local service, not a host of the web.
        PLEndpoints endpoints = PLEndpoints::current();
        endpoints.webUpdate = endpoints.webMemo;
        PLEndpoints::setCurrent(endpoints);
        mPlugInSide = std::make_unique<PlugInSide>(nullptr, &mScheduler);
        controller();
        ASSERT_TRUE(parley::test::waitUntil(
            [] { return !ShellWindows::plugInManager().pluginForID(QLatin1String(n::kMessageBoxPlugInID)).isEmpty(); },
            20000));
    }
    static bool boxRuns()
    {
        return ShellWindows::plugInManager().isPlugInRunning(QLatin1String(n::kMessageBoxPlugInID));
    }
    QString rows(const QString &sql) const
    {
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {mSettings->supportFolder() + QStringLiteral("/Message/alice@parley.test.sqlite"), sql});
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // The real plug-in manager, which starts the box.
    std::unique_ptr<PlugInSide> mPlugInSide;
};

TEST_F(MessageBoxRecordsEndToEnd, RecordsFiledBeforeASlowBoxListensReachItsStoreInOrder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    // The shipped box, slow to start.
    useTheRealBox(2);
    startMessenger();

    // Before the sign-in the box does not run.
    plugin::postSaveMemoDocument(memoRecord("u-1", "before the box"), *privateCenter());
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(parley::test::waitUntil(boxRuns));
    // Started, not yet listening.
    plugin::postSaveMemoDocument(memoRecord("u-2", "while it starts"), *privateCenter());
    plugin::postSaveChatDocument({{QStringLiteral("chatUserID"), QStringLiteral("bob@parley.test")},
                                  {QStringLiteral("bodyData"), QStringLiteral("Chat with Bob\nsaved early\nbye")}},
                                 *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return rows("SELECT count(*) FROM MemoContext") == QLatin1String("2"); }, 30000))
        << "the records did not reach the box";
    EXPECT_EQ(rows("SELECT group_concat(subject, '|') FROM (SELECT subject FROM MemoContext ORDER BY id)"),
              "before the box|while it starts");
    ASSERT_TRUE(parley::test::waitUntil([&] { return rows("SELECT title FROM ChatContext") == "saved early"; }));
    // Listening now: the next one goes at once.
    plugin::postSaveMemoDocument(memoRecord("u-3", "after"), *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil([&] { return rows("SELECT count(*) FROM MemoContext") == QLatin1String("3"); }, 10000));
    EXPECT_EQ(rows("PRAGMA integrity_check"), "ok");
}

// The real box is killed (SIGKILL) three times while memos and chat logs
// keep coming: each time the messenger starts it again, hands it what it had
// not confirmed (also what was posted to nobody while it lay dead), and the
// store holds every record exactly once.
TEST_F(MessageBoxRecordsEndToEnd, ABoxKilledWhileRecordsFlowComesBackAndStoresEveryRecordOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    useTheRealBox(0);
    startMessenger();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(parley::test::waitUntil(boxRuns));

    constexpr int kMemos = 60;
    constexpr int kKills = 3;
    int posted = 0;
    int chats = 0;
    int kills = 0;
    qint64 lastKilled = 0;
    QTimer flow;
    QObject::connect(&flow, &QTimer::timeout, [&] {
        // Killed a quarter of the way, half way and three quarters: the flow
        // waits there until a box runs to be killed (one started again may be
        // slow to come up).
        if (kills < kKills && posted >= (kills + 1) * kMemos / (kKills + 1)) {
            const QDBusReply<uint> pid =
                privateCenter()->bus().interface()->servicePid(QStringLiteral("org.parley.Pigeonhole"));
            // Not the one killed last, its name not yet released.
            if (!pid.isValid() || qint64(pid.value()) == lastKilled || ::kill(pid_t(pid.value()), SIGKILL) != 0)
                return;
            lastKilled = pid.value();
            ++kills;
        }
        if (posted == kMemos) {
            flow.stop();
            return;
        }
        ++posted;
        plugin::postSaveMemoDocument(memoRecord(QStringLiteral("m-%1").arg(posted), QStringLiteral("memo %1").arg(posted)),
                                     *privateCenter());
        if (posted % 10 == 0) {
            ++chats;
            plugin::postSaveChatDocument({{QStringLiteral("chatUserID"), QStringLiteral("bob@parley.test")},
                                          {QStringLiteral("bodyData"), QStringLiteral("Chat with Bob\nlog %1\nbye").arg(posted)}},
                                         *privateCenter());
        }
    });
    flow.start(25);
    ASSERT_TRUE(waitWhileProgressing([&] { return posted == kMemos && kills == kKills; },
                                     [&] { return QStringLiteral("%1 %2").arg(posted).arg(kills); }))
        << posted << " posted, " << kills << " kills";
    const auto memoCount = [&] { return rows("SELECT count(*) FROM MemoContext"); };
    ASSERT_TRUE(waitWhileProgressing([&] { return memoCount() == QString::number(kMemos); }, memoCount))
        << memoCount().toStdString() << " memos";
    const auto chatCount = [&] { return rows("SELECT count(*) FROM ChatContext"); };
    ASSERT_TRUE(waitWhileProgressing([&] { return chatCount() == QString::number(chats); }, chatCount))
        << chatCount().toStdString() << " chat logs";
    // Every record confirmed, none is handed over again; and one more memo,
    // filed after all, is filed by the box after every copy it was handed.
    const auto *queue = dynamic_cast<const MessageBoxRecordQueue *>(plugin::recordKeeper());
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(parley::test::waitUntil([&] { return queue->heldCount() == 0; }, 30000)) << queue->heldCount();
    plugin::postSaveMemoDocument(memoRecord(QStringLiteral("m-last"), QStringLiteral("the last")), *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return rows("SELECT count(*) FROM MemoContext WHERE uuid = 'm-last'") == QLatin1String("1"); }, 30000));
    // None was handed over again once filed: every memo is still unread.
    EXPECT_EQ(rows("SELECT count(*), count(DISTINCT uuid), count(DISTINCT subject), sum(unread) FROM MemoContext"),
              QStringLiteral("%1|%1|%1|%1").arg(kMemos + 1));
    EXPECT_EQ(rows("SELECT count(*), count(DISTINCT title) FROM ChatContext"), QStringLiteral("%1|%1").arg(chats));
    EXPECT_EQ(rows("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(boxRuns());

    // Told to quit at the sign-out, it ends and stays ended.
    current().logoutAction();
    ASSERT_TRUE(parley::test::waitUntil([&] { return login().selectedTab() == LoginView::SignedOutTab; }, 10000));
    const auto boxOnBus = [] {
        return privateCenter()->bus().interface()->isServiceRegistered(QStringLiteral("org.parley.Pigeonhole")).value();
    };
    // Once the plug-in manager has seen it end, the controller has decided:
    // a box started again would be running at once.
    ASSERT_TRUE(parley::test::waitUntil([&] { return !boxOnBus() && !boxRuns(); }, 10000));
    parley::test::runPostedEvents();
    EXPECT_FALSE(boxRuns());
    EXPECT_FALSE(boxOnBus());
}

} // namespace
} // namespace parley::shell::test
