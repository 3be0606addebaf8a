#include "PLSignInWatch.h"

#include "Utils/PLEndpoints.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace parley {

PLSignInWatch::PLSignInWatch(std::function<void(Step)> expired, QObject *parent)
    : QObject(parent), mExpired(std::move(expired))
{
    mTimer.setSingleShot(true);
    mTimer.setTimerType(Qt::PreciseTimer);
    connect(&mTimer, &QTimer::timeout, this, [this] {
        const Step step = mStep;
        mStep = Step::None;
        if (mExpired && step != Step::None)
            mExpired(step);
    });
}

void PLSignInWatch::start(Step step)
{
    mStep = step;
    if (step == Step::None) {
        mTimer.stop();
        return;
    }
    mTimer.start(int(std::min(std::lround(seconds(step) * 1000), long(INT_MAX))));
}

void PLSignInWatch::stop() { start(Step::None); }

QString PLSignInWatch::name(Step step)
{
    switch (step) {
    case Step::None: break;
    case Step::Dispatch: return QStringLiteral("dispatch");
    case Step::ServerKey: return QStringLiteral("NCPT");
    case Step::SessionKey: return QStringLiteral("PRVK");
    case Step::Account: return QStringLiteral("LIN4");
    case Step::List: return QStringLiteral("list");
    }
    return QString();
}

double PLSignInWatch::seconds(Step step)
{
    const PLEndpoints endpoints = PLEndpoints::current();
    switch (step) {
    case Step::None: break;
    case Step::Dispatch: return endpoints.signinDispatchTimeout;
    case Step::ServerKey:
    case Step::SessionKey:
    case Step::Account: return endpoints.signinLoginTimeout;
    case Step::List: return endpoints.signinListTimeout;
    }
    return 0;
}

} // namespace parley
