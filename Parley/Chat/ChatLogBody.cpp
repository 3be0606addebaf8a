/*
 * Turns a saved chat log into the multipart body that gets uploaded, and into the record map filed
 * in the message box. body() writes seven fields in a fixed order through appendField, which runs
 * every value through harden(). withTicket() rebuilds the header of that first field to find and
 * swap the ticket in a body already built. buddysField() picks the member IDs with
 * loggedMemberIDs() and turns each into a line through memberLine(), which reads the buddy
 * manager. messageBoxRecord() is separate from the body: it builds the map with the title, subject
 * and log joined and their size in kilobytes.
 */
#include "ChatLogBody.h"

#include "BuddyManagement/PLBuddyManager.h"

#include <QVariantList>

namespace parley {

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// One part: the boundary line, the header naming the field, an empty line, then the hardened
// value, each ended by CR LF. The next part's boundary line follows directly, so the value's CR LF
// is all that separates them.
void appendField(QString &body, const char *name, const QString &value)
{
    body += QLatin1String(ChatLogBody::kBoundaryLine) + kCRLF;
    body += QLatin1String("Content-Disposition: form-data; name=\"") + QLatin1String(name) + QLatin1Char('"') + kCRLF
        + kCRLF;
    body += ChatLogBody::harden(value) + kCRLF;
}

// An empty ID counts as no buddy and is not looked up.
bool isBuddy(const QString &velaID)
{
    return !velaID.isEmpty() && PLBuddyManager::sharedManager().buddyForID(velaID) != nullptr;
}

} // namespace

QString ChatLogBody::harden(const QString &value)
{
    const QLatin1String boundary(kBoundaryLine);
    QString out;
    out.reserve(value.size());
    bool lineStart = true;
    // One pass. At each line start the rest of the string is tested against the boundary;
    // lineStart begins true, so the first character counts too. Example: "hi\n" followed by the
    // boundary line becomes "hi\n " followed by it.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (lineStart && QStringView(value).mid(i).startsWith(boundary))
            out += QLatin1Char(' ');
        const QChar c = value.at(i);
        out += c;
        // CR LF counts once: the line starts after the LF.
        lineStart = c == QLatin1Char('\n')
            || (c == QLatin1Char('\r') && (i + 1 >= value.size() || value.at(i + 1) != QLatin1Char('\n')));
    }
    return out;
}

QString ChatLogBody::body(const ChatLogFields &fields)
{
    QString body;
    appendField(body, "t", fields.ticket);
    appendField(body, "owner_cmn", fields.ownerCMN);
    appendField(body, "box_type", QStringLiteral("chat"));
    appendField(body, "buddys", fields.buddys);
    appendField(body, "subject", fields.subject);
    appendField(body, "content", fields.content);
    appendField(body, "os", QStringLiteral("ko.mac"));
    // The closing delimiter is the boundary line plus "--", with no CR LF after it.
    body += QLatin1String(kBoundaryLine) + QLatin1String("--");
    return body;
}

QString ChatLogBody::withTicket(const QString &body, const QString &ticket)
{
    // The first part's header is rebuilt exactly as body() writes it, so a prefix match proves the
    // body has this layout with "t" first.
    QString head;
    appendField(head, "t", QString());
    head.chop(kCRLF.size()); // up to the value
    if (!body.startsWith(head))
        return body;
    // The old ticket runs to the CR LF before the next boundary line. Everything from that CR LF
    // on is kept, so only the ticket changes.
    const qsizetype end = body.indexOf(kCRLF + QLatin1String(kBoundaryLine), head.size());
    if (end < 0)
        return body;
    // The new ticket is hardened like any other value.
    return head + harden(ticket) + body.mid(end);
}

QString ChatLogBody::memberLine(const QString &velaID)
{
    if (const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(velaID))
        return buddy->velaID() + QLatin1Char(' ') + buddy->buddyCMN() + QLatin1Char(' ') + buddy->name() + kCRLF;
    // Somebody off the buddy list has no member number to give.
    return velaID + QLatin1String(" 0 ") + velaID + kCRLF;
}

QStringList ChatLogBody::loggedMemberIDs(const QStringList &memberIDs, const QString &lastBuddyID,
                                         const QString &selectedBuddyID)
{
    // Precedence: the room's members if any, else the last buddy, else the selected one, each only
    // when found in the buddy list.
    if (!memberIDs.isEmpty())
        return memberIDs;
    if (isBuddy(lastBuddyID))
        return {lastBuddyID};
    if (isBuddy(selectedBuddyID))
        return {selectedBuddyID};
    return {};
}

QString ChatLogBody::buddysField(const QStringList &memberIDs, const QString &lastBuddyID,
                                 const QString &selectedBuddyID)
{
    QString lines;
    for (const QString &id : loggedMemberIDs(memberIDs, lastBuddyID, selectedBuddyID))
        lines += memberLine(id);
    return lines;
}

QVariantMap ChatLogBody::messageBoxRecord(const QString &title, const QString &subject, const QString &log,
                                          const QStringList &memberIDs, const QStringList &memberNames,
                                          const QDateTime &date)
{
    const QString bodyData = title + QLatin1Char('\n') + subject + QLatin1Char('\n') + log;
    // Example: 1025 UTF-8 bytes give (1025 + 1023) / 1024 = 2 kilobytes, and an empty text gives
    // 0. The newlines count, and non-ASCII text counts more than one byte per character.
    const qint64 bytes = bodyData.toUtf8().size();
    return {{QStringLiteral("chatUser"), memberNames},
            {QStringLiteral("chatUserID"), memberIDs},
            {QStringLiteral("date"), date},
            {QStringLiteral("bodyData"), bodyData},
            {QStringLiteral("size"), QVariant::fromValue<qint64>((bytes + 1023) / 1024)}};
}

} // namespace parley
