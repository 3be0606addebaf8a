/*
 * Turns each kind of driver report into one compact JSON object and writes it as a single
 * newline-ended line on the given device. toJson maps QVariant values onto JSON recursively: group
 * pointers become an object of their ID and name, booleans and numbers stay typed, byte arrays
 * become Base64 text, lists and maps recurse item by item, and anything else falls back to its
 * string form. Every public method builds its object and hands it to writeObject, so the line
 * format and the flush live in one place.
 */
#include "HeadlessOutput.h"

#include "BuddyManagement/PLGroup.h"

#include <QFileDevice>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace headless {

HeadlessOutput::HeadlessOutput(QIODevice *device) : mDevice(device) {}

QJsonValue HeadlessOutput::toJson(const QVariant &value)
{
    // Invalid and null variants both print as JSON null, so a reader cannot tell an absent value
    // from a null one.
    if (!value.isValid() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    // The exact metatype check keeps types that merely convert to a group pointer out of this
    // branch; a group pointer that is empty prints as null.
    if (value.canConvert<parley::PLGroupPtr>() && value.metaType() == QMetaType::fromType<parley::PLGroupPtr>()) {
        const auto group = value.value<parley::PLGroupPtr>();
        if (!group)
            return QJsonValue(QJsonValue::Null);
        return QJsonObject{{QStringLiteral("groupID"), group->groupID()},
                           {QStringLiteral("groupName"), group->groupName()}};
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool();
    // Every integer width is read as a signed 64-bit value before it becomes a JSON number.
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: case QMetaType::Float: return value.toDouble();
    // Byte values print as Base64 text, e.g. the two bytes "hi" print as "aGk=".
    case QMetaType::QByteArray: return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QStringList:
    // A string list is read through toList, so each string recurses like any other item and nested
    // lists and maps keep their shape.
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    // Any other type, strings and enums included, prints as its toString form, which is empty for
    // a type QVariant cannot turn into text.
    default: return value.toString();
    }
}

void HeadlessOutput::writeObject(const QJsonObject &object)
{
    // The compact form holds no line breaks, so with the appended newline each object is exactly
    // one line a reader can split on.
    mDevice->write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    // Standard output may be a pipe (a test, a script): each line goes out
    // at once, not when a stdio buffer fills.
    if (auto *file = qobject_cast<QFileDevice *>(mDevice))
        file->flush();
}

void HeadlessOutput::notification(const QString &name, const QVariantMap &userInfo)
{
    writeObject({{QStringLiteral("name"), name}, {QStringLiteral("userInfo"), toJson(userInfo)}});
}

void HeadlessOutput::commandResult(const QString &command, bool sent)
{
    writeObject({{QStringLiteral("command"), command}, {QStringLiteral("sent"), sent}});
}

void HeadlessOutput::signOut(const QString &lout)
{
    writeObject({{QStringLiteral("lout"), lout}});
}

void HeadlessOutput::lineLost(const QString &text)
{
    writeObject({{QStringLiteral("lineLost"), text}});
}

void HeadlessOutput::error(const QString &text, const QString &line)
{
    writeObject({{QStringLiteral("error"), text}, {QStringLiteral("line"), line}});
}

void HeadlessOutput::buddy(const QVariantMap &record)
{
    writeObject({{QStringLiteral("buddy"), toJson(record)}});
}

void HeadlessOutput::p2pPort(int port)
{
    writeObject({{QStringLiteral("p2pPort"), port}});
}

void HeadlessOutput::usage(const QString &text)
{
    writeObject({{QStringLiteral("usage"), text}});
}

} // namespace headless
