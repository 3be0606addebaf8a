// parley-headless as its users run it: the local service and two drivers as
// separate processes, commands written to their standard input, the JSON
// lines they print checked.
#include "FacadeFixture.h"
#include "HeadlessCommands.h"
#include "HeadlessDriver.h"
#include "HeadlessOutput.h"
#include "NotificationServer.h"
#include "RawHttpServer.h"
#include "PLRecordingShell.h"
#include "TestSupport.h"
#include "ThreadedHttpProxy.h"
#include "Utils/KCUtilities.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>

using namespace facade::test;

namespace {

// One running program whose output is read line by line as JSON.
class Program {
public:
    explicit Program(QProcess::ProcessChannelMode mode = QProcess::SeparateChannels)
    {
        mProcess.setProcessChannelMode(mode);
    }
    ~Program()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }
    QProcess &process() { return mProcess; }
    void command(const QByteArray &line) { mProcess.write(line + '\n'); }

    // The first output line (from the start) that matches.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject &)> &matches, int timeoutMs = 15000)
    {
        std::optional<QJsonObject> found;
        parley::test::waitUntil(
            [&] {
                while (mProcess.canReadLine())
                    mLines.append(QJsonDocument::fromJson(mProcess.readLine()).object());
                for (const QJsonObject &line : mLines)
                    if (matches(line)) {
                        found = line;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    std::optional<QJsonObject> waitForName(const QString &name, int timeoutMs = 15000)
    {
        return waitFor([&](const QJsonObject &o) { return o.value("name").toString() == name; }, timeoutMs);
    }

private:
    QProcess mProcess;
    QList<QJsonObject> mLines;
};

class HeadlessTest : public FacadeTest {
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        const QString home = parley::test::isolatedHome();
        mEndpoints = QDir(home).filePath("headless-endpoints.conf");
        QFile::remove(mEndpoints);
        mService.process().start(LOCALSERVICE_PROGRAM,
                                 {"--endpoints", mEndpoints, "--cert-chain", QDir(home).filePath("chain.pem"), "--key",
                                  QDir(home).filePath("server.key")});
        ASSERT_TRUE(mService.process().waitForStarted(10000));
        ASSERT_TRUE(parley::test::waitUntil([&] { return mService.process().canReadLine(); }, 15000));
        ASSERT_TRUE(mService.process().readLine().startsWith("listening "));
    }

    // Starts a driver as start() does, without the trace: standard error
    // then holds only what a user would see.
    void startUntraced(Program &program, const QString &user, const QString &password)
    {
        const QByteArray trace = qgetenv("PARLEY_TRACE");
        qunsetenv("PARLEY_TRACE");
        start(program, user, password);
        qputenv("PARLEY_TRACE", trace);
    }

    // The driver given `--http-proxy value` ends before anything starts,
    // with exit code 2, `error` on standard error and nothing on its output.
    void expectProxyRefused(const char *value, const QString &error)
    {
        Program program;
        start(program, QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"),
              {QStringLiteral("--http-proxy"), QLatin1String(value)});
        ASSERT_TRUE(program.process().waitForFinished(30000));
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process().exitCode(), 2);
        EXPECT_EQ(QString::fromUtf8(program.process().readAllStandardError()), error);
        EXPECT_EQ(program.process().readAllStandardOutput(), QByteArray());
    }

    // Starts a driver signing in, without waiting for it.
    void start(Program &program, const QString &user, const QString &password, const QStringList &options = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PARLEY_ENDPOINTS", mEndpoints);
        env.insert("PARLEY_PASSWORD", password);
        // The drivers' home is this test's: a configuration kept by an
        // earlier test's drivers in this process (--gtest_repeat) names
        // that test's service, whose web port is gone.
        env.insert("HOME", mDriverHome.path());
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QLatin1String(folder), mDriverHome.filePath(QLatin1String(folder)));
        program.process().setProcessEnvironment(env);
        program.process().start(HEADLESS_PROGRAM, QStringList{"--user", user} + options);
    }

    std::unique_ptr<Program> driver(const QString &user, const QString &password, const QStringList &options = {})
    {
        auto program = std::make_unique<Program>();
        start(*program, user, password, options);
        EXPECT_TRUE(program->process().waitForStarted(10000));
        EXPECT_TRUE(program->waitForName("ParleyLoginCompleted")) << user.toStdString();
        return program;
    }

    Program mService;
    QString mEndpoints;
    QTemporaryDir mDriverHome;
};

} // namespace

