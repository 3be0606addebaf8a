/*
 * Reads the session's IdleHint, IdleSinceHint and Type from logind with one Properties.GetAll call
 * that does not block. It converts them to seconds with idleSeconds against the clock from mNow. A
 * bus error, a missing property or a session that is not graphical answers nothing.
 */
#include "LogindIdleSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace parley::shell {

LogindIdleSource::LogindIdleSource(const QDBusConnection &bus, std::function<qint64()> now)
    : mBus(bus),
      mNow(now ? std::move(now) : [] { return QDateTime::currentMSecsSinceEpoch() * 1000; })
{
}

std::optional<double> LogindIdleSource::idleSeconds(bool idleHint, quint64 idleSinceHint, qint64 nowMicroseconds)
{
    // Zero is tested before the hint, so a session that never sets IdleSinceHint answers nothing
    // whatever the hint says.
    if (idleSinceHint == 0)
        return std::nullopt;
    if (!idleHint)
        return 0.0;
    const qint64 since = qint64(idleSinceHint);
    // For example, since 1,000,000,000 µs and now 1,003,500,000 µs give 3.5 s. A since at or after
    // now gives 0 rather than a negative time.
    return since >= nowMicroseconds ? 0.0 : double(nowMicroseconds - since) / 1e6;
}

bool LogindIdleSource::isGraphical(const QString &sessionType)
{
    return sessionType == QLatin1String("x11") || sessionType == QLatin1String("wayland")
           || sessionType == QLatin1String("mir");
}

void LogindIdleSource::requestIdleTime(Answer answer)
{
    if (!mBus.isConnected()) {
        answer(std::nullopt);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    // GetAll takes the name of the interface whose properties it returns.
    call << QString::fromLatin1(kInterface);
    // A service that is not running is not started; the call fails and answers nothing.
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(mBus.asyncCall(call, 2000), this);
    // The connection's context is this, so the handler, which calls mNow, does not run once the
    // source is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, answer](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QVariantMap> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            answer(std::nullopt);
            return;
        }
        const QVariantMap properties = reply.value();
        const QVariant hint = properties.value(QStringLiteral("IdleHint"));
        const QVariant since = properties.value(QStringLiteral("IdleSinceHint"));
        // A missing Type reads as an empty string, which isGraphical rejects.
        if (!hint.isValid() || !since.isValid()
            || !isGraphical(properties.value(QStringLiteral("Type")).toString())) {
            answer(std::nullopt);
            return;
        }
        answer(idleSeconds(hint.toBool(), since.toULongLong(), mNow()));
    });
}

} // namespace parley::shell
