/*
 * Accepts TCP connections on the loopback address, wraps each socket in a LineConnection and hands
 * it to adopt, which also serves connections passed in from the relay. adopt parents the
 * connection to the server, deletes it later once it closes, records what it receives, and builds
 * a NotificationSession on it whose sign-in signal the server forwards. Sessions share the
 * AccountDirectory the server owns; dropping and pushing reach signed-in users through it, while
 * pinging walks a weak list of every session. The destructor deletes the connections before the
 * directory goes.
 */
#include "NotificationServer.h"

#include "AccountDirectory.h"
#include "FaultPlan.h"
#include "LineConnection.h"
#include "NotificationSession.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace localservice {

NotificationServer::NotificationServer(const AccountStore &accounts, KeyExchange &keyExchange,
                                       const FaultPlan &faults, QObject *parent)
    : QObject(parent), mAccounts(accounts), mKeyExchange(keyExchange), mFaults(faults),
      mDirectory(std::make_unique<AccountDirectory>(accounts)), mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &NotificationServer::acceptPending);
}

NotificationServer::~NotificationServer()
{
    // The connections (and their sessions) go first: they still use the directory.
    const auto connections = findChildren<LineConnection *>(Qt::FindDirectChildrenOnly);
    // Cutting every signal first keeps a connection's closed signal from reaching handlers while
    // the objects around it are being torn down.
    for (LineConnection *c : connections)
        c->disconnect();
    qDeleteAll(connections);
}

bool NotificationServer::listen(quint16 port, QString *error)
{
    if (mServer->listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = QStringLiteral("notification port %1: %2").arg(port).arg(mServer->errorString());
    return false;
}

quint16 NotificationServer::port() const
{
    return mServer->serverPort();
}

QString NotificationServer::host() const
{
    return QStringLiteral("127.0.0.1");
}

int NotificationServer::dropSignedIn(const QString &userID)
{
    // The list is a copy, so the loop and the count work on the sessions found before any of them
    // is dropped.
    const QList<NotificationSession *> sessions = mDirectory->sessionsOf(userID);
    for (NotificationSession *session : sessions)
        session->drop();
    return int(sessions.size());
}

int NotificationServer::pushToSignedIn(const QString &userID, const QByteArray &lines)
{
    const QList<NotificationSession *> sessions = mDirectory->sessionsOf(userID);
    for (NotificationSession *session : sessions)
        session->send(lines);
    return int(sessions.size());
}

void NotificationServer::acceptPending()
{
    // One newConnection signal can stand for several sockets, so the queue is drained until it
    // answers null.
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        auto *connection = new LineConnection(socket, this);
        connection->setTrickle(mFaults.trickle());
        adopt(connection);
    }
}

void NotificationServer::adopt(LineConnection *connection)
{
    connection->setParent(this);
    // UniqueConnection keeps a connection that is adopted again from getting a second deleteLater.
    connect(connection, &LineConnection::closed, connection, &QObject::deleteLater,
            Qt::UniqueConnection);
    mReceived.add(connection->record());
    auto *session = new NotificationSession(connection, *this);
    connect(session, &NotificationSession::signInCompleted, this,
            &NotificationServer::signInCompleted);
    // Sessions die with their connections and their pointers turn null; pruning them here keeps
    // the list from growing.
    mSessions.removeAll(nullptr);
    mSessions.append(session);
}

void NotificationServer::pingSignedIn()
{
    // A session may already be gone, so each pointer is checked before use.
    for (const QPointer<NotificationSession> &session : std::as_const(mSessions))
        if (session)
            session->ping();
}

} // namespace localservice
