#pragma once

// The local service as a separate process for the benchmarks that sign in:
// a throwaway certificate chain made by the openssl tool, an account
// "alice@parley.test" with `buddies` buddies spread over `groups` groups
// (each buddy an account of its own), and client processes run against it
// with a home folder of their own. Needs LOCALSERVICE_PROGRAM defined.

#include "BenchSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace parley::bench {


inline QJsonObject account(const QString &id, const QString &cmn)
{
    return {{"id", id}, {"password", id + "-pw"}, {"cmn", cmn}, {"name", "Name " + cmn}};
}

inline QByteArray dataFile(int buddies, int groups)
{
    QJsonObject alice = account("alice@parley.test", "100001");
    alice["password"] = "alice-pw";
    // The sign-in goes on only with every own-account field present.
    for (const char *key : {"orchardID", "orchardCMN", "mobile", "email", "ticket", "token"})
        alice[QLatin1String(key)] = QStringLiteral("x-") + QLatin1String(key);
    QJsonArray groupList;
    for (int g = 1; g <= groups; ++g)
        groupList.append(QJsonObject{{"id", QString::number(g)}, {"name", QStringLiteral("Group %1").arg(g)}});
    QJsonArray list;
    QJsonArray accounts;
    for (int i = 0; i < buddies; ++i) {
        const QString id = QStringLiteral("b%1@parley.test").arg(i, 4, 10, QLatin1Char('0'));
        accounts.append(account(id, QString::number(200000 + i)));
        list.append(QJsonObject{{"id", id}, {"groups", QJsonArray{QString::number(i % groups + 1)}}});
    }
    alice["groups"] = groupList;
    alice["buddies"] = list;
    accounts.prepend(alice);
    // A configuration that is not empty: its body is what moves the sign-in on.
    const QJsonObject configuration{{"version", 1}, {"values", QJsonObject{{"memo_ipml", "http://127.0.0.1/memo"}}}};
    return QJsonDocument(QJsonObject{{"configuration", configuration}, {"accounts", accounts}})
        .toJson(QJsonDocument::Compact);
}

struct TestCertificates {
    QTemporaryDir dir;
    QString chain, key;
    bool ok = false;

    TestCertificates()
    {
        const auto at = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
        const auto run = [](const QStringList &args) {
            QProcess p;
            p.start(QStringLiteral("openssl"), args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        ok = run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("ca.key"), "-out", at("ca.pem"),
                  "-subj", "/CN=Parley Bench CA", "-days", "1"})
          && run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", at("server.key"), "-out", at("server.csr"),
                  "-subj", "/CN=ns.parley.test"})
          && run({"x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                  "-CAcreateserial", "-out", at("server.pem"), "-days", "1"});
        QFile out(at("chain.pem")), server(at("server.pem")), ca(at("ca.pem"));
        ok = ok && out.open(QIODevice::WriteOnly) && server.open(QIODevice::ReadOnly) && ca.open(QIODevice::ReadOnly);
        if (ok)
            out.write(server.readAll() + ca.readAll());
        chain = at("chain.pem");
        key = at("server.key");
        qputenv("SSL_CERT_FILE", at("ca.pem").toLocal8Bit());
    }
};

// Starts the local service with the demo accounts in `service`, writing the
// client's endpoints file; answers the line that names its ports
// ("listening dispatch=PORT notification=PORT"), empty when it did not start.
inline QByteArray startDemoService(QProcess &service, const TestCertificates &certificates, const QString &endpoints)
{
    service.start(QStringLiteral(LOCALSERVICE_PROGRAM),
                  {"--endpoints", endpoints, "--cert-chain", certificates.chain, "--key", certificates.key});
    return service.waitForReadyRead(60000) ? service.readLine().trimmed() : QByteArray();
}

// The port a "listening ..." line of the service names for `server`
// ("dispatch", "notification"); 0 when it names none.
inline quint16 listeningPort(const QByteArray &line, const QByteArray &server)
{
    const QByteArray prefix = server + '=';
    for (const QByteArray &word : line.trimmed().split(' '))
        if (word.startsWith(prefix))
            return word.mid(prefix.size()).toUShort();
    return 0;
}

// The complete JSON lines a child process has written on its standard output
// since the last call; `buffer` keeps the part of a line not complete yet.
inline QList<QJsonObject> takeJsonLines(QProcess &child, QByteArray &buffer)
{
    buffer += child.readAllStandardOutput();
    QList<QJsonObject> lines;
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
        lines.append(QJsonDocument::fromJson(buffer.left(end)).object());
        buffer.remove(0, end + 1);
    }
    return lines;
}

// Starts a session bus of its own in `bus`; answers its address, empty when none.
inline QString startPrivateBus(QProcess &bus)
{
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    return bus.waitForStarted(5000) && bus.waitForReadyRead(5000) ? QString::fromUtf8(bus.readLine()).trimmed()
                                                                   : QString();
}

// A messenger child's environment: offscreen unless QT_QPA_PLATFORM says
// otherwise, its folders in `home`, the endpoints file the service wrote and
// the session bus given (none: the one it would have had).
inline QProcessEnvironment messengerEnvironment(const QString &home, const QString &endpoints,
                                                const QString &busAddress)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QLatin1String(variable), home + QLatin1Char('/') + QLatin1String(variable));
    environment.insert(QStringLiteral("PARLEY_ENDPOINTS"), endpoints);
    if (!busAddress.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    return environment;
}

// The service with `buddies` buddies, and one client process per call.
class ServiceProcess {
public:
    ServiceProcess(const TestCertificates &certificates, int buddies, int groups)
    {
        const QString data = certificates.dir.filePath(QStringLiteral("data-%1.json").arg(buddies));
        QFile file(data);
        if (!file.open(QIODevice::WriteOnly) || file.write(dataFile(buddies, groups)) < 0)
            return;
        file.close();
        mProcess.start(QStringLiteral(LOCALSERVICE_PROGRAM),
                       {"--data", data, "--cert-chain", certificates.chain, "--key", certificates.key});
        if (!mProcess.waitForReadyRead(60000))
            return;
        mPort = listeningPort(mProcess.readLine(), "dispatch");
    }
    ~ServiceProcess()
    {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
    quint16 port() const { return mPort; }

    // Runs `program` with `arguments` in a home folder of its own; its
    // standard output, or none when it failed. `rootsFile` replaces the
    // trusted roots when given.
    std::optional<QByteArray> runClient(const QString &program, const QStringList &arguments,
                                        const QString &rootsFile = {}) const
    {
        QTemporaryDir home;
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        if (!rootsFile.isEmpty())
            env.insert("SSL_CERT_FILE", rootsFile);
        client.setProcessEnvironment(env);
        // BENCH_CLIENT_WRAPPER="perf record -o client.data" profiles each client.
        QStringList wrapper = qEnvironmentVariable("BENCH_CLIENT_WRAPPER").split(' ', Qt::SkipEmptyParts);
        if (wrapper.isEmpty())
            client.start(program, arguments);
        else
            client.start(wrapper.takeFirst(), wrapper + QStringList{program} + arguments);
        if (!client.waitForFinished(180000) || client.exitCode() != 0)
            return std::nullopt;
        return client.readAllStandardOutput();
    }

private:
    QProcess mProcess;
    quint16 mPort = 0;
};

} // namespace parley::bench
