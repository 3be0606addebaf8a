// A file sent by mail from the assembled program (ParleyProgram), against the
// local service started as scripts/run starts it (scripts/run-common: its own
// certificate chain, the endpoints file it writes), with parley-headless as
// bob: the upload reaches the mail endpoints and bob hears its end.
#include "EndToEndSupport.h"

#include "Chat/ChatManager.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/TransferController.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "KCImageButton.h"
#include "Transfer/TransferController.h"

#include "../../facade/HeadlessPeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

namespace nn = parley::notifications;

// scripts/run-common's start_local_service in a shell of its own, which
// keeps the service until its input closes.
class RunCommonService
{
public:
    explicit RunCommonService(const QString &runFolder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BUILD"), QStringLiteral(PARLEY_BUILD_DIR));
        environment.insert(QStringLiteral("RUN"), runFolder);
        mShell.setProcessEnvironment(environment);
        mShell.setWorkingDirectory(QStringLiteral(PARLEY_SOURCE_DIR));
        mShell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mShell.start(QStringLiteral("bash"),
                     {QStringLiteral("-c"), QStringLiteral("set -euo pipefail; source scripts/run-common; "
                                                           "start_local_service; echo ready; cat >/dev/null")});
    }
    ~RunCommonService()
    {
        // End of input ends the shell, whose exit stops the service.
        mShell.closeWriteChannel();
        if (!mShell.waitForFinished(10000)) {
            mShell.kill();
            mShell.waitForFinished(2000);
        }
    }
    bool waitReady()
    {
        return parley::test::waitUntil(
            [this] { return mShell.canReadLine() || mShell.state() == QProcess::NotRunning; }, 60000)
               && mShell.readLine().trimmed() == "ready";
    }

private:
    QProcess mShell;
};

class MailEndToEnd : public ShellEndToEnd
{
protected:
    void TearDown() override
    {
        mBob.reset();
        ShellEndToEnd::TearDown();
        mRunService.reset();
        qputenv("SSL_CERT_FILE", mOldCertFile);
        qunsetenv("PARLEY_ENDPOINTS");
    }

    // The service as scripts/run starts it, and the client pointed at it as
    // scripts/run points the messenger: PARLEY_ENDPOINTS and the run's own
    // certificate authority.
    void startAsScriptsRunDoes()
    {
        mRunService = std::make_unique<RunCommonService>(mRun.path());
        ASSERT_TRUE(mRunService->waitReady()) << "scripts/run-common did not start the local service";
        mOldCertFile = qgetenv("SSL_CERT_FILE");
        qputenv("SSL_CERT_FILE", QFile::encodeName(mRun.filePath(QStringLiteral("ca.pem"))));
        qputenv("PARLEY_ENDPOINTS", QFile::encodeName(mRun.filePath(QStringLiteral("endpoints.conf"))));
        QString error;
        const std::optional<PLEndpoints> endpoints = PLEndpoints::fromFile(PLEndpoints::configurationPath(), &error);
        ASSERT_TRUE(endpoints) << error.toStdString();
        PLEndpoints::setCurrent(*endpoints);
        mBob = std::make_unique<facade::test::HeadlessPeer>(endpoints->dispatchPort, kBob, QStringLiteral("bob-pw"));
        ASSERT_TRUE(mBob->waitFor("ParleyLoginCompleted", {}, 20000).has_value());
    }

    QTemporaryDir mRun;
    std::unique_ptr<RunCommonService> mRunService;
    std::unique_ptr<facade::test::HeadlessPeer> mBob;
    QByteArray mOldCertFile;
};

// The user offers bob a file and sends it by mail instead: the upload goes
// to the mail endpoints the service wrote into the endpoints file, ends, and
// bob hears the mail's start and end.
TEST_F(MailEndToEnd, AFileSentByMailReachesTheMailServerAndTheBuddyHearsItsEnd)
{
    startAsScriptsRunDoes();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("by mail\n").repeated(500));
    }
    // The end of the upload, as the messenger hears it (on its main thread).
    QStringList ends;
    QObject context;
    for (const char *end : {nn::kMailUploadEnd, nn::kMailUploadFailed, nn::kMailUploadCancelled})
        NotificationCenter::defaultCenter().addObserver(&context, QLatin1String(end), nullptr,
                                                        [&ends](const Notification &n) { ends << n.name; });

    parley::ChatManager *chats = parley::ChatManager::sharedManager();
    ASSERT_NE(chats, nullptr);
    // A chat opens only with a buddy seen online, which may come after the list.
    ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob); }, 15000));
    ASSERT_NE(chats->openChatRoomWithFileTransfer({kBob}, {path}, kBob), nullptr);
    parley::TransferController *transfers = nullptr;
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return (transfers = parley::TransferController::defaultController()) && !transfers->sendRows().isEmpty(); }, 20000))
        << "the file was not offered";
    const QString cookie = transfers->sendRows().constFirst().fileCookie;
    TransferProgressView *row = transfers->transferViewForFileCookie(cookie);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(parley::test::waitUntil([&] { return row->mailButton() && row->mailButton()->isEnabled(); }, 10000));
    row->mailButton()->click();

    ASSERT_TRUE(parley::test::waitUntil([&] { return !ends.isEmpty(); }, 60000)) << "the upload never ended";
    EXPECT_EQ(ends, QStringList{QLatin1String(nn::kMailUploadEnd)});
    const auto cookieIs = [&cookie](const QVariantMap &info) {
        return info.value(QStringLiteral("fileCookie")).toString() == cookie;
    };
    EXPECT_TRUE(mBob->waitFor(nn::kMailDownloadStart, cookieIs, 20000).has_value());
    EXPECT_TRUE(mBob->waitFor(nn::kMailDownloadEnd, cookieIs, 20000).has_value()) << "bob never heard the end";
}

} // namespace
