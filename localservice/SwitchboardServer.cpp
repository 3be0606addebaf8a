/*
 * Accepts switchboard connections on localhost and keeps the chat rooms in a table by key. Each
 * connection is wrapped in a LineConnection and a SwitchboardSession. Sessions call back here for
 * room lookup, the key exchange, traffic recording, block checks and memberLeft. The hook methods
 * walk a room's members and send them lines or cut their connections. A room leaves the table only
 * in memberLeft, when its last member has gone; a room nobody ever entered stays in it.
 */
#include "SwitchboardServer.h"

#include "AccountDirectory.h"
#include "LineConnection.h"
#include "SwitchboardRoom.h"
#include "SwitchboardSession.h"
#include "WireText.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

namespace localservice {

SwitchboardServer::SwitchboardServer(KeyExchange &keyExchange, QObject *parent)
    : QObject(parent), mKeyExchange(keyExchange), mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &SwitchboardServer::acceptPending);
}

SwitchboardServer::~SwitchboardServer()
{
    // The connections go with the server; nobody is told they left.
    for (SwitchboardSession *session : findChildren<SwitchboardSession *>())
        session->disconnect(this);
    mRooms.clear();
}

bool SwitchboardServer::listen(quint16 port, QString *error)
{
    if (mServer->listen(QHostAddress::LocalHost, port))
        return true;
    // The error text is filled in only when the caller passes a pointer for it.
    if (error)
        *error = QStringLiteral("switchboard port %1: %2").arg(port).arg(mServer->errorString());
    return false;
}

quint16 SwitchboardServer::port() const { return mServer->serverPort(); }

// The counter becomes four zero-padded decimal digits, followed by 16 hex digits of random;
// counter 7 gives "0007" then the 16 digits, and past 9999 the counter part grows wider.
QString SwitchboardServer::createRoom()
{
    // A counter keeps keys unique; the random part keeps them unguessable.
    const QString key = QStringLiteral("%1%2")
                            .arg(mNextRoom++, 4, 10, QLatin1Char('0'))
                            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    mRooms.insert(key, std::make_shared<SwitchboardRoom>(key));
    return key;
}

// An unknown key yields an empty shared_ptr, so this returns null; the raw pointer stays valid
// only while the table holds the room.
SwitchboardRoom *SwitchboardServer::room(const QString &key) const { return mRooms.value(key).get(); }

QStringList SwitchboardServer::memberIDs(const QString &key) const
{
    QStringList ids;
    if (SwitchboardRoom *r = room(key))
        for (SwitchboardSession *member : r->members())
            ids.append(member->loginID());
    return ids;
}

void SwitchboardServer::acceptPending()
{
    // Takes every queued connection on each signal, not just one.
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        // The connection is a child of the server, and the session becomes a child of the
        // connection, so a closed connection deletes itself and its session with it.
        auto *connection = new LineConnection(socket, this);
        connect(connection, &LineConnection::closed, connection, &QObject::deleteLater);
        new SwitchboardSession(connection, *this);
    }
}

void SwitchboardServer::memberLeft(SwitchboardSession *member)
{
    // The loop walks a copy, so the shared_ptrs keep each room alive even when mRooms.remove drops
    // it during the walk.
    const auto rooms = mRooms; // a room may go while we walk
    for (const auto &r : rooms) {
        const QList<SwitchboardSession *> members = r->members();
        if (!members.contains(member))
            continue;
        r->remove(member);
        // The QUIT goes out after the leaver has been removed, so it reaches only the members who
        // remain.
        for (SwitchboardSession *other : r->members())
            other->send(wireLine(QStringLiteral("QUIT"), 0, {member->loginID()}));
        if (r->isEmpty())
            mRooms.remove(r->key());
    }
}

void SwitchboardServer::closeRoom(const QString &key)
{
    if (SwitchboardRoom *r = room(key))
        for (SwitchboardSession *member : r->members()) {
            member->send(wireLine(QStringLiteral("DSEL"), 0, {QStringLiteral("0")}));
            // closeAfterWriting lets the DSEL reach the client before the connection closes.
            member->closeAfterWriting();
        }
}

void SwitchboardServer::timeOutRoom(const QString &key)
{
    if (SwitchboardRoom *r = room(key))
        for (SwitchboardSession *member : r->members())
            member->send(wireLine(QStringLiteral("QUIT"), 0, {QStringLiteral("1")}));
}

void SwitchboardServer::pushNotice(const QString &key, const QString &typeWord, const QString &message)
{
    if (SwitchboardRoom *r = room(key))
        for (SwitchboardSession *member : r->members())
            member->send(wireLine(QStringLiteral("SPSH"), 0, {typeWord, message}));
}

void SwitchboardServer::offerNewKey(const QString &key)
{
    if (SwitchboardRoom *r = room(key))
        for (SwitchboardSession *member : r->members())
            member->offerNewKey();
}

void SwitchboardServer::dropRoom(const QString &key)
{
    if (SwitchboardRoom *r = room(key))
        for (SwitchboardSession *member : r->members())
            member->abort();
}

int SwitchboardServer::dropMember(const QString &loginID)
{
    // Members are collected first because abort may lead to memberLeft changing mRooms mid-walk;
    // QPointer skips sessions already deleted. A member in two rooms is listed twice and counts
    // twice.
    QList<QPointer<SwitchboardSession>> cut;
    for (const auto &r : std::as_const(mRooms))
        for (SwitchboardSession *member : r->members())
            if (member->loginID() == loginID)
                cut << member;
    for (const QPointer<SwitchboardSession> &member : std::as_const(cut))
        if (member)
            member->abort();
    return int(cut.size());
}

bool SwitchboardServer::isKeptFrom(const QString &memberID, const QString &senderID) const
{
    // With no directory set, no line is ever kept from anyone.
    return mDirectory && mDirectory->blocks(memberID, senderID);
}

} // namespace localservice
