#include "PLRefusedRooms.h"

#include "Log.h"
#include "Sessions/PLChatCrypto.h"
#include "Sessions/PLSSSession.h"

#include <QPointer>
#include <QTimer>

namespace parley {

PLRefusedRooms::PLRefusedRooms(QObject *parent) : QObject(parent) {}

PLRefusedRooms::~PLRefusedRooms() { clear(); }

bool PLRefusedRooms::refuse(PLSSSession *session, bool encrypted)
{
    PL_GUARD_OBJECT(session, false);
    const QString key = session->key();
    if (mRooms.size() >= kMaxAtOnce || key.isEmpty() || mRooms.contains(key)) {
        session->shareBodyBudget(nullptr);
        session->disposeLater();
        return false;
    }
    mRooms.insert(key, session);
    session->setDelegate(this);
    session->setEncrypted(encrypted);
    session->connect();
    session->setEnter(true);
    QPointer<PLSSSession> guard(session);
    QTimer::singleShot(mTimeoutMs, this, [this, guard] {
        if (guard)
            drop(guard);
    });
    return true;
}

void PLRefusedRooms::drop(PLSSSession *session)
{
    const auto found = mRooms.constFind(session->key());
    if (found == mRooms.cend() || *found != session)
        return;
    mRooms.erase(found);
    session->setDelegate(nullptr);
    session->shareBodyBudget(nullptr);
    // Closing the line is how a member leaves: the switchboard tells the
    // others.
    session->disposeLater();
}

void PLRefusedRooms::clear()
{
    const QList<PLSSSession *> sessions = mRooms.values();
    for (PLSSSession *session : sessions)
        drop(session);
}

void PLRefusedRooms::ssSessionEnterResultReceived(PLSSSession *session) { drop(session); }

void PLRefusedRooms::ssSessionNcptPublicKeyReceived(PLSSSession *session, const QVariantMap &info)
{
    // The user's fields go enciphered, as they would into a room kept.
    const QByteArray publicKey = info.value(QStringLiteral("publicKey")).toByteArray();
    const std::optional<QVariantMap> made =
        mCrypto && !publicKey.isEmpty() ? mCrypto->encryptSessionKey(publicKey, true) : std::nullopt;
    const QString value = made ? made->value(QStringLiteral("value")).toString() : QString();
    if (value.isEmpty())
        return drop(session);
    session->setEncryptKey(value);
    session->sendPRVKPacket({{QStringLiteral("encodeType"), QStringLiteral("BASE64")},
                             {QStringLiteral("sessionKey"), value}});
}

void PLRefusedRooms::ssSessionWillCloseReceived(PLSSSession *session) { drop(session); }

void PLRefusedRooms::ssSessionErrorReceived(PLSSSession *session, const QVariantMap &) { drop(session); }

} // namespace parley
