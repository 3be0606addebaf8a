#pragma once

// Qt's warnings that an object was used from a thread it does not belong to
// (a timer started or stopped, a child made, a socket notifier switched, a
// database or a pixmap used from another thread, a wrong moveToThread). Qt
// only warns and carries on, with a timer that never fires or an object
// that races; the test and benchmark mains make each such warning a failure,
// so that the next one is seen where it starts.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace parley::test {

// Whether `message` is one of Qt's warnings of cross-thread misuse.
inline bool isQtThreadAffinityWarning(const QString &message)
{
    // Parts of the texts Qt (Core, Network, Gui, Sql, DBus, WebEngine) writes
    // for an object used from the wrong thread.
    static const char *const kParts[] = {
        "cannot be started from another thread",    // QObject::startTimer, QBasicTimer::start
        "cannot be stopped from another thread",    // QObject::killTimer, ~QObject
        "trying to stop from a different thread",   // QBasicTimer::stop
        "can only be used with threads started with QThread",
        "posted events for objects in another thread",
        "for a parent that is in a different thread", // QObject: Cannot create children ...
        "new parent is in a different thread",        // QObject::setParent
        "QObject::moveToThread:",                     // every misuse it reports
        "Cannot move to target thread",
        "event filter cannot be in a different thread",
        "filter events for objects in a different thread",
        "cannot be enabled or disabled from another thread", // QSocketNotifier
        "Must be called from the main thread",
        "was not created in the main() thread",
        "does not belong to the calling thread",      // QSqlDatabase
        "unless they are emitted in the object's thread", // QtDBus
        "outside the GUI thread",
        "outside of GUI thread",
        "outside the gui thread",
        "must be called from the Qt gui thread",
        "current in a different thread",              // QOpenGLContext
        "data from different thread",                 // socks5 bind data
        "unlocking from a thread that did not lock",  // QReadWriteLock
    };
    for (const char *part : kParts)
        if (message.contains(QLatin1String(part)))
            return true;
    return false;
}

using QtThreadWarningReport = void (*)(const QString &message);

namespace detail {
inline QtMessageHandler gPreviousHandler = nullptr;
inline std::atomic<QtThreadWarningReport> gThreadWarningReport{nullptr};

inline void threadWarningHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (isQtThreadAffinityWarning(message))
        if (QtThreadWarningReport report = gThreadWarningReport.load())
            report(message);
}
} // namespace detail

// Installs a Qt message handler that writes every message as before and
// hands each cross-thread warning to `report` as well, on the thread that
// warned. Called again, it only changes `report`.
inline void watchQtThreadWarnings(QtThreadWarningReport report)
{
    detail::gThreadWarningReport = report;
    static const bool installed = [] {
        detail::gPreviousHandler = qInstallMessageHandler(&detail::threadWarningHandler);
        return true;
    }();
    (void)installed;
}

} // namespace parley::test
