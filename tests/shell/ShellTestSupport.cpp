/*
 * Shared helpers for shell tests: a private D-Bus daemon started once per process with a
 * notification center on it, and offline fallbacks when none can run; FreshSettings, which points
 * user defaults and XDG_DATA_HOME at a scratch folder for its lifetime; and builders for a memo
 * record and a message-box plug-in bundle whose launcher can later be swapped for the built
 * program.
 */
#include "ShellTestSupport.h"
#include "BuddyManagement/PLMyInfoManager.h"

#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace parley::shell::test {

namespace {

struct Bus {
    std::unique_ptr<parley::test::PrivateBus> daemon;
    std::unique_ptr<DistributedNotificationCenter> center;
};

Bus &bus()
{
    // A function-local static, so the daemon starts at first use and only once; when the bus is
    // unavailable or fails to run, the fields stay null and every helper below takes its no-bus
    // path.
    static Bus b = [] {
        Bus made;
        if (!parley::test::PrivateBus::available())
            return made;
        made.daemon = std::make_unique<parley::test::PrivateBus>();
        if (!made.daemon->isRunning())
            return made;
        made.center = std::make_unique<DistributedNotificationCenter>(
            made.daemon->connect(QStringLiteral("shell-tests")));
        return made;
    }();
    return b;
}

} // namespace

QString privateBusAddress() { return bus().daemon ? bus().daemon->address() : QString(); }

DistributedNotificationCenter *privateCenter() { return bus().center.get(); }

QDBusConnection privateConnection(const QString &name)
{
    // Names already connected; a repeated name returns the existing named connection instead of
    // connecting again. Without a running daemon the returned connection is under a name nothing
    // here connects.
    static QStringList made;
    if (!bus().daemon || !bus().daemon->isRunning())
        return QDBusConnection(QStringLiteral("shell-tests-no-bus"));
    if (made.contains(name))
        return QDBusConnection(name);
    made.append(name);
    return bus().daemon->connect(name);
}

DistributedNotificationCenter &plugInCenter()
{
    if (DistributedNotificationCenter *center = privateCenter())
        return *center;
    // Lets callers get a center even with no bus; it is built once on a connection name nothing
    // here connects.
    static DistributedNotificationCenter offline(QDBusConnection(QStringLiteral("shell-tests-offline")));
    return offline;
}

void post(const char *name, const QVariantMap &userInfo, const void *sender)
{
    // Goes to the in-process default center, not the bus; the center takes the sender before the
    // details.
    NotificationCenter::defaultCenter().post(QLatin1String(name), sender, userInfo);
}

FreshSettings::FreshSettings(const QString &language) : FreshSettings(language, QString()) {}

// With an empty folder a QTemporaryDir supplies the root and is removed with this object; a given
// folder is used as is and kept. The old XDG_DATA_HOME is saved for the destructor.
FreshSettings::FreshSettings(const QString &language, const QString &folder)
    : mDir(folder.isEmpty() ? std::make_unique<QTemporaryDir>() : nullptr),
      mRoot(folder.isEmpty() ? mDir->path() : folder),
      mOldDataHome(qgetenv("XDG_DATA_HOME"))
{
    QDir().mkpath(supportFolder());
    QDir().mkpath(resourceFolder());
    qputenv("XDG_DATA_HOME", (root() + QStringLiteral("/data")).toUtf8());
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setPath(settingsFile());
    // The tokens an earlier test signed in with are not this one's.
    PLMyInfoManager::sharedManager().resetForTesting();
    defaults.setObject(QStringList{language}, QLatin1String(kAppleLanguagesKey));
    // Tests run side by side: the transfer port is the kernel's choice.
    defaults.setString(QStringLiteral("0"), QStringLiteral("P2PPort"));
}

FreshSettings::~FreshSettings()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Does not go back to any earlier path: defaults move to a file under the isolated home and
    // the language returns to "ko", while XDG_DATA_HOME gets its saved value back.
    defaults.setPath(QDir(parley::test::isolatedHome()).filePath(QStringLiteral("shell-defaults.plist")));
    defaults.setObject(QStringList{QStringLiteral("ko")}, QLatin1String(kAppleLanguagesKey));
    qputenv("XDG_DATA_HOME", mOldDataHome);
}

QString FreshSettings::supportFolder() const { return root() + QStringLiteral("/data/Parley"); }
QString FreshSettings::resourceFolder() const { return root() + QStringLiteral("/share/parley"); }
QString FreshSettings::settingsFile() const { return root() + QStringLiteral("/config/Parley.plist"); }

QVariantMap memoRecord(const QString &uuid, const QString &subject)
{
    // An unread inbox memo from a fixed sender, with the subject reused as the body.
    return {{QStringLiteral("msgType"), QStringLiteral("inbox")}, {QStringLiteral("uuid"), uuid},
            {QStringLiteral("subject"), subject}, {QStringLiteral("suserID"), QStringLiteral("bob@parley.test")},
            {QStringLiteral("bodyData"), subject}, {QStringLiteral("unread"), 1}};
}

QString fakePlugInProgram() { return QStringLiteral(FAKE_PLUGIN_PROGRAM); }

QString makeMessageBoxBundle(const QString &resourceFolder, const QString &version, const QString &name)
{
    const QString bundle = resourceFolder + QStringLiteral("/Pigeonhole.app");
    // Removing any earlier bundle first lets a test call this again with another version.
    QDir(bundle).removeRecursively();
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    QVariantMap info{{QStringLiteral("CFBundleExecutable"), QStringLiteral("Pigeonhole")},
                     {QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.parley.Pigeonhole")}};
    // A null version leaves CFBundleVersion out and writes "?" in the description; an empty but
    // non-null version is written as empty.
    if (!version.isNull())
        info.insert(QStringLiteral("CFBundleVersion"), version);
    EXPECT_TRUE(PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info).isEmpty());
    const QVariantMap description{{QStringLiteral("id"), QLatin1String(notifications::kMessageBoxPlugInID)},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("version"), version.isNull() ? QStringLiteral("?") : version},
                                  {QStringLiteral("description"), QStringLiteral("Memos and chat logs")}};
    EXPECT_TRUE(
        PropertyList::writeFile(bundle + QStringLiteral("/Contents/Resources/description.plist"), description).isEmpty());
    EXPECT_TRUE(QFile::copy(fakePlugInProgram(), bundle + QStringLiteral("/Contents/MacOS/Pigeonhole")));
    return bundle;
}

bool useTheRealMessageBox(const QString &bundle, const QString &busAddress, int delaySeconds)
{
    QFile launcher(bundle + QStringLiteral("/Contents/MacOS/Pigeonhole"));
    if (!launcher.remove() || !launcher.open(QIODevice::WriteOnly))
        return false;
    // The first arg() fills %1 and %2, the lowest markers, leaving %3 for the delay: with delay 2
    // the script sleeps 2 seconds, exports the bus address and offscreen platform, then execs the
    // built program.
    launcher.write(QStringLiteral("#!/bin/sh\nsleep %3\nexport DBUS_SESSION_BUS_ADDRESS='%1'\nexport QT_QPA_PLATFORM=offscreen\n"
                                  "exec '%2/Pigeonhole.app/Contents/MacOS/Pigeonhole'\n")
                       .arg(busAddress, QStringLiteral(PARLEY_RESOURCE_BUILD_DIR))
                       .arg(delaySeconds)
                       .toUtf8());
    launcher.close();
    return launcher.setPermissions(launcher.permissions() | QFileDevice::ExeOwner);
}

} // namespace parley::shell::test
