// The handlers of PLDPSession for the sign-in sequence (NCPT, PRVK, LSIN,
// LIN4, TOKN, LOPT, CONF, GLST, LIST with their bodies), the relay answer,
// the keepalive (PING, PONG), error replies and commands without a handler.
// The session runs each handler inside its exception guard, on the main
// thread (PING on the reading thread), and only for a valid packet.
//
// A sign-in reply moves the sign-in on only when it answers a request of
// this connection that still waits for it, matched by word and tid (LOPT
// goes out with tid 0, and its reply carries 0): a reply again, out of turn
// or for nothing asked changes nothing, and is counted as such. Otherwise a
// server repeating a reply would have the key exchanged, the sign-in sent
// and the lists asked for again and again.
#include "PLDPSession.h"
#include "PLDPSessionHandlerSupport.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "Log.h"
#include "PLEncrypUtil.h"
#include "Packet/PLRecvCONFPacket.h"
#include "Packet/PLRecvERRPacket.h"
#include "Packet/PLRecvGLSTPacket.h"
#include "Packet/PLRecvLIN4Packet.h"
#include "Packet/PLRecvLISTPacket.h"
#include "Packet/PLRecvLSINPacket.h"
#include "Packet/PLRecvNCPTPacket.h"
#include "Packet/PLRecvTOKNPacket.h"
#include "Utils/ParleyStringAdditions.h"

#include <QPointer>

