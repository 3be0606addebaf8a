// The program as main() assembles it (ParleyProgram) against the local
// service: every service of the shell's registry is a real one, and the ones
// nothing else installs do their work.
#include "EndToEndSupport.h"

#include "BuddyList/BuddyListCommands.h"
#include "BuddyList/BuddyListModel.h"
#include "Scheduler.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyList/BuddyListView.h"
#include "BuddyList/BuddyListWindow.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Conversation/AnimiconManager.h"
#include "FakeNotifications.h"
#include "KCDialogAlertPresenter.h"
#include "PrivateBus.h"
#include "KCMenuButton.h"
#include "Preferences/GeneralPane.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "ProgramServices.h"
#include "Shell/App/MessengerHomeLock.h"
#include "Shell/App/MessengerInstance.h"
#include "Shell/MainWindow/KCStatusViewWidget.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLConfManager.h"

#include "../../facade/HeadlessPeer.h"
#include "../../transport/LogCapture.h"
#include "Shell/Windows/ShellWindows.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <csignal>
#include <sys/resource.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

TEST_F(ShellEndToEnd, TheAssembledProgramLeavesNoServiceToAStandIn)
{
    EXPECT_FALSE(shellWindows().standIns().isEmpty()) << "nothing is assembled yet";
    {
        program();
        EXPECT_EQ(shellWindows().standIns(), QStringList());
        // The buddy list's menus and rows reach the real chat and memo windows.
        EXPECT_EQ(mProgram->buddyCommands().missingWindows(), QStringList());
        mProgram.reset();
    }
    // Undone with the program: its registry goes last, and the services it
    // made last leave a registry before they go, so nothing dangles there.
    {
        AnimiconCatalogueService animicons(mShellWindows);
        DesktopNoticeService notices(mShellWindows);
        EXPECT_FALSE(mShellWindows.standIns().contains(QStringLiteral("animiconManager")));
        EXPECT_FALSE(mShellWindows.standIns().contains(QStringLiteral("desktopNotices")));
    }
    EXPECT_TRUE(mShellWindows.standIns().contains(QStringLiteral("animiconManager")));
    EXPECT_TRUE(mShellWindows.standIns().contains(QStringLiteral("desktopNotices")));
}

// Qt offers a file of unknown kind to every image plug-in, loading them all
// (and the libraries they need) before the first window shows: the login
// window needs none of them.
TEST_F(ShellEndToEnd, TheLoginWindowIsDrawnWithoutTheImagePlugIns)
{
    const auto imagePlugInMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    };
    if (imagePlugInMapped())
        GTEST_SKIP() << "an earlier test of this process loaded the image plug-ins (ctest runs each test alone)";
    program();
    QWidget *window = current().window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->grab();
    EXPECT_FALSE(imagePlugInMapped());
}

TEST_F(ShellEndToEnd, SigningInLoadsTheAnimiconCatalogue)
{
    ::AnimiconManager::sharedManager().resetForTesting();
    // The catalogue's address comes with this service's configuration, not an earlier test's.
    PLConfManager::sharedManager().resetForTesting();
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    EXPECT_TRUE(parley::test::waitUntil([] { return ::AnimiconManager::sharedManager().categoryCount() > 0; }, 10000));
}

// The buddy list's own timers, held: none of them ever runs.
class HeldBuddyListTimers final : public parley::Scheduler
{
public:
    void schedule(QObject *, std::chrono::milliseconds, std::function<void()> callback) override
    {
        held.push_back(std::move(callback));
    }
    std::vector<std::function<void()>> held;
};

// The sign-in asks for the list once it has arrived (the shell's own
// two-second timer): the buddy view shows it then, with the rows drawn. The
// list's refresh timers, which wait out bursts of buddy updates and would
// add two seconds more, are not waited for.
TEST_F(ShellEndToEnd, TheBuddyViewShowsTheListAsSoonAsTheSignInAsksForIt)
{
    startService();
    program();
    parley::BuddyListDataSource &rows = mProgram->buddyList().dataSource();
    HeldBuddyListTimers timers;
    rows.setScheduler(&timers);
    const auto restore = qScopeGuard([&] { rows.setScheduler(nullptr); });
    QWidget *window = current().window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView()) << "the view waited for the list's refresh timers";
    EXPECT_FALSE(login().isSpinning());
    // Bob's row is drawn in his group, which a first sign-in opens.
    const QList<PLGroupPtr> groups = PLBuddyManager::sharedManager().groupsContainsBuddy(QStringLiteral("bob@parley.test"));
    ASSERT_FALSE(groups.isEmpty());
    const QModelIndex bob = rows.model()->indexForBuddy(groups.first()->groupID(), QStringLiteral("bob@parley.test"));
    ASSERT_TRUE(bob.isValid());
    EXPECT_TRUE(rows.mBuddyListView()->visualRect(bob).intersects(rows.mBuddyListView()->viewport()->rect()));
}

