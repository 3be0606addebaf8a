/*
 * Sets up the facade tests' world: once per suite, the shared test chain and key are copied into
 * the isolated home and the client is made to trust only their authority. Each test then installs
 * the recording shell, managers and web workers, and records posted notifications into mPosted.
 * startService runs the in-process local service with that chain and key; signIn points the
 * endpoints at it and signs alice in; waitFor polls mPosted for a name. TearDown undoes this in
 * reverse, waiting for draining sessions before the service goes.
 */
#include "FacadeFixture.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "ServiceFixture.h"
#include "Sessions/PLEncrypUtil.h"
#include "Sessions/PLManagerRegistry.h"
#include "Sessions/PLSession.h"
#include "TestPki.h"
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace facade::test {

namespace {

// Empty until SetUpTestSuite has copied the chain; SetUp fails every test while it is.
QString gChain;
QString gKey;

// A file's path inside the isolated home.
QString inHome(const QString &name) { return QDir(parley::test::isolatedHome()).filePath(name); }

} // namespace

bool openssl(const QStringList &arguments)
{
    QProcess process;
    // PARLEY_OPENSSL_TOOL names the program; only the outcome counts and the output is left
    // unread.
    process.start(QStringLiteral(PARLEY_OPENSSL_TOOL), arguments);
    // Making keys is slow on a loaded machine.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FacadeTest::SetUpTestSuite()
{
    const auto at = [](const char *name) { return inHome(QLatin1String(name)); };
    // The shared test chain, under the names this suite's tests use in the home.
    const parley::test::TestPki &pki = parley::test::TestPki::shared();
    // Stops at the first failed step; QFile::copy does not overwrite, so a file already at a
    // destination is also a failure.
    const bool copied = pki.made && QFile::copy(pki.caPem, at("ca.pem")) && QFile::copy(pki.caKey, at("ca.key"))
        && QFile::copy(pki.key, at("server.key")) && QFile::copy(pki.goodChain, at("chain.pem"));
    // Leaves gChain empty, which SetUp reports.
    if (!copied)
        return;
    gChain = at("chain.pem");
    gKey = at("server.key");
    // The client trusts only the test authority.
    qputenv("SSL_CERT_FILE", at("ca.pem").toLocal8Bit());
    qputenv("SSL_CERT_DIR", parley::test::isolatedHome().toLocal8Bit());
    parley::PLEncrypUtil::install();
}

void FacadeTest::SetUp()
{
    ASSERT_FALSE(gChain.isEmpty()) << "the openssl tool made no certificates";
    mShell.install();
    mManagers.install();
    mWebWorkers = std::make_unique<parley::PLWebWorkers>();
    // Observes with an empty name and no sender, and appends each notification it is handed, name
    // and userInfo, to mPosted in arrival order.
    mObserver = parley::NotificationCenter::defaultCenter().addObserver(
        QString(), nullptr, [this](const parley::Notification &n) { mPosted.append({n.name, n.userInfo}); });
}

void FacadeTest::TearDown()
{
    // Removed first, as its lambda captures this and appends to mPosted.
    parley::NotificationCenter::defaultCenter().removeObserver(mObserver);
    // The session ends before the web workers, which outlive it.
    mSession.reset();
    mWebWorkers.reset();
    // A session that signed out as the facade went writes its LOUT first.
    parley::test::waitUntil([] { return parley::PLSession::drainingCount() == 0; },
                            parley::PLParleySession::kTunnelSignOutWaitMs + 1000);
    // Delivers what the ending left posted while the service is still up.
    parley::test::runPostedEvents();
    mService.reset();
    // Shared buddy state is cleared, so the next test starts from none.
    parley::PLBuddyManager::sharedManager().reset();
    mManagers.uninstall();
    mShell.uninstall();
}

bool FacadeTest::startAndSignIn(const QStringList &faults, double keepalive)
{
    return startService(faults) && signIn(0, keepalive);
}

bool FacadeTest::startService(const QStringList &faults, const QString &endpointsFile, const QString &dataFile)
{
    mService = std::make_unique<localservice::LocalService>();
    localservice::ServiceOptions options;
    options.certChainFile = gChain;
    options.keyFile = gKey;
    options.faults = faults;
    options.endpointsFile = endpointsFile;
    options.dataFile = dataFile;
    QString error;
    // The service's reason becomes a non-fatal failure and false is returned, so callers decide
    // whether to go on.
    if (!mService->start(options, &error)) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    return true;
}

bool FacadeTest::signIn(quint16 dispatchPort, double keepalive)
{
    parley::PLEndpoints endpoints;
    endpoints.dispatchHost = QStringLiteral("127.0.0.1");
    endpoints.dispatchPort = dispatchPort ? dispatchPort : mService->dispatchPort();
    endpoints.keepaliveInterval = keepalive;
    const QString web = QStringLiteral("http://127.0.0.1:%1").arg(mService->webPort());
    // The mail, memo and sister web addresses all go to the service's one web port.
    endpoints.webMail = endpoints.webMemo = endpoints.webSister = web;
    parley::PLEndpoints::setCurrent(endpoints);
    mSession = std::make_unique<parley::PLParleySession>();
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    // Searches from the test's first notification, for up to 15 s.
    return waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 15000).has_value();
}

std::unique_ptr<Peer> FacadeTest::peer(const QByteArray &userID, const QByteArray &password)
{
    auto p = std::make_unique<Peer>(mService->notificationPort(), userID, password);
    // A peer that failed to sign in is still returned, with a non-fatal failure naming its user.
    EXPECT_TRUE(p->signedIn()) << userID.toStdString();
    return p;
}

std::optional<Posted> FacadeTest::waitFor(const QString &name, qsizetype from, int timeoutMs)
{
    std::optional<Posted> found;
    parley::test::waitUntil(
        [&] {
            // Each poll rescans from `from`, so the earliest match after that index is returned;
            // nullopt on timeout.
            for (qsizetype i = from; i < mPosted.size(); ++i)
                if (mPosted[i].name == name) {
                    found = mPosted[i];
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

} // namespace facade::test
