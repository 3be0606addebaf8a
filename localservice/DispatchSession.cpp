/*
 * Serves one client connection to the dispatch server. Each line is shape-checked, its tid is
 * parsed, and the server's fault plan is applied for its command word before the command runs.
 * Commands follow a fixed order, PVER then AUTH then REQS, tracked in mStep. REQS answers with the
 * notification server's address and records the client version that PVER gathered against the
 * user. RCON, allowed only before PVER, relays to one of this service's own ports and, for the
 * notification port, hands the connection over to the notification server.
 */
#include "DispatchSession.h"

#include "DispatchServer.h"
#include "FaultPlan.h"
#include "LineConnection.h"
#include "NotificationServer.h"
#include "ReplyCodes.h"
#include "WireCheck.h"
#include "WireText.h"

#include <QHostAddress>

namespace localservice {

namespace {

// The notification server's name in REQS answers.
const QString kNotificationServerName = QStringLiteral("ns-local");

// Fails with fewer than two fields or a non-integer tid; the value is read as an int and stored
// even when parsing fails.
bool parseTid(const QStringList &fields, qint64 *tid)
{
    if (fields.size() < 2)
        return false;
    bool ok = false;
    const int value = fields[1].toInt(&ok);
    *tid = value;
    return ok;
}

} // namespace

DispatchSession::DispatchSession(LineConnection *connection, DispatchServer &server)
    : QObject(connection), mConnection(connection), mServer(server)
{
    connect(connection, &LineConnection::lineReceived, this, &DispatchSession::handleLine);
    // Lines the connection refuses itself are logged and answered as malformed, with the tid that
    // tidForReply picks from the refused line's fields.
    connect(connection, &LineConnection::lineRefused, this, [this](const QString &line, const QString &why) {
        logRefusal("dispatch server", why, line);
        replyError(reply::kMalformed, tidForReply(wireSplit(line)));
    });
    // The connection deletes itself when closed, and this session, its child, goes with it.
    connect(connection, &LineConnection::closed, connection, &QObject::deleteLater);
}

void DispatchSession::replyError(int code, qint64 tid)
{
    // An error reply is just the code and the tid, e.g. code 500 with tid 9 gives "500 9\r\n".
    mConnection->write(QByteArray::number(code) + ' ' + QByteArray::number(tid) + "\r\n");
}

void DispatchSession::handleLine(const QString &line)
{
    const QStringList fields = wireSplit(line);
    const QString word = fields.value(0);
    // A shape fault is answered before the tid is parsed, so its reply uses tidForReply rather
    // than a parsed tid.
    if (const QString why = lineFault(line, fields, dispatchShapes()); !why.isEmpty()) {
        logRefusal("dispatch server", why, line);
        replyError(reply::kMalformed, tidForReply(fields));
        return;
    }
    qint64 tid = 0;
    if (!parseTid(fields, &tid)) {
        // A bad tid is answered with tid 0.
        replyError(reply::kMalformed, 0);
        return;
    }
    switch (mServer.faults().actionFor(word)) {
    // Drop and Silent end the line here with no answer. The other actions only change how the
    // connection writes and then let the command run, so it is the command's own answer that is
    // garbled, stalled, paced or delayed.
    case FaultPlan::Action::Drop: mConnection->abort(); return;
    case FaultPlan::Action::Silent: mConnection->setDeaf(true); return;
    case FaultPlan::Action::Garbage: mConnection->write(FaultPlan::garbageLines()); break;
    case FaultPlan::Action::Stall: mConnection->stallAfterNextWrite(); break;
    case FaultPlan::Action::Drip: mConnection->setTrickle(true, FaultPlan::kDripIntervalMs); break;
    case FaultPlan::Action::Throttle: {
        const FaultPlan::Pace pace = FaultPlan::throttlePace(mServer.faults().throttleRate(word));
        mConnection->setTrickle(true, pace.intervalMs, pace.bytesPerTick);
        break;
    }
    case FaultPlan::Action::Delay: mConnection->delayWrites(mServer.faults().delayMs(word)); break;
    case FaultPlan::Action::Oversize: // no dispatch answer carries a body
    case FaultPlan::Action::None: break;
    }

    if (word == QLatin1String("RCON")) {
        handleRCON(tid, fields);
    } else if (word == QLatin1String("PVER")) {
        // clientVersion, protocolVersion, langOS
        if (fields.size() != 5)
            return replyError(reply::kMalformed, tid);
        // PVER is accepted only once, as the first step; its client version is kept for REQS.
        if (mStep != Step::Opening)
            return replyError(reply::kNotNow, tid);
        mStep = Step::VersionChecked;
        mClientVersion = wireUnescape(fields[2]);
        mConnection->write(wireLine(word, tid, {QStringLiteral("N")})); // no upgrade needed
    } else if (word == QLatin1String("AUTH")) {
        if (fields.size() != 3 || wireUnescape(fields[2]).isEmpty())
            return replyError(reply::kMalformed, tid);
        if (mStep != Step::VersionChecked)
            return replyError(reply::kNotNow, tid);
        mStep = Step::Authenticated;
        // The answer echoes the unescaped field 2.
        mConnection->write(wireLine(word, tid, {wireUnescape(fields[2])}));
    } else if (word == QLatin1String("REQS")) {
        // authType, userID
        if (fields.size() != 4 || wireUnescape(fields[3]).isEmpty())
            return replyError(reply::kMalformed, tid);
        if (mStep != Step::Authenticated)
            return replyError(reply::kNotNow, tid);
        NotificationServer &ns = mServer.notification();
        // The client version from PVER is handed to the notification server under the user ID in
        // field 3.
        ns.setDispatchedVersion(wireUnescape(fields[3]), mClientVersion);
        mConnection->write(wireLine(word, tid,
                                    {kNotificationServerName, ns.host(),
                                     QString::number(ns.port())}));
    } else {
        // Unknown words get kUnsupported at any step.
        replyError(reply::kUnsupported, tid);
    }
}

void DispatchSession::handleRCON(qint64 tid, const QStringList &fields)
{
    // RCON host port: the relay connects on to that server. Only our own two
    // servers are reachable through it.
    if (fields.size() != 4)
        return replyError(reply::kMalformed, tid);
    // Only one RCON per connection, and only before PVER.
    if (mRelayed || mStep != Step::Opening)
        return replyError(reply::kNotNow, tid);
    const QString host = wireUnescape(fields[2]);
    bool ok = false;
    const uint port = fields[3].toUInt(&ok);
    NotificationServer &ns = mServer.notification();
    // Any loopback address names this machine (a client whose direct route
    // to one address is closed may still name it through the relay).
    const QHostAddress address(host);
    // A host that does not parse as an address just fails the loopback test and must then match
    // the notification host or "localhost" literally.
    const bool local = host == ns.host() || host == QLatin1String("localhost") || address.isLoopback();
    // An unparsable port, a non-local host, or a port other than the two servers' ports all answer
    // kNotNow.
    if (!ok || !local || (port != mServer.port() && port != ns.port()))
        return replyError(reply::kNotNow, tid);
    mConnection->write(wireLine(QStringLiteral("RCON"), tid));
    mRelayed = true;
    // When both servers share a port, the session stays a dispatch session.
    if (port == ns.port() && port != mServer.port()) {
        // From here on the notification server speaks on this connection.
        disconnect(mConnection, nullptr, this, nullptr);
        LineConnection *connection = mConnection;
        // Leaving the connection's object tree lets the session be deleted on its own while the
        // connection lives on under the notification server.
        setParent(nullptr);
        deleteLater();
        ns.adopt(connection);
    }
}

} // namespace localservice
