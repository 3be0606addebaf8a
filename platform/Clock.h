#pragma once

// The time that decisions are made on (how long a step has taken, how many
// restarts fell within a minute, when a refused peer may try again), behind
// one interface, so that a test moves it on rather than waiting for it.
// Clock::steady() is the real one: the monotonic clock, never set back.
// Timestamps that are shown or stored (a message's date) read the wall clock
// as they are and do not belong here.

#include <QtGlobal>

#include <chrono>

namespace parley {

class Clock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // now() in milliseconds from the clock's own fixed point, for code that
    // keeps plain numbers.
    qint64 milliseconds() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    }

    // The monotonic clock, one for the program.
    static const Clock &steady();
};

} // namespace parley
