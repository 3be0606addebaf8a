#include "Scheduler.h"

#include <QTimer>

namespace parley {

void TimerScheduler::schedule(QObject *context, std::chrono::milliseconds delay, std::function<void()> fn)
{
    // Without a context there is nobody to run it for.
    if (!context)
        return;
    const double ms = std::max(0.0, double(delay.count()) * mTimeScale);
    QTimer::singleShot(std::chrono::milliseconds(qint64(std::llround(ms))), context, std::move(fn));
}

} // namespace parley
