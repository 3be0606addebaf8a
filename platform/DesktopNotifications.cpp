/*
 * Sends notices to the desktop notification service over D-Bus without blocking. notify() sends
 * unkeyed notices at once. Keyed notices go through mReplaced, so only one Notify per key is in
 * flight and the newest update waits in next. Each reply stores the service id against its click
 * context in mContexts. For keyed notices the reply also calls answered(), which either closes a
 * withdrawn notice or sends the waiting update with the id just learned. The service's broadcasts,
 * subscribed here and dropped in the destructor, route clicks to the handler and forget closed
 * ids.
 */
#include "DesktopNotifications.h"

#include "Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace parley {

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), mBus(bus)
{
    // On a disconnected bus nothing subscribes, and notify() and closeNotice() also return early,
    // so the object stays inert.
    if (!mBus.isConnected())
        return;
    // Both signals are broadcast to every client of the service; only the
    // ids this object was handed are ours.
    mBus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                 QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint,QString)));
    mBus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                 QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint,uint)));
}

DesktopNotifications::~DesktopNotifications()
{
    if (!mBus.isConnected())
        return;
    mBus.disconnect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                    QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint,QString)));
    mBus.disconnect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                    QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint,uint)));
}

uchar DesktopNotifications::urgencyForPriority(int priority)
{
    if (priority < 0)
        return 0;
    return priority >= 2 ? 2 : 1;
}

void DesktopNotifications::notify(const DesktopNotificationRequest &notice)
{
    if (!mBus.isConnected())
        return;
    if (notice.replaceKey.isEmpty()) {
        send(notice, 0);
        return;
    }
    // The first notice of a key creates an entry with id 0, so its first send replaces nothing.
    Replaced &replaced = mReplaced[notice.replaceKey];
    // Worked: updates A, B and C arrive quickly. A is sent, B is stored in next, then C overwrites
    // B; when A's answer comes, only C goes out, with A's id. A later notify also cancels a
    // withdrawal still waiting.
    if (replaced.answerPending) {
        // The service's id is not known yet: this update follows the answer.
        replaced.next = notice;
        replaced.withdrawNext = false;
        return;
    }
    replaced.answerPending = true;
    send(notice, replaced.id);
}

void DesktopNotifications::withdraw(const QString &replaceKey)
{
    const auto found = mReplaced.find(replaceKey);
    if (found == mReplaced.end())
        return;
    // A withdrawal while waiting drops any queued update; answered() then closes whatever id the
    // reply leaves.
    if (found->answerPending) {
        found->next.reset();
        found->withdrawNext = true;
        return;
    }
    const uint id = found->id;
    // The entry is erased before closing, so a later notify with this key starts again from id 0.
    mReplaced.erase(found);
    closeNotice(id);
}

void DesktopNotifications::send(const DesktopNotificationRequest &notice, uint replacesId)
{
    QVariantMap hints;
    // fromValue keeps the uchar type, so the hint goes out as a D-Bus byte.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyForPriority(notice.priority)));
    if (!notice.imagePath.isEmpty())
        hints.insert(QStringLiteral("image-path"), notice.imagePath);
    if (!notice.category.isEmpty())
        hints.insert(QStringLiteral("category"), notice.category);
    // The action list is key then label, so the default action is offered even with an empty
    // label.
    const QStringList actions{QLatin1String(kDefaultAction), notice.actionLabel};

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // Arguments follow the Notify order: app name, replaces id, empty icon, summary, escaped body,
    // actions, hints, timeout; 0 asks the server never to expire the notice, -1 leaves that to the
    // server.
    call << notice.appName << replacesId << QString() << notice.summary << notice.body.toHtmlEscaped() << actions
         << hints << int(notice.isSticky ? 0 : -1);
    // The bus answers at once with an error when no service is there.
    call.setAutoStartService(false);
    // mWaiting counts calls not yet answered, which pendingCount() includes.
    ++mWaiting;
    auto *watcher = new QDBusPendingCallWatcher(mBus.asyncCall(call), this);
    const QVariant context = notice.clickContext;
    const QString replaceKey = notice.replaceKey;
    // The context and key are captured by value, since the notice passed in may be gone when the
    // reply arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, context, replaceKey](QDBusPendingCallWatcher *w) {
        --mWaiting;
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        // An error counts as id 0: no context is stored, and answered() keeps the id it already
        // had.
        const uint id = reply.isError() ? 0 : reply.value();
        if (id != 0)
            mContexts.insert(id, context);
        if (!replaceKey.isEmpty())
            answered(replaceKey, id);
    });
}

void DesktopNotifications::answered(const QString &replaceKey, uint id)
{
    const auto found = mReplaced.find(replaceKey);
    if (found == mReplaced.end())
        return;
    if (id != 0)
        found->id = id;
    found->answerPending = false;
    // A withdrawal wins over a queued update. answerPending is cleared first and set again only
    // when the next update goes out.
    if (found->withdrawNext) {
        const uint shown = found->id;
        mReplaced.erase(found);
        closeNotice(shown);
    } else if (found->next) {
        const DesktopNotificationRequest next = *std::exchange(found->next, std::nullopt);
        found->answerPending = true;
        send(next, found->id);
    }
}

void DesktopNotifications::closeNotice(uint id)
{
    // Id 0 means the service never gave one, so there is nothing to close; the reply is not
    // watched.
    if (id == 0 || !mBus.isConnected())
        return;
    mContexts.remove(id);
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("CloseNotification"));
    call << id;
    call.setAutoStartService(false);
    mBus.asyncCall(call);
}

void DesktopNotifications::actionInvoked(uint id, const QString &actionKey)
{
    const auto found = mContexts.constFind(id);
    if (found == mContexts.constEnd() || actionKey != QLatin1String(kDefaultAction))
        return;
    // The context is copied out before the handler runs, since the handler may change mContexts.
    const QVariant context = *found;
    if (mClickHandler)
        mClickHandler(context);
}

void DesktopNotifications::notificationClosed(uint id, uint)
{
    mContexts.remove(id);
    // A notice the user dismissed (or that expired) is not brought back by
    // the next update, and leaves nothing behind; one whose update is on its
    // way keeps its place until the answer.
    for (auto it = mReplaced.begin(); it != mReplaced.end();) {
        if (it->id != id) {
            ++it;
        } else if (it->answerPending) {
            // Resetting the id to 0 makes the queued update go out as a new notice; answered()
            // then takes the id from the reply.
            it->id = 0;
            ++it;
        } else {
            it = mReplaced.erase(it);
        }
    }
}

} // namespace parley
