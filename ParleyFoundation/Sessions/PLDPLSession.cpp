#include "PLDPLSession.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PLManagerRegistry.h"
#include "Packet/PLRecvPacket.h"
#include "Packet/PLRecvPacketBuilder.h"
#include "Packet/PLRecvREQSPacket.h"
#include "Packet/PLSendAUTHPacket.h"
#include "Packet/PLSendPVERPacket.h"
#include "Packet/PLSendREQSPacket.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PLNetManager.h"

#include <QHostAddress>
#include <QPointer>

#include <algorithm>

namespace parley {

PLDPLSession::PLDPLSession(QObject *parent) : PLSession(parent)
{
    const PLEndpoints endpoints = PLEndpoints::current();
    setHostAddress(endpoints.dispatchHost, endpoints.dispatchPort);
}

bool PLDPLSession::sendRequestForDPServerInfo()
{
    PLSendPVERPacket packet{qint32(tid())};
    packet.setClientVersion(mClientVersion);
    packet.setProtocolVersion(mProtocolVersion);
    packet.setLangOS(mLangOS);
    sendPacket(packet);
    return true;
}

void PLDPLSession::onSocketDidConnectToHost(AsyncSocket *socket, const QString &, quint16)
{
    QString myIP = PLNetManager::sharedManager().myIPAddress();
    // Without a connectivity test (a client that skips it) the address is the
    // one this connection leaves from: buddies' peer connections are answered
    // with it, and an empty one is never sent.
    if (myIP.isEmpty() && socket) {
        bool isIPv4 = false;
        const quint32 local = QHostAddress(socket->localHost()).toIPv4Address(&isIPv4);
        if (isIPv4)
            myIP = QHostAddress(local).toString();
    }
    PLMyInfoManager::sharedManager().setIPAddress(myIP);
    PLManagerRegistry::p2pSessionManager().setMyIP(myIP);
    // In relay mode the owner sends RCON; the relay's answer leads to PVER.
    if (isPRSMode())
        return;
    sendRequestForDPServerInfo();
}

namespace {
const QString kDispatchWords[] = {QStringLiteral("PVER"), QStringLiteral("AUTH"), QStringLiteral("REQS")};
} // namespace

bool PLDPLSession::isDispatchWord(QStringView word)
{
    return std::find(std::begin(kDispatchWords), std::end(kDispatchWords), word) != std::end(kDispatchWords);
}

bool PLDPLSession::dispatchRequestPending()
{
    for (const QString &word : kDispatchWords)
        if (pendingRequests().hasWord(word))
            return true;
    return false;
}

void PLDPLSession::headerReceived(const QString &line)
{
    PL_GUARD_OBJECT(!line.isNull());
    std::unique_ptr<PLRecvPacket> packet = PLRecvPacketBuilder::setPacketString(line);
    // Each step answers the one request waiting for it: any other line (an
    // unknown or invalid one, a reply again or out of turn, an error code)
    // changes nothing, and a flood of them closes the line.
    if (!packet || !packet->isValid())
        return lineChangedNothing();
    const QString &command = packet->command();
    if (command == QLatin1String("RCON")) {
        // The relay answers once, before the dispatch exchange begins.
        if (dispatchRequestPending() || !takeRelayAnswer())
            return lineChangedNothing();
        if (mDelegate)
            mDelegate->dplSessionRemoteConnected(this, {});
        return;
    }
    if (!isDispatchWord(command) || !pendingRequests().takeWord(command))
        return lineChangedNothing();
    if (command == QLatin1String("PVER")) {
        PLSendAUTHPacket auth{qint32(tid())};
        auth.setAuthType(mAuthType);
        sendPacket(auth);
    } else if (command == QLatin1String("AUTH")) {
        PLSendREQSPacket reqs{qint32(tid())};
        reqs.setAuthType(mAuthType);
        reqs.setUserID(mUserID);
        sendPacket(reqs);
    } else if (command == QLatin1String("REQS")) {
        const auto *replyPacket = dynamic_cast<const PLRecvREQSPacket *>(packet.get());
        PL_GUARD_OBJECT(replyPacket);
        const PLRecvREQSPacket &reply = *replyPacket;
        PLMyInfoManager &myInfo = PLMyInfoManager::sharedManager();
        myInfo.setDpName(reply.serverName());
        myInfo.setDpIP(reply.serverIP());
        myInfo.setDpPort(reply.serverPort());
        mDPServerInfo = {{QStringLiteral("tid"), QString::number(reply.tID())},
                         {QStringLiteral("servername"), reply.serverName()},
                         {QStringLiteral("ip"), reply.serverIP()},
                         {QStringLiteral("port"), QString::number(reply.serverPort())}};
        if (mDelegate)
            mDelegate->dplSessionDpServerInfoReceived(this, mDPServerInfo);
    }
}

void PLDPLSession::bodyReceived(const QByteArray &)
{
    plLog(QStringLiteral("Unknown Packet!!"));
    lineChangedNothing();
}

void PLDPLSession::onSocketWillDisconnectWithError(AsyncSocket *socket, const std::optional<AsyncSocketError> &error)
{
    PLSession::onSocketWillDisconnectWithError(socket, error);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kSessionClosed), this,
                                             {{QString::fromLatin1(notifications::kSessionClosedKey),
                                               QStringLiteral("DPLSessionRetry")}});
}

} // namespace parley
