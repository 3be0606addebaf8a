// The handlers of the switchboard session: one per command word.
#include "PLSSSession.h"

#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PLChatCrypto.h"
#include "PLDPSessionHandlerSupport.h"
#include "PLSSInfoKeys.h"
#include "Packet/PLRecvCRPTPacket.h"
#include "Packet/PLRecvERRPacket.h"
#include "Packet/PLRecvJOINPacket.h"
#include "Packet/PLRecvMESGPacket.h"
#include "Packet/PLRecvNCPTPacket.h"
#include "Packet/PLRecvPBLKPacket.h"
#include "Packet/PLRecvPRVKPacket.h"
#include "Packet/PLRecvQUITPacket.h"
#include "Packet/PLRecvSPSHPacket.h"
#include "Packet/PLRecvUSERPacket.h"
#include "Packet/PLRecvWHSPPacket.h"

#include <QPointer>

namespace parley {

namespace {

using dphandlers::as;

// The "fileInfos" of a FILE whisper; nothing when the count is missing.
std::optional<QVariantList> fileInfos(const PLRecvWHSPPacket &packet)
{
    // A null value means the packet has no "fileCount" key, and the caller's guard then drops the
    // whole notice. A count that is present but not a number reads as 0 through toInt, so the
    // notice gives an empty list rather than nothing.
    const QString count = packet.dataForKey(QStringLiteral("fileCount"));
    if (count.isNull())
        return std::nullopt;
    QVariantList infos;
    const int n = count.toInt();
    for (int i = 0; i < n; ++i) {
        // Each file is looked up by its index. An entry without a cookie is logged and skipped, so
        // the list can be shorter than the count: with fileCount "3" and no cookie at index 1, two
        // maps come back.
        const QString cookie = packet.dataForKey(QStringLiteral("cookie"), i);
        if (cookie.isNull()) {
            plLog(QStringLiteral("information extraction error"));
            continue;
        }
        const QString name = packet.dataForKey(QStringLiteral("fileName"), i);
        const QString size = packet.dataForKey(QStringLiteral("fileSize"), i);
        // A missing name becomes an empty string. A missing size reaches PLFileSizeFromString as a
        // null string, which fails to parse and yields ~quint64(0), all bits set.
        infos.append(QVariantMap{{QStringLiteral("fileName"), name.isNull() ? QString(QLatin1String("")) : name},
                                 {QStringLiteral("fileSize"), PLFileSizeFromString(size.isNull() ? QString() : size)},
                                 {QStringLiteral("cookie"), cookie}});
    }
    return infos;
}

// Follows the same count rule as fileInfos, but keeps only the cookies and drops cookie-less
// entries without logging. It feeds the cancel notices, which need nothing else.
std::optional<QVariantList> fileCookies(const PLRecvWHSPPacket &packet)
{
    const QString count = packet.dataForKey(QStringLiteral("fileCount"));
    if (count.isNull())
        return std::nullopt;
    QVariantList cookies;
    const int n = count.toInt();
    for (int i = 0; i < n; ++i) {
        const QString cookie = packet.dataForKey(QStringLiteral("cookie"), i);
        if (!cookie.isNull())
            cookies.append(cookie);
    }
    return cookies;
}
} // namespace

// Each command word is bound to a member handler, so ESSK and unknown words share
// processDefaultPackets. That handler tells the two apart by the packet's own command.
void PLSSSession::registerHandlers()
{
    // The lambda captures this together with the member pointer, so every registered callable
    // invokes the handler on this session.
    const auto add = [this](const char *word, void (PLSSSession::*handler)(PLRecvPacket &)) {
        registerProcessMethod(QString::fromLatin1(word), [this, handler](PLRecvPacket &p) { (this->*handler)(p); });
    };
    add("RCON", &PLSSSession::processRCONPackets);
    add("NCPT", &PLSSSession::processNCPTPackets);
    add("PRVK", &PLSSSession::processPRVKPackets);
    add("PBLK", &PLSSSession::processPBLKPackets);
    add("ESSK", &PLSSSession::processDefaultPackets);
    add("CRPT", &PLSSSession::processCRPTPackets);
    add("USER", &PLSSSession::processUSERPackets);
    add("ENTR", &PLSSSession::processENTRPackets);
    add("MESG", &PLSSSession::processMESGPackets);
    add("SPSH", &PLSSSession::processSPSHPackets);
    add("QUIT", &PLSSSession::processQUITPackets);
    add("WHSP", &PLSSSession::processWHSPPackets);
    add("JOIN", &PLSSSession::processJOINPackets);
    add("DSEL", &PLSSSession::processDSELPackets);
    add("default", &PLSSSession::processDefaultPackets);
}

// takeRelayAnswer consumes the single expected relay answer. A second RCON counts as a line that
// changed nothing and reaches no delegate.
void PLSSSession::processRCONPackets(PLRecvPacket &)
{
    // The relay answers once, before the room is entered.
    if (!takeRelayAnswer())
        return lineChangedNothing();
    if (mDelegate)
        mDelegate->ssSessionRemoteConnected(this);
}

void PLSSSession::processNCPTPackets(PLRecvPacket &packet)
{
    // The cast result is guarded, so a packet that is not an NCPT stops here before any field is
    // read.
    auto *ncpt = as<PLRecvNCPTPacket>(packet);
    PL_GUARD_OBJECT(ncpt);
    PL_GUARD_OBJECT(!ncpt->encodeType().isEmpty());
    // A key for no NCPT of ours is read past, not exchanged for.
    if (!pendingRequests().take(ncpt->tID())) {
        // Even an unmatched NCPT carries a body. Its length is still awaited below so those bytes
        // are consumed, and DiscardedBody makes bodyReceived drop them unparsed.
        lineChangedNothing();
        mBodyType = DiscardedBody;
    } else {
        // Kept until the body arrives, when receiveNCPTBody adds the public key to this map.
        mHeaderInfoForBody = {{QStringLiteral("tid"), QString::number(ncpt->tID())},
                              {QStringLiteral("encodeType"), ncpt->encodeType()}};
        mBodyType = NCPTBody;
    }
    // Both branches reach this call, so the body is always read off the stream whatever its fate.
    notifyWhenBodyReceivedWithLength(ncpt->bodyLen());
}

void PLSSSession::processPRVKPackets(PLRecvPacket &packet)
{
    auto *prvk = as<PLRecvPRVKPacket>(packet);
    PL_GUARD_OBJECT(prvk);
    // One entry per key sent: an "OK" again, or for no PRVK of ours, enters
    // nothing (nor does a refusal).
    if (prvk->success() != QLatin1String("OK") || !pendingRequests().take(prvk->tID()))
        return lineChangedNothing();
    // Encrypted entry therefore runs NCPT, then the key body, then PRVK, then an OK answer, then
    // ENTR. Clear rooms go straight to ENTR through enter().
    sendENTRPacket();
}

void PLSSSession::processPBLKPackets(PLRecvPacket &packet)
{
    auto *pblk = as<PLRecvPBLKPacket>(packet);
    PL_GUARD_OBJECT(pblk);
    // Unlike NCPT, the key here sits in the header and no body follows.
    if (mDelegate)
        mDelegate->ssSessionPublicKeyReceived(this, {{QStringLiteral("tid"), QString::number(pblk->tID())},
                                                     {QStringLiteral("publicKey"), pblk->publicKey()}});
}

void PLSSSession::processCRPTPackets(PLRecvPacket &packet)
{
    auto *crpt = as<PLRecvCRPTPacket>(packet);
    PL_GUARD_OBJECT(crpt);
    // The tid is recorded before the body arrives. The deciphered line is then checked on its own.
    setMReceivedTid(crpt->tID());
    mBodyType = CRPTBody;
    notifyWhenBodyReceivedWithLength(crpt->bodyLen());
}

void PLSSSession::bodyReceived(const QByteArray &body)
{
    // The type is reset to CRPTBody before dispatch, so a later body defaults to an envelope.
    // DiscardedBody matches neither branch and the body is dropped.
    const int type = mBodyType;
    mBodyType = CRPTBody;
    if (type == NCPTBody)
        receiveNCPTBody(body);
    else if (type == CRPTBody)
        receiveEnvelopeBody(body);
}

void PLSSSession::receiveNCPTBody(const QByteArray &body)
{
    QVariantMap info = mHeaderInfoForBody;
    // The header info is cleared before the guard, so a stale header can never pair with a later
    // body. A body with no pending header stops at the guard.
    mHeaderInfoForBody.clear();
    PL_GUARD_OBJECT(!info.isEmpty());
    info.insert(QStringLiteral("publicKey"), body);
    if (mDelegate)
        mDelegate->ssSessionNcptPublicKeyReceived(this, info);
}

void PLSSSession::receiveEnvelopeBody(const QByteArray &body)
{
    PL_GUARD_OBJECT(!body.isEmpty());
    PL_GUARD_OBJECT(mCrypto);
    PL_GUARD_OBJECT(!mEncryptKey.isEmpty());
    const QString cipherText = QString::fromUtf8(body);
    // A body that fails to decipher is dropped silently.
    const std::optional<QString> plain = mCrypto->deCryptMessage(cipherText, mEncryptKey);
    if (!plain)
        return;
    // A body that "decrypts" to itself was never enciphered: a room that is
    // encrypted takes nothing in clear.
    if (*plain == cipherText) {
        plLog(QStringLiteral("plaintext envelope refused (%1)").arg(mKey));
        return;
    }
    // Surrounding whitespace is trimmed, so a line of blanks counts as empty and is dropped.
    const QString line = plain->trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1String("CRPT ")))
        return; // an envelope never holds another envelope
    // The deciphered line goes to the base class's header handling and, from there, to the handler
    // for its own command word.
    PLSession::headerReceived(line);
}

