#pragma once

// parley-localservice as a process of its own, so that a test can freeze it
// (SIGSTOP), resume it or kill it; the program's endpoints point at it.

#include "TestSupport.h"
#include "Utils/PLEndpoints.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/types.h>

namespace parley::shell::test {

class ServiceProcess
{
public:
    ServiceProcess() = default;
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;
    ~ServiceProcess() { stop(); }

    // Starts it with its endpoints in `endpointsName` in the test's home;
    // failures are fatal to the calling test.
    void start(const QString &endpointsName)
    {
        const parley::test::TestPki &pki = parley::test::TestPki::shared();
        const QString endpointsFile = QDir(parley::test::isolatedHome()).filePath(endpointsName);
        QFile::remove(endpointsFile);
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QStringLiteral(LOCALSERVICE_PROGRAM),
                       {QStringLiteral("--endpoints"), endpointsFile, QStringLiteral("--cert-chain"), pki.goodChain,
                        QStringLiteral("--key"), pki.key});
        ASSERT_TRUE(mProcess.waitForStarted(10000));
        ASSERT_TRUE(parley::test::waitUntil([&] { return mProcess.canReadLine(); }, 15000));
        const QString line = QString::fromUtf8(mProcess.readLine()).trimmed();
        const auto match =
            QRegularExpression(QStringLiteral("^listening dispatch=(\\d+) notification=(\\d+)$")).match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        mDispatchPort = match.captured(1).toUShort();
        mNotificationPort = match.captured(2).toUShort();
        mPid = mProcess.processId();
        QString error;
        std::optional<PLEndpoints> endpoints = PLEndpoints::fromFile(endpointsFile, &error);
        ASSERT_TRUE(endpoints) << error.toStdString();
        endpoints->connectTimeout = 5;
        PLEndpoints::setCurrent(*endpoints);
    }

    // Resumes it should it be frozen, then ends it.
    void stop()
    {
        if (mPid > 0)
            ::kill(pid_t(mPid), SIGCONT);
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }

    bool freeze() const { return mPid > 0 && ::kill(pid_t(mPid), SIGSTOP) == 0; }
    bool resume() const { return mPid > 0 && ::kill(pid_t(mPid), SIGCONT) == 0; }

    QProcess &process() { return mProcess; }
    qint64 pid() const { return mPid; }
    quint16 dispatchPort() const { return mDispatchPort; }
    quint16 notificationPort() const { return mNotificationPort; }

private:
    QProcess mProcess;
    qint64 mPid = 0;
    quint16 mDispatchPort = 0;
    quint16 mNotificationPort = 0;
};

} // namespace parley::shell::test
