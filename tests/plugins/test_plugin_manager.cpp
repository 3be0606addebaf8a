// The plug-in manager: the server's records merged into what the user has,
// versions compared as numbers, plugin.plist as Python's plistlib reads it,
// one wait per plug-in, removal confined to the plug-in folder, and plug-in
// processes that outlive the objects that started them.
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "PlugInTestSupport.h"
#include "PropertyList.h"
#include "Shell/PlugIns/PlugInManager.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace parley;
using namespace parley::plugins::test;

namespace {

class PlugInManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A temporary home that failed to be created would make every path below point nowhere, so
        // the fixture stops here.
        ASSERT_TRUE(mHome.isValid());
        // mkpath creates Library and PlugIn in one call, so the folder exists before the bundles
        // and the list are written into it.
        QDir().mkpath(plugInFolder());
        mBox = makePlugInBundle(plugInFolder(), QStringLiteral("Pigeonhole"), QStringLiteral("1.0"));
        mOther = makePlugInBundle(plugInFolder(), QStringLiteral("Other"), QStringLiteral("1.9"));
        // Box is written with autolaunch on and Other with it off, so tests can tell the two
        // apart; both entries allow changing auto-launch.
        writeList({entry(kBoxID, QStringLiteral("Message Box"), mBox, QStringLiteral("1.0"), true),
                   entry(kOtherID, QStringLiteral("Other"), mOther, QStringLiteral("1.9"), false)});
        // The manager is given the scheduler and the home path; destinations written with "~", a
        // leading "/" or no prefix are later expected to resolve against this home.
        mManager = std::make_unique<PlugInManager>(&mScheduler, mHome.path());
        // Loading has to come after the list is written; a manager that skipped this call would
        // hold no plug-ins for the tests below.
        mManager->loadPlugInFromLocal(listPath());
    }

    QString plugInFolder() const { return mHome.path() + QStringLiteral("/Library/PlugIn"); }
    QString listPath() const { return plugInFolder() + QStringLiteral("/plugin.plist"); }
    // Builds an entry with every key the manager stores. The description comes from the name, so
    // "Message Box" gives "Message Box of ours", which a later test expects to survive a server
    // merge.
    static QVariantMap entry(const QString &id, const QString &name, const QString &path, const QString &version,
                             bool autolaunch)
    {
        return {{"id", id}, {"name", name}, {"description", name + QStringLiteral(" of ours")}, {"path", path},
                {"version", version}, {"autolaunch", autolaunch}, {"enableAutoLaunch", true}};
    }
    void writeList(const QVariantList &plugins)
    {
        // PropertyList::writeFile is expected to return an empty string on success, so any text it
        // returns fails the setup.
        ASSERT_TRUE(PropertyList::writeFile(listPath(), QVariantMap{{"plugins", plugins}}).isEmpty());
    }
    // plugin.plist as Python's plistlib reads it.
    QJsonObject listByPython() const
    {
        // Runs a reader separate from the manager's own over the file, so a list that only the
        // manager's reader accepts is caught; the list path is passed in as sys.argv[1].
        const QByteArray out = python(QStringLiteral("import json, plistlib, sys\n"
                                                     "with open(sys.argv[1], 'rb') as f: d = plistlib.load(f)\n"
                                                     "print(json.dumps(d))\n"),
                                      {}, {listPath()});
        // Output that does not parse as a JSON object yields an empty QJsonObject, so callers fail
        // on their contains("plugins") or size checks rather than crash.
        return QJsonDocument::fromJson(out).object();
    }
    QVariantMap serverRecord(const QString &id, const QString &version, const QString &destination) const
    {
        // The server names the id "uuid", not "id", and its name and description differ from the
        // local entries, so a test can see whether server text reached a kept field.
        return {{"uuid", id}, {"name", QStringLiteral("Server name")}, {"description", QStringLiteral("What is new")},
                {"version", version}, {"destination", destination}, {"source", QStringLiteral("https://u.test/x.zip")}};
    }

    QTemporaryDir mHome;
    QString mBox;
    QString mOther;
    parley::shell::test::ManualScheduler mScheduler;
    // Members are destroyed in reverse order, so the manager goes before the scheduler and before
    // the temporary home is deleted.
    std::unique_ptr<PlugInManager> mManager;
};

} // namespace

