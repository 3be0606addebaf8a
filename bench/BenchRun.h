#pragma once

// How a Google Benchmark program runs: measured at full size (scripts/bench)
// or once at a small size (BenchSmoke.h). Either way the exit status says
// whether every benchmark completed: one that reported an error (a step that
// failed, data lost) or a run with no benchmark at all ends the program with
// status 1.

#include "BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace parley::bench {

// For BENCHMARK(...)->Apply(): measured for at least `Ms` milliseconds, or
// run once in a smoke run.
template <int Ms>
void measuredFor(benchmark::internal::Benchmark *b)
{
    if (smokeRun())
        b->Iterations(1);
    else
        b->MinTime(Ms / 1000.0);
}

// Measured `Times` times, or once in a smoke run.
template <int Times>
void iterated(benchmark::internal::Benchmark *b)
{
    b->Iterations(smokeRun() ? 1 : Times);
}

// Shows the runs through another reporter (by default the one the flags ask
// for) and counts those that failed.
class FailureCountingReporter : public benchmark::BenchmarkReporter
{
public:
    explicit FailureCountingReporter(benchmark::BenchmarkReporter *shown)
        : mOwned(shown ? nullptr : benchmark::CreateDefaultDisplayReporter()), mShown(shown ? shown : mOwned.get())
    {
    }
    bool ReportContext(const Context &context) override { return mShown->ReportContext(context); }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            failed += run.error_occurred ? 1 : 0;
        mShown->ReportRuns(runs);
    }
    void Finalize() override { mShown->Finalize(); }
    int failed = 0;

private:
    std::unique_ptr<benchmark::BenchmarkReporter> mOwned;
    benchmark::BenchmarkReporter *mShown;
};

// Runs the benchmarks the command line selects, shown through `shown` when
// given; answers the exit status.
inline int runBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter *shown = nullptr)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailureCountingReporter reporter(shown);
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return ran > 0 && reporter.failed == 0 ? 0 : 1;
}

} // namespace parley::bench
