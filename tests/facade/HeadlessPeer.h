#pragma once

// One parley-headless process for the end-to-end tests; its standard output
// is read as JSON lines.

#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace facade::test {

class HeadlessPeer
{
public:
    // `extraEnvironment`: more variables for the process ("NAME=value").
    // `keepsLog`: its log (standard error) is kept for log() rather than
    // passed on.
    HeadlessPeer(quint16 dispatchPort, const QString &user, const QString &password,
                 const QStringList &extraArguments = {}, const QStringList &extraEnvironment = {},
                 bool keepsLog = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PARLEY_PASSWORD"), password);
        for (const QString &variable : extraEnvironment)
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(keepsLog ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        mProcess.start(QStringLiteral(HEADLESS_PROGRAM),
                       QStringList{QStringLiteral("--user"), user, QStringLiteral("--server"),
                                   QStringLiteral("127.0.0.1:%1").arg(dispatchPort)}
                           + extraArguments);
    }
    ~HeadlessPeer()
    {
        command(QStringLiteral("quit"));
        if (!mProcess.waitForFinished(5000))
            mProcess.kill();
        mProcess.waitForFinished(1000);
    }
    void command(const QString &line) { mProcess.write(line.toUtf8() + '\n'); }
    qint64 pid() const { return mProcess.processId(); }
    bool isRunning() const { return mProcess.state() == QProcess::Running; }

    // The user info of the first notification of that name (from `from` on)
    // that satisfies `match`.
    std::optional<QVariantMap> waitFor(const char *name, const std::function<bool(const QVariantMap &)> &match = {},
                                       int timeoutMs = 10000)
    {
        std::optional<QVariantMap> found;
        parley::test::waitUntil(
            [&] {
                pull();
                for (const QJsonObject &line : std::as_const(mLines)) {
                    if (line.value(QStringLiteral("name")).toString() != QLatin1String(name))
                        continue;
                    const QVariantMap info = line.value(QStringLiteral("userInfo")).toObject().toVariantMap();
                    if (!match || match(info)) {
                        found = info;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        if (!found)
            for (const QJsonObject &line : std::as_const(mLines))
                std::fprintf(stderr, "headless: %s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        return found;
    }

    // The first output line (of any kind) that satisfies `match`.
    std::optional<QJsonObject> waitForLine(const std::function<bool(const QJsonObject &)> &match,
                                           int timeoutMs = 10000)
    {
        std::optional<QJsonObject> found;
        parley::test::waitUntil(
            [&] {
                pull();
                for (const QJsonObject &line : std::as_const(mLines))
                    if (match(line)) {
                        found = line;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }

    // The port the client listens on for file transfers (0 when none, or
    // when it did not say): started without one, it listens on the port the
    // kernel chose.
    int p2pPort()
    {
        command(QStringLiteral("p2p-port"));
        const auto said = waitForLine([](const QJsonObject &line) { return line.contains(QStringLiteral("p2pPort")); });
        return said ? said->value(QStringLiteral("p2pPort")).toInt() : 0;
    }

    // Asks for something and waits for the answer: by then the program has
    // handled all it read before the question, and every line it printed
    // before the answer has been read here.
    bool caughtUp()
    {
        const auto answers = [this] {
            pull();
            return std::count_if(mLines.cbegin(), mLines.cend(),
                                 [](const QJsonObject &line) { return line.contains(QStringLiteral("usage")); });
        };
        const auto before = answers();
        command(QStringLiteral("help"));
        return parley::test::waitUntil([&] { return answers() > before; }, 10000);
    }

    // The status of buddy `id` as this client's buddy list has it now (0:
    // offline), from the answer to `buddy ID` asked now; -1 without one.
    int buddyStatus(const QString &id)
    {
        const auto answers = [&] {
            QList<QJsonObject> found;
            for (const QJsonObject &line : lines()) {
                const QJsonObject buddy = line.value(QStringLiteral("buddy")).toObject();
                if (buddy.value(QStringLiteral("velaID")).toString() == id)
                    found << buddy;
            }
            return found;
        };
        const qsizetype asked = answers().size();
        command(QStringLiteral("buddy %1").arg(id));
        if (!parley::test::waitUntil([&] { return answers().size() > asked; }, 10000))
            return -1;
        return answers().last().value(QStringLiteral("status")).toInt();
    }

    // Every output line so far, in order.
    QList<QJsonObject> lines()
    {
        pull();
        return mLines;
    }

    // What the client has logged so far (when it keeps its log).
    QString log()
    {
        mLog += mProcess.readAllStandardError();
        return QString::fromUtf8(mLog);
    }

    // How many notifications of the name the client has printed so far.
    qsizetype posted(const char *name)
    {
        pull();
        return std::count_if(mLines.cbegin(), mLines.cend(), [name](const QJsonObject &line) {
            return line.value(QStringLiteral("name")).toString() == QLatin1String(name);
        });
    }

private:
    void pull()
    {
        mBuffer += mProcess.readAllStandardOutput();
        qsizetype end;
        while ((end = mBuffer.indexOf('\n')) >= 0) {
            const QJsonDocument document = QJsonDocument::fromJson(mBuffer.left(end));
            mBuffer.remove(0, end + 1);
            if (document.isObject())
                mLines.append(document.object());
        }
    }

    QProcess mProcess;
    QByteArray mBuffer;
    QByteArray mLog;
    QList<QJsonObject> mLines;
};

} // namespace facade::test
