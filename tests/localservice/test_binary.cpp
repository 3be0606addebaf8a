// The parley-localservice program itself: its printed ports, its endpoints
// file and its refusal of bad options.
#include "RawPeer.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using parley::test::RawPeer;

namespace {

// Runs the built parley-localservice program as a child process and checks what it shows from the
// outside. ProgramRun starts the process in its constructor and kills a child that is still
// running in its destructor, so each test's process ends with the test even when an assertion
// returns early. The first test reads the ports from the first output line and compares the
// endpoints file byte for byte with those ports and with the server addresses read back from it.
// It then talks to the printed dispatch port. The second test feeds bad options and expects exit
// code 2, a prefixed message on standard error and nothing on standard output.
const QString kProgram = QStringLiteral(LOCALSERVICE_PROGRAM);

class ProgramRun {
public:
    explicit ProgramRun(const QStringList &arguments)
    {
        mProcess.setProgram(kProgram);
        mProcess.setArguments(arguments);
        mProcess.start();
    }
    ~ProgramRun()
    {
        // Only a child still running is killed, and the wait is capped at five seconds so teardown
        // cannot block on it indefinitely.
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }
    // The first line on standard output.
    QByteArray firstLine()
    {
        // Waits up to ten seconds for a whole line or for the process to exit; if it exits without
        // printing, readLine gives an empty array, which the caller's format check then rejects.
        parley::test::waitUntil([this] {
            return mProcess.canReadLine() || mProcess.state() == QProcess::NotRunning;
        }, 10000);
        return mProcess.readLine().trimmed();
    }
    bool waitFinished()
    {
        // Returns false if the process is still running after ten seconds, and the caller asserts
        // on that.
        return parley::test::waitUntil([this] { return mProcess.state() == QProcess::NotRunning; },
                                       10000);
    }
    QProcess &process() { return mProcess; }

private:
    QProcess mProcess;
};

} // namespace