TEST_F(HeadlessTest, TwoDriversSeeEachOthersChangesAsJsonLines)
{
    auto alice = driver("alice@parley.test", "alice-pw");
    auto bob = driver("bob@parley.test", "bob-pw");
    const auto online = alice->waitFor([](const QJsonObject &o) {
        return o.value("name") == "ParleyBuddyManagerBuddyLoggedIn"
            && o.value("userInfo").toObject().value("velaID") == "bob@parley.test";
    });
    EXPECT_TRUE(online);

    bob->command("status 3");
    EXPECT_TRUE(bob->waitFor([](const QJsonObject &o) { return o.value("command") == "status" && o.value("sent") == true; }));
    EXPECT_TRUE(alice->waitFor([](const QJsonObject &o) {
        return o.value("name") == "ParleyBuddyManagerBuddyUpdated"
            && o.value("userInfo").toObject().value("velaID") == "bob@parley.test";
    }));

    alice->command("memo bob@parley.test \"see you at 5\"");
    const auto memo = bob->waitForName("ParleyMessageReceived");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->value("userInfo").toObject().value("message").toString(), "see you at 5");

    alice->command("group-add \"Book club\"");
    const auto group = alice->waitFor([](const QJsonObject &o) {
        return o.value("name") == "ParleyBuddyManagerGroupUpdated"
            && o.value("userInfo").toObject().value("group").toObject().value("groupName") == "Book club";
    });
    EXPECT_TRUE(group);

    alice->command("quit");
    EXPECT_TRUE(alice->waitForName("ParleyLogoutCompleted"));
    // It may have ended already while the event loop ran.
    EXPECT_TRUE(alice->process().state() == QProcess::NotRunning || alice->process().waitForFinished(10000));
    EXPECT_EQ(alice->process().exitCode(), 0);
    EXPECT_TRUE(bob->waitFor([](const QJsonObject &o) {
        return o.value("name") == "ParleyBuddyManagerBuddyLogout"
            && o.value("userInfo").toObject().value("velaID") == "alice@parley.test";
    }));
}

// An ordinary sign-in and quit of the driver write nothing on standard
// error, for an account with groups and buddies (alice) as for one with
// neither (carol, whose empty group list is one line with a count of 0). No
// connectivity test runs in it, so there is no relay to go through: the
// line goes direct without a word.
TEST_F(HeadlessTest, AnOrdinarySignInAndQuitWriteNothingOnStandardError)
{
    for (const char *account : {"alice", "carol"}) {
        SCOPED_TRACE(account);
        const QByteArray trace = qgetenv("PARLEY_TRACE");
        qunsetenv("PARLEY_TRACE");
        auto user = driver(QStringLiteral("%1@parley.test").arg(QLatin1String(account)),
                           QStringLiteral("%1-pw").arg(QLatin1String(account)));
        qputenv("PARLEY_TRACE", trace);
        user->command("quit");
        ASSERT_TRUE(user->process().state() == QProcess::NotRunning || user->process().waitForFinished(30000));
        EXPECT_EQ(user->process().exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(user->process().readAllStandardError()), QString());
    }
}

