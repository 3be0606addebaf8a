/*
 * A memo compose window: receivers in a line edit, the text in an emoticon edit with a byte
 * counter, an optional pane of related memos, and send, rewrite, colour and fade controls. It
 * works through its MessageWindowManager, which supplies buddy names, the saved font colour and
 * the services that send a note, and which records the outbox copy after a send. Text over the
 * byte limit is cut a moment after the edit that overflowed, with one alert per cut. Sending can
 * be held, which disables Send. The window deletes itself on close and tells the manager of it
 * once, from closeEvent or else from the destructor.
 */
#include "MessageWindowController.h"
#include "KCCloseKey.h"

#include "MemoServices.h"
#include "MemoWindowFade.h"
#include "MessageWindowManager.h"
#include "Model/MemoReceivers.h"
#include "Model/MemoTextLimit.h"
#include "Model/MessageBoxMemo.h"
#include "Model/RelatedMemoHtml.h"
#include "RelatedMemoPane.h"

#include "BuddyList/BuddyInviteController.h"
#include "BuddyList/BuddyListDragAndDrop.h"
#include "Conversation/EmoticonController.h"
#include "ImageRegistry.h"
#include "KCAlertPresenter.h"
#include "Log.h"
#include "Note/PLNote.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "Utils/KCUtilities.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

namespace parley {

namespace {

using parley::localized::text;

// One colour panel for every compose window, connected to the last one that asked.
QPointer<QColorDialog> gColorPanel;

// True only for a drag carrying the buddy list's outline type; null mime data counts as no
// buddies.
bool hasBuddies(const QMimeData *data)
{
    return data && data->hasFormat(QLatin1String(BuddyListDragAndDrop::kDragAndDropOutlineType));
}

} // namespace

MessageWindowController::MessageWindowController(MessageWindowManager &manager, QWidget *parent)
    : QWidget(parent, Qt::Window), mManager(manager)
{
    // The window frees itself when closed, so later callbacks reach it only through a QPointer
    // guard, as the panels and alerts below do.
    setAttribute(Qt::WA_DeleteOnClose);
    KCAddCloseKey(this);
    setWindowTitle(text("SendMessageTitle"));
    setAcceptDrops(true);
    // Escape closes a window with nothing written in it; a draft is never
    // thrown away by one key.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        // Only an empty draft closes; with text in it the key does nothing.
        if (textForm().isEmpty())
            close();
    });

    mReceiverButton = new QPushButton(text("ReceiverButtonTitle"), this);
    mReceivers = new QLineEdit(this);
    mReceivers->setAccessibleName(text("ReceiverTitle"));
    auto *receiversRow = new QHBoxLayout;
    receiversRow->addWidget(mReceiverButton);
    receiversRow->addWidget(mReceivers, 1);

    mEmoticonButton = new QToolButton(this);
    mEmoticonButton->setIcon(ImageRegistry::pixmap(QStringLiteral("memo_emoticon")));
    mEmoticonButton->setToolTip(text("ToolTipEmoticon"));
    mEmoticonButton->setAccessibleName(text("ToolTipEmoticon"));
    mFontButton = new QToolButton(this);
    mFontButton->setIcon(ImageRegistry::pixmap(QStringLiteral("memo_fontcolor")));
    mFontButton->setToolTip(text("ToolTipFont"));
    mFontButton->setAccessibleName(text("ToolTipFont"));
    mFade = MemoWindowFade::newSlider(this);
    mUsedBytes = new QLabel(this);
    auto *toolRow = new QHBoxLayout;
    toolRow->addWidget(mEmoticonButton);
    toolRow->addWidget(mFontButton);
    toolRow->addWidget(mFade);
    toolRow->addStretch(1);
    toolRow->addWidget(mUsedBytes);

    mMessageText = new PrefsEmoticonTextEdit(this);
    mMessageText->setAccessibleName(text("SendMessageTitle"));
    mRefMessagesText = RelatedMemoPane::newPane(this);
    mRefSplitView = RelatedMemoPane::newSplit(this, mMessageText, mRefMessagesText);
    mRefSplitView->setChildrenCollapsible(true);

    mHeldNotice = new QLabel(text("MemoHeldAtLostLine"), this);
    mHeldNotice->setWordWrap(true);
    mHeldNotice->hide();

    mRefButton = new QPushButton(text("RefMemo"), this);
    mRewriteButton = new QPushButton(text("RewriteButtonTitle"), this);
    mSendButton = new QPushButton(text("SendButtonTitle"), this);
    mSendButton->setDefault(true);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(mRefButton);
    buttonRow->addStretch(1);
    buttonRow->addWidget(mRewriteButton);
    buttonRow->addWidget(mSendButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(receiversRow);
    layout->addLayout(toolRow);
    layout->addWidget(mRefSplitView, 1);
    layout->addWidget(mHeldNotice);
    layout->addLayout(buttonRow);

    connect(mReceiverButton, &QPushButton::clicked, this, &MessageWindowController::inviteAction);
    connect(mSendButton, &QPushButton::clicked, this, &MessageWindowController::sendAction);
    connect(mRewriteButton, &QPushButton::clicked, this, &MessageWindowController::rewriteAction);
    connect(mEmoticonButton, &QToolButton::clicked, this, &MessageWindowController::showEmoticonPaletteAction);
    connect(mFontButton, &QToolButton::clicked, this, &MessageWindowController::showColorPanelAction);
    connect(mRefButton, &QPushButton::clicked, this, &MessageWindowController::showRefMessagesAction);
    // The slider's value is read as hundredths: 80 becomes an alpha of 0.8.
    connect(mFade, &QSlider::valueChanged, this, [this](int value) { fadeAction(value / 100.0); });
    connect(mMessageText, &QTextEdit::textChanged, this, &MessageWindowController::textDidChange);

    // Both the existing text and the typing colour take the manager's saved colour, so the first
    // letters typed match it.
    mColor = mManager.fontColor();
    mMessageText->setTextColorOfAll(mColor);
    mMessageText->setTextColor(mColor);
    // These last calls use widgets built above and must stay after them; the related-memo pane
    // starts disabled until the server says it has memos.
    setTargetIDs({});
    updateUsedBytes();
    setEnableRefMessage(false);
    // At least 300 wide, wider if the rows need it, and 200 high.
    setMinimumSize(std::max(300, layout->minimumSize().width()), 200);
}

