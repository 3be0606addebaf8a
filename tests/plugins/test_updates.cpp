// Updates: where lists and archives may come from, the version comparison,
// archives that are refused before unzip runs, and the whole update end to
// end with the local service serving the lists and a zip built here: the
// real unzip, the install by rename, plugin.plist and the updater window;
// then hostile archives and records, which leave the installed plug-in as it was.
#include "LocalService.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Shell/PlugIns/PLUpdateManager.h"
#include "Shell/PlugIns/PlugInArchive.h"
#include "Shell/PlugIns/PlugInManager.h"
#include "Shell/PlugIns/PlugInPaths.h"
#include "PlugInTestSupport.h"
#include "PropertyList.h"
#include "ScriptedAlerts.h"
#include "ShellDoubles.h"
#include "TestSupport.h"
#include "Shell/PlugIns/UpdateController.h"
#include "Shell/PlugIns/PlugInPrefsHost.h"
#include "Preferences/PlugInPane.h"
#include "Preferences/PrefsPane.h"
#include "Preferences/PrefsServices.h"
#include "Shell/PlugIns/UpdateDecisions.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLConfManager.h"
#include "Utils/PLEndpoints.h"
#include "WebServer.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace parley;
using namespace parley::plugins::test;

namespace {

// Encodes text as a one-element JSON array and strips the brackets, leaving a quoted, escaped
// string Python reads as a literal: a"b becomes "a\"b".
QString pyString(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// One member of an archive: its stored name, its bytes and its Unix mode.
struct ZipEntry {
    QString name;
    QByteArray data;
    int mode; // Unix mode with its type bits
};

// Writes a zip with Python's zipfile, entries as given (names included).
bool pythonZip(const QString &path, const QList<ZipEntry> &entries)
{
    // The archive path is passed as sys.argv[1], not written into the script.
    QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
    // create_system 3 makes the upper 16 bits of external_attr a Unix mode, so 0120777 stores a
    // symlink whose target is the data; data goes through hex so no byte needs quoting.
    for (const ZipEntry &e : entries)
        script += QStringLiteral("i = zipfile.ZipInfo(%1)\ni.create_system = 3\ni.external_attr = 0o%2 << 16\n"
                                 "z.writestr(i, bytes.fromhex('%3'))\n")
                      .arg(pyString(e.name), QString::number(e.mode, 8), QString::fromLatin1(e.data.toHex()));
    script += QStringLiteral("z.close()\nprint('ok')\n");
    // Success only when the script reaches its final print and prints "ok".
    return python(script, {}, {path}).trimmed() == "ok";
}

// The `zip` tool, run in `folder` on `paths`; with `symlinks` links are stored as links.
bool zipTool(const QString &folder, const QString &archive, const QStringList &paths, bool symlinks = false)
{
    QProcess zip;
    zip.setWorkingDirectory(folder);
    // -q keeps zip quiet and -r recurses into folders.
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-r")};
    // Without --symlinks zip stores the file a link points at instead of the link.
    if (symlinks)
        arguments << QStringLiteral("--symlinks");
    zip.start(QStringLiteral("zip"), arguments << archive << paths);
    // A run longer than 60 seconds or a nonzero exit code counts as failure.
    return zip.waitForFinished(60000) && zip.exitCode() == 0;
}

// A plug-in bundle's tree in `folder` (Info.plist of that version and a marker file).
QString bundleTree(const QString &folder, const QString &name, const QString &version, const QByteArray &marker)
{
    const QString bundle = folder + QLatin1Char('/') + name;
    // MacOS is created here, before Info.plist, so the marker file has a folder to go in.
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    // writeFile returns an empty string on success; anything else ends the helper with an empty
    // path.
    if (!PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                 QVariantMap{{QStringLiteral("CFBundleVersion"), version}})
             .isEmpty())
        return {};
    QFile file(bundle + QStringLiteral("/Contents/MacOS/marker"));
    file.open(QIODevice::WriteOnly);
    // The marker's content tells later which archive's bundle is installed.
    file.write(marker);
    return bundle;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(UpdateDecisions, ListsAndArchivesComeOverHttpsOrFromThisMachine)
{
    struct Case {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://update.parley.test/mac/plugIns.plist", true},
        {"https://10.1.2.3/x.zip", true},
        {"http://127.0.0.1:8080/mac/x.zip", true},
        {"http://127.9.9.9/x.zip", true},
        {"http://[::1]:80/x.zip", true},
        {"http://localhost/x.zip", true},
        {"http://update.parley.test/mac/plugIns.plist", false},
        {"http://10.0.0.1/x.zip", false},
        {"http://127.0.0.1.evil.test/x.zip", false},
        {"ftp://127.0.0.1/x.zip", false},
        {"file:///tmp/x.zip", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UpdateDecisions::isAllowedDownloadURL(QUrl(QLatin1String(c.url))), c.allowed);
    }
}

// Fields compare as numbers, so "3.10" is newer than "3.9" (10 against 9); the first field that
// differs decides, and "4" beats "3.99.99" at once.
TEST(UpdateDecisions, MainVersionsCompareFieldByFieldAsNumbers)
{
    struct Case {
        const char *latest;
        const char *own;
        bool newer;
    };
    const Case cases[] = {
        {"3.2.1", "3.2.0", true}, {"3.10", "3.9", true},   {"3.9", "3.10", false}, {"3.2.0", "3.2.0", false},
        // A field one of them lacks counts 0 (the comparison never runs past the shorter one).
        {"3.2.1", "3.2", true},   {"3.2", "3.2.1", false}, {"3.2.0", "3.2", false}, {"4", "3.99.99", true},
        {"x.1", "0.0", true},     {"", "0.1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.latest) + " vs " + c.own);
        EXPECT_EQ(UpdateDecisions::isNewerMainVersion(QLatin1String(c.latest), QLatin1String(c.own)), c.newer);
    }
}

TEST(PlugInPaths, ArchiveNamesAreSanitised)
{
    // Only the last path component is kept.
    EXPECT_EQ(PlugInPaths::archiveFileName(QStringLiteral("/mac/Pigeonhole-2.0.zip")), QStringLiteral("Pigeonhole-2.0.zip"));
    // ".." or no name at all falls back to "download.zip"; a leading dot is dropped.
    EXPECT_EQ(PlugInPaths::archiveFileName(QStringLiteral("/mac/..")), QStringLiteral("download.zip"));
    EXPECT_EQ(PlugInPaths::archiveFileName(QStringLiteral("/mac/")), QStringLiteral("download.zip"));
    EXPECT_EQ(PlugInPaths::archiveFileName(QStringLiteral("/.hidden.zip")), QStringLiteral("hidden.zip"));
    // Each character other than ASCII letters, digits, "-" and "." becomes "_": space, ";", "`",
    // "$", "(", ")" and the Hangul letter give "a_b_c___x__.zip".
    EXPECT_EQ(PlugInPaths::archiveFileName(QString::fromUtf8("/a b;c`$(x)한.zip")), QStringLiteral("a_b_c___x__.zip"));
}

// A symlink, any ".." step, an absolute name, a backslash or a drive letter refuses the whole
// archive before anything is written; no evil.app appears beside the folder.
TEST(PlugInArchive, EntriesThatLeaveTheFolderOrAreLinksAreRefusedBeforeUnzip)
{
    QTemporaryDir dir;
    const QByteArray text = "x";
    struct Case {
        const char *name;
        QList<ZipEntry> entries;
        bool refused;
    };
    const Case cases[] = {
        {"plain bundle", {{"P.app/Contents/Info.plist", text, 0100644}, {"P.app/Contents/MacOS/", {}, 040755}}, false},
        {"a link", {{"P.app/Contents/x", "/etc/passwd", 0120777}}, true},
        {"a parent step", {{"../evil.app/x", text, 0100644}}, true},
        {"a parent step inside", {{"P.app/../../x", text, 0100644}}, true},
        {"an absolute name", {{"/tmp/evil", text, 0100644}}, true},
        {"a backslash", {{"P.app\\..\\x", text, 0100644}}, true},
        {"a drive", {{"C:/x", text, 0100644}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name, spaces turned to underscores, gives each archive its own file.
        const QString archive = dir.filePath(QString(QLatin1String(c.name)).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".zip"));
        ASSERT_TRUE(pythonZip(archive, c.entries));
        QString why;
        // Every case unpacks into the same "out" folder.
        const QString unpacked = dir.filePath(QStringLiteral("out"));
        // unzip returns false when it refuses; why says why and is printed when the expectation
        // fails.
        EXPECT_EQ(!PlugInArchive::unzip(archive, unpacked, &why), c.refused) << why.toStdString();
        if (!c.refused) {
            EXPECT_TRUE(QFileInfo(unpacked + QStringLiteral("/P.app/Contents/Info.plist")).isFile());
        } else {
            EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("evil.app"))));
        }
    }
    // What is no zip file is refused too.
    QFile junk(dir.filePath(QStringLiteral("junk.zip")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // One hundred bytes of 'j' have no zip structure at all.
    junk.write(QByteArray(100, 'j'));
    junk.close();
    QString why;
    EXPECT_FALSE(PlugInArchive::unzip(junk.fileName(), dir.filePath(QStringLiteral("out2")), &why));
}

// A link stored by the zip tool itself must show as isLink in listEntries, and unzip must refuse
// that archive.
TEST(PlugInArchive, AZipToolLinkIsFoundInTheListing)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_FALSE(bundleTree(tree, QStringLiteral("P.app"), QStringLiteral("1.0"), "m").isEmpty());
    // A real symlink inside the bundle, pointing outside the tree.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), tree + QStringLiteral("/P.app/Contents/hostname")));
    ASSERT_TRUE(zipTool(tree, dir.filePath(QStringLiteral("l.zip")), {QStringLiteral("P.app")}, true));
    QList<PlugInArchive::Entry> entries;
    QString why;
    ASSERT_TRUE(PlugInArchive::listEntries(dir.filePath(QStringLiteral("l.zip")), &entries, &why));
    int links = 0;
    for (const PlugInArchive::Entry &e : entries)
        links += e.isLink ? 1 : 0;
    EXPECT_EQ(links, 1);
    EXPECT_FALSE(PlugInArchive::unzip(dir.filePath(QStringLiteral("l.zip")), dir.filePath(QStringLiteral("out")), &why));
}

namespace {

// The update host of the local service, a plug-in folder with an installed
// message box, and the update manager between them.
class UpdatesEndToEnd : public ::testing::Test
{
protected:
    // A local service serves mServed as the update host, the plug-in folder holds version 1.0 of
    // the message box, and both managers share one manual scheduler.
    void SetUp() override
    {
        ASSERT_TRUE(mHome.isValid() && mServed.isValid());
        localservice::ServiceOptions options;
        // The service's http address on loopback is one the download rules allow.
        options.updateFolder = mServed.path();
        QString error;
        mService = std::make_unique<localservice::LocalService>();
        ASSERT_TRUE(mService->start(options, &error)) << error.toStdString();
        mBase = QStringLiteral("http://127.0.0.1:%1").arg(mService->webPort());
        PLEndpoints endpoints;
        endpoints.webUpdate = mBase;
        PLEndpoints::setCurrent(endpoints);
        // Empty configuration: list addresses fall back to their defaults under mBase.
        PLConfManager::sharedManager().setMConfDict(QVariantMap{});

        QDir().mkpath(plugInFolder());
        // The installed bundle's marker "old" and version 1.0 are what installedUntouched checks.
        mInstalled = bundleTree(plugInFolder(), QStringLiteral("Pigeonhole.app"), QStringLiteral("1.0"), "old");
        ASSERT_TRUE(PropertyList::writeFile(listPath(),
                                            QVariantMap{{"plugins", QVariantList{QVariantMap{
                                                                        {"id", kBoxID},
                                                                        {"name", QStringLiteral("Message Box")},
                                                                        {"description", QStringLiteral("Ours")},
                                                                        {"path", mInstalled},
                                                                        {"version", QStringLiteral("1.0")},
                                                                        {"autolaunch", true},
                                                                        {"enableAutoLaunch", false}}}}})
                        .isEmpty());
        // The plug-in manager reads the message box's record from plugin.plist.
        mPlugIns = std::make_unique<PlugInManager>(&mScheduler, mHome.path());
        mPlugIns->loadPlugInFromLocal(listPath());
        mUpdates = std::make_unique<PLUpdateManager>(*mPlugIns, &mScheduler, mHome.path());
        // The updater window's delayed finish is queued on the same scheduler, so tests run it by
        // hand.
        UpdateController::setScheduler(&mScheduler);
        // Keeps every UpdateManager and UpdateController notification, in posting order, for
        // named() to sort.
        mToken = NotificationCenter::defaultCenter().addObserver(QString(), nullptr, [this](const Notification &n) {
            if (n.name.startsWith(QLatin1String("UpdateManager")) || n.name.startsWith(QLatin1String("UpdateController")))
                posted.append(n);
        });
    }
    void TearDown() override
    {
        // Undone in reverse: the observer first, then the update manager before the plug-in
        // manager it was given, then the service, then the shared settings.
        NotificationCenter::defaultCenter().removeObserver(mToken);
        UpdateController::setScheduler(nullptr);
        mUpdates.reset();
        mPlugIns.reset();
        mService.reset();
        PLConfManager::sharedManager().resetForTesting();
        PLEndpoints::setCurrent(PLEndpoints());
    }

    QString plugInFolder() const { return mHome.path() + QStringLiteral("/Library/PlugIn"); }
    QString listPath() const { return plugInFolder() + QStringLiteral("/plugin.plist"); }
    QString served(const QString &name) const { return mServed.path() + QLatin1Char('/') + name; }

    // The lists the host serves: the messenger's, and one plug-in record.
    void serveLists(const QString &source, const QString &destination = QStringLiteral("~/Library/PlugIn/Pigeonhole.app"),
                    const QString &version = QStringLiteral("2.0"))
    {
        // The messenger's list: version 9.1.0, build 77 and its package address, checked in the
        // first end-to-end test.
        ASSERT_TRUE(PropertyList::writeFile(served(QStringLiteral("installpackage.plist")),
                                            QVariantMap{{"latestInstallPackage",
                                                         QVariantMap{{"version", QStringLiteral("9.1.0")},
                                                                     {"buildNo", 77},
                                                                     {"source", QStringLiteral("https://dl.test/P.pkg")}}}})
                        .isEmpty());
        // The plug-in list is keyed by plug-in id; source is the archive's address and destination
        // the bundle's place.
        ASSERT_TRUE(PropertyList::writeFile(served(QStringLiteral("plugIns.plist")),
                                            QVariantMap{{kBoxID, QVariantMap{{"uuid", kBoxID},
                                                                             {"name", QStringLiteral("Message Box")},
                                                                             {"description", QStringLiteral("Faster search")},
                                                                             {"version", version},
                                                                             {"source", source},
                                                                             {"destination", destination}}}})
                        .isEmpty());
    }
    // A good archive of version 2.0 built with the zip tool.
    void serveGoodArchive(const QString &name = QStringLiteral("Pigeonhole-2.0.zip"))
    {
        // The tree is deleted once zipped; only the archive stays in the served folder.
        QTemporaryDir tree;
        ASSERT_FALSE(bundleTree(tree.path(), QStringLiteral("Pigeonhole.app"), QStringLiteral("2.0"), "new").isEmpty());
        ASSERT_TRUE(zipTool(tree.path(), served(name), {QStringLiteral("Pigeonhole.app")}));
    }
    // Fetches both lists and merges the plug-in list as the controller does.
    void checkVersions()
    {
        // Cleared so named() sees only this check's notifications.
        posted.clear();
        mUpdates->checkVersion();
        ASSERT_TRUE(mScheduler.runNext()); // the second's pause
        // Fails the test if the plug-in check has not completed within 20 seconds.
        ASSERT_TRUE(parley::test::waitUntil([this] { return mUpdates->mIsPlugInVersionCheckCompleted(); }, 20000));
        for (const QVariant &record : mUpdates->mPlugInDict())
            mPlugIns->addPluginForUpdate(record.toMap());
    }
    std::optional<Notification> waitForResult()
    {
        // Waits up to 30 seconds; on timeout the result is nullopt rather than a failure here.
        parley::test::waitUntil([this] { return !named(notifications::kUpdateManagerPlugInUpdateResult).isEmpty(); },
                                30000);
        const QList<Notification> results = named(notifications::kUpdateManagerPlugInUpdateResult);
        return results.isEmpty() ? std::nullopt : std::optional<Notification>(results.last());
    }
    QList<Notification> named(const char *name) const
    {
        QList<Notification> out;
        for (const Notification &n : posted)
            if (n.name == QLatin1String(name))
                out.append(n);
        return out;
    }
    bool installedUntouched() const
    {
        // Untouched means the marker still reads "old" and the bundle's version is still 1.0.
        return readFile(mInstalled + QStringLiteral("/Contents/MacOS/marker")) == "old"
            && PlugInManager::plugInVersionForPath(mInstalled) == 1.0;
    }

    QTemporaryDir mHome;
    QTemporaryDir mServed;
    std::unique_ptr<localservice::LocalService> mService;
    QString mBase;
    QString mInstalled;
    parley::shell::test::ManualScheduler mScheduler;
    std::unique_ptr<PlugInManager> mPlugIns;
    std::unique_ptr<PLUpdateManager> mUpdates;
    QList<Notification> posted;
    NotificationCenter::Token mToken = 0;
};

} // namespace

TEST_F(UpdatesEndToEnd, APlugInUpdateIsDownloadedUnpackedAndPutInPlace)
{
    parley::test::ScriptedAlerts alerts;
    serveGoodArchive();
    serveLists(mBase + QStringLiteral("/mac/Pigeonhole-2.0.zip"));
    checkVersions();
    // Both lists came from the update host's default paths.
    ASSERT_EQ(named(notifications::kUpdateManagerMainVersionChecked).size(), 1);
    EXPECT_EQ(named(notifications::kUpdateManagerMainVersionChecked)[0].userInfo,
              (QVariantMap{{"latestMainVersion", "9.1.0"}, {"latestMainBuildNo", 77}, {"mainDownloadURL", "https://dl.test/P.pkg"}}));
    EXPECT_EQ(mUpdates->latestMainVersion(), QStringLiteral("9.1.0"));
    ASSERT_TRUE(mPlugIns->isNeedUpdatePlugIn(kBoxID));

    // true means the download started; a second call for the same plug-in while it runs returns
    // false.
    ASSERT_TRUE(mUpdates->updatePlugIn(kBoxID, true));
    EXPECT_FALSE(mUpdates->updatePlugIn(kBoxID, true)); // one download at a time
    UpdateController *updater = UpdateController::showPlugInUpdater(*mPlugIns, kBoxID);
    // Held in a QPointer because the window deletes itself when it finishes.
    QPointer<UpdateController> window(updater);
    const auto result = waitForResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->userInfo, (QVariantMap{{"result", true}}));
    EXPECT_EQ(named(notifications::kUpdateManagerPlugInDownloaded).size(), 1);
    const QList<Notification> progress = named(notifications::kUpdateManagerPlugInUpdateProgress);
    ASSERT_FALSE(progress.isEmpty());
    // The last progress report is 100 percent, with the bytes downloaded equal to the file's size.
    EXPECT_DOUBLE_EQ(progress.last().userInfo.value("progress").toDouble(), 100.0);
    EXPECT_EQ(progress.last().userInfo.value("downloadSize"), progress.last().userInfo.value("fileSize"));

    // The new bundle is in place, whole; nothing is left beside it.
    EXPECT_EQ(readFile(mInstalled + QStringLiteral("/Contents/MacOS/marker")), QByteArray("new"));
    // Neither the archive nor any unpacked or replaced copy is left in the plug-in folder.
    EXPECT_EQ(QDir(plugInFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"Pigeonhole.app", "plugin.plist"}));
    const QVariantList plugins = PropertyList::readFile(listPath()).value.toMap().value("plugins").toList();
    ASSERT_EQ(plugins.size(), 1);
    // plugin.plist records the new version and keeps autolaunch as before.
    EXPECT_EQ(plugins[0].toMap().value("version").toString(), QStringLiteral("2.0"));
    EXPECT_TRUE(plugins[0].toMap().value("autolaunch").toBool());

