/*
 * Edits three check boxes and two buddy lists. Two of the boxes mirror PrefsManager's privacy
 * values and go to the server profile; the third, PrivacyEncrypt, lives only in the user's
 * dictionary. read fills the boxes only when signed in and remembers the two server-side values.
 * save turns the boxes into a PrivacyProfileChange that updates the local profile, the dictionary
 * and, when there is something to send, the server. The Block and Allow buttons and the list menus
 * resolve the selected row through a fresh PrivacyLists into an action or a menu state. They call
 * the session only when it is logged in.
 */
#include "PrivacyPane.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PrefsSession.h"
#include "PrefsShell.h"
#include "PrefsWidgets.h"
#include "PrivacyProfileChange.h"
#include "Utils/PrefsManager.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace parley {

using Table = PrivacyLists::Table;
using MenuItem = PrivacyLists::MenuItem;

PrivacyPane::PrivacyPane(PrefsContext &context, QWidget *parent) : PrefsPane(context, parent)
{
    mPrivacyTitleMsg = PrefsWidgets::titleLabel(this);
    mPrivacyGuideField = PrefsWidgets::guideLabel(this);
    mCheckBuddyButton = new QCheckBox(this);
    mAllowBuddyField = new QLabel(this);
    mAllowBuddyTableView = new QListWidget(this);
    mDenyBuddyButton = new QPushButton(this);
    mDenyBuddyField = new QLabel(this);
    mDenyBuddyTableView = new QListWidget(this);
    mAllowBuddyButton = new QPushButton(this);
    mAllowNoteButton = new QCheckBox(this);
    mPrivacyEncryptMsg = PrefsWidgets::titleLabel(this);
    mPrivacyEncryptGuide = PrefsWidgets::guideLabel(this);
    mPrivacyEncryptButton = new QCheckBox(this);
    // Single selection means selectedRow's first item is the only one. The custom menu policy
    // routes right-clicks to the handler connected below.
    for (QListWidget *list : {mAllowBuddyTableView, mDenyBuddyTableView}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        list->setMinimumHeight(120);
    }

    auto *tables = new QGridLayout;
    tables->addWidget(mAllowBuddyField, 0, 0);
    tables->addWidget(mDenyBuddyField, 0, 1);
    tables->addWidget(mAllowBuddyTableView, 1, 0);
    tables->addWidget(mDenyBuddyTableView, 1, 1);
    // Each button sits under the list it takes from: Block under the allowed list, Allow under the
    // blocked list.
    tables->addWidget(mDenyBuddyButton, 2, 0, Qt::AlignRight);
    tables->addWidget(mAllowBuddyButton, 2, 1, Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(mPrivacyTitleMsg);
    layout->addWidget(mPrivacyGuideField);
    layout->addWidget(mCheckBuddyButton);
    layout->addLayout(tables);
    layout->addWidget(mAllowNoteButton);
    layout->addSpacing(8);
    layout->addWidget(mPrivacyEncryptMsg);
    layout->addWidget(mPrivacyEncryptGuide);
    layout->addWidget(mPrivacyEncryptButton);
    layout->addStretch(1);

    connect(mDenyBuddyButton, &QPushButton::clicked, this, &PrivacyPane::denyBuddyAction);
    connect(mAllowBuddyButton, &QPushButton::clicked, this, &PrivacyPane::allowBuddyAction);
    // The box state is passed into PrivacyLists, so toggling it changes what the lists show, and
    // they are rebuilt at once.
    connect(mCheckBuddyButton, &QCheckBox::clicked, this, &PrivacyPane::reloadTables);
    for (Table which : {Table::Allowed, Table::Blocked}) {
        connect(table(which), &QListWidget::customContextMenuRequested, this, [this, which](const QPoint &at) {
            // A right-click first selects the row under the pointer, so menuFor and the chosen
            // item both act on that buddy. A click on empty space leaves the previous selection in
            // place.
            if (QListWidgetItem *item = table(which)->itemAt(at))
                table(which)->setCurrentItem(item);
            if (QMenu *menu = menuFor(which))
                menu->popup(table(which)->viewport()->mapToGlobal(at));
        });
    }

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Any buddy or group update rebuilds both lists, keeping each list's selection by row index.
    for (const char *name : {notifications::kBuddyManagerBuddyUpdated, notifications::kBuddyManagerGroupUpdated})
        center.addObserver(this, QLatin1String(name), nullptr, [this](const Notification &) { reloadTables(); });
}

void PrivacyPane::read()
{
    mPrivacyTitleMsg->setText(PrefsWidgets::text("Privacy"));
    mPrivacyGuideField->setText(PrefsWidgets::text("PrivacyGuide"));
    mCheckBuddyButton->setText(PrefsWidgets::text("PrivacyCheckBuddy"));
    mAllowBuddyField->setText(PrefsWidgets::text("PrivacyAllowBuddyList"));
    mDenyBuddyButton->setText(PrefsWidgets::text("Block"));
    mDenyBuddyField->setText(PrefsWidgets::text("PrivacyDenyBuddyList"));
    mAllowBuddyButton->setText(PrefsWidgets::text("Allow"));
    mAllowNoteButton->setText(PrefsWidgets::text("PrivacyAllowNote"));
    mPrivacyEncryptMsg->setText(PrefsWidgets::text("PrivacyTitle"));
    mPrivacyEncryptGuide->setText(PrefsWidgets::text("PrivacyEncryptGuide"));
    mPrivacyEncryptButton->setText(PrefsWidgets::text("PrivacyCheck"));
    mAllowBuddyTableView->setAccessibleName(PrefsWidgets::text("PrivacyAllowBuddyList"));
    mDenyBuddyTableView->setAccessibleName(PrefsWidgets::text("PrivacyDenyBuddyList"));

    // Signed out, the boxes and buttons are disabled and keep whatever they last showed. The lists
    // are still rebuilt, with signedIn passed to the model.
    const bool signedIn = mContext.signedIn;
    for (QWidget *control : {static_cast<QWidget *>(mDenyBuddyButton), static_cast<QWidget *>(mAllowBuddyButton),
                             static_cast<QWidget *>(mAllowNoteButton), static_cast<QWidget *>(mPrivacyEncryptButton),
                             static_cast<QWidget *>(mCheckBuddyButton)})
        control->setEnabled(signedIn);
    if (signedIn) {
        mCheckBuddyButton->setChecked(PrefsManager::privacy_IsChatToAllowedBuddy());
        mAllowNoteButton->setChecked(PrefsManager::privacy_IsReceiveMessageToOnlyBuddy());
        mPrivacyEncryptButton->setChecked(mContext.userPrefs.value(QStringLiteral("PrivacyEncrypt")).toBool());
        // These read-time values are what saveSignedOut compares against, so only real edits are
        // reported as not saved. Signed out, they are left as they were.
        mOnlyAllowedAtRead = mCheckBuddyButton->isChecked();
        mMemosOnlyAtRead = mAllowNoteButton->isChecked();
    }
    reloadTables();
}

void PrivacyPane::save()
{
    const PrivacyProfileChange change = PrivacyProfileChange::forBoxes(
        mCheckBuddyButton->isChecked(), mAllowNoteButton->isChecked(), mPrivacyEncryptButton->isChecked(),
        PrefsManager::privacy_IsChatToAllowedBuddy(), PrefsManager::privacy_IsReceiveMessageToOnlyBuddy());
    // setProfileValue takes the value first and the key second.
    for (auto it = change.profileChange.cbegin(); it != change.profileChange.cend(); ++it)
        PLMyInfoManager::sharedManager().setProfileValue(it.value().toString(), it.key());
    for (auto it = change.userPrefs.cbegin(); it != change.userPrefs.cend(); ++it)
        mContext.userPrefs.insert(it.key(), it.value());
    // An empty profile change sends nothing. Without a session, the local profile and the
    // dictionary are still updated, but the server is not told.
    if (!change.profileChange.isEmpty() && mContext.session)
        mContext.session->setCPRF(change.profileChange, nullptr);
}

void PrivacyPane::saveSignedOut(QStringList &notSaved)
{
    // The encryption box is kept on this computer, so it is stored whatever it shows. The two
    // server-side boxes are named only when they differ from what read found.
    mContext.userPrefs.insert(QStringLiteral("PrivacyEncrypt"), mPrivacyEncryptButton->isChecked());
    if (mCheckBuddyButton->isChecked() != mOnlyAllowedAtRead)
        notSaved << PrefsWidgets::text("PrivacyCheckBuddy");
    if (mAllowNoteButton->isChecked() != mMemosOnlyAtRead)
        notSaved << PrefsWidgets::text("PrivacyAllowNote");
}

PrivacyLists PrivacyPane::lists() const
{
    const PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    // Built anew on each call from the buddy manager's current lists, the box state and the
    // sign-in flag. Callers index it by the rows the widgets show.
    return PrivacyLists(buddies.allowedBuddies(), buddies.blockedBuddies(), mCheckBuddyButton->isChecked(),
                        mContext.signedIn);
}

QListWidget *PrivacyPane::table(Table which) const
{
    return which == Table::Allowed ? mAllowBuddyTableView : mDenyBuddyTableView;
}

void PrivacyPane::reloadTables()
{
    const PrivacyLists model = lists();
    for (Table which : {Table::Allowed, Table::Blocked}) {
        QListWidget *list = table(which);
        // Selection survives the rebuild by row index. With rows A, B, C and B selected (row 1),
        // removing A leaves C selected at row 1. If the old index is past the new end, the list
        // has no selection.
        const int selected = list->currentRow();
        list->clear();
        for (int row = 0; row < model.rowCount(which); ++row)
            list->addItem(model.cellText(which, row));
        if (selected >= 0 && selected < list->count())
            list->setCurrentRow(selected);
    }
}

std::optional<int> PrivacyPane::selectedRow(Table which) const
{
    // With single selection there is at most one item. If none is selected, the result is nullopt.
    const QList<QListWidgetItem *> selected = table(which)->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return table(which)->row(selected.constFirst());
}

// Server requests go out only when a session exists and has completed its sign-in. Otherwise the
// action is dropped without a message.
bool PrivacyPane::sessionReady() const { return mContext.session && mContext.session->isLoggedIn(); }

void PrivacyPane::act(const PrivacyLists::Action &action, bool block)
{
    switch (action.kind) {
    case PrivacyLists::Action::Kind::Nothing:
        return;
    // This case only flips the box. Nothing is sent until the window saves, and the lists are
    // rebuilt because the box is part of their model.
    case PrivacyLists::Action::Kind::FlipOnlyAllowed:
        // Local until the window saves.
        mCheckBuddyButton->setChecked(!mCheckBuddyButton->isChecked());
        reloadTables();
        return;
    case PrivacyLists::Action::Kind::Send:
        if (!sessionReady())
            return;
        if (block)
            mContext.session->blockBuddy(action.buddy->velaID());
        else
            mContext.session->unblockBuddy(action.buddy->velaID());
        return;
    }
}

// Block takes the selected row of the allowed list, and Allow takes the selected row of the
// blocked list. The boolean tells act which request a Send becomes.
void PrivacyPane::denyBuddyAction() { act(lists().blockAction(selectedRow(Table::Allowed)), true); }

void PrivacyPane::allowBuddyAction() { act(lists().allowAction(selectedRow(Table::Blocked)), false); }

QMenu *PrivacyPane::menuFor(Table which)
{
    const std::optional<int> row = selectedRow(which);
    const PLBuddyPtr buddy = row ? lists().buddyAt(which, *row) : nullptr;
    delete mCurrentMenu;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    mCurrentMenu = menu;
    const bool allowed = which == Table::Allowed;
    // Four items in a fixed order. The ShowAtList and Move titles depend on which list was
    // clicked. validate decides each item's state for the buddy, which is null when no row is
    // selected.
    const struct {
        MenuItem item;
        const char *titleKey; // none for the profile item, titled by validation
    } items[] = {
        {MenuItem::Profile, nullptr},
        {MenuItem::ShowAtList, allowed ? "MenuAllowBuddyShowAtList" : "MenuDenyBuddyShowAtList"},
        {MenuItem::Move, allowed ? "MenuAllowBuddyMove" : "MenuDenyBuddyMove"},
        {MenuItem::Remove, "MenuRemoveBuddy"},
    };
    for (const auto &entry : items) {
        const PrivacyLists::MenuItemState state = PrivacyLists::validate(entry.item, buddy);
        // The profile item takes its title from validate, falling back to the generic profile
        // title when that title is empty.
        QString title = entry.titleKey ? PrefsWidgets::text(entry.titleKey) : state.title;
        if (title.isEmpty())
            title = PrefsWidgets::text("ProfileMenuTitle");
        // Buddy names are data: a "&" must not become a shortcut.
        QAction *action = menu->addAction(title.replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setEnabled(state.enabled);
        // The item is copied into the lambda so that each action calls menuAction with its own
        // entry. The row is looked up again when the action fires.
        const MenuItem item = entry.item;
        connect(action, &QAction::triggered, this, [this, which, item] { menuAction(which, item); });
    }
    return menu;
}

void PrivacyPane::menuAction(Table which, MenuItem item)
{
    // The buddy is resolved anew from the current selection when the item fires. Nothing happens
    // when no row is selected.
    const std::optional<int> row = selectedRow(which);
    const PLBuddyPtr buddy = row ? lists().buddyAt(which, *row) : nullptr;
    if (!buddy)
        return;
    const bool allowed = which == Table::Allowed;
    switch (item) {
    case MenuItem::Profile:
        if (mContext.shell)
            mContext.shell->showBuddyProfile(buddy);
        return;
    case MenuItem::ShowAtList:
        if (sessionReady())
            mContext.session->showBuddy(buddy->velaID());
        return;
    case MenuItem::Move:
        // Move reuses the button actions: from the allowed list it blocks, and from the blocked
        // list it allows.
        if (allowed)
            denyBuddyAction();
        else
            allowBuddyAction();
        return;
    case MenuItem::Remove:
        // Remove clears the flag of the list the buddy is shown in: AL for the allowed list, BL
        // for the blocked list.
        if (sessionReady())
            mContext.session->removeBuddyFlag(buddy->velaID(), allowed ? QStringLiteral("AL") : QStringLiteral("BL"));
        return;
    }
}

} // namespace parley
