#pragma once

// Lines that follow the program step by step (the idle timer's every tick, a
// match found while filing, the answer of a request whose answer is not
// used): kept for whoever traces a fault, left out of an ordinary run's log,
// where they would bury what a user or a maintainer can act on. They go out
// through plLog while the environment variable PARLEY_TRACE is set to
// anything but "0" or nothing.

#include <QString>

namespace parley {

bool plTracing();
void plTrace(const QString &line);

} // namespace parley
