#pragma once

// Every benchmark main begins with failOnQtThreadWarnings(): a warning of Qt
// that an object was used from a thread it does not belong to (a timer
// restarted from another thread never fires, and the figures come from a run
// that is not the program's) is written naming itself, and the program then
// ends with status 1 whatever it measured.

#include "QtThreadWarnings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace parley::bench {

namespace detail {
inline std::atomic<int> gThreadWarnings{0};

inline void reportThreadWarning(const QString &message)
{
    ++gThreadWarnings;
    std::fprintf(stderr, "FAILED: Qt warned of an object used from a thread it does not belong to: %s\n",
                 qPrintable(message));
}

// At exit: a run that saw a warning fails, also when main answered 0.
inline void failAtExit()
{
    if (gThreadWarnings.load() == 0)
        return;
    std::fflush(nullptr);
    std::fprintf(stderr, "FAILED: %d cross-thread warnings of Qt in this run\n", gThreadWarnings.load());
    std::_Exit(1);
}
} // namespace detail

inline void failOnQtThreadWarnings()
{
    parley::test::watchQtThreadWarnings(&detail::reportThreadWarning);
    static const bool registered = std::atexit(&detail::failAtExit) == 0;
    (void)registered;
}

inline bool sawQtThreadWarnings() { return detail::gThreadWarnings.load() > 0; }

} // namespace parley::bench