TEST_F(PlugInManagerTest, LoadsTheListWithDefaultsForMissingKeys)
{
    EXPECT_EQ(mManager->plugInNames(), (QStringList{"Message Box", "Other"}));
    EXPECT_TRUE(mManager->isInstalledPlugIn(kBoxID));
    EXPECT_TRUE(mManager->isAutoLaunchPlugIn(kBoxID));
    EXPECT_FALSE(mManager->isAutoLaunchPlugIn(kOtherID));
    // A freshly loaded entry is not marked for update, since nothing has come from the server yet.
    EXPECT_FALSE(mManager->isNeedUpdatePlugIn(kBoxID));
    // Versions come back as a double, so the stored "1.9" reads as 1.9.
    EXPECT_DOUBLE_EQ(mManager->plugInVersionForID(kOtherID), 1.9);
    // The executable is expected inside the bundle at Contents/MacOS under the bundle's base name,
    // here Pigeonhole.
    EXPECT_EQ(PlugInManager::executablePath(mBox), mBox + QStringLiteral("/Contents/MacOS/Pigeonhole"));
    // An entry whose bundle is gone is not loaded.
    QDir(mOther).removeRecursively();
    // A second manager reads the same file after Other's folder was deleted, so the skip is
    // checked at load time rather than on a list already in memory.
    PlugInManager again(&mScheduler, mHome.path());
    again.loadPlugInFromLocal(listPath());
    EXPECT_EQ(again.plugInNames(), QStringList{"Message Box"});
}

