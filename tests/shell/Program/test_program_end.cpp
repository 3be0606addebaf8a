// The end of the assembled program (ParleyProgram) on each way out that the
// user or the system asks for: the Quit command, SIGTERM, and the quit after
// the English interface's notice. The program runs in a process of its own
// (this binary again), with a web view open (the session list's, as another
// login of the account shows it), and its standard error is read once the
// process has ended, since the web engine releases its profile only as the
// application ends: it warns of no page still alive then, and says nothing
// of a plug-in not started because of a quit the user asked for. And a
// launch while a quitting messenger still drains its sign-out: it waits for
// that process to end before it uses the home, and no record is lost.
#include "EndToEndSupport.h"

#include "PlugInNotifications.h"
#include "Shell/App/MessengerHomeLock.h"
#include "Shell/App/MessengerInstance.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/PlugIns/MessageBoxRecordQueue.h"
#include "Shell/PlugIns/MessageBoxRecordSpool.h"
#include "Shell/PlugIns/PLSessionManager.h"
#include "Shell/Windows/SessionManagerWindow.h"
#include "Shell/Windows/ShellWindows.h"
#include "ThreadedHttpProxy.h"

#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

const char kEndWayVariable[] = "PARLEY_PROGRAM_END_WAY";

// Run by the test below in a child process; skipped otherwise. The program
// signed in to a local service of its own (in the English interface, the
// sign-in's completion asks to switch to Korean and quits), the session
// list's web view shown, then ended the way the parent names.
class ProgramEndChild : public ShellEndToEnd
{
};