MessageWindowController::~MessageWindowController()
{
    // A window destroyed without a closeEvent still tells the manager; mClosed keeps the manager
    // from hearing it twice.
    if (!mClosed)
        mManager.sendMessageWindowClosed(this);
}

// --- receivers

void MessageWindowController::setTargetIDs(const QStringList &ids)
{
    mTargetIDs = ids;
    const MemoNames &names = mManager.names();
    mReceivers->setText(MemoReceivers::receiverBuddiesString(
        mTargetIDs, [&names](const QString &id) { return names.buddyNameForID(id); }));
    // Puts the cursor at the start so a long receiver list shows its first names.
    mReceivers->setCursorPosition(0);
}

void MessageWindowController::focusWhereTheUserWrites()
{
    // The first control in the window is the receivers button: with the
    // keyboard there, typing was lost and a blank opened the buddy picker.
    QWidget *field = tokenizeTargetIDs().isEmpty() ? static_cast<QWidget *>(mReceivers) : mMessageText;
    field->setFocus(Qt::OtherFocusReason);
}

QStringList MessageWindowController::tokenizeTargetIDs() const
{
    return MemoReceivers::tokenizeTargetIDs(mReceivers->text());
}

void MessageWindowController::inviteAction()
{
    // The panel answers later, when this window may already be closed and deleted.
    QPointer<MessageWindowController> self(this);
    BuddyInviteController::runBuddyInvitePanel(this, false, [self](const QStringList &ids) {
        // An empty pick leaves the field as it was.
        if (!self || ids.isEmpty())
            return;
        const MemoNames &names = self->mManager.names();
        // Only the field changes here; mTargetIDs follows at sendAction, which re-reads the field.
        self->mReceivers->setText(MemoReceivers::receiverBuddiesString(
            ids, [&names](const QString &id) { return names.buddyNameForID(id); }));
    });
}

