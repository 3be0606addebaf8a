#pragma once

// The file transfer window: two tabs, Send and Receive, each a list of
// transfer rows (TransferProgressView) in the order the transfers were
// offered, with remove-all (and on Receive accept-all) under the list. It
// owns no transfer state: each row names its file by cookie, and every
// update reads the transfer manager's record of that cookie.
//
// The manager forgets transfers long over; their rows stay the user's until
// removed, and show and open what the window last read of them. A tab keeps
// at most kEndedRowsKept rows of transfers that have ended (completed,
// cancelled, refused or failed): beyond that the row that ended longest ago
// leaves the tab as remove-all would take it, so a buddy who offers and
// cancels without end costs the window no more memory than that, and a
// transfer that has just ended stays to be opened, however old its offer.
//
// It adds rows when files are offered either way, rewrites a row on each
// progress, end, cancel, refusal and mail notification, turns the row
// buttons into calls on the transfer manager, and writes a line for each
// offer, completion, cancellation and mail step into the chat window of the
// room the offer was made in.
//
// Notifications posted on other threads are queued to the main thread,
// which never waits for a worker; the one wait is a worker's: an aborted
// upload's thread waits until the cancellation has run. A row that has
// ended ignores late progress.
//
// One instance for the application (main.cpp makes it); closing the window
// only hides it. It stays open through a lost line while it holds rows, and
// closes when a sign-out ends its transfers (reset). One class in two
// sources: TransferController.cpp (window, rows, buttons) and
// TransferController+Notifications.cpp (the handlers).

#include "TransferChatLines.h"
#include "TransferFilePort.h"
#include "TransferProgressView.h"
#include "TransferRowList.h"

#include "Shell/Windows/TransferController.h"

#include <QHash>
#include <QItemSelection>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <deque>

class QPushButton;
class QTabWidget;

namespace parley::shell {
class ShellWindows;
}

