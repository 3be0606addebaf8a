/*
 * Builds an add-buddy request without any widgets: it joins the ID and domain, converts the
 * message to CR LF line ends, picks the group ID, refuses duplicate or own IDs, and lists the
 * group names and saved domains. Each function reads only its arguments and the buddy manager it
 * is given.
 */
#include "AddBuddyRequest.h"

#include "Utils/KCUtilities.h"

namespace parley::AddBuddyRequest {

QString fullID(const QString &id, const QString &domain) { return id + QLatin1Char('@') + domain; }

QString wireMessage(const QString &text)
{
    // For example, "Hi\nthere" becomes "Hi\r\nthere".
    return text.split(QLatin1Char('\n')).join(QLatin1String("\r\n"));
}

// Tries the chosen name first and then the catch-all group's localized name. A blank name is
// skipped, and so is a group with an empty ID.
QString targetGroupID(const PLBuddyManager &buddies, const QString &chosenName)
{
    for (const QString &name : {chosenName, KCLocalizedString(QStringLiteral("EtcGroupName"))}) {
        if (name.isEmpty())
            continue;
        const PLGroupPtr group = buddies.groupForName(name);
        if (group && !group->groupID().isEmpty())
            return group->groupID();
    }
    return QLatin1String(PLBuddyManager::kDefaultGroupID);
}

Refusal check(const PLBuddyManager &buddies, const QString &fullID, const QString &myLoginID)
{
    // This test comes first, so an own ID that is also on the list is reported as AlreadyBuddy.
    if (buddies.isOnTheBuddyList(fullID))
        return Refusal::AlreadyBuddy;
    if (fullID == myLoginID)
        return Refusal::OwnID;
    return Refusal::None;
}

QStringList groupNames(const PLBuddyManager &buddies)
{
    QStringList names = buddies.groupNameIDPair().keys();
    // A list without groups still files a new buddy in the default group,
    // which the list shows as the catch-all group once a buddy is there.
    if (names.isEmpty())
        names << KCLocalizedString(QStringLiteral("EtcGroupName"));
    return names;
}

std::optional<QStringList> domainsWith(const QStringList &domains, const QString &typed)
{
    const QString domain = typed.trimmed();
    if (domain.isEmpty() || domains.contains(domain))
        return std::nullopt;
    QStringList out = domains;
    // For example, ["a.com","Others"] plus " b.com " gives ["a.com","b.com","Others"]. An empty
    // list gives ["b.com"].
    out.insert(qMax<qsizetype>(0, out.size() - 1), domain);
    return out;
}

} // namespace parley::AddBuddyRequest