// An account without groups (carol) asks bob to be her buddy: the server
// files him in the default group "0", which her list does not name. Her
// buddy list shows him there, as the catch-all group, at once and at each
// later sign-in; the next sign-in downloads the changed list, ends and
// stores it, and the one after finds it current. Nothing is written on
// standard error.
TEST_F(HeadlessTest, ABuddyInTheDefaultGroupOfAnAccountWithoutGroupsIsShownThere)
{
    auto bob = driver("bob@parley.test", "bob-pw");
    const QJsonObject defaultGroup{{"0", parley::KCLocalizedString(QStringLiteral("EtcGroupName"))}};
    const struct {
        const char *run;
        bool requests;
        bool downloads; // the list changed since the run before
    } runs[] = {{"the request", true, false}, {"the next sign-in", false, true}, {"the one after", false, false}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.run);
        const QByteArray trace = qgetenv("PARLEY_TRACE");
        qunsetenv("PARLEY_TRACE");
        auto carol = driver("carol@parley.test", "carol-pw");
        qputenv("PARLEY_TRACE", trace);
        // Told before the sign-in completed, so already read.
        EXPECT_TRUE(carol->waitForName("ParleyGroupInfoDidDownloaded", 0));
        if (run.requests) {
            carol->command("request bob@parley.test");
            EXPECT_TRUE(carol->waitForName("ParleyBuddyManagerAddBuddyResultReceived"));
            EXPECT_TRUE(bob->waitForName("ParleyBuddyManagerRequestedAddBuddy"));
        } else {
            EXPECT_EQ(carol->waitForName("ParleyGroupInfoWillDownload", 0).has_value(), run.downloads);
        }
        carol->command("buddy bob@parley.test");
        const auto shown = carol->waitFor([](const QJsonObject &o) { return o.contains("buddy"); });
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->value("buddy").toObject().value("groups").toObject(), defaultGroup);
        carol->command("quit");
        ASSERT_TRUE(carol->process().state() == QProcess::NotRunning || carol->process().waitForFinished(30000));
        EXPECT_EQ(carol->process().exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(carol->process().readAllStandardError()), QString());
    }
}

// A nickname and a group name that read "%00" travel as typed: the buddy
// sees the nickname "%00", not an empty one, and the group is made.
TEST_F(HeadlessTest, TextsThatReadAsTheEmptyFieldArriveAsTyped)
{
    auto alice = driver("alice@parley.test", "alice-pw");
    auto bob = driver("bob@parley.test", "bob-pw");
    alice->command("nickname %00");
    ASSERT_TRUE(alice->waitFor(
        [](const QJsonObject &o) { return o.value("command") == "nickname" && o.value("sent") == true; }));
    int asked = 0;
    const auto seen = [&] {
        bob->command("buddy alice@parley.test");
        ++asked;
        return bob->waitFor([](const QJsonObject &o) {
            return o.value("buddy").toObject().value("nickName").toString() == QLatin1String("%00");
        }, 500).has_value();
    };
    EXPECT_TRUE(parley::test::waitUntil(seen, 30000)) << asked << " asked";

    alice->command("group-add %00");
    EXPECT_TRUE(alice->waitFor([](const QJsonObject &o) {
        return o.value("name") == "ParleyBuddyManagerGroupUpdated"
            && o.value("userInfo").toObject().value("group").toObject().value("groupName") == "%00";
    }));
}

// A line longer than the driver reads is dropped whole: neither the memo at
// its start nor the command at its end runs, and the next line does.
TEST_F(HeadlessTest, AnOverLongLineIsDroppedWholeWithItsTail)
{
    auto alice = driver("alice@parley.test", "alice-pw");
    alice->command("memo bob@parley.test " + QByteArray(65541, 'x') + " nickname hijacked");
    alice->command("status 2");
    ASSERT_TRUE(alice->waitFor([](const QJsonObject &o) { return o.value("command") == "status"; }));
    const auto error = alice->waitFor([](const QJsonObject &o) { return o.contains("error"); }, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value("error").toString(), "command line longer than 65536 bytes: dropped whole");
    EXPECT_TRUE(error->value("line").toString().startsWith("memo bob@parley.test xxx"));
    EXPECT_FALSE(alice->waitFor([](const QJsonObject &o) { return o.value("command") == "nickname"; }, 0));
    EXPECT_FALSE(alice->waitFor([](const QJsonObject &o) { return o.value("command") == "memo"; }, 0));
    int errors = 0;
    alice->waitFor([&](const QJsonObject &o) { errors += o.contains("error") ? 1 : 0; return false; }, 0);
    EXPECT_EQ(errors, 1) << "one line, one error";
}

