// The handlers of PLDPSession for the buddy-list, group and presence commands:
// INFY, NTFY, NNIK, NPRF, CNIK, ONST, CPRF (with its pushed body), ADSB,
// ADDB, RMVB, ADDG, RMVG, RENG, and the bulk results CPBG, MVBG and RMBG.
// Each turns its line into one details dictionary for the delegate.
#include "PLDPSession.h"
#include "PLDPSessionHandlerSupport.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Log.h"
#include "SourcePath.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PLShellServices.h"
#include "Packet/PLRecvADDBPacket.h"
#include "Packet/PLRecvADDGPacket.h"
#include "Packet/PLRecvADSBPacket.h"
#include "Packet/PLRecvBuddyBatchPacket.h"
#include "Packet/PLRecvCPRFPacket.h"
#include "Packet/PLRecvINFYPacket.h"
#include "Packet/PLRecvNNIKPacket.h"
#include "Packet/PLRecvNPRFPacket.h"
#include "Packet/PLRecvNTFYPacket.h"
#include "Packet/PLRecvRENGPacket.h"
#include "Packet/PLRecvRMVBPacket.h"
#include "Packet/PLRecvRMVGPacket.h"

#include <QStringDecoder>

namespace parley {

using dphandlers::as;
using dphandlers::tidOf;

namespace {

// Body types of the commands handled here.
constexpr qint32 kMoveBody = 4;
constexpr qint32 kCopyBody = 5;
constexpr qint32 kRemoveBody = 6;
constexpr qint32 kProfileBody = 11;

} // namespace

// The bind lambda turns a member-function pointer into a callable that takes only the packet, so
// each command word below can be registered with the handler that runs it.
void PLDPSession::registerBuddyHandlers()
{
    const auto bind = [this](void (PLDPSession::*method)(PLRecvPacket &)) {
        return [this, method](PLRecvPacket &packet) { (this->*method)(packet); };
    };
    registerProcessMethod(QStringLiteral("INFY"), bind(&PLDPSession::processINFYPackets));
    registerProcessMethod(QStringLiteral("NTFY"), bind(&PLDPSession::processNTFYPackets));
    registerProcessMethod(QStringLiteral("NNIK"), bind(&PLDPSession::processNNIKPackets));
    registerProcessMethod(QStringLiteral("NPRF"), bind(&PLDPSession::processNPRFPackets));
    registerProcessMethod(QStringLiteral("CNIK"), bind(&PLDPSession::processCNIKPackets));
    registerProcessMethod(QStringLiteral("ONST"), bind(&PLDPSession::processONSTPackets));
    registerProcessMethod(QStringLiteral("CPRF"), bind(&PLDPSession::processCPRFPackets));
    registerProcessMethod(QStringLiteral("ADSB"), bind(&PLDPSession::processADSBPackets));
    registerProcessMethod(QStringLiteral("ADDB"), bind(&PLDPSession::processADDBPackets));
    registerProcessMethod(QStringLiteral("RMVB"), bind(&PLDPSession::processRMVBPackets));
    registerProcessMethod(QStringLiteral("ADDG"), bind(&PLDPSession::processADDGPackets));
    registerProcessMethod(QStringLiteral("RMVG"), bind(&PLDPSession::processRMVGPackets));
    registerProcessMethod(QStringLiteral("RENG"), bind(&PLDPSession::processRENGPackets));
    registerProcessMethod(QStringLiteral("CPBG"), bind(&PLDPSession::processCPBGPackets));
    registerProcessMethod(QStringLiteral("MVBG"), bind(&PLDPSession::processMVBGPackets));
    registerProcessMethod(QStringLiteral("RMBG"), bind(&PLDPSession::processRMBGPackets));
}

// Shared by INFY and NTFY. Every mandatory field, langOS included, must be non-null even for INFY,
// where langOS is never put in the dictionary. Only NTFY lines get the langOS key.
void PLDPSession::reportBuddyStatus(PLRecvBuddyStatusPacket &status, const QString &packetType,
                                    const QString &langOS)
{
    // Any missing status field fails the guard before the dictionary is built, so the delegate
    // never gets a partial status.
    PL_GUARD_OBJECT(!status.ID().isNull() && !status.userStatus().isNull()
                    && !status.fileRoomType().isNull() && !status.fileRoomName().isNull()
                    && !status.mediaType().isNull() && !langOS.isNull());
    QVariantMap details{{QStringLiteral("userID"), status.ID()},
                        {QStringLiteral("status"), status.userStatus()},
                        {QStringLiteral("fileRoomType"), status.fileRoomType()},
                        {QStringLiteral("fileRoomName"), status.fileRoomName()},
                        {QStringLiteral("mediaType"), status.mediaType()},
                        {QStringLiteral("packetType"), packetType}};
    // sessionCount and noteOnly are optional; their keys appear only when the line carried them,
    // so the delegate must test for them.
    if (!status.sessionCount().isNull())
        details.insert(QStringLiteral("sessionCount"), status.sessionCount());
    if (!status.noteOnly().isNull())
        details.insert(QStringLiteral("noteOnly"), status.noteOnly());
    if (packetType == QLatin1String("NTFY"))
        details.insert(QStringLiteral("langOS"), langOS);
    if (mDelegate)
        mDelegate->dpSessionBuddyStatusChanged(this, details);
}

void PLDPSession::processINFYPackets(PLRecvPacket &packet)
{
    // as<> gives nullptr when the packet is not the INFY class, and the guard stops on that.
    auto *infy = as<PLRecvINFYPacket>(packet);
    PL_GUARD_OBJECT(infy);
    reportBuddyStatus(*infy, QStringLiteral("INFY"), infy->langOSType());
}

void PLDPSession::processNTFYPackets(PLRecvPacket &packet)
{
    auto *ntfy = as<PLRecvNTFYPacket>(packet);
    PL_GUARD_OBJECT(ntfy);
    reportBuddyStatus(*ntfy, QStringLiteral("NTFY"), ntfy->langOS());
}

void PLDPSession::processNNIKPackets(PLRecvPacket &packet)
{
    auto *nnik = as<PLRecvNNIKPacket>(packet);
    // Both the sender's ID and the new nickname must be present before either path runs.
    PL_GUARD_OBJECT(nnik && !nnik->ID().isNull() && !nnik->nickName().isNull());
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    // A nickname change for our own login ID updates the shared own-info record and goes out as a
    // notification instead of to the delegate. The return keeps the delegate from also treating it
    // as a buddy's change.
    if (nnik->ID() == me.loginID()) {
        me.setNickName(nnik->nickName());
        NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kMyNickNameChanged), this,
                                                 {{QStringLiteral("nickName"), nnik->nickName()}});
        return;
    }
    if (mDelegate)
        mDelegate->dpSessionBuddyNickNameChanged(
            this, {{QStringLiteral("velaID"), nnik->ID()}, {QStringLiteral("nickName"), nnik->nickName()}});
}