    // The updater shows the installation, then finishes two seconds later.
    ASSERT_TRUE(window);
    EXPECT_EQ(window->mProgressMessage->text(), KCLocalizedString(QStringLiteral("UpdateInstall")));
    // The finish waits 2 seconds on the scheduler; running it clears the update flag, posts
    // Completed with the id and closes the window.
    EXPECT_EQ(mScheduler.delays.last(), 2.0);
    ASSERT_TRUE(mScheduler.runNext());
    EXPECT_FALSE(mPlugIns->isNeedUpdatePlugIn(kBoxID));
    EXPECT_EQ(mPlugIns->pluginForID(kBoxID).value("version").toString(), QStringLiteral("2.0"));
    ASSERT_EQ(named(notifications::kUpdateControllerCompleted).size(), 1);
    EXPECT_EQ(named(notifications::kUpdateControllerCompleted)[0].userInfo.value("id").toString(), kBoxID);
    EXPECT_TRUE(parley::test::waitUntil([&] { return window.isNull(); }));
    // A successful update raises no alert.
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(UpdatesEndToEnd, HostileArchivesAndRecordsLeaveTheInstalledPlugInAlone)
{
    parley::test::ScriptedAlerts alerts;
    struct Case {
        const char *name;
        QList<ZipEntry> entries; // empty: the good archive of the zip tool
        QString destination;
        QString message; // empty: updatePlugIn refuses at once
        const char *source = nullptr; // instead of the served archive
    };
    // Info.plist bytes for version 2.0, put into the hand-built archives.
    const QByteArray info = PropertyList::write(QVariantMap{{"CFBundleVersion", "2.0"}}).data;
    const Case cases[] = {
        {"a link in the archive",
         {{"Pigeonhole.app/Contents/Info.plist", info, 0100644}, {"Pigeonhole.app/Contents/MacOS/marker", "/etc/hostname", 0120777}},
         "~/Library/PlugIn/Pigeonhole.app", QLatin1String(PLUpdateManager::kCanNotUnzip)},
        {"a parent step in the archive",
         {{"Pigeonhole.app/Contents/Info.plist", info, 0100644}, {"../../escaped", "x", 0100644}},
         "~/Library/PlugIn/Pigeonhole.app", QLatin1String(PLUpdateManager::kCanNotUnzip)},
        {"a destination in the documents", {}, "~/Documents/Pigeonhole.app", QLatin1String(PLUpdateManager::kCanNotCopy)},
        {"a destination that is the documents", {}, "~/Documents", QLatin1String(PLUpdateManager::kCanNotCopy)},
        {"a destination outside the home", {}, "~/../../tmp/Pigeonhole.app", QLatin1String(PLUpdateManager::kCanNotCopy)},
        {"a bundle of another name", {}, "~/Library/PlugIn/Other.app", QLatin1String(PLUpdateManager::kCanNotCopy)},
        {"a missing archive", {}, "~/Library/PlugIn/Pigeonhole.app", QLatin1String(PLUpdateManager::kCanNotDownload),
         "/mac/missing.zip"},
        {"plain http from another host", {}, "~/Library/PlugIn/Pigeonhole.app", QString(), "http://update.parley.test/x.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // P.zip is replaced in each case, by the good archive or by the case's entries.
        QFile::remove(served(QStringLiteral("P.zip")));
        if (c.entries.isEmpty())
            serveGoodArchive(QStringLiteral("P.zip"));
        else
            ASSERT_TRUE(pythonZip(served(QStringLiteral("P.zip")), c.entries));
        // No source means the served P.zip; a source starting with "/" is a path on the local
        // service; any other is used as given.
        const QString source = !c.source                              ? mBase + QStringLiteral("/mac/P.zip")
                             : QLatin1String(c.source).startsWith('/') ? mBase + QLatin1String(c.source)
                                                                       : QString(QLatin1String(c.source));
        serveLists(source, c.destination);
        // A new update manager in each case, so one case's download state cannot carry into the
        // next.
        PLUpdateManager updates(*mPlugIns, &mScheduler, mHome.path());
        posted.clear();
        updates.checkVersion();
        // Runs the pause before the second list, as checkVersions does.
        ASSERT_TRUE(mScheduler.runNext());
        ASSERT_TRUE(parley::test::waitUntil([&] { return updates.mIsPlugInVersionCheckCompleted(); }, 20000));
        if (c.message.isEmpty()) {
            // Plain http from another host is refused by updatePlugIn itself, before any download.
            EXPECT_FALSE(updates.updatePlugIn(kBoxID, true));
        } else {
            ASSERT_TRUE(updates.updatePlugIn(kBoxID, true));
            parley::test::waitUntil([&] { return !named(notifications::kUpdateManagerPlugInUpdateResult).isEmpty(); }, 30000);
            const QList<Notification> results = named(notifications::kUpdateManagerPlugInUpdateResult);
            ASSERT_EQ(results.size(), 1);
            // Exactly one result, false, with the message of the step that failed: unzip for bad
            // archives, copy for bad destinations, download for a missing archive.
            EXPECT_EQ(results[0].userInfo, (QVariantMap{{"result", false}, {"message", c.message}}));
            // A failed update may be tried again.
            EXPECT_TRUE(updates.updateRecord(kBoxID).isEmpty());
        }
        // Whatever failed, the old bundle, the folder's contents and places outside it stay as
        // they were.
        EXPECT_TRUE(installedUntouched());
        EXPECT_FALSE(QFileInfo::exists(mHome.path() + QStringLiteral("/Documents/Pigeonhole.app")));
        EXPECT_FALSE(QFileInfo::exists(mHome.path() + QStringLiteral("/Library/escaped")));
        EXPECT_EQ(QDir(plugInFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  (QStringList{"Pigeonhole.app", "plugin.plist"}));
    }
}

TEST_F(UpdatesEndToEnd, AFailedDownloadEndsTheUpdaterAndAllowsARetry)
{
    parley::test::ScriptedAlerts alerts;
    // late.zip is not served yet, so the first download fails.
    serveLists(mBase + QStringLiteral("/mac/late.zip"));
    checkVersions();
    ASSERT_TRUE(mUpdates->updatePlugIn(kBoxID, true));
    QPointer<UpdateController> window(UpdateController::showPlugInUpdater(*mPlugIns, kBoxID));
    ASSERT_TRUE(waitForResult());
    // The failure is shown as an alert and the updater window closes.
    EXPECT_EQ(alerts.keys(), QStringList{"UpdateErrorMessage"});
    EXPECT_TRUE(parley::test::waitUntil([&] { return window.isNull(); }));
    // Once the archive is there, the same update goes through.
    serveGoodArchive(QStringLiteral("late.zip"));
    // Cleared so waitForResult waits for the retry's own result.
    posted.clear();
    // The same manager accepts the same plug-in again after the failure.
    ASSERT_TRUE(mUpdates->updatePlugIn(kBoxID, true));
    const auto result = waitForResult();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->userInfo.value("result").toBool());
    EXPECT_EQ(readFile(mInstalled + QStringLiteral("/Contents/MacOS/marker")), QByteArray("new"));
}

TEST_F(UpdatesEndToEnd, ListsFromElsewhereOrWithoutASourceAreErrors)
{
    // The configured addresses win over the defaults; plain http from another host is not fetched.
    PLConfManager::sharedManager().setMConfDict(
        QVariantMap{{"MAC:main_plist_url", QStringLiteral("http://update.parley.test/mac/installpackage.plist")},
                    {"MAC:plugin_plist_url", mBase + QStringLiteral("/mac/other.plist")}});
    // The configured plug-in list address replaces the default.
    EXPECT_EQ(PLUpdateManager::plugInListURL(), QUrl(mBase + QStringLiteral("/mac/other.plist")));
    serveLists(mBase + QStringLiteral("/mac/x.zip"));
    checkVersions();
    // Both checks end in errors: one list is refused and the other is not found.
    EXPECT_EQ(named(notifications::kUpdateManagerMainVersionChecked)[0].userInfo, (QVariantMap{{"error", true}}));
    EXPECT_EQ(named(notifications::kUpdateManagerPlugInVersionChecked)[0].userInfo, (QVariantMap{{"error", true}}));

    // A messenger list without its source is an error too.
    PLConfManager::sharedManager().setMConfDict(QVariantMap{});
    // The main list without a source, served at the default path once the configuration is empty
    // again.
    ASSERT_TRUE(PropertyList::writeFile(served(QStringLiteral("installpackage.plist")),
                                        QVariantMap{{"latestInstallPackage", QVariantMap{{"version", "9.0"}}}})
                    .isEmpty());
    PLUpdateManager updates(*mPlugIns, &mScheduler, mHome.path());
    posted.clear();
    updates.checkVersion();
    ASSERT_TRUE(mScheduler.runNext());
    ASSERT_TRUE(parley::test::waitUntil([&] { return updates.mIsPlugInVersionCheckCompleted(); }, 20000));
    EXPECT_EQ(named(notifications::kUpdateManagerMainVersionChecked)[0].userInfo, (QVariantMap{{"error", true}}));
    // The plug-in list is fine, so only the main check reports an error.
    EXPECT_FALSE(named(notifications::kUpdateManagerPlugInVersionChecked)[0].userInfo.contains("error"));
}

// A file size of 0 puts the bar in busy mode, maximum 0, with 4096 bytes shown as "4KB" and the
// size as "?"; once the size is 8192 at 50 percent the bar has range 100 and value 50.
TEST(PLUpdateManager, ProgressWithoutALengthShowsNoPercentage)
{
    // The updater with a record of unknown size: busy, and the size shown as unknown.
    PlugInManager plugIns;
    const QString id = QStringLiteral("some-plug-in");
    QPointer<UpdateController> window(UpdateController::showPlugInUpdater(plugIns, id));
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kUpdateManagerPlugInUpdateProgress), nullptr,
                                             {{"uuid", id}, {"fileSize", qint64(0)}, {"downloadSize", qint64(4096)}});
    EXPECT_EQ(window->mProgress->maximum(), 0);
    EXPECT_EQ(window->mProgressMessage->text(),
              KCLocalizedString(QStringLiteral("UpdateDownloadInfo")).arg(QStringLiteral("4KB"), QStringLiteral("?")));
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kUpdateManagerPlugInUpdateProgress), nullptr,
                                             {{"uuid", id}, {"fileSize", qint64(8192)}, {"downloadSize", qint64(4096)},
                                              {"progress", 50.0}});
    EXPECT_EQ(window->mProgress->maximum(), 100);
    EXPECT_EQ(window->mProgress->value(), 50);
    window->close();
}

