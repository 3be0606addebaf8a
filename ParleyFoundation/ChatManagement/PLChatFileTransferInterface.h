#pragma once

// What chat rooms hand to the file-transfer manager.

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace parley {

class PLChatFileTransferInterface
{
public:
    virtual ~PLChatFileTransferInterface() = default;
    // A buddy offers files: {"sessionKey", "userID", "dpKey", "fileInfos"}.
    virtual void downloadRequestReceived(const QVariantMap &offer) = 0;
    // The offer of this file was withdrawn (or taken by another device).
    virtual void downloadCancelled(const QString &fileCookie) = 0;
    // The files of one cancellation, which may name thousands.
    virtual void downloadsCancelled(const QStringList &fileCookies)
    {
        for (const QString &cookie : fileCookies)
            downloadCancelled(cookie);
    }
    // The buddy refused this file.
    virtual void uploadRejected(const QString &fileCookie) = 0;
    // How a room ended.
    enum class RoomEnd {
        Left,      // the user left it, or the server closed it
        SignedOut, // it went with the account's line (lost, or signed out of)
    };
    // The room ends (before it is let go).
    virtual void roomEnded(const QString &, RoomEnd) {}
    // A member left the room (with the last of its logins there).
    virtual void memberLeftRoom(const QString &, const QString &) {}
};

} // namespace parley
