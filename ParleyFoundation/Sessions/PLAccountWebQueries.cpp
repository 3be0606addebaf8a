/*
 * Builds the URLs and form bodies of the account's web queries and reads their replies: mail and
 * memo counts from a given server, and the sister service's account modes and guest-book news.
 * Sister-service URLs join a base from configuration (else the endpoints' web server plus a fixed
 * path) with a configured script name. Bodies read the user's and buddies' identifiers from
 * PLMyInfoManager and PLBuddyManager, and the apply methods write modes and new-post flags back to
 * those same managers. Their replies are "<BR>"-separated records of three ":" fields, the user's
 * record first.
 */
#include "PLAccountWebQueries.h"

#include "Log.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "Utils/PLConfManager.h"
#include "Utils/PLEndpoints.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Utils/ParleyStringAdditions.h"

namespace parley {

namespace {

// Sister-service account modes of the records.
constexpr char kModeQ7[] = "2";
// Mode "1" has no constant; newPostBody writes it as a literal.
constexpr char kModeTarn[] = "3";

// An empty configured value counts as unset, so the fallback is used.
QString configured(const char *key, const QString &fallback)
{
    const QString value = PLConfManager::sharedManager().valueForKey(QLatin1String(key));
    return value.isEmpty() ? fallback : value;
}

// With neither a configured base nor an endpoints web server, the base is null, and so is every
// sister-service URL built on it.
QString sisterBaseURL()
{
    const QString server = PLEndpoints::current().webSister;
    return configured("minicubby_cgi_baseurl",
                      server.isEmpty() ? QString() : server + QLatin1String("/pims/parley/"));
}

// A record of three ":"-separated fields, or nothing.
std::optional<QStringList> record(const QString &part)
{
    // A part with two fields or four, such as "a:b" or "a:b:c:d", is rejected whole.
    const QStringList fields = part.split(QLatin1Char(':'));
    if (fields.size() != 3)
        return std::nullopt;
    return fields;
}

} // namespace

QString PLAccountWebQueries::mailCountURL(const QString &server, const QString &velaID)
{
    if (server.isEmpty() || velaID.isEmpty())
        return {};
    // Only the part before the first "@" is sent: "user@host" gives id=user, and an ID without "@"
    // is sent whole.
    const QString id = velaID.section(QLatin1Char('@'), 0, 0);
    return server + QLatin1String("/ParleyStart.php?id=") + urlEncode(id);
}

std::optional<int> PLAccountWebQueries::mailCountFromReply(const QString &reply)
{
    if (!reply.contains(QLatin1String("unseen")))
        return std::nullopt;
    // For "unseen:5:x" the parts are ["unseen", "5", "x"], and the count is read from "5".
    const QStringList parts = reply.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return std::nullopt;
    return plIntValue(parts[1]);
}

QString PLAccountWebQueries::memoCountURL(const QString &server)
{
    return server.isEmpty() ? QString() : server + QLatin1String("/client/CountMessage.do");
}

QString PLAccountWebQueries::saveChatURL(const QString &server)
{
    return server.isEmpty() ? QString() : server + QLatin1String("/client/SaveChat.do");
}

QString PLAccountWebQueries::memoCountBody(const QString &cmn, const QString &ticket)
{
    return QLatin1String("owner_cmn=") + urlEncode(cmn) + QLatin1String("&ticket=")
        + urlEncode(ticket);
}

std::optional<int> PLAccountWebQueries::memoCountFromReply(const QString &reply)
{
    // For "hdr\n\ncnt=a=7" the second block is "cnt=a=7", which splits into ["cnt", "a", "7"], and
    // the count is read from "7".
    const QStringList blocks = reply.split(QLatin1String("\n\n"));
    if (blocks.size() < 2 || !blocks[1].contains(QLatin1String("cnt")))
        return std::nullopt;
    const QStringList parts = blocks[1].split(QLatin1Char('='));
    if (parts.size() < 3)
        return std::nullopt;
    return plIntValue(parts[2]);
}

QString PLAccountWebQueries::mainAccountURL()
{
    const QString base = sisterBaseURL();
    return base.isEmpty() ? QString()
                          : base + configured("orchard_current_account_cgi",
                                              QStringLiteral("parley_get_mainid.asp"));
}

QString PLAccountWebQueries::newPostURL()
{
    const QString base = sisterBaseURL();
    return base.isEmpty() ? QString()
                          : base + configured("minicubby_new_article_q7cgi",
                                              QStringLiteral("parley_new_article_q7.asp"));
}

QString PLAccountWebQueries::mainAccountBody()
{
    const PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    QString body = QStringLiteral("encoded_value=");
    const QString own = me.orchardCMN();
    if (!own.isEmpty())
        body += tkEncode3A(own);
    // A scrambler result led by a control character is sent without it.
    if (body.size() > 14 && body.at(14) == QChar(0x0003))
        body.remove(14, 1);
    QStringList entries;
    // Each buddy CMN is percent-encoded on its own and joined with "%3b", the encoded ";". With no
    // buddies the body ends at "&buddy_list=".
    for (const QString &orcmn : PLBuddyManager::sharedManager().orcmnArrayForAllBuddies())
        entries.append(urlEncode(orcmn));
    return body + QLatin1String("&buddy_list=") + entries.join(QLatin1String("%3b"));
}

QString PLAccountWebQueries::newPostBody()
{
    const PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    const QString own = me.orchardCMN();
    // A null CMN trips the guard, while an empty one returns null quietly, which marks the user as
    // having no sister-service account.
    PL_GUARD_OBJECT(!own.isNull(), QString());
    if (own.isEmpty())
        return {};
    QString ownRecord;
    // The user's record is "orchard:value:mode". In Q7 mode the value is the Q7 CMN with mode 2;
    // otherwise it is the orchard CMN again, with mode 3 for Tarn or else 1. The whole record is
    // scrambled by tkEncode3A, while buddy records are percent-encoded field by field.
    if (me.isQ7Mode()) {
        PL_GUARD_OBJECT(!me.q7CMN().isEmpty(), QString());
        ownRecord = own + QLatin1Char(':') + me.q7CMN() + QLatin1String(":2");
    } else {
        ownRecord = own + QLatin1Char(':') + own + QLatin1Char(':')
            + (me.isTarnMode() ? QLatin1String("3") : QLatin1String("1"));
    }
    QString body = QLatin1String("encoded_value=") + tkEncode3A(ownRecord)
        + QLatin1String("&buddy_list=");
    const PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    const QStringList orcmns = buddies.orcmnArrayForAllBuddies();
    QStringList records;
    for (const QString &orcmn : orcmns) {
        const PLBuddyPtr buddy = buddies.buddyForOrchardCMN(orcmn);
        // Buddies with an empty CMN or no buddy object are skipped, so there can be fewer records
        // than CMNs.
        if (orcmn.isEmpty() || !buddy)
            continue;
        const bool q7 = buddy->isQ7Mode();
        const QString value = q7 ? buddy->q7CMN() : buddy->orchardCMN();
        const char *mode = q7 ? kModeQ7 : buddy->isTarnMode() ? kModeTarn : "1";
        records.append(urlEncode(orcmn) + QLatin1String("%3a") + urlEncode(value)
                       + QLatin1String("%3a") + QLatin1String(mode));
    }
    // Unlike mainAccountBody, this body ends in CRLF.
    return body + records.join(QLatin1String("%3b")) + QLatin1String("\r\n");
}

void PLAccountWebQueries::applyMainAccountReply(const QString &reply)
{
    const QStringList parts = reply.split(QLatin1String("<BR>"));
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    // A first record in mode 2 turns Q7 on with its CMN, and mode 3 turns Q7 off and Tarn on. Any
    // other mode leaves the user's flags as they were, and Tarn is not cleared by mode 2.
    if (const auto own = record(parts.value(0))) {
        if ((*own)[2] == QLatin1String(kModeQ7)) {
            me.setQ7Mode(true);
            me.setQ7CMN((*own)[1]);
        } else if ((*own)[2] == QLatin1String(kModeTarn)) {
            me.setQ7Mode(false);
            me.setTarnMode(true);
        }
    }
    // The part after the last separator is not a record.
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        // For "own<BR>x:y:2<BR>" the parts are [own, "x:y:2", ""], so only index 1 is read,
        // matched to a buddy by its first field.
        const auto fields = record(parts[i]);
        if (!fields)
            continue;
        const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForOrchardCMN((*fields)[0]);
        if (!buddy)
            continue;
        if ((*fields)[2] == QLatin1String(kModeQ7)) {
            buddy->setQ7Mode(true);
            buddy->setQ7CMN((*fields)[1]);
        } else if ((*fields)[2] == QLatin1String(kModeTarn)) {
            buddy->setQ7Mode(false);
            buddy->setTarnMode(true);
        }
    }
}

void PLAccountWebQueries::applyNewPostReply(const QString &reply)
{
    const QStringList parts = reply.split(QLatin1String("<BR>"));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].isEmpty())
            continue;
        // Empty parts are skipped, and "ERROR" is let through only in first place; any other
        // malformed part is logged and skipped.
        if (i == 0 && parts[i] == QLatin1String("ERROR"))
            continue;
        const auto fields = record(parts[i]);
        if (!fields) {
            plLogFalse(__FILE__, __LINE__);
            continue;
        }
        // Only a third field of "1" marks news: index 0 is the user's guest book, later parts a
        // buddy's. This method only ever sets the flags true.
        if ((*fields)[2] != QLatin1String("1"))
            continue;
        if (i == 0) {
            PLMyInfoManager::sharedManager().setOrchardGuestBookHasNewPost(true);
        } else if (const PLBuddyPtr buddy =
                       PLBuddyManager::sharedManager().buddyForOrchardCMN((*fields)[0])) {
            buddy->setOrchardGuestBookHasNewPost(true);
        }
    }
}

} // namespace parley
