// Memory per open chat window: twenty chat windows opened offscreen, each
// with a transcript of 1,000 lines (name and message lines with emoticons),
// and the resident memory they add, per window. A first window opened and
// closed before measuring carries the one-time costs (fonts, emoticon
// pictures, styles), which are not a window's. The goal: 10 MB or less.
//
// The burst: 2,000 lines arriving from the room, one after another, at a
// hidden chat window (each unseen, so each raises the window's notices), and
// the resident memory they add per line; it should stay within what a line
// costs in the windows above.

#include "BenchSmoke.h"
#include "BenchSupport.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "NotificationCenter.h"
#include "Shell/Windows/ShellWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

// Both sizes are even because fill adds lines two at a time: 1,000 lines is 500 passes of two.
const int kWindows = parley::bench::sized(20, 2);
const int kLines = parley::bench::sized(1000, 50);

QString buddyID(int i) { return QStringLiteral("b%1@parley.test").arg(i); }

// Alternates a line received from peer with a line of one's own. It then runs pending events, so
// the work the lines posted is counted in the memory read afterwards.
void fill(parley::ChatDocument &window, const QString &peer)
{
    for (int n = 0; n < kLines; n += 2) {
        window.conversation().addMessage(
            QStringLiteral("Gulim\t8388608\t\t오늘 회의는 세 시에 시작해요 /smile/ 자료는 www.example.com/%1 에 있어요").arg(n),
            peer, false, false);
        window.conversation().addMessage(QStringLiteral("Thanks /heart/ I'll be there, line %1").arg(n + 1), QString(),
                                         true, false);
    }
    QCoreApplication::processEvents();
}

void BM_ChatWindowMemory(benchmark::State &state)
{
    parley::NotificationCenter center;
    parley::PLChatSessionManager rooms(center);
    parley::ChatManager::Account account;
    int next = 0;
    // Each room gets a new uuid (bench-1, bench-2, …), so no two windows share a room.
    account.createRoom = [&](const QStringList &, QString *uuid) {
        *uuid = QStringLiteral("bench-%1").arg(++next);
        return true;
    };
    parley::shell::ShellWindows windows;
    parley::ChatManager manager(windows, rooms, center, account);
    parley::PLBuddyManager &buddies = parley::PLBuddyManager::sharedManager();
    // The loop bound includes kWindows, which makes kWindows + 1 buddies. With 20 windows, b0 to
    // b19 are for the measured windows and b20 is for the warm-up window, so that window's buddy
    // is never reused.
    for (int i = 0; i <= kWindows; ++i) {
        parley::PLBuddyPtr b = buddies.createBuddyForCMN(QString::number(300000 + i));
        b->setVelaID(buddyID(i));
        b->setName(QStringLiteral("Buddy %1").arg(i));
        b->setStatus(1);
        b->setBuddyFlags(QStringLiteral("1100"));
    }
    parley::PLMyInfoManager::sharedManager().setStatus(1);

    for (auto _ : state) {
        {
            QPointer<parley::ChatDocument> warm = manager.openChatRoom({buddyID(kWindows)});
            // The QPointer is null when openChatRoom gave no window.
            if (!warm)
                return state.SkipWithError("a chat window did not open");
            fill(*warm, buddyID(kWindows));
            delete warm.data();
            // The manager is reset, and events are run, before the baseline is read, so nothing of
            // the warm-up window is left pending.
            manager.reset();
            QCoreApplication::processEvents();
        }
        // Freed heap is handed back to the system first, so memory the warm-up freed but kept does
        // not raise the baseline.
        malloc_trim(0);
        const long before = parley::bench::residentKiB();
        QList<QPointer<parley::ChatDocument>> windows;
        for (int i = 0; i < kWindows; ++i) {
            windows << manager.openChatRoom({buddyID(i)});
            if (!windows.last())
                return state.SkipWithError("a chat window did not open");
            fill(*windows.last(), buddyID(i));
        }
        QCoreApplication::processEvents();
        const long after = parley::bench::residentKiB();
        state.counters["windows"] = kWindows;
        state.counters["lines_per_window"] = kLines;
        state.counters["rss_before_MiB"] = double(before) / 1024;
        state.counters["rss_after_MiB"] = double(after) / 1024;
        // For example, growing from 100 MiB to 180 MiB over 20 windows reads 4 MiB per window.
        state.counters["added_per_window_MiB"] = double(after - before) / 1024 / kWindows;
        // A window already deleted elsewhere leaves a null QPointer, and deleting null does
        // nothing.
        for (const QPointer<parley::ChatDocument> &window : windows)
            delete window.data();
        manager.reset();
    }
}
BENCHMARK(BM_ChatWindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

const int kBurstLines = parley::bench::sized(2000, 100);

void BM_HiddenChatWindowBurst(benchmark::State &state)
{
    parley::NotificationCenter center;
    parley::PLChatSessionManager rooms(center);
    parley::ChatManager::Account account;
    // Every room gets the same uuid, since each iteration opens only one window.
    account.createRoom = [](const QStringList &, QString *uuid) {
        *uuid = QStringLiteral("burst");
        return true;
    };
    parley::shell::ShellWindows windows;
    parley::ChatManager manager(windows, rooms, center, account);
    parley::PLBuddyPtr b = parley::PLBuddyManager::sharedManager().createBuddyForCMN(QStringLiteral("400000"));
    b->setVelaID(buddyID(0));
    b->setName(QStringLiteral("Buddy"));
    b->setStatus(1);
    b->setBuddyFlags(QStringLiteral("1100"));
    parley::PLMyInfoManager::sharedManager().setStatus(1);

    for (auto _ : state) {
        QPointer<parley::ChatDocument> window = manager.openChatRoom({buddyID(0)});
        if (!window)
            return state.SkipWithError("the chat window did not open");
        // Hidden, so every arriving line is unseen and raises the window's notices.
        window->hide();
        // Builds the map a room message arrives with, addressed by the window's own session key.
        // It runs events after each line, so each line's notices are handled before the next line
        // arrives.
        const auto arrive = [&](int n) {
            window->conversation().messageReceived(
                {{QStringLiteral("velaID"), buddyID(0)},
                 {QStringLiteral("sessionKey"), window->sessionKey()},
                 {QStringLiteral("message"),
                  QStringLiteral("Gulim\t8388608\t\t오늘 회의는 세 시에 시작해요 /smile/ 자료는 www.example.com/%1 에 있어요")
                      .arg(n)}});
            QCoreApplication::processEvents();
        };
        // The first lines carry the one-time costs (the first notice, fonts).
        for (int n = 0; n < 50; ++n)
            arrive(n);
        // The heap is trimmed before both readings, so the two figures compare like with like.
        malloc_trim(0);
        const long before = parley::bench::residentKiB();
        QElapsedTimer wall;
        wall.start();
        for (int n = 0; n < kBurstLines; ++n)
            arrive(n);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        malloc_trim(0);
        const long after = parley::bench::residentKiB();
        state.counters["lines"] = kBurstLines;
        // For example, 2,000 lines that add 4,000 KiB read 2 KiB per line.
        state.counters["added_per_line_KiB"] = double(after - before) / kBurstLines;
        // The time per line includes running each line's events, not only the call that delivers
        // it.
        state.counters["ms_per_line"] = seconds * 1e3 / kBurstLines;
        delete window.data();
        manager.reset();
    }
}
BENCHMARK(BM_HiddenChatWindowBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
