// A 256 MiB file between two clients over loopback, directly and through the
// local service's relay, each beside a baseline: the same file read, sent
// over one loopback TCP connection in 8,191-byte writes by one thread and
// written to the destination file by another.
//
// In real use the two clients are separate processes and the relay is another
// machine, so each gets its own thread and event loop here, as each has in
// its own process: the downloading client the main thread (its download
// writes to the disk from a thread of its own, as in the client), the
// uploading client and the relay a thread each. A client's sessions are
// made, used and destroyed on its thread, where their lines are handled. The
// main loop sleeps while nothing happens, as a client's does, so that the CPU
// time is the transfer's own.
//
// The machine may be shared with other work, whose load comes and goes in
// seconds. So each iteration is a round of one baseline copy and one transfer
// back to back (the baseline first in even rounds, second in odd ones), and a
// ratio is taken within each round, between runs that saw the same load; the
// figures are the medians over the rounds.
//
// Counters: the transfer's median wall time (median_ms; the reported time is
// the mean) and process CPU time (cpu_ms: every thread, the relay's too), the
// baseline's (baseline_ms, baseline_cpu_ms); "ratio": the median over the
// rounds of baseline time / transfer time (the throughput ratio), with the
// rounds' first and third quartiles (ratio_q1, ratio_q3) and lowest
// (ratio_min) for the spread; "cpu_ratio": the same for baseline CPU /
// transfer CPU (cpu_ratio_q1, cpu_ratio_q3), steadier on a busy machine.

#include "FileRelayServer.h"
#include "LoopbackTcp.h"
#include "NotificationNames.h"
#include "TransferClient.h"

#include "BenchRun.h"
#include "BenchThreadWarnings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

namespace {

constexpr int kSpinTimeoutMs = 300000;

const qint64 kFileSize = parley::bench::sized<qint64>(256LL * 1024 * 1024, 1024 * 1024);
constexpr int kChunk = 8191;

// Turns the main loop until `done` holds, sleeping while no event comes (a
// client's loop does not spin). What makes `done` hold on another thread
// wakes the loop with an event of its own; the timer only bounds the wait.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(200);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs `fn` on `context`'s thread (the uploader's or the relay's); the main
// loop keeps turning meanwhile, so that a call made back to it is never stuck.
void runOn(QObject *context, const std::function<void()> &fn)
{
    if (context->thread() == QThread::currentThread()) {
        fn();
        return;
    }
    std::atomic<bool> done{false};
    QMetaObject::invokeMethod(context, [&] {
        fn();
        done = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    waitFor([&] { return done.load(); }, kSpinTimeoutMs);
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The value at `fraction` of the way through the sorted values (nearest rank).
double quantile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::size_t(fraction * double(values.size() - 1) + 0.5)];
}

double median(const std::vector<double> &values) { return quantile(values, 0.5); }

// Wall and CPU seconds of one timed stretch.
struct Timing
{
    double wall = 0;
    double cpu = 0;
};

class Stopwatch
{
public:
    Stopwatch() : mCpuStart(processCpuSeconds()) { mClock.start(); }
    Timing stop() const { return {double(mClock.nsecsElapsed()) / 1e9, processCpuSeconds() - mCpuStart}; }

private:
    QElapsedTimer mClock;
    double mCpuStart;
};

// A client made, used and destroyed on a thread of its own.
class ClientThread
{
public:
    explicit ClientThread(const QString &userID)
    {
        mThread.setObjectName(QStringLiteral("uploader"));
        mThread.start();
        mAnchor.moveToThread(&mThread);
        run([&] { client = std::make_unique<TransferClient>(userID); });
    }
    ~ClientThread()
    {
        run([&] { client.reset(); });
        mThread.quit();
        mThread.wait();
    }
    void run(const std::function<void()> &fn) { runOn(&mAnchor, fn); }

    std::unique_ptr<TransferClient> client;

private:
    QThread mThread;
    QObject mAnchor;
};

const QString &sourceFile()
{
    static QTemporaryDir dir;
    static const QString path = makeFile(dir.path(), QStringLiteral("source.bin"), kFileSize);
    return path;
}

// The plain copy: file -> one loopback TCP connection in kChunk writes ->
// file, one thread each side. The last copy is removed first, outside the
// timing, as the clients' files are: truncating 256 MiB is not part of a copy.
Timing baselineCopy(const QString &source, const QString &copy)
{
    QFile::remove(copy);
    const Stopwatch watch;
    sockaddr_in address;
    const int listener = listenOnLoopback(address);
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        char buffer[kChunk];
        qint64 n;
        while ((n = file.read(buffer, kChunk)) > 0) {
            for (qint64 sent = 0; sent < n;) {
                const ssize_t w = ::send(fd, buffer + sent, size_t(n - sent), 0);
                if (w <= 0)
                    break;
                sent += w;
            }
        }
        ::close(fd);
    });
    const int peer = ::accept(listener, nullptr, nullptr);
    QFile destination(copy);
    destination.open(QIODevice::WriteOnly | QIODevice::Truncate);
    char buffer[64 * 1024];
    ssize_t n;
    while ((n = ::recv(peer, buffer, sizeof buffer, 0)) > 0)
        destination.write(buffer, n);
    destination.close();
    sender.join();
    ::close(peer);
    ::close(listener);
    return watch.stop();
}