TEST_F(ShellEndToEnd, ASecondLoginIsADesktopNotice)
{
    parley::test::FakeNotifications desktop;
    ASSERT_TRUE(desktop.registerOn(privateConnection(QStringLiteral("program-notification-service"))));
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    facade::test::HeadlessPeer other(mService->dispatchPort(), QStringLiteral("alice@parley.test"),
                                     QStringLiteral("alice-pw"), {QStringLiteral("--p2p-port"), QStringLiteral("0")});
    ASSERT_TRUE(other.waitFor("ParleyLoginCompleted").has_value());
    const parley::test::RecordedNotification *notice = nullptr;
    ASSERT_TRUE(parley::test::waitUntil(
        [&] {
            for (const parley::test::RecordedNotification &n : desktop.notifications())
                if (n.hints.value(QStringLiteral("category")).toString() == QLatin1String("Parley Multi-Login"))
                    notice = &n;
            return notice != nullptr;
        },
        10000));
    EXPECT_EQ(notice->summary, KCLocalizedString(QStringLiteral("MultiLogin")));
    EXPECT_EQ(notice->body, KCLocalizedString(QStringLiteral("MultiLoginMessage")).arg(2));
}

TEST_F(ShellEndToEnd, ASecondLaunchShowsTheRunningMessengerAndEnds)
{
    program();
    QWidget *window = current().window();
    ASSERT_TRUE(window->isVisible());
    window->hide();

    // The real program, started again on the same session bus.
    QTemporaryDir home;
    const std::optional<SecondCopyEnd> second = runSecondCopy(home.path(), {});
    ASSERT_TRUE(second) << "a second copy kept running";
    EXPECT_EQ(second->status, QProcess::NormalExit);
    EXPECT_EQ(second->exitCode, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/Parley")).isEmpty()) << "the second launch set nothing up";
}

// The real program launched on a home another process holds (a messenger
// still quitting there): it says once that it waits, sets nothing up
// meanwhile, and starts (takes the one-copy bus name) once the home is let go.
TEST_F(ShellEndToEnd, TheRealProgramStartsOnAHomeInUseOnceItIsLetGo)
{
    using namespace std::chrono_literals;
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Parley"));
    auto holder = std::make_unique<MessengerHomeLock>(folder + QStringLiteral("/messenger.lock"));
    ASSERT_EQ(holder->take(0ms), MessengerHomeLock::Result::Taken);
    holder->markQuitting();
    QDBusConnectionInterface *bus = privateCenter()->bus().interface();
    const QString name = QLatin1String(MessengerInstance::kBusName);
    ASSERT_FALSE(bus->isServiceRegistered(name).value());

    QProcess messenger;
    messenger.setProcessEnvironment(realProgramEnvironment(home.path()));
    QString log;
    const auto told = [&] {
        log += QString::fromUtf8(messenger.readAllStandardError());
        return log.count(kWaitsForTheHome);
    };
    messenger.start(QStringLiteral(PARLEY_PROGRAM), {});
    ASSERT_TRUE(messenger.waitForStarted(5000));
    const auto end = qScopeGuard([&] {
        messenger.terminate();
        if (!parley::test::waitUntil([&] { return messenger.state() == QProcess::NotRunning; }, 30000))
            messenger.kill();
        messenger.waitForFinished(5000);
    });
    ASSERT_TRUE(parley::test::waitUntil([&] { return told() > 0 || messenger.state() != QProcess::Running; }, 30000));
    ASSERT_EQ(messenger.state(), QProcess::Running) << log.toStdString();
    EXPECT_FALSE(bus->isServiceRegistered(name).value());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("messenger.lock")})
        << "set up before the home was its own";

    holder.reset();
    EXPECT_TRUE(parley::test::waitUntil([&] { return bus->isServiceRegistered(name).value(); }, 30000)) << log.toStdString();
    EXPECT_EQ(told(), 1) << log.toStdString();
}