void MessageWindowController::dragEnterEvent(QDragEnterEvent *event)
{
    if (hasBuddies(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MessageWindowController::dragMoveEvent(QDragMoveEvent *event)
{
    if (hasBuddies(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MessageWindowController::dropEvent(QDropEvent *event)
{
    if (!hasBuddies(event->mimeData()))
        return event->ignore();
    // A payload that does not parse is refused as a whole.
    const auto dragged = BuddyListDragAndDrop::parsePayload(
        event->mimeData()->data(QLatin1String(BuddyListDragAndDrop::kDragAndDropOutlineType)));
    if (!dragged)
        return event->ignore();
    QStringList ids;
    for (const auto &buddy : *dragged)
        ids.append(buddy.velaID);
    // Dropped IDs are merged into those already typed; an empty result leaves the field alone,
    // though the drop is still accepted.
    const QStringList merged = MemoReceivers::mergeDropped(tokenizeTargetIDs(), MemoReceivers::dragIDList(ids));
    if (!merged.isEmpty())
        setTargetIDs(merged);
    event->acceptProposedAction();
}

// --- text, counter and limit

QString MessageWindowController::textForm() const { return mMessageText->emoticonString(); }

void MessageWindowController::updateUsedBytes()
{
    const QString form = textForm();
    mUsedBytes->setText(MemoTextLimit::counterText(form));
    // Send needs text and no hold; Rewrite needs only text.
    mSendButton->setEnabled(!form.isEmpty() && !mSendingHeld);
    mRewriteButton->setEnabled(!form.isEmpty());
}

void MessageWindowController::textDidChange()
{
    const QString form = textForm();
    // Under the limit only the counter and buttons change; over it the text is cut later.
    if (!MemoTextLimit::isOverflow(form))
        return updateUsedBytes();
    overflow(form);
}

void MessageWindowController::overflow(const QString &form)
{
    // Cut a moment later, outside the edit that overflowed.
    const bool pending = !mMaxString.isNull();
    mMaxString = MemoTextLimit::cutToLimit(form);
    // The counter stays as it was until the cut; the buttons follow the uncut text now.
    mSendButton->setEnabled(!form.isEmpty() && !mSendingHeld);
    mRewriteButton->setEnabled(!form.isEmpty());
    if (pending)
        return;
    QTimer::singleShot(100, this, &MessageWindowController::maxStringChange);
    KCAlertRequest request;
    request.key = QStringLiteral("OverflowMessageAlert");
    request.title = text("SendMessageTitle");
    request.message = text("OverflowMessageAlert").arg(MemoTextLimit::kMaxBytes);
    request.buttons = {text("OK")};
    request.style = KCAlertRequest::Style::Critical;
    request.parent = this;
    KCAlerts().show(request);
}

void MessageWindowController::maxStringChange()
{
    const QString cut = mMaxString;
    // Cleared before the text is put back, so a later overflow schedules a fresh cut.
    mMaxString.clear();
    putText(cut);
    updateUsedBytes();
}

void MessageWindowController::putText(const QString &message)
{
    // Signals are off while the text is replaced, so textDidChange does not run on the window's
    // own change.
    const QSignalBlocker quiet(mMessageText);
    mMessageText->setEmoticonString(message, mColor);
}

void MessageWindowController::setInitializeMessage(const QString &message)
{
    // A starting text over the limit goes through the same delayed cut and alert as typing, and
    // the cursor is left where the cut puts it.
    if (MemoTextLimit::isOverflow(message)) {
        overflow(message);
        return;
    }
    putText(message);
    QTextCursor start = mMessageText->textCursor();
    // A filled-in text is shown from its start, with the cursor there.
    start.setPosition(0);
    mMessageText->setTextCursor(start);
    updateUsedBytes();
}

void MessageWindowController::showEmoticonPaletteAction()
{
    // The palette opens 3 pixels below the emoticon button.
    const QPoint at = mEmoticonButton->mapToGlobal(QPoint(0, mEmoticonButton->height() + 3));
    EmoticonController::defaultController()->showEmoticonPalette(at, this);
}

void MessageWindowController::emoticonPaletteViewDidSelectEmoticon(KCEmoticonPaletteView *, const QString &token)
{
    mMessageText->insertEmoticon(token);
    // Runs the limit check and counter for the inserted token.
    textDidChange();
}

void MessageWindowController::rewriteAction()
{
    // Nothing to throw away: no question is asked.
    if (textForm().isEmpty())
        return;
    KCAlertRequest request;
    request.key = QStringLiteral("RemoveMessageAlert");
    request.title = text("SendMessageTitle");
    request.message = text("RemoveMessageAlert");
    request.buttons = {text("OK"), text("Cancel")};
    request.cancelButton = 1;
    request.parent = this;
    QPointer<MessageWindowController> self(this);
    KCAlerts().show(request, [self](const KCAlertAnswer &answer) {
        // Only OK (button 0) clears the text, and only if the window still exists.
        if (!self || answer.button != 0)
            return;
        self->putText(QString());
        self->updateUsedBytes();
    });
}

// --- colour

void MessageWindowController::showColorPanelAction()
{
    // One panel serves every window; it deletes itself on close, the QPointer then reads null, and
    // the next request builds a new one.
    if (!gColorPanel) {
        gColorPanel = new QColorDialog;
        gColorPanel->setAttribute(Qt::WA_DeleteOnClose);
        gColorPanel->setOption(QColorDialog::NoButtons);
    }
    // The previous window's connection is dropped, so colour changes reach only the window that
    // asked last.
    gColorPanel->disconnect(SIGNAL(currentColorChanged(QColor)));
    gColorPanel->setCurrentColor(mColor);
    QPointer<MessageWindowController> self(this);
    connect(gColorPanel, &QColorDialog::currentColorChanged, this, [self](const QColor &color) {
        if (self)
            self->fontColorChanged(color);
    });
    gColorPanel->show();
    gColorPanel->raise();
}

void MessageWindowController::fontColorChanged(const QColor &color)
{
    // An invalid colour changes nothing.
    if (!color.isValid())
        return;
    mColor = color;
    // Colouring is not a text change, so signals stay off for it.
    const QSignalBlocker quiet(mMessageText);
    mMessageText->setTextColorOfAll(color);
    mMessageText->setTextColor(color);
    // Stored in the manager, so the next compose window opens in this colour.
    mManager.setFontColor(color);
}

QString MessageWindowController::fontStringForColorWell() const
{
    // Each channel, 0 to 1, is scaled to 0 to 255 and truncated: 1.0 gives 255 ("ff"), 0.5 gives
    // 127 ("7f").
    const auto component = [](float f) { return int(f * 255); };
    return QStringLiteral("#%1%2%3")
        .arg(component(mColor.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(mColor.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(mColor.blueF()), 2, 16, QLatin1Char('0'));
}

void MessageWindowController::fadeAction(double alpha) { MemoWindowFade::apply(this, alpha); }

// --- send

void MessageWindowController::alert(const char *key, const char *titleKey, const QString &message)
{
    KCAlertRequest request;
    request.key = QLatin1String(key);
    request.title = text(titleKey);
    // A null message means the alert shows the key's own localized text.
    request.message = message.isNull() ? text(key) : message;
    request.buttons = {text("OK")};
    request.style = KCAlertRequest::Style::Critical;
    request.parent = this;
    KCAlerts().show(request);
}

void MessageWindowController::setSendingHeld(bool held, HeldBy by)
{
    mSendingHeld = held;
    // The notice's wording follows the cause; with held false it is set but hidden.
    mHeldNotice->setText(text(by == HeldBy::Sleep ? "MemoHeldAtSleep" : "MemoHeldAtLostLine"));
    mHeldNotice->setVisible(held);
    updateUsedBytes();
}

void MessageWindowController::holdUntilSignedIn(const QString &account)
{
    // The notice text from setSendingHeld is then replaced by one naming the account.
    setSendingHeld(true);
    mHeldNotice->setText(text("MemoHeldUntilSignedIn").arg(account));
}

bool MessageWindowController::holdsText() const
{
    // True for anything written in either field; blanks alone in the receivers do not count.
    return !mReceivers->text().trimmed().isEmpty() || !textForm().isEmpty();
}

void MessageWindowController::sendAction()
{
    // A held window ignores Send even if the button were pressed.
    if (mSendingHeld)
        return;
    const QStringList targets = tokenizeTargetIDs();
    const QString me = mManager.names().myLoginID();
    // Sending to oneself is refused, but only when the login ID is known.
    if (!me.isEmpty() && targets.contains(me))
        return alert("SendToMeErrorMsg", "SendMessage");
    // The field may hold nothing that reads as an ID: nothing to send to.
    if (targets.isEmpty())
        return alert("NoReceiverMsg", "SendMessageTitle");
    // The field is rewritten from the IDs it parsed to, so what is sent is what is shown.
    setTargetIDs(targets);
    const QString message = textForm();
    PLNote note;
    note.setTargetIDs(targets);
    note.setMessage(message);
    // Every memo goes out in the localized default face at size 9 with no style; only its colour
    // comes from this window.
    note.setFontName(text("DefaultMessageFontName"));
    note.setFontSize(9);
    note.setFontStyle(QLatin1String(""));
    note.setFontColor(fontStringForColorWell());
    note.setSessionID(QDateTime::currentDateTime().toString(Qt::TextDate));
    note.setConfirm(false);
    note.setRefUUID(mRefUUID);
    note.setCookie(cookie());
    note.setEvent(mEvent);
    // On failure the alert shows and the window stays open with its text.
    if (!mManager.services().sendNote(note))
        return alert("FailSendMessageAlert", "SendMessageTitle");
    const MemoNames &names = mManager.names();
    QList<MessageBoxMemo::Party> receivers;
    for (const QString &id : targets)
        receivers.append({id, names.nameForID(id)});
    // The outbox copy is recorded only after the note went out.
    mManager.memoSent(MessageBoxMemo::outboxRecord(note.mNoteHeader().mUUID(), note.mNoteHeader().mTitle(),
                                                   {names.myLoginID(), names.myName()}, receivers,
                                                   QDateTime::currentDateTime(), message));
    // Closing goes through closeEvent, which tells the manager.
    close();
}

// --- related memos

void MessageWindowController::setCookie(const QString &cookie) { mThread.setCookie(cookie); }

void MessageWindowController::setServerHasRelMemos(bool flag)
{
    // The thread learns whether the server has related memos, and the pane's controls follow.
    mThread.setServerHasMemos(flag);
    setEnableRefMessage(flag);
}

void MessageWindowController::setEnableRefMessage(bool flag)
{
    // Handle 1 is the splitter bar between the message and the related-memo pane.
    mRefSplitView->handle(1)->setEnabled(flag);
    // mIsViewRefMsgs is true while the pane is hidden (hideRefMessage sets it), so disabling hides
    // a shown pane only.
    if (!flag && !mIsViewRefMsgs)
        hideRefMessage();
    mRefMessagesText->setVisible(flag);
    mRefButton->setEnabled(flag);
}

void MessageWindowController::showRefMessagesAction()
{
    // Without a cookie there is no thread to ask for; the call is logged and dropped.
    if (cookie().isNull()) {
        plLogNil(__FILE__, __LINE__);
        return;
    }
    // Toggles the pane: a hidden one is shown and a shown one hidden.
    if (mIsViewRefMsgs)
        showRefMessage();
    else
        hideRefMessage();
    // Then the thread's first-use step is carried out by RelatedMemoPane::follow against the
    // services and the pane.
    follow(mThread.firstUse());
}

// A server reply is handed to the thread, and the step it gives is followed the same way.
void MessageWindowController::setRelMemos(const QString &reply) { follow(mThread.takeReply(reply)); }

void MessageWindowController::follow(const RelatedMemoThread::Step &step)
{
    RelatedMemoPane::follow(step, mThread, mManager.services(), mRefMessagesText, mManager.names());
}

void MessageWindowController::showRefMessage()
{
    mIsViewRefMsgs = false;
    RelatedMemoPane::show(this, mRefSplitView);
}

void MessageWindowController::hideRefMessage()
{
    mIsViewRefMsgs = true;
    RelatedMemoPane::hide(this, mRefSplitView);
}

void MessageWindowController::closeEvent(QCloseEvent *event)
{
    // The window closes at its size without the pane, as it will open next time.
    if (!mIsViewRefMsgs)
        hideRefMessage();
    // Set before telling the manager, so the destructor does not tell it again.
    mClosed = true;
    mManager.sendMessageWindowClosed(this);
    event->accept();
}

} // namespace parley
