/*
 * Builds the buddy list's three context menus (buddy, group, option) and fills the main window's
 * buddies and view menus from static tables of action and title-key lines. Each item carries its
 * action, a numeric tag and its title key as Qt properties. Each time a menu is about to show,
 * validateMenu takes one BuddyMenuContext snapshot of session, shell, preferences and selection,
 * and asks BuddyListMenuValidation for each item's enabled, checked and title state. A click goes
 * through trigger to BuddyListActions or BuddyGroupActions. The object registers itself as the
 * list's command handler for its lifetime, and menuForIndex picks which context menu a clicked row
 * gets.
 */
#include "BuddyListMenus.h"

#include "BuddyActionsShell.h"
#include "BuddyGroupActions.h"
#include "BuddyListActions.h"
#include "BuddySession.h"
#include "BuddyString.h"
#include "KCMenuTitle.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLPeerText.h"
#include "Utils/PrefsManager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace parley {

namespace {

using A = BuddyMenuAction;

// Names of the dynamic Qt properties set on every item this class makes. actionOf uses the first
// to tell its own items from separators and foreign actions; validateMenu reads the other two to
// validate by tag and to restore the localized title.
constexpr char kActionProperty[] = "buddyMenuAction";
constexpr char kTagProperty[] = "buddyMenuTag";
constexpr char kTitleKeyProperty[] = "buddyMenuTitleKey";

using parley::localized::text;

} // namespace

// The three context menus are built once here. Later shows only re-validate their items in place,
// so item order and count stay as the tables below give them.
BuddyListMenus::BuddyListMenus(BuddyListDataSource &list, BuddySession &session, BuddyActionsShell &shell,
                               BuddyListActions &actions, BuddyGroupActions &groups, QObject *parent)
    : QObject(parent), mList(list), mSession(session), mShell(shell), mActions(actions), mGroups(groups)
{
    mBuddyMenu = newMenu(QStringLiteral("buddyMenu"));
    mGroupMenu = newMenu(QStringLiteral("groupMenu"));
    mOptionMenu = newMenu(QStringLiteral("optionMenu"));
    fillBuddyMenu(mBuddyMenu);
    fillGroupMenu(mGroupMenu);
    fillOptionMenu(mOptionMenu);
    mList.setCommandHandler(this);
}

// The handler is cleared before the menus go, so the list keeps no pointer to this object. Only
// the parentless context menus in mOwned are deleted here. Menus handed to fillMainMenus stay the
// caller's, and the copy/move sub-menus, parented to their menu, go with it.
BuddyListMenus::~BuddyListMenus()
{
    mList.setCommandHandler(nullptr);
    qDeleteAll(mOwned);
}

// The menu has no Qt parent, so its lifetime rests on mOwned and the destructor.
QMenu *BuddyListMenus::newMenu(const QString &objectName)
{
    auto *menu = new QMenu;
    menu->setObjectName(objectName);
    validateOnShow(menu);
    mOwned.append(menu);
    return menu;
}

// The first title is the localized key. The key itself is kept so that validateMenu can fall back
// to it whenever validation returns no title of its own. The tag is handed back to validate and,
// for ChangeStatus, to changeStatusAction.
QAction *BuddyListMenus::addItem(QMenu *menu, BuddyMenuAction action, const char *titleKey, int tag)
{
    QAction *item = menu->addAction(text(titleKey));
    item->setProperty(kActionProperty, int(action));
    item->setProperty(kTagProperty, tag);
    item->setProperty(kTitleKeyProperty, QLatin1String(titleKey));
    // Status, show-as, display-mode and emoticon items get a check mark. Copy and move get an
    // empty sub-menu that rebuildDestinations fills on each show.
    switch (action) {
    case A::CopyBuddy:
    case A::MoveBuddy: {
        // A holder: its sub-menu lists the destinations when it is checked.
        auto *sub = new QMenu(menu);
        sub->setObjectName(action == A::CopyBuddy ? QStringLiteral("copyBuddyMenu") : QStringLiteral("moveBuddyMenu"));
        item->setMenu(sub);
        break;
    }
    case A::ChangeStatus:
    case A::ShowAsName:
    case A::ShowAsNickName:
    case A::ShowAsNameID:
    case A::ShowAsNameNickName:
    case A::ShowAll:
    case A::ShowOnlineOnly:
    case A::ShowOnlineOffline:
    case A::DisplayEmoticon: item->setCheckable(true); break;
    default: break;
    }
    // The lambda reads the item's properties at click time, so later retitling does not change
    // what a click does.
    connect(item, &QAction::triggered, this, [this, item] { trigger(item); });
    return item;
}

