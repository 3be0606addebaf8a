/*
 * Asks one D-Bus method for the idle time without blocking and turns its integer reply into
 * seconds by dividing by the Method's unitsPerSecond. The answer callback runs from the watcher's
 * finished signal. When the bus is not connected, it runs at once with nothing.
 */
#include "DBusIdleSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace parley::shell {

namespace {

// The count in the reply when it has the expected type.
template <typename Count>
std::optional<double> replyCount(const QDBusPendingCall &call)
{
    const QDBusPendingReply<Count> reply = call;
    // A reply read as the wrong integer type reports an error, so a type mismatch yields nothing
    // rather than a wrong number.
    return reply.isError() ? std::nullopt : std::optional<double>(double(reply.value()));
}

} // namespace

void DBusIdleSource::requestIdleTime(Answer answer)
{
    if (!mBus.isConnected()) {
        answer(std::nullopt);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(mMethod.service), QLatin1String(mMethod.path),
                                       QLatin1String(mMethod.interface), QLatin1String(mMethod.name));
    // The call does not start a service that is not running; it fails instead, and the caller
    // moves on. The 2000 ms timeout bounds the wait.
    call.setAutoStartService(false);
    // The watcher is parented to this source, and the connection uses this as context, so no reply
    // handler runs after the source is destroyed.
    auto *watcher = new QDBusPendingCallWatcher(mBus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answer, method = mMethod](QDBusPendingCallWatcher *w) {
                const std::optional<double> count = method.replyType == ReplyType::UInt64
                                                        ? replyCount<qulonglong>(*w)
                                                        : replyCount<uint>(*w);
                w->deleteLater();
                // For example, the GNOME monitor replying 90500 with unitsPerSecond 1000 answers
                // 90.5 s.
                answer(count ? std::optional<double>(*count / method.unitsPerSecond) : std::nullopt);
            });
}

} // namespace parley::shell