TEST_F(ProgramEndChild, Run)
{
    const QByteArray way = qgetenv(kEndWayVariable);
    if (way.isEmpty())
        GTEST_SKIP() << "runs only as the child of ProgramEnd";
    if (way == "english") {
        mSettings.reset(); // before the next: its end puts the shared settings back
        mSettings = std::make_unique<FreshSettings>(QStringLiteral("en"));
        makeMessageBoxBundle(mSettings->resourceFolder(), QStringLiteral("1.0"));
    }
    startService();
    program();
    shellWindows().sessionManagerWindow().showWindow();
    ASSERT_TRUE(PLSessionManager::isAvailable());
    const QWidget *list = PLSessionManager::defaultController()->findChild<QWidget *>(QStringLiteral("otherPCList"));
    ASSERT_TRUE(list && list->inherits("QWebEngineView")) << "no web view";
    // Every question (the quit's, the English notice) is answered OK.
    if (way == "english") {
        // The English login form names the domain in a field of its own.
        login().idField->setText(QStringLiteral("alice"));
        login().domainNameField->setText(QStringLiteral("parley.test"));
        login().passwordField->setText(QStringLiteral("alice-pw"));
        login().loginButton->click();
    } else {
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    if (way == "quit")
        current().window()->quitAction->trigger();
    else if (way == "sigterm")
        ::raise(SIGTERM);
    ASSERT_TRUE(parley::test::waitUntil([this] { return mQuits > 0; }, 30000));
}

// Each way out, in a child process: it ends normally, and its standard
// error holds neither the web engine's warning nor the plug-in's line.
TEST(ProgramEnd, EveryWayOutEndsTheWebViewsBeforeTheWebEngineAndSaysNothingOfPlugIns)
{
    for (const char *way : {"quit", "sigterm", "english"}) {
        SCOPED_TRACE(way);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kEndWayVariable), QLatin1String(way));
        environment.remove(QStringLiteral("PARLEY_TRACE"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProgramEndChild.Run")});
        ASSERT_TRUE(child.waitForStarted(10000));
        if (!child.waitForFinished(240000)) {
            child.kill();
            child.waitForFinished(10000);
            ADD_FAILURE() << "the child did not end";
            continue;
        }
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << errors.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
        EXPECT_FALSE(errors.contains(QLatin1String("Release of profile requested"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QLatin1String("is not started: the messenger is quitting"))) << errors.toStdString();
    }
}

// --- a launch during the quit's drain ------------------------------------

const char kShareRoleVariable[] = "PARLEY_HOME_SHARE_ROLE"; // "first" or "second"
const char kShareRootVariable[] = "PARLEY_HOME_SHARE_ROOT"; // the folders of the home both use
const char kShareGoVariable[] = "PARLEY_HOME_SHARE_GO";     // once there, the first ends
const char kHomeTaken[] = "home taken";
const char kQuitting[] = "quitting";
const char kDrained[] = "drained";
constexpr int kFirstRecords = 3;
constexpr int kSecondRecords = 2;

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Run by the test below in a child process; skipped otherwise. A messenger
// launched as main() launches it, on the home and session bus the parent
// names, signed in to a local service of its own: the first through the
// HTTP tunnel behind a proxy, the second directly. Each files its records
// for the message box (the stand-in box never confirms one: they are kept
// to the program's end, then on disk) and quits. The first quits with the
// proxy holding every request, so that its sign-out drains for the tunnel's
// whole bound, and ends only once the parent lets it.
class HomeSharingChild : public ShellEndToEnd
{
protected:
    // Held to the end of the process, as main()'s is.
    std::unique_ptr<MessengerHomeLock> mHome;
};

TEST_F(HomeSharingChild, Run)
{
    const QByteArray role = qgetenv(kShareRoleVariable);
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a child of ProgramEnd's launch during a drain";
    const bool first = role == "first";
    const QString root = qEnvironmentVariable(kShareRootVariable);
    // The application folder main() finds in the environment.
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    mHome = std::make_unique<MessengerHomeLock>();
    // The session bus is the parent's; the wait is generous, as the first's
    // end may be slow on a loaded machine (the bound's own test is apart).
    DistributedNotificationCenter &bus = DistributedNotificationCenter::defaultCenter();
    ASSERT_EQ(ParleyProgram::settleLaunch({}, *mHome, bus.bus(), std::chrono::minutes(2)), std::nullopt);
    say(kHomeTaken);
    mSettings.reset(); // before the next: its end puts the shared settings back
    mSettings = std::make_unique<FreshSettings>(QStringLiteral("ko"), root);

    startService();
    parley::test::ThreadedHttpProxy proxy;
    if (first) {
        ASSERT_TRUE(proxy.start());
        PLEndpoints endpoints = PLEndpoints::current();
        endpoints.tunnelHost = QStringLiteral("127.0.0.1");
        endpoints.tunnelPort = mService->tunnelPort();
        PLEndpoints::setCurrent(endpoints);
    }
    AppController::Options o = options();
    o.plugInCenter = &bus;
    // As main() wires it: from the quit on, a launch waits for this process.
    o.leavingHome = [this] { mHome->markQuitting(); };
    mProgram = std::make_unique<ParleyProgram>(o);
    mProgram->start();
    if (first) {
        ASSERT_TRUE(mSession.setProxyMode(1, QStringLiteral("127.0.0.1"), proxy.port(), {}, {}));
    }
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    if (first) {
        ASSERT_FALSE(proxy.requests().isEmpty()) << "the sign-in went around the proxy";
    }

    for (int i = 1; i <= (first ? kFirstRecords : kSecondRecords); ++i) {
        const QString name = QStringLiteral("%1 %2").arg(QLatin1String(role)).arg(i);
        ASSERT_TRUE(plugin::postSaveMemoDocument(memoRecord(name, name), bus));
    }
    if (first)
        proxy.setDelay(std::chrono::minutes(2)); // LOUT never gets through: the drain lasts its bound
    say(kQuitting);
    QElapsedTimer quitting;
    quitting.start();
    current().window()->quitAction->trigger();
    ASSERT_TRUE(parley::test::waitUntil([this] { return mQuits > 0; }, 60000));
    say(kDrained);
    if (first) {
        EXPECT_GE(quitting.elapsed(), PLParleySession::kTunnelSignOutWaitMs - 500) << "the quit did not drain";
        // The home stays this process's until the parent lets it end.
        const QString go = qEnvironmentVariable(kShareGoVariable);
        ASSERT_TRUE(parley::test::waitUntil([&] { return QFile::exists(go); }, 240000));
    }
}

// One launch of HomeSharingChild in a child process, its output gathered.
class SharingLaunch
{
public:
    SharingLaunch(const char *role, const QString &root, const QString &go)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kShareRoleVariable), QLatin1String(role));
        environment.insert(QLatin1String(kShareRootVariable), root);
        environment.insert(QLatin1String(kShareGoVariable), go);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBusAddress());
        environment.remove(QStringLiteral("PARLEY_TRACE"));
        mProcess.setProcessEnvironment(environment);
        mProcess.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=HomeSharingChild.Run")});
        mStarted = mProcess.waitForStarted(10000);
    }
    ~SharingLaunch()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(10000);
        }
    }
    bool started() const { return mStarted; }
    bool running() const { return mProcess.state() != QProcess::NotRunning; }
    bool said(const char *line)
    {
        mOutput += mProcess.readAllStandardOutput();
        return mOutput.contains(QByteArray(line) + '\n');
    }
    QString errors()
    {
        mErrors += mProcess.readAllStandardError();
        return QString::fromUtf8(mErrors);
    }
    // Ended, with its one test passed.
    bool endedWell(int timeoutMs)
    {
        if (!parley::test::waitUntil([this] { return !running(); }, timeoutMs))
            return false;
        said("");
        return mProcess.exitStatus() == QProcess::NormalExit && mProcess.exitCode() == 0
            && mOutput.contains("[  PASSED  ] 1 test");
    }
    std::string output() { return (mOutput + errors().toUtf8()).toStdString(); }