// A line whose titleKey is null becomes a separator; any other line becomes an item.
void BuddyListMenus::addLines(QMenu *menu, std::span<const MenuLine> lines)
{
    for (const MenuLine &line : lines) {
        if (line.titleKey)
            addItem(menu, line.action, line.titleKey);
        else
            menu->addSeparator();
    }
}

// States are computed at show time, not at build time, so an open menu reflects the current
// selection and login state.
void BuddyListMenus::validateOnShow(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
}

// The buddy-row menu. The name line is a title holder that trigger ignores, and its text comes
// from validation.
void BuddyListMenus::fillBuddyMenu(QMenu *menu)
{
    static constexpr MenuLine lines[] = {
        {A::BuddyName, "BuddysNameMenu"}, {A::BuddyProfile, "BuddyProfilesMenu"}, {A::ShowLastChat, "ReadLastChatText"},
        kSeparator,
        {A::Chat, "DoChat"}, {A::SendMessage, "SendMessage"}, {A::SendFile, "SendFile"},
        kSeparator,
        {A::ShowMiniNook, "GotoMiniNookpage"},
        kSeparator,
        {A::CopyBuddy, "CopyBuddy"}, {A::MoveBuddy, "MoveBuddy"}, {A::BlockUnblockBuddy, "BlockBuddy"},
        {A::RemoveBuddy, "RemoveBuddy"},
    };
    addLines(menu, lines);
}

// The group-row menu; Chat and SendMessage reuse the buddy actions under group titles.
void BuddyListMenus::fillGroupMenu(QMenu *menu)
{
    static constexpr MenuLine lines[] = {
        {A::GroupName, "GroupNameMenu"}, {A::Chat, "DoGroupChat"}, {A::SendMessage, "SendGroupMessage"},
        kSeparator,
        {A::AddGroup, "AddGroup"}, {A::RenameGroup, "RenameGroup"}, {A::BlockGroup, "BlockGroup"},
        {A::UnblockGroup, "UnBlockGroup"}, {A::RemoveGroup, "RemoveGroup"},
        kSeparator,
        {A::ExpandAll, "OpenGroup"}, {A::CloseAll, "CloseGroup"},
    };
    addLines(menu, lines);
}

// The menu for clicks outside any row. It is also the body of the main window's view menu.
void BuddyListMenus::fillOptionMenu(QMenu *menu)
{
    static constexpr MenuLine lines[] = {
        {A::ShowAsName, "ShowAsName"}, {A::ShowAsNickName, "ShowAsNickName"}, {A::ShowAsNameID, "ShowAsID"},
        {A::ShowAsNameNickName, "ShowAsNameAndNic"},
        kSeparator,
        {A::ShowAll, "ShowAllBuddy"}, {A::ShowOnlineOnly, "ShowOnlineOnly"},
        {A::ShowOnlineOffline, "ShowOnlineAndOffline"},
        kSeparator,
        {A::ExpandAll, "OpenGroup"}, {A::CloseAll, "CloseGroup"},
        kSeparator,
        {A::DisplayEmoticon, "DisplayEmoticon"},
    };
    addLines(menu, lines);
}

// Either menu may be null and is then skipped. Neither is added to mOwned, so both stay owned by
// the caller.
void BuddyListMenus::fillMainMenus(QMenu *buddies, QMenu *view)
{
    if (buddies) {
        // The status sub-menu stands between these two parts.
        static constexpr MenuLine beforeStatus[] = {
            {A::AddBuddy, "AddBuddy"}, {A::AddGroup, "AddGroup"},
            kSeparator,
            {A::NewChat, "NewChat"}, {A::SendMessage, "SendMessage"}, {A::SendFile, "SendFile"},
            kSeparator,
            {A::SaveChat, "SaveChat"}, {A::ShowLastChat, "ReadLastChatText"},
            kSeparator,
        };
        static constexpr MenuLine afterStatus[] = {
            kSeparator,
            {A::BlockUnblockBuddy, "BlockBuddy"}, {A::RemoveBuddy, "RemoveBuddy"},
        };
        validateOnShow(buddies);
        addLines(buddies, beforeStatus);
        QMenu *status = buddies->addMenu(text("MyStatus"));
        status->setObjectName(QStringLiteral("statusMenu"));
        validateOnShow(status);
        // Six status items, tagged 0 to 5. Each tag picks its title key and is the value later
        // passed to changeStatusAction. The temporary byte array lives until addItem returns.
        for (int tag = 0; tag < 6; ++tag)
            addItem(status, A::ChangeStatus, BuddyListMenuValidation::statusKeyForTag(tag).toLatin1().constData(), tag);
        addLines(buddies, afterStatus);
        // The menu bar shows a menu once it has items.
        buddies->menuAction()->setVisible(true);
    }
    if (view) {
        validateOnShow(view);
        fillOptionMenu(view);
        view->menuAction()->setVisible(true);
    }
}

