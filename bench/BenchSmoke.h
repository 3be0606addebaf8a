#pragma once

// The test command runs every benchmark once at a small size as a smoke run
// (PARLEY_BENCH_SMOKE=1): it shows that the benchmark still works and loses
// nothing; its figures mean nothing then. scripts/bench measures at full size.

#include <cstdlib>
#include <cstring>

namespace parley::bench {

inline bool smokeRun()
{
    static const bool set = [] {
        const char *value = std::getenv("PARLEY_BENCH_SMOKE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return set;
}

// `full` when measuring, `smoke` in a smoke run.
template <typename T>
T sized(T full, T smoke)
{
    return smokeRun() ? smoke : full;
}

} // namespace parley::bench
