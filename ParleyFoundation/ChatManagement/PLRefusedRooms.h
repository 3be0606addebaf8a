#pragma once

// Rooms the user is invited into that the client does not keep. Each is
// entered and left at once: the inviter's client sees the user join and
// leave, as when the user closes a chat, where an ignored invitation would
// leave him writing to nobody with nothing said. Only a few at once, each
// for a bounded time, so that invitations without end cost little.

#include "Sessions/PLSSSessionDelegate.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace parley {

class PLChatCrypto;
class PLSSSession;

class PLRefusedRooms final : public QObject, public PLSSSessionDelegate
{
    Q_OBJECT

public:
    // Refused rooms being entered and left at once; past them an invitation
    // is only ignored.
    static constexpr int kMaxAtOnce = 8;
    // A switchboard that has not let the user in by then is left as it is.
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit PLRefusedRooms(QObject *parent = nullptr);
    ~PLRefusedRooms() override;

    // The cipher of encrypted rooms (not owned; may be absent).
    void setCrypto(PLChatCrypto *crypto) { mCrypto = crypto; }
    void setTimeoutMs(int ms) { mTimeoutMs = ms; }

    // Takes the room's session, made as for a kept room but not connected:
    // connects, enters (encrypted as `encrypted` says) and leaves once the
    // switchboard has let the user in. False, the session dropped, when
    // kMaxAtOnce are under way or a room of that key is being left already.
    bool refuse(PLSSSession *session, bool encrypted);
    int count() const { return int(mRooms.size()); }
    bool contains(const QString &key) const { return mRooms.contains(key); }
    // Ends every refusal under way (a sign-out).
    void clear();

    // PLSSSessionDelegate
    void ssSessionEnterResultReceived(PLSSSession *session) override;
    void ssSessionNcptPublicKeyReceived(PLSSSession *session, const QVariantMap &info) override;
    void ssSessionWillCloseReceived(PLSSSession *session) override;
    void ssSessionErrorReceived(PLSSSession *session, const QVariantMap &info) override;

private:
    // Closes the connection (the switchboard tells the room the user left)
    // and lets the session go.
    void drop(PLSSSession *session);

    PLChatCrypto *mCrypto = nullptr;
    int mTimeoutMs = kDefaultTimeoutMs;
    // By room key; the sessions are disposed of, never deleted here.
    QHash<QString, PLSSSession *> mRooms;
};

} // namespace parley