void PLSSSession::processUSERPackets(PLRecvPacket &packet)
{
    auto *user = as<PLRecvUSERPacket>(packet);
    PL_GUARD_OBJECT(user);
    PL_GUARD_OBJECT(!user->ID().isEmpty());
    PL_GUARD_OBJECT(!user->nickName().isNull());
    PL_GUARD_OBJECT(!user->name().isNull());
    // The session is marked not alone before the delegate runs. Later sends then go out directly
    // instead of queueing.
    mIsAlone = false;
    // The delegate may destroy the session, and the QPointer turns null if it does, so nothing
    // touches this afterwards.
    QPointer<PLSSSession> self(this);
    if (mDelegate)
        mDelegate->ssSessionUserReceived(this, {{sskeys::kVelaID, user->ID()},
                                                {QStringLiteral("nickName"), user->nickName()},
                                                {QStringLiteral("name"), user->name()},
                                                {QStringLiteral("index"), user->index()},
                                                {QStringLiteral("count"), user->count()}});
    // What was said between entering and the member list goes now: the room
    // has members, and no JOIN may ever come to send it.
    if (self)
        flushMessageQueue();
}

void PLSSSession::processENTRPackets(PLRecvPacket &packet)
{
    // An ENTR answer counts only for a pending request, and each one is taken once.
    if (!pendingRequests().take(packet.tID()))
        return lineChangedNothing();
    // A room that is left tells nobody it was entered: its answers only
    // confirm its last lines.
    if (isDraining())
        return;
    // Either the notification's observers or the delegate may delete the session, so self is
    // checked between the two calls.
    QPointer<PLSSSession> self(this);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kSSSessionEnterResultReceived), nullptr,
                                             {{QStringLiteral("key"), mKey}});
    if (self && mDelegate)
        mDelegate->ssSessionEnterResultReceived(this);
}

