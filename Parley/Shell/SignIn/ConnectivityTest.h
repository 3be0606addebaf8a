#pragma once

// The connectivity test as the shell uses it: started once at start-up, and
// asked by the sign-ins whether it has found a route yet.
// NetManagerConnectivity is the real one (PLNetManager); tests use their own.

#include <QList>
#include <QPointer>

#include <functional>

namespace parley::shell {

class ConnectivityTest
{
public:
    virtual ~ConnectivityTest() = default;
    virtual void checkNetworkStatus() = 0;
    // The direct login-dispatch route has been found usable.
    virtual bool isDPLMode() const = 0;
    // A test is running and has found no route yet: a sign-in started now
    // would go direct without knowing whether that works.
    virtual bool isAwaitingRoute() const = 0;
    // Runs `answered` once the test has found a route or tried every one
    // (bounded by the test's own time-out), unless `context` is gone; at
    // once when it is not awaiting a route.
    virtual void notifyWhenAnswered(QObject *context, std::function<void()> answered) = 0;
};

class NetManagerConnectivity final : public ConnectivityTest
{
public:
    ~NetManagerConnectivity() override;
    void checkNetworkStatus() override;
    bool isDPLMode() const override;
    bool isAwaitingRoute() const override;
    void notifyWhenAnswered(QObject *context, std::function<void()> answered) override;

private:
    void statusPosted();

    struct Waiter {
        QPointer<QObject> context;
        std::function<void()> answered;
    };
    QList<Waiter> mWaiters;
    quint64 mObserver = 0;
};

} // namespace parley::shell
