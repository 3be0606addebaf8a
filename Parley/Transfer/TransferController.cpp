#include "TransferController.h"
#include "KCCloseKey.h"

#include "TransferRowLayout.h"
#include "TransferRowList.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Chat/ChatText.h"
#include "FileTransfer/PLPeerFileName.h"
#include "Utils/PLPeerText.h"
#include "ImageRegistry.h"
#include "KCAlertPresenter.h"
#include "KCButton.h"
#include "KCWindowFront.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Utils/KCRevealInFileManager.h"
#include "Utils/KCUtilities.h"
#include "Shell/MainWindow/WindowMenuList.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/ShellWindows.h"

#include <QApplication>

#include <algorithm>
#include <utility>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QMimeDatabase>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace parley {

namespace {

TransferController *gDefault = nullptr;

} // namespace

TransferController *TransferController::defaultController() { return gDefault; }

TransferController::TransferController(shell::ShellWindows &windows, TransferFilePort &files, TransferChatLines *lines,
                                       NotificationCenter &center, QWidget *parent)
    : QWidget(parent, Qt::Window), mShellWindows(windows), mFiles(files), mLines(lines), mCenter(center)
{
    setWindowTitle(KCLocalizedString(QStringLiteral("FileTransferTitle")));
    setObjectName(QStringLiteral("Transfer"));
    setProperty(shell::kHasFixedMenuItem, true);
    KCAddCloseKey(this);
    resize(440, 380);
    registerObservers();
    if (!gDefault)
        gDefault = this;
}

TransferController::~TransferController()
{
    for (const quint64 token : std::as_const(mObservers))
        mCenter.removeObserver(token);
    if (gDefault == this)
        gDefault = nullptr;
}

void TransferController::setVisible(bool visible)
{
    if (visible)
        ensureWindow();
    QWidget::setVisible(visible);
}

void TransferController::ensureWindow()
{
    if (mTabView)
        return;
    mTabView = new QTabWidget(this);
    const auto page = [this](TransferRowList *&list, QList<QPushButton *> buttons) {
        auto *widget = new QWidget(mTabView);
        auto *column = new QVBoxLayout(widget);
        column->setContentsMargins(6, 6, 6, 6);
        list = new TransferRowList(widget);
        column->addWidget(list, 1);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        for (QPushButton *button : buttons) {
            button->setParent(widget);
            button->setEnabled(false);
            row->addWidget(button);
        }
        column->addLayout(row);
        // The selection, not the current row: a list that takes the focus
        // makes its first row current without selecting it, and Qt draws such
        // a row with a faint tint (or none), on which white text is unreadable.
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, list](const QItemSelection &selected, const QItemSelection &deselected) {
                    selectionChanged(list, selected, deselected);
                });
        return widget;
    };
    mRemoveSendAllButton = new KCButton(KCLocalizedString(QStringLiteral("FileRemoveAllTitle")));
    mAcceptReceiveAllButton = new KCButton(KCLocalizedString(QStringLiteral("FileRemoveAcceptAllTitle")));
    mRemoveReceiveAllButton = new KCButton(KCLocalizedString(QStringLiteral("FileRemoveAllTitle")));
    QWidget *send = page(mTransferSendTableView, {mRemoveSendAllButton});
    QWidget *receive = page(mTransferReceiveTableView, {mAcceptReceiveAllButton, mRemoveReceiveAllButton});
    send->setObjectName(QStringLiteral("Send"));
    receive->setObjectName(QStringLiteral("Receive"));
    mTabView->addTab(send, KCLocalizedString(QStringLiteral("FileSendTab")));
    mTabView->addTab(receive, KCLocalizedString(QStringLiteral("FileReceiveTab")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(mTabView);
    connect(mRemoveSendAllButton, &QPushButton::clicked, this, &TransferController::removeSendTransferAll);
    connect(mRemoveReceiveAllButton, &QPushButton::clicked, this, &TransferController::removeReceiveTransferAll);
    connect(mAcceptReceiveAllButton, &QPushButton::clicked, this, &TransferController::acceptTransferAll);
}

void TransferController::showWindow()
{
    // The window opens in the middle of the screen's free area the first time
    // and comes back whole inside it afterwards, wherever it was left.
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        QRect frame = frameGeometry();
        if (!testAttribute(Qt::WA_Moved))
            frame.moveCenter(area.center());
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
        if (frame.topLeft() != pos() || !testAttribute(Qt::WA_Moved))
            move(frame.topLeft());
    }
    KCShowWindowInFront(this);
    // A question up in front (Remove All's) keeps the keyboard: the window
    // comes forward behind it rather than over its own question.
    if (QWidget *question = QApplication::activeModalWidget()) {
        question->raise();
        question->activateWindow();
    } else {
        activateWindow();
    }
}

