// Offer churn: the messenger as main() assembles it (ParleyProgram,
// offscreen) signed in as alice to the local service, and bob
// (parley-headless) offering her a file in their room and cancelling it at
// once, again and again. Each pair gives the messenger a row in the transfer
// window, the offer's, the file's and the cancellation's lines in the room's
// chat window (not the key window: the transfer window comes forward with
// each offer), and a desktop notice of the file's line. A notification
// service on the program's session bus answers the notices and lets each go
// after a few seconds, as a desktop's does.
//
// The messenger's resident memory is read by the messenger itself after
// every so many pairs it has seen cancelled; what is reported is its growth
// per pair after a warm-up (which fills every bound the program keeps), and
// the rows, transcript paragraphs and notices it holds at the end. The goal:
// flat, under 1 KB per pair.
//
// The program runs itself as a child with a home folder and a session bus of
// its own. Output: JSON lines.
//
//   bench_offer_churn [--warmup N] [--pairs N] [--batch N]
#include "BenchLocalService.h"
#include "BenchMessenger.h"
#include "BenchSmoke.h"

#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "Conversation/KCWebView.h"
#include "DesktopNotifications.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ParleyProgram.h"
#include "Shell/App/AppController.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Notices/DesktopNoticeBridge.h"
#include "Transfer/TransferController.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <deque>