TEST_F(PlugInManagerTest, ServerRecordsMergeIntoWhatTheUserHas)
{
    // Each case pairs a server version and destination with whether the merged entry should be
    // flagged for update.
    struct Case {
        const char *name;
        QString id;
        QString serverVersion;
        QString destination;
        bool needUpdate;
    };
    // Cases run in order against the same manager, so each merges into the entry the earlier cases
    // left. "beta" has no number and counts as 0, below 1.9, so it is not newer.
    const Case cases[] = {
        {"1.0 against 1.01 is older", kBoxID, "1.01", "~/Library/PlugIn/Pigeonhole.app", true},
        {"1.0 against 1.0 is current", kBoxID, "1.0", "~/Library/PlugIn/Pigeonhole.app", false},
        {"1.9 against 1.10 is newer (1.10 is 1.1)", kOtherID, "1.10", "~/Library/PlugIn/Other.app", false},
        {"1.9 against 2.0.1 is older", kOtherID, "2.0.1", "~/Library/PlugIn/Other.app", true},
        {"no number counts 0", kOtherID, "beta", "~/Library/PlugIn/Other.app", false},
        // The server's destination never moves the installed bundle.
        {"elsewhere", kBoxID, "3.0", "~/Documents/Pigeonhole.app", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot is taken per case, so "kept" means unchanged by this merge, not equal to
        // the fixture's values.
        const QVariantMap before = mManager->pluginForID(c.id);
        mManager->addPluginForUpdate(serverRecord(c.id, c.serverVersion, c.destination));
        const QVariantMap after = mManager->pluginForID(c.id);
        // The flag is set only when the server version compares above the installed one as a
        // number: 1.01 is above 1.0, while 1.10 reads as 1.1 and is below 1.9.
        EXPECT_EQ(after.value("needUpdate").toBool(), c.needUpdate);
        for (const char *kept : {"path", "version", "description", "autolaunch", "enableAutoLaunch", "name"})
            EXPECT_EQ(after.value(QLatin1String(kept)), before.value(QLatin1String(kept))) << kept;
        // newVersion and updateInfo are checked only for newer records; for the other cases the
        // test makes no claim about them.
        if (c.needUpdate) {
            EXPECT_EQ(after.value("newVersion").toString(), c.serverVersion);
            EXPECT_EQ(after.value("updateInfo").toString(), QStringLiteral("What is new"));
        }
        // The merged entry moves to the end of the list.
        EXPECT_EQ(mManager->plugInList().last().value("id").toString(), c.id);
    }
}

TEST_F(PlugInManagerTest, AnInstalledBundleThatIsGoneCountsAsVersionZero)
{
    // With the bundle gone, even 0.1, below the listed 1.9, is flagged for update, because the
    // installed version is then taken as 0.
    QDir(mOther).removeRecursively();
    mManager->addPluginForUpdate(serverRecord(kOtherID, QStringLiteral("0.1"), QStringLiteral("~/Library/PlugIn/Other.app")));
    EXPECT_TRUE(mManager->isNeedUpdatePlugIn(kOtherID));
    // isInstalledPlugIn looks at the bundle on disk, so the entry stays listed but reports not
    // installed.
    EXPECT_FALSE(mManager->isInstalledPlugIn(kOtherID));
}

TEST_F(PlugInManagerTest, AnOfferedPlugInIsListedOnlyInsideThePlugInFolder)
{
    // An id absent from the fixture's list, so every case exercises adding a new entry rather than
    // merging into one.
    const QString newID = QStringLiteral("99999999-2222-3333-4444-555555555555");
    struct Case {
        const char *destination;
        bool listed;
    };
    // The accepted forms all resolve to plugInFolder()/New.app. The rejected ones are a folder
    // outside, a path climbing out through "..", a name not ending in .app, the plug-in folder
    // itself, and a sibling folder.
    const Case cases[] = {
        {"~/Library/PlugIn/New.app", true},
        {"/Library/PlugIn/New.app", true}, // the same path: under the home folder
        {"Library/PlugIn/New.app", true},
        {"~/Documents", false},
        {"~/Library/PlugIn/../../Documents/New.app", false},
        {"~/Library/PlugIn/New.txt", false},
        {"~/Library/PlugIn", false},
        {"~/Library/Elsewhere/New.app", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination);
        // Removing first clears what an earlier accepted case added, so each case starts with the
        // id unlisted; removing an id that is not listed is expected to do nothing.
        mManager->removePlugIn(newID);
        mManager->addPluginForUpdate(serverRecord(newID, QStringLiteral("2.5"), QLatin1String(c.destination)));
        const QVariantMap added = mManager->pluginForID(newID);
        EXPECT_EQ(!added.isEmpty(), c.listed);
        if (!c.listed)
            continue;
        // The stored path is the resolved absolute path, whatever form the destination took.
        EXPECT_EQ(added.value("path").toString(), plugInFolder() + QStringLiteral("/New.app"));
        EXPECT_EQ(added.value("version").toString(), QStringLiteral("2.5"));
        EXPECT_EQ(added.value("newVersion").toString(), QStringLiteral("2.5"));
        // A new entry takes the server's name as its description, so it holds "Server name", not
        // "What is new".
        EXPECT_EQ(added.value("description").toString(), QStringLiteral("Server name"));
        EXPECT_TRUE(added.value("needUpdate").toBool());
        // Both auto-launch flags start false for a plug-in that is only offered.
        EXPECT_FALSE(added.value("autolaunch").toBool());
        EXPECT_FALSE(added.value("enableAutoLaunch").toBool());
        // Its bundle does not exist yet, so the entry is listed but not installed.
        EXPECT_FALSE(mManager->isInstalledPlugIn(newID));
    }
    // A record without one of its keys changes nothing.
    QVariantMap partial = serverRecord(newID, QStringLiteral("2.5"), QStringLiteral("~/Library/PlugIn/New.app"));
    // Only description is dropped, and the destination is one the loop accepted, so the rejection
    // comes from the missing key alone.
    partial.remove("description");
    mManager->removePlugIn(newID);
    mManager->addPluginForUpdate(partial);
    EXPECT_TRUE(mManager->pluginForID(newID).isEmpty());
}

TEST_F(PlugInManagerTest, PlugInListHoldsNoRunTimeKeys)
{
    // The merge flags Box for update and sets newVersion and updateInfo in memory; the file must
    // still hold none of those keys.
    mManager->addPluginForUpdate(serverRecord(kBoxID, QStringLiteral("2.0"), QStringLiteral("~/Library/PlugIn/Pigeonhole.app")));
    mManager->setPluginAutoLaunch(kOtherID, true);
    mManager->setPluginNeedUpdate(kBoxID, true);
    // The flag reads back true from memory even though the list on disk lacks it.
    EXPECT_TRUE(mManager->isNeedUpdatePlugIn(kBoxID));
    // Each setter above is expected to have written plugin.plist, since the test reads the file
    // with no explicit save in between.
    const QJsonObject list = listByPython();
    ASSERT_TRUE(list.contains("plugins"));
    const QJsonArray plugins = list.value("plugins").toArray();
    // Still two entries: the merge replaced Box's entry rather than adding a second one.
    ASSERT_EQ(plugins.size(), 2);
    for (const QJsonValue &value : plugins) {
        const QJsonObject plugin = value.toObject();
        for (const char *runTime : {"needUpdate", "newVersion", "updateInfo"})
            EXPECT_FALSE(plugin.contains(QLatin1String(runTime))) << runTime;
        if (plugin.value("id").toString() == kOtherID) {
            EXPECT_TRUE(plugin.value("autolaunch").toBool());
        }
        if (plugin.value("id").toString() == kBoxID) {
            // What the user has is what is stored: the path, the version, the description.
            EXPECT_EQ(plugin.value("path").toString(), mBox);
            EXPECT_EQ(plugin.value("version").toString(), QStringLiteral("1.0"));
            EXPECT_EQ(plugin.value("description").toString(), QStringLiteral("Message Box of ours"));
            EXPECT_TRUE(plugin.value("autolaunch").toBool());
            EXPECT_TRUE(plugin.value("enableAutoLaunch").toBool());
        }
    }
    // setPluginVersion does reach the file. Box's entry is last because the earlier merge moved it
    // to the end.
    mManager->setPluginVersion(kBoxID, QStringLiteral("2.0"));
    EXPECT_EQ(listByPython().value("plugins").toArray().last().toObject().value("version").toString(),
              QStringLiteral("2.0"));
}

TEST_F(PlugInManagerTest, RemovalDeletesOnlyInsideThePlugInFolder)
{
    // A second temporary folder lies outside the home, so its bundle is outside the plug-in
    // folder.
    QTemporaryDir outside;
    const QString foreign = makePlugInBundle(outside.path(), QStringLiteral("Foreign"), QStringLiteral("1.0"));
    const QString foreignID = QStringLiteral("66666666-2222-3333-4444-555555555555");
    // addPluginForLocal takes an entry whose path is outside the folder and reports it installed,
    // so the boundary is only checked on removal.
    mManager->addPluginForLocal(entry(foreignID, QStringLiteral("Foreign"), foreign, QStringLiteral("1.0"), false));
    ASSERT_TRUE(mManager->isInstalledPlugIn(foreignID));
    // A bundle inside reached through a link to a folder outside is outside too.
    ASSERT_TRUE(QFile::link(outside.path(), plugInFolder() + QStringLiteral("/link")));
    // This path starts with the plug-in folder as text, but through the link it leads into
    // outside.path(), where the foreign bundle is.
    const QString linked = plugInFolder() + QStringLiteral("/link/Foreign.app");
    const QString linkedID = QStringLiteral("77777777-2222-3333-4444-555555555555");
    mManager->addPluginForLocal(entry(linkedID, QStringLiteral("Linked"), linked, QStringLiteral("1.0"), false));

    // Both removals drop their entries from the list but leave the files in place, which the
    // Info.plist check confirms.
    mManager->removePlugIn(foreignID);
    mManager->removePlugIn(linkedID);
    EXPECT_TRUE(QFileInfo(foreign + QStringLiteral("/Contents/Info.plist")).exists());
    EXPECT_TRUE(mManager->pluginForID(foreignID).isEmpty());
    EXPECT_TRUE(mManager->pluginForID(linkedID).isEmpty());

    // Other's bundle is inside the folder, so its files are deleted too and the list on disk is
    // left with Box alone.
    mManager->removePlugIn(kOtherID);
    EXPECT_FALSE(QFileInfo::exists(mOther));
    EXPECT_TRUE(mManager->pluginForID(kOtherID).isEmpty());
    const QJsonArray plugins = listByPython().value("plugins").toArray();
    ASSERT_EQ(plugins.size(), 1);
    EXPECT_EQ(plugins[0].toObject().value("id").toString(), kBoxID);
    // An empty id matches no entry; Box's bundle is checked afterwards to show the call deleted
    // nothing.
    mManager->removePlugIn(QString());
    EXPECT_TRUE(QFileInfo::exists(mBox));
}

TEST_F(PlugInManagerTest, OneWaitPerPlugInWithTheFirstKey)
{
    QStringList keys;
    // Observes the in-process kPlugInQuit notification from any sender (a nullptr object) and
    // records "id key" for each post.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(notifications::kPlugInQuit), nullptr, [&](const Notification &n) {
            keys << n.userInfo.value("id").toString() + QLatin1Char(' ') + n.userInfo.value("key").toString();
        });
    // Two requests for the same plug-in arrive before the scheduler runs: only one wait is
    // scheduled and the second key is dropped, so the notification carries "first".
    mManager->quitPlugin(kBoxID, QStringLiteral("first"));
    mManager->quitPlugin(kBoxID, QStringLiteral("second"));
    EXPECT_EQ(mScheduler.pendingCount(), 1);
    // delays holds one entry per scheduling call, so a single 0.5 confirms that only one wait was
    // requested.
    EXPECT_EQ(mScheduler.delays, QList<double>{0.5});
    EXPECT_EQ(mManager->willQuitPlugInList(), QStringList{kBoxID});
    // runNext runs the pending wait; once it has run, the plug-in leaves the will-quit list.
    EXPECT_TRUE(mScheduler.runNext());
    EXPECT_EQ(keys, QStringList{kBoxID + QStringLiteral(" first")});
    EXPECT_TRUE(mManager->willQuitPlugInList().isEmpty());
    // The observer captures keys by reference, so it is removed before this frame ends.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PlugInManagerTest, APlugInProcessOutlivesTheObjectThatStartedIt)
{
    // Without the private bus the test fails with this message rather than skipping.
    ASSERT_NE(parley::shell::test::privateCenter(), nullptr) << "no private session bus";
    QTemporaryDir scratch;
    const QString pids = scratch.filePath(QStringLiteral("pids"));
    // The old bus address is saved for restoring at the end. Started plug-ins inherit this
    // environment, so they talk on the private bus and are expected to write their pids, one per
    // line, to the scratch file.
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", parley::shell::test::privateBusAddress().toUtf8());
    qputenv("PARLEY_TEST_PLUGIN_PIDS", pids.toUtf8());
    int asked = 0;
    DistributedNotificationCenter &bus = *parley::shell::test::privateCenter();
    // asked counts kPlugUserInfo posts on the bus; the test uses each post as the sign that one
    // started process is up.
    const auto token = bus.addObserver(QLatin1String(notifications::kPlugUserInfo),
                                       [&](const DistributedNotification &) { ++asked; });
    // Reads one pid per line and skips blank lines, such as the one after a trailing newline; a
    // missing file gives an empty list.
    const auto readPids = [&] {
        QFile file(pids);
        QList<qint64> out;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    out.append(line.toLongLong());
        return out;
    };

    // Started twice: the second process object replaces the first, which must not kill its child.
    ASSERT_TRUE(mManager->plugInExecute(kBoxID));
    // Waits up to 20 seconds for the first plug-in before starting the second, so the pids are
    // written in start order, which running[0] and running[1] rely on.
    ASSERT_TRUE(parley::test::waitUntil([&] { return asked == 1; }, 20000));
    ASSERT_TRUE(mManager->plugInExecute(kBoxID));
    ASSERT_TRUE(parley::test::waitUntil([&] { return asked == 2; }, 20000));
    QList<qint64> running = readPids();
    ASSERT_EQ(running.size(), 2);
    // The first process object is let go (deleted now or later by the event
    // loop, which ends a process still under its watch).
    parley::test::runPostedEvents();
    // Signal 0 only tests that the pid exists; a result of 0 means the first plug-in is still
    // running.
    EXPECT_EQ(::kill(pid_t(running[0]), 0), 0) << "the first plug-in was ended with its object";
    EXPECT_TRUE(mManager->isPlugInRunning(kBoxID));
    // A sign-out forgets the processes; they run on until told to quit.
    mManager->reset();
    EXPECT_FALSE(mManager->isPlugInRunning(kBoxID));
    EXPECT_EQ(::kill(pid_t(running[1]), 0), 0);

    // The quit is posted on the bus with an empty id, and both processes are then expected to end.
    plugin::postQuitPlugInProcess(QString(), bus);
    // The state letter follows ") " after the last ")" in /proc/<pid>/stat, because the command
    // name inside the parentheses may itself contain ")"; "Z" marks an ended child not yet reaped,
    // and a missing stat file means the process is gone.
    const auto gone = [](qint64 pid) {
        // A child not yet reaped still answers; its state says it has ended.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close > 0 && text.mid(close + 2, 1) == "Z";
    };
    EXPECT_TRUE(parley::test::waitUntil([&] { return gone(running[0]) && gone(running[1]); }, 20000));
    bus.removeObserver(token);
    // Restores the bus address and clears the pid file variable so later tests start plug-ins in
    // the usual environment.
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    qunsetenv("PARLEY_TEST_PLUGIN_PIDS");

    // A bundle without its executable is not started.
    QFile::remove(PlugInManager::executablePath(mOther));
    EXPECT_FALSE(mManager->plugInExecute(kOtherID));
    EXPECT_FALSE(mManager->plugInExecute(QStringLiteral("no such plug-in")));
}
