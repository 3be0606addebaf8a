// The message box and the assembled program (ParleyProgram) against the
// local service: the box's setting survives the program's quit; the box's
// five memo requests reach the program on its plug-in bus; a quit that begins during the sign-in (the English interface's
// refusal) starts no plug-in; and a box the program started ends when the
// program's process is killed (a child process here).
#include "EndToEndSupport.h"

#include "DistributedNotificationCenter.h"
#include "Memo/MemoInstallation.h"
#include "Memo/MessageWindowController.h"
#include "Memo/ReceiveMessageWindowController.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "SettingsProcess.h"
#include "UserDefaults.h"
#include "Shell/PlugIns/PlugInHost.h"

#include "../../facade/HeadlessPeer.h"
#include "../../transport/LogCapture.h"
#include "Shell/Windows/PlugInManager.h"
#include "Shell/Windows/ShellWindows.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

namespace n = parley::notifications;

const QString kBoxID = QLatin1String(n::kMessageBoxPlugInID);

bool boxRuns(ShellWindows &windows) { return windows.plugInManager().isPlugInRunning(kBoxID); }

class ProgramMessageBox : public ShellEndToEnd
{
};

// The box, another process on the settings file, ticks "don't show this
// again" while the program runs; the program's quit writes its window frame
// and keeps the box's key.
TEST_F(ProgramMessageBox, TheBoxsSettingSurvivesTheProgramsQuit)
{
    program();
    parley::test::SettingsProcess box(QStringLiteral(DEFAULTS_WRITER_PROGRAM), mSettings->settingsFile());
    ASSERT_TRUE(box.started);
    ASSERT_EQ(box.ask(QStringLiteral("true InitAlertSuppress")), QStringLiteral("ok"));
    current().window()->move(40, 60);
    current().applicationWillTerminate();
    const UserDefaults onDisk(mSettings->settingsFile());
    EXPECT_TRUE(onDisk.boolForKey(QStringLiteral("InitAlertSuppress")));
    EXPECT_EQ(onDisk.dataForKey(QStringLiteral("NSWindow Frame Parley")), current().window()->saveGeometry());
    // And the box, writing again, keeps the program's.
    ASSERT_EQ(box.ask(QStringLiteral("set boxKey 1")), QStringLiteral("ok"));
    EXPECT_EQ(UserDefaults(mSettings->settingsFile()).dataForKey(QStringLiteral("NSWindow Frame Parley")),
              current().window()->saveGeometry());
}

// The box's read, reply, reply-to-all, forward and write requests, posted on
// the program's own bus, each open a memo window.
TEST_F(ProgramMessageBox, TheBoxsMemoRequestsReachTheProgramOnItsPlugInBus)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    parley::MessageWindowManager &memos = mProgram->memos().manager();
    const QVariantMap payload{{"suser", "Bob"},
                              {"suserID", "bob@parley.test"},
                              {"ruser", QStringList{"Ally"}},
                              {"ruserID", QStringList{"alice@parley.test"}},
                              {"subject", "lunch"},
                              {"date", QDateTime::currentDateTimeUtc()},
                              {"bodyData", "at noon?"}};
    ASSERT_TRUE(privateCenter()->post(QLatin1String(n::kReadMemoDocument), {}, payload));
    ASSERT_TRUE(parley::test::waitUntil([&] { return memos.recvMessageWindows().size() == 1; }, 10000));
    int composing = 0;
    for (const char *request : {n::kReplyMemoDocument, n::kReplyAllMemoDocument, n::kForwardMemoDocument}) {
        SCOPED_TRACE(request);
        ASSERT_TRUE(privateCenter()->post(QLatin1String(request), {}, payload));
        ++composing;
        ASSERT_TRUE(parley::test::waitUntil([&] { return memos.sendMessageWindows().size() == composing; }, 10000));
    }
    ASSERT_TRUE(plugin::postWriteMemoDocument({}, *privateCenter()));
    ASSERT_TRUE(parley::test::waitUntil([&] { return memos.sendMessageWindows().size() == composing + 1; }, 10000));
}

