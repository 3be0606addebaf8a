// The message box's records in a burst of 3,000 memos while the box is
// stopped: the longest single filing and the main thread's whole share
// (every record goes to disk on a thread of their own, the 1,000 held in
// memory too), the time until all are on disk; the messenger started again
// on that disk; and the box
// that then listens and files each record as it hears it, with the longest
// pass of the event loop while the records are read back in batches.
// One JSON line per phase; a record lost ends with status 1.

#include "BenchSmoke.h"
#include "DistributedNotificationCenter.h"
#include "Log.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "PrivateBus.h"
#include "Shell/PlugIns/MessageBoxRecordQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace parley;
using parley::shell::MessageBoxRecordQueue;

namespace {

const QString kUser = QStringLiteral("alice@parley.test");

QVariantMap memo(int i)
{
    return {{QStringLiteral("msgType"), QStringLiteral("inbox")},
            {QStringLiteral("uuid"), QStringLiteral("memo-%1").arg(i)},
            {QStringLiteral("subject"), QStringLiteral("memo %1").arg(i)},
            {QStringLiteral("suserID"), QStringLiteral("bob@parley.test")},
            {QStringLiteral("date"), QDateTime::currentDateTime()},
            {QStringLiteral("bodyData"), QStringLiteral("A line of a memo, as people write them. ").repeated(12)},
            {QStringLiteral("unread"), 1}};
}

double ms(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setLogSink([](const QString &) {});
    const int records = parley::bench::sized(3000, 300);
    parley::test::PrivateBus bus;
    if (!bus.isRunning()) {
        std::fprintf(stderr, "bench_message_box_records: no dbus-daemon\n");
        return 1;
    }
    DistributedNotificationCenter center(bus.connect(QStringLiteral("bench-records")));
    QTemporaryDir home;
    const QString spool = home.filePath(QStringLiteral("MessageBoxRecords"));
    const auto onDisk = [&] { return QDir(spool).entryList({QStringLiteral("*.rec")}, QDir::Files).size(); };
    auto queue = std::make_unique<MessageBoxRecordQueue>([] { return kUser; }, spool, center);

    // The burst, the box stopped.
    double longestCall = 0;
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < records; ++i) {
        QElapsedTimer call;
        call.start();
        plugin::postSaveMemoDocument(memo(i), center);
        longestCall = std::max(longestCall, ms(call));
    }
    const double burstMs = ms(burst);
    while (onDisk() < records && burst.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("{\"bench\":\"message_box_records\",\"phase\":\"burst, box stopped\",\"records\":%d,"
                "\"longest_call_ms\":%.3f,\"main_thread_ms\":%.1f,\"all_on_disk_ms\":%.1f}\n",
                records, longestCall, burstMs, ms(burst));

    // Quit and start again.
    QElapsedTimer restart;
    restart.start();
    queue.reset();
    const double quitMs = ms(restart);
    restart.start();
    queue = std::make_unique<MessageBoxRecordQueue>([] { return kUser; }, spool, center);
    std::printf("{\"bench\":\"message_box_records\",\"phase\":\"quit and start\",\"records_on_disk\":%lld,"
                "\"quit_ms\":%.1f,\"start_ms\":%.1f}\n",
                qlonglong(onDisk()), quitMs, ms(restart));

    // The box listens and files each record as it hears it.
    int filed = 0;
    QObject context;
    center.addObserver(&context, QLatin1String(notifications::kSaveMemoDocument),
                       [&](const DistributedNotification &note) {
                           queue->recordFiled(note.object);
                           ++filed;
                       });
    double longestPass = 0;
    QElapsedTimer all;
    all.start();
    queue->boxListening(kUser);
    QTimer wake; // the deadline is seen however quiet the loop
    wake.start(20);
    while (filed < records && all.elapsed() < 120000) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        longestPass = std::max(longestPass, ms(pass));
    }
    std::printf("{\"bench\":\"message_box_records\",\"phase\":\"read back and filed\",\"records\":%d,"
                "\"longest_pass_ms\":%.3f,\"all_filed_ms\":%.1f}\n",
                filed, longestPass, ms(all));
    const bool whole = filed == records && queue->heldCount() == 0;
    queue.reset();
    if (!whole)
        std::fprintf(stderr, "bench_message_box_records: %d of %d records filed\n", filed, records);
    return whole ? 0 : 1;
}
