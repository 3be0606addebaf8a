/*
 * Keeps the one preferences window in gController, creates its eight panes over one content holder
 * sharing mContext, and shows one at a time from a toolbar, sizing the window per pane through
 * PrefsPaneGeometry. readPreferences refreshes the context and has each pane read; closing always
 * runs savePreferences, which has the panes save when signed in and, when signed out, writes
 * autostart and firewall and merges into the user's stored dictionary only the keys the window
 * changed. The Vela mode flag picks which account-link pane is read, saved and handed the CPRF and
 * error notifications. The quit flags set by closeAtQuit decide how a not-saved notice is shown.
 */
#include "PrefsController.h"
#include "KCCloseKey.h"

#include "AutostartEntry.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "FirewallPane.h"
#include "GeneralPane.h"
#include "ImageRegistry.h"
#include "KCAlertPresenter.h"
#include "Log.h"
#include "MessagePane.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "NotificationPane.h"
#include "OrchardPane.h"
#include "PlugInPane.h"
#include "PrefsColorWell.h"
#include "PrefsEmoticonPalette.h"
#include "PrefsEmoticonTextEdit.h"
#include "PrefsLanguage.h"
#include "PrefsPaneGeometry.h"
#include "PrefsServices.h"
#include "PrefsShell.h"
#include "PrefsWidgets.h"
#include "PrivacyPane.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "VelaComPane.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>

