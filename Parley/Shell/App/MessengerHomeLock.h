#pragma once

// One messenger at a time on a home. A quitting messenger gives up its
// one-copy bus name as its windows go, yet goes on for a while: its last
// lines to the server (at most PLParleySession::kTunnelSignOutWaitMs), then
// the settings and the message box's records it still holds. A launch in
// that time finds no copy on the bus, and must not start on the same
// settings file and record folder before that process has ended. A
// messenger of the home on another desktop session is on no bus this
// launch sees either: that one is not quitting, and waiting for it would
// be waiting in vain.
//
// The process that starts a messenger holds an advisory lock (flock) on
// "messenger.lock" in the application folder until it ends, and, until it
// starts quitting, a second lock on the file's first byte (an open file
// description's record lock, apart from flock's) saying that it runs. The
// kernel lets both go however the process ends, so nothing is ever left
// stale. The file stays, empty, and is never written.

#include <QString>

#include <chrono>
#include <functional>

namespace parley::shell {

class MessengerHomeLock
{
public:
    enum class Result {
        Taken,       // this process holds the home now
        Running,     // a messenger that is not quitting holds it
        InUse,       // a quitting messenger held it for the whole wait
        NotLockable, // no lock file could be opened (see error())
    };

    // The lock file of the home's application folder.
    MessengerHomeLock();
    explicit MessengerHomeLock(const QString &lockFile);
    // Lets the home go.
    ~MessengerHomeLock();
    MessengerHomeLock(const MessengerHomeLock &) = delete;
    MessengerHomeLock &operator=(const MessengerHomeLock &) = delete;

    // Takes the home, saying that a messenger runs on it. Held by one that
    // runs: answers Running at once. Held by one that is quitting: waits up
    // to `wait` for that process to end, and `waiting` is called once, when
    // it has to wait. The folder of the lock file is made when missing.
    Result take(std::chrono::milliseconds wait, const std::function<void()> &waiting = {});
    // This messenger is quitting: a launch from now on waits for this
    // process to end instead of ending at once. The home stays taken.
    void markQuitting();

    bool isTaken() const { return mTaken; }
    QString path() const { return mPath; }
    // Why the lock file could not be opened.
    QString error() const { return mError; }

private:
    enum class Mark { Ours, Others, Unsupported };
    // Marks the home as run by this process: answers whether another
    // process holds the mark, or marks are not to be had on this file.
    Mark markRunning();

    QString mPath;
    int mFd = -1;
    bool mTaken = false;
    bool mMarked = false;
    QString mError;
};

} // namespace parley::shell