void PLDPSession::processNPRFPackets(PLRecvPacket &packet)
{
    auto *nprf = as<PLRecvNPRFPacket>(packet);
    // All seven profile fields must be present; if any one is null, nothing is reported for this
    // line.
    PL_GUARD_OBJECT(nprf && !nprf->ID().isNull() && !nprf->typeMask().isNull() && !nprf->mobile().isNull()
                    && !nprf->orcmn().isNull() && !nprf->musicDate().isNull() && !nprf->ewerYN().isNull()
                    && !nprf->birth().isNull());
    if (mDelegate)
        mDelegate->dpSessionBuddyInfoUpdateNotificaionReceived(
            this, {{QStringLiteral("tid"), tidOf(packet)},
                   {QStringLiteral("velaID"), nprf->ID()},
                   {QStringLiteral("typemask"), nprf->typeMask()},
                   {QStringLiteral("mobile"), nprf->mobile()},
                   {QStringLiteral("orcmn"), nprf->orcmn()},
                   {QStringLiteral("musicDate"), nprf->musicDate()},
                   {QStringLiteral("eweryn"), nprf->ewerYN()},
                   {QStringLiteral("birth"), nprf->birth()}});
}

void PLDPSession::processCNIKPackets(PLRecvPacket &packet)
{
    // CNIK and ONST replies carry nothing the delegate needs beyond the tid that matches them to
    // the request.
    if (mDelegate)
        mDelegate->dpSessionChangeNickNameResultReceived(this, {{QStringLiteral("tid"), tidOf(packet)}});
}

void PLDPSession::processONSTPackets(PLRecvPacket &packet)
{
    if (mDelegate)
        mDelegate->dpSessionChangeStatusResultReceived(this, {{QStringLiteral("tid"), tidOf(packet)}});
}