TEST_F(HeadlessTest, BadCommandsGetAnErrorLineAndChangeNothing)
{
    auto alice = driver("alice@parley.test", "alice-pw");
    struct Case {
        const char *line;
        const char *error;
    };
    const Case cases[] = {
        {"fly away", "unknown command \"fly\" (try help)"},
        {"status", "usage: status CODE"},
        {"status 9", "status code must be 0 to 6"},
        {"group-add \"unterminated", "unterminated quote"},
        {"remove bob@parley.test XL", "list must be FL, AL or BL"},
        {"move nobody@parley.test 1 2", "unknown buddy \"nobody@parley.test\""},
        {"move bob@parley.test 1", "usage: move ID FROM TO [ID FROM TO]..."},
        {"move bob@parley.test 1 2 carol@parley.test", "expected groups of 3 words"},
        // An unquoted text's first words would be receivers of their own.
        {"memo bob@parley.test carol see you", "receiver \"carol\" has no @domain (a text with blanks goes in double quotes)"},
        {"memo @parley.test hi", "receiver \"@parley.test\" has no @domain (a text with blanks goes in double quotes)"},
        {"memo bob@ hi", "receiver \"bob@\" has no @domain (a text with blanks goes in double quotes)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        alice->command(c.line);
        const auto error = alice->waitFor([&](const QJsonObject &o) { return o.value("line") == QLatin1String(c.line); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->value("error").toString(), QLatin1String(c.error));
    }
    // Nothing went to the server: the next command's reply is still the first one.
    alice->command("status 2");
    EXPECT_TRUE(alice->waitFor([](const QJsonObject &o) { return o.value("command") == "status"; }));
    EXPECT_FALSE(alice->waitFor([](const QJsonObject &o) { return o.value("command") == "move"; }, 0));
    EXPECT_FALSE(alice->waitFor([](const QJsonObject &o) { return o.value("command") == "memo"; }, 0));
}

// Commands typed before the sign-in completes (the service holds it: it is
// stopped) need the account: each gets an error line saying that the sign-in
// has not completed, and nothing goes: bob's first memo is the one sent once
// signed in, and no command line tells of a request. help and p2p-port
// answer at once. Nothing is written on standard error (no guard lines).
TEST_F(HeadlessTest, CommandsBeforeTheSignInCompletesAreRefusedAndNothingIsSent)
{
    auto bob = driver("bob@parley.test", "bob-pw");
    const qint64 service = mService.process().processId();
    ASSERT_EQ(::kill(pid_t(service), SIGSTOP), 0);
    auto woken = qScopeGuard([service] { ::kill(pid_t(service), SIGCONT); });
    Program alice;
    startUntraced(alice, "alice@parley.test", "alice-pw");
    ASSERT_TRUE(alice.process().waitForStarted(10000));
    const QByteArray refused[] = {"memo bob@parley.test \"typed early\"", "chat bob@parley.test", "status 2",
                                  "nickname Early", "buddy bob@parley.test", "group-add Early", "logout"};
    for (const QByteArray &line : refused)
        alice.command(line);
    alice.command("help");
    alice.command("p2p-port");
    for (const QByteArray &line : refused) {
        SCOPED_TRACE(line.constData());
        const auto error = alice.waitFor([&](const QJsonObject &o) { return o.value("line") == QLatin1String(line); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->value("error").toString(), "the sign-in has not completed: nothing was sent");
    }
    EXPECT_TRUE(alice.waitFor([](const QJsonObject &o) { return o.contains("usage"); }));
    EXPECT_TRUE(alice.waitFor([](const QJsonObject &o) { return o.contains("p2pPort"); }));
    EXPECT_FALSE(alice.waitFor(
        [](const QJsonObject &o) { return o.contains("command") && o.value("command") != "p2p-port"; }, 0));
    EXPECT_FALSE(alice.waitForName("ParleyLoginCompleted", 0)) << "the service was to hold the sign-in";

    ::kill(pid_t(service), SIGCONT);
    woken.dismiss();
    ASSERT_TRUE(alice.waitForName("ParleyLoginCompleted"));
    alice.command("memo bob@parley.test \"once signed in\"");
    const auto memo = bob->waitForName("ParleyMessageReceived");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->value("userInfo").toObject().value("message").toString(), "once signed in");
    alice.command("quit");
    ASSERT_TRUE(alice.process().state() == QProcess::NotRunning || alice.process().waitForFinished(30000));
    EXPECT_EQ(alice.process().exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(alice.process().readAllStandardError()), QString());
}

// quit and the end of input end a driver at once while its sign-in is held
// (the service is stopped and stays so), a command before them refused,
// with nothing on standard error.
TEST_F(HeadlessTest, QuitAndTheEndOfInputEndTheDriverWhileItsSignInIsHeld)
{
    const qint64 service = mService.process().processId();
    ASSERT_EQ(::kill(pid_t(service), SIGSTOP), 0);
    const auto woken = qScopeGuard([service] { ::kill(pid_t(service), SIGCONT); });
    const struct {
        const char *how;
        std::function<void(Program &)> leave;
    } cases[] = {
        {"quit", [](Program &p) { p.command("quit"); }},
        {"end of input", [](Program &p) { p.process().closeWriteChannel(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        Program alice;
        startUntraced(alice, "alice@parley.test", "alice-pw");
        ASSERT_TRUE(alice.process().waitForStarted(10000));
        // Its connection is open (the kernel takes it for the stopped service).
        alice.command("status 2");
        alice.command("help");
        ASSERT_TRUE(alice.waitFor([](const QJsonObject &o) { return o.contains("usage"); }));
        const auto refused = alice.waitFor([](const QJsonObject &o) { return o.value("line") == "status 2"; }, 0);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->value("error").toString(), "the sign-in has not completed: nothing was sent");
        c.leave(alice);
        ASSERT_TRUE(alice.process().state() == QProcess::NotRunning || alice.process().waitForFinished(30000));
        EXPECT_EQ(alice.process().exitStatus(), QProcess::NormalExit);
        // Its sign-in never completed.
        EXPECT_EQ(alice.process().exitCode(), headless::HeadlessDriver::kSignInNeverCompleted);
        EXPECT_EQ(QString::fromUtf8(alice.process().readAllStandardError()), QString());
        EXPECT_FALSE(alice.waitForName("ParleyLoginCompleted", 0));
    }
}

// A sign-in that never completed (a refused password, an unknown account,
// no server at the address) ends the driver with exit status 3 at its quit,
// not 0, so that a script can tell; one that completed ends it with 0.
TEST_F(HeadlessTest, ADriverWhoseSignInNeverCompletedEndsWithStatus3)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nobodyListens = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const struct {
        const char *how;
        const char *user;
        const char *password;
        QStringList options;
        const char *told; // the notification that ends the sign-in, one way or the other
        int status;
    } cases[] = {
        {"refused password", "alice@parley.test", "not-alices-pw", {}, "ParleyErrorCodeReceived", 3},
        {"unknown account", "nobody@parley.test", "nobody-pw", {}, "ParleyErrorCodeReceived", 3},
        {"no server", "alice@parley.test", "alice-pw", {"--server", nobodyListens}, "ParleySessionClosed", 3},
        {"signed in", "alice@parley.test", "alice-pw", {}, "ParleyLoginCompleted", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        Program driver;
        start(driver, QLatin1String(c.user), QLatin1String(c.password), c.options);
        ASSERT_TRUE(driver.process().waitForStarted(10000));
        ASSERT_TRUE(driver.waitForName(QLatin1String(c.told)));
        driver.command("quit");
        ASSERT_TRUE(driver.process().state() == QProcess::NotRunning || driver.process().waitForFinished(30000));
        EXPECT_EQ(driver.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(driver.process().exitCode(), c.status);
    }
}

// A memo typed without quotes around its text is refused, naming the word
// taken for a receiver, and nothing goes: the first memo alice gets is the
// quoted one, whole.
TEST_F(HeadlessTest, AnUnquotedMemoTextIsRefusedAndTheQuotedOneSent)
{
    auto alice = driver("alice@parley.test", "alice-pw");
    auto bob = driver("bob@parley.test", "bob-pw");
    bob->command("memo alice@parley.test hello there");
    const auto error = bob->waitFor([](const QJsonObject &o) { return o.contains("error"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value("error").toString(), "receiver \"hello\" has no @domain (a text with blanks goes in double quotes)");
    EXPECT_EQ(error->value("line").toString(), "memo alice@parley.test hello there");

    bob->command("memo alice@parley.test \"hello there\"");
    const auto memo = alice->waitForName("ParleyMessageReceived");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->value("userInfo").toObject().value("message").toString(), "hello there");
    int sent = 0;
    bob->waitFor([&](const QJsonObject &o) { sent += o.value("command") == "memo" ? 1 : 0; return false; }, 0);
    EXPECT_EQ(sent, 1);
}

// With --http-proxy the driver signs in through the HTTP tunnel by way of that
// proxy (one that refuses CONNECT and serves each connection on a thread of
// its own): its memo and its chat line reach bob, and went as POSTs through
// the proxy, the room's to another server than the memo's.
TEST_F(HeadlessTest, ADriverBehindAnHttpProxySignsInAndItsLinesReachBob)
{
    parley::test::ThreadedHttpProxy proxy;
    ASSERT_TRUE(proxy.start());
    auto bob = driver("bob@parley.test", "bob-pw");
    auto alice = driver("alice@parley.test", "alice-pw",
                        {"--http-proxy", QStringLiteral("127.0.0.1:%1").arg(proxy.port())});
    ASSERT_FALSE(proxy.requests().isEmpty()) << "the sign-in went around the proxy";

    alice->command("memo bob@parley.test \"through the proxy\"");
    const auto memo = bob->waitForName("ParleyMessageReceived");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->value("userInfo").toObject().value("message").toString(), "through the proxy");

    alice->command("chat bob@parley.test");
    const auto created = alice->waitForName("ParleyChatSessionCreated");
    ASSERT_TRUE(created);
    const QString key = created->value("userInfo").toObject().value("sessionKey").toString();
    ASSERT_TRUE(alice->waitFor([](const QJsonObject &o) {
        return o.value("name") == "ParleyChatSessionUserJoin"
            && o.value("userInfo").toObject().value("velaID") == "bob@parley.test";
    }));
    alice->command(QStringLiteral("say %1 \"hello bob\"").arg(key).toUtf8());
    const auto line = bob->waitForName("ParleyChatSessionMessageReceived");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->value("userInfo").toObject().value("message").toString(), "Helvetica\t000000\t\thello bob");

    // Which server each command went to, by the Target of its POST.
    QHash<QByteArray, QSet<QByteArray>> targets;
    for (const parley::test::ThreadedHttpProxy::Request &request : proxy.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_TRUE(request.url.startsWith("http://127.0.0.1:")) << request.url.data();
        for (const QByteArray &sent : request.body.split('\n'))
            if (!sent.isEmpty())
                targets[sent.left(4)].insert(request.target);
    }
    ASSERT_EQ(targets.value("CMSG").size(), 1);
    ASSERT_EQ(targets.value("MESG").size(), 1);
    EXPECT_NE(*targets.value("CMSG").cbegin(), *targets.value("MESG").cbegin());
    EXPECT_TRUE(targets.value("LIN4").contains(*targets.value("CMSG").cbegin()));
}

// A malformed --http-proxy ends the driver with a clear error and exit code
// 2 before anything starts: not a line on standard output.
TEST_F(HeadlessTest, AMalformedHttpProxyEndsTheDriverWithExitCode2)
{
    for (const char *value : {"127.0.0.1", "127.0.0.1:", ":3128", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:31x",
                              "127.0.0.1:+80", "proxy host:3128", ""}) {
        SCOPED_TRACE(value);
        expectProxyRefused(value, QStringLiteral("parley-headless: --http-proxy must be HOST:PORT (a port from 1 to "
                                                 "65535), not \"%1\"\n")
                                      .arg(QLatin1String(value)));
    }
}

// The tunnel reaches its proxy over IPv4: an IPv6 address, bracketed or
// not, passes the HOST:PORT form but would fail at every exchange ("invalid
// host"), so it is refused as a malformed value is.
TEST_F(HeadlessTest, AnIPv6HttpProxyEndsTheDriverWithExitCode2)
{
    for (const char *value : {"[::1]:3128", "[fe80::1%eth0]:8080", "::1:3128"}) {
        SCOPED_TRACE(value);
        const QString host = QString::fromLatin1(value).section(QLatin1Char(':'), 0, -2);
        expectProxyRefused(value, QStringLiteral("parley-headless: --http-proxy: the HTTP tunnel reaches its proxy "
                                                 "over IPv4; give a host name or an IPv4 address, not \"%1\"\n")
                                      .arg(host));
    }
}

TEST_F(HeadlessTest, BuddyRequestAcceptanceAndAForcedLogout)
{
    auto alice = driver("alice@parley.test", "alice-pw");
    auto carol = driver("carol@parley.test", "carol-pw");
    carol->command("request alice@parley.test 0 \"hi Alice\"");
    const auto request = alice->waitForName("ParleyBuddyManagerRequestedAddBuddy");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->value("userInfo").toObject().value("fromID").toString(), "carol@parley.test");
    EXPECT_EQ(request->value("userInfo").toObject().value("message").toString(), "hi Alice");
    EXPECT_TRUE(carol->waitForName("ParleyBuddyManagerAddBuddyResultReceived"));

    alice->command("accept carol@parley.test 1");
    EXPECT_TRUE(alice->waitFor([](const QJsonObject &o) { return o.value("command") == "accept" && o.value("sent") == true; }));

    // A second login of alice ends the first.
    auto again = driver("alice@parley.test", "alice-pw");
    again->command("end-sessions");
    const auto ended = again->waitForName("ParleySessionReceiveKill");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->value("userInfo").toObject().value("result").toString(), "100");
    EXPECT_TRUE(alice->waitForName("ParleyMyIDLoggedInOtherPlace"));
    EXPECT_TRUE(alice->waitForName("ParleySessionKilled"));
}

// Every way out of the driver signs out: LOUT is the last line the service
// hears on the driver's line, and the program ends by itself where it should,
// though its profile download is still in flight (the web server never ends
// its answer): the answer is no longer wanted, so it is abandoned.
TEST_F(FacadeTest, HeadlessSignsOutWithLOUTOnEveryWayOut)
{
    parley::test::RawHttpServer web;
    web.trickle("/profile");
    const QString data = QDir(parley::test::isolatedHome()).filePath("sign-out-data.json");
    {
        QFile file(data);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"configuration": {"version": 1, "values": {"get_profile_url": ")"
                   + web.url(QStringLiteral("/profile")).toUtf8()
                   + R"("}}, "accounts": [{"id": "alice@parley.test", "password": "alice-pw", "cmn": "100001",
                      "name": "Alice"}]})");
    }
    const QString endpoints = QDir(parley::test::isolatedHome()).filePath("sign-out-endpoints.conf");
    ASSERT_TRUE(startService({}, endpoints, data));
    struct Case {
        const char *how;
        std::function<void(Program &)> leave;
        bool ends;
    } const cases[] = {
        {"logout", [](Program &p) { p.command("logout"); }, false},
        {"quit", [](Program &p) { p.command("quit"); }, true},
        {"end of input", [](Program &p) { p.process().closeWriteChannel(); }, true},
    };
    const QString alice = QStringLiteral("alice@parley.test");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // A home of its own: no configuration kept by earlier tests' drivers
        // (with another profile address) is taken instead of this service's.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        Program driver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PARLEY_ENDPOINTS", endpoints);
        env.insert("PARLEY_PASSWORD", "alice-pw");
        env.insert("HOME", home.path());
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QLatin1String(folder), home.filePath(QLatin1String(folder)));
        driver.process().setProcessEnvironment(env);
        const qsizetype profilesBefore = web.receivedCount();
        driver.process().start(HEADLESS_PROGRAM, {"--user", alice});
        ASSERT_TRUE(driver.waitForName("ParleyLoginCompleted"));
        ASSERT_TRUE(parley::test::waitUntil([&] { return web.receivedCount() > profilesBefore; }, 30000))
            << "no profile download";
        const auto record = mService->notificationServer()->received().of(alice).last();
        ASSERT_FALSE(record->closed);
        c.leave(driver);
        // The service is in this process: it keeps serving while the test waits.
        ASSERT_TRUE(parley::test::waitUntil([&] { return record->closed; }, 30000));
        EXPECT_TRUE(record->lines.last().startsWith("LOUT ")) << record->lines.last().toStdString();
        EXPECT_EQ(record->lines.last().split(' ').size(), 2);
        if (c.ends) {
            EXPECT_TRUE(parley::test::waitUntil(
                [&] { return driver.process().state() == QProcess::NotRunning; }, 60000));
            EXPECT_EQ(driver.process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(driver.process().exitCode(), 0) << driver.process().readAllStandardError().toStdString();
        }
        // The download went with the sign-in, whether the driver ended or not.
        EXPECT_TRUE(parley::test::waitUntil([&] { return web.tricklesInFlight() == 0; }, 30000));
    }
}

