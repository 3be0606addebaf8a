// Arbitrary bytes as what the notification server sends after sign-in: the
// session frames them, decodes every line, runs its handlers and body parsers
// (LIN4, TOKN, CTOC with its sub-commands, CMSG, MLST, CPRF, WGET, the bulk
// results...) and hands the reports to the account session, which applies them.
// The session is connected and has sent the sign-in's requests, so that
// replies to them are taken. A completed sign-in starts web queries: they
// go to a proxy that refuses at once, on web workers of the input's own,
// which end with it, so that none is inside the network code when the
// fuzzer exits.

#include "Log.h"
#include "FuzzSupport.h"
#include "SignInRequests.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "Sessions/PLHeadlessShell.h"
#include "Sessions/PLDPSession.h"
#include "Sessions/PLParleySession.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QPointer>

#include <cstddef>
#include <cstdint>

using namespace parley;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_account_session";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = [] {
        setLogSink([](const QString &) {});
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
    static fuzz::SilentServer *server = new fuzz::SilentServer;
    // Millions of runs: the tests' recording shell would keep every call.
    static PLHeadlessShell *shell = [] {
        auto *quiet = new PLHeadlessShell;
        PLShellServices::setShared(quiet);
        return quiet;
    }();
    (void)shell;

    PLWebWorkers workers;
    PLParleySession facade;
    auto *session = new PLDPSession;
    PLSessionPtr holder(session);
    session->setDelegate(&facade);
    session->setUserID(QStringLiteral("me@parley.test"), QStringLiteral("pw"), false);
    server->connectAndAsk(*session);
    QPointer<PLDPSession> alive(session);
    session->dataReceived(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    parley::fuzz::handleWaitingFrames(alive.data());
    if (alive)
        session->setDelegate(nullptr);
    holder.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