namespace {

// The preferences' plug-in pane on the real plug-in and update managers.
class PaneInstallEndToEnd : public UpdatesEndToEnd
{
protected:
    // On top of the end-to-end fixture, a preferences plug-in pane for a signed-in user, reaching
    // both managers through the services' plug-in host.
    void SetUp() override
    {
        UpdatesEndToEnd::SetUp();
        // A failed assertion in the base SetUp leaves nothing to build the pane on.
        if (HasFatalFailure())
            return;
        mHost = std::make_unique<PlugInPrefsHost>(*mPlugIns, *mUpdates);
        PrefsServices::setPlugInHost(mHost.get());
        mContext.signedIn = true;
        mContext.userID = QStringLiteral("me@parley.test");
        mPane = std::make_unique<PlugInPane>(mContext);
    }
    void TearDown() override
    {
        // The pane goes first, then the host it reaches through PrefsServices, then the base
        // fixture.
        mPane.reset();
        PrefsServices::setPlugInHost(nullptr);
        mHost.reset();
        UpdatesEndToEnd::TearDown();
    }
    // The message box's list entry and another plug-in the service offers,
    // with its archive served when `archive`.
    void offerOther(bool archive)
    {
        // Without an archive, installing Other fails at download.
        if (archive) {
            QTemporaryDir tree;
            ASSERT_FALSE(bundleTree(tree.path(), QStringLiteral("Other.app"), QStringLiteral("2.0"), "other").isEmpty());
            ASSERT_TRUE(zipTool(tree.path(), served(QStringLiteral("Other-2.0.zip")), {QStringLiteral("Other.app")}));
        }
        // The message box's record points at an archive the service does not have; it only puts
        // that record in the list.
        serveLists(mBase + QStringLiteral("/mac/none.zip"));
        QVariantMap lists = PropertyList::readFile(served(QStringLiteral("plugIns.plist"))).value.toMap();
        lists.insert(kOtherID, QVariantMap{{"uuid", kOtherID},
                                           {"name", QStringLiteral("Other")},
                                           {"description", QStringLiteral("Another one")},
                                           {"version", QStringLiteral("2.0")},
                                           {"source", mBase + QStringLiteral("/mac/Other-2.0.zip")},
                                           {"destination", QStringLiteral("~/Library/PlugIn/Other.app")}});
        ASSERT_TRUE(PropertyList::writeFile(served(QStringLiteral("plugIns.plist")), lists).isEmpty());
        // The pane reads the merged records after the check.
        checkVersions();
        mPane->read();
    }
    int rowOf(const QString &name) const
    {
        // Looks a plug-in up by the name in column 0; -1 when the table has no such row.
        for (int row = 0; row < mPane->table()->rowCount(); ++row)
            if (mPane->table()->item(row, 0)->text() == name)
                return row;
        return -1;
    }
    QString stateOf(const QString &name) const
    {
        const int row = rowOf(name);
        // Column 1 holds the row's state text; an empty string when there is no such row.
        return row < 0 ? QString() : mPane->table()->item(row, 1)->text();
    }
    static bool updaterShown()
    {
        // Looks for a visible updater among all top-level windows.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<UpdateController *>(window) && window->isVisible())
                return true;
        return false;
    }

