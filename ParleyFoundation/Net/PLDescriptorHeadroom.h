#pragma once

// Whether the process may open one more connection: a descriptor shortage
// (EMFILE) does not end the program where it first hits, but where something
// else needs a descriptor it cannot do without (a thread's wake-up pipe, and
// GLib aborts), so connections a peer can multiply are refused while fewer
// than kReserve descriptors are left under the process's limit.

namespace parley {

class PLDescriptorHeadroom
{
public:
    static constexpr int kReserve = 64;

    // True when more than kReserve descriptors are free (always when the
    // limit or the open ones cannot be learnt).
    static bool hasHeadroom();
    // Descriptors open in the process; -1 when unknown.
    static int openCount();
};

} // namespace parley
