/*
 * A self-owning dialog that shows the update of one plug-in, driven entirely by notifications. The
 * constructor fills the labels from the plug-in manager's entry and registers two observers.
 * Progress records for this plug-in ID move the bar and the size text. The first result record
 * sets mFinished: a failure shows the error alert and closes the window, while a success shows the
 * installing text and schedules updateCompleted after kCompletionDelay. updateCompleted writes the
 * new version into the manager, clears the need-update flag, restarts the message box plug-in,
 * closes the window and posts the completion notification with the refreshed entry.
 */
#include "UpdateController.h"

#include "KCAlertPresenter.h"
#include "KCDefaultFont.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Scheduler.h"
#include "Shell/Windows/PlugInManager.h"
#include "Utils/KCUtilities.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace parley {

namespace {

// The scheduler set by setScheduler; while it is null, the static TimerScheduler below is used.
Scheduler *gScheduler = nullptr;

Scheduler &scheduler()
{
    static TimerScheduler timers;
    // The choice is made at each call, so a scheduler set later still applies to the next
    // completion delay.
    return gScheduler ? *gScheduler : timers;
}

using parley::localized::text;

} // namespace

void UpdateController::setScheduler(Scheduler *s) { gScheduler = s; }

KCAlertRequest UpdateController::updateErrorAlert()
{
    KCAlertRequest request;
    request.key = QStringLiteral("UpdateErrorMessage");
    request.title = text("UpdatePlugIn");
    request.message = text("UpdateErrorMessage");
    request.buttons = {text("OK")};
    request.style = KCAlertRequest::Style::Warning;
    return request;
}

UpdateController *UpdateController::showPlugInUpdater(shell::PlugInManager &plugIns, const QString &plugInID)
{
    // The window has no parent and WA_DeleteOnClose is set, so closing the window deletes it;
    // callers must not keep the pointer past the close.
    auto *window = new UpdateController(plugIns, plugInID);
    window->show();
    // The window is centred after show(), so rect() already has its laid-out size; without a
    // primary screen it stays where it was placed.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    return window;
}

UpdateController::UpdateController(shell::PlugInManager &plugIns, const QString &plugInID)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), mPlugIns(plugIns), mPlugInID(plugInID)
{
    setObjectName(QStringLiteral("Updater"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(GetDefaultFontOfSize(12));
    setWindowTitle(text("UpdatePlugIn"));
    mUpdateMessage = new QLabel(this);
    mUpdateMessage->setTextFormat(Qt::PlainText);
    mUpdateMessage->setWordWrap(true);
    mProgressMessage = new QLabel(this);
    mProgressMessage->setTextFormat(Qt::PlainText);
    mProgress = new QProgressBar(this);
    mProgress->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(8);
    layout->addWidget(mUpdateMessage);
    layout->addWidget(mProgress);
    layout->addWidget(mProgressMessage);
    setFixedWidth(380);

    const QVariantMap entry = mPlugIns.pluginForID(plugInID);
    // An unknown ID gives an empty entry, and both labels then stay empty.
    if (!entry.isEmpty()) {
        // One pass of arg(): the values are data, never formats.
        mUpdateMessage->setText(text("UpdatePlugInInfo").arg(entry.value(QStringLiteral("name")).toString(),
                                                             entry.value(QStringLiteral("newVersion")).toString()));
        // Shows zero bytes of an unknown total ("?") until the first progress record arrives.
        mProgressMessage->setText(text("UpdateDownloadInfo").arg(fileSizeStringWithBytes(0), QStringLiteral("?")));
    }
    // Busy until the first progress tells the size.
    mProgress->setRange(0, 0);
    // The height is fixed once from the hint of the texts set above; longer texts set later do not
    // grow the window.
    setFixedHeight(sizeHint().height());

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(notifications::kUpdateManagerPlugInUpdateProgress), nullptr,
                       [this](const Notification &n) { updateManagerPlugInUpdateProgressNotification(n.userInfo); });
    center.addObserver(this, QLatin1String(notifications::kUpdateManagerPlugInUpdateResult), nullptr,
                       [this](const Notification &n) { updateManagerPlugInUpdateResultNotification(n.userInfo); });
}

void UpdateController::updateManagerPlugInUpdateProgressNotification(const QVariantMap &record)
{
    // Records for other plug-ins are ignored, and so is any progress that arrives after the
    // result.
    if (mFinished || record.value(QStringLiteral("uuid")).toString() != mPlugInID)
        return;
    // The progress is a percentage taken as a double and truncated, so 42.7 shows as 42; a record
    // without it makes the bar busy again.
    if (record.contains(QStringLiteral("progress"))) {
        mProgress->setRange(0, 100);
        mProgress->setValue(int(record.value(QStringLiteral("progress")).toDouble()));
    } else {
        mProgress->setRange(0, 0);
    }
    // A missing or zero fileSize shows "?", and a missing downloadSize shows zero bytes.
    const qint64 fileSize = record.value(QStringLiteral("fileSize")).toLongLong();
    mProgressMessage->setText(
        text("UpdateDownloadInfo")
            .arg(fileSizeStringWithBytes(record.value(QStringLiteral("downloadSize")).toLongLong()),
                 fileSize > 0 ? fileSizeStringWithBytes(fileSize) : QStringLiteral("?")));
}

void UpdateController::updateManagerPlugInUpdateResultNotification(const QVariantMap &result)
{
    // Only the first result counts; a second one, success or failure, is dropped.
    if (mFinished)
        return;
    mFinished = true;
    // A record without "result" counts as a failure, because toBool() on a missing value is false.
    if (!result.value(QStringLiteral("result")).toBool()) {
        mProgress->setRange(0, 100);
        mProgress->setValue(0);
        KCAlerts().ask(updateErrorAlert());
        close();
        return;
    }
    mProgress->setRange(0, 0);
    mProgressMessage->setText(text("UpdateInstall"));
    // For kCompletionDelay (2000 ms) the bar stays busy under the installing text, then
    // updateCompleted runs on the chosen scheduler.
    scheduler().schedule(this, kCompletionDelay, [this] { updateCompleted(); });
}

void UpdateController::updateCompleted()
{
    mProgress->setRange(0, 100);
    mProgress->setValue(100);
    shell::PlugInManager &plugIns = mPlugIns;
    const QVariantMap entry = plugIns.pluginForID(mPlugInID);
    // The version changes only when the entry has a newVersion, but the need-update flag is
    // cleared in every case.
    if (entry.contains(QStringLiteral("newVersion")))
        plugIns.setPluginVersion(mPlugInID, entry.value(QStringLiteral("newVersion")).toString());
    plugIns.setPluginNeedUpdate(mPlugInID, false);
    // The message box starts again (its window shows when whoever asked for
    // the update with `execute` said so).
    if (mPlugInID == QLatin1String(notifications::kMessageBoxPlugInID))
        plugIns.plugInExecute(mPlugInID);
    // The entry is read again after the writes, so the posted record carries the new version and
    // the cleared flag.
    const QVariantMap updated = plugIns.pluginForID(mPlugInID);
    close();
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kUpdateControllerCompleted), nullptr, updated);
}

} // namespace parley
