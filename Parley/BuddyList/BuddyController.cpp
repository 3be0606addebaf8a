/*
 * Runs the one add-buddy window. Three panels (add, result and search) are stacked under a tab
 * bar. A request is checked against the buddy list and sent through the session, and its full ID
 * is kept in mPendingID. A result notification or an error notification for that same ID moves the
 * window to the result panel, and Continue goes back to an emptied add panel. The notification
 * observers are registered in the constructor and removed in the destructor. The window deletes
 * itself on close, which leaves the shared pointer null for the next defaultController() call.
 */
#include "BuddyController.h"

#include "AddBuddyRequest.h"
#include "BuddySession.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "BuddyTabView.h"
#include "KCDefaultFont.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Shell/SignIn/DomainSheet.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace parley {

namespace n = notifications;

namespace {

using parley::localized::text;

// Creates a word-wrapped label with localized text, shown as plain text so that markup in a
// translation is not interpreted.
QLabel *label(const char *key, QWidget *parent)
{
    auto *l = new QLabel(text(key), parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Returns the value only when it is stored as a QString. A missing key or any other type, such as
// a number, gives an empty string.
QString infoString(const QVariantMap &map, const char *key)
{
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Keeps the tab bar's choice and the panel shown in step: the bar only draws.
class TabReleaseFilter final : public QObject
{
public:
    // The filter is parented to the bar, so it is deleted along with the bar.
    TabReleaseFilter(BuddyTabView *bar, BuddyController *dialog) : QObject(bar), mBar(bar), mDialog(dialog) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Reads the bar's selected tab when a mouse button or key is released. Tab 1 shows the
        // search panel. Any other tab returns to the add panel only if the search panel is
        // showing, so the result panel stays up when the add tab is clicked.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) {
            if (mBar->selectedTab() == 1)
                mDialog->showSearchBuddyTab();
            else if (mDialog->displayView()->currentWidget() == mDialog->searchBuddyView())
                mDialog->showAddBuddyTab();
        }
        // The event is not consumed, so the bar still handles it.
        return false;
    }

private:
    BuddyTabView *mBar;
    BuddyController *mDialog;
};

} // namespace

// A QPointer, so it becomes null once the dialog deletes itself on close.
QPointer<BuddyController> BuddyController::sShared;

// `session` is used only when a new window is created. While a window is open, it is returned as
// it is, whatever session is passed.
BuddyController *BuddyController::defaultController(BuddySession &session)
{
    if (!sShared)
        sShared = new BuddyController(session);
    return sShared;
}

BuddyController *BuddyController::openController() { return sShared; }

// The domain mode is fixed here from the interface language ("ko" means a pick list) and never
// changes afterwards. All three panels must exist before buildPopupButtonMenuItem, because it
// fills pop-ups on both the add panel and the search panel.
BuddyController::BuddyController(BuddySession &session, QWidget *parent)
    : QDialog(parent), mSession(session), mUsesDomainMenu(KCCurrentLanguage() == QLatin1String("ko"))
{
    setObjectName(QStringLiteral("BuddyController"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(GetDefaultFontOfSize(11));
    setWindowTitle(text("AddBuddy"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    mTabBar = new BuddyTabView(this);
    mTabBar->setAccessibleName(text("AddBuddy"));
    layout->addWidget(mTabBar);
    mDisplayView = new QStackedWidget(this);
    mDisplayView->setContentsMargins(16, 8, 16, 0);
    layout->addWidget(mDisplayView, 1);
    buildAddPanel();
    buildResultPanel();
    buildSearchPanel();
    mTabBar->installEventFilter(new TabReleaseFilter(mTabBar, this));

    mDomainSheet = new shell::DomainSheet(this);
    // finished passes the sheet's result code, which domainSheetDidEnd reads as accepted (1) or
    // not.
    connect(mDomainSheet, &QDialog::finished, this, &BuddyController::domainSheetDidEnd);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The tokens are kept so the destructor can remove each observer. The lambdas capture `this`,
    // so they must not run after deletion.
    mObservers << center.addObserver(this, QLatin1String(n::kBuddyManagerGroupUpdated), nullptr,
                                     [this](const Notification &) { buildPopupButtonMenuItem(); });
    mObservers << center.addObserver(this, QLatin1String(n::kBuddyManagerAddBuddyResultReceived), nullptr,
                                     [this](const Notification &note) { addBuddyResultReceived(note); });
    mObservers << center.addObserver(this, QLatin1String(n::kErrorCodeReceived), nullptr,
                                     [this](const Notification &note) { errorCodeReceived(note); });
    buildPopupButtonMenuItem();
    showAddBuddyTab();

    resize(420, 400);
    if (QScreen *screen = this->screen()) {
        const QRect visible = screen->availableGeometry();
        // Centres the 420×400 window on the screen's available area.
        move(visible.center() - rect().center());
    }
}

BuddyController::~BuddyController()
{
    for (quint64 token : std::as_const(mObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
}

// The add panel uses a four-column grid: label, ID, "@", and the domain control. Only one of the
// two domain controls is placed in the grid; the other stays hidden.
void BuddyController::buildAddPanel()
{
    mAddBuddyView = new QWidget(mDisplayView);
    mAddBuddyView->setObjectName(QStringLiteral("addBuddyView"));
    auto *grid = new QGridLayout(mAddBuddyView);
    mSubject = label("AddBuddyGuide", mAddBuddyView);
    grid->addWidget(mSubject, 0, 0, 1, 4);
    mIDMsgField = label("BuddyID", mAddBuddyView);
    mIDField = new QLineEdit(mAddBuddyView);
    mIDField->setObjectName(QStringLiteral("idField"));
    auto *at = new QLabel(QStringLiteral("@"), mAddBuddyView);
    mEmailPopupButton = new QComboBox(mAddBuddyView);
    mEmailPopupButton->setObjectName(QStringLiteral("emailPopupButton"));
    mEmailField = new QLineEdit(mAddBuddyView);
    mEmailField->setObjectName(QStringLiteral("emailField"));
    mEmailPopupButton->setVisible(mUsesDomainMenu);
    mEmailField->setVisible(!mUsesDomainMenu);
    grid->addWidget(mIDMsgField, 1, 0);
    grid->addWidget(mIDField, 1, 1);
    grid->addWidget(at, 1, 2);
    grid->addWidget(mUsesDomainMenu ? static_cast<QWidget *>(mEmailPopupButton) : mEmailField, 1, 3);
    mRequestMsgField = label("RequestedMessage", mAddBuddyView);
    grid->addWidget(mRequestMsgField, 2, 0, 1, 4);
    mTextView = new QPlainTextEdit(mAddBuddyView);
    mTextView->setObjectName(QStringLiteral("requestMessageView"));
    mTextView->setTabChangesFocus(true);
    grid->addWidget(mTextView, 3, 0, 1, 4);
    mAddGroupMsgField = label("RequestedAsBuddy", mAddBuddyView);
    mGroupPopupButton = new QComboBox(mAddBuddyView);
    mGroupPopupButton->setObjectName(QStringLiteral("groupPopupButton"));
    grid->addWidget(mAddGroupMsgField, 4, 0, 1, 2);
    grid->addWidget(mGroupPopupButton, 4, 2, 1, 2);
    mAddToAddressButton = new QCheckBox(text("SaveToAddressBook"), mAddBuddyView);
    grid->addWidget(mAddToAddressButton, 5, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    mCancelButton = new QPushButton(text("Cancel"), mAddBuddyView);
    mRequestBuddyButton = new QPushButton(text("RequestBuddy"), mAddBuddyView);
    mRequestBuddyButton->setObjectName(QStringLiteral("requestBuddyButton"));
    mRequestBuddyButton->setDefault(true);
    // The button starts disabled until something is typed into the ID field.
    mRequestBuddyButton->setEnabled(false);
    buttons->addWidget(mCancelButton);
    buttons->addWidget(mRequestBuddyButton);
    grid->addLayout(buttons, 6, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    mDisplayView->addWidget(mAddBuddyView);

    // The button follows the user's typing only; emptying the field from
    // code leaves it as it was.
    connect(mIDField, &QLineEdit::textEdited, this,
            [this](const QString &typed) { mRequestBuddyButton->setEnabled(!typed.isEmpty()); });
    connect(mRequestBuddyButton, &QPushButton::clicked, this, &BuddyController::requestBuddyAction);
    connect(mCancelButton, &QPushButton::clicked, this, &BuddyController::closeAction);
    // activated fires on every user pick, even a repeated one, so choosing "Others" again opens
    // the sheet again.
    connect(mEmailPopupButton, &QComboBox::activated, this, &BuddyController::selectDomainAction);
}

void BuddyController::buildResultPanel()
{
    mResultView = new QWidget(mDisplayView);
    mResultView->setObjectName(QStringLiteral("resultView"));
    auto *layout = new QVBoxLayout(mResultView);
    mResultTitle = label("AddBuddyResultTitle", mResultView);
    QFont bold = mResultTitle->font();
    bold.setBold(true);
    mResultTitle->setFont(bold);
    mResultMessage = new QLabel(mResultView);
    mResultMessage->setObjectName(QStringLiteral("resultMessage"));
    mResultMessage->setWordWrap(true);
    // It carries the typed ID: plain text.
    mResultMessage->setTextFormat(Qt::PlainText);
    mContinueMessage = label("AddBuddyContinue", mResultView);
    layout->addWidget(mResultTitle);
    layout->addSpacing(8);
    layout->addWidget(mResultMessage);
    layout->addStretch(1);
    layout->addWidget(mContinueMessage);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    mCompleteButton = new QPushButton(text("Complete"), mResultView);
    mContinueButton = new QPushButton(text("Continue"), mResultView);
    mContinueButton->setDefault(true);
    buttons->addWidget(mCompleteButton);
    buttons->addWidget(mContinueButton);
    layout->addLayout(buttons);
    mDisplayView->addWidget(mResultView);
    connect(mCompleteButton, &QPushButton::clicked, this, &BuddyController::closeAction);
    connect(mContinueButton, &QPushButton::clicked, this, &BuddyController::continueAction);
}

// The search panel's group, type and phone pop-ups are filled by buildPopupButtonMenuItem together
// with the add panel's pop-ups.
void BuddyController::buildSearchPanel()
{
    mSearchBuddyView = new QWidget(mDisplayView);
    mSearchBuddyView->setObjectName(QStringLiteral("searchBuddyView"));
    auto *grid = new QGridLayout(mSearchBuddyView);
    grid->addWidget(label("SearchBuddyInfoMessage", mSearchBuddyView), 0, 0, 1, 4);
    mTypePopupButton = new QComboBox(mSearchBuddyView);
    mEXPhonePopupButton = new QComboBox(mSearchBuddyView);
    auto *phone1 = new QLineEdit(mSearchBuddyView);
    auto *phone2 = new QLineEdit(mSearchBuddyView);
    grid->addWidget(mTypePopupButton, 1, 0);
    grid->addWidget(mEXPhonePopupButton, 1, 1);
    grid->addWidget(phone1, 1, 2);
    grid->addWidget(phone2, 1, 3);
    grid->addWidget(label("NameMsg", mSearchBuddyView), 2, 0);
    grid->addWidget(new QLineEdit(mSearchBuddyView), 2, 1, 1, 2);
    grid->addWidget(new QPushButton(text("Search"), mSearchBuddyView), 2, 3);
    grid->addWidget(label("SearchIDByOrchardID", mSearchBuddyView), 3, 0, 1, 3);
    grid->addWidget(new QPushButton(text("WorkingTogether"), mSearchBuddyView), 3, 3);
    // The table starts with zero rows and four columns, matching the four header labels.
    mTableView = new QTableWidget(0, 4, mSearchBuddyView);
    mTableView->setHorizontalHeaderLabels({text("Name"), text("Email"), text("Mobile"), text("Sex")});
    mTableView->horizontalHeader()->setStretchLastSection(true);
    mTableView->verticalHeader()->hide();
    mTableView->setMinimumHeight(80);
    grid->addWidget(mTableView, 4, 0, 1, 4);
    grid->addWidget(label("AddBuddyGuide2", mSearchBuddyView), 5, 0, 1, 4);
    grid->addWidget(label("RequestedMessage", mSearchBuddyView), 6, 0, 1, 4);
    auto *message = new QPlainTextEdit(mSearchBuddyView);
    message->setMaximumHeight(48);
    grid->addWidget(message, 7, 0, 1, 4);
    grid->addWidget(label("RequestedAsBuddy", mSearchBuddyView), 8, 0, 1, 2);
    mGroup2PopupButton = new QComboBox(mSearchBuddyView);
    grid->addWidget(mGroup2PopupButton, 8, 2, 1, 2);
    grid->addWidget(new QCheckBox(text("SaveToAddressBook"), mSearchBuddyView), 9, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(text("Cancel"), mSearchBuddyView);
    mRequestBuddy2Button = new QPushButton(text("RequestBuddy"), mSearchBuddyView);
    // The search has no working of its own: its request stays off.
    mRequestBuddy2Button->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(mRequestBuddy2Button);
    grid->addLayout(buttons, 10, 0, 1, 4);
    mDisplayView->addWidget(mSearchBuddyView);
    connect(cancel, &QPushButton::clicked, this, &BuddyController::closeAction);
}

QString BuddyController::defaultRequestMessage() const
{
    // Fills the localized template's %1 with the user's own name.
    return text("DefaultRequestMsg").arg(PLMyInfoManager::sharedManager().name());
}

// Resets only the ID and the message. The domain and group choices stay as they were.
void BuddyController::showAddBuddyTab()
{
    mIDField->clear();
    mTextView->setPlainText(defaultRequestMessage());
    mTabBar->setSelectedTab(0);
    mTabBar->update();
    mDisplayView->setCurrentWidget(mAddBuddyView);
    // A dialog has one default button: the shown panel's, or Return finds a hidden one.
    mRequestBuddyButton->setDefault(true);
    mIDField->setFocus();
}

void BuddyController::showSearchBuddyTab()
{
    mTabBar->setSelectedTab(1);
    mTabBar->update();
    mDisplayView->setCurrentWidget(mSearchBuddyView);
}

// Leaves the tab bar as it is; only the stacked panel changes.
void BuddyController::showResultBuddyTab(const QString &message)
{
    mResultMessage->setText(message);
    mDisplayView->setCurrentWidget(mResultView);
    mContinueButton->setDefault(true);
    mContinueButton->setFocus();
}

// Also runs on every group-updated notification and after a new domain is saved. Rebuilding the
// domain list puts its selection back on the first item, and in typed mode it empties the domain
// field.
void BuddyController::buildPopupButtonMenuItem()
{
    if (mUsesDomainMenu) {
        mEmailPopupButton->clear();
        // Uses the user's saved domain list when there is one, and otherwise the built-in default
        // list.
        mEmailPopupButton->addItems(KCDefaultCurrentDomain().value_or(KCDefaultDomain()));
    } else {
        mEmailField->clear();
    }
    const PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    const QStringList names = AddBuddyRequest::groupNames(buddies);
    for (QComboBox *popup : {mGroupPopupButton, mGroup2PopupButton}) {
        const QString chosen = popup->currentText();
        popup->clear();
        popup->addItems(names);
        // The choice survives a refill; at first the catch-all group.
        const qsizetype keep = names.indexOf(chosen.isEmpty() ? text("EtcGroupName") : chosen);
        // For example, with names ["Etc","Family","Work"], a previous "Work" keeps index 2. A name
        // that has since been removed gives -1, which falls back to index 0.
        popup->setCurrentIndex(keep >= 0 ? int(keep) : 0);
    }
    mTypePopupButton->clear();
    mTypePopupButton->addItems(KCDefaultBuddySearchType());
    mEXPhonePopupButton->clear();
    mEXPhonePopupButton->addItems(KCDefaultMobile());
}

// Refusals show their message on the result panel and send nothing. mPendingID is set only when
// the session accepts the request, and a later request replaces it.
void BuddyController::requestBuddyAction()
{
    const QString domain = mUsesDomainMenu ? mEmailPopupButton->currentText() : mEmailField->text();
    const QString full = AddBuddyRequest::fullID(mIDField->text(), domain);
    const PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    switch (AddBuddyRequest::check(buddies, full, PLMyInfoManager::sharedManager().loginID())) {
    case AddBuddyRequest::Refusal::AlreadyBuddy:
        showResultBuddyTab(text("AddBuddyAlreayExist").arg(full));
        return;
    // The own-ID check is an exact string comparison against the login ID.
    case AddBuddyRequest::Refusal::OwnID: showResultBuddyTab(text("AddBuddyIsEqualToMyID")); return;
    case AddBuddyRequest::Refusal::None: break;
    }
    const QString group = AddBuddyRequest::targetGroupID(buddies, mGroupPopupButton->currentText());
    if (mSession.requestAddBuddy(full, group, AddBuddyRequest::wireMessage(mTextView->toPlainText())))
        mPendingID = full;
}

// Only the localized "Others" entry opens the domain sheet, and the sheet is cleared before each
// showing.
void BuddyController::selectDomainAction()
{
    if (mEmailPopupButton->currentText() != text("Others"))
        return;
    mDomainSheet->resetDataAction();
    mDomainSheet->open();
}

void BuddyController::domainSheetDidEnd(int code)
{
    // 1 is the accepted result. Any other code skips straight to the fallback below.
    if (code == 1) {
        const QString typed = mDomainSheet->domain();
        const QStringList domains = KCDefaultCurrentDomain().value_or(KCDefaultDomain());
        // The list is saved and the pop-ups refilled only when the domain is new. A domain already
        // in the list is simply selected below.
        if (const std::optional<QStringList> added = AddBuddyRequest::domainsWith(domains, typed)) {
            UserDefaults::standardUserDefaults().setObject(*added, QLatin1String(kDefaultDomainsKey));
            buildPopupButtonMenuItem();
        }
        const int index = mEmailPopupButton->findText(typed);
        // A blank typed domain is not found here, so it falls through to the same fallback as a
        // cancel.
        if (index >= 0) {
            mEmailPopupButton->setCurrentIndex(index);
            return;
        }
    }
    // Cancelled: the service's own domain, whatever was chosen before.
    mEmailPopupButton->setCurrentIndex(qMax(0, mEmailPopupButton->findText(PLEndpoints::current().portalDomain)));
}

void BuddyController::addBuddyResultReceived(const Notification &note)
{
    const QString userID = infoString(note.userInfo, n::kKeyUserID);
    // Answers to other requests (an accepted request, another window) are not ours.
    if (mPendingID.isEmpty() || userID != mPendingID)
        return;
    mPendingID.clear();
    // The same ID fills both %1 and %2 of the success text.
    showResultBuddyTab(text("AddBuddySuccess").arg(userID, userID));
}

// The error code comes from the "errorInfo" map and the ID from the "jobInfo" map.
void BuddyController::errorCodeReceived(const Notification &note)
{
    const QVariantMap error = note.userInfo.value(QStringLiteral("errorInfo")).toMap();
    const QVariantMap job = note.userInfo.value(QStringLiteral("jobInfo")).toMap();
    // Any other code returns without clearing mPendingID, so a later success for the same ID can
    // still be shown.
    if (infoString(error, "errorCode") != QLatin1String("304"))
        return;
    if (mPendingID.isEmpty() || infoString(job, "velaID") != mPendingID)
        return;
    // Clearing the pending ID makes any later answer for the same ID be ignored.
    mPendingID.clear();
    showResultBuddyTab(text("AddBuddyFail"));
}

} // namespace parley
