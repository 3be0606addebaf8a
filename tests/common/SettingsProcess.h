#pragma once

// A second process on one settings file, as the message box is beside the
// messenger: the program parley_defaults_writer (tests/platform/helpers),
// which loads the file when it starts and then follows one command at a time
// ("set KEY TEXT", "true KEY", "remove KEY", "get KEY", "sync"), answering
// each with a line.

#include <QProcess>
#include <QString>

namespace parley::test {

class SettingsProcess
{
public:
    SettingsProcess(const QString &program, const QString &settingsFile)
    {
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(program, {settingsFile});
        started = mProcess.waitForStarted(10000);
    }
    ~SettingsProcess()
    {
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(10000))
            mProcess.kill();
    }
    SettingsProcess(const SettingsProcess &) = delete;
    SettingsProcess &operator=(const SettingsProcess &) = delete;

    void send(const QString &command) { mProcess.write((command + QLatin1Char('\n')).toUtf8()); }
    // The next answer ("<no answer>" when none comes). A write may wait for
    // the other process's writes, each slow under the sanitizers on a loaded
    // machine: the deadline only keeps a hung program from hanging the test.
    QString answer()
    {
        while (!mProcess.canReadLine())
            if (!mProcess.waitForReadyRead(120000))
                return QStringLiteral("<no answer>");
        return QString::fromUtf8(mProcess.readLine()).trimmed();
    }
    QString ask(const QString &command)
    {
        send(command);
        return answer();
    }

    bool started = false;

private:
    QProcess mProcess;
};

} // namespace parley::test
