#pragma once

// What the shell's end-to-end suites share: the real timers made faster, the
// real facade behind a recorder, the test authority, and the fixture that
// starts the local service and a controller signed in to it.

#include "BuddyManagement/PLBuddyManager.h"
#include "Shell/App/AppController.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/SignIn/FacadeAccountSession.h"
#include "Shell/Idle/IdleSource.h"
#include "Shell/SignIn/LoginView.h"
#include "LocalService.h"
#include "Shell/MainWindow/MainWindow.h"
#include "ParleyProgram.h"
#include "ScriptedAlerts.h"
#include "Sessions/PLParleySession.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestPki.h"
#include "TestSupport.h"
#include "Utils/KCShellHooks.h"
#include "UserDefaults.h"
#include "Utils/PLEndpoints.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace parley::shell::test {

// The accounts of the local service the end-to-end tests sign in as.
inline const QString kAlice = QStringLiteral("alice@parley.test");
inline const QString kBob = QStringLiteral("bob@parley.test");
inline const QString kCarol = QStringLiteral("carol@parley.test");

// The real timers, faster by `scale`, remembering every delay asked for and
// how many are still to fire. A test may hold them: what falls due while
// held fires on release (in the order it fell due), so that a retry made
// fast cannot sign in again before the test has looked at what the loss did.
class ScaledScheduler final : public Scheduler
{
public:
    explicit ScaledScheduler(double scale) : mTimers(scale) {}
    void schedule(QObject *context, std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        delays.append(double(delay.count()) / 1000.0);
        ++pending;
        mTimers.schedule(context, delay, [this, context = QPointer<QObject>(context), fn = std::move(fn)] {
            if (mHeld) {
                mDue.push_back({context, fn});
                return;
            }
            --pending;
            fn();
        });
    }
    void hold() { mHeld = true; }
    void release()
    {
        mHeld = false;
        std::vector<Due> due;
        due.swap(mDue);
        for (const Due &timer : due) {
            --pending;
            // As a timer does, nothing runs for a context that is gone.
            if (timer.context)
                timer.fn();
        }
    }
    QList<double> delays;
    int pending = 0;

private:
    struct Due {
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    TimerScheduler mTimers;
    bool mHeld = false;
    std::vector<Due> mDue;
};

// The real facade behind a recorder that can refuse the next sign-ins.
class ForwardingSession final : public AccountSession
{
public:
    bool loginWithUserID(const QString &userID, const QString &password, const QVariantMap &options) override
    {
        calls << QStringLiteral("login %1").arg(userID);
        if (refuse > 0) {
            --refuse;
            return false;
        }
        return mReal.loginWithUserID(userID, password, options);
    }
    bool stopLogin() override
    {
        calls << QStringLiteral("stopLogin");
        return mReal.stopLogin();
    }
    bool logout(bool post) override
    {
        calls << QStringLiteral("logout %1").arg(post ? 1 : 0);
        return mReal.logout(post);
    }
    bool isLoggedIn() const override { return mReal.isLoggedIn(); }
    void setIsAvailablePONG(bool flag) override { mReal.setIsAvailablePONG(flag); }
    bool setProxyMode(int mode, const QString &ip, int port, const QString &user, const QString &password) override
    {
        return mReal.setProxyMode(mode, ip, port, user, password);
    }
    bool setMyStatus(int status) override
    {
        calls << QStringLiteral("status %1").arg(status);
        return mReal.setMyStatus(status);
    }
    bool setOTP(const QString &otp) override
    {
        calls << QStringLiteral("otp %1").arg(otp);
        return mReal.setOTP(otp);
    }
    bool sendLOPT() override { return mReal.sendLOPT(); }
    bool getMemo(const QString &cookie) override { return mReal.getMemo(cookie); }
    bool isSignInSession(const void *sender) const override { return mReal.isSignInSession(sender); }
    PLParleySession *facade() override { return mReal.facade(); }

    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }

    QStringList calls;
    int refuse = 0;

private:
    FacadeAccountSession mReal;
};

// No idle time, and sounds recorded, not played.
struct QuietIdleSource final : IdleSource {
    void requestIdleTime(Answer answer) override { answer(0.0); }
};
struct RecordedSounds final : KCShellHooks {
    void playSound(const QString &name) override { sounds << name; }
    QStringList sounds;
};

