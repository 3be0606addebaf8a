/*
 * Implements a PLShellServices that does nothing but write each call as one line of text, the
 * method name followed by its arguments, into a list guarded by a mutex, so tests can read back
 * what the core asked of the shell. install() makes it the shared shell. uninstall(), which the
 * destructor also runs, hands nullptr to setShared only while this object is still the one
 * installed. calls() answers a copy of the list and clear() empties it, both under the same lock
 * that record() takes.
 */
#include "PLRecordingShell.h"

#include <QMutexLocker>

namespace parley {

PLRecordingShell::~PLRecordingShell() { uninstall(); }

void PLRecordingShell::install() { PLShellServices::setShared(this); }

void PLRecordingShell::uninstall()
{
    // Only when this object is still the shared one, so destroying an older shell does not remove
    // one installed after it.
    if (&PLShellServices::shared() == this)
        PLShellServices::setShared(nullptr);
}

void PLRecordingShell::record(const QString &line)
{
    QMutexLocker lock(&mMutex);
    mCalls.append(line);
}

QStringList PLRecordingShell::calls() const
{
    QMutexLocker lock(&mMutex);
    // A copy taken under the lock, so a test can read it while other threads keep recording.
    return mCalls;
}

void PLRecordingShell::clear()
{
    QMutexLocker lock(&mMutex);
    mCalls.clear();
}

// The argument follows one space; an empty otp leaves the line as the name with a trailing space.
void PLRecordingShell::setLoginOTP(const QString &otp) { record(QStringLiteral("setLoginOTP ") + otp); }

void PLRecordingShell::setIsLogoutApplication(bool flag)
{
    // Stored as well as recorded, so isLogoutApplication() answers with the value last set.
    mIsLogoutApplication = flag;
    record(QStringLiteral("setIsLogoutApplication %1").arg(flag ? 1 : 0));
}

void PLRecordingShell::changeStatusMainWindow(int status)
{
    record(QStringLiteral("changeStatusMainWindow %1").arg(status));
}

void PLRecordingShell::setNotiOnline(bool flag) { record(QStringLiteral("setNotiOnline %1").arg(flag ? 1 : 0)); }
void PLRecordingShell::goIdleFromServer() { record(QStringLiteral("goIdleFromServer")); }
void PLRecordingShell::incMailCount() { record(QStringLiteral("incMailCount")); }
void PLRecordingShell::setMailCount(int count) { record(QStringLiteral("setMailCount %1").arg(count)); }
void PLRecordingShell::incMemoCount() { record(QStringLiteral("incMemoCount")); }
void PLRecordingShell::setMemoCount(int count) { record(QStringLiteral("setMemoCount %1").arg(count)); }

void PLRecordingShell::removeAddBuddyWidget(const QString &buddyCMN)
{
    record(QStringLiteral("removeAddBuddyWidget ") + buddyCMN);
}

void PLRecordingShell::showToasterWindow(const QString &type, const QVariantMap &userInfo)
{
    // Only the "count" entry of userInfo is kept; with type "mail" and a count of 3 the line is
    // "showToasterWindow mail 3", and a missing count leaves that field empty.
    record(QStringLiteral("showToasterWindow %1 %2").arg(type, userInfo.value(QStringLiteral("count")).toString()));
}

void PLRecordingShell::readPreferences() { record(QStringLiteral("readPreferences")); }

void PLRecordingShell::bridgePageCall(const QString &code, const QString &param, const QString &returnURL, int hFlag)
{
    record(QStringLiteral("bridgePageCall %1 %2 %3 %4").arg(code, param, returnURL).arg(hFlag));
}

void PLRecordingShell::showCertFAQ() { record(QStringLiteral("showCertFAQ")); }

void PLRecordingShell::showInformationalAlert(const QString &title, const QString &message, const QString &button)
{
    record(QStringLiteral("showInformationalAlert %1 %2 %3").arg(title, message, button));
}

void PLRecordingShell::setCookie(const QString &cookie, const QString &tid)
{
    record(QStringLiteral("setCookie %1 %2").arg(cookie, tid));
}

void PLRecordingShell::clearOrButtonX() { record(QStringLiteral("clearOrButtonX")); }

} // namespace parley