TEST(Program, PrintsItsPortsAndWritesTheEndpointsFile)
{
    const QString endpoints = QDir(parley::test::isolatedHome()).filePath(QStringLiteral("ep.conf"));
    ProgramRun run({QStringLiteral("--endpoints"), endpoints});
    const QByteArray line = run.firstLine();
    // Both ports are captured as digit runs; toUShort yields 0 for text that does not fit in 16
    // bits, so the nonzero checks below also reject an out-of-range port.
    const QRegularExpression format(QStringLiteral("^listening dispatch=(\\d+) notification=(\\d+)$"));
    const auto match = format.match(QString::fromUtf8(line));
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const quint16 dispatch = match.captured(1).toUShort();
    const quint16 notification = match.captured(2).toUShort();
    ASSERT_NE(dispatch, 0);
    ASSERT_NE(notification, 0);

    QFile file(endpoints);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The dispatch port, relay.port1 and relay.port2 all hold the dispatch port, so one string
    // serves all three in the expected text.
    const QByteArray port = QByteArray::number(dispatch);
    // The web server's port is the kernel's choice: read it back from the file.
    const QRegularExpression web(QStringLiteral("web\\.mail = (http://127\\.0\\.0\\.1:[1-9]\\d*)\n"));
    const auto webMatch = web.match(QString::fromUtf8(text));
    ASSERT_TRUE(webMatch.hasMatch()) << text.toStdString();
    const QByteArray webURL = webMatch.captured(1).toUtf8();
    // So is the tunnel server's.
    const QRegularExpression tunnel(QStringLiteral("tunnel\\.port = ([1-9]\\d*)\n"));
    const auto tunnelMatch = tunnel.match(QString::fromUtf8(text));
    ASSERT_TRUE(tunnelMatch.hasMatch()) << text.toStdString();
    const QByteArray tunnelPort = tunnelMatch.captured(1).toUtf8();
    // And the mail endpoints' server's, which the mail upload goes to.
    const QRegularExpression mail(QStringLiteral("web\\.mailupload = (http://127\\.0\\.0\\.1:[1-9]\\d*)\n"));
    const auto mailMatch = mail.match(QString::fromUtf8(text));
    ASSERT_TRUE(mailMatch.hasMatch()) << text.toStdString();
    const QByteArray mailURL = mailMatch.captured(1).toUtf8();
    // The mail upload server is a separate listener, so its URL must differ from the web server's
    // even though both are on 127.0.0.1.
    EXPECT_NE(mailURL, webURL);
    // The whole file is compared exactly, so any added, reordered or reworded key fails here;
    // web.mailhome is the only web entry with a path appended.
    EXPECT_EQ(text, "# Written by parley-localservice.\n"
                    "dispatch.host = 127.0.0.1\n"
                    "dispatch.port = " + port + "\n"
                    "relay.host = 127.0.0.1\n"
                    "relay.port1 = " + port + "\n"
                    "relay.port2 = " + port + "\n"
                    "tunnel.host = 127.0.0.1\n"
                    "tunnel.port = " + tunnelPort + "\n"
                    "web.mail = " + webURL + "\n"
                    "web.memo = " + webURL + "\n"
                    "web.sister = " + webURL + "\n"
                    "web.sister.member = " + webURL + "\n"
                    "web.sister.help = " + webURL + "\n"
                    "web.animicon = " + webURL + "\n"
                    "web.mailupload = " + mailURL + "\n"
                    "web.bridge = " + webURL + "\n"
                    "web.mailhome = " + webURL + "/mail\n"
                    "web.update = " + webURL + "\n"
                    "portal.domain = parley.test\n"
                    "portal.maildomains = parleymail.test, parleynet.test, parleyplus.test\n"
                    "login.maildomains = orchard.test, mailone.test, posthub.test, letterbox.test, "
                    "inboxnet.test, mailstar.test, webpost.test\n");

    RawPeer client(dispatch);
    // Three commands go out in one write and the answers must come back in order; REQS must name
    // the printed notification port, which ties the printed line to the running servers.
    client.send("PVER 1 1.0 3.0 ko.macm\r\nAUTH 2 DES\r\nREQS 3 DES bob@parley.test\r\n");
    EXPECT_EQ(client.readLine(), QByteArray("PVER 1 N"));
    EXPECT_EQ(client.readLine(), QByteArray("AUTH 2 DES"));
    EXPECT_EQ(client.readLine(), "REQS 3 ns-local 127.0.0.1 " + QByteArray::number(notification));
}

TEST(Program, RefusesBadOptionsWithAClearMessage)
{
    const QString bad = QDir(parley::test::isolatedHome()).filePath(QStringLiteral("bad.json"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The JSON parses, but its one account has no id, so the failure comes from checking the
        // data, not from reading the file.
        file.write("{\"accounts\": [{}]}");
    }
    struct Case {
        QStringList arguments;
        const char *message;
    } const cases[] = {
        {{QStringLiteral("--data"), bad}, "accounts[0]: \"id\" is missing"},
        {{QStringLiteral("--dispatch-port"), QStringLiteral("70000")},
         "--dispatch-port needs a number from 0 to 65535"},
        {{QStringLiteral("--fault"), QStringLiteral("drop")}, "expected KIND:COMMAND or trickle"},
        {{QStringLiteral("--cert-chain"), QStringLiteral("/nonexistent.pem")}, "key exchange"},
        {{QStringLiteral("--no-such-option")}, "Unknown option 'no-such-option'"},
        {{QStringLiteral("--data")}, "Missing value after '--data'"},
    };
    // Each case starts a fresh process; the program-name prefix and exit code 2 are required in
    // every case, while the expected message only has to appear somewhere in standard error.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        ProgramRun run(c.arguments);
        ASSERT_TRUE(run.waitFinished());
        EXPECT_EQ(run.process().exitCode(), 2);
        const QByteArray err = run.process().readAllStandardError();
        EXPECT_TRUE(err.startsWith("parley-localservice: ")) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_TRUE(run.process().readAllStandardOutput().isEmpty());
    }
}