inline void trustTestAuthority()
{
    const parley::test::TestPki &pki = parley::test::TestPki::shared();
    qputenv("SSL_CERT_FILE", pki.caPem.toLocal8Bit());
    qputenv("SSL_CERT_DIR", QFileInfo(pki.caPem).absolutePath().toLocal8Bit());
}

// What a launch says when it waits for a messenger that is quitting on its home.
inline const QString kWaitsForTheHome = QStringLiteral("a messenger that is quitting still uses");

// How a second copy of the real program ended, and what it wrote to
// standard error.
struct SecondCopyEnd {
    QProcess::ExitStatus status;
    int exitCode;
    QString errors;
};

// The environment of the real program on the private session bus,
// offscreen, with `home` as every folder of its own.
inline QProcessEnvironment realProgramEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBusAddress());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QLatin1String(folder), home);
    return environment;
}

// The real program started again on the private session bus (or the bus
// at `busAddress`), with `home` as its folders, until it ends; the event
// loop turns meanwhile, as the running copy answers it over the bus.
// Nothing when it kept running (it is killed then).
inline std::optional<SecondCopyEnd> runSecondCopy(const QString &home, const QStringList &arguments,
                                                  const QString &busAddress = {})
{
    QProcess second;
    QProcessEnvironment environment = realProgramEnvironment(home);
    if (!busAddress.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    second.start(QStringLiteral(PARLEY_PROGRAM), arguments);
    if (!second.waitForStarted(5000))
        return std::nullopt;
    if (!parley::test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000)) {
        second.kill();
        second.waitForFinished(2000);
        return std::nullopt;
    }
    return SecondCopyEnd{second.exitStatus(), second.exitCode(), QString::fromUtf8(second.readAllStandardError())};
}

// The "buddys" field of an uploaded chat log: its member lines.
inline QByteArray buddysField(const QByteArray &body)
{
    const QByteArray head = "name=\"buddys\"\r\n\r\n";
    const qsizetype from = body.indexOf(head);
    if (from < 0)
        return {};
    const qsizetype start = from + head.size();
    return body.mid(start, body.indexOf("\r\n-----", start) - start);
}

// The local service's accounts with alice's token renewed, written into
// `folder`: a sign-in again with the token kept is refused.
inline QString accountsWithAlicesTokenRenewed(const QString &folder)
{
    const QString path = folder + QStringLiteral("/renewed-accounts.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(R"({"configuration": {"version": 1, "values": {}},
 "accounts": [{"id": "alice@parley.test", "password": "alice-pw", "cmn": "100001", "name": "Alice Kim",
               "token": "token-alice-renewed", "ticket": "ticket-alice"}]})");
    return path;
}

// The partners of each chat the message box filed in its store, oldest
// first, read with the sqlite3 tool: a process per query, so a wait asks
// again only after 100 ms.
class FiledChatPartners
{
public:
    QStringList read(const QString &store)
    {
        if (!mAsked.isValid() || mAsked.hasExpired(100)) {
            QProcess tool;
            tool.start(QStringLiteral("sqlite3"), {store, QStringLiteral("SELECT chatUserID FROM ChatContext ORDER BY id")});
            tool.waitForFinished(10000);
            mFiled = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            mAsked.start();
        }
        return mFiled;
    }

private:
    QElapsedTimer mAsked;
    QStringList mFiled;
};

// Whether the buddy `id` shows online in the signed-in user's list.
inline bool isOnline(const QString &id)
{
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(id);
    return buddy && buddy->status() != 0;
}

// Points `options` at the ports `service` runs on, so that a later start
// comes back where the program's endpoints still point.
inline void keepPorts(localservice::ServiceOptions &options, const localservice::LocalService &service)
{
    options.dispatchPort = service.dispatchPort();
    options.notificationPort = service.notificationPort();
    options.switchboardPort = service.switchboardPort();
    options.webPort = service.webPort();
    options.relayPort = service.relayPort();
    options.mailPort = service.mailPort();
    options.tunnelPort = service.tunnelPort();
}

// Starts a service that the test will stop and start again on the same
// ports. Port 0 would give it ports from the kernel's range for port 0 and
// outgoing connections, which another process on the machine may be given
// while the service is down; these are taken below that range instead, at a
// random base, and a base that another test holds is skipped.
inline bool startOnSteadyPorts(std::unique_ptr<localservice::LocalService> &service,
                               localservice::ServiceOptions options, QString *error)
{
    int rangeStart = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        rangeStart = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt();
    constexpr int kFirst = 10000;
    constexpr int kPortsEach = 8;
    const int bases = (rangeStart - kFirst) / kPortsEach;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (bases > 0) {
            const auto base = quint16(kFirst + kPortsEach * QRandomGenerator::global()->bounded(bases));
            options.dispatchPort = base;
            options.notificationPort = base + 1;
            options.switchboardPort = base + 2;
            options.webPort = base + 3;
            options.relayPort = base + 4;
            options.mailPort = base + 5;
            options.tunnelPort = base + 6;
        }
        service = std::make_unique<localservice::LocalService>();
        if (service->start(options, error))
            return true;
        if (bases <= 0)
            return false;
        error->clear();
    }
    return false;
}

