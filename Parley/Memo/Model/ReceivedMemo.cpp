/*
 * Reads a received memo's dictionary through value(), which turns text and number values into text
 * and every other type into empty, and derives from it the receivers, the decoded text, the
 * formatted date, and what reply to all, forward and the related-memo thread make of the memo.
 * Receivers always come through ref(), so a missing "ref" and the empty-field marker both give no
 * receivers.
 */
#include "ReceivedMemo.h"

#include "Utils/ParleyStringAdditions.h"

QString ReceivedMemo::value(const char *key) const
{
    const QVariant v = mInfo.value(QLatin1String(key));
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        // Numbers come out as text, for example an Int 42 as "42"; a bool or a list falls to the
        // default and reads as empty.
        return v.toString();
    default:
        return {};
    }
}

std::optional<QString> ReceivedMemo::ref() const
{
    if (!has("ref") || value("ref") == parley::kEmptyField)
        return std::nullopt;
    return value("ref");
}

std::optional<QStringList> ReceivedMemo::receiverIDs() const
{
    const std::optional<QString> joined = ref();
    if (!joined)
        return std::nullopt;
    QStringList ids;
    // Empty pieces are dropped: "a;;b;" gives a and b.
    for (const QString &id : joined->split(QLatin1Char(';'))) {
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QString ReceivedMemo::receiveMessage() const { return parley::stringByParleyDecoding(value("message")); }

QString ReceivedMemo::formatStamp(const QString &stamp)
{
    // Example: "12345678901234" gives "1234-56-78 90:12:34"; characters past the fourteenth are
    // dropped.
    if (stamp.size() < 14)
        return stamp;
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(stamp.mid(0, 4), stamp.mid(4, 2), stamp.mid(6, 2), stamp.mid(8, 2), stamp.mid(10, 2),
             stamp.mid(12, 2));
}

QString ReceivedMemo::sentDate() const
{
    // A missing date stays null, which the read window's setInfo tests to leave the date out.
    if (!has("date"))
        return {};
    return formatStamp(value("date"));
}

QString ReceivedMemo::receiversText() const
{
    QStringList names;
    for (const QString &id : receiverIDs().value_or(QStringList()))
        names.append(mNames.nameForID(id));
    return names.join(QStringLiteral(", "));
}

QStringList ReceivedMemo::replyAllTargets(const QString &myLoginID) const
{
    QStringList targets = receiverIDs().value_or(QStringList());
    const qsizetype me = targets.indexOf(myLoginID);
    // Only the first occurrence goes: ref "a;me;b", own ID "me" and sender "x" give a, b, x.
    if (me >= 0)
        targets.removeAt(me);
    targets.append(fromID());
    return targets;
}

QString ReceivedMemo::originalMessageString(const QString &title) const
{
    QString to = QStringLiteral("To : ");
    for (const QString &id : receiverIDs().value_or(QStringList()))
        to += QStringLiteral("%1<%2>;").arg(mNames.nameForID(id), id);
    return QStringLiteral("\n\n\n%1\n%2\n%3\n%4\n%5\n%6")
        .arg(QStringLiteral("----- Original Message -----"),
             QStringLiteral("From : %1<%2>").arg(fromName(), fromID()), to,
             QStringLiteral("Sent: %1").arg(sentDate()), QStringLiteral("Subject: %1").arg(title),
             receiveMessage());
}

RelatedMemoEntry ReceivedMemo::asRelatedEntry() const
{
    RelatedMemoEntry entry;
    entry.sequence = 0;
    entry.field1 = QStringLiteral("0");
    entry.field2 = QStringLiteral("0");
    entry.direction = QStringLiteral("R");
    entry.senderID = fromID();
    entry.receiverIDs = ref().value_or(QString());
    entry.date = value("date");
    entry.flag = true;
    entry.fontAttributes = QStringLiteral("font-name:%1;font-style:%2;font-size:%3;font-color:%4")
                               .arg(value("font-name"), value("font-style"), value("font-size"),
                                    value("font-color"));
    entry.text = value("message");
    return entry;
}
