/*
 * Turns one group-list line into a dictionary and back. toVariantMap builds a QVariantMap holding
 * only the keys that the line's type uses. Both writeDictionary overloads stream the same keys and
 * values, in the same order, straight to a PropertyListWriter, so the two paths must be changed
 * together. fromVariantMap reads such a dictionary in one pass over its entries, then checks that
 * the keys its type needs are present.
 */
#include "PLGroupInfo.h"

#include "PropertyListWriter.h"

#include <map>
#include <tuple>

namespace parley {

namespace {

// The keys of a line's dictionary. Inserted in ascending key order with the
// end as the hint, no insertion searches: one dictionary is made per buddy of
// a sign-in.
const QString kType = QStringLiteral("type");
const QString kGroupCacheNo = QStringLiteral("groupCacheNo");
const QString kWillDownloadGroup = QStringLiteral("willDownloadGroup");
const QString kIsLast = QStringLiteral("isLast");
const QString kGroupID = QStringLiteral("groupId");
const QString kGroupName = QStringLiteral("groupName");
const QString kBuddyCMN = QStringLiteral("buddyCMN");
// The values of the "type" key; fromVariantMap compares against these same strings, so changing
// one changes what stored lines read back as.
const QString kCacheType = QStringLiteral("Cache");
const QString kGroupType = QStringLiteral("Group");
const QString kBuddyType = QStringLiteral("Buddy");
const QString kEmptyListType = QStringLiteral("EmptyList");

} // namespace

QVariantMap PLGroupInfo::toVariantMap() const
{
    // A std::map is filled in key order and then moved into the QVariantMap whole, rather than
    // inserting into the QVariantMap one key at a time.
    std::map<QString, QVariant> map;
    const auto add = [&map](const QString &key, const auto &value) {
        // With the end as hint and keys arriving in ascending order, each insertion lands without
        // a search; a key given out of order is still placed correctly, only more slowly.
        map.emplace_hint(map.cend(), std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(value));
    };
    switch (type) {
    case Cache:
        add(kGroupCacheNo, groupCacheNo);
        add(kType, kCacheType);
        add(kWillDownloadGroup, willDownloadGroup);
        break;
    case Group:
        add(kGroupID, groupID);
        add(kGroupName, groupName);
        add(kIsLast, isLast);
        add(kType, kGroupType);
        break;
    case Buddy:
        add(kBuddyCMN, buddyCMN);
        add(kGroupID, groupID);
        add(kIsLast, isLast);
        add(kType, kBuddyType);
        break;
    case EmptyList:
        add(kIsLast, isLast);
        add(kType, kEmptyListType);
        break;
    // No branch writes lineCount. An Unknown line gives an empty map rather than one holding only
    // a type.
    case Unknown: return QVariantMap();
    }
    return QVariantMap(std::move(map));
}

namespace {

// The same names as finished elements, for the writer.
using Key = PropertyListWriter::ConstantKey;
using Text = PropertyListWriter::ConstantString;
constexpr Key kTypeKey("type");
constexpr Key kGroupCacheNoKey("groupCacheNo");
constexpr Key kWillDownloadGroupKey("willDownloadGroup");
constexpr Key kIsLastKey("isLast");
constexpr Key kGroupIDKey("groupId");
constexpr Key kGroupNameKey("groupName");
constexpr Key kBuddyCMNKey("buddyCMN");
constexpr Text kCacheText("Cache");
constexpr Text kGroupText("Group");
constexpr Text kBuddyText("Buddy");
constexpr Text kEmptyListText("EmptyList");

} // namespace

void PLGroupInfo::writeDictionary(PropertyListWriter &writer) const
{
    // Copies the fields into views (each QString converts to a QStringView) and lets the static
    // overload do the writing, so both callers share one key order.
    writeDictionary(writer, {type, groupCacheNo, willDownloadGroup, isLast, groupID, groupName, buddyCMN});
}

void PLGroupInfo::writeDictionary(PropertyListWriter &writer, const Fields &line)
{
    // Keys in toVariantMap's (ascending) order.
    writer.beginDict();
    switch (line.type) {
    case Cache:
        // Widened to qint64 so that a cache number above 2147483647 is written as a positive
        // integer.
        writer.key(kGroupCacheNoKey), writer.integer(qint64(line.groupCacheNo));
        writer.key(kTypeKey), writer.string(kCacheText);
        writer.key(kWillDownloadGroupKey), writer.boolean(line.willDownloadGroup);
        break;
    case Group:
        writer.key(kGroupIDKey), writer.string(line.groupID);
        writer.key(kGroupNameKey), writer.string(line.groupName);
        writer.key(kIsLastKey), writer.boolean(line.isLast);
        writer.key(kTypeKey), writer.string(kGroupText);
        break;
    case Buddy:
        writer.key(kBuddyCMNKey), writer.string(line.buddyCMN);
        writer.key(kGroupIDKey), writer.string(line.groupID);
        writer.key(kIsLastKey), writer.boolean(line.isLast);
        writer.key(kTypeKey), writer.string(kBuddyText);
        break;
    case EmptyList:
        writer.key(kIsLastKey), writer.boolean(line.isLast);
        writer.key(kTypeKey), writer.string(kEmptyListText);
        break;
    // An Unknown line still writes an empty dictionary, matching toVariantMap's empty map.
    case Unknown: break;
    }
    writer.endDict();
}

std::optional<PLGroupInfo> PLGroupInfo::fromVariantMap(const QVariantMap &map)
{
    // One walk over the entries instead of a search per key: the replay of
    // a current cache reads every stored line. The keys differ in length,
    // so one comparison per entry tells them apart; other keys are ignored.
    const QVariant *type = nullptr, *groupCacheNo = nullptr, *willDownload = nullptr, *isLast = nullptr,
                   *groupID = nullptr, *groupName = nullptr, *buddyCMN = nullptr;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        const QVariant *value = &it.value();
        switch (key.size()) {
        case 4: if (key == kType) type = value; break;
        case 6: if (key == kIsLast) isLast = value; break;
        case 7: if (key == kGroupID) groupID = value; break;
        case 8: if (key == kBuddyCMN) buddyCMN = value; break;
        case 9: if (key == kGroupName) groupName = value; break;
        case 12: if (key == kGroupCacheNo) groupCacheNo = value; break;
        case 17: if (key == kWillDownloadGroup) willDownload = value; break;
        default: break;
        }
    }
    // A missing key reads as an empty string, so a line without "type" matches none of the
    // branches below and stays Unknown.
    const auto text = [](const QVariant *value) { return value ? value->toString() : QString(); };
    PLGroupInfo line;
    const QString typeName = text(type);
    if (typeName == kBuddyType) {
        // These keys must be present, though their values may be empty strings.
        if (!buddyCMN || !groupID)
            return std::nullopt;
        line.type = Buddy;
        line.buddyCMN = buddyCMN->toString();
        line.groupID = groupID->toString();
    } else if (typeName == kGroupType) {
        if (!groupID || !groupName)
            return std::nullopt;
        line.type = Group;
        line.groupID = groupID->toString();
        line.groupName = groupName->toString();
    } else if (typeName == kCacheType) {
        line.type = Cache;
        // As a dictionary's number is read elsewhere: an int, kept bit for bit.
        line.groupCacheNo = quint32(groupCacheNo ? groupCacheNo->toInt() : 0);
        line.willDownloadGroup = willDownload && willDownload->toBool();
    } else if (typeName == kEmptyListType) {
        line.type = EmptyList;
    }
    // Read for every type, Unknown included; a missing isLast is false.
    line.isLast = isLast && isLast->toBool();
    return line;
}

} // namespace parley
