// Sign-in of an account with 5,000 buddies in 100 groups against the local
// service running as a separate process. Each iteration is a fresh client
// process (this program with --sign-in-once), so that its peak memory is its
// own: it reports the wall time from connect to "ParleyLoginCompleted", its
// CPU time over that span, and its peak RSS. The benchmark reports the wall
// time, the client CPU per buddy and (peak RSS with 5,000 buddies minus peak
// RSS with none) per buddy: the median over the iterations, and the least.
// The CPU time of one sign-in moves by a third and more on a shared machine
// with the same work (another tenant, the clock): the median is the figure,
// the least shows the work with the least disturbance. The client trusts the
// test root alone; "..._system_roots" is the same with the distribution's
// bundle of roots before it, as a user's first sign-in reads it.
// "empty_list_client_cpu_ms" is the median CPU of a sign-in with no buddies:
// the part of the figure that does not grow with the list.

#include "BenchLocalService.h"
#include "BenchRun.h"
#include "BenchThreadWarnings.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Sessions/PLEncrypUtil.h"
#include "Sessions/PLParleySession.h"
#include "Utils/PLEndpoints.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int kBuddies = parley::bench::sized(5000, 200);
const int kGroups = parley::bench::sized(100, 10);

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The child: one sign-in; prints "wall_ms cpu_s peak_kib buddies".
int signInOnce(int argc, char **argv, quint16 dispatchPort)
{
    QCoreApplication app(argc, argv);
    parley::setLogSink([](const QString &) {});
    parley::PLEndpoints endpoints;
    endpoints.dispatchHost = QStringLiteral("127.0.0.1");
    endpoints.dispatchPort = dispatchPort;
    parley::PLEndpoints::setCurrent(endpoints);
    parley::PLEncrypUtil::install();
    parley::PLParleySession session;
    QElapsedTimer wall;
    double cpuStart = 0;
    bool done = false;
    parley::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ParleyLoginCompleted"), nullptr, [&](const parley::Notification &) {
            done = true;
            // The times first: the order in which a call's arguments are
            // evaluated is unspecified, and reading the peak RSS (a file of
            // /proc) is no part of the sign-in.
            const long long wallMs = wall.elapsed();
            const double cpuS = cpuSeconds() - cpuStart;
            std::printf("%lld %.6f %ld %lld\n", wallMs, cpuS, parley::bench::peakRSSKiB(),
                        static_cast<long long>(parley::PLBuddyManager::sharedManager().mBuddyDict().size()));
            std::fflush(stdout);
            app.quit();
        });
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    wall.start();
    cpuStart = cpuSeconds();
    session.loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    app.exec();
    return done ? 0 : 1;
}

struct Measurement {
    double wallMs = 0, cpuS = 0;
    long peakKiB = 0;
    int buddies = 0;
};

// One client process signed in to the service: its "wall_ms cpu_s peak_kib buddies".
std::optional<Measurement> signIn(const parley::bench::ServiceProcess &service, const QString &program,
                                  const QString &rootsFile = {})
{
    const auto out = service.runClient(program, {"--sign-in-once", QString::number(service.port())}, rootsFile);
    if (!out)
        return std::nullopt;
    const QList<QByteArray> values = out->trimmed().split(' ');
    if (values.size() != 4)
        return std::nullopt;
    return Measurement{values[0].toDouble(), values[1].toDouble(), values[2].toLong(), values[3].toInt()};
}

QString gProgram;

void BM_SignInWith5000Buddies(benchmark::State &state)
{
    parley::bench::TestCertificates fixture;
    if (!fixture.ok)
        return state.SkipWithError("the openssl tool made no certificates");
    parley::bench::ServiceProcess empty(fixture, 0, kGroups);
    parley::bench::ServiceProcess full(fixture, kBuddies, kGroups);
    if (!empty.port() || !full.port())
        return state.SkipWithError("the local service did not start");
    const auto baseline = signIn(empty, gProgram);
    if (!baseline)
        return state.SkipWithError("the sign-in with no buddies failed");
    // What a sign-in costs whatever the list holds (key exchange, certificate
    // check, settings written), so that the per-buddy share can be told apart.
    std::vector<double> emptyCpuMs{baseline->cpuS * 1e3};
    for (int i = 0; i < parley::bench::sized(4, 0); ++i) {
        const auto m = signIn(empty, gProgram);
        if (!m)
            return state.SkipWithError("the sign-in with no buddies failed");
        emptyCpuMs.push_back(m->cpuS * 1e3);
    }
    std::vector<double> cpuPerBuddy, kibPerBuddy, wallMs;
    for (auto _ : state) {
        const auto m = signIn(full, gProgram);
        if (!m)
            return state.SkipWithError("the sign-in with 5,000 buddies failed");
        if (m->buddies != kBuddies)
            return state.SkipWithError("the sign-in lost buddies");
        state.SetIterationTime(m->wallMs / 1000.0);
        cpuPerBuddy.push_back(m->cpuS * 1e6 / kBuddies);
        kibPerBuddy.push_back(double(m->peakKiB - baseline->peakKiB) / kBuddies);
        wallMs.push_back(m->wallMs);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    // The distribution's roots, then the test root.
    std::vector<double> cpuWithSystemRoots;
    QFile system(QStringLiteral("/etc/ssl/certs/ca-certificates.crt")), test(qEnvironmentVariable("SSL_CERT_FILE"));
    QFile bundle(fixture.dir.filePath(QStringLiteral("system-and-test-roots.pem")));
    if (system.open(QIODevice::ReadOnly) && test.open(QIODevice::ReadOnly) && bundle.open(QIODevice::WriteOnly)
        && bundle.write(system.readAll() + test.readAll()) > 0) {
        bundle.close();
        for (size_t i = 0; i < cpuPerBuddy.size(); ++i) {
            const auto m = signIn(full, gProgram, bundle.fileName());
            if (!m)
                return state.SkipWithError("the sign-in with the distribution's roots failed");
            cpuWithSystemRoots.push_back(m->cpuS * 1e6 / kBuddies);
        }
        state.counters["client_cpu_us_per_buddy_system_roots"] = median(cpuWithSystemRoots);
    }
    state.counters["client_cpu_us_per_buddy"] = median(cpuPerBuddy);
    state.counters["client_cpu_us_per_buddy_least"] = *std::min_element(cpuPerBuddy.begin(), cpuPerBuddy.end());
    state.counters["client_KiB_per_buddy"] = median(kibPerBuddy);
    state.counters["wall_ms_median"] = median(wallMs);
    state.counters["empty_list_wall_ms"] = baseline->wallMs;
    state.counters["empty_list_client_cpu_ms"] = median(emptyCpuMs);
}
BENCHMARK(BM_SignInWith5000Buddies)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(parley::bench::iterated<11>);

} // namespace

int main(int argc, char **argv)
{
    parley::bench::failOnQtThreadWarnings();
    if (argc == 3 && std::strcmp(argv[1], "--sign-in-once") == 0)
        return signInOnce(argc, argv, quint16(std::atoi(argv[2])));
    QCoreApplication app(argc, argv);
    gProgram = QCoreApplication::applicationFilePath();
    return parley::bench::runBenchmarks(argc, argv);
}
