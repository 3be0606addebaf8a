// Arbitrary bytes from the notification server after sign-in, fed to the
// session in pieces whose sizes the input chooses: every handler and body
// parser they reach must cope without a crash. The session is connected and
// has sent the sign-in's requests, so that replies to them are taken.
#include "Log.h"
#include "FuzzSupport.h"
#include "SignInRequests.h"
#include "Sessions/PLDPSession.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstddef>
#include <cstdint>

using namespace parley;

namespace {
// Takes every report, so that the details are built and handed over.
class SinkDelegate : public PLDPSessionDelegate
{
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_dp_session";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = [] {
        setLogSink([](const QString &) {});
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
    static fuzz::SilentServer *server = new fuzz::SilentServer;
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype step = 1 + data[0] % 64;

    SinkDelegate delegate;
    auto *session = new PLDPSession;
    PLSessionPtr holder(session);
    session->setDelegate(&delegate);
    session->setUserID(QStringLiteral("alice@parley.test"), QStringLiteral("pw"), false);
    session->setEncryptKey(QStringLiteral("not-a-session"));
    server->connectAndAsk(*session);
    session->setDpState(data[0] & 0x80 ? PLDPSession::LoggedIn : PLDPSession::KeyExchangeStarted);
    session->setIsAvailablePONG(true);
    QPointer<PLDPSession> alive(session);
    for (qsizetype at = 0; alive && at < bytes.size(); at += step) {
        session->dataReceived(bytes.mid(at, step));
        parley::fuzz::handleWaitingFrames(alive.data());
    }
    if (alive) {
        session->receiveCheckTimer();
        session->setDelegate(nullptr);
    }
    holder.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
