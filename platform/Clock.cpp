/*
 * Supplies the program's one real Clock over std::chrono::steady_clock, as a function-local static
 * built on first use.
 */
#include "Clock.h"

namespace parley {

namespace {

class SteadyClock final : public Clock
{
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace

const Clock &Clock::steady()
{
    static const SteadyClock instance;
    return instance;
}

} // namespace parley
