/*
 * Serves the bus calls of a running messenger and makes them from a second launch. The constructor
 * exports the scriptable slots at kPath. Both slots hand the account (null for the plain call) to
 * the callback and turn its answer into the reply string. showRunningCopy first checks that
 * kBusName has an owner, then calls the matching method and maps the reply back to an Answer.
 */
#include "MessengerInstance.h"

#include "Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace parley::shell {

MessengerInstance::MessengerInstance(const QDBusConnection &bus,
                                     std::function<Answer(const QString &)> showMainWindow)
    : mBus(bus), mShowMainWindow(std::move(showMainWindow))
{
    if (!mBus.isConnected())
        return;
    // The flag lets the destructor unregister the path only when this object registered it.
    mRegistered = mBus.registerObject(QLatin1String(kPath), this, QDBusConnection::ExportScriptableSlots);
    if (!mRegistered)
        plLog(QStringLiteral("%1 is taken on the bus: a second launch cannot reach this one")
                  .arg(QLatin1String(kPath)));
}

MessengerInstance::~MessengerInstance()
{
    if (mRegistered)
        mBus.unregisterObject(QLatin1String(kPath));
}

QString MessengerInstance::ShowMainWindow() { return ShowMainWindowFor(QString()); }

QString MessengerInstance::ShowMainWindowFor(const QString &userID)
{
    // Without a callback, the call still reports the window as shown.
    const Answer answer = mShowMainWindow ? mShowMainWindow(userID) : Answer::Shown;
    return answer == Answer::AskingToQuit ? QLatin1String(kAskingToQuit) : QString(QLatin1String(""));
}

std::optional<MessengerInstance::Answer> MessengerInstance::showRunningCopy(const QDBusConnection &bus, const QString &userID)
{
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    const auto owned = bus.interface()->isServiceRegistered(QLatin1String(kBusName));
    if (!owned.isValid() || !owned.value())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kBusName), QLatin1String(kPath), QLatin1String(kInterface),
        userID.isEmpty() ? QStringLiteral("ShowMainWindow") : QStringLiteral("ShowMainWindowFor"));
    if (!userID.isEmpty())
        call << userID;
    // Waits for at most 5000 ms; a timeout comes back as an error message.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The name is held, so a copy runs; it is only not answering.
        plLog(QStringLiteral("the running messenger did not answer: %1").arg(reply.errorMessage()));
        return Answer::Shown;
    }
    const QList<QVariant> arguments = reply.arguments();
    // Any other reply, including an empty one or none, counts as shown.
    if (!arguments.isEmpty() && arguments.first().toString() == QLatin1String(kAskingToQuit))
        return Answer::AskingToQuit;
    return Answer::Shown;
}

} // namespace parley::shell
