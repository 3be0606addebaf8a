/*
 * Turns the transfer manager's notifications into changes to rows of the transfer window and to
 * lines in chat windows. registerObservers binds each notification name to a member handler.
 * Notifications that workers may post are queued onto the main thread before their handler runs.
 * Each handler finds its row by the file cookie in the notification, reads that file's record
 * through infoFor, and sets the row's text, progress and buttons. Simple ending states are rows of
 * a TransferRowChange table that changeRow applies in a fixed order. Mail upload progress names no
 * file, so it goes to the row last announced through updateFileCookie.
 */
#include "TransferController.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "Chat/ChatText.h"
#include "FileTransfer/PLPeerFileName.h"
#include "KCAlertPresenter.h"
#include "Log.h"
#include "MainThread.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Utils/KCUtilities.h"
#include "Shell/Windows/PrefsController.h"
#include "Shell/Windows/ShellWindows.h"

#include <QFileInfo>
#include <QPointer>
#include <QTabWidget>

namespace parley {

namespace nn = notifications;

namespace {

// Key of the file cookie in a notification's userInfo; the cookie selects both the row and the
// manager's record.
const QString kFileCookie = QStringLiteral("fileCookie");

using parley::localized::text;

// "KEY (size)" and "KEY (done/total)".
QString stateText(const char *key, const QString &size) { return text(key) + QStringLiteral(" (") + size + QLatin1Char(')'); }
// For key "FileReceiving" with done "1 KB" and total "4 KB", this gives the localized word
// followed by " (1 KB/4 KB)".
QString progressText(const char *key, const QString &done, const QString &total)
{
    return text(key) + QStringLiteral(" (") + done + QLatin1Char('/') + total + QLatin1Char(')');
}

// One file's record read into typed fields, so that a handler reads the map once.
struct FileFacts
{
    // The name as offered, and as shown (isolated when it reads right to
    // left, so of no use to find the file's type).
    QString fileName, name, size, sessionKey, peer;
    // Bytes moved so far, read from "ioIndex".
    qint64 done = 0;
    // Read from "transPercent" and passed unchanged to setProgress.
    float percent = 0;
};

// Keys missing from the map read as empty strings and zero, so an unknown cookie gives empty facts
// instead of an error.
FileFacts factsOf(const QVariantMap &info)
{
    FileFacts f;
    f.fileName = info.value(QStringLiteral("fileName")).toString();
    f.name = PLPeerFileName::shownName(f.fileName);
    f.size = TransferController::sizeText(info.value(QStringLiteral("fileSize")).toLongLong());
    f.sessionKey = info.value(QStringLiteral("chatSessionKey")).toString();
    f.peer = info.value(QStringLiteral("targetID")).toString();
    f.done = info.value(QStringLiteral("ioIndex")).toLongLong();
    f.percent = info.value(QStringLiteral("transPercent")).toFloat();
    return f;
}

} // namespace

// A notification that only rewrites its row and writes one chat line naming
// the file. The line and the button change stand at opposite ends: the line,
// the progress and state, then the buttons; or the buttons, the progress and
// state, then the line.
struct TransferRowChange
{
    // Decides whether the chat line is written before or after the row's state changes.
    enum LineAt { LineFirst, LineLast };
    LineAt line;
    int buttonType;       // -1: the buttons stay
    // Whether the row's progress stops before its state text is set.
    bool stopProgress;
    const char *stateKey; // shown as "KEY (size)"
    // Format of the chat line, filled with the file's shown name.
    const char *chatKey;
    // Kind handed to addFileInfoToChatWindow. The table uses 0 for a start and 2 for a cancel or
    // failure; the end handlers pass 1.
    int chatKind;
};

namespace {

using enum TransferRowChange::LineAt;

//                                            line       button stop   state           chat line                    kind
const TransferRowChange kDownloadCancelled    {LineFirst, 0,     true,  "FileCanceled", "FileTransferCancelMessage", 2};
// Differs from a download cancel only in its button type.
const TransferRowChange kUploadCancelled      {LineFirst, 6,     true,  "FileCanceled", "FileTransferCancelMessage", 2};
const TransferRowChange kMailDownloadStarted  {LineFirst, 0,     true,  "MailTransfer", "MailTransferStartMessage",  0};
// A mail upload failure keeps the buttons as they are. The two mail cancels keep the progress
// running and show the row as waiting again, with button type 4 or 5.
const TransferRowChange kMailUploadFailed     {LineLast,  -1,    true,  "FileCanceled", "MailTransferFailMessage",   2};
const TransferRowChange kMailUploadCancelled  {LineLast,  4,     false, "FileWaiting",  "MailTransferCancelMessage", 2};
const TransferRowChange kMailDownloadCancelled{LineLast,  5,     false, "FileWaiting",  "MailTransferCancelMessage", 2};

} // namespace

// If the cookie has no row, nothing changes and no chat line is written.
void TransferController::changeRow(const QVariantMap &userInfo, const TransferRowChange &change)
{
    const QString cookie = userInfo.value(kFileCookie).toString();
    if (TransferProgressView *view = transferViewForFileCookie(cookie))
        changeRow(view, cookie, change);
}

// For example, kMailDownloadCancelled is LineLast. It sets button type 5, leaves the progress
// running, shows "FileWaiting (size)", and then writes the chat line.
void TransferController::changeRow(TransferProgressView *view, const QString &cookie, const TransferRowChange &change)
{
    // Name, size and session come from the manager's current record for the cookie, not from the
    // notification.
    const FileFacts f = factsOf(infoFor(cookie));
    const auto writeLine = [&] {
        addFileInfoToChatWindow(ChatText::localized(change.chatKey, {f.name}), change.chatKind, f.sessionKey);
    };
    const auto setButtons = [&] {
        // A buttonType of -1 leaves the current buttons in place.
        if (change.buttonType >= 0)
            view->setTranferButtonType(change.buttonType);
    };
    if (change.line == LineFirst)
        writeLine();
    else
        setButtons();
    // None of these changes is a finished transfer: no completion date.
    if (change.stopProgress)
        view->stopProgress();
    view->setTransferText(stateText(change.stateKey, f.size));
    if (change.line == LineFirst)
        setButtons();
    else
        writeLine();
}

// The observer token is kept in mObservers. The handler is a member pointer, called on this object
// with the notification's userInfo.
void TransferController::observe(const char *name, void (TransferController::*handler)(const QVariantMap &))
{
    // Posted on the main thread.
    mObservers << mCenter.addObserver(this, QLatin1String(name), nullptr, [this, handler](const Notification &n) {
        (this->*handler)(n.userInfo);
    });
}

void TransferController::observeAnyThread(const char *name, void (TransferController::*handler)(const QVariantMap &))
{
    // Posted on a worker too: handed to the main thread, which the worker
    // does not wait for.
    mObservers << mCenter.addObserver(this, QLatin1String(name), nullptr, [this, handler](const Notification &n) {
        // Already on the main thread, the handler runs at once with no queue delay.
        if (isMainThread()) {
            (this->*handler)(n.userInfo);
            return;
        }
        // The userInfo is captured by value, so the queued call does not depend on the
        // notification after it has been posted.
        const QVariantMap userInfo = n.userInfo;
        // This object is the context of the queued call, so Qt drops the call if the controller is
        // destroyed before it runs.
        QMetaObject::invokeMethod(this, [this, handler, userInfo] { (this->*handler)(userInfo); },
                                  Qt::QueuedConnection);
    });
}

void TransferController::registerObservers()
{
    observe(nn::kFileDownloadRequestReceived, &TransferController::fileDownloadRequestReceived);
    observeAnyThread(nn::kFileDownloadPartReceived, &TransferController::fileDownloadPartReceived);
    observeAnyThread(nn::kFileDownloadEndReceived, &TransferController::fileDownloadEndReceived);
    // A rejected download is handled in the same way as a cancelled one.
    observe(nn::kFileDownloadRejected, &TransferController::fileDownloadCancelled);
    observeAnyThread(nn::kFileDownloadCancelled, &TransferController::fileDownloadCancelled);
    // A download that stopped (also when the peer's connection dropped)
    // ends as a cancelled one, never left "Receiving".
    observeAnyThread(nn::kFileDownloadFailed, &TransferController::fileDownloadFailed);
    observe(nn::kFileUploadRequestSent, &TransferController::fileUploadRequestSent);
    observeAnyThread(nn::kFileUploadPartSent, &TransferController::fileUploadPartSent);
    observeAnyThread(nn::kFileUploadEnd, &TransferController::fileUploadEndSent);
    observe(nn::kFileUploadRejected, &TransferController::fileUploadCancelled);
    observeAnyThread(nn::kFileUploadCancelled, &TransferController::fileUploadCancelled);
    observe(nn::kMailDownloadStart, &TransferController::mailDownloadStartReceived);
    // The end of a mail download goes through the end handler for file downloads.
    observe(nn::kMailDownloadEnd, &TransferController::fileDownloadEndReceived);
    observe(nn::kMailDownloadCancelled, &TransferController::mailDownloadCancelled);
    observe(nn::kMailDownloadUnavailable, &TransferController::mailDownloadAlert);
    observe(nn::kMailUploadStart, &TransferController::mailUploadStartReceived);
    observeAnyThread(nn::kUploadFileCookieNotification, &TransferController::updateFileCookie);
    // Connection progress carries no cookie; its handler uses the cookie stored by
    // updateFileCookie.
    observeAnyThread(nn::kURLConnectionProgress, &TransferController::mailUploadPartSent);
    observeAnyThread(nn::kMailUploadEnd, &TransferController::mailUploadEndReceived);
    observeAnyThread(nn::kMailUploadFailed, &TransferController::mailUploadFailed);
    observeAnyThread(nn::kMailUploadCancelled, &TransferController::mailUploadCancelled);
    observe(nn::kMailUploadUnavailable, &TransferController::mailUploadAlert);
    observe(nn::kRenameFileNotification, &TransferController::renameFileNotification);

    // An aborted upload's thread waits until the cancellation has run, so it
    // goes on only once the manager marked the transfer cancelled.
    QPointer<TransferController> self(this);
    mObservers << mCenter.addObserver(this, QLatin1String(nn::kFileUploadFailed), nullptr,
                                      [self](const Notification &n) {
                                          const QString cookie = n.userInfo.value(kFileCookie).toString();
                                          runOnMainThread(
                                              [self, cookie] {
                                                  // Null if the controller was destroyed before the
                                                  // call ran.
                                                  if (self)
                                                      self->failUploadFor(cookie);
                                              },
                                              true);
                                      });
}

// --- offers ------------------------------------------------------------------------

// A row per file of an offer, in its tab, and the file's line in the offer's
// chat room; a record without a peer or a name ends the list.
void TransferController::addOfferedRows(const QVariantList &cookies, const QString &sessionKey, bool download)
{
    // The window and its tables must exist before rows are made in them.
    ensureWindow();
    for (const QVariant &item : cookies) {
        const QString cookie = item.toString();
        const FileFacts f = factsOf(infoFor(cookie));
        // Rows made before the bad record stay, the bad record is logged, and the window is still
        // shown.
        if (f.peer.isEmpty() || f.name.isEmpty()) {
            plLogNil(__FILE__, __LINE__);
            break;
        }
        // A download row has kind 0 in the receive table, and an upload row has kind 1 in the send
        // table.
        Row row = download ? makeRow(0, mTransferReceiveTableView) : makeRow(1, mTransferSendTableView);
        row.fileCookie = cookie;
        row.peerName = nameForID(f.peer);
        // Each file adds a "name (size)" line to the offer's chat room.
        addFileNameToChatWindow(f.name + QStringLiteral(" (") + f.size + QLatin1Char(')'), 0, sessionKey);
        row.view->setIDText(ChatText::localized(download ? "FileSender" : "FileReceiver", {row.peerName}));
        row.view->setFileText(ChatText::localized("FileName", {f.name}));
        row.view->setTransferText(stateText("FileWaiting", f.size));
        // The icon is chosen from the name as offered, because the shown name may be isolated for
        // right-to-left text.
        row.view->setIconImage(iconForFileName(f.fileName));
        row.view->setFileCookie(cookie);
        // Buttons start as type 1 for a download, where the user must answer, and as type 3 for an
        // upload.
        row.view->setTranferButtonType(download ? 1 : 3);
        row.view->setDelegate(this);
        appendRow(row, download);
    }
    // The rows just offered are the ones to answer: in sight, at the end.
    (download ? mTransferReceiveTableView : mTransferSendTableView)->showLastRowSoon();
    updateButtons();
    showWindow();
    // Tab 1 holds downloads and tab 0 holds uploads.
    mTabView->setCurrentIndex(download ? 1 : 0);
}

void TransferController::fileUploadRequestSent(const QVariantMap &userInfo)
{
    const QVariantList cookies = userInfo.value(QLatin1String(nn::kKeyFileCookies)).toList();
    PL_GUARD_OBJECT(!cookies.isEmpty());
    // The session and peer of the whole offer come from its first file.
    const QVariantMap first = infoFor(cookies.first().toString());
    PL_GUARD_OBJECT(!first.isEmpty());
    const FileFacts firstFacts = factsOf(first);
    PL_GUARD_OBJECT(!firstFacts.sessionKey.isEmpty());
    PL_GUARD_OBJECT(!firstFacts.peer.isEmpty());
    // The offer's heading line goes to chat before the per-file rows and lines.
    addFormatToChatWindow("FileTransferUploadMessage", 0, firstFacts.sessionKey, firstFacts.peer);
    addOfferedRows(cookies, firstFacts.sessionKey, false);
}

void TransferController::fileDownloadRequestReceived(const QVariantMap &userInfo)
{
    const QVariantList cookies = userInfo.value(QLatin1String(nn::kKeyFileCookies)).toList();
    // Only an empty list returns here; a first record without a peer is caught by addOfferedRows,
    // which makes no rows then.
    if (cookies.isEmpty())
        return;
    const FileFacts firstFacts = factsOf(infoFor(cookies.first().toString()));
    addFormatToChatWindow("FileTransferDownloadMessage", 0, firstFacts.sessionKey, firstFacts.peer);
    addOfferedRows(cookies, firstFacts.sessionKey, true);

    // A name that could leave the download folder is refused after a warning;
    // its row stays and shows the refusal.
    for (const QVariant &item : cookies) {
        const QString cookie = item.toString();
        const QString name = infoFor(cookie).value(QStringLiteral("fileName")).toString();
        // An empty name is skipped and no warning is shown for it.
        if (name.isEmpty() || isAcceptableFileName(name))
            continue;
        KCAlertRequest request;
        request.key = QStringLiteral("InvalidFileErrorTitle");
        request.title = text("InvalidFileErrorTitle");
        request.message = ChatText::localized("InvalidFileErrorMessage", {PLPeerFileName::shownName(name)});
        request.style = KCAlertRequest::Style::Warning;
        // One modal warning is shown for each refused file, before its rejection is sent.
        KCAlerts().ask(request);
        // The rejection comes after the rows are made. A kFileDownloadRejected notification is
        // then handled by fileDownloadCancelled, which rewrites the row as cancelled.
        mFiles.rejectDownloadFor(cookie);
    }
}

// --- progress ----------------------------------------------------------------------

void TransferController::fileDownloadPartReceived(const QVariantMap &userInfo)
{
    const QString cookie = userInfo.value(kFileCookie).toString();
    TransferProgressView *view = transferViewForFileCookie(cookie);
    // A row that has ended keeps its end.
    if (!view || view->isCompleted())
        return;
    const QVariantMap info = infoFor(cookie);
    const FileFacts f = factsOf(info);
    // The text is the localized word with bytes received over the total, both formatted by
    // sizeText.
    view->setTransferText(progressText("FileReceiving", sizeText(f.done), f.size));
    view->setProgress(f.percent);
    // Type 2 is set on every part received.
    view->setTranferButtonType(2);
}

void TransferController::fileUploadPartSent(const QVariantMap &userInfo)
{
    const QString cookie = userInfo.value(kFileCookie).toString();
    TransferProgressView *view = transferViewForFileCookie(cookie);
    if (!view || view->isCompleted())
        return;
    // The first part, seen while progress is still 0, starts the bar with a maximum of 100 and
    // switches the buttons once; later parts only update the text and the value.
    if (view->progress() == 0) {
        view->startProgressWithMax(100);
        view->setTranferButtonType(2);
    }
    const FileFacts f = factsOf(infoFor(cookie));
    view->setTransferText(progressText("FileSending", sizeText(f.done), f.size));
    view->setProgress(f.percent);
}

void TransferController::mailUploadStartReceived(const QVariantMap &userInfo)
{
    const QString cookie = userInfo.value(kFileCookie).toString();
    TransferProgressView *view = transferViewForFileCookie(cookie);
    if (!view || view->isCompleted())
        return;
    // Starts the bar as an upload's first part does, but with button type 0. Every start
    // notification also writes a chat line.
    if (view->progress() == 0) {
        view->startProgressWithMax(100);
        view->setTranferButtonType(0);
    }
    const FileFacts f = factsOf(infoFor(cookie));
    view->setTransferText(progressText("MailSending", sizeText(f.done), f.size));
    view->setProgress(f.percent);
    addFileInfoToChatWindow(ChatText::localized("MailTransferStartMessage", {f.name}), 0, f.sessionKey);
}

void TransferController::updateFileCookie(const QVariantMap &userInfo)
{
    // Stored for mailUploadPartSent; each later announcement moves the progress to that cookie's
    // row.
    mLastFileCookie = userInfo.value(kFileCookie).toString();
}

void TransferController::mailUploadPartSent(const QVariantMap &userInfo)
{
    // The connection names no file: the row is the last one announced.
    TransferProgressView *view = mLastFileCookie.isEmpty() ? nullptr : transferViewForFileCookie(mLastFileCookie);
    if (!view || view->isCompleted())
        return;
    view->setTransferText(progressText("FileSending",
                                       sizeText(userInfo.value(QLatin1String(nn::kKeyBytesWritten)).toLongLong()),
                                       sizeText(userInfo.value(QLatin1String(nn::kKeyTotalBytes)).toLongLong())));
    // The connection's percent is multiplied by 100, so 0.25 becomes 25, matching the percent the
    // other handlers pass.
    view->setProgress(userInfo.value(QLatin1String(nn::kKeyPercent)).toDouble() * 100.0);
}

// --- ends ----------------------------------------------------------------------------

void TransferController::fileDownloadEndReceived(const QVariantMap &userInfo)
{
    const QString cookie = userInfo.value(kFileCookie).toString();
    TransferProgressView *view = transferViewForFileCookie(cookie);
    if (!view)
        return;
    const FileFacts f = factsOf(infoFor(cookie));
    // Ends the row as the upload and mail upload ends do: button type 6, then endProgress(true).
    view->setTranferButtonType(6);
    view->endProgress(true);
    // The name is looked up through peerNameForRow from the cookie and the peer id.
    view->setIDText(ChatText::localized("FileSenderEndTime", {peerNameForRow(cookie, f.peer)}));
    view->setTransferText(stateText("FileCompleted", f.size));
    addFileInfoToChatWindow(ChatText::localized("FileTransferEndMessage", {f.name}), 1, f.sessionKey);
    // Runs after every update, so it sees the row in its final state.
    rowEnded(cookie);
}

void TransferController::fileUploadEndSent(const QVariantMap &userInfo)
{
    const QString cookie = userInfo.value(kFileCookie).toString();
    TransferProgressView *view = transferViewForFileCookie(cookie);
    if (!view)
        return;
    const FileFacts f = factsOf(infoFor(cookie));
    // Here the chat line is written before the row changes, the opposite order to downloads.
    addFileInfoToChatWindow(ChatText::localized("FileTransferEndMessage", {f.name}), 1, f.sessionKey);
    view->setTranferButtonType(6);
    view->endProgress(true);
    view->setIDText(ChatText::localized("FileReceiver", {peerNameForRow(cookie, f.peer)}));
    view->setTransferText(stateText("FileCompleted", f.size));
    rowEnded(cookie);
}

void TransferController::mailUploadEndReceived(const QVariantMap &userInfo)
{
    const QString cookie = userInfo.value(kFileCookie).toString();
    TransferProgressView *view = transferViewForFileCookie(cookie);
    if (!view)
        return;
    const FileFacts f = factsOf(infoFor(cookie));
    view->setTranferButtonType(6);
    // The bar is filled to 100 before it is ended.
    view->setProgress(100);
    view->endProgress(true);
    view->setTransferText(stateText("FileCompleted", f.size));
    addFileInfoToChatWindow(ChatText::localized("FileTransferEndMessage", {f.name}), 1, f.sessionKey);
    // Marks the manager's record for this cookie as done.
    mFiles.setFileInfoFlag(cookie, QStringLiteral("isDone"), true);
    rowEnded(cookie);
}

void TransferController::fileDownloadCancelled(const QVariantMap &userInfo)
{
    // Without a row, changeRow does nothing, but rowEnded still runs for the cookie.
    changeRow(userInfo, kDownloadCancelled);
    rowEnded(userInfo.value(kFileCookie).toString());
}

void TransferController::fileDownloadFailed(const QVariantMap &userInfo)
{
    // A failure first looks like a cancel; showReason then replaces the state text if the
    // notification gives a reason.
    changeRow(userInfo, kDownloadCancelled);
    showReason(userInfo);
    rowEnded(userInfo.value(kFileCookie).toString());
}

void TransferController::fileUploadCancelled(const QVariantMap &userInfo)
{
    changeRow(userInfo, kUploadCancelled);
    showReason(userInfo);
    rowEnded(userInfo.value(kFileCookie).toString());
}

// Must run after changeRow, whose state text it overwrites. An empty reason leaves the cancel
// text; any other reason becomes both the row's text and its tooltip.
void TransferController::showReason(const QVariantMap &userInfo)
{
    const QString reason = userInfo.value(QStringLiteral("reason")).toString();
    if (TransferProgressView *view = reason.isEmpty() ? nullptr
                                                      : transferViewForFileCookie(userInfo.value(kFileCookie).toString())) {
        view->setTransferText(reason);
        view->setToolTip(reason);
    }
}

void TransferController::failUploadFor(const QString &fileCookie)
{
    // The manager's "cancelled" notification then updates the row.
    if (transferViewForFileCookie(fileCookie))
        mFiles.cancelUploadFor(fileCookie);
}

void TransferController::mailUploadFailed(const QVariantMap &userInfo)
{
    changeRow(userInfo, kMailUploadFailed);
}

void TransferController::mailUploadCancelled(const QVariantMap &userInfo)
{
    changeRow(userInfo, kMailUploadCancelled);
}

void TransferController::mailDownloadCancelled(const QVariantMap &userInfo)
{
    changeRow(userInfo, kMailDownloadCancelled);
}

void TransferController::mailDownloadStartReceived(const QVariantMap &userInfo)
{
    const QString cookie = userInfo.value(kFileCookie).toString();
    TransferProgressView *view = transferViewForFileCookie(cookie);
    if (!view)
        return;
    // The flag is set before the row change, so later reads of the record see it.
    mFiles.setFileInfoFlag(cookie, QStringLiteral("isMail"), true);
    changeRow(view, cookie, kMailDownloadStarted);
}

void TransferController::renameFileNotification(const QVariantMap &userInfo)
{
    TransferProgressView *view = transferViewForFileCookie(userInfo.value(kFileCookie).toString());
    if (!view)
        return;
    // Shows the last part of the new path, through shownName, in place of the offered name.
    view->setFileText(
        ChatText::localized("FileName", {PLPeerFileName::shownName(
                                            QFileInfo(userInfo.value(QStringLiteral("filePath")).toString()).fileName())}));
    view->setTranferButtonType(3);
}

void TransferController::mailDownloadAlert(const QVariantMap &userInfo)
{
    // Type 2 is set only if a row exists; the warning is shown either way.
    if (TransferProgressView *view = transferViewForFileCookie(userInfo.value(kFileCookie).toString()))
        view->setTranferButtonType(2);
    KCAlertRequest request;
    request.key = QStringLiteral("SentFileMailErrorTitle");
    request.title = text("SentFileMailErrorTitle");
    request.message = text("SentFileMailErrorMsg");
    request.style = KCAlertRequest::Style::Warning;
    KCAlerts().ask(request);
}

void TransferController::mailUploadAlert(const QVariantMap &)
{
    KCAlertRequest request;
    request.key = QStringLiteral("VelaComLinkTitle");
    request.title = text("VelaComLinkTitle");
    request.message = text("VelaComLinkMsg");
    request.buttons = {text("OK"), text("Cancel")};
    request.cancelButton = 1;
    request.style = KCAlertRequest::Style::Warning;
    // Any answer but OK (index 0) ends here. OK fills in the login id, opens the preferences at
    // that pane, and shows the window.
    if (KCAlerts().ask(request).button != 0)
        return;
    shell::PrefsController &prefs = mShellWindows.prefsController();
    prefs.setUserID(PLMyInfoManager::sharedManager().loginID());
    prefs.showVelaComPane();
    prefs.showWindow();
}

} // namespace parley