void PLSSSession::processMESGPackets(PLRecvPacket &packet)
{
    auto *mesg = as<PLRecvMESGPacket>(packet);
    PL_GUARD_OBJECT(mesg);
    // Anything that is not a relayed message is treated as the server's acknowledgement, matched
    // against our pending tid.
    if (mesg->packetType() != PLRecvMESGPacket::Message) {
        // The acknowledgement of a message of ours, once.
        if (!pendingRequests().take(mesg->tID()))
            lineChangedNothing();
        return;
    }
    const QString type = mesg->type();
    // Emoticon notices and types this client does not know change nothing;
    // another member's client may send them at will.
    if (type != QLatin1String("TYPING") && type != QLatin1String("MSG") && type != QLatin1String("AWAYMSG")
        && type != QLatin1String("INK"))
        return lawfulLineChangedNothing();
    // Without a delegate, a recognised type is read and simply goes nowhere.
    if (!mDelegate)
        return;
    if (type == QLatin1String("TYPING")) {
        // For TYPING, the msg field carries the flag value and is passed on as-is.
        mDelegate->ssSessionTypingInfoReceived(this, {{sskeys::kVelaID, mesg->ID()}, {QStringLiteral("flag"), mesg->msg()}});
        return;
    }
    const QVariantMap info{{sskeys::kVelaID, mesg->ID()}, {sskeys::kMessage, mesg->msg()}};
    if (type == QLatin1String("MSG"))
        mDelegate->ssSessionMessageReceived(this, info);
    else if (type == QLatin1String("AWAYMSG"))
        mDelegate->ssSessionAwayMessageReceived(this, info);
    else if (type == QLatin1String("INK"))
        mDelegate->ssSessionInkMessageReceived(this, info);
}

