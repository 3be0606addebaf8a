#pragma once

// SIGTERM, SIGINT (Ctrl+C in the terminal the messenger runs in) and SIGHUP
// (that terminal closed) as a Qt signal on the main thread: the handler only
// writes a byte into a socket pair that the event loop watches. SIGINT and
// SIGHUP ignored when the box started (the messenger run with nohup, say)
// stay ignored: the box then ends on the messenger's word.

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace pigeonhole {

class PGHTerminationSignal : public QObject
{
    Q_OBJECT

public:
    explicit PGHTerminationSignal(QObject *parent = nullptr);
    ~PGHTerminationSignal() override;

Q_SIGNALS:
    void received();

private:
    QSocketNotifier *mNotifier = nullptr;
    // The signals this object handles (some may have been left ignored).
    QList<int> mHandled;
};

} // namespace pigeonhole
