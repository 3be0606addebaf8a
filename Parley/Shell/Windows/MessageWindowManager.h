#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QString>
#include <QVariantMap>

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
};

} // namespace parley::shell
