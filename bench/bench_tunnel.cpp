// Bursts through the HTTP tunnel: a signed-in account session sends a burst
// of lines through the local service's tunnel server, serving a ticket's
// exchanges in parallel or one at a time (--tunnel-serial).
//
// - 200 WGET (as the memo windows fetch 200 memos) and 500 MLST (as 500 new
//   counts of logins ask for the list): each answered; measured to the line
//   idle with every answer in.
// - 200 memos (CMSG) to a buddy signed in straight (parley-headless): the
//   server answers none of them, so the tunnel server holds each exchange
//   that carries only memos for its whole hold; measured to the last memo at
//   the buddy, whose memos must come in the order sent.
// - 200 status changes (ONST), each answered; measured to the line idle with
//   every answer in.
//
// The memos and statuses go with tunnel.batch at its default and at 0 (one
// line a POST), straight to the tunnel server (the service's tunnel server
// takes the proxy form of the request itself) and through a forward proxy
// that serves each connection on a thread of its own. The client is in this
// process; the service and the buddy run as processes of their own.

#include "BenchLocalService.h"
#include "BenchRun.h"
#include "BenchSupport.h"

#include "HTTPInterface/PLWebWorkers.h"
#include "Log.h"
#include "Note/PLNote.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Sessions/PLDPSession.h"
#include "Sessions/PLEncrypUtil.h"
#include "Sessions/PLParleySession.h"
#include "ThreadedHttpProxy.h"
#include "Utils/PLEndpoints.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace parley;

namespace {

// Unanswered memos one exchange each (tunnel.batch 0) take one hold of the
// tunnel server apiece: 200 of them 300 s.
constexpr int kSpinTimeoutMs = 900000;
const QString kBuddy = QStringLiteral("b0000@parley.test");

// The service process, in either tunnel mode; its dispatch and tunnel ports.
class TunnelService
{
public:
    TunnelService(const bench::TestCertificates &certificates, bool serial)
    {
        const QString data = certificates.dir.filePath(QStringLiteral("tunnel-data.json"));
        QFile file(data);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::dataFile(2, 1)) < 0)
            return;
        file.close();
        QStringList arguments{"--data", data, "--cert-chain", certificates.chain, "--key", certificates.key};
        if (serial)
            arguments << QStringLiteral("--tunnel-serial");
        mProcess.start(QStringLiteral(LOCALSERVICE_PROGRAM), arguments);
        // Four lines name the ports; the last names the tunnel's.
        for (int lines = 0; lines < 4 && (mProcess.canReadLine() || mProcess.waitForReadyRead(60000));) {
            while (mProcess.canReadLine() && lines < 4) {
                ++lines;
                for (const QByteArray &word : mProcess.readLine().trimmed().split(' ')) {
                    if (word.startsWith("dispatch="))
                        mDispatch = word.mid(9).toUShort();
                    if (word.startsWith("tunnel="))
                        mTunnel = word.mid(7).toUShort();
                }
            }
        }
    }
    ~TunnelService()
    {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
    bool isRunning() const { return mDispatch && mTunnel; }
    quint16 dispatchPort() const { return mDispatch; }
    quint16 tunnelPort() const { return mTunnel; }

private:
    QProcess mProcess;
    quint16 mDispatch = 0;
    quint16 mTunnel = 0;
};

// The buddy the memos go to: parley-headless signed in straight, in a home
// of its own; the texts of the memos it got, in order.
class MemoBuddy
{
public:
    explicit MemoBuddy(quint16 dispatchPort)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PARLEY_PASSWORD"), kBuddy + QStringLiteral("-pw"));
        environment.insert(QStringLiteral("HOME"), mHome.path());
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(folder), mHome.filePath(QLatin1String(folder)));
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::SeparateChannels);
        mProcess.setStandardErrorFile(QProcess::nullDevice());
        mProcess.start(QStringLiteral(HEADLESS_PROGRAM),
                       {"--user", kBuddy, "--server", QStringLiteral("127.0.0.1:%1").arg(dispatchPort)});
    }
    ~MemoBuddy()
    {
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(10000))
            mProcess.kill();
    }
    // Reads what it printed; true once it signed in.
    bool signedIn()
    {
        read();
        return mSignedIn;
    }
    const QStringList &memos()
    {
        read();
        return mMemos;
    }