// The box shows the buddies as they are: it is told when a buddy signs in
// and when one turns busy, not only when it starts (parley-headless plays bob).
TEST_F(ProgramMessageBox, TheBoxHearsABuddysStatusWhenItChanges)
{
    startService();
    program();
    std::vector<QVariantMap> statusLists;
    privateCenter()->addObserver(&current(), QLatin1String(n::kBuddyStatusList),
                                 [&](const DistributedNotification &note) { statusLists.push_back(note.userInfo); });
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    const QString bobID = QStringLiteral("bob@parley.test");
    const auto bobIs = [&](int status) {
        return !statusLists.empty() && statusLists.back().contains(bobID)
               && statusLists.back().value(bobID).toInt() == status;
    };
    ASSERT_TRUE(parley::test::waitUntil([&] { return bobIs(0); }, 20000));
    facade::test::HeadlessPeer bob(mService->dispatchPort(), bobID, QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor(n::kLoginCompleted));
    EXPECT_TRUE(parley::test::waitUntil([&] { return bobIs(1); }, 20000));
    bob.command(QStringLiteral("status 2"));
    EXPECT_TRUE(parley::test::waitUntil([&] { return bobIs(2); }, 20000));
}

// In English the sign-in's completion asks to switch to Korean and quits;
// the completion then goes on, but the quit has begun: no plug-in starts,
// and the log does not speak of it (the user asked for the quit).
TEST_F(ProgramMessageBox, ASignInCompletedAfterTheQuitBeganStartsNoPlugIn)
{
    const parley::test::LogCapture log;
    mSettings.reset(); // before the next: its end puts the shared settings back
    mSettings = std::make_unique<FreshSettings>(QStringLiteral("en"));
    makeMessageBoxBundle(mSettings->resourceFolder(), QStringLiteral("1.0"));
    startService();
    program();
    ASSERT_TRUE(parley::test::waitUntil([this] { return !shellWindows().plugInManager().pluginForID(kBoxID).isEmpty(); }));
    login().idField->setText(QStringLiteral("alice"));
    login().domainNameField->setText(QStringLiteral("parley.test"));
    login().passwordField->setText(QStringLiteral("alice-pw"));
    login().loginButton->click();
    ASSERT_TRUE(parley::test::waitUntil([&] { return mQuits > 0; }, 20000));
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("NoGlobalAlertMessage")});
    // A plug-in started now or by what the completion left to the event
    // loop would run (its process is started at once).
    parley::test::runPostedEvents();
    EXPECT_FALSE(boxRuns(shellWindows()));
    // Nor does the user's own request.
    shellWindows().plugInManager().plugInExecute(kBoxID);
    EXPECT_FALSE(boxRuns(shellWindows()));
    EXPECT_EQ(log.count(QStringLiteral("is not started")), 0) << log.captured().join(QLatin1Char('\n')).toStdString();
}

// --- the pre-login store at a sign-out ----------------------------------------------

