#pragma once

// What the fuzz targets share.

#include "Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QString>

namespace parley::fuzz {

// Log lines go nowhere: a target feeds damaged input on purpose, and a line
// per complaint would only slow it down. Once per process.
inline void silenceLog()
{
    static const bool silenced = [] {
        setLogSink([](const QString &) {});
        return true;
    }();
    (void)silenced;
}

// A session handles a long input a slice at a time, the later slices from
// queued calls: handles them all now, so that the whole input is read.
template <typename Session>
void handleWaitingFrames(Session *session)
{
    for (QPointer<Session> alive(session); alive && alive->hasFramesWaiting();)
        QCoreApplication::sendPostedEvents(alive, QEvent::MetaCall);
}

} // namespace parley::fuzz
