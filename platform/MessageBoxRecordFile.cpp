/*
 * Converts a SpooledRecord to and from a self-checking file. encode checks the name and id and
 * turns the QVariant values into CBOR through toCbor. It then prefixes the payload with a 41-byte
 * header of magic, version, big-endian length and SHA-256. decode checks header, length and hash
 * before any parsing, then rebuilds the record through fromCbor. Both converters recurse with a
 * depth counter that starts at 1 and report the first failure through fail.
 */
#include "MessageBoxRecordFile.h"

#include "NotificationNames.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

#include <limits>

namespace parley::plugin {

namespace {

constexpr char kMagic[] = "PLMB";
constexpr char kVersion = 1;
// Size of a SHA-256 digest; 4 magic + 1 version + 4 length + 32 hash gives the 41 of kHeaderBytes.
constexpr qsizetype kHashBytes = 32;

// Dates outside these years have no ISO text that reads back the same.
bool isWritableDate(const QDateTime &date)
{
    return date.isValid() && date.date().year() >= 1 && date.date().year() <= 9999;
}

// Returns false so callers can write `return fail(...)`; a null error pointer just drops the
// reason.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool isRecordName(const QString &name)
{
    return name == QLatin1String(notifications::kSaveMemoDocument)
           || name == QLatin1String(notifications::kSaveChatDocument);
}

bool toCbor(const QVariant &value, int depth, QCborValue *out, QString *error)
{
    // The record's own map enters at depth 1, so with kMaxDepth 16 it and 15 nested levels below
    // it pass, and a value at depth 17 is refused.
    if (depth > MessageBoxRecordFile::kMaxDepth)
        return fail(error, QStringLiteral("values nested too deep"));
    switch (value.typeId()) {
    case QMetaType::QString:
        *out = value.toString();
        return true;
    case QMetaType::QByteArray:
        *out = value.toByteArray();
        return true;
    case QMetaType::Bool:
        *out = value.toBool();
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    // Every signed width and UInt fits in qint64, so all are written as CBOR integers.
    case QMetaType::LongLong:
        *out = value.toLongLong();
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Only values up to 2^63-1 fit the signed integer written here: 2^63-1 passes, 2^63 is
        // refused.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return fail(error, QStringLiteral("an integer beyond 64 bits"));
        *out = qint64(value.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        *out = value.toDouble();
        return true;
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!isWritableDate(date))
            return fail(error, QStringLiteral("a date that cannot be written"));
        *out = QCborValue(date.toUTC());
        return true;
    }
    case QMetaType::QStringList:
    // A QStringList goes out as a plain array and reads back as a QVariantList of strings, not a
    // QStringList.
    case QMetaType::QVariantList: {
        QCborArray array;
        for (const QVariant &item : value.toList()) {
            QCborValue converted;
            if (!toCbor(item, depth + 1, &converted, error))
                return false;
            array.append(converted);
        }
        *out = array;
        return true;
    }
    case QMetaType::QVariantMap:
    // A hash is first copied into a QVariantMap, so its entries are written in key order.
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        QCborMap cbor;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QCborValue converted;
            if (!toCbor(it.value(), depth + 1, &converted, error))
                return false;
            cbor.insert(it.key(), converted);
        }
        *out = cbor;
        return true;
    }
    default:
        return fail(error, QStringLiteral("a value of type %1").arg(QString::fromLatin1(value.typeName())));
    }
}

bool fromCbor(const QCborValue &value, int depth, QVariant *out, QString *error)
{
    if (depth > MessageBoxRecordFile::kMaxDepth)
        return fail(error, QStringLiteral("values nested too deep"));
    switch (value.type()) {
    // Every integer reads back as qint64, whatever width it was written from.
    case QCborValue::Integer:
        *out = value.toInteger();
        return true;
    case QCborValue::Double:
        *out = value.toDouble();
        return true;
    case QCborValue::False:
    case QCborValue::True:
        *out = value.toBool();
        return true;
    case QCborValue::String:
        *out = value.toString();
        return true;
    case QCborValue::ByteArray:
        *out = value.toByteArray();
        return true;
    case QCborValue::DateTime: {
        const QDateTime date = value.toDateTime();
        if (!isWritableDate(date))
            return fail(error, QStringLiteral("a date out of range"));
        *out = date;
        return true;
    }
    case QCborValue::Array: {
        QVariantList list;
        for (const QCborValue &item : value.toArray()) {
            QVariant converted;
            if (!fromCbor(item, depth + 1, &converted, error))
                return false;
            list.append(converted);
        }
        *out = list;
        return true;
    }
    case QCborValue::Map: {
        QVariantMap map;
        const QCborMap cbor = value.toMap();
        for (auto it = cbor.cbegin(); it != cbor.cend(); ++it) {
            // Parsed input may carry keys of any CBOR type; only text keys have a QVariantMap
            // form.
            if (!it.key().isString())
                return fail(error, QStringLiteral("a key that is not text"));
            const QString key = it.key().toString();
            // Parsed CBOR can repeat a key, which insert would silently overwrite, so a repeated
            // key is refused.
            if (map.contains(key))
                return fail(error, QStringLiteral("the key \"%1\" twice").arg(key));
            QVariant converted;
            if (!fromCbor(it.value(), depth + 1, &converted, error))
                return false;
            map.insert(key, converted);
        }
        *out = map;
        return true;
    }
    default:
        // Any other CBOR type, such as null, undefined, tags or simple values, is refused.
        return fail(error, QStringLiteral("a value of CBOR type %1").arg(int(value.type())));
    }
}

} // namespace