void TransferController::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the transfers and their rows go on.
    event->ignore();
    hide();
}

void TransferController::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TransferController::reset()
{
    removeAllSendTransferList();
    removeAllReceiveTransferList();
    // Kept open through a lost line, it has nothing left to show.
    hide();
}

bool TransferController::isKeptOpen(const QWidget *window) const
{
    return window == this && !(mTransferSendArray.isEmpty() && mTransferReceiveArray.isEmpty());
}

// --- rows ----------------------------------------------------------------------

TransferController::Row TransferController::makeRow(int direction, TransferRowList *list)
{
    Row row;
    row.view = new TransferProgressView(PLMyInfoManager::sharedManager().isGlobalMode());
    row.view->setTransferType(direction);
    row.number = ++mRowsMade;
    list->appendRow(row.view);
    return row;
}

void TransferController::appendRow(const Row &row, bool download)
{
    QList<Row> &rows = download ? mTransferReceiveArray : mTransferSendArray;
    // The first row of a cookie keeps it (a cookie is offered once).
    QHash<QString, quint64> &index = download ? mReceiveRowOfCookie : mSendRowOfCookie;
    if (!index.contains(row.fileCookie))
        index.insert(row.fileCookie, row.number);
    else
        (download ? mReceiveCookiesShared : mSendCookiesShared).insert(row.fileCookie);
    rows.append(row);
    if (!mLastInfo.contains(row.fileCookie))
        mLastInfo.insert(row.fileCookie, mFiles.fileInfoForCookie(row.fileCookie));
}

qsizetype TransferController::placeOf(const QList<Row> &rows, quint64 number)
{
    const auto at = std::lower_bound(rows.cbegin(), rows.cend(), number,
                                     [](const Row &row, quint64 n) { return row.number < n; });
    return at != rows.cend() && at->number == number ? at - rows.cbegin() : -1;
}

const TransferController::Row *TransferController::rowForCookie(const QString &fileCookie) const
{
    // Looked up for every notification of every transfer: by hash, Send first.
    const std::pair<const QHash<QString, quint64> *, const QList<Row> *> tabs[] = {
        {&mSendRowOfCookie, &mTransferSendArray}, {&mReceiveRowOfCookie, &mTransferReceiveArray}};
    for (const auto &[index, rows] : tabs) {
        const auto at = index->constFind(fileCookie);
        const qsizetype place = at != index->cend() ? placeOf(*rows, *at) : -1;
        if (place >= 0 && rows->at(place).view)
            return &rows->at(place);
    }
    return nullptr;
}

TransferProgressView *TransferController::transferViewForFileCookie(const QString &fileCookie) const
{
    const Row *row = rowForCookie(fileCookie);
    return row ? row->view.data() : nullptr;
}

QVariantMap TransferController::infoFor(const QString &fileCookie)
{
    const QVariantMap info = mFiles.fileInfoForCookie(fileCookie);
    const auto last = mLastInfo.find(fileCookie);
    if (last == mLastInfo.end())
        return info;
    if (info.isEmpty())
        return *last; // forgotten by the manager: the row keeps what it was
    *last = info;
    return info;
}