    std::unique_ptr<PlugInPrefsHost> mHost;
    PrefsContext mContext;
    std::unique_ptr<PlugInPane> mPane;
};

} // namespace

TEST_F(PaneInstallEndToEnd, InstallShowsItsProgressThenTheInstalledPlugInWithNothingToUpdate)
{
    parley::test::ScriptedAlerts alerts;
    // Other is offered with its archive served.
    offerOther(true);
    ASSERT_GE(rowOf(QStringLiteral("Other")), 0);
    EXPECT_EQ(stateOf(QStringLiteral("Other")), KCLocalizedString(QStringLiteral("NotInstalled")));
    mPane->table()->selectRow(rowOf(QStringLiteral("Other")));
    ASSERT_TRUE(mPane->installButton()->isEnabled());
    mPane->installButton()->click();
    // Right after the click the progress bar shows and the install button is disabled.
    EXPECT_FALSE(mPane->installProgressBar()->isHidden()) << "the install shows that it runs";
    EXPECT_FALSE(mPane->installButton()->isEnabled());
    ASSERT_TRUE(waitForResult());
    EXPECT_FALSE(named(notifications::kUpdateManagerPlugInUpdateProgress).isEmpty());

    EXPECT_TRUE(mPane->installProgressBar()->isHidden());
    // After the result the bar hides again and Other reads as installed.
    EXPECT_EQ(stateOf(QStringLiteral("Other")), KCLocalizedString(QStringLiteral("Installed"))) << "the table is read again";
    EXPECT_EQ(mPane->nameField()->text(), QStringLiteral("Other")) << "the row stays selected";
    EXPECT_FALSE(mPane->installButton()->isEnabled());
    // The version just installed equals the offered one, so there is nothing to update.
    EXPECT_FALSE(mPane->updateButton()->isEnabled()) << "the version just installed is no update";
    EXPECT_TRUE(mPane->removeButton()->isEnabled());
    EXPECT_FALSE(mPlugIns->isNeedUpdatePlugIn(kOtherID));
    EXPECT_EQ(mPlugIns->pluginForID(kOtherID).value("version").toString(), QStringLiteral("2.0"));
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(PaneInstallEndToEnd, AFailedInstallIsToldAndCanBeTriedAgain)
{
    parley::test::ScriptedAlerts alerts;
    // With the archive missing, the download fails.
    offerOther(false); // the archive is missing
    mPane->table()->selectRow(rowOf(QStringLiteral("Other")));
    mPane->installButton()->click();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("UpdateErrorMessage")});
    EXPECT_TRUE(mPane->installProgressBar()->isHidden());
    EXPECT_EQ(stateOf(QStringLiteral("Other")), KCLocalizedString(QStringLiteral("NotInstalled")));
    // The row stays not installed and the install button is enabled again.
    EXPECT_TRUE(mPane->installButton()->isEnabled()) << "it may be tried again";
}

// When the pane's update cannot start it shows the error alert and opens no updater window.
TEST_F(PaneInstallEndToEnd, AnUpgradeThatCannotStartIsToldAndOpensNoUpdater)
{
    parley::test::ScriptedAlerts alerts;
    offerOther(true);
    ASSERT_TRUE(mPlugIns->isNeedUpdatePlugIn(kBoxID));
    // An update of the message box is under way already: another is refused.
    ASSERT_TRUE(mUpdates->updatePlugIn(kBoxID, true));
    mPane->table()->selectRow(rowOf(QStringLiteral("Message Box")));
    // The update key as plug-in quit info starts the pane's update path for the message box.
    mPane->plugInQuit({{"id", kBoxID}, {"key", QLatin1String(PlugInPane::kUpdateKey)}});
    EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("UpdateErrorMessage")});
    EXPECT_FALSE(updaterShown()) << "an updater would wait for ever";
    // Lets the first update finish before the fixture is torn down.
    waitForResult();
}
