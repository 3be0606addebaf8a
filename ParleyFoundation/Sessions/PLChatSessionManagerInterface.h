#pragma once

// What the sign-in asks of the chat-session manager: the user's proxy
// settings for the chat-room sessions it opens. The real manager implements it.

#include <QList>
#include <QString>

namespace parley {

class PLSession;

class PLChatSessionManagerInterface
{
public:
    virtual ~PLChatSessionManagerInterface() = default;
    virtual void setProxyMode(int mode, const QString &serverIP, int portNo) = 0;
    // The account session's use: forget every room; a room's server address.
    virtual void reset() = 0;
    // The account session's sign-out: every room is forgotten as by
    // reset(), but a room with lines still on their way lets them go first
    // (within the sign-out's bound) and then tells how many of the user's
    // lines may not have arrived. Answers the rooms still draining, those
    // the user left before among them.
    virtual QList<PLSession *> leaveRooms()
    {
        reset();
        return {};
    }
    virtual QString ipForSession(const QString &sessionKey) = 0;
    virtual int portForSession(const QString &sessionKey) = 0;
};

} // namespace parley
