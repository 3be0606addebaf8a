#pragma once

// The signals that ask the program to end, turned into a call on the event
// loop: SIGTERM (the desktop session ending, `kill`), SIGINT (Ctrl+C in the
// terminal it runs in) and SIGHUP (that terminal closed). The handler only
// writes a byte to a socket pair, and the notifier of the other end runs
// `onSignal` on the main thread, once: the quit it starts writes what the
// program holds, and a signal that comes meanwhile is only logged, so that
// it never ends the program half-way. While the object lives they are
// handled; afterwards the defaults come back. SIGINT and SIGHUP ignored when
// the process started (nohup, a job in the background of a script) stay
// ignored: whoever started it chose that.
// The messenger, its message box and the command-line driver each have one.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace parley {

class TerminationSignal final : public QObject
{
    Q_OBJECT

public:
    // `program` names the program in the log ("the messenger").
    TerminationSignal(const QString &program, std::function<void()> onSignal, QObject *parent = nullptr);
    ~TerminationSignal() override;

    // SIGXFSZ ignored from then on: a write past the file-size limit fails
    // with EFBIG instead of ending the process.
    static void ignoreFileSizeLimitSignal();

private:
    void received(int signal);

    QString mProgram;
    std::function<void()> mOnSignal;
    QSocketNotifier *mNotifier = nullptr;
    bool mQuitting = false;
    // The signals this object handles (some may have been left ignored).
    QList<int> mHandled;
};

} // namespace parley
