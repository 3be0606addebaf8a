#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QString>
#include <QVariantMap>

class QWidget;

namespace parley::shell {

// The memo windows' manager.
class MessageWindowManager
{
public:
    virtual ~MessageWindowManager() = default;
    // Opens a received-memo window for the memo's details ("cookie" and the
    // rest of a memo notice), unless one is open for that cookie.
    virtual void createReceiveMessageWindowWithInfo(const QVariantMap &memoInfo) = 0;
    // Remembers a memo cookie under a transaction number (decimal text).
    virtual void setCookie(const QString &cookie, const QString &tid) = 0;

    // What ended the line the held windows wait for: it is lost, or the
    // machine went to sleep.
    enum class LineEnd { Lost, Sleep };

    // A lost line that will sign in again as the same account, or a sleep:
    // the compose windows with a memo being written (a new memo, or an
    // answer with text in it) stay open, their sending held until
    // releaseHeldComposeWindows() (the account is signed in again), saying
    // what ended the line. When the retry (or the wake) ends otherwise,
    // keepHeldComposeWindowsUntil() keeps those the user wrote in (receivers
    // or text), still held, saying that they go once that account is signed
    // in again, and closes the others; closeHeldComposeWindows() closes them
    // all (the user agreed to sign in as another account).
    virtual void holdComposeWindows(LineEnd why) { Q_UNUSED(why); }
    // One of those, which closing the child windows leaves open.
    virtual bool isHeldOpen(const QWidget *window) const
    {
        Q_UNUSED(window);
        return false;
    }
    virtual void releaseHeldComposeWindows() {}
    virtual void keepHeldComposeWindowsUntil(const QString &account) { Q_UNUSED(account); }
    // Some held window holds what the user wrote.
    virtual bool holdsWrittenMemos() const { return false; }
    virtual void closeHeldComposeWindows() {}
};

} // namespace parley::shell