namespace parley {

using dphandlers::as;
using dphandlers::tidOf;

namespace {

// The answer to a request naming a user who does not exist (or is not signed
// in); to a memo, it names the recipients the memo did not reach.
constexpr qint32 kNoSuchUser = 205;

// The words of a text split at CR LF and then at single spaces, in order.
QStringList flatWords(const QString &text)
{
    QStringList words;
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        words += line.split(QLatin1Char(' '));
    return words;
}

} // namespace

void PLDPSession::processRCONPackets(PLRecvPacket &)
{
    // The relay answers once, before the sign-in.
    if (!takeRelayAnswer())
        return lineChangedNothing();
    if (mDelegate)
        mDelegate->dpSessionRemoteConnected(this, {});
}

void PLDPSession::processNCPTPackets(PLRecvPacket &packet)
{
    auto *ncpt = as<PLRecvNCPTPacket>(packet);
    PL_GUARD_OBJECT(ncpt);
    // Its short form, without a range, has no body that is read (answering
    // or not).
    if (!takeReply(packet))
        return readPastBody(ncpt->range().isNull() ? 0 : ncpt->bodyLen());
    const QString range = ncpt->range();
    const QString encodeType = ncpt->encodeType();
    PL_GUARD_OBJECT(!range.isNull());
    PL_GUARD_OBJECT(!encodeType.isNull());
    announceBody(1,
                 {{QStringLiteral("tid"), tidOf(packet)},
                  {QStringLiteral("range"), range},
                  {QStringLiteral("encodeType"), encodeType}},
                 ncpt->bodyLen());
}

void PLDPSession::processNCPTBody(const QByteArray &body)
{
    const QVariant tid = mHeaderInfoForBody.value(QStringLiteral("tid"));
    const QVariant range = mHeaderInfoForBody.value(QStringLiteral("range"));
    const QVariant encodeType = mHeaderInfoForBody.value(QStringLiteral("encodeType"));
    PL_GUARD_OBJECT(tid.isValid() && range.isValid() && encodeType.isValid());
    if (mDelegate)
        mDelegate->dpSessionPublicKeyReceived(this, {{QStringLiteral("tid"), tid},
                                                     {QStringLiteral("range"), range},
                                                     {QStringLiteral("encodeType"), encodeType},
                                                     {QStringLiteral("publicKey"), body}});
}

void PLDPSession::processPRVKPackets(PLRecvPacket &packet)
{
    if (!takeReply(packet))
        return;
    if (mDelegate)
        mDelegate->dpSessionSendSessionKeyResultReceived(this, {});
}

std::optional<QStringList> PLDPSession::signInWords(const QByteArray &body) const
{
    const QString text = QString::fromUtf8(body);
    const QString encType = mHeaderInfoForBody.value(QStringLiteral("encType")).toString();
    if (encType == QLatin1String("PLN"))
        return flatWords(text);
    if (encType != QLatin1String("NE3")) {
        plLog(QStringLiteral("unknown sign-in body type \"%1\"").arg(encType));
        return std::nullopt;
    }
    // A body that cannot be deciphered is never read as if it were plain.
    const std::optional<QString> plain = PLEncrypUtil::shared().deCryptMessage(text, mEncryptKey);
    if (!plain)
        return std::nullopt;
    return flatWords(*plain);
}

void PLDPSession::processLIN4Packets(PLRecvPacket &packet)
{
    auto *lin4 = as<PLRecvLIN4Packet>(packet);
    PL_GUARD_OBJECT(lin4);
    if (!takeReply(packet))
        return readPastBody(lin4->bodyLen());
    mDpState = LIN4Replied;
    announceBody(12, {{QStringLiteral("tid"), tidOf(packet)}, {QStringLiteral("encType"), lin4->encType()}},
                 lin4->bodyLen());
}

void PLDPSession::processLIN4Body(const QByteArray &body)
{
    static const char *const kKeys[] = {"cmn",       "name",       "nickName", "authYN", "loginType", "dpKey",
                                        "area",      "velaID",     "velaCMN",  "orchardID", "orchardCMN",
                                        "mobile",    "email",      "musicDate", "ucYN",  "token",     "ticket"};
    constexpr qsizetype kWordCount = qsizetype(std::size(kKeys));
    const std::optional<QStringList> words = signInWords(body);
    PL_GUARD_OBJECT(words);
    if (words->size() < kWordCount) {
        plLog(QStringLiteral("sign-in reply with %1 words, %2 expected").arg(words->size()).arg(kWordCount));
        return;
    }
    QVariantMap details;
    for (qsizetype i = 0; i < kWordCount; ++i)
        details.insert(QLatin1String(kKeys[i]), stringByParleyDecoding(words->at(i)));
    details.insert(QStringLiteral("tid"), mHeaderInfoForBody.value(QStringLiteral("tid")));
    PLMyInfoManager::sharedManager().setDpKey(words->at(5));
    if (mDelegate)
        mDelegate->dpSessionMyInfoReceived(this, details);
    mDpState = SignedIn;
}

void PLDPSession::processTOKNPackets(PLRecvPacket &packet)
{
    auto *tokn = as<PLRecvTOKNPacket>(packet);
    PL_GUARD_OBJECT(tokn);
    announceBody(13, {{QStringLiteral("tid"), tidOf(packet)}, {QStringLiteral("encType"), tokn->encType()}},
                 tokn->bodyLen());
}

void PLDPSession::processTOKNBody(const QByteArray &body)
{
    const std::optional<QStringList> words = signInWords(body);
    PL_GUARD_OBJECT(words);
    PL_GUARD_FLAG(words->size() >= 2);
    if (mDelegate)
        mDelegate->dpSessionTokenReceived(this, {{QStringLiteral("tid"), mHeaderInfoForBody.value(QStringLiteral("tid"))},
                                                 {QStringLiteral("token"), stringByParleyDecoding(words->at(0))},
                                                 {QStringLiteral("ticket"), stringByParleyDecoding(words->at(1))}});
}

void PLDPSession::processLSINPackets(PLRecvPacket &packet)
{
    if (!takeReply(packet))
        return;
    mDpState = LSINReplied;
    auto *lsin = as<PLRecvLSINPacket>(packet);
    PL_GUARD_OBJECT(lsin);
    const std::optional<QString> plain = PLEncrypUtil::shared().deCryptMessage(lsin->encryptedBody(), mEncryptKey);
    PL_GUARD_OBJECT(plain);
    const QStringList words = plain->split(QLatin1Char(' '));
    struct Word {
        qsizetype index;
        const char *key;
    };
    static const Word kWords[] = {{0, "cmn"},       {1, "name"},     {2, "nickName"}, {3, "mobile"},
                                  {4, "email"},     {5, "ticket"},   {6, "orchardCMN"}, {10, "loginType"},
                                  {11, "velaCMN"},  {12, "velaID"},  {13, "orchardID"}, {16, "area"},
                                  {17, "quirkCMN"}, {18, "quirkID"}, {19, "OTPYN"}};
    constexpr qsizetype kDpKeyIndex = 20;
    if (words.size() <= kDpKeyIndex) {
        plLog(QStringLiteral("sign-in reply with %1 words, %2 expected").arg(words.size()).arg(kDpKeyIndex + 1));
        return;
    }
    QVariantMap details{{QStringLiteral("tid"), tidOf(packet)}};
    for (const Word &word : kWords)
        details.insert(QLatin1String(word.key), stringByParleyDecoding(words.at(word.index)));
    PLMyInfoManager::sharedManager().setDpKey(words.at(kDpKeyIndex));
    if (mDelegate)
        mDelegate->dpSessionMyInfoReceived(this, details);
    mDpState = SignedIn;
}

void PLDPSession::processLOPTPackets(PLRecvPacket &packet)
{
    if (!takeReply(packet))
        return;
    if (mDelegate)
        mDelegate->dpSessionLoptReceived(this, {});
}

void PLDPSession::processCONFPackets(PLRecvPacket &packet)
{
    auto *conf = as<PLRecvCONFPacket>(packet);
    PL_GUARD_OBJECT(conf);
    if (!takeReply(packet))
        return readPastBody(conf->msgLen());
    mConfCacheNoValue = quint32(plIntValue(conf->cache()));
    announceBody(2, {}, conf->msgLen());
}

void PLDPSession::processCONFBody(const QByteArray &body)
{
    mConfCacheValue = body;
    mDpState = ConfReceived;
    if (mDelegate)
        mDelegate->dpSessionConfReceived(this, {{QStringLiteral("version"), mConfCacheNoValue},
                                                {QStringLiteral("conf"), mConfCacheValue}});
}

void PLDPSession::processGLSTPackets(PLRecvPacket &packet)
{
    auto *glst = as<PLRecvGLSTPacket>(packet);
    PL_GUARD_OBJECT(glst);
    // The list asked for answers with its cache line and, when it changed,
    // its group and buddy lines up to the last one, all under its tid.
    const bool asked = pendingRequests().isPending(packet.command(), packet.tID());
    const bool cacheLine = glst->packetType() == PLRecvGLSTPacket::CacheLine;
    if (!asked || cacheLine == mGroupLinesFollow)
        return lineChangedNothing();
    PLGroupInfo line;
    bool nextStep = false;
    switch (glst->packetType()) {
    case PLRecvGLSTPacket::CacheLine: {
        mDpState = GroupCacheCurrent;
        const quint32 number = quint32(plIntValue(glst->cache()));
        const bool changed = number != mGroupCacheNoValue;
        mGroupCacheNoValue = number;
        line.type = PLGroupInfo::Cache;
        line.groupCacheNo = number;
        line.willDownloadGroup = changed;
        nextStep = !changed;
        mGroupLinesFollow = changed;
        break;
    }
    case PLRecvGLSTPacket::GroupLine:
    case PLRecvGLSTPacket::BuddyLine:
        line.isLast = glst->isLast();
        if (glst->count() == 0) {
            // A list without groups or buddies comes as this one line: it
            // names nothing (no group to make) and ends the list, so that
            // the buddy list is asked for (the decoder calls it the last).
            line.type = PLGroupInfo::EmptyList;
        } else if (glst->packetType() == PLRecvGLSTPacket::GroupLine) {
            line.type = PLGroupInfo::Group;
            line.groupID = glst->groupID();
            line.groupName = glst->groupName();
        } else {
            line.type = PLGroupInfo::Buddy;
            line.lineCount = glst->count();
            line.buddyCMN = glst->buddyCMN();
            glst->parentGroupIDInto(mGroupLineGroupID);
            line.groupID = mGroupLineGroupID;
        }
        nextStep = line.isLast;
        break;
    default: return lineChangedNothing(); // the decoder knows no other kind
    }
    if (nextStep) {
        mGroupLinesFollow = false;
        finishReply(packet);
    }
    if (mDelegate)
        mDelegate->dpSessionGroupLineReceived(this, line);
    if (nextStep)
        requestBuddyList();
    else
        fetchThroughTunnel();
}

void PLDPSession::processLISTPackets(PLRecvPacket &packet)
{
    auto *list = as<PLRecvLISTPacket>(packet);
    PL_GUARD_OBJECT(list);
    // The buddy list asked for, line by line up to its last; once signed in,
    // also a line the server sends of its own accord (a buddy's new details).
    if (!pendingRequests().isPending(packet.command(), packet.tID()) && !isLoggedIn())
        return lineChangedNothing();
    const bool isLast = list->isLast();
    if (isLast)
        finishReply(packet);
    if (list->count() == 0) {
        if (mDelegate)
            mDelegate->dpSessionNoBuddyInfoReceived(this, {});
    } else {
        PLBuddyInfo line;
        list->CMNInto(mListLineCMN);
        line.cmn = mListLineCMN;
        list->nameAndNickName(line.name, line.nickName);
        line.velaID = list->ID();
        list->buddyFlagKeptIfSame(mListLineFlags);
        line.buddyFlag = mListLineFlags;
        line.mobile = list->mobile();
        line.orchardCMN = list->orchardCMN();
        line.isLast = isLast;
        for (const QString *field : {&line.cmn, &line.name, &line.nickName, &line.velaID, &line.buddyFlag,
                                     &line.mobile, &line.orchardCMN})
            PL_GUARD_OBJECT(!field->isNull());
        if (mDelegate)
            mDelegate->dpSessionBuddyLineReceived(this, line);
    }
    if (isLast && !isLoggedIn()) {
        mDpState = LoggedIn;
        if (mDelegate)
            mDelegate->dpSessionLoginCompleted(this, {});
    } else {
        fetchThroughTunnel();
    }
}

void PLDPSession::processPINGPackets(PLRecvPacket &)
{
    mTimerCountValue = 0;
    mPONGCountValue = 0;
    sendPINGPacket();
}

void PLDPSession::processPONGPackets(PLRecvPacket &packet)
{
    mTimerCountValue = 0;
    mPONGCountValue = 0;
    // Answered: the server read every line before it (the memos among them).
    pendingRequests().take(packet.command(), packet.tID());
}

void PLDPSession::processERRPackets(PLRecvPacket &packet)
{
    auto *error = as<PLRecvERRPacket>(packet);
    PL_GUARD_OBJECT(error);
    // An error for no request of this connection tells nothing; the owner,
    // which keeps the requests, still hears it. A refused request waits for
    // no other reply. Tid 0 names no request: the server tells something of
    // its own accord, as it may.
    const qint64 tid = error->errTID().toLongLong();
    // A memo refused: the server names the recipients it did not reach, or
    // none when it refused the memo whole.
    const bool memoRefused = tid != 0 && pendingRequests().isPending(u"CMSG", tid);
    const bool asked = tid != 0 && pendingRequests().isPending(tid);
    if (tid == 0)
        lawfulLineChangedNothing();
    else if (!asked)
        lineChangedNothing();
    QVariantMap details{{QStringLiteral("tid"), error->errTID()},
                        {QStringLiteral("errorCode"), QString::number(error->errCode())}};
    if (error->errCode() == 999) {
        if (const QString subCode = error->errSubCode(); !subCode.isNull())
            details.insert(QStringLiteral("subCode"), subCode);
        if (const QString message = error->errMessage(); !message.isNull())
            details.insert(QStringLiteral("message"), message);
    } else {
        details.insert(QStringLiteral("receivedData"), packet.packetString());
    }
    // The request is answered once the owner has heard the error: the owner
    // finds what waited on it by its tid (the job it recorded).
    QPointer<PLDPSession> self(this);
    const auto answered = [&] {
        if (self && asked && pendingRequests().isPending(tid))
            pendingRequests().answer(tid, details);
    };
    if (!mDelegate)
        return answered();
    if (memoRefused) {
        QVariantMap report{{QStringLiteral("tid"), error->errTID()},
                           {QStringLiteral("errorCode"), details.value(QStringLiteral("errorCode"))},
                           {QStringLiteral("namedIDs"),
                            error->errCode() == kNoSuchUser ? error->errArguments() : QStringList()}};
        mDelegate->dpSessionSendCMSGErrorReceived(this, report);
        if (!self || !mDelegate)
            return answered();
    }
    mDelegate->dpSessionErrorCodeReceived(this, details);
    answered();
}

void PLDPSession::processDefaultPackets(PLRecvPacket &packet)
{
    // The server's positive acknowledgement has no handler, as the words of
    // other servers; only these count.
    if (packet.command() == QLatin1String("PACK"))
        lawfulLineChangedNothing();
    else
        lineChangedNothing();
    if (auto *error = as<PLRecvERRPacket>(packet))
        plLog(QStringLiteral("process err Packet = %1").arg(error->errCode()));
    else
        plLog(QStringLiteral("processDefaultPacket = %1").arg(packet.packetString()));
}

} // namespace parley
