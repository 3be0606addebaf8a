/*
 * Keeps a NotificationCenter's registrations in a shared State guarded by one mutex. A post copies
 * the matching observers under the lock, then calls them unlocked, so callbacks may add, remove or
 * post again. Removal clears an observer's alive flag so that a snapshot taken earlier skips it.
 * Context connections and queued main-thread posts hold only a weak pointer to the State, so they
 * do nothing once the center is gone.
 */
#include "NotificationCenter.h"

#include "Log.h"
#include "MainThread.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QVarLengthArray>

#include <atomic>
#include <vector>

namespace parley {

namespace {

struct Observer {
    NotificationCenter::Token token = 0;
    QString name;
    const void *sender = nullptr;
    NotificationCenter::Callback callback;
    QMetaObject::Connection contextConnection;
    // Atomic because a removal on another thread may clear it while a snapshot is being walked.
    std::atomic<bool> alive{true};

    bool matches(const QString &postedName, const void *postedSender) const
    {
        // A null name or null sender matches anything; an empty but non-null name matches only the
        // empty name.
        return (name.isNull() || name == postedName) && (sender == nullptr || sender == postedSender);
    }
};

} // namespace

struct NotificationCenter::State {
    mutable QMutex mutex;
    // Shared pointers so that a post can work on a snapshot while observers
    // are added or removed; `alive` tells the snapshot who has left since.
    std::vector<std::shared_ptr<Observer>> observers;
    Token nextToken = 1;

    void remove(Token token)
    {
        // Holds the removed observer past the lock, so the flag change and disconnect happen
        // outside the mutex.
        std::shared_ptr<Observer> gone;
        {
            QMutexLocker lock(&mutex);
            for (auto it = observers.begin(); it != observers.end(); ++it) {
                if ((*it)->token == token) {
                    gone = std::move(*it);
                    observers.erase(it);
                    break;
                }
            }
        }
        if (!gone)
            return;
        // Any snapshot still holding this observer now skips it.
        gone->alive.store(false);
        QObject::disconnect(gone->contextConnection);
    }

    void post(const Notification &notification)
    {
        // On the stack for the usual few: progress is posted per chunk.
        QVarLengthArray<std::shared_ptr<Observer>, 16> snapshot;
        {
            QMutexLocker lock(&mutex);
            for (const auto &observer : observers) {
                if (observer->matches(notification.name, notification.sender))
                    snapshot.push_back(observer);
            }
        }
        for (const auto &observer : snapshot) {
            // Skips observers removed by an earlier callback in this same post.
            if (!observer->alive.load())
                continue;
            // An exception is logged and swallowed, so the remaining observers still run.
            PL_LOG_EXCEPTIONS(observer->callback(notification));
        }
    }
};

NotificationCenter::NotificationCenter() : d(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter()
{
    std::vector<std::shared_ptr<Observer>> gone;
    {
        QMutexLocker lock(&d->mutex);
        // Swapping empties the list under the lock; each observer is then marked dead and its
        // context connection is cut.
        gone.swap(d->observers);
    }
    for (const auto &observer : gone) {
        observer->alive.store(false);
        QObject::disconnect(observer->contextConnection);
    }
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, const void *sender, Callback callback)
{
    return addObserver(nullptr, name, sender, std::move(callback));
}

NotificationCenter::Token NotificationCenter::addObserver(QObject *context, const QString &name, const void *sender,
                                                          Callback callback)
{
    // An empty callback is refused with token 0, which is never issued because nextToken starts at
    // 1.
    PL_GUARD_OBJECT(callback, 0);
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->callback = std::move(callback);

    QMutexLocker lock(&d->mutex);
    // Taken under the lock, so concurrent adds get distinct, increasing tokens.
    const Token token = d->nextToken++;
    observer->token = token;
    if (context) {
        // Weak: the connection must not keep the center's state alive, and
        // the destructor above cuts it when the center goes first.
        std::weak_ptr<State> weak = d;
        observer->contextConnection = QObject::connect(context, &QObject::destroyed, [weak, token] {
            if (auto state = weak.lock())
                state->remove(token);
        });
    }
    // Appended at the end, so delivery follows the order observers were added.
    d->observers.push_back(std::move(observer));
    return token;
}

void NotificationCenter::removeObserver(Token token) { d->remove(token); }

int NotificationCenter::observerCount() const
{
    QMutexLocker lock(&d->mutex);
    return int(d->observers.size());
}

void NotificationCenter::post(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    d->post(Notification{name, sender, userInfo});
}

void NotificationCenter::postOnMainThread(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    if (isMainThread()) {
        post(name, sender, userInfo);
        return;
    }
    std::weak_ptr<State> weak = d;
    runOnMainThread(
        [weak, notification = Notification{name, sender, userInfo}] {
            if (auto state = weak.lock())
                state->post(notification);
        },
        false);
}

} // namespace parley
