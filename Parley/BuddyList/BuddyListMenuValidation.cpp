/*
 * Decides each buddy-list menu item's state through validate, which maps an action and a
 * BuddyMenuContext to enabled, checked and an optional title. Its first switch covers items that
 * do not depend on a group being selected, and everything it does not return falls through to rule
 * 10, where a selected group turns the rest off. The second switch then settles the buddy items
 * from the selection counts and the one selected buddy. The status helpers convert between menu
 * tags, keys and localized words through a single table, whose order is the tag order.
 */
#include "BuddyListMenuValidation.h"

#include "KCMenuTitle.h"
#include "BuddyString.h"
#include "Utils/KCUtilities.h"

#include <algorithm>

namespace parley::BuddyListMenuValidation {

namespace {

using A = BuddyMenuAction;

using parley::localized::text;

BuddyMenuItemState enabled(bool on, bool checked = false) { return {on, checked, std::nullopt}; }

BuddyMenuItemState titled(bool on, const QString &title) { return {on, false, title}; }

// Index is the tag: 0 Online through 5 AppearOffline.
constexpr const char *kStatusKeys[] = {"Online", "Away", "Busy", "OnThePhone", "OnThemeeting", "AppearOffline"};

} // namespace

QString statusKeyForTag(int tag)
{
    // Tag 5 and every tag out of range, e.g. -1 or 9, give AppearOffline.
    return QLatin1String(tag >= 0 && tag < 5 ? kStatusKeys[tag] : kStatusKeys[5]);
}

QString statusStringForStatus(int tag) { return KCLocalizedString(statusKeyForTag(tag)); }

int tagForStatusTitle(const QString &title)
{
    // A title matches either the raw key or its localized word; no match falls back to tag 0.
    for (int tag = 0; tag < 6; ++tag) {
        const QString key = QLatin1String(kStatusKeys[tag]);
        if (title == key || title == KCLocalizedString(key))
            return tag;
    }
    return 0;
}

QList<PLGroupPtr> destinationGroups(const QList<PLGroupPtr> &groups, const QStringList &selectedGroupIDs)
{
    QList<PLGroupPtr> out;
    for (const PLGroupPtr &group : groups) {
        // Null groups and every group holding a selected row are left out.
        if (group && !selectedGroupIDs.contains(group->groupID()))
            out.append(group);
    }
    // The stable sort keeps the input order among names equal without regard to case.
    std::stable_sort(out.begin(), out.end(), [](const PLGroupPtr &a, const PLGroupPtr &b) {
        return a->groupName().compare(b->groupName(), Qt::CaseInsensitive) < 0;
    });
    return out;
}

BuddyMenuItemState validate(BuddyMenuAction action, int tag, const BuddyMenuContext &c)
{
    // 1. Nothing works while signed out.
    if (!c.isLoggedIn)
        return {};
    switch (action) {
    // 2. The display string in use is checked.
    case A::ShowAsName: return enabled(true, c.buddyStringType == QLatin1String(BuddyString::kShowAsName));
    case A::ShowAsNickName: return enabled(true, c.buddyStringType == QLatin1String(BuddyString::kShowAsNickName));
    case A::ShowAsNameID: return enabled(true, c.buddyStringType == QLatin1String(BuddyString::kShowAsNameID));
    case A::ShowAsNameNickName:
        return enabled(true, c.buddyStringType == QLatin1String(BuddyString::kShowAsNameNickName));
    // 3. The display type in use is checked.
    case A::ShowAll: return enabled(true, c.displayType == 0);
    case A::ShowOnlineOnly: return enabled(true, c.displayType == 1);
    case A::ShowOnlineOffline: return enabled(true, c.displayType == 2);
    // 4.
    case A::DisplayEmoticon: return enabled(true, c.showAsEmoticon);
    // 5. Always there.
    case A::AddBuddy:
    case A::AddGroup:
    case A::ExpandAll:
    case A::CloseAll:
    case A::CopyBuddyToGroup:
    case A::MoveBuddyToGroup:
    case A::SendMessage:
    case A::NewChat: return enabled(true);
    // 6. The own status in use is checked.
    case A::ChangeStatus: return {true, tag == c.statusTag, statusStringForStatus(tag)};
    // 7.
    case A::SaveChat: return enabled(c.hasChatToSave);
    // 8. Group items.
    case A::GroupName:
        if (c.groupSelected)
            return titled(true, KCMenuTitle(c.groupName));
        return enabled(false);
    case A::RenameGroup:
    case A::BlockGroup:
    case A::UnblockGroup:
    case A::RemoveGroup: return enabled(c.groupSelected);
    // 9.
    case A::Chat: return enabled(c.selectedOnlineCount > 0);
    // Unlisted actions fall through to the group check and the buddy rules below.
    default: break;
    }
    // 10. A selected group leaves the buddy items off.
    if (c.groupSelected)
        return {};
    switch (action) {
    // 11.
    case A::BuddyName:
        // Several buddies give a generic title on a disabled item; none leaves it off with its old
        // title.
        if (c.selectedBuddyCount > 1)
            return titled(false, text("BuddysNameMenu"));
        if (c.selectedBuddyCount == 1)
            return titled(true, KCMenuTitle(QStringLiteral("%1 (%2)").arg(c.buddyName, c.buddyID)));
        return {};
    // 12.
    case A::BuddyProfile:
        if (c.selectedBuddyCount > 1)
            return titled(false, text("BuddyProfilesMenu"));
        if (c.selectedBuddyCount == 1)
            return titled(true, text("ShowBuddyProfile").arg(KCMenuTitle(c.buddyDisplayString)));
        return {};
    // 13.
    case A::ShowLastChat: return enabled(c.selectedBuddyCount <= 1);
    // 14.
    case A::SendFile: return enabled(c.selectedOnlineCount > 0);
    // 15.
    case A::ShowMiniNook:
        return enabled(c.selectedBuddyCount == 1 && c.buddyFound && !c.buddyOrchardCMN.isEmpty());
    // 16. The sub-menus are rebuilt by the caller when enabled.
    case A::CopyBuddy:
    // Off in display type 2, and when the selection gives no buddy rows.
    case A::MoveBuddy: return enabled(c.displayType != 2 && !c.selectedBuddiesEmpty);
    // 17.
    case A::BlockUnblockBuddy:
        // The block item is disabled unless exactly one row is selected, and then its title
        // follows that buddy's flag.
        if (c.selectedItemCount != 1)
            return titled(false, text("BlockBuddy"));
        return titled(true, text(c.buddyBlocked ? "UnblockBuddy" : "BlockBuddy"));
    // 18.
    case A::RemoveBuddy: return enabled(c.firstSelectedIsBuddy);
    // 19.
    default: return {};
    }
}

} // namespace parley::BuddyListMenuValidation