// The stand-in box on the program's bus, holding its end (once told to quit)
// until let go: it notes "told" in a folder of its own and ends once
// "release" is there. It leaves the store alone, as the real box's end would
// remove it.
class ProgramPreLoginStore : public ProgramMessageBox
{
protected:
    void SetUp() override
    {
        ProgramMessageBox::SetUp();
        ASSERT_TRUE(mHold.isValid());
        mOldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", privateBusAddress().toUtf8());
        qputenv("PARLEY_FAKE_BOX_HOLD", mHold.path().toUtf8());
    }
    void TearDown() override
    {
        release();
        qunsetenv("PARLEY_FAKE_BOX_HOLD");
        qputenv("DBUS_SESSION_BUS_ADDRESS", mOldBus);
        ProgramMessageBox::TearDown();
    }
    // Signed in, the box running, a pre-login store (with its journal) in
    // place.
    void signedInWithAStore()
    {
        startService();
        program();
        int asked = 0;
        const auto token = privateCenter()->addObserver(&current(), QLatin1String(n::kPlugUserInfo),
                                                        [&](const DistributedNotification &) { ++asked; });
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
        // The box listens once it asks for the user.
        ASSERT_TRUE(parley::test::waitUntil([&] { return asked > 0; }, 20000));
        privateCenter()->removeObserver(token);
        ASSERT_TRUE(boxRuns(shellWindows()));
        for (const QString &file : {store(), store() + QStringLiteral("-wal")}) {
            QFile made(file);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
    }
    QString store() const { return mSettings->supportFolder() + QStringLiteral("/Message/default.sqlite"); }
    bool storeGone() const { return !QFile::exists(store()) && !QFile::exists(store() + QStringLiteral("-wal")); }
    bool told() const { return QFile::exists(mHold.filePath(QStringLiteral("told"))); }
    void release()
    {
        QFile(mHold.filePath(QStringLiteral("release"))).open(QIODevice::WriteOnly);
    }
    // The stand-in boxes that run as this test's children.
    static QList<qint64> boxPids()
    {
        QList<qint64> pids;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!isPid || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (line.contains("(Pigeonhole)") && fields.size() > 1 && fields[1].toLongLong() == ::getpid()
                && !fields[0].startsWith('Z'))
                pids << pid;
        }
        return pids;
    }
    // Signs out (one session, no child window: no question).
    void signOut()
    {
        current().signInFlow().logoutAction();
        ASSERT_FALSE(current().loginStatus());
    }

    QTemporaryDir mHold;
    QByteArray mOldBus;
};

// An ordinary sign-out: the box is told to quit, and while it has not ended
// the program leaves the store alone; once it has, the program removes it.
// Nothing is logged.
TEST_F(ProgramPreLoginStore, TheSignOutRemovesItOnceTheBoxHasEnded)
{
    signedInWithAStore();
    const parley::test::LogCapture log;
    signOut();
    ASSERT_TRUE(parley::test::waitUntil([&] { return told(); }, 20000));
    EXPECT_TRUE(QFile::exists(store())) << "removed while the box told to quit still runs";
    release();
    EXPECT_TRUE(parley::test::waitUntil([&] { return storeGone(); }, 20000));
    EXPECT_EQ(log.count(QStringLiteral("pre-login store")), 0) << log.captured().join(QLatin1Char('\n')).toStdString();
}

// A box that does not end when told: the program removes the store once
// its wait for the box is over.
TEST_F(ProgramPreLoginStore, ABoxThatDoesNotEndLeavesItToTheProgramAfterTheWait)
{
    signedInWithAStore();
    signOut();
    ASSERT_TRUE(parley::test::waitUntil([&] { return told(); }, 20000));
    EXPECT_TRUE(QFile::exists(store()));
    EXPECT_TRUE(parley::test::waitUntil([&] { return storeGone(); }, int(PlugInHost::kBoxQuitWait.count()) + 10000));
}

// Signed in again before the box told to quit has ended: a new box runs,
// and the store is its own; the old box's end (or the end of the wait for
// it) removes nothing.
TEST_F(ProgramPreLoginStore, ABoxStartedSinceKeepsIt)
{
    signedInWithAStore();
    const QList<qint64> oldBox = boxPids();
    ASSERT_EQ(oldBox.size(), 1);
    signOut();
    ASSERT_TRUE(parley::test::waitUntil([&] { return told(); }, 20000));
    // The program's wait for the old box began before the box was told: a
    // wait a little longer, begun now, ends after it.
    QTimer waitOver;
    waitOver.setSingleShot(true);
    waitOver.setTimerType(Qt::PreciseTimer);
    waitOver.start(PlugInHost::kBoxQuitWait + std::chrono::milliseconds(500));
    int asked = 0;
    const auto token = privateCenter()->addObserver(&current(), QLatin1String(n::kPlugUserInfo),
                                                    [&](const DistributedNotification &) { ++asked; });
    login().loginAgainButton->click();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(parley::test::waitUntil([&] { return asked > 0; }, 20000));
    privateCenter()->removeObserver(token);
    ASSERT_EQ(boxPids().size(), 2);
    // The old box ends now (the new one, once told, may end at once too).
    // The program, its parent, has heard of its end once it has reaped it
    // (until then it is a zombie, still in /proc); and its wait is over.
    release();
    const QString oldBoxEntry = QStringLiteral("/proc/%1").arg(oldBox.first());
    EXPECT_TRUE(parley::test::waitUntil([&] { return !QFileInfo::exists(oldBoxEntry); }, 20000))
        << "the program never reaped the old box";
    EXPECT_TRUE(parley::test::waitUntil([&] { return !waitOver.isActive(); },
                                        int(PlugInHost::kBoxQuitWait.count()) + 20000));
    parley::test::runPostedEvents();
    EXPECT_TRUE(QFile::exists(store())) << "the new box's store was removed";
    // The new box goes with a sign-out of its own, at once.
    signOut();
    EXPECT_TRUE(parley::test::waitUntil([&] { return boxPids().isEmpty(); }, 20000));
}