void TransferController::updateButtons()
{
    if (!mTabView)
        return; // no window yet: its buttons are set as it is made
    mRemoveSendAllButton->setEnabled(!mTransferSendArray.isEmpty());
    mRemoveReceiveAllButton->setEnabled(!mTransferReceiveArray.isEmpty());
    mAcceptReceiveAllButton->setEnabled(!mTransferReceiveArray.isEmpty());
}

void TransferController::selectionChanged(TransferRowList *list, const QItemSelection &selected,
                                          const QItemSelection &deselected)
{
    for (const QModelIndex &index : deselected.indexes())
        if (TransferProgressView *view = list->rowView(index.row()))
            view->setSelectedView(false);
    for (const QModelIndex &index : selected.indexes())
        if (TransferProgressView *view = list->rowView(index.row()))
            view->setSelectedView(true);
}

QString TransferController::nameForID(const QString &velaID)
{
    const PLBuddyPtr buddy = velaID.isEmpty() ? nullptr : PLBuddyManager::sharedManager().buddyForID(velaID);
    return buddy ? PLPeerText::shownName(buddy->name()) : QString();
}

QString TransferController::peerNameForRow(const QString &fileCookie, const QString &velaID) const
{
    const QString name = nameForID(velaID);
    if (!name.isEmpty())
        return name;
    const Row *row = rowForCookie(fileCookie);
    return row ? row->peerName : QString();
}

QString TransferController::sizeText(qint64 bytes) { return fileSizeStringWithBytes(bytes); }

bool TransferController::isAcceptableFileName(const QString &name)
{
    // "%2E%2e%2f" passes the name check and reads as "../" once unescaped.
    return PLPeerFileName::isAcceptable(name)
        && PLPeerFileName::isAcceptable(QUrl::fromPercentEncoding(name.toUtf8()));
}

QIcon TransferController::iconForFileName(const QString &fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // One icon per type, shared by its rows (an icon of the theme is an
    // engine of its own each time it is asked for); the types are the
    // database's, a bounded set.
    if (const auto known = mIcons.constFind(type.name()); known != mIcons.cend())
        return *known;
    QIcon fallback = ImageRegistry::contains(QStringLiteral("fileIcon"))
        ? QIcon(ImageRegistry::pixmap(QStringLiteral("fileIcon")))
        : QIcon();
    if (fallback.isNull())
        fallback = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    mIcons.insert(type.name(), icon);
    return icon;
}

// --- chat lines ------------------------------------------------------------------

void TransferController::addFormatToChatWindow(const char *formatKey, int kind, const QString &sessionKey,
                                               const QString &buddyID)
{
    if (mLines)
        mLines->addFileInfoMessage(sessionKey, QLatin1String(formatKey), kind, buddyID);
}

void TransferController::addFileInfoToChatWindow(const QString &text, int kind, const QString &sessionKey)
{
    if (mLines)
        mLines->addFileMessage(sessionKey, text, kind);
}

void TransferController::addFileNameToChatWindow(const QString &text, int kind, const QString &sessionKey)
{
    if (mLines)
        mLines->addFileInfo(sessionKey, text, kind);
}

// --- the buttons -------------------------------------------------------------------

void TransferController::acceptTransferAll()
{
    for (const Row &row : std::as_const(mTransferReceiveArray)) {
        const QVariantMap info = infoFor(row.fileCookie);
        if (!info.value(QStringLiteral("isDone")).toBool() && !info.value(QStringLiteral("isCancelled")).toBool()
            && info.value(QStringLiteral("ioIndex")).toLongLong() == 0)
            mFiles.acceptDownloadFor(row.fileCookie);
    }
}

