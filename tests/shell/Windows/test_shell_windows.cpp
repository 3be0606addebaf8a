// The shell's registry as an object the program owns: each registry answers
// what was installed in it and nothing another has, stands in for the rest
// with objects of its own, and says once in the log that a stand-in answers.
#include "Log.h"
#include "ShellDoubles.h"
#include "Shell/Windows/ShellWindows.h"

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

// Every service, by the name of its accessor.
const QStringList kEveryService{
    "buddyListDataSource", "buddyListManager", "chatManager",  "messageWindowManager", "transferController",
    "statusView",          "animiconManager",  "dockManager",  "toasterManager",       "bridgePage",
    "prefsController",     "plugInManager",    "updateManager", "sessionManagerWindow", "desktopNotices",
    "buddyRequestFactory"};

// Asks each registry's services that the recording windows record.
void callTheRecordedServices(ShellWindows &windows)
{
    windows.buddyListDataSource().reloadBuddyData(true);
    windows.chatManager().reset();
    windows.transferController().reset();
    windows.toasterManager().reset();
    windows.plugInManager().reset();
    windows.dockManager().dockIconUpdate();
    windows.bridgePage().showCertFAQ();
    windows.updateManager().checkVersion();
    windows.prefsController().showWindow();
}

QStringList gLogged;
void keepLogged(const QString &line) { gLogged << line; }

} // namespace

TEST(ShellWindows, AFreshRegistryStandsInForEveryServiceWithObjectsThatDoNothing)
{
    ShellWindows windows;
    EXPECT_EQ(windows.standIns(), kEveryService);
    EXPECT_FALSE(windows.hasBuddyListDataSource());
    EXPECT_FALSE(windows.hasChatManager());
    EXPECT_FALSE(windows.hasStatusView());
    EXPECT_FALSE(windows.hasDockManager());
    EXPECT_FALSE(windows.hasToasterManager());
    // Each answers "nothing there", and asking installs nothing.
    EXPECT_TRUE(windows.chatManager().chatDocumentList().isEmpty());
    EXPECT_EQ(windows.chatManager().openChatRoom({QStringLiteral("bob@parley.test")}), nullptr);
    EXPECT_FALSE(windows.buddyListManager().buddyForBuddyDict({{"velaID", "bob@parley.test"}}));
    EXPECT_FALSE(windows.prefsController().isWindowVisible());
    EXPECT_FALSE(windows.sessionManagerWindow().isAvailable());
    EXPECT_EQ(windows.dockManager().dockMenu(), nullptr);
    EXPECT_EQ(windows.statusView().menu(), nullptr);
    EXPECT_TRUE(windows.makeBuddyRequestController()) << "a window that shows nothing, never none";
    EXPECT_EQ(windows.standIns(), kEveryService);
}

TEST(ShellWindows, TwoRegistriesSideBySideDoNotSeeEachOthersServices)
{
    RecordingWindows recorded; // installed in its own registry
    recorded.useDataSource();
    ShellWindows other;

    callTheRecordedServices(other);
    EXPECT_TRUE(recorded.calls.isEmpty()) << recorded.calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(other.standIns(), kEveryService) << "nothing of the other registry is answered here";
    EXPECT_FALSE(other.hasChatManager());
    EXPECT_NE(&other.chatManager(), &recorded.registry.chatManager());

    callTheRecordedServices(recorded.registry);
    EXPECT_EQ(recorded.calls, (QStringList{"list reloadBuddyData 1", "chat reset", "transfer reset", "toaster reset",
                                           "plugins reset", "dock dockIconUpdate", "bridge showCertFAQ",
                                           "updates checkVersion", "prefs showWindow"}));
    EXPECT_EQ(recorded.registry.standIns(),
              (QStringList{"buddyListManager", "messageWindowManager", "statusView", "animiconManager",
                           "sessionManagerWindow", "desktopNotices", "buddyRequestFactory"}));

    // What a stand-in keeps (the status view its title) stays with its registry.
    recorded.registry.statusView().setTitle(QStringLiteral("Busy"), true);
    EXPECT_EQ(recorded.registry.statusView().title(), QStringLiteral("Busy"));
    EXPECT_EQ(other.statusView().title(), QString());
    EXPECT_FALSE(other.statusView().isUserSelected());

    // Uninstalled, a service is stood in for again, by its own registry.
    recorded.registry.setChatManager(nullptr);
    EXPECT_TRUE(recorded.registry.standIns().contains(QStringLiteral("chatManager")));
    recorded.registry.chatManager().reset();
    EXPECT_EQ(recorded.calls.count(QStringLiteral("chat reset")), 1);
}

TEST(ShellWindows, EachRegistrySaysOnceThatAServiceIsStoodInFor)
{
    gLogged.clear();
    setLogSink(&keepLogged);
    const auto said = [](const char *service) {
        return QStringLiteral("no %1 is installed; a stand-in that does nothing answers").arg(QLatin1String(service));
    };
    {
        ShellWindows first;
        first.chatManager();
        first.chatManager().reset();
        first.makeBuddyRequestController();
        first.makeBuddyRequestController();
        EXPECT_EQ(gLogged, (QStringList{said("chatManager"), said("buddyRequestFactory")}));

        ShellWindows second;
        second.chatManager();
        EXPECT_EQ(gLogged, (QStringList{said("chatManager"), said("buddyRequestFactory"), said("chatManager")}))
            << "the other registry's word is not its own";

        RecordingWindows recorded;
        gLogged.clear();
        recorded.registry.chatManager();
        EXPECT_TRUE(gLogged.isEmpty()) << "an installed service says nothing";
    }
    setLogSink(nullptr);
}
