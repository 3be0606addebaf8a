#pragma once

// A sign-out through the HTTP tunnel behind the tests' threaded proxy while
// the poll is held: waiting for such a poll, and checking from the proxy's
// records that LOUT went beside it rather than after its hold.

#include "TestSupport.h"
#include "ThreadedHttpProxy.h"

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace facade::test {

// How long the proxy holds each request before it passes it on.
inline constexpr std::chrono::milliseconds kTunnelProxyDelay{600};

// The index of a poll (an empty POST) that came to the proxy within the
// last 200 ms and is still in flight: with the proxy's delay and the tunnel
// server's 1.5-s hold it stays so for about two seconds. -1 when none comes.
inline qsizetype waitForAFreshHeldPoll(const parley::test::ThreadedHttpProxy &proxy)
{
    using parley::test::ThreadedHttpProxy;
    qsizetype found = -1;
    parley::test::waitUntil(
        [&] {
            const QList<ThreadedHttpProxy::Request> requests = proxy.requests();
            for (qsizetype i = requests.size() - 1; i >= 0; --i) {
                const ThreadedHttpProxy::Request &r = requests[i];
                if (r.body.isEmpty() && !r.isAnswered()
                    && ThreadedHttpProxy::Clock::now() - r.came < std::chrono::milliseconds(200)) {
                    found = i;
                    return true;
                }
            }
            return false;
        },
        30000);
    return found;
}

// LOUT's POST came to the proxy while the poll `poll` was held, and was
// passed on (after the delay) before the poll's reply came back: it reached
// the tunnel server before the poll's hold ended. A tunnel server that
// serves in parallel passes LOUT on as it comes, which answers the held poll
// at once. `what` names the case in the figures printed.
inline void expectLOUTBesideTheHeldPoll(const parley::test::ThreadedHttpProxy &proxy, qsizetype poll,
                                        bool parallelTunnelServer, const char *what)
{
    using parley::test::ThreadedHttpProxy;
    ASSERT_TRUE(parley::test::waitUntil([&] { return proxy.requests()[poll].isAnswered(); }, 10000));
    const QList<ThreadedHttpProxy::Request> requests = proxy.requests();
    const auto lout = std::find_if(requests.cbegin(), requests.cend(),
                                   [](const ThreadedHttpProxy::Request &r) { return r.body.contains("LOUT "); });
    ASSERT_NE(lout, requests.cend());
    const ThreadedHttpProxy::Request &held = requests[poll];
    const auto ms = [](ThreadedHttpProxy::Clock::duration d) {
        return qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::fprintf(stderr, "%s: LOUT at the proxy %lld ms after the poll, the poll answered %lld ms after LOUT came\n",
                 what, ms(lout->came - held.came), ms(held.answered - lout->came));
    EXPECT_LT(lout->came, held.answered);
    EXPECT_GE(held.answered - lout->came, kTunnelProxyDelay);
    if (parallelTunnelServer) {
        // The poll came back before its own hold (and the delay) could end.
        EXPECT_LT(held.answered - held.came, kTunnelProxyDelay + std::chrono::milliseconds(1500));
    }
}

} // namespace facade::test
