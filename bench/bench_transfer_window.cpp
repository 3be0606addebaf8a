// Ten thousand file offers into the transfer window (offscreen), each its own
// notification followed by a pass of the event loop, as offers come from the
// network: the cost per offer of the first thousand against the last
// thousand, and the resident memory the rows add. The goals: the last
// thousand cost no more than twice the first (the cost per offer stays
// constant), and each pass of the loop stays short enough to paint.
//
// Then offers made and cancelled again and again in the room of an open chat
// window, whose transcript gets every offer's and cancellation's lines.

#include "BenchSmoke.h"
#include "BenchSupport.h"
#include "TransferRecords.h"

#include "Transfer/TransferChatLines.h"
#include "Transfer/TransferController.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Shell/Windows/ShellWindows.h"

#include <QPointer>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

using parley::bench::cpuSeconds;

// The first and the last so many offers are compared.
const int kWindow = parley::bench::sized(1000, 50);

// BENCH_TRANSFER_OFFERS sets another count (at least two windows' worth).
int offerCount()
{
    const int asked = qEnvironmentVariableIntValue("BENCH_TRANSFER_OFFERS");
    return asked >= 2 * kWindow ? asked : parley::bench::sized(10000, 200);
}

class NoLines : public parley::TransferChatLines
{
public:
    void addFileInfoMessage(const QString &, const QString &, int, const QString &) override {}
    void addFileMessage(const QString &, const QString &, int) override {}
    void addFileInfo(const QString &, const QString &, int) override {}
};

void BM_TransferWindow10000Offers(benchmark::State &state)
{
    const int kOffers = offerCount();
    for (auto _ : state) {
        parley::NotificationCenter center;
        parley::TransferRecords files;
        NoLines lines;
        parley::shell::ShellWindows windows;
        parley::TransferController window(windows, files, &lines, center);
        window.resize(440, 380);
        window.show();
        QCoreApplication::processEvents();
        const long before = parley::bench::residentKiB();
        double firstWall = 0, lastWall = 0, firstCpu = 0, lastCpu = 0;
        double longestPassMs = 0;
        QElapsedTimer wall;
        double cpu = 0;
        for (int n = 0; n < kOffers; ++n) {
            if (n == 0 || n == kOffers - kWindow) {
                wall.start();
                cpu = cpuSeconds();
            }
            QElapsedTimer pass;
            pass.start();
            const QString cookie = QStringLiteral("b%1:%2:100").arg(n % 50).arg(n);
            files.addRecord(cookie, QStringLiteral("photo-%1.jpg").arg(n), 100000 + n, true,
                            QStringLiteral("b%1@parley.test").arg(n % 50), QStringLiteral("room-%1").arg(n % 50));
            center.post(QLatin1String(parley::notifications::kFileDownloadRequestReceived), &files,
                        {{QLatin1String(parley::notifications::kKeyFileCookies), QVariantList{cookie}}});
            QCoreApplication::processEvents();
            longestPassMs = std::max(longestPassMs, double(pass.nsecsElapsed()) / 1e6);
            if (n == kWindow - 1) {
                firstWall = double(wall.nsecsElapsed()) / 1e3 / kWindow;
                firstCpu = (cpuSeconds() - cpu) * 1e6 / kWindow;
            } else if (n == kOffers - 1) {
                lastWall = double(wall.nsecsElapsed()) / 1e3 / kWindow;
                lastCpu = (cpuSeconds() - cpu) * 1e6 / kWindow;
            }
        }
        state.counters["first1000_us_per_offer"] = firstWall;
        state.counters["last1000_us_per_offer"] = lastWall;
        state.counters["first1000_cpu_us_per_offer"] = firstCpu;
        state.counters["last1000_cpu_us_per_offer"] = lastCpu;
        state.counters["ratio_cpu_last_to_first"] = lastCpu / firstCpu;
        state.counters["longest_pass_ms"] = longestPassMs;
        state.counters["offers"] = kOffers;
        state.counters["resident_MB_added"] = double(parley::bench::residentKiB() - before) / 1024.0;
        if (window.receiveRows().size() != kOffers)
            state.SkipWithError("the window lost offers");
    }
}
BENCHMARK(BM_TransferWindow10000Offers)->Iterations(1)->Unit(benchmark::kMillisecond);

// A buddy offering a file and cancelling it, again and again, in the room of
// an open chat window: each offer and each cancellation writes its lines
// into the window's transcript (an offer line, the file's line, a
// cancellation line, each file line with its divide line). The goal: the
// last thousand pairs cost no more than twice the first.
void BM_OffersAndCancelsIntoAChatWindow(benchmark::State &state)
{
    const int kPairs = offerCount();
    parley::NotificationCenter center;
    parley::PLChatSessionManager rooms(center);
    parley::ChatManager::Account account;
    account.createRoom = [](const QStringList &, QString *uuid) {
        *uuid = QStringLiteral("offers");
        return true;
    };
    parley::shell::ShellWindows windows;
    parley::ChatManager chats(windows, rooms, center, account);
    const QString buddy = QStringLiteral("offerer@parley.test");
    parley::PLBuddyPtr b = parley::PLBuddyManager::sharedManager().createBuddyForCMN(QStringLiteral("410000"));
    b->setVelaID(buddy);
    b->setName(QStringLiteral("Offerer"));
    b->setStatus(1);
    b->setBuddyFlags(QStringLiteral("1100"));
    parley::PLMyInfoManager::sharedManager().setStatus(1);

    for (auto _ : state) {
        QPointer<parley::ChatDocument> chat = chats.openChatRoom({buddy});
        const QString room = chat->sessionKey();
        parley::TransferRecords files;
        parley::TransferController window(windows, files, &chats, center);
        window.resize(440, 380);
        window.show();
        QCoreApplication::processEvents();
        double firstCpu = 0, lastCpu = 0;
        double cpu = 0;
        for (int n = 0; n < kPairs; ++n) {
            if (n == 0 || n == kPairs - kWindow)
                cpu = cpuSeconds();
            const QString cookie = QStringLiteral("o%1:1:100").arg(n);
            files.addRecord(cookie, QStringLiteral("photo-%1.jpg").arg(n), 100000 + n, true, buddy, room);
            center.post(QLatin1String(parley::notifications::kFileDownloadRequestReceived), &files,
                        {{QLatin1String(parley::notifications::kKeyFileCookies), QVariantList{cookie}}});
            QCoreApplication::processEvents();
            files.records[cookie].insert(QStringLiteral("isDone"), true);
            files.records[cookie].insert(QStringLiteral("isCancelled"), true);
            center.post(QLatin1String(parley::notifications::kFileDownloadCancelled), &files,
                        {{QStringLiteral("fileCookie"), cookie}});
            QCoreApplication::processEvents();
            if (n == kWindow - 1)
                firstCpu = (cpuSeconds() - cpu) * 1e6 / kWindow;
            else if (n == kPairs - 1)
                lastCpu = (cpuSeconds() - cpu) * 1e6 / kWindow;
        }
        state.counters["pairs"] = kPairs;
        state.counters["first1000_cpu_us_per_pair"] = firstCpu;
        state.counters["last1000_cpu_us_per_pair"] = lastCpu;
        state.counters["ratio_cpu_last_to_first"] = lastCpu / firstCpu;
        window.removeAllReceiveTransferList();
        delete chat.data();
        chats.reset();
    }
}
BENCHMARK(BM_OffersAndCancelsIntoAChatWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