namespace parley {

namespace {

// The single window; defaultController creates it, and closeEvent and the destructor clear it only
// when it is this window.
PrefsController *gController = nullptr;

// Every pane is at least this wide, so that the window keeps its width
// while the user moves between panes of little content.
constexpr int kPaneMinimumWidth = 580;

// Order used to hide the panes, store their frames and find the shown pane after a read.
constexpr PrefsPaneKind kAllPanes[] = {PrefsPaneKind::General, PrefsPaneKind::Notification, PrefsPaneKind::Message,
                                       PrefsPaneKind::Privacy, PrefsPaneKind::Firewall,     PrefsPaneKind::Plugin,
                                       PrefsPaneKind::Orchard, PrefsPaneKind::VelaCom};

} // namespace

PrefsController *PrefsController::defaultController()
{
    // Created without a parent; WA_DeleteOnClose deletes it on close, after which the next call
    // builds a new one.
    if (!gController)
        gController = new PrefsController;
    return gController;
}

bool PrefsController::isAvailable() { return gController != nullptr; }

PrefsController::PrefsController(QWidget *parent) : QMainWindow(parent), mColorWell(new PrefsColorWell(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Preferences"));
    KCAddCloseKey(this);
    // Escape closes the window as its close button does (saving).
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    // Filled before the panes are built, as each pane is given a reference to mContext.
    refreshContext();
    mContentHolder = new QWidget(this);
    setCentralWidget(mContentHolder);

    mGeneralView = new GeneralPane(mContext, *mColorWell, mContentHolder);
    mNotificationView = new NotificationPane(mContext, mContentHolder);
    mMessageView = new MessagePane(mContext, *mColorWell, mContentHolder);
    mPrivacyView = new PrivacyPane(mContext, mContentHolder);
    mFirewallView = new FirewallPane(mContext, mContentHolder);
    mPluginView = new PlugInPane(mContext, mContentHolder);
    mOrchardView = new OrchardPane(mContext, mLinking, mContentHolder);
    mVelaView = new VelaComPane(mContext, mLinking, mContentHolder);
    // All start hidden; a pane shows only through switchToView.
    for (PrefsPaneKind kind : kAllPanes)
        paneFor(kind)->hide();
    connect(mGeneralView, &GeneralPane::emoticonPaletteRequested, this, &PrefsController::emoticonPaletteRequested);
    connect(mMessageView, &MessagePane::emoticonPaletteRequested, this, &PrefsController::emoticonPaletteRequested);

    // setVelaMode builds the toolbar, which ends by calling showGeneral.
    setVelaMode(KCIsVelaID(PrefsServices::shell().currentUserID()));

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(notifications::kCPRFResultReceived), nullptr,
                       [this](const Notification &n) { linkingPane()->cprfResult(n.userInfo); });
    center.addObserver(this, QLatin1String(notifications::kErrorCodeReceived), nullptr,
                       [this](const Notification &n) { linkingPane()->errorReceived(n.userInfo); });

    readPreferences();
    // Taken after the read, so each stored size reflects the panes' texts; switchToView uses them
    // as the frames of panes not yet shown.
    for (PrefsPaneKind kind : kAllPanes)
        mStoredFrames.insert(kind, paneSize(paneFor(kind)));
}

PrefsController::~PrefsController()
{
    if (gController == this)
        gController = nullptr;
}

void PrefsController::refreshContext()
{
    PrefsShell &shell = PrefsServices::shell();
    mContext.shell = &shell;
    mContext.session = shell.session();
    // Only shell, session and sign-in state are re-read here; userID and userPrefs change only
    // through their setters.
    mContext.signedIn = shell.loginStatus();
}

bool PrefsController::loginStatus() const { return PrefsServices::shell().loginStatus(); }

void PrefsController::setCurrentUserID(const QString &userID)
{
    // A null ID is ignored, keeping the current user's dictionary.
    if (userID.isNull())
        return;
    mContext.userID = userID;
    mContext.userPrefs = UserDefaults::standardUserDefaults().userDictionary(userID);
    readPreferences();
}

void PrefsController::setUserPrefs(const QVariantMap &userPrefs)
{
    mContext.userPrefs = userPrefs;
    readPreferences();
}

void PrefsController::setVelaMode(bool velaMode)
{
    mIsVelaMode = velaMode;
    setupToolbar();
}

void PrefsController::setWindowResizable(bool resizable)
{
    // Remembered so readPreferences can apply it again after it re-fits the shown pane.
    mIsWindowResizable = resizable;
    if (resizable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

void PrefsController::setupToolbar()
{
    // Deleting the old toolbar also deletes its action group, a child of it, before a new one is
    // built.
    if (mToolbar) {
        removeToolBar(mToolbar);
        delete mToolbar;
    }
    mToolbar = new QToolBar(this);
    mToolbar->setObjectName(QStringLiteral("PLPREFSIDENTI"));
    mToolbar->setMovable(false);
    mToolbar->setFloatable(false);
    mToolbar->toggleViewAction()->setEnabled(false);
    mToolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    mToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mToolbar->setIconSize(QSize(32, 32));
    mToolbarGroup = new QActionGroup(mToolbar);
    mToolbarGroup->setExclusive(true);
    const QStringList ids =
        PrefsToolbarModel::itemIdentifiers(PLMyInfoManager::sharedManager().isGlobalMode(), mIsVelaMode);
    for (const QString &id : ids) {
        const auto item = PrefsToolbarModel::item(id);
        QAction *action = mToolbar->addAction(QString());
        action->setData(id);
        action->setCheckable(true);
        mToolbarGroup->addAction(action);
        // An identifier without a known item still gets a blank, unconnected action, which
        // toolbarItemIdentifiers lists.
        if (!item)
            continue;
        const QString label = KCLocalizedString(item->labelKey);
        action->setText(label);
        action->setIcon(ImageRegistry::pixmap(item->image));
        const PrefsPaneKind pane = item->pane;
        connect(action, &QAction::triggered, this, [this, pane] { showPane(pane); });
        mItemList.insert(id, label);
    }
    addToolBar(Qt::TopToolBarArea, mToolbar);
    showGeneral();
}

QStringList PrefsController::toolbarItemIdentifiers() const
{
    QStringList ids;
    for (QAction *action : mToolbarGroup->actions())
        ids << action->data().toString();
    return ids;
}

QString PrefsController::selectedItemIdentifier() const
{
    // Empty before a toolbar exists or while no action is checked.
    QAction *checked = mToolbarGroup ? mToolbarGroup->checkedAction() : nullptr;
    return checked ? checked->data().toString() : QString();
}

PrefsPane *PrefsController::paneFor(PrefsPaneKind pane) const
{
    switch (pane) {
    case PrefsPaneKind::General: return mGeneralView;
    case PrefsPaneKind::Notification: return mNotificationView;
    case PrefsPaneKind::Message: return mMessageView;
    case PrefsPaneKind::Privacy: return mPrivacyView;
    case PrefsPaneKind::Firewall: return mFirewallView;
    case PrefsPaneKind::Plugin: return mPluginView;
    case PrefsPaneKind::Orchard: return mOrchardView;
    case PrefsPaneKind::VelaCom: return mVelaView;
    }
    // Reached only for a value outside the enumeration.
    return mGeneralView;
}

AccountLinkPane *PrefsController::linkingPane() const
{
    // In Vela mode the Orchard pane, otherwise the VelaCom pane; readPreferences reads the same
    // one.
    return mIsVelaMode ? static_cast<AccountLinkPane *>(mOrchardView) : mVelaView;
}

void PrefsController::showPane(PrefsPaneKind pane)
{
    const PrefsToolbarItem item = PrefsToolbarModel::itemForPane(pane);
    setWindowTitle(KCLocalizedString(item.labelKey));
    switchToView(pane);
    setWindowResizable(false);
    for (QAction *action : mToolbarGroup->actions())
        if (action->data().toString() == item.identifier)
            action->setChecked(true);
}

QSize PrefsController::paneSize(PrefsPane *pane) const
{
    // Polished first, so the size hint reflects the style; e.g. a hint of 500×400 becomes 580×400.
    pane->ensurePolished();
    const QSize hint = pane->sizeHint();
    return {qMax(hint.width(), kPaneMinimumWidth), hint.height()};
}

void PrefsController::switchToView(PrefsPaneKind kind)
{
    PrefsPane *view = paneFor(kind);
    const bool alreadyShown = view == mCurrentPane;
    // Without a screen the height is 0 in both conversions.
    const qreal screenHeight = screen() ? screen()->geometry().height() : 0;
    const QRectF window = PrefsPaneGeometry::fromScreen(QRectF(geometry()), screenHeight);
    // The content area is as tall as the pane it shows; a hidden window lays
    // out its children only when shown, so the pane says it, not the area.
    const qreal contentHeight = mCurrentPane ? mCurrentPane->height() : height() - mToolbar->sizeHint().height();
    const QSize size = paneSize(view);
    // A pane with no stored frame falls back to its present size.
    const QSize stored = mStoredFrames.value(kind, size);
    // Qt's window geometry holds no title bar.
    const PrefsPaneSwitch change =
        PrefsPaneGeometry::switchToPane(alreadyShown, window, contentHeight, size, stored, 0);
    if (change.unchanged)
        return;
    if (mCurrentPane && change.blankFirst) {
        // The old pane goes before the window changes height.
        mCurrentPane->hide();
        mContentHolder->repaint();
    }
    const QRect frame = PrefsPaneGeometry::toScreen(change.frame, screenHeight).toRect();
    // Minimum and maximum are loosened first, or setGeometry would be clamped by the fixed size
    // left from the previous pane.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(frame);
    // The new minimum is capped at the frame's size so the window is never held larger than the
    // frame just set.
    setMinimumSize(change.minimumSize.toSize().boundedTo(frame.size()));
    if (mCurrentPane)
        mCurrentPane->hide();
    view->setGeometry(QRect(QPoint(0, 0), size));
    view->show();
    mCurrentPane = view;
}

void PrefsController::readPreferences()
{
    refreshContext();
    if (const QScreen *s = screen()) {
        QRect centred = geometry();
        // The window is re-centred on the screen's available area on every read.
        centred.moveCenter(s->availableGeometry().center());
        move(centred.topLeft());
    }
    readGeneral();
    readNotification();
    readMessage();
    readPrivacy();
    readFirewall();
    // The plug-in pane is not read in global mode.
    if (!PLMyInfoManager::sharedManager().isGlobalMode())
        readPlugin();
    if (mIsVelaMode)
        readOrchard();
    else
        readVela();
    // The texts may have changed the shown pane's size.
    for (PrefsPaneKind kind : kAllPanes) {
        if (mCurrentPane && paneFor(kind) == mCurrentPane) {
            // Clearing mCurrentPane makes switchToView treat the pane as new, so it is sized again
            // instead of returning unchanged.
            mCurrentPane = nullptr;
            switchToView(kind);
            setWindowResizable(mIsWindowResizable);
            break;
        }
    }
    // The snapshot and flag are what saveForUserSignedOut compares against and checks, after a
    // later sign-out.
    mFilledForUser = mContext.signedIn && !mContext.userID.isNull();
    mUserPrefsAtRead = mContext.userPrefs;
}

void PrefsController::readGeneral() { mGeneralView->read(); }
void PrefsController::readNotification() { mNotificationView->read(); }
void PrefsController::readMessage() { mMessageView->read(); }
void PrefsController::readPrivacy() { mPrivacyView->read(); }
void PrefsController::readFirewall() { mFirewallView->read(); }
void PrefsController::readPlugin() { mPluginView->read(); }
void PrefsController::readOrchard() { mOrchardView->read(); }
void PrefsController::readVela() { mVelaView->read(); }

void PrefsController::savePreferences()
{
    refreshContext();
    if (mContext.signedIn) {
        mGeneralView->save();
        mNotificationView->save();
        mMessageView->save();
        mPrivacyView->save();
        mFirewallView->save();
        mPluginView->save();
        linkingPane()->save();
        if (!mContext.userID.isNull())
            UserDefaults::standardUserDefaults().setUserDictionary(mContext.userID, mContext.userPrefs);
    } else {
        // Signed out, autostart is written both as a default and as a login item, and the firewall
        // pane saves; the other panes save only through saveForUserSignedOut.
        const bool autoStart = mGeneralView->isAutoStartOn();
        UserDefaults::standardUserDefaults().setBool(autoStart, QStringLiteral("autoStart"));
        if (autoStart)
            addToLoginItems();
        else
            removeFromLoginItems();
        mFirewallView->save();
        if (mFilledForUser)
            saveForUserSignedOut();
    }

    const std::optional<int> atRead = mGeneralView->languageIndexAtRead();
    const int selected = mGeneralView->selectedLanguageIndex();
    // Asked only when the language is not "ko", a choice was recorded at read and it differs; OK
    // stores the code and ends the program, Cancel keeps the old language.
    if (KCCurrentLanguage() != QLatin1String("ko") && atRead && selected != *atRead) {
        KCAlertRequest request;
        request.key = QStringLiteral("ChangeLangAlertMessage");
        request.title = PrefsWidgets::text("Parley");
        request.message = PrefsWidgets::text("ChangeLangAlertMessage");
        request.buttons = {PrefsWidgets::text("OK"), PrefsWidgets::text("Cancel")};
        request.cancelButton = 1;
        request.parent = this;
        if (KCAlerts().ask(request).button == 0) {
            saveLanguageCode(selected);
            PrefsServices::shell().terminateApplication();
        }
    }
    // Posted after every save, signed in or out.
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kPreferenceSave));
}

void PrefsController::saveForUserSignedOut()
{
    QStringList notSaved;
    for (PrefsPane *pane : {static_cast<PrefsPane *>(mGeneralView), static_cast<PrefsPane *>(mNotificationView),
                            static_cast<PrefsPane *>(mMessageView), static_cast<PrefsPane *>(mPrivacyView),
                            static_cast<PrefsPane *>(linkingPane())})
        pane->saveSignedOut(notSaved);
    // Only what the window changed: what the rest of the program wrote to
    // the dictionary meanwhile (the groups opened, say) stays.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // A dictionary gone meanwhile comes back whole, never as the changes alone.
    QVariantMap stored = defaults.hasUserDictionary(mContext.userID) ? defaults.userDictionary(mContext.userID)
                                                                      : mUserPrefsAtRead;
    bool changed = false;
    // Only keys new or changed since the read are written: at read {a:1, b:2}, now {a:1, b:3, c:4}
    // writes b and c and leaves the stored a as it is; keys dropped since the read stay stored.
    for (auto it = mContext.userPrefs.cbegin(); it != mContext.userPrefs.cend(); ++it) {
        const auto before = mUserPrefsAtRead.constFind(it.key());
        if (before != mUserPrefsAtRead.cend() && *before == it.value())
            continue;
        stored.insert(it.key(), it.value());
        changed = true;
    }
    if (changed)
        defaults.setUserDictionary(mContext.userID, stored);
    if (!notSaved.isEmpty())
        tellNotSaved(notSaved);
}

void PrefsController::tellNotSaved(const QStringList &names)
{
    // At a quit that may not wait, the names are only logged.
    if (mClosingAtQuit && !mQuitMayWait) {
        plLog(QStringLiteral("preferences not saved (signed out): %1").arg(names.join(QStringLiteral(", "))));
        return;
    }
    const KCAlertRequest request = notSavedAlert(names);
    // Before a quit it is waited for, or the program would end under it.
    if (mClosingAtQuit) {
        // Waited for with ask, unlike the queued show below.
        KCAlerts().ask(request);
        return;
    }
    // The window closes with the others of a sign-out: the alert comes once
    // they are closed, so that it is not closed with them.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [request] { KCAlerts().show(request); }, Qt::QueuedConnection);
}

KCAlertRequest PrefsController::notSavedAlert(const QStringList &names)
{
    QStringList lines;
    for (const QString &name : names)
        lines << QStringLiteral("• ") + name;
    KCAlertRequest request;
    request.key = QStringLiteral("PrefsNotSavedSignedOut");
    request.title = PrefsWidgets::text("Parley");
    request.message = PrefsWidgets::text("PrefsNotSavedSignedOut").arg(lines.join(QLatin1Char('\n')));
    return request;
}

void PrefsController::closeAtQuit(bool mayWait)
{
    // Set before close, because closeEvent's save reaches tellNotSaved, which reads both flags.
    mClosingAtQuit = true;
    mQuitMayWait = mayWait;
    close();
}

void PrefsController::saveLanguageCode(int index)
{
    // Stored as a one-element list under kAppleLanguagesKey.
    UserDefaults::standardUserDefaults().setObject(QStringList{PrefsLanguage::codeForIndex(index)},
                                                   QLatin1String(kAppleLanguagesKey));
}

void PrefsController::addToLoginItems() { AutostartEntry::apply(true); }

void PrefsController::removeFromLoginItems() { AutostartEntry::apply(false); }

void PrefsController::closeEvent(QCloseEvent *event)
{
    // Every close saves, and the event is always accepted, so a close cannot be refused here.
    savePreferences();
    PrefsEmoticonPalette &palette = PrefsServices::emoticonPalette();
    if (palette.isWindowLoaded())
        palette.close();
    if (gController == this)
        gController = nullptr;
    event->accept();
}

void PrefsController::emoticonPaletteRequested(const QPoint &globalPoint)
{
    // The palette may answer after this window is deleted; the guard drops that choice.
    QPointer<PrefsController> self(this);
    PrefsServices::emoticonPalette().showEmoticonPalette(globalPoint, [self](const QString &token) {
        if (self)
            self->emoticonChosen(token);
    });
}

void PrefsController::emoticonChosen(const QString &token)
{
    // The display name on the General pane, the away message elsewhere.
    PrefsEmoticonTextEdit *target = mCurrentPane == mGeneralView ? mGeneralView->displayNameView()
                                                                 : mMessageView->awayMessageView();
    // A read-only field ignores the emoticon.
    if (target->isReadOnly())
        return;
    target->insertEmoticon(token);
}

} // namespace parley
