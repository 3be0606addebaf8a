// Bursts through the HTTP tunnel: a signed-in account session sends a burst
// of lines that each get an answer (200 WGET, as the memo windows fetch 200
// memos; 500 MLST, as 500 new counts of logins ask for the list), through
// the local service's tunnel server serving a ticket's exchanges in parallel
// and one at a time (--tunnel-serial). Measured: the time from the burst's
// first line to the line idle again with every answer in. The client is in
// this process; the service runs as its own process and is the "proxy" too
// (the tunnel server takes the proxy form of the request itself).

#include "BenchLocalService.h"
#include "BenchRun.h"
#include "BenchSupport.h"

#include "HTTPInterface/PLWebWorkers.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Sessions/PLDPSession.h"
#include "Sessions/PLEncrypUtil.h"
#include "Sessions/PLParleySession.h"
#include "Utils/PLEndpoints.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <memory>

using namespace parley;

namespace {

constexpr int kSpinTimeoutMs = 300000;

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

enum Burst { Memos = 0, SessionLists = 1 };

// Arg 0: 0 parallel, 1 serial; arg 1: the burst.
void BM_TunnelBurst(benchmark::State &state)
{
    const bool serial = state.range(0) != 0;
    const Burst burst = Burst(state.range(1));
    const int lines = burst == Memos ? bench::sized(200, 20) : bench::sized(500, 50);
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
    PLEndpoints endpoints;
    endpoints.dispatchHost = QStringLiteral("127.0.0.1");
    endpoints.dispatchPort = service.dispatchPort();
    endpoints.tunnelHost = QStringLiteral("127.0.0.1");
    endpoints.tunnelPort = service.tunnelPort();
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
    session->setProxyMode(1, QStringLiteral("127.0.0.1"), service.tunnelPort(), {}, {});
    session->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    if (!bench::spin([&] { return completed > 0; }, kSpinTimeoutMs)) {
        state.SkipWithError("no sign-in through the tunnel");
        return;
    }
    PLDPSession *line = session->mDPSession();
    double seconds = 0;
    for (auto _ : state) {
        const int listsBefore = lists;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; ++i) {
            if (burst == Memos)
                session->getMemo(QString(), QStringLiteral("cookie-%1").arg(i));
            else
                session->requestSessionList(QStringLiteral("alice@parley.test"));
        }
        const auto done = [&] {
            if (session->mDPSession() != line || line->isTunnelLost())
                return true;
            return !line->isHTTPProxyPacketProcess() && (burst == Memos || lists - listsBefore >= lines);
        };
        if (!bench::spin(done, kSpinTimeoutMs) || session->mDPSession() != line || line->isTunnelLost()) {
            state.SkipWithError("the line was lost in the burst");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["burst_ms"] = seconds * 1000 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["lines"] = lines;
    center.removeObserver(loginToken);
    center.removeObserver(listToken);
    session.reset();
    PLEndpoints::setCurrent(PLEndpoints());
}

BENCHMARK(BM_TunnelBurst)
    ->ArgsProduct({{0, 1}, {Memos, SessionLists}})
    ->ArgNames({"serial", "burst"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return parley::bench::runBenchmarks(argc, argv);
}