namespace {

bool confirmRemoveAll(QWidget *parent)
{
    KCAlertRequest request;
    request.key = QStringLiteral("FileTransferRemoveMessage");
    request.title = KCLocalizedString(QStringLiteral("FileTransferTitle"));
    request.message = KCLocalizedString(QStringLiteral("FileTransferRemoveMessage"));
    request.buttons = {KCLocalizedString(QStringLiteral("OK")), KCLocalizedString(QStringLiteral("Cancel"))};
    request.cancelButton = 1;
    request.style = KCAlertRequest::Style::Critical;
    request.parent = parent->isVisible() ? parent : nullptr;
    return KCAlerts().ask(request).button == 0;
}

} // namespace

namespace {

QSet<QString> cookiesOf(const QList<TransferController::Row> &rows)
{
    QSet<QString> cookies;
    for (const TransferController::Row &row : rows)
        cookies.insert(row.fileCookie);
    return cookies;
}

} // namespace

// The rows present when the user is asked: offers that arrive while the
// question is up were not in what the user agreed to remove, and stay.
void TransferController::removeReceiveTransferAll()
{
    const QSet<QString> asked = cookiesOf(mTransferReceiveArray);
    if (confirmRemoveAll(this))
        removeRows(true, asked);
}

void TransferController::removeSendTransferAll()
{
    const QSet<QString> asked = cookiesOf(mTransferSendArray);
    if (confirmRemoveAll(this))
        removeRows(false, asked);
}

void TransferController::removeAllReceiveTransferList() { removeRows(true, cookiesOf(mTransferReceiveArray)); }

void TransferController::removeAllSendTransferList() { removeRows(false, cookiesOf(mTransferSendArray)); }

void TransferController::removeRows(bool download, const QSet<QString> &cookies)
{
    QList<Row> &rows = download ? mTransferReceiveArray : mTransferSendArray;
    // The manager's notifications arrive during these calls and still find
    // the rows: the cancel lines go out before the rows go.
    const bool wasRemoving = std::exchange(mRemovingRows, true);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString cookie = rows.at(i).fileCookie;
        const QVariantMap info = cookies.contains(cookie) ? infoFor(cookie) : QVariantMap();
        if (info.isEmpty() || info.value(QStringLiteral("isDone")).toBool())
            continue;
        if (!download) {
            mFiles.cancelUploadFor(cookie);
            continue;
        }
        const qint64 received = info.value(QStringLiteral("ioIndex")).toLongLong();
        if (!info.value(QStringLiteral("isCancelled")).toBool() && received == 0)
            mFiles.rejectDownloadFor(cookie);
        else if (received > 0)
            mFiles.cancelDownloadFor(cookie);
    }
    mRemovingRows = wasRemoving;
    forgetRows(download, cookies);
}

void TransferController::forgetRows(bool download, const QSet<QString> &cookies)
{
    QList<Row> &rows = download ? mTransferReceiveArray : mTransferSendArray;
    QList<Row> kept;
    QList<int> gone;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (cookies.contains(rows.at(i).fileCookie)) {
            mFiles.removeFileInfoForCookie(rows.at(i).fileCookie);
            mLastInfo.remove(rows.at(i).fileCookie);
            gone << int(i);
        } else {
            kept << rows.at(i);
        }
    }
    TransferRowList *list = download ? mTransferReceiveTableView : mTransferSendTableView;
    if (list)
        kept.isEmpty() ? list->clearRows() : list->removeRows(gone);
    rows.clear();
    (download ? mReceiveRowOfCookie : mSendRowOfCookie).clear();
    (download ? mReceiveCookiesShared : mSendCookiesShared).clear();
    for (const Row &row : std::as_const(kept))
        appendRow(row, download);
    std::deque<QString> &ended = download ? mEndedReceiveRows : mEndedSendRows;
    std::erase_if(ended, [&cookies](const QString &cookie) { return cookies.contains(cookie); });
    updateButtons();
}

