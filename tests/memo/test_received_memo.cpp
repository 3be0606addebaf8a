// A received memo's texts and what reply, reply to all and forward make of it;
// the message box's payloads and records.
#include "MessageBoxMemo.h"
#include "ReceivedMemo.h"

#include <QHash>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Resolves IDs to display names from a fixed table; an ID not in the table comes back as itself,
// so an unknown receiver shows by its ID.
class FixedReceivedNames final : public MemoNames
{
public:
    QString nameForID(const QString &id) const override { return names.value(id, id); }
    QHash<QString, QString> names{{QStringLiteral("a@p.test"), QStringLiteral("A")},
                                  {QStringLiteral("b@p.test"), QStringLiteral("B")},
                                  {QStringLiteral("s@p.test"), QStringLiteral("Sam")}};
};

// Builds a received memo's info map; each entry of extra replaces or adds a key, since
// QVariantMap::insert overwrites an existing one, so a test changes one field and keeps the rest.
QVariantMap memo(const QVariantMap &extra = {})
{
    // The message is percent-encoded: %20 is a space, %0D%0A a CRLF and %25 a literal percent
    // sign, which the first test expects decoded.
    QVariantMap info{{"from", "s@p.test"},
                     {"ref", "a@p.test;b@p.test"},
                     {"date", "20240301094507"},
                     {"message", "Hello%20there%0D%0Aline%25two"},
                     {"font-name", "Gulim"},
                     {"font-style", "%00"},
                     {"font-size", "9"},
                     {"font-color", "#050505"},
                     {"cookie", "ck1"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

TEST(ReceivedMemo, NamesItsPeopleAndDecodesItsText)
{
    const FixedReceivedNames names;
    // The sender and both receivers are in the name table, so fromName gives Sam and receiversText
    // joins A and B with a comma and space, in ref's order.
    const ReceivedMemo m(memo(), names);
    EXPECT_EQ(m.fromName(), QStringLiteral("Sam"));
    EXPECT_EQ(m.receiversText(), QStringLiteral("A, B"));
    EXPECT_EQ(m.receiveMessage(), QStringLiteral("Hello there\r\nline%two"));
    // The fourteen-digit stamp 20240301094507 is split into date and time as 2024-03-01 09:45:07.
    EXPECT_EQ(m.sentDate(), QStringLiteral("2024-03-01 09:45:07"));
    EXPECT_EQ(m.cookie(), QStringLiteral("ck1"));
}

TEST(ReceivedMemo, DateStampsAreShownAsTheyCome)
{
    EXPECT_EQ(ReceivedMemo::formatStamp(QStringLiteral("20240301094507")), QStringLiteral("2024-03-01 09:45:07"));
    // A ten-digit stamp and a null string come back unchanged rather than being reformatted.
    EXPECT_EQ(ReceivedMemo::formatStamp(QStringLiteral("2024030109")), QStringLiteral("2024030109"));
    EXPECT_EQ(ReceivedMemo::formatStamp(QString()), QString());
    const FixedReceivedNames names;
    QVariantMap noDate = memo();
    noDate.remove(QStringLiteral("date"));
    // With no date key, sentDate is a null QString, not just an empty one.
    EXPECT_TRUE(ReceivedMemo(noDate, names).sentDate().isNull());
}

// One reply-to-all case: the ref to set, or an invalid QVariant to leave ref out, and the expected
// targets in order.
struct ReplyAllCase {
    const char *name;
    QVariant ref; // invalid: no "ref"
    QStringList targets;
};

class ReplyAll : public ::testing::TestWithParam<ReplyAllCase> {};

TEST_P(ReplyAll, Targets)
{
    const FixedReceivedNames names;
    QVariantMap info = memo();
    // ref is removed first so an invalid case value leaves the memo with no ref at all instead of
    // the default one.
    info.remove(QStringLiteral("ref"));
    if (GetParam().ref.isValid())
        info.insert(QStringLiteral("ref"), GetParam().ref);
    EXPECT_EQ(ReceivedMemo(info, names).replyAllTargets(QStringLiteral("me@p.test")), GetParam().targets)
        << GetParam().name;
}

// Receivers keep ref's order, just the first occurrence of the own ID is dropped, and the sender
// is appended last in each case, so "s;me" yields s twice.
INSTANTIATE_TEST_SUITE_P(
    Memo, ReplyAll,
    ::testing::Values(
        ReplyAllCase{"others and the sender last", QStringLiteral("a@p.test;me@p.test;b@p.test"),
                     {"a@p.test", "b@p.test", "s@p.test"}},
        ReplyAllCase{"only the first own ID goes", QStringLiteral("me@p.test;a@p.test;me@p.test"),
                     {"a@p.test", "me@p.test", "s@p.test"}},
        ReplyAllCase{"the sender is added even when listed", QStringLiteral("s@p.test;me@p.test"),
                     {"s@p.test", "s@p.test"}},
        ReplyAllCase{"no receivers: the sender alone", QVariant(), {"s@p.test"}},
        ReplyAllCase{"an empty ref written as %00: the sender alone", QStringLiteral("%00"), {"s@p.test"}}),
    [](const auto &info) {
        // gtest parameter names take only letters, digits and underscores, so every other
        // character becomes an underscore; "no receivers: the sender alone" becomes
        // no_receivers__the_sender_alone.
        std::string n = info.param.name;
        for (char &c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST(ReceivedMemo, TheForwardedTextCarriesTheOriginalsHeading)
{
    const FixedReceivedNames names;
    // Three newlines, the heading, the sender as name<ID>, each receiver as name<ID> followed by a
    // semicolon, the formatted date, the subject given as the argument, then the decoded message.
    EXPECT_EQ(ReceivedMemo(memo(), names).originalMessageString(QStringLiteral("Hello there")),
              QStringLiteral("\n\n\n----- Original Message -----\nFrom : Sam<s@p.test>\n"
                             "To : A<a@p.test>;B<b@p.test>;\nSent: 2024-03-01 09:45:07\n"
                             "Subject: Hello there\nHello there\r\nline%two"));
    QVariantMap noRef = memo();
    noRef.remove(QStringLiteral("ref"));
    // With no ref the To line stays, empty.
    EXPECT_TRUE(ReceivedMemo(noRef, names).originalMessageString({}).contains(QStringLiteral("\nTo : \n")));
}

// A sender's memo text writes an empty ref as "%00": that memo has no
// receivers, wherever they would show. Its other fields stay as they came.
TEST(ReceivedMemo, AnEmptyRefMarkNamesNoReceivers)
{
    const FixedReceivedNames names;
    const ReceivedMemo m(memo({{"ref", "%00"}}), names);
    // receiverIDs gives an empty optional here, not an empty list.
    EXPECT_FALSE(m.receiverIDs().has_value());
    EXPECT_EQ(m.receiversText(), QString());
    EXPECT_TRUE(m.originalMessageString({}).contains(QStringLiteral("\nTo : \n")));
    const RelatedMemoEntry entry = m.asRelatedEntry();
    EXPECT_EQ(entry.receiverIDs, QString());
    // The %00 mark is read as empty in ref, but font-style's %00 is kept as it came in the joined
    // key:value font attributes.
    EXPECT_EQ(entry.fontAttributes, QStringLiteral("font-name:Gulim;font-style:%00;font-size:9;font-color:#050505"));
}

TEST(ReceivedMemo, PeerTextWithPlaceholdersStaysAsWritten)
{
    const FixedReceivedNames names;
    // Subject and message both hold %1 and %2; the expected tail shows neither is substituted as a
    // QString::arg placeholder, while %25 still decodes to a percent sign.
    const QString text = ReceivedMemo(memo({{"message", "%1 %2 100%25"}}), names).originalMessageString(QStringLiteral("%1"));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Subject: %1\n%1 %2 100%"))) << text.toStdString();
}

TEST(ReceivedMemo, IsTheFirstMemoOfItsThread)
{
    const FixedReceivedNames names;
    const RelatedMemoEntry entry = ReceivedMemo(memo(), names).asRelatedEntry();
    // The entry keeps the raw ref, the unformatted date stamp and the still-encoded message; the
    // leading zeros place it first in its thread.
    EXPECT_EQ(entry.toList(),
              (QVariantList{0, "0", "0", "R", "s@p.test", "a@p.test;b@p.test", "20240301094507", true,
                            "font-name:Gulim;font-style:%00;font-size:9;font-color:#050505",
                            "Hello%20there%0D%0Aline%25two"}));
}

TEST(ReceivedMemo, TheRelatedMarkDecidesThePane)
{
    const FixedReceivedNames names;
    // related N disables the pane and Y tells that the server has related memos; with no related
    // key the pane stays enabled but serverHasRelatedMemos is false.
    EXPECT_FALSE(ReceivedMemo(memo({{"related", "N"}}), names).relatedPaneEnabled());
    EXPECT_TRUE(ReceivedMemo(memo({{"related", "Y"}}), names).serverHasRelatedMemos());
    const ReceivedMemo missing(memo(), names);
    EXPECT_TRUE(missing.relatedPaneEnabled());
    EXPECT_FALSE(missing.serverHasRelatedMemos());
}

// A message-box payload with each key memoDictForMessageBoxDict needs; the date is a QDateTime and
// ruserID a QVariantList of strings, the types BadPayload shows it requires.
QVariantMap payload()
{
    return {{"suser", "Sam"},
            {"suserID", "s@p.test"},
            {"ruser", QStringList{"A", "B", "C"}},
            {"ruserID", QVariantList{"a@p.test", "b@p.test", "c@p.test"}},
            {"subject", "Hi"},
            {"date", QDateTime(QDate(2024, 3, 1), QTime(9, 45, 7))},
            {"bodyData", "Hi all"}};
}

TEST(MessageBoxMemo, APayloadBecomesAReceivedMemo)
{
    QVariantMap box = payload();
    // The payload's own uuid becomes re-uuid and the uuid argument becomes the memo's uuid.
    box.insert(QStringLiteral("uuid"), QStringLiteral("old-uuid"));
    const std::optional<QVariantMap> d = MessageBoxMemo::memoDictForMessageBoxDict(box, QStringLiteral("new-uuid"));
    ASSERT_TRUE(d);
    // Receiver IDs are joined with semicolons into ref; the QDateTime goes back to a
    // fourteen-digit stamp, subject becomes title and bodyData the message, whose length is 6
    // characters for "Hi all".
    EXPECT_EQ(d->value("ref").toString(), QStringLiteral("a@p.test;b@p.test;c@p.test"));
    EXPECT_EQ(d->value("date").toString(), QStringLiteral("20240301094507"));
    EXPECT_EQ(d->value("from").toString(), QStringLiteral("s@p.test"));
    EXPECT_EQ(d->value("title").toString(), QStringLiteral("Hi"));
    EXPECT_EQ(d->value("message").toString(), QStringLiteral("Hi all"));
    EXPECT_EQ(d->value("length").toInt(), 6);
    EXPECT_EQ(d->value("uuid").toString(), QStringLiteral("new-uuid"));
    EXPECT_EQ(d->value("re-uuid").toString(), QStringLiteral("old-uuid"));
    // The cookie key is present but empty.
    EXPECT_EQ(d->value("cookie").toString(), QString(QLatin1String("")));
    EXPECT_EQ(d->value("command").toString(), QStringLiteral("IMSG"));
    EXPECT_EQ(d->value("font-size").toInt(), 11);
    EXPECT_EQ(d->value("session_id").toInt(), 3147538);
}

TEST(MessageBoxMemo, NoReceiversMakeAnEmptyRef)
{
    QVariantMap box = payload();
    // An empty receiver list is accepted, unlike a missing ruserID, and gives an empty but valid
    // ref.
    box.insert(QStringLiteral("ruserID"), QVariantList());
    const std::optional<QVariantMap> d = MessageBoxMemo::memoDictForMessageBoxDict(box, QStringLiteral("u"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value("ref").toString(), QString());
    EXPECT_TRUE(d->value("ref").isValid());
}

// A key to break: with an invalid value the key is removed, otherwise it is replaced by a value of
// the wrong type.
struct PayloadCase {
    const char *name;
    const char *key;
    QVariant value; // invalid: the key removed
};

class BadPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(BadPayload, OpensNothing)
{
    QVariantMap box = payload();
    box.remove(QLatin1String(GetParam().key));
    if (GetParam().value.isValid())
        box.insert(QLatin1String(GetParam().key), GetParam().value);
    EXPECT_FALSE(MessageBoxMemo::memoDictForMessageBoxDict(box, QStringLiteral("u"))) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Memo, BadPayload,
    ::testing::Values(PayloadCase{"no body", "bodyData", QVariant()},
                      PayloadCase{"no receivers", "ruserID", QVariant()},
                      PayloadCase{"no sender", "suserID", QVariant()},
                      PayloadCase{"no date", "date", QVariant()},
                      PayloadCase{"no subject", "subject", QVariant()},
                      PayloadCase{"body of another type", "bodyData", QVariant(42)},
                      PayloadCase{"receivers not a list", "ruserID", QVariant(QStringLiteral("a@p.test"))},
                      PayloadCase{"a receiver not text", "ruserID", QVariant(QVariantList{"a@p.test", 3})},
                      PayloadCase{"date as text", "date", QVariant(QStringLiteral("20240301094507"))},
                      PayloadCase{"sender as a list", "suserID", QVariant(QStringList{"s@p.test"})}),
    [](const auto &info) {
        std::string n = info.param.name;
        for (char &c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

// A chat log has no suserID, ruserID or subject, so it is refused like a memo missing them.
TEST(MessageBoxMemo, AChatLogPayloadOpensNothing)
{
    const QVariantMap chat{{"chatUser", QStringList{"A"}},
                           {"chatUserID", QStringList{"a@p.test"}},
                           {"date", QDateTime::currentDateTime()},
                           {"bodyData", "log"}};
    EXPECT_FALSE(MessageBoxMemo::memoDictForMessageBoxDict(chat, QStringLiteral("u")));
}

TEST(MessageBoxMemo, RecordsCarryTheBoxsKeys)
{
    const QDateTime when(QDate(2024, 3, 1), QTime(9, 45, 7));
    // Sender and receivers go in as ID-name pairs and come out split into suserID/suser and
    // ruserID/ruser; the 1025-character body gives size 2.
    const QVariantMap in = MessageBoxMemo::inboxRecord(QStringLiteral("u1"), QStringLiteral("Hi"),
                                                       {QStringLiteral("s@p.test"), QStringLiteral("Sam")},
                                                       {{QStringLiteral("a@p.test"), QStringLiteral("A")}}, when,
                                                       QString(1025, QLatin1Char('x')));
    EXPECT_EQ(in.value("msgType").toString(), QStringLiteral("inbox"));
    EXPECT_EQ(in.value("unread").toInt(), 1);
    EXPECT_EQ(in.value("suser").toString(), QStringLiteral("Sam"));
    EXPECT_EQ(in.value("ruserID").toStringList(), QStringList{QStringLiteral("a@p.test")});
    EXPECT_EQ(in.value("ruser").toStringList(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(in.value("date").toDateTime(), when);
    EXPECT_EQ(in.value("size").toInt(), 2);
    const QStringList keys{"msgType", "uuid", "unread", "subject", "suser", "suserID",
                           "ruser", "ruserID", "date", "bodyData", "size"};
    // QVariantMap::keys returns its keys sorted, so the expected list is sorted before comparing;
    // the record has exactly these eleven keys.
    EXPECT_EQ(in.keys(), [&] { QStringList k = keys; k.sort(); return k; }());

    // With every value empty the outbox record is read, sized 0, and its null date is replaced by
    // a valid one.
    const QVariantMap out = MessageBoxMemo::outboxRecord(QStringLiteral("u2"), QStringLiteral("Hi"), {}, {}, {}, {});
    EXPECT_EQ(out.value("msgType").toString(), QStringLiteral("outbox"));
    EXPECT_EQ(out.value("unread").toInt(), 0);
    EXPECT_TRUE(out.value("date").toDateTime().isValid());
    EXPECT_EQ(out.value("size").toInt(), 0);
}

TEST(MessageBoxMemo, SizesAreWholeKilobytesRoundedUp)
{
    // Size is the UTF-8 byte count divided by 1024, rounded up: 1024 bytes give 1, 1025 give 2,
    // and 342 three-byte characters are 1026 bytes, so 2.
    EXPECT_EQ(MessageBoxMemo::sizeInKilobytes(QString()), 0);
    EXPECT_EQ(MessageBoxMemo::sizeInKilobytes(QString(1024, QLatin1Char('x'))), 1);
    EXPECT_EQ(MessageBoxMemo::sizeInKilobytes(QString(1025, QLatin1Char('x'))), 2);
    // Korean text is three bytes a character in UTF-8.
    EXPECT_EQ(MessageBoxMemo::sizeInKilobytes(QString(342, QChar(0xAC00))), 2);
}

TEST(MessageBoxMemo, StampsReadAsLocalTime)
{
    // A fourteen-digit stamp reads as local time; a short stamp or one with a non-digit yields an
    // invalid QDateTime.
    EXPECT_EQ(MessageBoxMemo::dateFromStamp(QStringLiteral("20240301094507")),
              QDateTime(QDate(2024, 3, 1), QTime(9, 45, 7)));
    EXPECT_FALSE(MessageBoxMemo::dateFromStamp(QStringLiteral("2024030109")).isValid());
    EXPECT_FALSE(MessageBoxMemo::dateFromStamp(QStringLiteral("2024x301094507")).isValid());
}

} // namespace