private:
    void read()
    {
        for (const QJsonObject &line : bench::takeJsonLines(mProcess, mBuffer)) {
            const QString name = line.value(QStringLiteral("name")).toString();
            if (name == QLatin1String(notifications::kLoginCompleted))
                mSignedIn = true;
            else if (name == QLatin1String(notifications::kMessageReceived))
                mMemos << line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString();
        }
    }

    QTemporaryDir mHome;
    QProcess mProcess;
    QByteArray mBuffer;
    bool mSignedIn = false;
    QStringList mMemos;
};

enum Burst { MemoFetches = 0, SessionLists = 1, Memos = 2, Statuses = 3 };
enum Route { Straight = 0, ThroughAProxy = 1 };

// Arg 0: 0 parallel, 1 serial; arg 1: the burst; arg 2: tunnel.batch (0
// the default, 1 zero); arg 3: the route.
void BM_TunnelBurst(benchmark::State &state)
{
    const bool serial = state.range(0) != 0;
    const Burst burst = Burst(state.range(1));
    const bool batchZero = state.range(2) != 0;
    const Route route = Route(state.range(3));
    const int lines = burst == SessionLists ? bench::sized(500, 50)
                      : burst == Memos && batchZero ? bench::sized(200, 5)
                                                     : bench::sized(200, 20);
    setLogSink([](const QString &) {});
    bench::TestCertificates certificates;
    if (!certificates.ok) {
        state.SkipWithError("the openssl tool made no certificates");
        return;
    }
    PLEncrypUtil::install();
    TunnelService service(certificates, serial);
    if (!service.isRunning()) {
        state.SkipWithError("the local service did not start");
        return;
    }
    test::ThreadedHttpProxy proxy;
    if (route == ThroughAProxy && !proxy.start()) {
        state.SkipWithError("the proxy did not start");
        return;
    }
    std::unique_ptr<MemoBuddy> buddy;
    if (burst == Memos) {
        buddy = std::make_unique<MemoBuddy>(service.dispatchPort());
        if (!bench::spin([&] { return buddy->signedIn(); }, 60000)) {
            state.SkipWithError("the buddy did not sign in");
            return;
        }
    }
    PLEndpoints endpoints;
    endpoints.dispatchHost = QStringLiteral("127.0.0.1");
    endpoints.dispatchPort = service.dispatchPort();
    endpoints.tunnelHost = QStringLiteral("127.0.0.1");
    endpoints.tunnelPort = service.tunnelPort();
    if (batchZero)
        endpoints.tunnelBatch = 0;
    PLEndpoints::setCurrent(endpoints);
    PLWebWorkers workers;
    int completed = 0;
    int lists = 0;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto loginToken = center.addObserver(QString::fromLatin1(notifications::kLoginCompleted), nullptr,
                                               [&](const Notification &) { ++completed; });
    const auto listToken = center.addObserver(QString::fromLatin1(notifications::kSessionList), nullptr,
                                              [&](const Notification &n) {
                                                  // An empty list comes without details, then as an empty body.
                                                  if (n.userInfo.isEmpty())
                                                      ++lists;
                                              });
    auto session = std::make_unique<PLParleySession>();
    session->setProxyMode(1, QStringLiteral("127.0.0.1"), route == ThroughAProxy ? proxy.port() : service.tunnelPort(),
                          {}, {});
    session->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    if (!bench::spin([&] { return completed > 0; }, 300000)) {
        state.SkipWithError("no sign-in through the tunnel");
        return;
    }
    PLDPSession *line = session->mDPSession();
    double seconds = 0;
    double idleSeconds = 0;
    qsizetype posts = 0;
    for (auto _ : state) {
        // From an idle line (what the sign-in left has been answered): the
        // burst's first line goes alone, the rest wait for its exchange.
        if (!bench::spin([&] { return !line->isHTTPProxyPacketProcess(); }, 60000)) {
            state.SkipWithError("the line did not come to rest after the sign-in");
            break;
        }
        const qsizetype postsBefore = proxy.requests().size();
        const int listsBefore = lists;
        const qsizetype memosBefore = buddy ? buddy->memos().size() : 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; ++i) {
            if (burst == MemoFetches) {
                session->getMemo(QString(), QStringLiteral("cookie-%1").arg(i));
            } else if (burst == SessionLists) {
                session->requestSessionList(QStringLiteral("alice@parley.test"));
            } else if (burst == Memos) {
                PLNote note;
                note.setTargetIDs({kBuddy});
                note.setMessage(QStringLiteral("memo %1").arg(i));
                session->sendNote(&note);
            } else {
                session->setMyStatus(2 + i % 2);
            }
        }
        // The memos: when the last came to the buddy, and when the line was
        // idle again (the last exchange held for the tunnel server's hold).
        std::chrono::steady_clock::time_point atBuddy, idle;
        const auto lost = [&] { return session->mDPSession() != line || line->isTunnelLost(); };
        const auto done = [&] {
            if (lost())
                return true;
            const bool lineIdle = !line->isHTTPProxyPacketProcess();
            switch (burst) {
            case MemoFetches: return lineIdle;
            case SessionLists: return lineIdle && lists - listsBefore >= lines;
            case Memos:
                if (atBuddy == std::chrono::steady_clock::time_point() && buddy->memos().size() - memosBefore >= lines)
                    atBuddy = std::chrono::steady_clock::now();
                if (lineIdle && idle == std::chrono::steady_clock::time_point())
                    idle = std::chrono::steady_clock::now();
                return atBuddy != std::chrono::steady_clock::time_point() && lineIdle;
            case Statuses: return lineIdle && !line->pendingRequests().hasWord(QStringLiteral("ONST"));
            }
            return true;
        };
        if (!bench::spin(done, kSpinTimeoutMs) || lost()) {
            state.SkipWithError("the line was lost in the burst, or the burst did not end");
            break;
        }
        const auto end = burst == Memos ? atBuddy : std::chrono::steady_clock::now();
        posts += proxy.requests().size() - postsBefore;
        seconds += std::chrono::duration<double>(end - start).count();
        if (burst == Memos)
            idleSeconds += std::chrono::duration<double>(idle - start).count();
        if (burst == Memos) {
            const QStringList got = buddy->memos().mid(memosBefore);
            for (int i = 0; i < lines; ++i) {
                if (got.value(i) != QStringLiteral("memo %1").arg(i)) {
                    state.SkipWithError("the memos came out of the order sent");
                    break;
                }
            }
        }
    }
    const double runs = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["burst_ms"] = seconds * 1000 / runs;
    if (burst == Memos)
        state.counters["idle_ms"] = idleSeconds * 1000 / runs;
    state.counters["lines"] = lines;
    // Through the proxy: the POSTs the burst took (polls included).
    if (route == ThroughAProxy)
        state.counters["posts"] = double(posts) / runs;
    center.removeObserver(loginToken);
    center.removeObserver(listToken);
    session.reset();
    PLEndpoints::setCurrent(PLEndpoints());
}

BENCHMARK(BM_TunnelBurst)
    ->ArgsProduct({{0, 1}, {MemoFetches, SessionLists}, {0}, {Straight}})
    ->ArgsProduct({{0, 1}, {Memos, Statuses}, {0, 1}, {Straight, ThroughAProxy}})
    ->ArgNames({"serial", "burst", "batch0", "proxy"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return parley::bench::runBenchmarks(argc, argv);
}
