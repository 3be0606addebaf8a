// Where received files go (the XDG desktop or download folder, made when
// missing), what the user and the sender learn when the file cannot be
// opened, and the peer-to-peer port when another program holds it.
#include "FileRelayServer.h"
#include "FileTransfer/PLDownloadFile.h"
#include "FileTransfer/PLP2PSessionManager.h"
#include "FileTransfer/PLSettingFileSaveQuestion.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "TransferClient.h"
#include "TransferPairTest.h"
#include "UserDefaults.h"
#include "Utils/KCDownloadFolder.h"
#include "Utils/KCUtilities.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include "Log.h"

#include <gtest/gtest.h>

#include <optional>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

namespace {

// HOME and XDG_CONFIG_HOME in a fresh folder for the test's life.
class FreshHome
{
public:
    FreshHome() : mHome(qgetenv("HOME")), mConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", mDir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (mDir.path() + QStringLiteral("/.config")).toLocal8Bit());
    }
    ~FreshHome()
    {
        qputenv("HOME", mHome);
        qputenv("XDG_CONFIG_HOME", mConfig);
    }
    QString path(const QString &relative = {}) const
    {
        return relative.isEmpty() ? mDir.path() : mDir.path() + QLatin1Char('/') + relative;
    }
    // The user folders file as xdg-user-dirs writes it.
    void userDirs(const QString &desktop, const QString &download)
    {
        QDir().mkpath(path(QStringLiteral(".config")));
        QFile file(path(QStringLiteral(".config/user-dirs.dirs")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("XDG_DESKTOP_DIR=\"$HOME/%1\"\nXDG_DOWNLOAD_DIR=\"$HOME/%2\"\n")
                       .arg(desktop, download)
                       .toUtf8());
    }

private:
    QTemporaryDir mDir;
    QByteArray mHome;
    QByteArray mConfig;
};

TEST(ReceiveFolder, TheDefaultIsTheDesktopOfTheUserFoldersOrElseTheDownloads)
{
    FreshHome home;
    home.userDirs(QStringLiteral("바탕화면"), QStringLiteral("다운로드"));
    // No desktop folder (many homes have none): the download folder.
    EXPECT_EQ(KCDefaultDownloadFolder(), home.path(QStringLiteral("다운로드")));
    EXPECT_EQ(KCDefaultUserPreferences().value(QStringLiteral("destinationPath")).toString(),
              home.path(QStringLiteral("다운로드")));
    // A desktop named in the user's language is found.
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("바탕화면"))));
    EXPECT_EQ(KCDefaultDownloadFolder(), home.path(QStringLiteral("바탕화면")));
    EXPECT_FALSE(KCDefaultDownloadFolder().endsWith(QLatin1String("/Desktop")));
}

TEST(ReceiveFolder, AMissingFolderIsMadeAndOneThatCannotBeSaysWhy)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    PLSettingFileSaveQuestion question(defaults);
    {
        PLDownloadFile file;
        const QString folder = dir.filePath(QStringLiteral("new/deeper"));
        ASSERT_EQ(file.open(folder, QStringLiteral("a.txt"), question), PLDownloadFile::Result::Ready);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_TRUE(file.errorString().isEmpty());
        file.discard();
    }
    // Under a plain file no folder can be made.
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PLDownloadFile file;
    const QString folder = dir.filePath(QStringLiteral("plain/sub"));
    EXPECT_EQ(file.open(folder, QStringLiteral("a.txt"), question), PLDownloadFile::Result::Failed);
    EXPECT_EQ(file.errorString(), KCLocalizedString(QStringLiteral("DownloadFolderError")).arg(folder));
}

class ReceiveFolderTransfer : public TransferPairTest
{
protected:
    QString offer(const QString &name)
    {
        return TransferPairTest::offer({makeFile(alice.folder.path(), name, 1000)}).value(0);
    }
};

TEST_F(ReceiveFolderTransfer, AFileIsReceivedIntoAFolderThatWasMissing)
{
    const QString folder = bob.folder.filePath(QStringLiteral("Downloads"));
    bob.files->setDownloadPath(folder);
    const QString cookie = offer(QStringLiteral("data.bin"));
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookie); }, 20000));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("data.bin"))));
}