void PLSSSession::processSPSHPackets(PLRecvPacket &packet)
{
    auto *spsh = as<PLRecvSPSHPacket>(packet);
    PL_GUARD_OBJECT(spsh);
    const int type = spsh->packetType();
    // The check relies on the enum order from BankWarning to CustomMessage. Other SPSH types are
    // ignored and are not reported as lines that changed nothing.
    if (type >= PLRecvSPSHPacket::BankWarning && type <= PLRecvSPSHPacket::CustomMessage && mDelegate)
        mDelegate->ssSessionSpshMsgReceived(this, {{sskeys::kMessage, spsh->msg()}, {QStringLiteral("type"), type}});
}

void PLSSSession::processQUITPackets(PLRecvPacket &packet)
{
    auto *quit = as<PLRecvQUITPacket>(packet);
    PL_GUARD_OBJECT(quit);
    PL_GUARD_OBJECT(!quit->ID().isEmpty());
    // A timeout closes the connection unless the room is already draining. The guard flags a
    // failed disconnect.
    if (quit->isTimeOut()) {
        // A room that is left ends with its drain: the server closes it.
        if (!isDraining())
            PL_GUARD_FLAG(disconnect());
        return;
    }
    // Overflow notices are lawful but ignored, and only a plain QUIT reaches the delegate.
    if (quit->isOverflow())
        return lawfulLineChangedNothing();
    if (mDelegate)
        mDelegate->ssSessionUserQuitReceived(this, {{sskeys::kVelaID, quit->ID()}});
}

void PLSSSession::processJOINPackets(PLRecvPacket &packet)
{
    auto *join = as<PLRecvJOINPacket>(packet);
    PL_GUARD_OBJECT(join);
    PL_GUARD_OBJECT(!join->ID().isEmpty());
    PL_GUARD_OBJECT(!join->nickName().isNull());
    PL_GUARD_OBJECT(!join->name().isNull());
    QPointer<PLSSSession> self(this);
    if (mDelegate)
        mDelegate->ssSessionJoinReceived(this, {{sskeys::kVelaID, join->ID()},
                                                {QStringLiteral("nickName"), join->nickName()},
                                                {QStringLiteral("name"), join->name()}});
    // Unlike USER, mIsAlone changes only once the session is known to survive the delegate call.
    if (!self)
        return;
    mIsAlone = false;
    // Any messages queued while the session was alone go out now, one at a time.
    flushMessageQueue();
}

