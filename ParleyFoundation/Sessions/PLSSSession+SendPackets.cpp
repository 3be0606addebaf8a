// The senders of the switchboard session.
#include "PLSSSession.h"

#include "Log.h"
#include "PLSSInfoKeys.h"
#include "Packet/PLSendENTRPacket.h"
#include "Packet/PLSendESSKPacket.h"
#include "Packet/PLSendMESGPacket.h"
#include "Packet/PLSendNCPTPacket.h"
#include "Packet/PLSendPRVKPacket.h"
#include "Packet/PLSendWHSPPacket.h"

#include <exception>

namespace parley {

namespace {
// Names the absence flag in queued entries, and doubles as the type value in sendMESGPacket that
// selects AWAYMSG.
const QString kAbsence = QStringLiteral("absence");
} // namespace

bool PLSSSession::queueOrSend(const QString &text, bool absence)
{
    // Only a null string is refused. An empty message is queued or sent like any other.
    if (text.isNull()) {
        plLog(QStringLiteral("message is nil"));
        return false;
    }
    // While alone, the text is queued and true is returned although nothing was sent.
    // flushMessageQueue sends it with a fresh tid when USER or JOIN arrives.
    if (mIsAlone) {
        mMessageQueue.append(QueuedMessage{{sskeys::kMessage, text}, {kAbsence, absence}});
        return true;
    }
    return sendText(text, absence, static_cast<qint32>(tid()));
}

bool PLSSSession::sendMessage(const QString &text) { return queueOrSend(text, false); }

bool PLSSSession::leaveMessage(const QString &text) { return queueOrSend(text, true); }

bool PLSSSession::sendQueuedMessage(const QueuedMessage &entry)
{
    // Both keys must be present, as queueOrSend always writes them. An entry missing either is not
    // sent.
    PL_GUARD_OBJECT(entry.contains(sskeys::kMessage) && entry.contains(kAbsence), false);
    return sendText(entry.value(sskeys::kMessage).toString(), entry.value(kAbsence).toBool(), static_cast<qint32>(tid()));
}

bool PLSSSession::sendText(const QString &text, bool absence, qint32 packetTid)
{
    PLSendMESGPacket packet(packetTid);
    packet.setType(absence ? QStringLiteral("AWAYMSG") : QStringLiteral("MSG"));
    packet.setMsg(text);
    // A tid is remembered only after a successful send, so failed sends never count as lines that
    // may not have arrived.
    if (!sendPacket(packet))
        return false;
    // The deque keeps send order while the set mirrors it for lookups by
    // userLinesNotKnownToHaveArrived. The one past the limit evicts the oldest tid from both.
    mLineTids.push_back(packetTid);
    mLineTidSet.insert(packetTid);
    if (qsizetype(mLineTids.size()) > kRememberedLines) {
        mLineTidSet.remove(mLineTids.front());
        mLineTids.pop_front();
    }
    return true;
}

void PLSSSession::flushMessageQueue()
{
    // A send may end in a delegate call that closes the room; take the queue
    // one entry at a time so that nothing is sent twice.
    while (!mMessageQueue.isEmpty()) {
        // Each entry is removed before it is sent, so a send that leads to closing the room can
        // neither resend it nor iterate a changed list.
        const QueuedMessage entry = mMessageQueue.takeFirst();
        sendQueuedMessage(entry);
    }
}

bool PLSSSession::sendTypingInfo(int flag)
{
    // Typing notices are not queued while alone. They are dropped and reported as false.
    if (mIsAlone)
        return false;
    return sendMESGPacket({{sskeys::kType, QStringLiteral("typingInfo")}, {QStringLiteral("flag"), flag}});
}

bool PLSSSession::sendMESGPacket(const QVariantMap &info)
{
    const QString type = info.value(sskeys::kType).toString();
    // The id is taken whether or not the packet goes out.
    const qint32 packetTid = static_cast<qint32>(tid());
    if (type == sskeys::kMessage || type == kAbsence) {
        PL_GUARD_OBJECT(info.contains(sskeys::kMessage), false);
        return sendText(info.value(sskeys::kMessage).toString(), type == kAbsence, packetTid);
    }
    // Any type other than message, absence or typingInfo fails here with false.
    PL_GUARD_FLAG(type == QLatin1String("typingInfo"), false);
    PL_GUARD_OBJECT(info.contains(QStringLiteral("flag")), false);
    PLSendMESGPacket packet(packetTid);
    packet.setType(QStringLiteral("TYPING"));
    // A flag that is not numeric becomes "0" through toInt.
    packet.setMsg(QString::number(info.value(QStringLiteral("flag")).toInt()));
    return sendPacket(packet);
}

bool PLSSSession::sendAnimicon(const QString &animicon, const QString &userID)
{
    // Only null strings are refused, so empty ones are still sent.
    if (animicon.isNull() || userID.isNull()) {
        plLog(QStringLiteral("animicon or user ID is nil"));
        return false;
    }
    PLSendWHSPPacket packet(static_cast<qint32>(tid()));
    packet.setID(userID);
    packet.setType(QStringLiteral("ANIMICON"));
    packet.setSubType(QStringLiteral("OBJECT"));
    packet.setMsg(animicon);
    return sendPacket(packet);
}

bool PLSSSession::sendFileWhsp(const QVariantList &files, const QString &userID, const QString &subType)
{
    PLSendWHSPPacket packet(static_cast<qint32>(tid()));
    packet.setID(userID);
    packet.setType(QStringLiteral("FILE"));
    packet.setSubType(subType);
    for (const QVariant &item : files) {
        const QVariantMap file = item.toMap();
        const QVariant name = file.value(QStringLiteral("fileName"));
        const QVariant size = file.value(QStringLiteral("fileSize"));
        const QVariant cookie = file.value(QStringLiteral("fileCookie"));
        // Sending is all or nothing: one file missing its name, size or "fileCookie" aborts the
        // whole whisper. The key is "fileCookie", not the "cookie" used in received fileInfos
        // maps.
        if (!name.isValid() || !size.isValid() || !cookie.isValid()) {
            plLog(QStringLiteral("file information is incomplete: nothing sent"));
            return false;
        }
        // The size is sent as a signed 64-bit number.
        packet.addFile(name.toString(), size.toLongLong(), cookie.toString());
    }
    return sendPacket(packet);
}

bool PLSSSession::requestTransferFiles(const QVariantList &files, const QString &userID)
{
    PL_GUARD_OBJECT(!userID.isNull(), false);
    // The subtype word tells the receiver how to read the file list: REQUEST here, ACK, NACK or
    // CANCEL in the senders below.
    return sendFileWhsp(files, userID, QStringLiteral("REQUEST"));
}

bool PLSSSession::acceptTransferFiles(const QVariantList &files, const QString &userID)
{
    PL_GUARD_OBJECT(!userID.isNull(), false);
    return sendFileWhsp(files, userID, QStringLiteral("ACK"));
}

bool PLSSSession::rejectTransferFile(const QVariantMap &file, const QString &userID)
{
    PL_GUARD_OBJECT(!file.isEmpty(), false);
    PL_GUARD_OBJECT(!userID.isNull(), false);
    // A single file is wrapped in a one-element list for the shared sender.
    return sendFileWhsp({file}, userID, QStringLiteral("NACK"));
}

bool PLSSSession::cancelUploadFile(const QVariantMap &file, const QString &userID)
{
    PL_GUARD_OBJECT(!file.isEmpty(), false);
    return sendFileWhsp({file}, userID, QStringLiteral("CANCEL"));
}

bool PLSSSession::sendUnknownWhsp(const QString &type, const QString &userID)
{
    PLSendWHSPPacket packet(static_cast<qint32>(tid()));
    packet.setID(userID);
    packet.setType(type);
    // The UNKNOWN subtype answers a whisper type this client does not take, echoing that type
    // back.
    packet.setSubType(QStringLiteral("UNKNOWN"));
    return sendPacket(packet);
}

bool PLSSSession::sendUnknownMesg(const QString &type)
{
    PLSendMESGPacket packet(static_cast<qint32>(tid()));
    packet.setType(type);
    // The same idea for messages: the unknown type is echoed and the body is UNKNOWN.
    packet.setMsg(QStringLiteral("UNKNOWN"));
    return sendPacket(packet);
}

bool PLSSSession::sendDPImg(const QString &userID)
{
    PL_GUARD_OBJECT(!userID.isNull(), false);
    return false;
}

bool PLSSSession::sendNCPTPacket()
{
    PLSendNCPTPacket packet(static_cast<qint32>(tid()));
    packet.setUserID(mMyVelaID);
    // The range is the first two characters of the room key, fewer if the key is shorter.
    packet.setRange(mKey.left(2));
    return sendPacket(packet);
}

bool PLSSSession::sendPRVKPacket(const QVariantMap &info)
{
    const QString encodeType = info.value(QStringLiteral("encodeType")).toString();
    const QString sessionKey = info.value(QStringLiteral("sessionKey")).toString();
    // Empty values are refused as well as missing ones, and the packet then goes unsent.
    if (encodeType.isEmpty() || sessionKey.isEmpty()) {
        plLog(QStringLiteral("PRVK needs an encode type and a session key"));
        return false;
    }
    PLSendPRVKPacket packet(static_cast<qint32>(tid()));
    packet.setEncodeType(encodeType);
    packet.setSessionKey(sessionKey);
    return sendPacket(packet);
}

bool PLSSSession::sendEncryptedSessionKey(const QString &encryptedKey, const QString &encType)
{
    PL_GUARD_OBJECT(!encryptedKey.isEmpty(), false);
    PL_GUARD_OBJECT(!encType.isEmpty(), false);
    PLSendESSKPacket packet(static_cast<qint32>(tid()));
    packet.setEncSSKey(encryptedKey);
    packet.setEncType(encType);
    return sendPacket(packet);
}

bool PLSSSession::sendENTRPacket()
{
    try {
        PLSendENTRPacket packet(static_cast<qint32>(tid()));
        // The ID joins our user ID and dpKey with '|'. processWhspFile splits such IDs back when
        // they have three parts.
        packet.setID(QStringLiteral("%1|%2").arg(mMyVelaID, mProfile.dpKey));
        packet.setNickName(mProfile.nickName);
        packet.setName(mProfile.name);
        packet.setKey(mKey);
        packet.setCharEncodeType(QStringLiteral("UTF8"));
        // "C" declares an encrypted room and "P" a clear one, matching how sendPacket wraps or
        // passes lines.
        packet.setEncrypt(mIsEncrypted ? QStringLiteral("C") : QStringLiteral("P"));
        packet.setPver(QStringLiteral("3.0"));
        packet.setDeviceType(QStringLiteral("1"));
        packet.setClientVer(mProfile.clientVersion);
        packet.setOSVer(QStringLiteral("ko.macm"));
        packet.setCMN(mProfile.cmn);
        // The language pack field is set only when the profile has one.
        if (!mProfile.langPack.isEmpty())
            packet.setLangPack(mProfile.langPack);
        return sendPacket(packet);
    } catch (const std::exception &e) {
        plLog(QStringLiteral("exception = %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace parley