void PLDPSession::processCPRFPackets(PLRecvPacket &packet)
{
    auto *cprf = as<PLRecvCPRFPacket>(packet);
    PL_GUARD_OBJECT(cprf);
    QVariantMap details{{QStringLiteral("tid"), tidOf(packet)}};
    // Each of these thirteen keys must be present. The guard runs per key inside the loop, before
    // the delegate call, so one missing key stops the handler with nothing reported.
    static const char *const kKeys[] = {"typeMask", "mobileOm", "mobile", "emailOm", "email",
                                        "orcmnOm", "orcmn", "musicDateOm", "musicDate",
                                        "ewerYNOm", "ewerYN", "birthOm", "birth"};
    for (const char *key : kKeys) {
        const QString value = cprf->value(QLatin1String(key));
        PL_GUARD_OBJECT(!value.isNull());
        details.insert(QLatin1String(key), value);
    }
    if (mDelegate)
        mDelegate->dpSessionCprfResultReceived(this, details);
    // The profile body is announced only for a pushed line (tid 0) that also carries a length. A
    // non-numeric length converts to 0.
    const QString length = cprf->value(QStringLiteral("length"));
    if (packet.tID() == 0 && !length.isNull())
        announceBody(kProfileBody, details, length.toLongLong());
}

// Runs as the kProfileBody body handler after processCPRFPackets announced the body.
void PLDPSession::processCPRFBody(const QByteArray &body)
{
    QByteArray bytes = body;
    // Text after the first NUL is dropped, so trailing padding never reaches the parser.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // The body is a run of name=value items joined by '&'.
    const QStringList items = QString::fromUtf8(bytes).split(QLatin1Char('&'));
    PL_GUARD_FLAG(!items.isEmpty());
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    for (const QString &item : items) {
        // An item without '=' is skipped. "a=b=c" splits into three parts and only "a" and "b" are
        // used. The text after '=' is passed first and the text before it second.
        const QStringList pair = item.split(QLatin1Char('='));
        if (pair.size() >= 2)
            me.setProfileValue(pair[1], pair[0]);
    }
    // Preferences are reread once, after every value from the body has been stored.
    PLShellServices::shared().readPreferences();
}

void PLDPSession::processADSBPackets(PLRecvPacket &packet)
{
    auto *adsb = as<PLRecvADSBPacket>(packet);
    // event and targetCMN are required; the other four fields are optional.
    PL_GUARD_OBJECT(adsb && !adsb->event().isNull() && !adsb->targetCMN().isNull());
    // Optional fields that are null are sent as empty strings, so every key is always present in
    // the dictionary.
    const auto orEmpty = [](const QString &text) { return text.isNull() ? QStringLiteral("") : text; };
    const QVariantMap details{{QStringLiteral("tid"), tidOf(packet)},
                              {QStringLiteral("event"), adsb->event()},
                              {QStringLiteral("targetCMN"), adsb->targetCMN()},
                              {QStringLiteral("targetName"), orEmpty(adsb->targetName())},
                              {QStringLiteral("groupCache"), orEmpty(adsb->groupCache())},
                              {QStringLiteral("targetID"), orEmpty(adsb->targetID())},
                              {QStringLiteral("targetGID"), orEmpty(adsb->targetGID())}};
    // Without a delegate there is no one to tell, so the dictionary goes unused.
    if (!mDelegate)
        return;
    // Only the events REQST, ACCPT and REJCT reach the delegate; any other event word is dropped
    // without a log.
    if (adsb->event() == QLatin1String("REQST"))
        mDelegate->dpSessionRequestAddBuddyResultReceived(this, details);
    else if (adsb->event() == QLatin1String("ACCPT"))
        mDelegate->dpSessionAcceptAddBuddyResultReceived(this, details);
    else if (adsb->event() == QLatin1String("REJCT"))
        mDelegate->dpSessionRejectAddBuddyResultReceived(this, details);
}

