#pragma once

// One messenger at a time on a home. A quitting messenger gives up its
// one-copy bus name as its windows go, yet goes on for a while: its last
// lines to the server (at most PLParleySession::kTunnelSignOutWaitMs), then
// the settings and the message box's records it still holds. A launch in
// that time finds no copy on the bus, and must not start on the same
// settings file and record folder before that process has ended.
//
// The process that starts a messenger holds an advisory lock (flock) on
// "messenger.lock" in the application folder until it ends: the kernel lets
// it go however the process ends, so nothing is ever left stale. The file
// stays, empty, and is never written.

#include <QString>

#include <chrono>
#include <functional>

namespace parley::shell {

class MessengerHomeLock
{
public:
    enum class Result {
        Taken,       // this process holds the home now
        InUse,       // another process held it for the whole wait
        NotLockable, // no lock file could be opened (see error())
    };

    // The lock file of the home's application folder.
    MessengerHomeLock();
    explicit MessengerHomeLock(const QString &lockFile);
    // Lets the home go.
    ~MessengerHomeLock();
    MessengerHomeLock(const MessengerHomeLock &) = delete;
    MessengerHomeLock &operator=(const MessengerHomeLock &) = delete;

    // Takes the home, waiting up to `wait` for the process that holds it
    // to end; `waiting` is called once, when it has to wait. The folder of
    // the lock file is made when missing.
    Result take(std::chrono::milliseconds wait, const std::function<void()> &waiting = {});

    bool isTaken() const { return mTaken; }
    QString path() const { return mPath; }
    // Why the lock file could not be opened.
    QString error() const { return mError; }

private:
    QString mPath;
    int mFd = -1;
    bool mTaken = false;
    QString mError;
};

} // namespace parley::shell
