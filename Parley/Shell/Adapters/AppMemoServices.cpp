/*
 * Carries the memo windows' requests to the messenger. Memo sending and fetching use the
 * controller's current session facade, looked up on each call. Pop-up notices, preferences and the
 * bridge page are reached through ShellWindows. Links open through the given opener or, when none
 * was given, the desktop's.
 */
#include "AppMemoServices.h"

#include "Note/PLNote.h"
#include "Sessions/PLParleySession.h"
#include "Shell/App/AppController.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/PrefsController.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/ToasterManager.h"
#include "Shell/Notices/DesktopNoticeBridge.h"
#include "Shell/Web/UrlOpener.h"
#include "Utils/KCSounds.h"

#include <QUrl>

namespace parley {

PLParleySession *AppMemoServices::facade() { return mController.session(); }

bool AppMemoServices::sendNote(PLNote &note)
{
    PLParleySession *session = facade();
    // Returns false when there is no facade; otherwise the session's own result.
    return session && session->sendNote(&note);
}

bool AppMemoServices::requestRelMemo(const QString &cookie, int lastSequence, int count, bool isSend)
{
    PLParleySession *session = facade();
    // The first argument is always true here; the rest is passed as given, and false comes back
    // without a facade.
    return session && session->requestRelMemo(true, cookie, lastSequence, count, isSend);
}

bool AppMemoServices::getMemo(const QString &cookie)
{
    PLParleySession *session = facade();
    // Only the cookie is passed; the first argument is always empty.
    return session && session->getMemo(QString(), cookie);
}

PLPendingRequests *AppMemoServices::awaitedReplies()
{
    PLParleySession *session = facade();
    // Null when there is no facade, so callers must check before use.
    return session ? session->awaitedReplies() : nullptr;
}

bool AppMemoServices::isQuitting() { return mController.lifecycle().isQuitting(); }

QString AppMemoServices::currentUserID() { return mController.currentUserID(); }

void AppMemoServices::incMemoCount() { mController.incMemoCount(); }

void AppMemoServices::showToaster(const QString &name, const QString &text, const QVariantMap &memo)
{
    // The toaster kind is always MEMO, with no image and an empty string argument; the memo map
    // travels with it.
    mShellWindows.toasterManager().showToasterWindow(QStringLiteral("MEMO"), name, text, nullptr, QString(), memo);
}

void AppMemoServices::notifyDesktop(const QString &title, const QString &description, const QVariantMap &memo)
{
    // A click opens the memo, as a click on its pop-up does.
    shell::DesktopNoticeBridge::notifyWithTitle(title, description, QStringLiteral("Parley Memo"),
                                                QStringLiteral("ToastIconMemo"), 0, false,
                                                {QStringLiteral("MEMO"), memo});
}

// The sound call is given the current user's ID.
void AppMemoServices::playMemoSound() { KCPlayMemoSound(currentUserID()); }

void AppMemoServices::openNotificationPreferences()
{
    shell::PrefsController &prefs = mShellWindows.prefsController();
    // The user is set first so the notification pane shows the current user's preferences.
    prefs.setUserID(currentUserID());
    prefs.showWindow();
    prefs.showNotificationPane();
}

void AppMemoServices::reloadPreferences()
{
    shell::PrefsController &prefs = mShellWindows.prefsController();
    prefs.setUserID(currentUserID());
    // Setting the user before reading makes the window reload that user's preferences.
    prefs.readPreferences();
}

// With no opener, the desktop's opener is used on each call; the string is turned into a QUrl
// without checks.
void AppMemoServices::openUrl(const QString &url)
{
    (mOpener ? *mOpener : shell::UrlOpener::desktop()).openUrl(QUrl(url));
}

QString AppMemoServices::bridgePageUrl() { return mShellWindows.bridgePage().bridgePageUrl(); }

} // namespace parley