void PLDPSession::processADDBPackets(PLRecvPacket &packet)
{
    auto *addb = as<PLRecvADDBPacket>(packet);
    PL_GUARD_OBJECT(addb);
    // These values name the packetType codes an ADDB line can carry; General and any unlisted code
    // fall through to the reply path at the end.
    enum { General = 1, Forward = 2, Allow = 3, Reverse = 4, Block = 5 };
    const qint32 kind = addb->packetType();
    // Reverse means another user put us on their list. An absent message is sent as "" so the key
    // is always set.
    if (kind == Reverse) {
        PL_GUARD_OBJECT(!addb->fromCMN().isNull() && !addb->fromID().isNull());
        if (mDelegate)
            mDelegate->dpSessionUserRegistersMeToBuddyListNotificationReceived(
                this, {{QStringLiteral("fromCMN"), addb->fromCMN()},
                       {QStringLiteral("fromID"), addb->fromID()},
                       {QStringLiteral("message"), addb->msg().isNull() ? QStringLiteral("") : addb->msg()}});
        return;
    }
    if (kind == Forward || kind == Allow || kind == Block) {
        if (packet.tID() != 0)
            return; // only changes made elsewhere are applied here
        PL_GUARD_OBJECT(!addb->fromCMN().isNull() && !addb->fromID().isNull());
        PLBuddyManager &buddies = PLBuddyManager::sharedManager();
        // The buddy must already be known by its CMN; an unknown CMN fails the guard and changes
        // nothing.
        const PLBuddyPtr buddy = buddies.buddyForCMN(addb->fromCMN());
        PL_GUARD_OBJECT(buddy);
        // Forward stores the nickname, ID, forward-list bit and the list's new group-cache number.
        // groupCache is converted with toInt, so a non-numeric value stores 0.
        if (kind == Forward) {
            PL_GUARD_OBJECT(!addb->groupCache().isNull() && !addb->nick().isNull());
            buddy->setNickName(addb->nick());
            buddy->setVelaID(addb->fromID());
            buddy->setBuddyFlagFLBit(true);
            buddies.setGroupCacheNo(addb->groupCache().toInt());
        } else {
            // Allow and Block are kept mutually exclusive: Allow sets the AL bit and clears BL,
            // and Block does the reverse.
            buddy->setBuddyFlagALBit(kind == Allow);
            buddy->setBuddyFlagBLBit(kind == Block);
        }
        // Listeners are told by the buddy's ID, not its CMN.
        buddies.postBuddyUpdatedNotification(addb->fromID());
        return;
    }
    // Every other kind is treated as the reply to our own request and needs the target's CMN.
    PL_GUARD_OBJECT(!addb->targetCMN().isNull());
    if (mDelegate)
        mDelegate->dpSessionBuddyFlagChanged(
            this, {{QStringLiteral("tid"), tidOf(packet)}, {QStringLiteral("cmn"), addb->targetCMN()}});
}

void PLDPSession::processRMVBPackets(PLRecvPacket &packet)
{
    auto *rmvb = as<PLRecvRMVBPacket>(packet);
    PL_GUARD_OBJECT(rmvb);
    const qint32 kind = rmvb->packetType();
    // Kinds 2 and 3 are removals made by another user and reach the delegate with the kind under
    // "type". Kind 1 is the reply to our own removal. Any other kind is only logged.
    if (kind == 2 || kind == 3) {
        PL_GUARD_OBJECT(!rmvb->fromCMN().isNull() && !rmvb->fromID().isNull());
        if (mDelegate)
            mDelegate->dpSessionUserRemovesMeToBuddyListNotificationReceived(
                this, {{QStringLiteral("tid"), tidOf(packet)},
                       {QStringLiteral("fromCMN"), rmvb->fromCMN()},
                       {QStringLiteral("fromID"), rmvb->fromID()},
                       {QStringLiteral("type"), kind}});
    } else if (kind == 1) {
        PL_GUARD_OBJECT(!rmvb->groupCache().isNull());
        if (mDelegate)
            mDelegate->dpSessionRequestRemoveBuddyResultReceived(
                this, {{QStringLiteral("tid"), tidOf(packet)}, {QStringLiteral("groupCache"), rmvb->groupCache()}});
    } else {
        plLog(QStringLiteral("%1(%2) - %3").arg(plSourcePath(__FILE__)).arg(__LINE__).arg(QStringLiteral("Unknown Type")));
    }
}

void PLDPSession::processADDGPackets(PLRecvPacket &packet)
{
    auto *addg = as<PLRecvADDGPacket>(packet);
    PL_GUARD_OBJECT(addg && !addg->newGroupCache().isNull() && !addg->groupID().isNull());
    // The stored group-cache number follows each group change. toUInt gives 0 for non-numeric
    // text, but the guard above only rules out null.
    mGroupCacheNoValue = addg->newGroupCache().toUInt();
    QVariantMap details{{QStringLiteral("tid"), tidOf(packet)},
                        {QStringLiteral("newGroupCache"), addg->newGroupCache()},
                        {QStringLiteral("groupID"), addg->groupID()}};
    // groupName is forwarded only for a pushed line (tid 0), which reports a group created
    // elsewhere.
    if (packet.tID() == 0 && !addg->groupName().isNull())
        details.insert(QStringLiteral("groupName"), addg->groupName());
    if (mDelegate)
        mDelegate->dpSessionAddGroupResultReceived(this, details);
}