// Returns nullopt for a null item and for any action without the property, such as separators and
// the status sub-menu's own entry. The stored int is cast straight back to the enum.
std::optional<BuddyMenuAction> BuddyListMenus::actionOf(const QAction *item)
{
    const QVariant v = item ? item->property(kActionProperty) : QVariant();
    if (!v.isValid())
        return std::nullopt;
    return static_cast<BuddyMenuAction>(v.toInt());
}

// Only the first selected row decides groupSelected and firstSelectedIsBuddy. For example,
// selecting a group and then two buddies gives groupSelected true, firstSelectedIsBuddy false and
// therefore selectedBuddyCount 0, even though selectedBuddies may hold two entries.
BuddyMenuContext BuddyListMenus::context() const
{
    BuddyMenuContext c;
    c.isLoggedIn = mSession.isLoggedIn();
    c.buddyStringType = BuddyString::buddyStringType();
    c.displayType = BuddyListManager::buddyListType();
    c.showAsEmoticon = PrefsManager::general_IsShowAsEmoticon();
    c.statusTag = BuddyListMenuValidation::tagForStatusTitle(mShell.statusTitle());
    c.hasChatToSave = mShell.hasChatToSave();
    const QModelIndexList rows = mList.selectedItemsInBuddyListViewItems();
    c.selectedItemCount = int(rows.size());
    if (!rows.isEmpty()) {
        if (const GroupRecord *record = mList.model()->groupRecord(rows.first())) {
            c.groupSelected = true;
            c.groupName = record->group->groupName();
        }
        c.firstSelectedIsBuddy = mList.model()->buddyRow(rows.first()) != nullptr;
    }
    // A missing buddy selection is treated as an empty one.
    const QList<BuddyRow> buddies = mList.selectedBuddies().value_or(QList<BuddyRow>());
    c.selectedBuddiesEmpty = buddies.isEmpty();
    c.selectedBuddyCount = c.firstSelectedIsBuddy ? int(buddies.size()) : 0;
    c.selectedOnlineCount = int(mList.selectedOnlineBuddyIDList().size());
    // Single-buddy details are filled only for exactly one buddy with a non-null record.
    // buddyFound then tells whether the buddy manager still knows that ID.
    if (c.selectedBuddyCount == 1 && buddies.first().buddy) {
        const PLBuddyPtr &buddy = buddies.first().buddy;
        c.buddyFound = mList.viewModel().buddies().buddyForID(buddy->velaID()) != nullptr;
        // The peer's texts as its row shows them, isolated inside our titles.
        c.buddyName = PLPeerText::shownName(buddy->name());
        c.buddyID = buddy->velaID();
        c.buddyDisplayString = BuddyString::shownStringWithBuddy(*buddy);
        c.buddyOrchardCMN = buddy->orchardCMN();
        c.buddyBlocked = buddy->buddyFlagBLBit();
    }
    return c;
}

// One context snapshot serves every item of the menu being shown.
void BuddyListMenus::validateMenu(QMenu *menu)
{
    const BuddyMenuContext c = context();
    for (QAction *item : menu->actions()) {
        const std::optional<BuddyMenuAction> action = actionOf(item);
        if (!action)
            continue;
        const BuddyMenuItemState state =
            BuddyListMenuValidation::validate(*action, item->property(kTagProperty).toInt(), c);
        item->setEnabled(state.enabled);
        if (item->isCheckable())
            item->setChecked(state.checked);
        item->setText(state.title.value_or(text(item->property(kTitleKeyProperty).toByteArray().constData())));
        // A disabled copy or move holder keeps whatever destinations its sub-menu held from the
        // last show.
        if (state.enabled && (*action == A::CopyBuddy || *action == A::MoveBuddy))
            rebuildDestinations(item->menu(), *action == A::CopyBuddy ? A::CopyBuddyToGroup : A::MoveBuddyToGroup);
    }
}

