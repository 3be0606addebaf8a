// A message-box record as a file of its own: every kind of value comes back
// as it went, and a file that is not whole, intact and ours is refused with
// its reason.
#include "MessageBoxRecordFile.h"
#include "NotificationNames.h"

#include <QCborArray>
#include <QCborMap>
#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace parley;
using parley::plugin::MessageBoxRecordFile;
using parley::plugin::SpooledRecord;

namespace {

// One record holding each kind of value the file form carries: a text with non-Latin characters,
// quotes, a line break and a control character; an int; an integer past 32 bits; a boolean; a
// real; bytes with a NUL and a line break; a UTC date with milliseconds; a list of texts; and a
// map nesting a list.
SpooledRecord memo()
{
    return {QLatin1String(notifications::kSaveMemoDocument),
            QStringLiteral("6f1c2d3e-0000-4000-8000-000000000001"),
            QStringLiteral("alice@parley.test"),
            {{QStringLiteral("subject"), QStringLiteral(u"\uC548\uB155 \"there\"\r\n\x01")},
             {QStringLiteral("unread"), 1},
             {QStringLiteral("big"), qint64(1) << 40},
             {QStringLiteral("flag"), true},
             {QStringLiteral("ratio"), 0.25},
             {QStringLiteral("blob"), QByteArray("\x00\xff\r\n", 4)},
             {QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(1714557600123, Qt::UTC)},
             {QStringLiteral("receivers"), QStringList{QStringLiteral("bob@parley.test"), QStringLiteral("c")}},
             {QStringLiteral("nested"), QVariantMap{{QStringLiteral("list"), QVariantList{1, QStringLiteral("x")}}}}}};
}

// A file of this form around any payload.
QByteArray fileAround(const QByteArray &payload, char version = 1)
{
    // Four bytes for the payload's length, most significant byte first.
    QByteArray length(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), length.data());
    // Magic "PLMB", one version byte, the length, the 32-byte SHA-256 of the payload, then the
    // payload, so an empty payload gives a 41-byte file. The length and checksum are computed
    // here, so a case built with this helper is refused only for what its payload holds.
    return QByteArray("PLMB") + version + length + QCryptographicHash::hash(payload, QCryptographicHash::Sha256)
           + payload;
}

// The four top-level keys a record file holds, with a fixed id and a null user, so each case
// changes only the name or the record.
QCborMap top(const QString &name, const QCborValue &record)
{
    QCborMap map;
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("id"), QStringLiteral("id-1"));
    map.insert(QStringLiteral("user"), QString());
    map.insert(QStringLiteral("record"), record);
    return map;
}

} // namespace

TEST(MessageBoxRecordFile, EveryKindOfValueComesBackAsItWent)
{
    const SpooledRecord record = memo();
    const std::optional<QByteArray> file = MessageBoxRecordFile::encode(record);
    ASSERT_TRUE(file);
    // Every encoded file opens with the magic and version byte 1.
    EXPECT_TRUE(file->startsWith(QByteArray("PLMB\x01", 5)));
    QString error;
    const std::optional<SpooledRecord> read = MessageBoxRecordFile::decode(*file, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->name, record.name);
    EXPECT_EQ(read->deliveryID, record.deliveryID);
    EXPECT_EQ(read->userID, record.userID);
    EXPECT_EQ(read->record.keys(), record.record.keys());
    // These values are compared directly as QVariants, so both type and value must survive the
    // round trip.
    for (const char *key : {"subject", "unread", "big", "flag", "ratio", "blob", "date"})
        EXPECT_EQ(read->record.value(QLatin1String(key)), record.record.value(QLatin1String(key))) << key;
    // The list and the map are compared after conversion, so the check holds whichever list or map
    // type the decoder returns.
    EXPECT_EQ(read->record.value(QStringLiteral("receivers")).toStringList(),
              record.record.value(QStringLiteral("receivers")).toStringList());
    EXPECT_EQ(read->record.value(QStringLiteral("nested")).toMap(), record.record.value(QStringLiteral("nested")).toMap());
    // A chat record of nobody's.
    const SpooledRecord chat{QLatin1String(notifications::kSaveChatDocument), QStringLiteral("x"), QString(), {}};
    const auto chatRead = MessageBoxRecordFile::decode(*MessageBoxRecordFile::encode(chat));
    ASSERT_TRUE(chatRead);
    EXPECT_TRUE(chatRead->userID.isEmpty());
}