namespace {

using parley::bench::spin;

void print(const QJsonObject &line)
{
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// --- the messenger (the child) ------------------------------------------------

// `exitAfter` pairs (0: never): the process ends there with everything it
// holds still held, which a profiler around it reports as not freed.
int runChild(int argc, char **argv, int sampleEvery, int exitAfter)
{
    parley::bench::quietOffscreenPlatform();
    QApplication app(argc, argv);
    const std::unique_ptr<parley::ParleyProgram> messenger = parley::bench::startMessenger();
    if (!messenger)
        return 1;
    parley::ParleyProgram &program = *messenger;
    if (!parley::bench::signInFromLoginForm(program, QStringLiteral("alice-pw"))) {
        std::fprintf(stderr, "bench_offer_churn: alice did not sign in\n");
        return 1;
    }

    // What the program holds that grows with the offers, beside its memory.
    const auto sample = [&](int pairs) {
        parley::ChatManager &chats = program.chats().manager();
        int paragraphs = 0;
        for (parley::ChatDocument *chat : chats.documents())
            paragraphs += chat->transcript()->document()->blockCount();
        parley::DesktopNotifications *notices = parley::shell::DesktopNoticeBridge::notifications();
        print({{"pairs", pairs},
               {"rssKiB", qint64(parley::bench::residentKiB())},
               {"rows", qint64(program.chats().transfers().receiveRows().size())},
               {"chatWindows", qint64(chats.documents().size())},
               {"paragraphs", paragraphs},
               {"notices", notices ? notices->pendingCount() : -1}});
    };
    int cancelled = 0;
    parley::NotificationCenter::defaultCenter().addObserver(
        &app, QLatin1String(parley::notifications::kFileDownloadCancelled), nullptr,
        [&](const parley::Notification &) {
            if (++cancelled % sampleEvery == 0)
                // Once the cancellation's own work (its lines) is done.
                QTimer::singleShot(0, &app, [&sample, n = cancelled, exitAfter] {
                    sample(n);
                    if (n == exitAfter)
                        std::exit(0);
                });
        });
    print({{"ready", true}});
    return app.exec();
}

// --- the notification service (in the parent) -----------------------------------

// Answers every notice with an id of its own, as a desktop does, and lets it
// go (NotificationClosed, "expired") after kShownMs unless replaced or closed
// before; a replaced notice keeps its id and starts its time again.
class ExpiringNotices : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    static constexpr int kShownMs = 5000;

    bool registerOn(QDBusConnection connection)
    {
        mConnection = connection;
        return connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
            && connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    qint64 notifies = 0;
    qint64 shown() const { return qint64(mShown.size()); }

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    uint Notify(const QString &, uint replaces_id, const QString &, const QString &, const QString &,
                const QStringList &, const QVariantMap &, int)
    {
        ++notifies;
        const uint id = replaces_id != 0 && mShown.contains(replaces_id) ? replaces_id : ++mLastId;
        mShown.insert(id);
        mExpiry.push_back({id, ++mGeneration[id]});
        QTimer::singleShot(kShownMs, this, [this] { expireOne(); });
        return id;
    }
    void CloseNotification(uint id)
    {
        if (mShown.remove(id))
            emit NotificationClosed(id, 3);
    }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("bench");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("bench");
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &action_key);
    void NotificationClosed(uint id, uint reason);

private:
    void expireOne()
    {
        const auto [id, generation] = mExpiry.front();
        mExpiry.pop_front();
        // Replaced since: its time started again.
        if (mGeneration.value(id) != generation || !mShown.remove(id))
            return;
        mGeneration.remove(id);
        emit NotificationClosed(id, 1);
    }

    QDBusConnection mConnection{QString()};
    QSet<uint> mShown;
    QHash<uint, quint64> mGeneration;
    std::deque<std::pair<uint, quint64>> mExpiry;
    uint mLastId = 0;
};

// --- bob ---------------------------------------------------------------------------

// parley-headless as bob: commands in, JSON lines out, read as they come
// and kept only while wanted.
class Bob
{
public:
    Bob(const QString &endpoints, const QProcessEnvironment &environment)
    {
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("PARLEY_PASSWORD"), QStringLiteral("bob-pw"));
        mProcess.setProcessEnvironment(env);
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QStringLiteral(HEADLESS_PROGRAM),
                       {QStringLiteral("--user"), QStringLiteral("bob@parley.test"), QStringLiteral("--endpoints"),
                        endpoints});
    }
    ~Bob()
    {
        command(QStringLiteral("quit"));
        if (!mProcess.waitForFinished(5000))
            mProcess.kill();
    }
    void command(const QString &line) { mProcess.write(line.toUtf8() + '\n'); }
    // The notifications of that name read so far, taken.
    QList<QVariantMap> take(const char *name)
    {
        pull();
        QList<QVariantMap> out;
        for (auto it = mLines.begin(); it != mLines.end();) {
            if (it->value(QStringLiteral("name")).toString() == QLatin1String(name)) {
                out << it->value(QStringLiteral("userInfo")).toObject().toVariantMap();
                it = mLines.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    std::optional<QVariantMap> waitFor(const char *name, int timeoutMs = 20000)
    {
        QList<QVariantMap> found;
        spin([&] { return !(found = take(name)).isEmpty(); }, timeoutMs);
        return found.isEmpty() ? std::nullopt : std::optional<QVariantMap>(found.first());
    }

private:
    void pull()
    {
        mBuffer += mProcess.readAllStandardOutput();
        qsizetype end;
        while ((end = mBuffer.indexOf('\n')) >= 0) {
            const QJsonDocument line = QJsonDocument::fromJson(mBuffer.left(end));
            mBuffer.remove(0, end + 1);
            // Only what the bench waits for is kept.
            const QString name = line.object().value(QStringLiteral("name")).toString();
            if (name == QLatin1String(parley::notifications::kFileUploadRequestSent)
                || name == QLatin1String(parley::notifications::kFileUploadCancelled)
                || name == QLatin1String(parley::notifications::kLoginCompleted)
                || name == QLatin1String(parley::notifications::kChatSessionCreated)
                || name == QLatin1String(parley::notifications::kChatSessionUserJoin))
                mLines.append(line.object());
        }
    }

    QProcess mProcess;
    QByteArray mBuffer;
    QList<QJsonObject> mLines;
};

struct Sample {
    int pairs = 0;
    qint64 rssKiB = 0;
    QJsonObject line;
};

int fail(const char *what)
{
    std::fprintf(stderr, "bench_offer_churn: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    int warmup = parley::bench::sized(3000, 40);
    int pairs = parley::bench::sized(10000, 80);
    int batch = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--warmup") == 0)
            warmup = std::max(0, QByteArray(argv[i + 1]).toInt());
        else if (qstrcmp(argv[i], "--pairs") == 0)
            pairs = std::max(1, QByteArray(argv[i + 1]).toInt());
        else if (qstrcmp(argv[i], "--batch") == 0)
            batch = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    // The messenger reports its memory every `sampleEvery` pairs.
    const int sampleEvery = parley::bench::sized(500, 20);
    warmup = (warmup + sampleEvery - 1) / sampleEvery * sampleEvery;
    pairs = std::max(sampleEvery, (pairs + sampleEvery - 1) / sampleEvery * sampleEvery);
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child") == 0)
            return runChild(argc, argv, sampleEvery, i + 1 < argc ? QByteArray(argv[i + 1]).toInt() : 0);

    QCoreApplication app(argc, argv);
    const parley::bench::TestCertificates certificates;
    if (!certificates.ok)
        return fail("no certificates (openssl)");
    QTemporaryDir home;
    const QString endpoints = home.filePath(QStringLiteral("endpoints.conf"));
    // The demo accounts: alice, and bob among her buddies.
    QProcess service;
    if (parley::bench::startDemoService(service, certificates, endpoints).isEmpty())
        return fail("the local service did not start");

    QProcess bus;
    const QString busAddress = parley::bench::startPrivateBus(bus);
    if (busAddress.isEmpty())
        return fail("no session bus (dbus-daemon)");
    ExpiringNotices notices;
    if (!notices.registerOn(QDBusConnection::connectToBus(busAddress, QStringLiteral("bench-notices"))))
        return fail("the notification service did not register");

    const QProcessEnvironment environment = parley::bench::messengerEnvironment(home.path(), endpoints, busAddress);

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // BENCH_CLIENT_WRAPPER="heaptrack -o churn" runs the messenger under a
    // profiler, and it ends after the last pair with all it holds then.
    QStringList wrapper = qEnvironmentVariable("BENCH_CLIENT_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (wrapper.isEmpty())
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    else
        child.start(wrapper.takeFirst(), wrapper + QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--child"),
                                                               QString::number(warmup + pairs)});
    QByteArray childOut;
    QList<Sample> samples;
    bool ready = false;
    const auto readChild = [&] {
        for (const QJsonObject &line : parley::bench::takeJsonLines(child, childOut)) {
            if (line.value(QStringLiteral("ready")).toBool())
                ready = true;
            else if (line.contains(QStringLiteral("pairs")))
                samples.append({line.value(QStringLiteral("pairs")).toInt(),
                                qint64(line.value(QStringLiteral("rssKiB")).toDouble()), line});
        }
    };
    const auto endAll = [&] {
        // Ended as a desktop session ends it (SIGTERM quits without asking),
        // so that a profiler around it sees the end.
        child.terminate();
        if (!child.waitForFinished(20000))
            child.kill();
        child.waitForFinished(5000);
        bus.kill();
        bus.waitForFinished(2000);
        service.kill();
        service.waitForFinished(5000);
    };
    if (!spin([&] { readChild(); return ready || child.state() == QProcess::NotRunning; }, 60000) || !ready) {
        endAll();
        return fail("the messenger did not sign in");
    }

    // Bob opens a room with alice and says hello: her chat window opens.
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("photo.jpg"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(100000, 'x')) < 0)
            return fail("no file to offer");
    }
    int status = 0;
    {
        Bob bob(endpoints, environment);
        if (!bob.waitFor(parley::notifications::kLoginCompleted))
            status = fail("bob did not sign in");
        QString room;
        if (status == 0) {
            bob.command(QStringLiteral("chat alice@parley.test"));
            const auto created = bob.waitFor(parley::notifications::kChatSessionCreated);
            room = created ? created->value(QStringLiteral("sessionKey")).toString() : QString();
            if (room.isEmpty() || !bob.waitFor(parley::notifications::kChatSessionUserJoin))
                status = fail("no room with alice");
        }
        if (status == 0)
            bob.command(QStringLiteral("say %1 hello").arg(room));

        const int total = warmup + pairs;
        int offered = 0;
        while (status == 0 && offered < total) {
            // Bob keeps at most two samples' worth of pairs ahead of the messenger.
            if (!spin([&] {
                    readChild();
                    const int seen = samples.isEmpty() ? 0 : samples.last().pairs;
                    return offered - seen < 2 * sampleEvery;
                }, 60000)) {
                status = fail("the messenger fell behind");
                break;
            }
            const int n = std::min(batch, total - offered);
            for (int i = 0; i < n; ++i)
                bob.command(QStringLiteral("file-offer %1 alice@parley.test \"%2\"").arg(room, file));
            QStringList cookies;
            spin([&] {
                for (const QVariantMap &sent : bob.take(parley::notifications::kFileUploadRequestSent))
                    for (const QVariant &cookie : sent.value(QStringLiteral("fileCookies")).toList())
                        cookies << cookie.toString();
                return cookies.size() >= n;
            }, 20000);
            if (cookies.size() < n) {
                status = fail("bob's offers did not go out");
                break;
            }
            for (const QString &cookie : std::as_const(cookies))
                bob.command(QStringLiteral("file-cancel %1").arg(cookie));
            int cancelled = 0;
            if (!spin([&] { return (cancelled += int(bob.take(parley::notifications::kFileUploadCancelled).size())) >= n; },
                      20000)) {
                status = fail("bob's cancellations did not go out");
                break;
            }
            offered += n;
        }
        if (status == 0 && !spin([&] {
                readChild();
                return !samples.isEmpty() && samples.last().pairs >= total;
            }, 60000))
            status = fail("the messenger did not see every cancellation");
    }
    endAll();
    if (status != 0)
        return status;

    const auto at = [&](int n) -> const Sample * {
        for (const Sample &s : samples)
            if (s.pairs == n)
                return &s;
        return nullptr;
    };
    const Sample *start = at(warmup == 0 ? sampleEvery : warmup);
    const Sample *end = at(warmup + pairs);
    const Sample *middle = at(warmup + pairs / 2 / sampleEvery * sampleEvery);
    if (!start || !end || !middle || end == start)
        return fail("samples missing");
    const auto perPair = [](const Sample *a, const Sample *b) {
        return double(b->rssKiB - a->rssKiB) * 1024.0 / double(b->pairs - a->pairs);
    };
    QJsonArray rss;
    for (const Sample &s : std::as_const(samples))
        rss.append(QJsonArray{s.pairs, s.rssKiB});
    print({{"benchmark", "offer_churn_messenger_memory"},
           {"platform", environment.value(QStringLiteral("QT_QPA_PLATFORM"))},
           {"warmup_pairs", warmup},
           {"measured_pairs", end->pairs - start->pairs},
           {"bytes_per_pair", perPair(start, end)},
           {"bytes_per_pair_first_half", middle == start ? 0.0 : perPair(start, middle)},
           {"bytes_per_pair_second_half", middle == end ? 0.0 : perPair(middle, end)},
           {"rss_after_warmup_MB", double(start->rssKiB) / 1024.0},
           {"rss_at_end_MB", double(end->rssKiB) / 1024.0},
           {"desktop_notify_calls", notices.notifies},
           {"at_end", end->line},
           {"rss_KiB_by_pairs", rss}});
    return 0;
}

#include "bench_offer_churn.moc"
