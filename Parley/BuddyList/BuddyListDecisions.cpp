/*
 * Holds the buddy list's decision rules as plain functions over plain values: the group title,
 * whether a group may be edited, what a double click does, a buddy row's tooltip, and which rows
 * leave a multi-row selection. None of them touches a view.
 */
#include "BuddyListDecisions.h"

#include "BuddyListManager.h"
#include "BuddyString.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLPeerText.h"

namespace parley::BuddyListDecisions {

QString groupTitle(int displayType, const QString &name, int onlineCount, int count)
{
    // E.g. group "Friends" with 3 of 10 online gives "Friends (3/10)" under AllBuddies, and
    // "Friends (10)" under any other type.
    if (displayType == BuddyListManager::AllBuddies)
        return QStringLiteral("%1 (%2/%3)").arg(name, QString::number(onlineCount), QString::number(count));
    // One pass over the format: a group name holding "%2" stays as it is.
    return QStringLiteral("%1 (%2)").arg(name, QString::number(count));
}

bool canEditGroup(int displayType, const PLGroup &group)
{
    // OnlineOffline groups, groups with an empty ID and the group named by the localized
    // "EtcGroupName" are never editable.
    return displayType != BuddyListManager::OnlineOffline && !group.groupID().isEmpty()
        && group.groupName() != KCLocalizedString(QStringLiteral("EtcGroupName"));
}

DoubleClick doubleClickAction(bool isGroup, bool isExpanded, const PLBuddy *buddy, int myStatus,
                              int doubleClickOption)
{
    if (isGroup)
        return isExpanded ? DoubleClick::Collapse : DoubleClick::Expand;
    if (!buddy)
        return DoubleClick::Nothing;
    // Checked in order: a group toggles; a row without a buddy does nothing; own status 0 alerts;
    // an online buddy opens a chat unless the option is 1; everything else opens a memo.
    if (myStatus == 0)
        return DoubleClick::OfflineAlert;
    if (BuddyListManager::isOnline(*buddy) && doubleClickOption != 1)
        return DoubleClick::OpenChat;
    return DoubleClick::OpenMemo;
}

QString buddyToolTip(const PLBuddy &buddy, const QString &displayString, RowButton under)
{
    switch (under) {
    case RowButton::Talk: return KCLocalizedString(QStringLiteral("ToolTipTalkMemo"));
    case RowButton::Orchard:
        return KCLocalizedString(QStringLiteral("ToolTipGoBuddyHome")).arg(PLPeerText::shownName(buddy.name()));
    case RowButton::None: break;
    }
    const QString word = BuddyString::buddyStatusStringWithStatus(buddy.status());
    // A status without a word (a code beyond the six) shows the name alone.
    if (word.isEmpty())
        return displayString;
    return QStringLiteral("%1 (%2)").arg(displayString, word);
}

QList<int> rowsToDeselect(const QList<SelectedItem> &selected, const std::optional<SelectedItem> &lastSingle)
{
    QList<int> drop;
    if (selected.size() <= 1)
        return drop;
    const bool keepGroupOnly = lastSingle && lastSingle->isGroup;
    for (int i = 0; i < selected.size(); ++i) {
        const SelectedItem &item = selected.at(i);
        // E.g. [group A, buddy b1, buddy b2] with last single pick group A drops [1, 2]; with a
        // buddy or none picked last it drops [0].
        const bool keep = keepGroupOnly ? (item.isGroup && item.groupID == lastSingle->groupID) : !item.isGroup;
        if (!keep)
            drop.append(i);
    }
    return drop;
}

} // namespace parley::BuddyListDecisions