// A home held by a messenger that is quitting, for longer than the wait:
// the launch says that it waits, then that the home is still in use, and
// ends with status 1. One held by a messenger that is not quitting (on
// another desktop session's bus, say): the launch says so at once, waits
// for nothing, and ends with status 1. A free home starts, and nothing is
// said.
TEST_F(ShellEndToEnd, ALaunchOnAHomeInUseSaysWhetherItsMessengerRunsOrQuits)
{
    using namespace std::chrono_literals;
    QTemporaryDir home;
    const QString lockFile = home.filePath(QStringLiteral("Parley/messenger.lock"));
    const QString folder = home.filePath(QStringLiteral("Parley"));
    struct Case {
        const char *what;
        bool quitting;
        std::chrono::milliseconds wait;
        QStringList said;
    } cases[] = {
        {"a messenger that quits for longer than the wait", true, 300ms,
         {kWaitsForTheHome, QStringLiteral("another messenger still uses %1: quit it").arg(folder)}},
        {"a messenger that runs", false, 30s,
         {QStringLiteral("another messenger runs on %1 (on another display, say): quit it there").arg(folder)}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        auto holder = std::make_unique<MessengerHomeLock>(lockFile);
        ASSERT_EQ(holder->take(0ms), MessengerHomeLock::Result::Taken);
        if (tc.quitting)
            holder->markQuitting();
        const parley::test::LogCapture log;
        MessengerHomeLock late(lockFile);
        EXPECT_EQ(ParleyProgram::settleLaunch({}, late, privateCenter()->bus(), tc.wait), 1);
        ASSERT_EQ(log.captured().size(), tc.said.size()) << log.captured().join(QLatin1Char('\n')).toStdString();
        for (qsizetype i = 0; i < tc.said.size(); ++i)
            EXPECT_TRUE(log.captured().at(i).contains(tc.said.at(i))) << log.captured().at(i).toStdString();
    }

    const parley::test::LogCapture log;
    MessengerHomeLock next(lockFile);
    EXPECT_EQ(ParleyProgram::settleLaunch({}, next, privateCenter()->bus(), 300ms), std::nullopt);
    EXPECT_TRUE(next.isTaken());
    EXPECT_TRUE(log.captured().isEmpty()) << log.captured().join(QLatin1Char('\n')).toStdString();
}

// The real program running on a home, and started again on that home from
// another desktop session (a session bus of its own, where no copy runs):
// the second start says at once that a messenger runs on the home, and
// ends with status 1, without the wait for a messenger that quits. Once
// the first has quit (SIGTERM), a start there takes the home.
TEST_F(ShellEndToEnd, TheRealProgramStartedOnAHomeRunOnAnotherDisplayEndsAtOnce)
{
    parley::test::PrivateBus otherDisplay;
    ASSERT_TRUE(otherDisplay.isRunning()) << "no dbus-daemon";
    QTemporaryDir home;
    QProcess first;
    first.setProcessEnvironment(realProgramEnvironment(home.path()));
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(PARLEY_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const auto end = qScopeGuard([&] {
        first.terminate();
        if (!parley::test::waitUntil([&] { return first.state() == QProcess::NotRunning; }, 30000))
            first.kill();
        first.waitForFinished(5000);
    });
    QDBusConnectionInterface *bus = privateCenter()->bus().interface();
    const QString name = QLatin1String(MessengerInstance::kBusName);
    ASSERT_TRUE(parley::test::waitUntil([&] { return bus->isServiceRegistered(name).value(); }, 30000))
        << "the first never started";

    const std::optional<SecondCopyEnd> second = runSecondCopy(home.path(), {}, otherDisplay.address());
    ASSERT_TRUE(second) << "the second start kept running";
    EXPECT_EQ(second->exitCode, 1);
    const QString folder = home.filePath(QStringLiteral("Parley"));
    EXPECT_EQ(second->errors.count(QStringLiteral("another messenger runs on %1").arg(folder)), 1)
        << second->errors.toStdString();
    EXPECT_FALSE(second->errors.contains(kWaitsForTheHome)) << second->errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(parley::test::waitUntil([&] { return first.state() == QProcess::NotRunning; }, 60000));
    QProcess third;
    QProcessEnvironment environment = realProgramEnvironment(home.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), otherDisplay.address());
    third.setProcessEnvironment(environment);
    third.setProcessChannelMode(QProcess::ForwardedChannels);
    third.start(QStringLiteral(PARLEY_PROGRAM), {});
    ASSERT_TRUE(third.waitForStarted(5000));
    QDBusConnection otherBus = otherDisplay.connect(QStringLiteral("other-display"));
    EXPECT_TRUE(parley::test::waitUntil([&] { return otherBus.interface()->isServiceRegistered(name).value(); }, 30000))
        << "the start after the quit did not take the home";
    third.terminate();
    if (!parley::test::waitUntil([&] { return third.state() == QProcess::NotRunning; }, 30000))
        third.kill();
    third.waitForFinished(5000);
}

// A start while the running messenger asks whether to quit (the kit's own
// question, over a window the user works in): the question comes forward,
// not the main window behind it, and the start says on one line what the
// running one is asking, and ends with status 1. Cancel keeps the
// messenger, and a start after it shows its window as ever.
TEST_F(ShellEndToEnd, AStartDuringTheQuitQuestionBringsTheQuestionForwardAndSaysSo)
{
    program();
    QWidget *window = current().window();
    window->hide();
    current().openTransfer(); // a window the user works in: the quit asks
    ASSERT_TRUE(current().isExistVisibleChildWindows());
    QWidget *transfers = QApplication::activeWindow();

    KCDialogAlertPresenter dialogs;
    KCSetAlertPresenter(&dialogs);
    const auto restore = qScopeGuard([&] { KCSetAlertPresenter(&mAlerts); });
    QTemporaryDir home;
    std::optional<SecondCopyEnd> second;
    bool questionInFront = false;
    bool windowShown = true;
    QTimer::singleShot(0, [&] {
        QDialog *question = nullptr;
        parley::test::waitUntil(
            [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (top->isVisible() && top->property("KCAlertKey").toString() == QLatin1String("AlertQuitMessage"))
                        question = qobject_cast<QDialog *>(top);
                return question != nullptr;
            },
            10000);
        if (!question)
            return;
        // The user went to another window meanwhile.
        if (transfers)
            transfers->activateWindow();
        second = runSecondCopy(home.path(), {});
        parley::test::waitUntil([&] { return QApplication::activeWindow() == question; }, 5000);
        questionInFront = QApplication::activeWindow() == question;
        windowShown = window->isVisible();
        question->reject(); // Cancel
    });
    current().signInFlow().closeAction();

    ASSERT_TRUE(second) << "no question, or the start kept running";
    EXPECT_EQ(second->exitCode, 1);
    EXPECT_EQ(second->errors.count(QStringLiteral("the running messenger is asking whether to quit")), 1)
        << second->errors.toStdString();
    EXPECT_TRUE(questionInFront);
    EXPECT_FALSE(windowShown) << "the main window came forward over the question";
    EXPECT_EQ(mQuits, 0);

    const std::optional<SecondCopyEnd> later = runSecondCopy(home.path(), {});
    ASSERT_TRUE(later);
    EXPECT_EQ(later->exitCode, 0);
    EXPECT_TRUE(window->isVisible());
}

// The real program under a file-size limit of nothing, SIGXFSZ at its
// default: every write of a file is refused from the first step of its
// start (the font cache, the plug-in list, the message box's copy). It goes
// on, telling what it could not write, until SIGTERM ends it as usual.
TEST_F(ShellEndToEnd, TheRealProgramLivesOnWhenEveryWriteOfAFileIsRefused)
{
    QTemporaryDir home;
    QProcess messenger;
    messenger.setProcessEnvironment(realProgramEnvironment(home.path()));
    messenger.setChildProcessModifier([] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
    });
    QString log;
    const auto told = [&](const QString &line) {
        log += QString::fromUtf8(messenger.readAllStandardError());
        return log.contains(line);
    };
    messenger.start(QStringLiteral(PARLEY_PROGRAM), {});
    ASSERT_TRUE(messenger.waitForStarted(5000));
    EXPECT_TRUE(parley::test::waitUntil(
        [&] { return told(QStringLiteral("can not copy the message box")) || messenger.state() != QProcess::Running; },
        30000));
    EXPECT_EQ(messenger.state(), QProcess::Running) << "exit status " << int(messenger.exitStatus()) << ", code "
                                                    << messenger.exitCode() << "\n" << log.toStdString();
    messenger.terminate();
    if (!parley::test::waitUntil([&] { return messenger.state() == QProcess::NotRunning; }, 30000))
        messenger.kill();
    messenger.waitForFinished(5000);
    EXPECT_EQ(messenger.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(messenger.exitCode(), 0);
}

TEST_F(ShellEndToEnd, AChangedDisplayNameIsWhatTheNextSignInShows)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    QLabel *header = current().window()->buddyView()->nickNameView;
    ASSERT_EQ(header->text(), QStringLiteral("Ally"));
    ASSERT_TRUE(mSession.facade()->setMyNickName(QStringLiteral("Ally K")));
    ASSERT_TRUE(parley::test::waitUntil([&] { return header->text() == QLatin1String("Ally K"); }, 10000));

    current().signInFlow().logoutAction();
    ASSERT_TRUE(parley::test::waitUntil([&] { return login().selectedTab() == LoginView::SignedOutTab; }, 10000));
    login().loginAgainButton->click();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    EXPECT_EQ(PLMyInfoManager::sharedManager().nickName(), QStringLiteral("Ally K"));
    EXPECT_EQ(header->text(), QStringLiteral("Ally K"));

    // The own-status menu's display-name command opens Preferences on the name as it is now.
    QAction *setName = nullptr;
    for (QAction *item : current().statusView()->menu()->actions())
        if (item->data().toString() == QLatin1String("SetMyNickName"))
            setName = item;
    ASSERT_NE(setName, nullptr);
    setName->trigger();
    GeneralPane *general = nullptr;
    ASSERT_TRUE(parley::test::waitUntil([&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && (general = window->findChild<GeneralPane *>()))
                return true;
        return false;
    }));
    EXPECT_EQ(general->displayNameView()->emoticonString(), QStringLiteral("Ally K"));
    general->window()->close();
}

