/*
 * Detects user inactivity. An application-wide event filter restarts a single-shot timer on every
 * input event, and each timeout marks the program idle and tells the delegate. The first timeout
 * after input reports that idling begins and later ones that it continues; the next input ends it.
 * create refuses when there is no application object or when the interval is not positive and
 * finite, so every timer it makes has an application to filter.
 */
#include "KCIdleTimer.h"

#include "Log.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QEvent>

#include <cmath>
#include <limits>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

int toMilliseconds(double seconds)
{
    const double ms = std::ceil(seconds * 1000.0);
    // E.g. 0.0004 s rounds up to 1 ms, and a value beyond int's range caps at its maximum, so the
    // interval is never 0.
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : std::max(1, int(ms));
}

} // namespace

std::unique_ptr<KCIdleTimer> KCIdleTimer::create(double seconds)
{
    if (!QCoreApplication::instance() || !(seconds > 0) || !std::isfinite(seconds))
        return nullptr;
    return std::unique_ptr<KCIdleTimer>(new KCIdleTimer(toMilliseconds(seconds)));
}

KCIdleTimer::KCIdleTimer(int intervalMs)
    : mIntervalMs(intervalMs)
{
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &KCIdleTimer::fire);
    QCoreApplication::instance()->installEventFilter(this);
    mTimer.start(mIntervalMs);
}

KCIdleTimer::~KCIdleTimer()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void KCIdleTimer::setFireTime(double seconds)
{
    // An invalid time makes the timer fire on the next pass of the event loop; the time covers one
    // firing only, after which fire restarts the timer with the interval.
    mTimer.start(seconds > 0 && std::isfinite(seconds) ? toMilliseconds(seconds) : 0);
}

void KCIdleTimer::fire()
{
    // The next check first: the delegate may delete the timer.
    mTimer.start(mIntervalMs);
    if (!mIdling) {
        mIdling = true;
        parley::plTrace(QStringLiteral("begin"));
        if (mDelegate)
            mDelegate->timerBeginsIdling(this);
    } else {
        parley::plTrace(QStringLiteral("continue"));
        if (mDelegate)
            mDelegate->timerContinuesIdling(this);
    }
}

bool KCIdleTimer::eventFilter(QObject *watched, QEvent *event)
{
    if (isInput(event->type())) {
        // An event that travels up through the widgets is seen more than
        // once; restarting again is harmless.
        mTimer.start(mIntervalMs);
        if (mIdling) {
            mIdling = false;
            parley::plTrace(QStringLiteral("finish"));
            if (mDelegate)
                mDelegate->timerFinishedIdling(this); // may delete the timer
            // Returns at once because the delegate may have deleted this object; returning false
            // still passes the input on to its receiver.
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}