void TransferController::rowEnded(const QString &fileCookie)
{
    for (const bool download : {false, true}) {
        const QHash<QString, quint64> &index = download ? mReceiveRowOfCookie : mSendRowOfCookie;
        const auto at = index.constFind(fileCookie);
        QList<Row> &rows = download ? mTransferReceiveArray : mTransferSendArray;
        const qsizetype place = at != index.cend() ? placeOf(rows, *at) : -1;
        if (place < 0)
            continue;
        Row &row = rows[place];
        if (row.ended)
            return;
        row.ended = true;
        std::deque<QString> &ended = download ? mEndedReceiveRows : mEndedSendRows;
        ended.push_back(fileCookie);
        // Remove-all takes them anyway, and walks the rows meanwhile.
        while (ended.size() > size_t(kEndedRowsKept) && !mRemovingRows) {
            const QString longestAgo = ended.front();
            ended.pop_front();
            forgetEndedRow(download, longestAgo);
        }
        return;
    }
}

void TransferController::forgetEndedRow(bool download, const QString &fileCookie)
{
    // Rows sharing a cookie all go, as remove-all takes them.
    if ((download ? mReceiveCookiesShared : mSendCookiesShared).contains(fileCookie)) {
        forgetRows(download, {fileCookie});
        return;
    }
    QHash<QString, quint64> &index = download ? mReceiveRowOfCookie : mSendRowOfCookie;
    QList<Row> &rows = download ? mTransferReceiveArray : mTransferSendArray;
    const auto at = index.find(fileCookie);
    const qsizetype place = at != index.end() ? placeOf(rows, *at) : -1;
    if (place < 0)
        return;
    index.erase(at);
    mFiles.removeFileInfoForCookie(fileCookie);
    mLastInfo.remove(fileCookie);
    // The oldest rows go first: from the front of the list, which costs nothing.
    rows.removeAt(place);
    if (TransferRowList *list = download ? mTransferReceiveTableView : mTransferSendTableView)
        list->removeRows({int(place)});
    updateButtons();
}

void TransferController::transferViewAccept(TransferProgressView *view, const QString &fileCookie)
{
    view->startProgressWithMax(100);
    view->setTranferButtonType(2);
    mFiles.acceptDownloadFor(fileCookie);
}

void TransferController::transferViewReject(TransferProgressView *, const QString &fileCookie)
{
    // The row changes when the manager's notification arrives.
    const QVariantMap info = infoFor(fileCookie);
    const qint64 done = info.value(QStringLiteral("ioIndex")).toLongLong();
    if (info.value(QStringLiteral("isDownload")).toBool())
        done <= 0 ? mFiles.rejectDownloadFor(fileCookie) : mFiles.cancelDownloadFor(fileCookie);
    else
        mFiles.cancelUploadFor(fileCookie);
}

void TransferController::transferViewOpen(TransferProgressView *, const QString &fileCookie)
{
    // The record's "isMail", as checkMailForCookie() answers it, also for a
    // transfer the manager has forgotten.
    const QVariantMap info = infoFor(fileCookie);
    if (info.value(QStringLiteral("isMail")).toBool()) {
        // The web mailbox, straight to the new mail, with the user's ticket.
        mShellWindows.bridgePage().showVelaMail(true);
        return;
    }
    KCRevealSelectedItemsInFinder({info.value(QStringLiteral("filePath")).toString()});
}

void TransferController::transferViewMail(TransferProgressView *view, const QString &fileCookie)
{
    if (PLMyInfoManager::sharedManager().velaID().isEmpty()) {
        // Heard by mailUploadAlert(), which offers the link pane.
        mCenter.post(QLatin1String(notifications::kMailUploadUnavailable), this);
        return;
    }
    if (const Row *row = rowForCookie(fileCookie)) {
        if (row->view->transferType() == 0)
            mFiles.receiveMailFor(fileCookie);
        else if (row->view->transferType() == 1)
            mFiles.sendMailFor(fileCookie);
    }
    view->setTranferButtonType(0);
}

} // namespace parley