TEST_F(ShellEndToEnd, TheBuddyListHasTheFocusAfterSignInAndTabReachesItFromTheOwnStatus)
{
    startService();
    program();
    QWidget *window = current().window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    QWidget *list = mProgram->buddyList().view();
    ASSERT_NE(list, nullptr);
    const auto inList = [&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == list || list->isAncestorOf(focus));
    };
    EXPECT_TRUE(inList()) << "the list is where the signed-in view opens; the focus is on "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

    // From the own-status button: the status view, then the list.
    BuddyView *view = current().window()->buddyView();
    view->myStatusButton->setFocus();
    int presses = 0;
    while (!inList() && presses < 20) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++presses;
    }
    EXPECT_EQ(presses, 2);
    // The tool buttons come after it and stay reachable.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(inList());
    EXPECT_TRUE(qobject_cast<QToolButton *>(QApplication::focusWidget()));
}

TEST_F(ShellEndToEnd, BringingTheMainWindowBackUndoesAMinimize)
{
    program();
    MainWindow *window = current().window();
    window->show();
    window->showMinimized();
    ASSERT_TRUE(parley::test::waitUntil([&] { return window->isMinimized(); }));
    // The tray icon, a second launch and Window > main window all reopen this way.
    window->mainWindowAction->trigger();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

// Hidden (its close button) and shown again (the tray's Show), the main
// window comes back where the user left it. A position the window manager
// gave it (the user's drag) is not one Qt hands back when the window shows
// again, so the window manager placed it anew, at the screen's edge: the
// window now asks for its place itself (Qt::WA_Moved).
TEST_F(ShellEndToEnd, TheMainWindowComesBackWhereItWasHidden)
{
    program();
    MainWindow *window = current().window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Where a drag left it: a place the program did not ask for.
    window->move(window->pos() + QPoint(137, 61));
    window->setAttribute(Qt::WA_Moved, false);
    const QPoint dragged = window->pos();

    window->close();
    ASSERT_FALSE(window->isVisible()) << "closing hides it";
    current().applicationShouldHandleReopen();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), dragged);
    EXPECT_TRUE(window->testAttribute(Qt::WA_Moved)) << "shown again without a place of its own";
}

