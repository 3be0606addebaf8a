/*
 * Turns the buddy list's selection into group changes: adding, renaming in a name sheet or in
 * place, and removing. Names and removals are checked with BuddyGroupRules first. Refusals are
 * shown as alerts, and accepted changes are passed on to the session. At most one name sheet is
 * tracked in mSheet, and opening a new one closes the previous one.
 */
#include "BuddyGroupActions.h"

#include "BuddyActionsShell.h"
#include "BuddyGroupRules.h"
#include "BuddyListDataSource.h"
#include "BuddySession.h"
#include "GroupNameSheet.h"
#include "KCAlertPresenter.h"
#include "Utils/KCUtilities.h"

namespace parley {

namespace {

using parley::localized::text;

} // namespace

BuddyGroupActions::BuddyGroupActions(BuddyListDataSource &list, BuddySession &session, BuddyActionsShell &shell,
                                     QObject *parent)
    : QObject(parent), mList(list), mSession(session), mShell(shell)
{
}

// Shows a critical alert with a single OK button. The message key also serves as the alert's key.
void BuddyGroupActions::alert(const char *titleKey, const char *messageKey)
{
    KCAlertRequest request;
    request.key = QLatin1String(messageKey);
    request.title = text(titleKey);
    request.message = text(messageKey);
    request.buttons = {text("OK")};
    request.style = KCAlertRequest::Style::Critical;
    request.parent = mShell.window();
    KCAlerts().ask(request);
}

PLGroupPtr BuddyGroupActions::selectedGroup() const
{
    // Only the first selected row is considered. A row that has no group record gives null.
    const QModelIndexList rows = mList.selectedItemsInBuddyListViewItems();
    if (rows.isEmpty())
        return nullptr;
    const GroupRecord *record = mList.model()->groupRecord(rows.first());
    return record ? record->group : nullptr;
}

GroupNameSheet *BuddyGroupActions::addGroupAction()
{
    if (mSheet)
        mSheet->close();
    mSheet = new GroupNameSheet(QStringLiteral("AddGroupMessage"), QString(), mShell.window());
    // The lambda captures this sheet rather than mSheet, so a later sheet that replaces mSheet
    // cannot change which name is read.
    connect(mSheet, &QDialog::accepted, this, [this, sheet = mSheet] { sheetDidEnd(sheet->name(), nullptr); });
    mSheet->open();
    return mSheet;
}

GroupNameSheet *BuddyGroupActions::renameGroupAction()
{
    const PLGroupPtr group = selectedGroup();
    if (!group)
        return nullptr;
    // The catch-all group is refused before any sheet opens.
    if (BuddyGroupRules::isCatchAll(*group)) {
        alert("Parley", "EtcGroupRenameErrorMessage");
        return nullptr;
    }
    if (mSheet)
        mSheet->close();
    mSheet = new GroupNameSheet(QStringLiteral("RenameGroupMessage"), group->groupName(), mShell.window());
    // The group is captured when the sheet opens, so changing the selection while the sheet is up
    // does not change the target.
    connect(mSheet, &QDialog::accepted, this, [this, sheet = mSheet, group] { sheetDidEnd(sheet->name(), group); });
    mSheet->open();
    return mSheet;
}

// A null `renamed` means a new group is being added. A blank or unchanged name returns silently,
// and a duplicate name raises an alert.
void BuddyGroupActions::sheetDidEnd(const QString &name, const PLGroupPtr &renamed)
{
    const PLGroupPtr existing = mList.viewModel().buddies().groupForName(name);
    switch (BuddyGroupRules::checkName(name, existing, renamed)) {
    case BuddyGroupRules::NameCheck::Blank:
    case BuddyGroupRules::NameCheck::Unchanged: return;
    case BuddyGroupRules::NameCheck::Duplicate: alert("GroupNameErrorTitle", "GroupNameErrorMessage"); return;
    case BuddyGroupRules::NameCheck::OK: break;
    }
    if (renamed)
        mSession.renameGroup(renamed->groupID(), name);
    else
        mSession.addGroup(name);
}

// Applies the same checks as the sheet path, but with no sheet. It returns false on every refusal,
// and otherwise returns whatever the session's rename returns.
bool BuddyGroupActions::renameGroupInPlace(const PLGroupPtr &group, const QString &name)
{
    if (!group)
        return false;
    if (BuddyGroupRules::isCatchAll(*group)) {
        alert("Parley", "EtcGroupRenameErrorMessage");
        return false;
    }
    const PLGroupPtr existing = mList.viewModel().buddies().groupForName(name);
    switch (BuddyGroupRules::checkName(name, existing, group)) {
    case BuddyGroupRules::NameCheck::Blank:
    case BuddyGroupRules::NameCheck::Unchanged: return false;
    case BuddyGroupRules::NameCheck::Duplicate: alert("GroupNameErrorTitle", "GroupNameErrorMessage"); return false;
    case BuddyGroupRules::NameCheck::OK: break;
    }
    return mSession.renameGroup(group->groupID(), name);
}

void BuddyGroupActions::removeGroupAction()
{
    const PLGroupPtr group = selectedGroup();
    if (!group)
        return;
    // The catch-all group and groups that still hold buddies are refused before the user is asked.
    switch (BuddyGroupRules::removal(*group)) {
    case BuddyGroupRules::Removal::CatchAll: alert("GroupRemoveTitle", "EtcGroupRemoveErrorMessage"); return;
    case BuddyGroupRules::Removal::NotEmpty: alert("GroupRemoveTitle", "ExistBuddyGroupRemoveErrorMessage"); return;
    case BuddyGroupRules::Removal::Ask: break;
    }
    KCAlertRequest request;
    request.key = QStringLiteral("GroupRemoveMessage");
    request.title = text("GroupRemoveTitle");
    // The question names the group: the selection may not be where the user looks.
    request.message = text("GroupRemoveMessage").arg(group->groupName());
    request.buttons = {text("OK"), text("Cancel")};
    // Marks button 1 (Cancel) as the cancel choice. Button 0 (OK) is the only answer that removes
    // the group.
    request.cancelButton = 1;
    request.parent = mShell.window();
    if (KCAlerts().ask(request).button == 0)
        mSession.removeGroup(group->groupID());
}

} // namespace parley
