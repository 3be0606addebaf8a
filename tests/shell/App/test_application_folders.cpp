// The support folder's tree, plugin.plist and the message box's installation.
#include "NotificationNames.h"
#include "PropertyList.h"
#include "Shell/App/ApplicationFolders.h"
#include "ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

// Each test gets a fresh temporary folder that holds a support tree and a resources folder, with
// ApplicationFolders built on the two.
class ApplicationFoldersTest : public ::testing::Test
{
protected:
    QString support() const { return mDir.filePath(QStringLiteral("support/Parley")); }
    QString resources() const { return mDir.filePath(QStringLiteral("resources")); }
    // A new ApplicationFolders is built on each call, so each initialize sees the files on disk as
    // they are then.
    ApplicationFolders folders() const { return ApplicationFolders(support(), resources()); }
    QString installed() const { return support() + QStringLiteral("/PlugIn/Pigeonhole.app"); }
    QString plist() const { return support() + QStringLiteral("/PlugIn/plugin.plist"); }

    // plugin.plist as Python's plistlib reads it.
    QJsonObject readWithPython() const
    {
        // plugin.plist is read with a parser other than PropertyList, converted to JSON. This
        // checks that the file is a valid plist for that parser too, not only for the program's
        // own reader.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, plistlib, sys\n"
                                     "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))))"),
                      plist()});
        // A nonzero exit puts Python's error output in the failure message. Output that is empty
        // or not JSON gives an empty object, so the later lookups fail.
        python.waitForFinished(30000);
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    // Installs a message box of that version as if an earlier start had.
    void install(const QString &version)
    {
        // The earlier bundle is made in its own temporary folder and used as the resources folder.
        // The install therefore goes through the same initialize path as a real earlier start, and
        // only the installed copy is left once the folder is deleted on return.
        QTemporaryDir earlier;
        makeMessageBoxBundle(earlier.path(), version);
        ASSERT_EQ(ApplicationFolders(support(), earlier.path()).initialize(), ApplicationFolders::Result::Ready);
        // The marker is a file that no shipped bundle contains. It survives only if initialize
        // leaves the installed copy in place, which is how markerSurvived tells a replaced bundle
        // from a kept one.
        QFile marker(installed() + QStringLiteral("/Contents/marker"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    bool markerSurvived() const { return QFileInfo::exists(installed() + QStringLiteral("/Contents/marker")); }

    QTemporaryDir mDir;
};

TEST_F(ApplicationFoldersTest, FirstStartMakesTheTreeAndOneRecordForTheMessageBox)
{
    makeMessageBoxBundle(resources(), QStringLiteral("1.1"));
    // A file in resources/Emoticon checks that initialize copies the shipped emoticons into the
    // support tree, not just the empty folder.
    QDir().mkpath(resources() + QStringLiteral("/Emoticon"));
    QFile smile(resources() + QStringLiteral("/Emoticon/smile.png"));
    ASSERT_TRUE(smile.open(QIODevice::WriteOnly));
    smile.write("png");
    smile.close();

    ASSERT_EQ(folders().initialize(), ApplicationFolders::Result::Ready);
    for (const char *folder : {"Emoticon", "PlugIn", "Animicon", "Message", "PlugIn/Pigeonhole.app"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(QFileInfo(support() + QLatin1Char('/') + QLatin1String(folder)).isDir());
    }
    EXPECT_TRUE(QFileInfo::exists(support() + QStringLiteral("/Emoticon/smile.png")));
    const QFileInfo executable(installed() + QStringLiteral("/Contents/MacOS/Pigeonhole"));
    // The executable bit must survive the copy for the installed message box to start.
    EXPECT_TRUE(executable.isExecutable());

    // A first start writes exactly one record: the message box's own.
    const QJsonArray plugins = readWithPython().value(QStringLiteral("plugins")).toArray();
    ASSERT_EQ(plugins.size(), 1);
    const QJsonObject record = plugins.at(0).toObject();
    EXPECT_EQ(record.value(QStringLiteral("id")).toString(), QLatin1String(notifications::kMessageBoxPlugInID));
    EXPECT_EQ(record.value(QStringLiteral("name")).toString(), QStringLiteral("Message Box"));
    EXPECT_EQ(record.value(QStringLiteral("version")).toString(), QStringLiteral("1.1"));
    EXPECT_EQ(record.value(QStringLiteral("description")).toString(), QStringLiteral("Memos and chat logs"));
    EXPECT_EQ(record.value(QStringLiteral("path")).toString(), installed());
    // Booleans, not numbers, and both off.
    EXPECT_TRUE(record.value(QStringLiteral("autolaunch")).isBool());
    EXPECT_FALSE(record.value(QStringLiteral("autolaunch")).toBool(true));
    EXPECT_TRUE(record.value(QStringLiteral("enableAutoLaunch")).isBool());
    EXPECT_FALSE(record.value(QStringLiteral("enableAutoLaunch")).toBool(true));
}

TEST_F(ApplicationFoldersTest, TheShippedBundleReplacesOnlyAnOlderOne)
{
    // Replacement happens only when the shipped value is strictly greater than the installed one.
    // For example, "1.9" installed against "1.10" shipped compares 1.9 with 1.1 and keeps the
    // copy. "2.0" against "2.0.1" compares 2.0 with 2.0 and keeps it. "1.10" against "1.9"
    // compares 1.1 with 1.9 and replaces it.
    const struct {
        const char *installedVersion;
        const char *shippedVersion;
        bool replaced;
    } cases[] = {
        {"1.1", "1.2", true},
        {"1.2", "1.2", false},
        {"1.9", "1.10", false}, // 1.10 reads as 1.1
        {"2.0", "2.0.1", false},
        {"1.10", "1.9", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.installedVersion << " installed, " << c.shippedVersion << " shipped");
        // Each case starts from an empty support folder, so no case sees another's install. The
        // shipped bundle in resources is written over below.
        QDir(support()).removeRecursively();
        install(QLatin1String(c.installedVersion));
        // Another plug-in's record stays whatever happens.
        QVariantMap list = PropertyList::readFile(plist()).value.toMap();
        QVariantList plugins = list.value(QStringLiteral("plugins")).toList();
        plugins.prepend(QVariantMap{{QStringLiteral("id"), QStringLiteral("OTHER")},
                                    {QStringLiteral("name"), QStringLiteral("Other")}});
        list.insert(QStringLiteral("plugins"), plugins);
        ASSERT_TRUE(PropertyList::writeFile(plist(), list).isEmpty());
        QFile before(plist());
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        // The raw bytes are kept to prove the list is not rewritten at all when the bundle is
        // kept, not merely that its content is equal.
        const QByteArray bytesBefore = before.readAll();

        makeMessageBoxBundle(resources(), QLatin1String(c.shippedVersion));
        ASSERT_EQ(folders().initialize(), ApplicationFolders::Result::Ready);

        EXPECT_EQ(markerSurvived(), !c.replaced);
        const QString expectedVersion = QLatin1String(c.replaced ? c.shippedVersion : c.installedVersion);
        EXPECT_EQ(ApplicationFolders::bundleVersion(installed()), expectedVersion);
        QFile after(plist());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        if (!c.replaced) {
            EXPECT_EQ(after.readAll(), bytesBefore);
            continue;
        }
        const QJsonArray records = readWithPython().value(QStringLiteral("plugins")).toArray();
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records.at(0).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("OTHER"));
        EXPECT_EQ(records.at(1).toObject().value(QStringLiteral("version")).toString(), expectedVersion);
        // The staging folder and the backup folder beside the installed bundle must both be gone
        // after a successful swap.
        EXPECT_FALSE(QFileInfo::exists(installed() + QStringLiteral(".installing")));
        EXPECT_FALSE(QFileInfo::exists(installed() + QStringLiteral(".previous")));
    }
}

TEST_F(ApplicationFoldersTest, AMissingOrUnversionedBundleIsMissingComponents)
{
    // With no bundle in resources, initialize reports ComponentsMissing even on a first start.
    EXPECT_EQ(folders().initialize(), ApplicationFolders::Result::ComponentsMissing);
    install(QStringLiteral("1.1")); // an installed copy does not stand in for the shipped one
    EXPECT_EQ(folders().initialize(), ApplicationFolders::Result::ComponentsMissing);
    // A shipped bundle with an empty version also counts as missing.
    makeMessageBoxBundle(resources(), QString());
    EXPECT_EQ(folders().initialize(), ApplicationFolders::Result::ComponentsMissing);
    // None of the three calls touched the installed copy.
    EXPECT_TRUE(markerSurvived());
}

TEST_F(ApplicationFoldersTest, AnInstalledCopyWithoutAVersionIsReplaced)
{
    install(QStringLiteral("1.1"));
    // Without Info.plist the installed copy has no readable version. It is then replaced even by a
    // shipped bundle of the same version, 1.1.
    ASSERT_TRUE(QFile::remove(installed() + QStringLiteral("/Contents/Info.plist")));
    makeMessageBoxBundle(resources(), QStringLiteral("1.1"));
    EXPECT_EQ(folders().initialize(), ApplicationFolders::Result::Ready);
    EXPECT_EQ(ApplicationFolders::bundleVersion(installed()), QStringLiteral("1.1"));
    EXPECT_FALSE(markerSurvived());
}

TEST_F(ApplicationFoldersTest, AFailedCopyKeepsTheInstalledBundleAndItsRecord)
{
    install(QStringLiteral("1.1"));
    QFile before(plist());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = before.readAll();

    // A socket in the shipped bundle cannot be copied, even by root.
    const QString bundle = makeMessageBoxBundle(resources(), QStringLiteral("1.2"));
    // The socket is placed inside the shipped bundle, so copying that bundle fails partway.
    const QByteArray socketPath = (bundle + QStringLiteral("/Contents/Resources/socket")).toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-filled, so a path strictly shorter than sun_path leaves room for the
    // closing zero. A longer temporary path fails here instead of being cut short.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding creates the socket file at that path inside the bundle.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    // A failed copy still gives Ready, because the older installed bundle is kept in use.
    EXPECT_EQ(folders().initialize(), ApplicationFolders::Result::Ready);
    ::close(fd);
    EXPECT_TRUE(markerSurvived());
    EXPECT_EQ(ApplicationFolders::bundleVersion(installed()), QStringLiteral("1.1"));
    QFile after(plist());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytesBefore);
    // A failed attempt removes its staging folder.
    EXPECT_FALSE(QFileInfo::exists(installed() + QStringLiteral(".installing")));
}

TEST_F(ApplicationFoldersTest, AnUnreadableListIsKeptAsideNotOverwrittenUnseen)
{
    QDir().mkpath(support() + QStringLiteral("/PlugIn"));
    QFile broken(plist());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A cut-off plist that no parser accepts.
    broken.write("<plist><dict><key>plugins");
    broken.close();
    makeMessageBoxBundle(resources(), QStringLiteral("1.1"));
    ASSERT_EQ(folders().initialize(), ApplicationFolders::Result::Ready);
    // The unreadable list is moved aside as plugin.plist.corrupt rather than overwritten. A new
    // list holding only the message box's record takes its place.
    EXPECT_TRUE(QFileInfo::exists(plist() + QStringLiteral(".corrupt")));
    EXPECT_EQ(readWithPython().value(QStringLiteral("plugins")).toArray().size(), 1);
}

TEST_F(ApplicationFoldersTest, ThePreLoginStoreGoesWithItsJournals)
{
    const QString message = support() + QStringLiteral("/Message");
    QDir().mkpath(message);
    // The four default.sqlite files are the pre-login store and its journals. someone.sqlite
    // belongs to an account and must stay.
    for (const char *name : {"default.sqlite", "default.sqlite-wal", "default.sqlite-shm", "default.sqlite-journal",
                             "someone.sqlite"}) {
        QFile file(message + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(folders().removePreLoginStore());
    EXPECT_EQ(QDir(message).entryList(QDir::Files), QStringList{QStringLiteral("someone.sqlite")});
    EXPECT_TRUE(folders().removePreLoginStore()); // nothing left to delete is no failure
}

// The message box removes the same files as it ends. The two remove them at
// once, round after round (a thread stands for the box), and a file the box
// took first is no failure of the program's.
TEST_F(ApplicationFoldersTest, ThePreLoginStoreTakenByTheBoxMeanwhileIsNoFailure)
{
    const QString message = support() + QStringLiteral("/Message");
    QDir().mkpath(message);
    const QStringList paths{message + QStringLiteral("/default.sqlite"), message + QStringLiteral("/default.sqlite-wal"),
                            message + QStringLiteral("/default.sqlite-shm")};
    // Each round recreates the files and races two removers over them. The many rounds make the
    // removals overlap in varied orders.
    for (int round = 0; round < 2000; ++round) {
        for (const QString &path : paths) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The thread spins until go is set, so both sides start removing at nearly the same
        // moment.
        std::atomic<bool> go{false};
        std::thread box([&] {
            while (!go.load())
                std::this_thread::yield();
            for (const QString &path : paths)
                QFile::remove(path);
        });
        go = true;
        const bool removed = folders().removePreLoginStore();
        // The thread is joined before asserting. A failed ASSERT returns from the test, and
        // destroying a joinable std::thread ends the program.
        box.join();
        // removePreLoginStore must report success whichever side deleted each file.
        ASSERT_TRUE(removed) << "round " << round;
        for (const QString &path : paths)
            ASSERT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
}

} // namespace