std::optional<QByteArray> MessageBoxRecordFile::encode(const SpooledRecord &record, QString *error)
{
    if (!isRecordName(record.name)) {
        fail(error, QStringLiteral("not a record of the message box: %1").arg(record.name));
        return std::nullopt;
    }
    if (record.deliveryID.isEmpty()) {
        fail(error, QStringLiteral("a record without its id"));
        return std::nullopt;
    }
    QCborValue values;
    // Depth starts at 1 for the record's map, matching decode.
    if (!toCbor(record.record, 1, &values, error))
        return std::nullopt;
    QCborMap top;
    top.insert(QStringLiteral("name"), record.name);
    top.insert(QStringLiteral("id"), record.deliveryID);
    top.insert(QStringLiteral("user"), record.userID);
    top.insert(QStringLiteral("record"), values);
    // Measured after encoding, so the cap applies to exactly the bytes stored.
    const QByteArray payload = top.toCborValue().toCbor();
    if (payload.size() > kMaxPayloadBytes) {
        fail(error, QStringLiteral("a record of %1 bytes").arg(payload.size()));
        return std::nullopt;
    }
    QByteArray file(kMagic, 4);
    file += kVersion;
    char length[4];
    // The payload is at most 16 MiB here, so its length always fits the 4-byte field.
    qToBigEndian(quint32(payload.size()), length);
    file.append(length, 4);
    // The 32-byte digest occupies bytes 9 to 40, directly before the payload.
    file += QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    file += payload;
    return file;
}

std::optional<SpooledRecord> MessageBoxRecordFile::decode(const QByteArray &file, QString *error)
{
    const auto refuse = [error](const QString &why) {
        fail(error, why);
        return std::optional<SpooledRecord>();
    };
    // Anything shorter cannot hold the header; even an empty payload needs 41 bytes.
    if (file.size() < kHeaderBytes)
        return refuse(QStringLiteral("cut short (%1 bytes)").arg(file.size()));
    if (!file.startsWith(QByteArrayView(kMagic, 4)) || file.at(4) != kVersion)
        return refuse(QStringLiteral("not a record file"));
    // Bytes 5 to 8 hold the big-endian length written by encode.
    const quint32 length = qFromBigEndian<quint32>(file.constData() + 5);
    // Checked before the size comparison, so an oversized length is reported as such.
    if (qint64(length) > kMaxPayloadBytes)
        return refuse(QStringLiteral("a length of %1 bytes").arg(length));
    // The length must match exactly: for example, a 141-byte file must declare 100, so truncated
    // files and files with trailing bytes are both refused.
    if (qint64(length) != file.size() - kHeaderBytes)
        return refuse(QStringLiteral("%1 bytes where its header says %2").arg(file.size() - kHeaderBytes).arg(length));
    const QByteArray payload = file.mid(kHeaderBytes);
    // The hash is verified before any CBOR is parsed.
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256) != file.mid(9, kHashBytes))
        return refuse(QStringLiteral("its checksum does not match"));

    QCborParserError parsed;
    const QCborValue top = QCborValue::fromCbor(payload, &parsed);
    if (parsed.error != QCborError::NoError)
        return refuse(QStringLiteral("bad CBOR at byte %1: %2").arg(parsed.offset).arg(parsed.errorString()));
    // fromCbor stops after the first complete value, so an offset short of the end means extra
    // data follows it.
    if (parsed.offset != payload.size())
        return refuse(QStringLiteral("bytes after the record"));
    // Only the four entries encode writes are allowed; together with the type checks below, a map
    // with more or fewer entries, or with the wrong keys, is refused.
    if (!top.isMap() || top.toMap().size() != 4)
        return refuse(QStringLiteral("not a record"));
    const QCborMap map = top.toMap();
    const QCborValue name = map.value(QStringLiteral("name"));
    const QCborValue id = map.value(QStringLiteral("id"));
    const QCborValue user = map.value(QStringLiteral("user"));
    const QCborValue values = map.value(QStringLiteral("record"));
    if (!name.isString() || !id.isString() || !user.isString() || !values.isMap())
        return refuse(QStringLiteral("not a record"));
    SpooledRecord record{name.toString(), id.toString(), user.toString(), {}};
    if (!isRecordName(record.name))
        return refuse(QStringLiteral("not a record of the message box: %1").arg(record.name));
    if (record.deliveryID.isEmpty())
        return refuse(QStringLiteral("a record without its id"));
    QVariant converted;
    QString why;
    // Failures are collected into a local reason so the caller's message can wrap it.
    if (!fromCbor(values, 1, &converted, &why))
        return refuse(QStringLiteral("its values hold %1").arg(why));
    // values was checked to be a map, so converted holds a QVariantMap here.
    record.record = converted.toMap();
    return record;
}

} // namespace parley::plugin