class ShellEndToEnd : public ::testing::Test
{
public:
    void SetUp() override
    {
        const parley::test::TestPki &pki = parley::test::TestPki::shared();
        ASSERT_TRUE(pki.made);
        ASSERT_NE(privateCenter(), nullptr) << "no private session bus";
        trustTestAuthority();
        mSettings = std::make_unique<FreshSettings>();
        makeMessageBoxBundle(mSettings->resourceFolder(), QStringLiteral("1.0"));
    }
    void TearDown() override
    {
        mProgram.reset();
        mController.reset();
        // The plug-ins told to quit as the program went end soon; their
        // process objects go once they have (one still running would be
        // kept, and outlive the test).
        parley::test::waitUntil([] {
            for (const QProcess *process : QCoreApplication::instance()->findChildren<QProcess *>())
                if (process->state() != QProcess::NotRunning)
                    return false;
            return true;
        }, 10000);
        parley::test::runPostedEvents();
        mService.reset();
        PLEndpoints::setCurrent(PLEndpoints());
    }

    // `dataFile`: the accounts (null: the demo set); `faults`: the service's
    // misbehaviour (see localservice::FaultPlan).
    void startService(const QString &chain = parley::test::TestPki::shared().goodChain,
                      const QString &dataFile = QString(), const QStringList &faults = {})
    {
        localservice::ServiceOptions options;
        options.dataFile = dataFile;
        options.faults = faults;
        options.certChainFile = chain;
        options.keyFile = parley::test::TestPki::shared().key;
        QString error;
        if (mSteadyPorts) {
            ASSERT_TRUE(startOnSteadyPorts(mService, options, &error)) << error.toStdString();
        } else {
            mService = std::make_unique<localservice::LocalService>();
            ASSERT_TRUE(mService->start(options, &error)) << error.toStdString();
        }
        PLEndpoints endpoints;
        endpoints.dispatchHost = QStringLiteral("127.0.0.1");
        endpoints.dispatchPort = mService->dispatchPort();
        endpoints.connectTimeout = 5;
        const QString web = QStringLiteral("http://127.0.0.1:%1").arg(mService->webPort());
        endpoints.webMail = endpoints.webMemo = endpoints.webSister = web;
        PLEndpoints::setCurrent(endpoints);
    }