// --- the box outlives no messenger ----------------------------------------------

const char kChildBusVariable[] = "PARLEY_BOX_CHILD_BUS";
const char kBoxRuns[] = "box runs:";

// The pids of the processes whose parent is `parent`.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            children << pid;
    }
    return children;
}

// Alive and not a zombie waiting for a parent that is gone.
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

// The messenger (a child process of this test, signed in, its box started on
// this test's bus) is killed with SIGKILL: its box ends too, releasing its
// bus name, rather than staying on with no messenger.
TEST(MessageBoxLifetime, AKilledMessengerTakesItsBoxAlong)
{
    ASSERT_NE(privateCenter(), nullptr) << "no private session bus";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildBusVariable), privateBusAddress());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MessageBoxChild.Run")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    const bool started = parley::test::waitUntil(
        [&] {
            output += child.readAllStandardOutput();
            return output.contains(kBoxRuns) || child.state() == QProcess::NotRunning;
        },
        60000);
    const QList<qint64> spawned = childrenOf(child.processId());
    const QDBusReply<uint> boxPid = privateCenter()->bus().interface()->servicePid(QStringLiteral("org.parley.Pigeonhole"));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    ASSERT_TRUE(started && output.contains(kBoxRuns)) << output.toStdString();
    ASSERT_TRUE(boxPid.isValid());
    EXPECT_TRUE(spawned.contains(qint64(boxPid.value()))) << "the box is the messenger's child";

    const bool ended = parley::test::waitUntil([&] { return !isAlive(boxPid.value()); }, 15000);
    EXPECT_TRUE(ended) << "the box stayed after its messenger was killed";
    EXPECT_TRUE(parley::test::waitUntil(
        [] { return !privateCenter()->bus().interface()->isServiceRegistered(QStringLiteral("org.parley.Pigeonhole")).value(); },
        5000));
    for (qint64 pid : spawned) // what is left of the child
        if (isAlive(pid))
            ::kill(pid_t(pid), SIGKILL);
}

// Run by the test above in a child process; skipped otherwise. The whole
// program, signed in to a local service of its own, with the real box on the
// parent's bus; it says when the box runs and waits to be killed.
class MessageBoxChild : public ShellEndToEnd
{
};

TEST_F(MessageBoxChild, Run)
{
    const QString bus = qEnvironmentVariable(kChildBusVariable);
    if (bus.isEmpty())
        GTEST_SKIP() << "runs only as the child of MessageBoxLifetime";
    startService();
    ASSERT_TRUE(useTheRealMessageBox(mSettings->resourceFolder() + QStringLiteral("/Pigeonhole.app"), bus));
    DistributedNotificationCenter center(QDBusConnection::connectToBus(bus, QStringLiteral("messenger-child")));
    AppController::Options o = options();
    o.plugInCenter = &center;
    mProgram = std::make_unique<ParleyProgram>(o);
    mProgram->start();
    typeAndSignIn();
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return boxRuns(shellWindows()) && center.bus().interface()->isServiceRegistered(QStringLiteral("org.parley.Pigeonhole")).value(); },
        30000));
    std::printf("%s\n", kBoxRuns);
    std::fflush(stdout);
    // Killed by the parent; should the parent end without, so does this.
    parley::test::waitUntil([parent = ::getppid()] { return ::getppid() != parent; }, 60000);
}

} // namespace
