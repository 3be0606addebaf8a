#pragma once

// One memo or chat record for the message box as a file of its own, for the
// records that wait on disk (MessageBoxRecordSpool). The file is
//   "PLMB", version 1 (one byte), the payload's length (4 bytes, big-endian),
//   the SHA-256 of the payload (32 bytes), the payload:
// a CBOR map {"name": the notification's name, "id": the id the record is
// handed over under, "user": its user (empty: the next box's), "record": its
// values}. Values are property-list values: text, bytes, integers, reals,
// booleans, dates (whole milliseconds), lists and maps with text keys.
//
// A file read back is untrusted: anything but a whole, intact file of this
// form, naming one of the two record notifications, is refused with a reason.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace parley::plugin {

struct SpooledRecord {
    QString name;
    QString deliveryID;
    QString userID;
    QVariantMap record;
};

class MessageBoxRecordFile
{
public:
    // A record larger than this (a chat log of many megabytes) is not kept on disk.
    static constexpr qsizetype kMaxPayloadBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kHeaderBytes = 41;
    // Maps and lists nested deeper than this are refused.
    static constexpr int kMaxDepth = 16;

    // The file's bytes; nothing, with the reason, for a record that has no
    // such form (a value of another type, too large).
    static std::optional<QByteArray> encode(const SpooledRecord &record, QString *error = nullptr);
    static std::optional<SpooledRecord> decode(const QByteArray &file, QString *error = nullptr);
};

} // namespace parley::plugin