namespace parley {

class NotificationCenter;
struct Notification;
struct TransferRowChange;

class TransferController : public QWidget,
                           public shell::TransferController,
                           private TransferProgressViewDelegate
{
    Q_OBJECT
public:
    // The live window, or null.
    static TransferController *defaultController();

    // Reads and answers transfers through `files`, writes chat lines to
    // `lines` (none: no lines), hears `center`, finds the bridge page and
    // the preferences in `windows` (outliving the window). The first one
    // alive is the default; the chat installation installs it in the shell.
    TransferController(shell::ShellWindows &windows, TransferFilePort &files, TransferChatLines *lines,
                       NotificationCenter &center, QWidget *parent = nullptr);
    ~TransferController() override;

    void setChatLines(TransferChatLines *lines) { mLines = lines; }

    // shell::TransferController
    void showWindow() override;
    // Removes every row of both tabs (as remove-all without asking) and
    // closes the window.
    void reset() override;
    // This window with rows in it.
    bool isKeptOpen(const QWidget *window) const override;

    // Ended rows kept per tab; beyond it, those that ended longest ago leave.
    static constexpr int kEndedRowsKept = 500;

    struct Row
    {
        QPointer<TransferProgressView> view;
        QString fileCookie;
        // The transfer ended (done, cancelled, refused, failed): nothing
        // moves the row again but the user.
        bool ended = false;
        // Rows are numbered as they are made: a tab's rows in rising order.
        quint64 number = 0;
        // The peer's name as the offer showed it: the row's end names the
        // peer so when the buddy list is gone meanwhile (a lost line).
        QString peerName;
    };
    const QList<Row> &sendRows() const { return mTransferSendArray; }
    const QList<Row> &receiveRows() const { return mTransferReceiveArray; }
    // The first row of that cookie, Send before Receive.
    TransferProgressView *transferViewForFileCookie(const QString &fileCookie) const;
    // The window's parts, made the first time one is asked for.
    QTabWidget *tabView() { return ensureWindow(), mTabView; }
    TransferRowList *sendList() { return ensureWindow(), mTransferSendTableView; }
    TransferRowList *receiveList() { return ensureWindow(), mTransferReceiveTableView; }
    QPushButton *removeSendAllButton() { return ensureWindow(), mRemoveSendAllButton; }
    QPushButton *removeReceiveAllButton() { return ensureWindow(), mRemoveReceiveAllButton; }
    QPushButton *acceptReceiveAllButton() { return ensureWindow(), mAcceptReceiveAllButton; }
    void setVisible(bool visible) override;
    const QString &lastFileCookie() const { return mLastFileCookie; }

    // The buttons under the lists.
    void acceptTransferAll();
    void removeReceiveTransferAll();
    void removeSendTransferAll();
    void removeAllReceiveTransferList();
    void removeAllSendTransferList();

    // The row buttons (TransferProgressViewDelegate).
    void transferViewAccept(TransferProgressView *view, const QString &fileCookie) override;
    void transferViewReject(TransferProgressView *view, const QString &fileCookie) override;
    void transferViewOpen(TransferProgressView *view, const QString &fileCookie) override;
    void transferViewMail(TransferProgressView *view, const QString &fileCookie) override;

    // The peer's name as a row shows it when it is a buddy, else null.
    static QString nameForID(const QString &velaID);
    // The peer's name for the row of that cookie: as a buddy now, else as
    // its offer showed it.
    QString peerNameForRow(const QString &fileCookie, const QString &velaID) const;
    // The size label of a byte count ("1023Bytes", "1KB").
    static QString sizeText(qint64 bytes);
    // Whether a peer's file name is one we take: a plain name of one entry,
    // also once percent escapes are read.
    static bool isAcceptableFileName(const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape closes the window as its close button does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Most runs never show the window: its widgets are made when it is first
    // shown or gets a row, not at start-up.
    void ensureWindow();
    void observe(const char *name, void (TransferController::*handler)(const QVariantMap &));
    void observeAnyThread(const char *name, void (TransferController::*handler)(const QVariantMap &));
    Row makeRow(int direction, TransferRowList *list);
    void appendRow(const Row &row, bool download);
    // Refuses or cancels the transfers of these rows (receiving or sending)
    // that are not done, then takes the rows away.
    void removeRows(bool download, const QSet<QString> &cookies);
    // Takes the rows of these cookies away, with the manager's records of them.
    void forgetRows(bool download, const QSet<QString> &cookies);
    // The row of that cookie has ended; the rows that ended longest ago
    // beyond kEndedRowsKept leave its tab.
    void rowEnded(const QString &fileCookie);
    // Takes the ended row of that cookie away, with the manager's record of
    // it, at the same cost however many rows the tab holds.
    void forgetEndedRow(bool download, const QString &fileCookie);
    // The place of the row of that number in `rows`, or -1.
    static qsizetype placeOf(const QList<Row> &rows, quint64 number);
    void updateButtons();
    void selectionChanged(TransferRowList *list, const QItemSelection &selected, const QItemSelection &deselected);
    const Row *rowForCookie(const QString &fileCookie) const;
    QVariantMap infoFor(const QString &fileCookie);
    void addFileInfoToChatWindow(const QString &text, int kind, const QString &sessionKey);
    void addFormatToChatWindow(const char *formatKey, int kind, const QString &sessionKey, const QString &buddyID);
    void addFileNameToChatWindow(const QString &text, int kind, const QString &sessionKey);
    QIcon iconForFileName(const QString &fileName);

    // TransferController+Notifications.cpp
    void registerObservers();
    void changeRow(const QVariantMap &userInfo, const TransferRowChange &change);
    void changeRow(TransferProgressView *view, const QString &cookie, const TransferRowChange &change);
    void addOfferedRows(const QVariantList &cookies, const QString &sessionKey, bool download);
    void fileUploadRequestSent(const QVariantMap &userInfo);
    void fileDownloadRequestReceived(const QVariantMap &userInfo);
    void fileDownloadPartReceived(const QVariantMap &userInfo);
    void fileUploadPartSent(const QVariantMap &userInfo);
    void mailUploadStartReceived(const QVariantMap &userInfo);
    void updateFileCookie(const QVariantMap &userInfo);
    void mailUploadPartSent(const QVariantMap &userInfo);
    void fileDownloadEndReceived(const QVariantMap &userInfo);
    void fileUploadEndSent(const QVariantMap &userInfo);
    void mailUploadEndReceived(const QVariantMap &userInfo);
    void fileDownloadCancelled(const QVariantMap &userInfo);
    // Cancelled, with the reason ("reason") in the row when the manager gave one.
    void fileDownloadFailed(const QVariantMap &userInfo);
    // Cancelled or refused, with the reason in the row when the manager gave one.
    void fileUploadCancelled(const QVariantMap &userInfo);
    // The row of the notice's "fileCookie" shows its "reason", when it has one.
    void showReason(const QVariantMap &userInfo);
    void failUploadFor(const QString &fileCookie);
    void mailUploadFailed(const QVariantMap &userInfo);
    void mailUploadCancelled(const QVariantMap &userInfo);
    void mailDownloadCancelled(const QVariantMap &userInfo);
    void mailDownloadStartReceived(const QVariantMap &userInfo);
    void renameFileNotification(const QVariantMap &userInfo);
    void mailDownloadAlert(const QVariantMap &userInfo);
    void mailUploadAlert(const QVariantMap &userInfo);

    shell::ShellWindows &mShellWindows;
    TransferFilePort &mFiles;
    TransferChatLines *mLines = nullptr; // not owned
    NotificationCenter &mCenter;
    QList<quint64> mObservers;

    QTabWidget *mTabView = nullptr;
    TransferRowList *mTransferSendTableView = nullptr;
    TransferRowList *mTransferReceiveTableView = nullptr;
    QPushButton *mRemoveSendAllButton = nullptr;
    QPushButton *mRemoveReceiveAllButton = nullptr;
    QPushButton *mAcceptReceiveAllButton = nullptr;
    QList<Row> mTransferSendArray;
    QList<Row> mTransferReceiveArray;
    // Cookie to its row's number (the first row of the cookie).
    QHash<QString, quint64> mSendRowOfCookie;
    QHash<QString, quint64> mReceiveRowOfCookie;
    // Cookies that more than one row of the tab holds (Send, Receive).
    QSet<QString> mSendCookiesShared;
    QSet<QString> mReceiveCookiesShared;
    quint64 mRowsMade = 0;
    // What each row's transfer was when last read.
    QHash<QString, QVariantMap> mLastInfo;
    // The cookies of each tab's ended rows (Send, Receive), in the order they ended.
    std::deque<QString> mEndedSendRows;
    std::deque<QString> mEndedReceiveRows;
    // Rows are being removed: the cancellations they cause end rows that go anyway.
    bool mRemovingRows = false;
    QString mLastFileCookie;
    // The icon of each file type the rows have shown.
    QHash<QString, QIcon> mIcons;
};

} // namespace parley
