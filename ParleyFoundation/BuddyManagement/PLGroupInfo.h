#pragma once

// One line of the group list (GLST) of a sign-in: the list's cache number, a
// group, a buddy filed in a group, or the one line that stands for an empty
// list. The session hands it to its owner as it is; the group cache keeps it
// as it is and writes it as its dictionary, and replays stored dictionaries
// through fromVariantMap.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace parley {

class PropertyListWriter;

struct PLGroupInfo {
    // EmptyList: the server announces a list without groups or buddies by
    // one group (or buddy) line whose count is 0. It names nothing and only
    // ends the list; it is never stored.
    enum Type { Unknown, Cache, Group, Buddy, EmptyList };

    // The small fields first, packed without padding: the group cache keeps
    // one of these for each buddy of the list.
    Type type = Unknown;
    quint32 groupCacheNo = 0;       // Cache
    qint32 lineCount = 0;           // Group, Buddy: the lines the list announces (not stored)
    bool willDownloadGroup = false; // Cache: the number differs from the one held
    bool isLast = false;            // Group, Buddy (EmptyList: always)
    QString groupID;                // Group, Buddy ("groupId")
    QString groupName;              // Group
    QString buddyCMN;               // Buddy

    // {"type": "Cache", "groupCacheNo": number, "willDownloadGroup"},
    // {"type": "Group", "isLast", "groupId", "groupName"} or
    // {"type": "Buddy", "isLast", "buddyCMN", "groupId"},
    // {"type": "EmptyList", "isLast"}; empty when Unknown.
    QVariantMap toVariantMap() const;
    // A dictionary of that form back; an unknown "type" gives Unknown, a
    // group or buddy line without its keys gives nothing.
    static std::optional<PLGroupInfo> fromVariantMap(const QVariantMap &map);
    // Writes toVariantMap() without building it: the same bytes.
    void writeDictionary(PropertyListWriter &writer) const;
    // What writeDictionary() writes, as views: a line kept in another form is
    // written without making a PLGroupInfo of it.
    struct Fields {
        Type type = Unknown;
        quint32 groupCacheNo = 0;
        bool willDownloadGroup = false;
        bool isLast = false;
        QStringView groupID, groupName, buddyCMN;
    };
    static void writeDictionary(PropertyListWriter &writer, const Fields &line);
};

} // namespace parley