void PLSSSession::processWHSPPackets(PLRecvPacket &packet)
{
    auto *whsp = as<PLRecvWHSPPacket>(packet);
    PL_GUARD_OBJECT(whsp);
    if (whsp->packetType() == PLRecvWHSPPacket::Acknowledgement) {
        // The acknowledgement of a whisper of ours, once; with tid 0, a
        // bare notice of another member's.
        if (pendingRequests().take(whsp->tID()))
            return;
        // A tid of 0 marks another member's notice, which is lawful. A nonzero tid that we never
        // sent counts as a stray line.
        return whsp->tID() == 0 ? lawfulLineChangedNothing() : lineChangedNothing();
    }
    if (whsp->packetType() == PLRecvWHSPPacket::File) {
        processWhspFile(*whsp);
        return;
    }
    // The kinds this client does not take (typing notices, answers
    // "UNKNOWN" among them) and animicon notices of other kinds change
    // nothing; another member's client may send them at will.
    if (whsp->packetType() != PLRecvWHSPPacket::Animicon
        || (whsp->packetSubType() != PLRecvWHSPPacket::Object && whsp->packetSubType() != PLRecvWHSPPacket::Ack))
        return lawfulLineChangedNothing();
    // Unknown kinds and subtypes have already returned above, so only OBJECT or ACK animicons get
    // this far.
    if (!mDelegate)
        return;
    if (whsp->packetSubType() == PLRecvWHSPPacket::Object) {
        const QString animicon = whsp->dataForKey(QStringLiteral("animicon"));
        PL_GUARD_OBJECT(!animicon.isNull());
        // OBJECT takes its payload from the "animicon" key. ACK below passes the whole packet
        // string instead.
        mDelegate->ssSessionAnimiconReceived(this, {{sskeys::kUserID, whsp->ID()}, {QStringLiteral("animiconInfo"), animicon}});
    } else if (whsp->packetSubType() == PLRecvWHSPPacket::Ack) {
        mDelegate->ssSessionAnimiconAck(this, {{sskeys::kUserID, whsp->ID()},
                                               {QStringLiteral("animiconInfo"), whsp->packetString()}});
    }
}