void PLDPSession::processRMVGPackets(PLRecvPacket &packet)
{
    auto *rmvg = as<PLRecvRMVGPacket>(packet);
    PL_GUARD_OBJECT(rmvg && !rmvg->newGroupCache().isNull());
    mGroupCacheNoValue = rmvg->newGroupCache().toUInt();
    QVariantMap details{{QStringLiteral("tid"), tidOf(packet)},
                        {QStringLiteral("newGroupCache"), rmvg->newGroupCache()}};
    // On a pushed line the removed group's ID is mandatory, since the delegate cannot match it to
    // a request of its own.
    if (packet.tID() == 0) {
        PL_GUARD_OBJECT(!rmvg->groupID().isNull());
        details.insert(QStringLiteral("groupID"), rmvg->groupID());
    }
    if (mDelegate)
        mDelegate->dpSessionRemoveGroupResultReceived(this, details);
}

void PLDPSession::processRENGPackets(PLRecvPacket &packet)
{
    auto *reng = as<PLRecvRENGPacket>(packet);
    PL_GUARD_OBJECT(reng && !reng->newGroupCache().isNull());
    mGroupCacheNoValue = reng->newGroupCache().toUInt();
    QVariantMap details{{QStringLiteral("tid"), tidOf(packet)},
                        {QStringLiteral("newGroupCache"), reng->newGroupCache()}};
    // On a pushed rename, groupID and groupName are inserted without a null check, so either may
    // be a null string.
    if (packet.tID() == 0) {
        details.insert(QStringLiteral("groupID"), reng->groupID());
        details.insert(QStringLiteral("groupName"), reng->groupName());
    }
    if (mDelegate)
        mDelegate->dpSessionRenameGroupResultReceived(this, details);
}

// Shared by CPBG, MVBG and RMBG. processBatchBody later reads these same two keys ("tid" and
// "newGroupCache") back from mHeaderInfoForBody.
void PLDPSession::announceBatchBody(PLRecvPacket &packet, qint32 bodyType)
{
    auto *batch = as<PLRecvBuddyBatchPacket>(packet);
    PL_GUARD_OBJECT(batch);
    // The reply's group-cache number is the list's new number, as for the
    // single-group commands; the body handler hands it on with the results.
    announceBody(bodyType,
                 {{QStringLiteral("tid"), tidOf(packet)}, {QStringLiteral("newGroupCache"), batch->newGroupCache()}},
                 batch->bodyLen());
}

void PLDPSession::processCPBGPackets(PLRecvPacket &packet) { announceBatchBody(packet, kCopyBody); }
void PLDPSession::processMVBGPackets(PLRecvPacket &packet) { announceBatchBody(packet, kMoveBody); }
void PLDPSession::processRMBGPackets(PLRecvPacket &packet) { announceBatchBody(packet, kRemoveBody); }

void PLDPSession::processBatchBody(qint32 bodyType, const QByteArray &body)
{
    // A stateless decoder checks the whole body at once. Any invalid UTF-8 fails the guard and
    // nothing is reported.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    PL_GUARD_OBJECT(!utf8.hasError());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QVariantList results;
    for (const QString &line : lines) {
        // Only lines of exactly two space-separated words become results. "alice 0\r\nbob 1" gives
        // [{alice: "0"}, {bob: "1"}], while empty or longer lines are still kept in "lines".
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() == 2)
            results.append(QVariantMap{{words[0], words[1]}});
    }
    QVariantMap details{{QStringLiteral("tid"), mHeaderInfoForBody.value(QStringLiteral("tid"))},
                        {QStringLiteral("resultArray"), results},
                        {QStringLiteral("lines"), lines}};
    // Only a number is taken: anything else would reset the list's number to 0.
    const QString newGroupCache = mHeaderInfoForBody.value(QStringLiteral("newGroupCache")).toString();
    bool numeric = false;
    // For example, "" or "12a" leaves numeric false, so the stored number stays as it was and the
    // key is left out. "17" sets it to 17.
    const quint32 cacheNo = newGroupCache.toUInt(&numeric);
    if (numeric) {
        mGroupCacheNoValue = cacheNo;
        details.insert(QStringLiteral("newGroupCache"), newGroupCache);
    }
    if (!mDelegate)
        return;
    // Any body type other than move or copy is reported as a remove result.
    if (bodyType == kMoveBody)
        mDelegate->dpSessionMoveBuddiesResultReceived(this, details);
    else if (bodyType == kCopyBody)
        mDelegate->dpSessionCopyBuddiesResultReceived(this, details);
    else
        mDelegate->dpSessionRemoveBuddiesResultReceived(this, details);
}

} // namespace parley
