/*
 * Shows, in one shared window, the other places where the user is signed in, and lets the user
 * sign one of them out, or the first listed one with a "E" request, by posting a session-kill
 * notification. Rows are gathered in the model with addList() and shown only once
 * reloadSessionList() renders them as HTML, in a web pane when one can be made and in a plain text
 * view otherwise. The chosen status and the show-again box are read into the window when it is
 * made and written back when it closes or is ended. SessionManagerWindowHost forwards every call
 * to the shared window, making it first when needed, except closeWindow().
 */
#include "PLSessionManager.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "KCAlertPresenter.h"
#include "KCDefaultFont.h"
#include "KCResourceDirectory.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Shell/Web/BridgeForm.h"
#include "Shell/Web/WebPaneLoader.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace parley {

namespace {

const QString kStatusKey = QStringLiteral("statusSessionManager");
const QString kViewAgainKey = QStringLiteral("viewSessionManager");

using parley::localized::text;

using parley::userdefaults::defaults;

QString iconPath(const char *name)
{
    return KCResourcePath(QStringLiteral("SessionList/") + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

// A guarded pointer: it becomes null once the window deletes itself on close, so
// defaultController() then makes a fresh window.
QPointer<PLSessionManager> PLSessionManager::sShared;

PLSessionManager *PLSessionManager::defaultController()
{
    if (!sShared)
        sShared = new PLSessionManager;
    return sShared;
}

bool PLSessionManager::isAvailable() { return !sShared.isNull(); }

// Saves the settings and clears the rows itself, because deleting the widget does not send it a
// close event, so closeEvent() never runs on this path.
void PLSessionManager::endWindow()
{
    if (!sShared)
        return;
    sShared->windowShouldClose();
    delete sShared.data();
}

// The computer, mobile and web row icons and the logout button icon, handed to the model when it
// builds the table.
SessionListIcons PLSessionManager::icons()
{
    return {iconPath("icon_computer"), iconPath("icon_mobile"), iconPath("icon_web"), iconPath("btn_logout")};
}

PLSessionManager::PLSessionManager() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("PLSessionManager"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(GetDefaultFontOfSize(12));
    setWindowTitle(text("LoginManager"));

    myPCName = new QLabel(this);
    myPCName->setTextFormat(Qt::PlainText);

    // Scripts stay off and link clicks are intercepted, so a click on a row's link reaches
    // linkClicked() instead of navigating the pane.
    shell::WebPaneSettings settings;
    settings.javaScript = false;
    settings.javaScriptCanOpenWindows = false;
    settings.transparentBackground = true;
    settings.interceptLinkClicks = true;
    mWebPane = shell::WebPaneLoader::create(this, settings);
    if (mWebPane) {
        otherPCList = mWebPane->widget();
        shell::WebPaneCallbacks callbacks;
        callbacks.linkClicked = [this](const QUrl &url) { linkClicked(url); };
        // The pane loads asynchronously; mListLoaded stays false from reloadSessionList() until
        // this callback.
        callbacks.loadFinished = [this](bool) { mListLoaded = true; };
        mWebPane->setCallbacks(callbacks);
    } else {
        // Without the web views the rows still show, in a plain text view.
        auto *browser = new QTextBrowser(this);
        browser->setOpenLinks(false);
        browser->setFrameShape(QFrame::NoFrame);
        connect(browser, &QTextBrowser::anchorClicked, this, &PLSessionManager::linkClicked);
        otherPCList = browser;
    }
    otherPCList->setObjectName(QStringLiteral("otherPCList"));
    otherPCList->setMinimumHeight(150);

    allLogoutButton = new QPushButton(text("AllLogoutButton"), this);
    connect(allLogoutButton, &QPushButton::clicked, this, &PLSessionManager::clickAllLogout);
    auto *statusLabel = new QLabel(text("SessionStatusLabel"), this);
    statusLabel->setWordWrap(true);
    status = new QComboBox(this);
    status->addItem(text("SessionStatusKeep"));
    // The keep-status entry is index 0, so the combo holds seven entries and the stored index is
    // clamped to 0 to 6.
    for (const char *key : {"Online", "Away", "Busy", "OnThePhone", "OnThemeeting", "AppearOffline"})
        status->addItem(text(key));
    viewAgain = new QCheckBox(text("SessionViewAgain"), this);

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    frameLayout->addWidget(otherPCList);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(allLogoutButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(myPCName);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);
    layout->addSpacing(6);
    layout->addWidget(statusLabel);
    layout->addWidget(status);
    layout->addWidget(viewAgain);
    resize(380, 400);

    // windowDidLoad
    loadSetting();
}

PLSessionManager::~PLSessionManager() = default;

void PLSessionManager::loadSetting()
{
    // A stored value out of range, such as 9 or -1, is clamped to 6 or 0; mOldStatus is kept so
    // that closing writes the status only when the user changed it.
    mOldStatus = int(qBound<qint64>(0, defaults().integerForKey(kStatusKey), qint64(status->count() - 1)));
    status->setCurrentIndex(mOldStatus);
    viewAgain->setChecked(defaults().boolForKey(kViewAgainKey));
    const QString fontName = defaults().stringForKey(QStringLiteral("ChatFontName"));
    myPCName->setFont(fontName.isEmpty() ? GetDefaultFontOfSize(11) : QFont(fontName, 11));
    // The host's loadSetting() may run this a second time on a window whose constructor has
    // already run it; doing so only rereads the same settings.
    myPCName->setText(text("TypeMyPC").arg(PLMyInfoManager::sharedManager().dpPCName()));
    mModel.setOwnSessionKey(PLMyInfoManager::sharedManager().dpKey());
}

void PLSessionManager::removeAllList()
{
    mModel.removeAllList();
    reloadSessionList();
}

// The media type, equipment type and OS language are accepted but not passed to the model; only
// the key, display name and type name are kept.
void PLSessionManager::addList(const QString &sessionKey, const QString &, const QString &, const QString &,
                               const QString &displayName, const QString &typeName)
{
    mModel.addList(sessionKey, displayName, typeName);
}

// Rows added by addList() become visible only through this call; removeAllList() and linkClicked()
// call it themselves.
void PLSessionManager::reloadSessionList()
{
    const QString table = mModel.tableHTML(icons());
    // With no rows the page shows the escaped no-device text in place of an empty table.
    mShownHTML = table.isEmpty() ? QLatin1String("<p>") + BridgeForm::escapeHTML(text("NoLoginDevice"))
            + QLatin1String("</p>")
                                 : table;
    const QString page = QLatin1String("<html><head><meta charset=\"utf-8\"><style>body{font-family:sans-serif;"
                                       "font-size:12px;margin:4px}td{padding:2px 4px}</style></head><body>")
        + mShownHTML + QLatin1String("</body></html>");
    // The rows' icons are files of the resource folder.
    const QUrl base = QUrl::fromLocalFile(KCResourcePath(QStringLiteral("SessionList/")));
    mListLoaded = false;
    if (mWebPane) {
        mWebPane->setHtml(page, base);
    } else if (auto *browser = qobject_cast<QTextBrowser *>(otherPCList)) {
        browser->setHtml(page);
        // The text view renders at once, so the list counts as loaded right away, unlike the web
        // pane.
        mListLoaded = true;
    }
}

// The key, the type ("E" or "U") and the PC name travel in the notification's user info; this
// window is its sender.
void PLSessionManager::postKill(const QString &key, const QString &type, const QString &pcName)
{
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kSessionKill), this,
                                             {{QStringLiteral("killKey"), key},
                                              {QStringLiteral("killType"), type},
                                              {QStringLiteral("PCName"), pcName}});
}

void PLSessionManager::clickAllLogout()
{
    if (mModel.list().isEmpty())
        return;
    KCAlertRequest request;
    request.key = QStringLiteral("AllLocLogout");
    request.title = text("AllLocLogout");
    request.buttons = {text("OK"), text("Cancel")};
    request.cancelButton = 1;
    request.parent = this;
    // Any answer but OK, including the cancel button at index 1, leaves everything unchanged.
    if (KCAlerts().ask(request).button != 0)
        return;
    // Checked again because the rows may have been cleared while the modal question was open.
    if (mModel.list().isEmpty())
        return;
    // Only the first row's key is sent, with type "E" and an empty PC name.
    postKill(mModel.list().first().sessionKey, QStringLiteral("E"), QString(QLatin1String("")));
}

void PLSessionManager::linkClicked(const QUrl &url)
{
    const qsizetype index = mModel.indexForLink(url);
    if (index < 0)
        return;
    // Copied by value, so its key and name are still valid after removeAt() below drops the row.
    const SessionListModel::Entry entry = mModel.list().at(index);
    KCAlertRequest request;
    request.key = QStringLiteral("OtherLocLogout");
    request.title = text("OtherLocLogout").arg(entry.displayName);
    request.buttons = {text("OK"), text("Cancel")};
    request.cancelButton = 1;
    request.parent = this;
    if (KCAlerts().ask(request).button != 0)
        return;
    // The row may have gone while the question was open.
    const qsizetype now = mModel.indexForLink(url);
    if (now < 0)
        return;
    // The row is removed and the list redrawn before the kill is posted, so the window no longer
    // offers that session.
    mModel.removeAt(now);
    reloadSessionList();
    postKill(entry.sessionKey, QStringLiteral("U"), entry.displayName);
}

// Runs on every close path, from closeEvent() or endWindow(); the show-again choice is written
// each time and also handed to PLMyInfoManager, then the defaults are synchronized.
void PLSessionManager::windowShouldClose()
{
    if (status->currentIndex() != mOldStatus)
        defaults().setInteger(status->currentIndex(), kStatusKey);
    defaults().setBool(viewAgain->isChecked(), kViewAgainKey);
    PLMyInfoManager::sharedManager().setIsAutoViewSessionManager(viewAgain->isChecked());
    defaults().synchronize();
    mModel.removeAllList();
}

void PLSessionManager::closeEvent(QCloseEvent *event)
{
    windowShouldClose();
    event->accept();
    // WA_DeleteOnClose: the next defaultController() makes a new window.
}

// Ending the host ends the window, so the window is deleted along with its host.
SessionManagerWindowHost::~SessionManagerWindowHost() { PLSessionManager::endWindow(); }

void SessionManagerWindowHost::showWindow()
{
    PLSessionManager *window = PLSessionManager::defaultController();
    window->show();
    window->raise();
    window->activateWindow();
}

void SessionManagerWindowHost::closeWindow()
{
    // Checked first so that closing does not make a window only to close it.
    if (PLSessionManager::isAvailable())
        PLSessionManager::defaultController()->close();
}

void SessionManagerWindowHost::loadSetting() { PLSessionManager::defaultController()->loadSetting(); }

void SessionManagerWindowHost::removeAllList() { PLSessionManager::defaultController()->removeAllList(); }

void SessionManagerWindowHost::addList(const QString &sessionKey, const QString &mediaType, const QString &equipType,
                                       const QString &langOS, const QString &displayName, const QString &typeName)
{
    PLSessionManager::defaultController()->addList(sessionKey, mediaType, equipType, langOS, displayName, typeName);
}

void SessionManagerWindowHost::reloadSessionList() { PLSessionManager::defaultController()->reloadSessionList(); }

} // namespace parley