void PLSSSession::processWhspFile(const PLRecvWHSPPacket &packet)
{
    if (!mDelegate)
        return;
    // A sender of the form "u1|d|7" splits into userID "u1" and dpKey "d|7". Any other shape keeps
    // the whole ID and dpKey "0".
    const QString sender = packet.ID();
    QString userID = sender;
    QString dpKey = QStringLiteral("0");
    const QStringList parts = sender.split(QLatin1Char('|'));
    if (sender.contains(QLatin1Char('|')) && parts.size() == 3) {
        userID = parts[0];
        dpKey = parts[1] + QLatin1Char('|') + parts[2];
    }
    // Another device of this same user answered the offer.
    const bool ownOtherDevice = userID == mMyVelaID && dpKey != QLatin1String("0") && dpKey != mProfile.dpKey;
    const bool ownThisDevice = userID == mMyVelaID && !ownOtherDevice;
    const auto cancel = [&] {
        const std::optional<QVariantList> cookies = fileCookies(packet);
        PL_GUARD_OBJECT(cookies);
        mDelegate->ssSessionCancelFileTransferReceived(
            this, {{QStringLiteral("fileCookies"), *cookies}, {sskeys::kUserID, userID}, {QStringLiteral("dpKey"), dpKey}});
    };
    // Every branch that reaches the delegate passes the split userID and dpKey alongside the file
    // data.
    switch (packet.packetSubType()) {
    case PLRecvWHSPPacket::Request: {
        const std::optional<QVariantList> infos = fileInfos(packet);
        PL_GUARD_OBJECT(infos);
        mDelegate->ssSessionRequestFileTransferReceived(
            this, {{QStringLiteral("fileInfos"), *infos}, {sskeys::kUserID, userID}, {QStringLiteral("dpKey"), dpKey}});
        break;
    }
    // An ACK from our other device means it took the offer, so this device cancels its own copy.
    // ACKs from anyone else change nothing here.
    case PLRecvWHSPPacket::Ack:
        if (ownOtherDevice)
            cancel();
        break;
    // A NACK from our other device also cancels here. One from this very device is ignored, and
    // one from another member is reported with its file details.
    case PLRecvWHSPPacket::Nack:
        if (ownOtherDevice) {
            cancel();
        } else if (!ownThisDevice) {
            const std::optional<QVariantList> infos = fileInfos(packet);
            PL_GUARD_OBJECT(infos);
            mDelegate->ssSessionNackFileTransferReceived(
                this, {{QStringLiteral("fileInfos"), *infos}, {sskeys::kUserID, userID}, {QStringLiteral("dpKey"), dpKey}});
        }
        break;
    case PLRecvWHSPPacket::Cancel: cancel(); break;
    default:
        // Unknown file subtypes come from other members' clients, so they are logged but counted
        // as lawful.
        plLog(QStringLiteral("Unexpected Protocol!!! [%1]").arg(packet.packetString()));
        lawfulLineChangedNothing();
        break;
    }
}

void PLSSSession::invalidPacketReceived(const PLRecvPacket &packet)
{
    // What follows a relayed whisper's header is what another member's
    // client wrote, and the switchboard may have notices this client does
    // not show: neither is the server's fault.
    const QString &word = packet.command();
    // Unparsable relayed whispers (tid 0) and SPSH notices are lawful. Everything else that fails
    // to parse counts against the line.
    if ((word == QLatin1String("WHSP") && packet.tID() == 0) || word == QLatin1String("SPSH"))
        return lawfulLineChangedNothing();
    lineChangedNothing();
}

void PLSSSession::processDSELPackets(PLRecvPacket &)
{
    // goDSEL makes this same delegate call. Both the close notice and a local close end in
    // ssSessionWillCloseReceived.
    if (mDelegate)
        mDelegate->ssSessionWillCloseReceived(this);
}

void PLSSSession::processDefaultPackets(PLRecvPacket &packet)
{
    if (auto *error = as<PLRecvERRPacket>(packet)) {
        // An error for no request of ours tells nothing; the owner still
        // hears it. Tid 0 names no request: the switchboard's own notice.
        const qint64 tid = error->errTID().toLongLong();
        if (tid == 0)
            lawfulLineChangedNothing();
        else if (!pendingRequests().take(tid))
            lineChangedNothing();
        // The delegate hears every error, matched or not, after the tid bookkeeping is done.
        if (mDelegate)
            mDelegate->ssSessionErrorReceived(this, {{QStringLiteral("tid"), error->errTID()},
                                                     {QStringLiteral("errCode"), QString::number(error->errCode())},
                                                     {QStringLiteral("errSubCode"), error->errSubCode()},
                                                     {QStringLiteral("errMessage"), error->errMessage()}});
        return;
    }
    // The answer to our ESSK says nothing we act on; once per ESSK it is due.
    if (packet.command() == QLatin1String("ESSK") && pendingRequests().take(packet.tID()))
        return;
    // ESSK lines are not logged, whether their tid matched or not.
    if (packet.command() != QLatin1String("ESSK"))
        plLog(QStringLiteral("processDefaultPacket = %1").arg(packet.packetString()));
    lineChangedNothing();
}

} // namespace parley
