/*
 * Keeps the invite panel's candidate list and picked list apart from the widgets. The candidate
 * list is rebuilt from the shared buddy manager, either by a pop-up title or by a name text, and
 * each buddy is let through `admits`. The picked list grows and shrinks by row positions or by
 * dropped IDs, and `invitedIDs` reads it out in the order picked. Setting the excluded IDs filters
 * both lists at once. Drag data round-trips as a compact JSON array of IDs, checked for size and
 * shape before anything is added.
 */
#include "BuddyInviteLists.h"

#include "Utils/KCUtilities.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace parley {

namespace {

// Compares the shared pointers themselves, so two pointers to equal but separate buddy objects
// count as different.
bool contains(const QList<PLBuddyPtr> &list, const PLBuddyPtr &buddy)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const PLBuddyPtr &b) { return b == buddy; });
}

// Orders null names before all others; two null names compare equal, so the stable sort keeps
// their group order. "Bob" against "amy" compares "bob" with "amy" and so sorts after it.
bool nameLess(const PLBuddyPtr &a, const PLBuddyPtr &b)
{
    const QString x = a->name();
    const QString y = b->name();
    if (x.isNull() || y.isNull())
        return x.isNull() && !y.isNull();
    return x.compare(y, Qt::CaseInsensitive) < 0;
}

QString viewAll() { return KCLocalizedString(QStringLiteral("ViewAll")); }

} // namespace

QStringList BuddyInviteLists::groupTitles() const
{
    // "ViewAll" always comes first, followed by the group names in the order `keys()` yields them.
    QStringList titles{viewAll()};
    const QStringList names = mBuddies.groupNameIDPair().keys();
    titles << names;
    const QString catchAll = KCLocalizedString(QStringLiteral("EtcGroupName"));
    if (!names.contains(catchAll))
        titles << catchAll;
    return titles;
}

void BuddyInviteLists::appendGroup(const PLGroupPtr &group, const QString &nameFilter, bool filter)
{
    if (!group)
        return;
    for (qsizetype i = 0; i < group->listedBuddyCount(); ++i) {
        const PLBuddyPtr buddy = group->listedBuddyAtIndex(i);
        // Skipping buddies already listed keeps a buddy who sits in several groups to a single row
        // when all groups are appended.
        if (!admits(buddy) || contains(mSearch, buddy))
            continue;
        // When filtering, an empty text matches no one; otherwise the match is a case-sensitive
        // substring test.
        if (filter && (nameFilter.isEmpty() || !buddy->name().contains(nameFilter, Qt::CaseSensitive)))
            continue;
        mSearch.append(buddy);
    }
}

void BuddyInviteLists::setExcludedIDs(const QStringList &velaIDs)
{
    mExcluded = velaIDs;
    // Pruning at once means a buddy excluded after being picked also drops out of the picked list,
    // not only out of later searches.
    mSearch.removeIf([this](const PLBuddyPtr &buddy) { return !admits(buddy); });
    mInvite.removeIf([this](const PLBuddyPtr &buddy) { return !admits(buddy); });
}

void BuddyInviteLists::searchGroup(const QString &title)
{
    // A null title leaves the current candidates untouched, while an empty title clears them.
    if (title.isNull())
        return;
    mSearch.clear();
    if (title == viewAll()) {
        for (qsizetype i = 0; i < mBuddies.groupCount(); ++i)
            appendGroup(mBuddies.groupAtIndex(i), {}, false);
    } else {
        appendGroup(mBuddies.groupForName(title), {}, false);
    }
    // A stable sort, so buddies whose names compare equal keep the order their groups gave them.
    std::stable_sort(mSearch.begin(), mSearch.end(), nameLess);
}

void BuddyInviteLists::searchName(const QString &text, const QString &groupTitle)
{
    mSearch.clear();
    // A title that names no group searches every group instead.
    if (const PLGroupPtr group = mBuddies.groupForName(groupTitle)) {
        appendGroup(group, text, true);
        return;
    }
    for (qsizetype i = 0; i < mBuddies.groupCount(); ++i)
        appendGroup(mBuddies.groupAtIndex(i), text, true);
}

bool BuddyInviteLists::insert(const QList<int> &searchRows)
{
    bool changed = false;
    for (int row : searchRows) {
        // Rows out of range are skipped, and so is a buddy already picked, so repeated rows add
        // one entry.
        if (row < 0 || row >= mSearch.size())
            continue;
        const PLBuddyPtr buddy = mSearch.at(row);
        if (admits(buddy) && !contains(mInvite, buddy)) {
            mInvite.append(buddy);
            changed = true;
        }
    }
    return changed;
}

bool BuddyInviteLists::remove(const QList<int> &inviteRows)
{
    // Buddies are gathered before any removal, because removing by index would shift later rows:
    // rows {0,1} of [A,B,C] would otherwise remove A and then C.
    QList<PLBuddyPtr> gone;
    for (int row : inviteRows) {
        if (row >= 0 && row < mInvite.size())
            gone.append(mInvite.at(row));
    }
    for (const PLBuddyPtr &buddy : gone)
        mInvite.removeOne(buddy);
    return !gone.isEmpty();
}

bool BuddyInviteLists::insertIDs(const QStringList &ids)
{
    bool changed = false;
    for (const QString &id : ids) {
        // An unknown ID yields a null pointer, which `admits` turns away.
        const PLBuddyPtr buddy = mBuddies.buddyForID(id);
        if (admits(buddy) && !contains(mInvite, buddy)) {
            mInvite.append(buddy);
            changed = true;
        }
    }
    return changed;
}

QStringList BuddyInviteLists::invitedIDs() const
{
    QStringList ids;
    for (const PLBuddyPtr &buddy : mInvite)
        ids << buddy->velaID();
    return ids;
}

QByteArray BuddyInviteLists::dragData(const QList<PLBuddyPtr> &buddies)
{
    QJsonArray ids;
    for (const PLBuddyPtr &buddy : buddies) {
        if (buddy)
            ids.append(buddy->velaID());
    }
    return QJsonDocument(ids).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> BuddyInviteLists::idsFromDragData(const QByteArray &data)
{
    // Oversized data is refused before parsing, and so is an array longer than `kMaxDragIDs`.
    if (data.size() > kMaxDragBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() > kMaxDragIDs)
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue &value : document.array()) {
        // A single non-text or empty entry rejects the whole drop; ["a",""] yields nothing at all.
        if (!value.isString() || value.toString().isEmpty())
            return std::nullopt;
        ids << value.toString();
    }
    return ids;
}

} // namespace parley
