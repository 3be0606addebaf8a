#pragma once

// Times the steps of a sign-in. Each step has its own time-out from the
// endpoints configuration and is measured whole, from its start: bytes that
// come meanwhile do not restart it, so half a line, or a line that comes a
// byte at a time, ends the sign-in as surely as silence does.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace parley {

class PLSignInWatch : public QObject
{
    Q_OBJECT

public:
    enum class Step {
        None,
        Dispatch,   // connect to the login-dispatch server's answer (REQS)
        ServerKey,  // connect to the notification server and its key (NCPT)
        SessionKey, // the answer to the session key (PRVK)
        Account,    // the answer to the sign-in (LIN4)
        List,       // options, configuration, groups and buddies
    };

    // `expired` is called with the step whose time ran out; the watch is
    // stopped by then.
    explicit PLSignInWatch(std::function<void(Step)> expired, QObject *parent = nullptr);

    // Starts timing `step`, replacing the one being timed.
    void start(Step step);
    void stop();
    Step step() const { return mStep; }

    // The step's name for logs and errors ("dispatch", "NCPT", ...).
    static QString name(Step step);
    // The step's time-out in seconds, from the endpoints configuration.
    static double seconds(Step step);

private:
    std::function<void(Step)> mExpired;
    QTimer mTimer;
    Step mStep = Step::None;
};

} // namespace parley
