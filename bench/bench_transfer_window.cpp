// Ten thousand file offers into the transfer window (offscreen), each its own
// notification followed by a pass of the event loop, as offers come from the
// network: the cost per offer of the first thousand against the last
// thousand, and the resident memory the rows add. The goals: the last
// thousand cost no more than twice the first (the cost per offer stays
// constant), and each pass of the loop stays short enough to paint.

#include "BenchSmoke.h"
#include "BenchSupport.h"
#include "TransferRecords.h"

#include "Transfer/TransferChatLines.h"
#include "Transfer/TransferController.h"

#include "NotificationCenter.h"
#include "NotificationNames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

using parley::bench::cpuSeconds;

// The first and the last so many offers are compared.
const int kWindow = parley::bench::sized(1000, 50);

// BENCH_TRANSFER_OFFERS sets another count (at least two windows' worth).
int offerCount()
{
    const int asked = qEnvironmentVariableIntValue("BENCH_TRANSFER_OFFERS");
    return asked >= 2 * kWindow ? asked : parley::bench::sized(10000, 200);
}

class NoLines : public parley::TransferChatLines
{
public:
    void addFileInfoMessage(const QString &, const QString &, int, const QString &) override {}
    void addFileMessage(const QString &, const QString &, int) override {}
    void addFileInfo(const QString &, const QString &, int) override {}
};

void BM_TransferWindow10000Offers(benchmark::State &state)
{
    const int kOffers = offerCount();
    for (auto _ : state) {
        parley::NotificationCenter center;
        parley::TransferRecords files;
        NoLines lines;
        parley::TransferController window(files, &lines, center);
        window.resize(440, 380);
        window.show();
        QCoreApplication::processEvents();
        const long before = parley::bench::residentKiB();
        double firstWall = 0, lastWall = 0, firstCpu = 0, lastCpu = 0;
        double longestPassMs = 0;
        QElapsedTimer wall;
        double cpu = 0;
        for (int n = 0; n < kOffers; ++n) {
            if (n == 0 || n == kOffers - kWindow) {
                wall.start();
                cpu = cpuSeconds();
            }
            QElapsedTimer pass;
            pass.start();
            const QString cookie = QStringLiteral("b%1:%2:100").arg(n % 50).arg(n);
            files.addRecord(cookie, QStringLiteral("photo-%1.jpg").arg(n), 100000 + n, true,
                            QStringLiteral("b%1@parley.test").arg(n % 50), QStringLiteral("room-%1").arg(n % 50));
            center.post(QLatin1String(parley::notifications::kFileDownloadRequestReceived), &files,
                        {{QLatin1String(parley::notifications::kKeyFileCookies), QVariantList{cookie}}});
            QCoreApplication::processEvents();
            longestPassMs = std::max(longestPassMs, double(pass.nsecsElapsed()) / 1e6);
            if (n == kWindow - 1) {
                firstWall = double(wall.nsecsElapsed()) / 1e3 / kWindow;
                firstCpu = (cpuSeconds() - cpu) * 1e6 / kWindow;
            } else if (n == kOffers - 1) {
                lastWall = double(wall.nsecsElapsed()) / 1e3 / kWindow;
                lastCpu = (cpuSeconds() - cpu) * 1e6 / kWindow;
            }
        }
        state.counters["first1000_us_per_offer"] = firstWall;
        state.counters["last1000_us_per_offer"] = lastWall;
        state.counters["first1000_cpu_us_per_offer"] = firstCpu;
        state.counters["last1000_cpu_us_per_offer"] = lastCpu;
        state.counters["ratio_cpu_last_to_first"] = lastCpu / firstCpu;
        state.counters["longest_pass_ms"] = longestPassMs;
        state.counters["offers"] = kOffers;
        state.counters["resident_MB_added"] = double(parley::bench::residentKiB() - before) / 1024.0;
        if (window.receiveRows().size() != kOffers)
            state.SkipWithError("the window lost offers");
    }
}
BENCHMARK(BM_TransferWindow10000Offers)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
