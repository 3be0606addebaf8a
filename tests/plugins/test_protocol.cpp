// The plug-in protocol seen from the messenger, on a private session bus: a
// message box (played by the test, then by gdbus) asks for the user and
// hears the user's ID and then the buddies' statuses; opened by the user, it
// is also told to show its window.
#include "ControllerDoubles.h"
#include "DistributedNotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "PlugInTestSupport.h"
#include "ScriptedAlerts.h"
#include "Shell/App/AppController.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::plugins::test;

namespace {

// Builds an AppController on the private bus with a message box bundle, a signed-in user and two
// buddies, then opens a second bus connection standing in for the message box, which records the
// three notifications it listens for.
class ProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!shell::test::privateCenter())
            GTEST_SKIP() << "no private session bus";
        mSettings = std::make_unique<shell::test::FreshSettings>();
        shell::test::makeMessageBoxBundle(mSettings->resourceFolder(), QStringLiteral("1.0"));
        AppController::Options o;
        o.session = &mSession;
        o.connectivity = &mNet;
        o.scheduler = &mScheduler;
        o.plugInCenter = shell::test::privateCenter();
        o.startPowerNotifications = false;
        o.installCoreServices = false;
        o.resourceDirectory = mSettings->resourceFolder();
        // The quit callback does nothing, so nothing in the controller can end the test process.
        o.quitApplication = [] {};
        mController = std::make_unique<AppController>(mRecorder.windows, o);
        mController->setCurrentUserID(QStringLiteral("alice@parley.test"));
        // Statuses 1 and 0 for two buddies; the test expects exactly these two in the status list.
        mBuddies.statuses = {{"bob@parley.test", 1}, {"carol@parley.test", 0}};

        // The message box's own connection to the bus.
        static int connections = 0;
        // QDBusConnection reuses a connection that already has the given name, so the static
        // counter gives each test's box a fresh one.
        mBox = std::make_unique<DistributedNotificationCenter>(QDBusConnection::connectToBus(
            shell::test::privateBusAddress(), QStringLiteral("fake-box-%1").arg(++connections)));
        for (const char *name : {notifications::kLoginUserInfo, notifications::kBuddyStatusList,
                                 notifications::kShowPlugInWindow})
            mBox->addObserver(QLatin1String(name), [this](const DistributedNotification &n) { heard.append(n); });
    }
    void TearDown() override
    {
        // The box is torn down before the controller that answers it.
        mBox.reset();
        mController.reset();
    }

    std::unique_ptr<shell::test::FreshSettings> mSettings;
    parley::test::ScriptedAlerts mAlerts;
    Recorder mRecorder;
    BuddyModel mBuddies{mRecorder.windows};
    PlugInSession mSession;
    shell::test::ManualScheduler mScheduler;
    shell::test::FakeConnectivity mNet;
    std::unique_ptr<AppController> mController;
    std::unique_ptr<DistributedNotificationCenter> mBox;
    QList<DistributedNotification> heard;
};

} // namespace

TEST_F(ProtocolTest, AskingForTheUserBringsTheIDAndThenTheStatuses)
{
    // The box posts its request under its own id; the answers arrive asynchronously, so the test
    // waits up to 10 seconds for both.
    plugin::postPlugUserInfo(kBoxID, *mBox);
    ASSERT_TRUE(parley::test::waitUntil([this] { return heard.size() >= 2; }, 10000));
    EXPECT_EQ(heard[0].name, QLatin1String(notifications::kLoginUserInfo));
    EXPECT_EQ(heard[0].object, QStringLiteral("alice@parley.test"));
    EXPECT_EQ(heard[1].name, QLatin1String(notifications::kBuddyStatusList));
    EXPECT_EQ(heard[1].userInfo.value("bob@parley.test").toInt(), 1);
    EXPECT_EQ(heard[1].userInfo.value("carol@parley.test").toInt(), 0);
    EXPECT_EQ(heard[1].userInfo.size(), 2);

    // Opened by the user, the box is also told to come forward, once.
    heard.clear();
    // With the show flag set, the same request brings a third notification after the ID and the
    // statuses, and the flag is cleared once it is sent.
    mController->plugInHost().setShowMessageBox(true);
    plugin::postPlugUserInfo(kBoxID, *mBox);
    ASSERT_TRUE(parley::test::waitUntil([this] { return heard.size() >= 3; }, 10000));
    EXPECT_EQ(heard[2].name, QLatin1String(notifications::kShowPlugInWindow));
    EXPECT_EQ(heard[2].object, kBoxID);
    EXPECT_FALSE(mController->plugInHost().isShowMessageBox());
}

TEST_F(ProtocolTest, AGdbusSignalIsAnsweredToo)
{
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    if (gdbus.isEmpty())
        GTEST_SKIP() << "no gdbus";
    // gdbus emits PLPlugUserInfo from a separate process, so the controller is shown to answer a
    // signal that did not come through DistributedNotificationCenter.
    QProcess emitter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The daemon routes signals of a bus client, not of a peer connection.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), shell::test::privateBusAddress());
    emitter.setProcessEnvironment(environment);
    // The id is wrapped in single quotes so gdbus parses it as a string value, and "@a{sv} {}" is
    // a typed empty dictionary for the userInfo argument.
    emitter.start(gdbus, {QStringLiteral("emit"), QStringLiteral("--session"), QStringLiteral("--object-path"),
                          QLatin1String(DistributedNotificationCenter::kPath), QStringLiteral("--signal"),
                          QLatin1String(DistributedNotificationCenter::kInterface) + QStringLiteral(".PLPlugUserInfo"),
                          QStringLiteral("'%1'").arg(kBoxID), QStringLiteral("@a{sv} {}")});
    ASSERT_TRUE(emitter.waitForFinished(20000));
    // A nonzero exit code puts gdbus's error output into the failure message.
    ASSERT_EQ(emitter.exitCode(), 0) << emitter.readAllStandardError().toStdString();
    ASSERT_TRUE(parley::test::waitUntil([this] { return heard.size() >= 2; }, 10000));
    EXPECT_EQ(heard[0].name, QLatin1String(notifications::kLoginUserInfo));
    EXPECT_EQ(heard[0].object, QStringLiteral("alice@parley.test"));
    EXPECT_EQ(heard[1].name, QLatin1String(notifications::kBuddyStatusList));
}
