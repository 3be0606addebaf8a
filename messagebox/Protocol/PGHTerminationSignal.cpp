/*
 * Turns termination signals into the received() Qt signal through a socket pair. The handler
 * writes a byte into one end, and a QSocketNotifier on the other wakes the event loop, which reads
 * the byte and emits. The pair lives in gPair, shared by handler and notifier.
 */
#include "PGHTerminationSignal.h"

#include "Log.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace pigeonhole {

namespace {

int gPair[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only write(), which a signal handler may call, runs here. Its result is ignored since
    // nothing more can be done inside a handler.
    [[maybe_unused]] const ssize_t written = ::write(gPair[0], &byte, 1);
}

} // namespace

PGHTerminationSignal::PGHTerminationSignal(QObject *parent)
    : QObject(parent)
{
    // On failure no handler is installed and received() never fires.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPair) != 0) {
        parley::plLog(QStringLiteral("Pigeonhole: cannot watch for SIGTERM"));
        return;
    }
    mNotifier = new QSocketNotifier(gPair[1], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(gPair[1], &byte, 1);
        Q_EMIT received();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // SIGTERM is always taken, while SIGINT and SIGHUP are skipped when they are already ignored.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current = {};
        if (signal != SIGTERM && ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
        mHandled.append(signal);
    }
}

PGHTerminationSignal::~PGHTerminationSignal()
{
    // Handled signals return to the default action before the pair is closed, so no later signal
    // writes into a closed descriptor.
    for (const int signal : std::as_const(mHandled))
        ::signal(signal, SIG_DFL);
    delete mNotifier;
    for (int &fd : gPair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace pigeonhole