TEST(MessageBoxRecordFile, RecordsWithoutAFileFormAreRefused)
{
    const struct {
        const char *what;
        SpooledRecord record;
        const char *error;
    } cases[] = {
        {"another notification", {QStringLiteral("PLOpenWebMemoBox"), QStringLiteral("i"), {}, {}}, "not a record"},
        {"no id", {QLatin1String(notifications::kSaveMemoDocument), {}, {}, {}}, "without its id"},
        {"a value of another type",
         {QLatin1String(notifications::kSaveMemoDocument), QStringLiteral("i"), {}, {{QStringLiteral("u"), QUrl()}}},
         "a value of type QUrl"},
        {"an invalid date",
         {QLatin1String(notifications::kSaveMemoDocument), QStringLiteral("i"), {}, {{QStringLiteral("d"), QDateTime()}}},
         "a date"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        // Each refusal gives no file and an error naming its reason.
        EXPECT_FALSE(MessageBoxRecordFile::encode(c.record, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
    // An empty map wrapped kMaxDepth + 1 times under the key "in"; used as the record's values, it
    // nests past the bound.
    QVariant deep = QVariantMap();
    for (int i = 0; i < MessageBoxRecordFile::kMaxDepth + 1; ++i)
        deep = QVariantMap{{QStringLiteral("in"), deep}};
    QString error;
    EXPECT_FALSE(MessageBoxRecordFile::encode(
        {QLatin1String(notifications::kSaveMemoDocument), QStringLiteral("i"), {}, deep.toMap()}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("nested too deep"))) << error.toStdString();
}

TEST(MessageBoxRecordFile, DamagedOrForeignFilesAreRefusedWithTheirReason)
{
    const QByteArray good = *MessageBoxRecordFile::encode(memo());
    QByteArray flipped = good;
    // Flips the low bit of the byte five from the end, which lies inside the payload. The length
    // still matches, so only the checksum catches the change.
    flipped[flipped.size() - 5] = char(flipped.at(flipped.size() - 5) ^ 1);
    // A valid payload with empty record values. The version and trailing-byte cases wrap it, so
    // nothing else is wrong with those files.
    QCborMap duplicate = top(QLatin1String(notifications::kSaveMemoDocument), QCborMap());
    const QByteArray payload = duplicate.toCborValue().toCbor();
    QCborMap nonTextKey;
    nonTextKey.insert(7, 1);
    QCborMap withNull;
    withNull.insert(QStringLiteral("n"), QCborValue(nullptr));
    QCborMap withTag;
    // A tag numbered 1000 around a plain integer; the decoder refuses it as a value type it does
    // not take.
    withTag.insert(QStringLiteral("t"), QCborValue(QCborTag(1000), 1));
    QCborMap withURL;
    // A URL value is refused when read from a file, just as the encoder refuses one.
    withURL.insert(QStringLiteral("u"), QCborValue(QUrl(QStringLiteral("http://x"))));
    QCborMap notAMap;
    notAMap.insert(QStringLiteral("name"), QLatin1String(notifications::kSaveMemoDocument));
    // The trailing zero byte in the "bytes after the record" case sits inside both the length and
    // the checksum, so only the decoder's check after the CBOR value finds it. The "the header
    // alone" case stops one byte short of kHeaderBytes, and version 2 around a good payload is
    // refused as a foreign file.
    const struct {
        const char *what;
        QByteArray file;
        const char *error;
    } cases[] = {
        {"empty", QByteArray(), "cut short (0 bytes)"},
        {"the header alone", good.left(MessageBoxRecordFile::kHeaderBytes - 1), "cut short"},
        {"cut short", good.chopped(1), "bytes where its header says"},
        {"longer than it says", good + "x", "bytes where its header says"},
        {"another magic", QByteArray("XLMB") + good.mid(4), "not a record file"},
        {"another version", fileAround(payload, 2), "not a record file"},
        {"a changed byte", flipped, "checksum does not match"},
        {"a length beyond the bound", QByteArray("PLMB\x01\x7f\xff\xff\xff", 9) + QByteArray(40, 'x'), "a length of"},
        {"not CBOR", fileAround("\xff\xff\xff"), "bad CBOR"},
        {"bytes after the record", fileAround(payload + QByteArray(1, '\x00')), "bytes after the record"},
        {"not a map", fileAround(QCborValue(7).toCbor()), "not a record"},
        {"a map without the record", fileAround(notAMap.toCborValue().toCbor()), "not a record"},
        {"another notification", fileAround(top(QStringLiteral("PLQuitPlugInProcess"), QCborMap()).toCborValue().toCbor()),
         "not a record of the message box"},
        {"a key that is not text",
         fileAround(top(QLatin1String(notifications::kSaveMemoDocument), nonTextKey).toCborValue().toCbor()),
         "a key that is not text"},
        {"a null", fileAround(top(QLatin1String(notifications::kSaveMemoDocument), withNull).toCborValue().toCbor()),
         "its values hold a value of CBOR type"},
        {"an unknown tag", fileAround(top(QLatin1String(notifications::kSaveMemoDocument), withTag).toCborValue().toCbor()),
         "its values hold a value of CBOR type"},
        {"a URL", fileAround(top(QLatin1String(notifications::kSaveMemoDocument), withURL).toCborValue().toCbor()),
         "its values hold a value of CBOR type"},
    };
    // Each damaged file must be refused with an error that holds the expected fragment.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(MessageBoxRecordFile::decode(c.file, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
    // A key twice in the record's values.
    QByteArray twice = QByteArray::fromHex("a4") + QCborValue(QStringLiteral("name")).toCbor()
                       + QCborValue(QLatin1String(notifications::kSaveMemoDocument)).toCbor()
                       + QCborValue(QStringLiteral("id")).toCbor() + QCborValue(QStringLiteral("i")).toCbor()
                       + QCborValue(QStringLiteral("user")).toCbor() + QCborValue(QString()).toCbor()
                       + QCborValue(QStringLiteral("record")).toCbor() + QByteArray::fromHex("a2")
                       + QCborValue(QStringLiteral("k")).toCbor() + QCborValue(1).toCbor()
                       + QCborValue(QStringLiteral("k")).toCbor() + QCborValue(2).toCbor();
    // The bytes above are assembled by hand because a QCborMap holds each key once, so the key "k"
    // could not appear twice through it; the decoder must catch the repeat itself.
    QString error;
    EXPECT_FALSE(MessageBoxRecordFile::decode(fileAround(twice), &error));
    EXPECT_TRUE(error.contains(QLatin1String("the key \"k\" twice"))) << error.toStdString();
}