TEST_F(ReceiveFolderTransfer, AFileThatCannotBeOpenedSaysWhyAndTellsTheSender)
{
    QFile blocker(bob.folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = bob.folder.filePath(QStringLiteral("plain/sub"));
    bob.files->setDownloadPath(folder);
    const QString cookie = offer(QStringLiteral("data.bin"));
    bob.files->acceptDownloadFor(cookie);
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadFailed, cookie); }));
    EXPECT_EQ(infoOf(nn::kFileDownloadFailed, cookie).value(QStringLiteral("reason")).toString(),
              KCLocalizedString(QStringLiteral("DownloadFolderError")).arg(folder));
    // The sender learns that the file will not arrive.
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadRejected, cookie); }));
    EXPECT_EQ(bob.link->connectRequests, 0);
}

TEST(P2PListenPort, APortHeldByAnotherProgramIsNotAnnounced)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    const quint16 taken = other.serverPort();
    const auto listens = [](int port) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        return probe.waitForConnected(2000);
    };
    {
        PLP2PSessionManager p2p(taken);
        EXPECT_NE(p2p.p2pPortNo(), int(taken));
        EXPECT_GT(p2p.p2pPortNo(), 0);
        EXPECT_TRUE(listens(p2p.p2pPortNo())) << "the announced port is the one listened on";
    }
    {
        // The same when the user's setting names the taken port.
        PLP2PSessionManager p2p(0);
        EXPECT_TRUE(p2p.setP2pPortNo(taken));
        EXPECT_NE(p2p.p2pPortNo(), int(taken));
        EXPECT_TRUE(listens(p2p.p2pPortNo()));
    }
}

QStringList gLogged;
void keepLine(const QString &line) { gLogged << line; }

// Keeps the log's lines in gLogged while it lives, from none; the log goes
// back to its own sink even when an assertion ends the test early.
struct LoggedLines {
    LoggedLines()
    {
        gLogged.clear();
        setLogSink(keepLine);
    }
    ~LoggedLines() { setLogSink(nullptr); }
    LoggedLines(const LoggedLines &) = delete;
    LoggedLines &operator=(const LoggedLines &) = delete;
};

// The setting is read at start and after every save of the preferences; only
// a changed port sets the listener up again (and only then are its errors
// logged again).
TEST(P2PListenPort, TheSameSettingReadAgainLeavesTheListenerAlone)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    const quint16 taken = other.serverPort();
    const LoggedLines logged;
    PLP2PSessionManager p2p(taken);
    const int moved = p2p.p2pPortNo();
    ASSERT_NE(moved, int(taken));
    const QStringList atStart = gLogged;
    EXPECT_FALSE(atStart.isEmpty()) << "the taken port is said once";
    for (int read = 0; read < 3; ++read) {
        EXPECT_TRUE(p2p.setP2pPortNo(taken));
        EXPECT_TRUE(p2p.setP2pPortNo(moved));
    }
    EXPECT_EQ(gLogged, atStart) << gLogged.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(p2p.p2pPortNo(), moved);
    // A changed setting is a new set-up.
    QTcpServer another;
    ASSERT_TRUE(another.listen(QHostAddress::Any, 0));
    EXPECT_TRUE(p2p.setP2pPortNo(another.serverPort()));
    EXPECT_GT(gLogged.size(), atStart.size());
    EXPECT_NE(p2p.p2pPortNo(), int(another.serverPort()));
}

// A taken port is one line of the log, naming the port listened on instead
// (another messenger on this machine holds the default port, say); the
// failed attempts on the way are steps, not news.
TEST(P2PListenPort, ATakenPortIsOneLineNamingThePortTakenInstead)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    const quint16 taken = other.serverPort();
    std::optional<LoggedLines> logged(std::in_place);
    PLP2PSessionManager p2p(taken);
    logged.reset(); // only what the start logs
    ASSERT_NE(p2p.p2pPortNo(), int(taken));
    EXPECT_EQ(gLogged, QStringList{QStringLiteral("the port %1 is in use; listening on %2").arg(taken).arg(p2p.p2pPortNo())})
        << gLogged.join(QLatin1Char('\n')).toStdString();
}

} // namespace