private:
    QProcess mProcess;
    bool mStarted = false;
    QByteArray mOutput;
    QByteArray mErrors;
};

// The subjects of the records waiting in the spool folder.
QStringList spooledSubjects(const QString &folder)
{
    MessageBoxRecordSpool spool(folder, MessageBoxRecordQueue::kSpoolBytes, MessageBoxRecordQueue::kRetryMs);
    QStringList subjects;
    for (const MessageBoxRecordSpool::Entry &entry : spool.leftOver())
        if (const std::optional<plugin::SpooledRecord> record = spool.load(entry.seq))
            subjects << record->record.value(QStringLiteral("subject")).toString();
    std::sort(subjects.begin(), subjects.end());
    return subjects;
}

// A messenger quits through the HTTP tunnel while the proxy holds every
// request: its windows and its one-copy bus name go at once, and its
// sign-out drains for the tunnel's bound. A launch then on the same home
// says once that it waits, and uses the home only once the first process
// has ended (not before its drain is over, nor while it still runs): no
// file of the home is written by both. The records both kept for the box
// are all on disk at the end, none written over by the other's.
TEST(ProgramEnd, ALaunchDuringTheQuitsDrainWaitsForTheQuittingProcessAndLosesNoRecord)
{
    ASSERT_NE(privateCenter(), nullptr) << "no private session bus";
    QTemporaryDir root;
    QTemporaryDir gate;
    ASSERT_TRUE(root.isValid() && gate.isValid());
    makeMessageBoxBundle(root.filePath(QStringLiteral("share/parley")), QStringLiteral("1.0"));
    const QString go = gate.filePath(QStringLiteral("go"));
    QDBusConnectionInterface *bus = privateCenter()->bus().interface();
    const QString name = QLatin1String(MessengerInstance::kBusName);

    SharingLaunch first("first", root.path(), go);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(parley::test::waitUntil([&] { return first.said(kQuitting) || !first.running(); }, 180000))
        << first.output();
    ASSERT_TRUE(first.said(kQuitting)) << first.output();
    // The drain has begun once the name is given up.
    ASSERT_TRUE(parley::test::waitUntil([&] { return !bus->isServiceRegistered(name).value(); }, 30000));
    ASSERT_FALSE(first.said(kDrained));

    SharingLaunch second("second", root.path(), go);
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return second.errors().contains(kWaitsForTheHome) || second.said(kHomeTaken) || !second.running(); },
        120000))
        << second.output();
    // The first's drain runs to its end while the second waits.
    ASSERT_TRUE(parley::test::waitUntil([&] { return first.said(kDrained) || !first.running(); }, 60000))
        << first.output();
    EXPECT_FALSE(second.said(kHomeTaken)) << "the second launch used the home while the first still ran";
    EXPECT_EQ(second.errors().count(kWaitsForTheHome), 1) << second.output();

    QFile(go).open(QIODevice::WriteOnly);
    EXPECT_TRUE(first.endedWell(120000)) << first.output();
    EXPECT_TRUE(second.endedWell(240000)) << second.output();
    EXPECT_EQ(spooledSubjects(root.filePath(QStringLiteral("data/Parley/MessageBoxRecords"))),
              (QStringList{QStringLiteral("first 1"), QStringLiteral("first 2"), QStringLiteral("first 3"),
                           QStringLiteral("second 1"), QStringLiteral("second 2")}));
}

} // namespace
