#include "TerminationSignal.h"

#include "Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace parley {

namespace {

// [0] is written by the handler, [1] read on the main thread.
int gSignalPair[2] = {-1, -1};

void onTerminate(int signal)
{
    // The signal's number is the byte: the main thread names it. The code
    // it interrupted may be about to read errno.
    const int savedErrno = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPair[0], &byte, 1);
    errno = savedErrno;
}

bool startedIgnored(int signal)
{
    struct sigaction current = {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace

void TerminationSignal::ignoreFileSizeLimitSignal()
{
    // A write past the file-size limit fails with EFBIG, which every writer
    // takes as a full disk (kept, tried again, or told), instead of ending
    // the process and every record it holds without a line. For the rest of
    // the process: the last records are written at its very end.
    std::signal(SIGXFSZ, SIG_IGN);
}

TerminationSignal::TerminationSignal(const QString &program, std::function<void()> onSignal, QObject *parent)
    : QObject(parent), mProgram(program), mOnSignal(std::move(onSignal))
{
    if (gSignalPair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPair) != 0) {
        plLog(QStringLiteral("SIGTERM, SIGINT and SIGHUP are not handled: no socket pair"));
        return;
    }
    mNotifier = new QSocketNotifier(gSignalPair[1], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        ssize_t count = 0;
        while ((count = ::read(gSignalPair[1], bytes, sizeof bytes)) > 0)
            for (ssize_t i = 0; i < count; ++i)
                received(int(bytes[i]));
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (signal != SIGTERM && startedIgnored(signal))
            continue;
        ::sigaction(signal, &action, nullptr);
        mHandled.append(signal);
    }
}

TerminationSignal::~TerminationSignal()
{
    if (!mNotifier)
        return;
    for (const int signal : std::as_const(mHandled))
        std::signal(signal, SIG_DFL);
    delete mNotifier;
    ::close(gSignalPair[0]);
    ::close(gSignalPair[1]);
    gSignalPair[0] = gSignalPair[1] = -1;
}

void TerminationSignal::received(int signal)
{
    // Ending at once would lose what the quit is writing (the settings, the
    // records for the message box, the last lines to the server); the quit
    // is bounded, so it goes on.
    if (std::exchange(mQuitting, true)) {
        plLog(QStringLiteral("%1: %2 is quitting already, and ends once its quit is done")
                  .arg(signalName(signal), mProgram));
        return;
    }
    if (mOnSignal)
        mOnSignal();
}

} // namespace parley