// One transfer of the source file from a client on its own thread to one on
// this thread; only the transfer itself, from the acceptance to the end, is
// timed. Empty when it did not complete whole.
std::optional<Timing> clientTransfer(const QString &source, localservice::FileRelayServer *relay, bool relayed)
{
    ClientThread uploader(QStringLiteral("alice@parley.test"));
    TransferClient &alice = *uploader.client;
    TransferClient bob(QStringLiteral("bob@parley.test"));
    uploader.run([&] { alice.linkTo(bob, relay); });
    bob.linkTo(alice, relay);
    if (relayed) {
        uploader.run([&] { alice.advertiseRefusedPort(); });
        bob.advertiseRefusedPort();
        bob.files->setTickInterval(1);
        bob.files->setRelayDelayTicks(1);
    }
    // Only the end matters here: no record of every chunk's notice.
    bool ended = false;
    bool failed = false;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto endToken = center.addObserver(QLatin1String(nn::kFileDownloadEndReceived), bob.files.get(),
                                             [&](const Notification &) { ended = true; });
    const auto failToken = center.addObserver(QLatin1String(nn::kFileDownloadFailed), bob.files.get(),
                                              [&](const Notification &) { failed = true; });
    uploader.run([&] { alice.files->uploadFiles({source}, bob.userID, QStringLiteral("room")); });
    waitFor([&] { return !bob.files->fileCookies().isEmpty(); }, kSpinTimeoutMs);
    const QString cookie = bob.files->fileCookies().value(0);
    const Stopwatch watch;
    bob.files->acceptDownloadFor(cookie);
    const bool finished = waitFor([&] { return ended || failed; }, kSpinTimeoutMs);
    const Timing timing = watch.stop();
    center.removeObserver(endToken);
    center.removeObserver(failToken);
    const QString received = QDir(bob.files->downloadPath()).filePath(QStringLiteral("source.bin"));
    if (!finished || failed || QFileInfo(received).size() != kFileSize)
        return std::nullopt;
    return timing;
}


void transfer(benchmark::State &state, bool relayed)
{
    const QString source = sourceFile();
    QTemporaryDir out;
    const QString copy = QDir(out.path()).filePath(QStringLiteral("copy.bin"));
    QThread relayThread;
    relayThread.setObjectName(QStringLiteral("relay"));
    relayThread.start();
    auto *relay = new localservice::FileRelayServer;
    relay->moveToThread(&relayThread);
    runOn(relay, [relay] { relay->listen(0, nullptr); });
    std::vector<Timing> baselines;
    std::vector<Timing> transfers;
    for (auto _ : state) {
        const bool baselineFirst = transfers.size() % 2 == 0;
        if (baselineFirst)
            baselines.push_back(baselineCopy(source, copy));
        const std::optional<Timing> timing = clientTransfer(source, relay, relayed);
        if (!timing) {
            state.SkipWithError("the transfer did not complete");
            break;
        }
        transfers.push_back(*timing);
        if (!baselineFirst)
            baselines.push_back(baselineCopy(source, copy));
        state.SetIterationTime(timing->wall);
    }
    relay->deleteLater();
    relayThread.quit();
    relayThread.wait();
    if (transfers.empty() || baselines.size() != transfers.size())
        return;
    std::vector<double> wall, cpu, baselineWall, baselineCpu, ratios, cpuRatios;
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        wall.push_back(transfers[i].wall);
        cpu.push_back(transfers[i].cpu);
        baselineWall.push_back(baselines[i].wall);
        baselineCpu.push_back(baselines[i].cpu);
        ratios.push_back(baselines[i].wall / transfers[i].wall);
        cpuRatios.push_back(baselines[i].cpu / std::max(transfers[i].cpu, 1e-9));
    }
    state.SetBytesProcessed(std::int64_t(transfers.size()) * kFileSize);
    state.counters["median_ms"] = median(wall) * 1e3;
    state.counters["cpu_ms"] = median(cpu) * 1e3;
    state.counters["baseline_ms"] = median(baselineWall) * 1e3;
    state.counters["baseline_cpu_ms"] = median(baselineCpu) * 1e3;
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_q1"] = quantile(ratios, 0.25);
    state.counters["ratio_q3"] = quantile(ratios, 0.75);
    state.counters["ratio_min"] = quantile(ratios, 0);
    state.counters["cpu_ratio"] = median(cpuRatios);
    state.counters["cpu_ratio_q1"] = quantile(cpuRatios, 0.25);
    state.counters["cpu_ratio_q3"] = quantile(cpuRatios, 0.75);
}

void BM_Direct(benchmark::State &state) { transfer(state, false); }
BENCHMARK(BM_Direct)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(parley::bench::iterated<15>);

void BM_Relayed(benchmark::State &state) { transfer(state, true); }
BENCHMARK(BM_Relayed)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(parley::bench::iterated<15>);

} // namespace

int main(int argc, char **argv)
{
    parley::bench::failOnQtThreadWarnings();
    QCoreApplication app(argc, argv);
    return parley::bench::runBenchmarks(argc, argv);
}