// parley-headless may run for hours: the shell it installs keeps nothing of
// the calls it gets (the tests' recording shell, installed before it, would
// keep every one), yet answers the flag that the account session reads back.
TEST(HeadlessShell, TheDriversShellKeepsNoRecordOfItsCalls)
{
    parley::PLRecordingShell recording;
    recording.install();
    {
        headless::HeadlessDriver driver;
        parley::PLShellServices &shell = parley::PLShellServices::shared();
        for (int i = 0; i < 1000; ++i) {
            shell.setMailCount(i);
            shell.showToasterWindow(QStringLiteral("MAIL"), {{QStringLiteral("count"), i}});
            shell.setCookie(QStringLiteral("cookie%1").arg(i), QString::number(i));
        }
        shell.setIsLogoutApplication(true);
        EXPECT_TRUE(shell.isLogoutApplication());
        shell.setIsLogoutApplication(false);
        EXPECT_FALSE(shell.isLogoutApplication());
    }
    EXPECT_EQ(&parley::PLShellServices::shared(), &parley::PLShellServices::standIn())
        << "the driver's shell outlived it";
    EXPECT_TRUE(recording.calls().isEmpty());
}

TEST(HeadlessGrammar, SplitsWordsAndQuotedText)
{
    using headless::HeadlessCommands;
    struct Case {
        QString line;
        std::optional<QStringList> words;
    };
    const Case cases[] = {
        {"status 2", QStringList{"status", "2"}},
        {"  memo   bob  hi ", QStringList{"memo", "bob", "hi"}},
        {"memo bob \"two words\"", QStringList{"memo", "bob", "two words"}},
        {"memo bob \"say \\\"hi\\\" \\\\ now\"", QStringList{"memo", "bob", "say \"hi\" \\ now"}},
        {"group-add \"\"", QStringList{"group-add", ""}},
        {"memo bob \"open", std::nullopt},
        {"", QStringList{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(HeadlessCommands::split(c.line), c.words);
    }
}

TEST(HeadlessOutput, ValuesBecomeJson)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    headless::HeadlessOutput output(&buffer);
    output.notification("N", {{"text", "a\"b"},
                              {"number", 7},
                              {"flag", true},
                              {"bytes", QByteArray("\x00\xff", 2)},
                              {"list", QStringList{"x", "y"}},
                              {"map", QVariantMap{{"k", 1.5}}}});
    EXPECT_EQ(buffer.data(), QByteArray("{\"name\":\"N\",\"userInfo\":{\"bytes\":\"AP8=\",\"flag\":true,\"list\":[\"x\",\"y\"],"
                                        "\"map\":{\"k\":1.5},\"number\":7,\"text\":\"a\\\"b\"}}\n"));
}