    // The service's HTTP tunnel behind the proxy listening on `proxyPort`,
    // chosen in the settings (proxy mode 1) as the user would.
    void chooseTheTunnelIn(quint16 proxyPort)
    {
        PLEndpoints endpoints = PLEndpoints::current();
        endpoints.tunnelHost = QStringLiteral("127.0.0.1");
        endpoints.tunnelPort = mService->tunnelPort();
        PLEndpoints::setCurrent(endpoints);
        UserDefaults::standardUserDefaults().setObjects({{QStringLiteral("UseProxy"), true},
                                                         {QStringLiteral("ProxyIndex"), 1},
                                                         {QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1")},
                                                         {QStringLiteral("ProxyPortHTTP"), int(proxyPort)}});
    }

    // Stops the service; answers the options that start it again where it was.
    localservice::ServiceOptions stopService()
    {
        localservice::ServiceOptions options;
        options.certChainFile = parley::test::TestPki::shared().goodChain;
        options.keyFile = parley::test::TestPki::shared().key;
        keepPorts(options, *mService);
        mService.reset();
        return options;
    }
    void restartService(const localservice::ServiceOptions &options)
    {
        mService = std::make_unique<localservice::LocalService>();
        QString error;
        ASSERT_TRUE(mService->start(options, &error)) << error.toStdString();
    }
    // The stopped service comes back with alice's token renewed (and alice
    // its only account): the retry's token is refused, as the alert says.
    void restartRefusingAlicesToken(localservice::ServiceOptions &ports)
    {
        ports.dataFile = accountsWithAlicesTokenRenewed(mSettings->root());
        ASSERT_FALSE(ports.dataFile.isEmpty());
        restartService(ports);
        ASSERT_TRUE(parley::test::waitUntil(
            [&] { return mAlerts.keys().contains(QStringLiteral("AlertRetryRefused")); }, 60000));
    }

    AppController &controller(double certAlertTimeout = 0)
    {
        mController.reset();
        mController = std::make_unique<AppController>(mShellWindows, options(certAlertTimeout));
        mController->awakeFromNib();
        return *mController;
    }
    // The whole program as main() assembles it, started; the controller()
    // of the tests below is its controller.
    AppController &program()
    {
        mController.reset();
        mProgram.reset();
        mProgram = std::make_unique<ParleyProgram>(options());
        mProgram->start();
        return mProgram->controller();
    }
    AppController &current() { return mProgram ? mProgram->controller() : *mController; }
    // The registry of the controller above: the program's, or the bare controller's.
    ShellWindows &shellWindows() { return mProgram ? mProgram->shellWindows() : mShellWindows; }
    AppController::Options options(double certAlertTimeout = 0)
    {
        AppController::Options o;
        o.session = &mSession;
        o.connectivity = &mNet;
        o.scheduler = &mScheduler;
        o.plugInCenter = privateCenter();
        o.random = [] { return 0; };
        o.startPowerNotifications = false;
        o.certAlertTimeout = certAlertTimeout;
        o.resourceDirectory = mSettings->resourceFolder();
        o.quitApplication = [this] {
            ++mQuits;
            mSignOutPendingAtQuit = mSession.facade() && mSession.facade()->isSignOutInProgress();
        };
        o.idleSource = &mIdleSource;
        o.shellHooks = &mSounds;
        return o;
    }
    LoginView &login() { return *current().loginView(); }
    bool showsBuddyView() { return current().window()->isShowingBuddyView(); }

    void typeAndSignIn(const QString &name = QStringLiteral("alice"), const QString &password = QStringLiteral("alice-pw"))
    {
        login().idField->clear(); // a saved account fills it
        login().passwordField->clear();
        QTest::keyClicks(login().idField, name);
        login().domainComboButton->setCurrentIndex(login().domainComboButton->findText(QStringLiteral("parley.test")));
        QTest::keyClicks(login().passwordField, password);
        QTest::keyClick(login().passwordField, Qt::Key_Return);
    }
    bool waitForBuddyView() { return parley::test::waitUntil([this] { return showsBuddyView(); }, 20000); }
    // A lost line is handled: signed out here, the retry under way.
    bool lossHandled()
    {
        return parley::test::waitUntil(
            [&] { return current().lifecycle().isRetryRunning() && current().currentUserID().isEmpty(); }, 20000);
    }
    // Signed in again by the retry, as alice.
    bool signedInAgain()
    {
        return parley::test::waitUntil(
            [&] {
                return current().loginStatus() && current().lifecycle().isRestored()
                    && current().currentUserID() == kAlice && showsBuddyView();
            },
            30000);
    }
    void signedIn()
    {
        controller();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    // The service started and the whole program signed in to it as alice.
    void programSignedIn()
    {
        startService();
        program();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }

    std::unique_ptr<FreshSettings> mSettings;
    std::unique_ptr<localservice::LocalService> mService;
    // startService() takes steady ports, for a test that stops the service
    // and starts it again where it was.
    bool mSteadyPorts = false;
    parley::test::ScriptedAlerts mAlerts;
    ForwardingSession mSession;
    FakeConnectivity mNet;
    ScaledScheduler mScheduler{0.02};
    // The bare controller's registry (the program has its own).
    ShellWindows mShellWindows;
    std::unique_ptr<AppController> mController;
    std::unique_ptr<ParleyProgram> mProgram;
    int mQuits = 0;
    bool mSignOutPendingAtQuit = false;
    QuietIdleSource mIdleSource;
    RecordedSounds mSounds;
};

} // namespace parley::shell::test