// The old destination actions are cleared, and all groups are collected in the manager's order.
// destinationGroups then chooses among them using the selected buddies' group IDs. Each new item
// carries the group ID in data() and a copy-to or move-to action, which trigger reads.
void BuddyListMenus::rebuildDestinations(QMenu *sub, BuddyMenuAction itemAction)
{
    if (!sub)
        return;
    sub->clear();
    const PLBuddyManager &buddies = mList.viewModel().buddies();
    QList<PLGroupPtr> groups;
    for (qsizetype i = 0; i < buddies.groupCount(); ++i)
        groups.append(buddies.groupAtIndex(i));
    for (const PLGroupPtr &group : BuddyListMenuValidation::destinationGroups(groups, mList.groupIDsForselectedBuddies())) {
        // The name is peer text; the ID says where to go.
        QAction *item = sub->addAction(KCMenuTitle(group->groupName()));
        item->setProperty(kActionProperty, int(itemAction));
        item->setData(group->groupID());
        connect(item, &QAction::triggered, this, [this, item] { trigger(item); });
    }
}

// Unknown or unmarked items do nothing. Title holders are listed so that every action has a case.
void BuddyListMenus::trigger(QAction *item)
{
    const std::optional<BuddyMenuAction> action = actionOf(item);
    if (!action)
        return;
    switch (*action) {
    case A::ShowAsName: mActions.setBuddyStringType(QLatin1String(BuddyString::kShowAsName)); break;
    case A::ShowAsNickName: mActions.setBuddyStringType(QLatin1String(BuddyString::kShowAsNickName)); break;
    case A::ShowAsNameID: mActions.setBuddyStringType(QLatin1String(BuddyString::kShowAsNameID)); break;
    case A::ShowAsNameNickName: mActions.setBuddyStringType(QLatin1String(BuddyString::kShowAsNameNickName)); break;
    // The display-mode items pass 0, 1 and 2 for show-all, online-only and online-and-offline.
    case A::ShowAll: mActions.setDisplayType(0); break;
    case A::ShowOnlineOnly: mActions.setDisplayType(1); break;
    case A::ShowOnlineOffline: mActions.setDisplayType(2); break;
    case A::DisplayEmoticon: mActions.displayEmoticon(); break;
    case A::AddBuddy: mActions.addBuddyAction(); break;
    case A::AddGroup: mGroups.addGroupAction(); break;
    case A::ExpandAll: mActions.expandAllItems(); break;
    case A::CloseAll: mActions.closeAllItems(); break;
    // The destination group ID was stored in the item's data by rebuildDestinations.
    case A::CopyBuddyToGroup: mActions.copyBuddyToGroup(item->data().toString()); break;
    case A::MoveBuddyToGroup: mActions.moveBuddyToGroup(item->data().toString()); break;
    case A::SendMessage: mActions.sendMessageAction(); break;
    case A::NewChat: mActions.newChatAction(); break;
    // The tag set in fillMainMenus selects the status.
    case A::ChangeStatus: mActions.changeStatusAction(item->property(kTagProperty).toInt()); break;
    case A::SaveChat: mActions.saveChatAction(); break;
    case A::RenameGroup: mGroups.renameGroupAction(); break;
    case A::BlockGroup: mActions.blockGroupAction(); break;
    case A::UnblockGroup: mActions.unblockGroupAction(); break;
    case A::RemoveGroup: mGroups.removeGroupAction(); break;
    case A::Chat: mActions.chatAction(); break;
    case A::BuddyProfile: mActions.buddyProfileAction(); break;
    case A::ShowLastChat: mActions.showLastChatAction(); break;
    case A::SendFile: mActions.sendFileAction(); break;
    case A::ShowMiniNook: mActions.showMiniNookAction(); break;
    case A::BlockUnblockBuddy: mActions.blockUnblockBuddyAction(); break;
    case A::RemoveBuddy: mActions.removeBuddyAction(); break;
    case A::Sms: mActions.smsAction(); break;
    // Title holders.
    case A::GroupName:
    case A::BuddyName:
    case A::CopyBuddy:
    case A::MoveBuddy: break;
    }
}

// The window is brought forward before any menu is chosen. In the online/offline display a group
// row gets no menu (null). A buddy row gets the buddy menu, and any other index, including empty
// space, gets the option menu.
QMenu *BuddyListMenus::menuForIndex(const QModelIndex &index)
{
    if (QWidget *window = mShell.window())
        window->activateWindow();
    if (mList.model()->isGroup(index))
        return BuddyListManager::buddyListType() == BuddyListManager::OnlineOffline ? nullptr : mGroupMenu;
    if (mList.model()->buddyRow(index))
        return mBuddyMenu;
    return mOptionMenu;
}

void BuddyListMenus::deleteKeyPressed() { mActions.deleteKeyAction(); }

// The result tells the caller whether the group actions accepted the new name.
bool BuddyListMenus::renameGroupInPlace(const PLGroupPtr &group, const QString &name)
{
    return mGroups.renameGroupInPlace(group, name);
}

} // namespace parley
