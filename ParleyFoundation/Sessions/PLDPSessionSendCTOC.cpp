// Messages that this client sends to another through the server (CTOC):
// chat invitations, peer-connection requests and answers, and the two ends of
// the bulk-mail hand-shake.
#include "PLDPSession.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "Log.h"
#include "Packet/PLSendCTOCPacket.h"

namespace parley {

// Every CTOC leaves through here with a fresh tid and answers what sendPacket answers. A null
// targetKey leaves the key unset on the packet, but an empty non-null key is still set.
bool PLDPSession::sendCTOC(const QString &targetID, const QString &ackType, const QString &targetKey,
                           const QString &text)
{
    PLSendCTOCPacket packet{qint32(tid())};
    packet.setTargetID(targetID);
    packet.setAckType(ackType);
    if (!targetKey.isNull())
        packet.setTargetKey(targetKey);
    packet.setBody(text);
    return sendPacket(packet);
}

bool PLDPSession::inviteUser(const QString &buddyID, const QVariantMap &sessionInfo)
{
    // All five values must be present and non-empty, except the port, which only has to exist. A
    // port value that does not convert to a number goes out as 0, since QVariant::toInt answers 0
    // on failure.
    const QString ip = sessionInfo.value(QStringLiteral("ip")).toString();
    const QVariant port = sessionInfo.value(QStringLiteral("port"));
    const QString key = sessionInfo.value(QStringLiteral("sessionKey")).toString();
    const QString userID = sessionInfo.value(QStringLiteral("userID")).toString();
    PL_GUARD_OBJECT(!buddyID.isEmpty() && !ip.isEmpty() && port.isValid() && !key.isEmpty() && !userID.isEmpty(),
                    false);
    // The two-string arg fills %1 and %2; the port and the key then fill %3 and %4 in turn. For
    // example, userID "u", ip "h", port 5000 and key "k" give "INVT u h 5000 k".
    return sendCTOC(buddyID, QStringLiteral("N"), QString(),
                    QStringLiteral("INVT %1 %2 %3 %4").arg(userID, ip).arg(port.toInt()).arg(key));
}

bool PLDPSession::requestP2PConnect(const QVariantMap &info)
{
    const auto text = [&info](const char *key) { return info.value(QLatin1String(key)).toString(); };
    // Only "portNo" is checked for presence rather than for text. "frCookie" is optional, and
    // every other key must be non-empty, or false is answered and nothing is sent.
    PL_GUARD_OBJECT(!text("userID").isEmpty() && !text("ip").isEmpty() && info.contains(QStringLiteral("portNo"))
                        && !text("p2pCookie").isEmpty() && !text("subCmd").isEmpty() && !text("dpKey").isEmpty(),
                    false);
    const QString address = QStringLiteral("%1:%2").arg(text("ip")).arg(info.value(QStringLiteral("portNo")).toInt());
    // Without frCookie the body carries three words after REQC, and with it four, ending in CR LF
    // either way. For example, subCmd "RES", ip "h", port 5000 and p2pCookie "c" give "REQC RES
    // h:5000 c\r\n".
    const QString body = text("frCookie").isEmpty()
        ? QStringLiteral("REQC %1 %2 %3\r\n").arg(text("subCmd"), address, text("p2pCookie"))
        : QStringLiteral("REQC %1 %2 %3 %4\r\n").arg(text("subCmd"), address, text("p2pCookie"), text("frCookie"));
    // The dpKey from info travels as the CTOC target key.
    return sendCTOC(text("userID"), QStringLiteral("N"), text("dpKey"), body);
}

bool PLDPSession::responseP2PConnect(const QVariantMap &info)
{
    QVariantMap answer = info;
    // A copy is made so the caller's map is untouched. Any subCmd it held is overwritten with
    // "RES", and every check of requestP2PConnect still applies.
    answer.insert(QStringLiteral("subCmd"), QStringLiteral("RES"));
    return requestP2PConnect(answer);
}

bool PLDPSession::sendMailReqPacket(const QVariantMap &info)
{
    const QString type = info.value(QStringLiteral("requestType")).toString();
    const QString cookie = info.value(QStringLiteral("fileCookie")).toString();
    const QString target = info.value(QStringLiteral("targetID")).toString();
    PL_GUARD_OBJECT(!type.isEmpty() && !cookie.isEmpty() && !target.isEmpty(), false);
    const QString ownID = PLMyInfoManager::sharedManager().velaID();
    // Any type other than "SSO" takes the FILE form, whose %1 appears twice and is filled with the
    // own velaID both times. For example, own ID "me" and cookie "c" give "MAIL 1 me FILE
    // REQUEST\tme\t1\tc". The SSO form uses mUserID instead.
    const QString prefix = type == QLatin1String("SSO")
        ? QStringLiteral("MAIL 1 %1 SSO REQUEST\t").arg(mUserID)
        : QStringLiteral("MAIL 1 %1 FILE REQUEST\t%1\t").arg(ownID);
    return sendCTOC(target, QStringLiteral("U"), QString(), prefix + QStringLiteral("1\t") + cookie);
}

bool PLDPSession::sendMailEndPacket(const QString &text)
{
    PL_GUARD_OBJECT(!text.isEmpty(), false);
    // The text is the hand-over's START turned into END: its last value is
    // the file cookie, which names the peer the START went to. The latest
    // sender of a message is anyone by now.
    const QString target = mMailPeers.take(text.section(QLatin1Char('\t'), -1));
    PL_GUARD_OBJECT(!target.isEmpty(), false);
    return sendCTOC(target, QStringLiteral("U"), QString(), text);
}

} // namespace parley
