/*
 * Reads one buddy line through a table of sixteen names made once, naming fields 2 to 17 by
 * position. decodeFields() names idx and count first and stops when count is 0, so the one-line
 * announcement of an empty list is not read for the rest. Otherwise a second call extends the same
 * run, and the accessors read by position from it. nameAndNickName() lets the nickname share the
 * name's copy when both fields carry the same text.
 */
#include "PLRecvLISTPacket.h"

#include <algorithm>

namespace parley {

namespace {

bool isLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

} // namespace

QString PLRecvLISTPacket::nickName() const
{
    QString nick = value(fieldNames(), kNickName);
    // Almost no nickname has one: look once before editing.
    if (std::any_of(nick.cbegin(), nick.cend(), isLineBreak)) {
        nick.remove(QLatin1Char('\r'));
        nick.remove(QLatin1Char('\n'));
    }
    return nick;
}

void PLRecvLISTPacket::nameAndNickName(QString &name, QString &nickName) const
{
    name = this->name();
    // The name is shared only when it has no line break, since nickName() would strip them and the
    // two would then differ.
    if (sameText(fieldNames(), kName, kNickName) && std::none_of(name.cbegin(), name.cend(), isLineBreak))
        nickName = name;
    else
        nickName = this->nickName();
}

bool PLRecvLISTPacket::isEwer() const
{
    const QString ewer = value(fieldNames(), kEwerYN);
    // A field the line lacks (null) or "N" reads false; any other text, an empty field included,
    // reads true.
    return !ewer.isNull() && ewer != QLatin1String("N");
}

namespace {

// At namespace scope rather than a local static: asked for several times a
// line, it then costs no guard check.
const PLFieldNames kLISTFieldNames{
    QStringLiteral("idx"),        QStringLiteral("count"),        QStringLiteral("buddyFlag"),
    QStringLiteral("id"),         QStringLiteral("CMN"),          QStringLiteral("name"),
    QStringLiteral("nickName"),   QStringLiteral("mobile"),       QStringLiteral("email"),
    QStringLiteral("birthday"),   QStringLiteral("orchardCMN"),   QStringLiteral("birthdayTPCD"),
    QStringLiteral("authYN"),     QStringLiteral("mimid"),        QStringLiteral("musicDate"),
    QStringLiteral("ewerYN")};

} // namespace

const PLFieldNames &PLRecvLISTPacket::fieldNames()
{
    return kLISTFieldNames;
}

void PLRecvLISTPacket::decodeFields()
{
    readFields(2, fieldNames(), kIdx, kBuddyFlag);
    // The count just named, read by position; a line whose count reads 0 carries no buddy.
    if (count() == 0)
        return;
    // Starts where the first run stopped, with the same origin, so nameRun() extends that run to
    // all sixteen names rather than adding a second.
    readFields(2, fieldNames(), kBuddyFlag);
}

} // namespace parley
