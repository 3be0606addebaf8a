/*
 * A read window for one received memo: setInfo fills the header, the text and the related-memo
 * state from the memo's dictionary, and reply, reply to all and forward open a compose window
 * through the manager with that dictionary, then close this one. The related button toggles the
 * pane and drives a RelatedMemoThread whose steps RelatedMemoPane carries out; the server's
 * replies come back through setRelMemos. The window deletes itself on close and reports to the
 * manager once, from closeEvent or, without one, from the destructor.
 */
#include "ReceiveMessageWindowController.h"
#include "KCCloseKey.h"

#include "MemoServices.h"
#include "MemoTitle.h"
#include "MemoWindowFade.h"
#include "MessageWindowManager.h"
#include "Model/ReceivedMemo.h"
#include "RelatedMemoPane.h"

#include "BuddyList/BuddyString.h"
#include "Conversation/KCWebView.h"
#include "KCDefaultFont.h"
#include "Log.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolButton>

namespace parley {

namespace {

using parley::localized::text;

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Names and dates sent by the peer are shown as plain text, never interpreted as rich text.
    label->setTextFormat(Qt::PlainText); // peer text
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ReceiveMessageWindowController::ReceiveMessageWindowController(MessageWindowManager &manager, QWidget *parent)
    : QWidget(parent, Qt::Window), mManager(manager)
{
    setAttribute(Qt::WA_DeleteOnClose);
    KCAddCloseKey(this);

    mEmoticonButton = new QToolButton(this);
    mEmoticonButton->setAutoRaise(true);
    // A status-0 icon stays until setInfo finds the sender among the buddies.
    mEmoticonButton->setIcon(BuddyString::buddyStatusImageWithStatus(0));
    mEmoticonButton->setFocusPolicy(Qt::NoFocus);
    mSenderTitle = new QLabel(text("SenderTitle"), this);
    mReceiverTitle = new QLabel(text("ReceiverTitle"), this);
    mSenderText = plainLabel(this);
    mReceiverText = plainLabel(this);
    // With a minimum width of 1 and an ignored horizontal policy, a long receiver list cannot
    // widen the window; applyReceiverToolTip elides it instead.
    mReceiverText->setMinimumWidth(1);
    mReceiverText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *heading = new QGridLayout;
    heading->addWidget(mEmoticonButton, 0, 0, 2, 1, Qt::AlignTop);
    heading->addWidget(mSenderTitle, 0, 1);
    heading->addWidget(mSenderText, 0, 2);
    heading->addWidget(mReceiverTitle, 1, 1);
    heading->addWidget(mReceiverText, 1, 2);
    heading->setColumnStretch(2, 1);

    mMessageText = new KCWebView(this);
    // This window answers the view's link and bridge-page requests through requestWebUrlOpen and
    // bridgePageUrl.
    mMessageText->setDataSource(this);
    mMessageText->setAccessibleName(text("ReceiveMessageTitle").arg(QString()));
    mRefMessagesText = RelatedMemoPane::newPane(this);
    mRefSplitView = RelatedMemoPane::newSplit(this, mMessageText, mRefMessagesText);

    mShowMessageOptionButton = new QCheckBox(text("MessageShowOptionTitle"), this);
    // Checked when the preference is 0; showMessageOptionAction writes 0 when checked and 1 when
    // not, then reloads preferences.
    mShowMessageOptionButton->setChecked(PrefsManager::noti_showMemoType() == 0);
    mPrefButton = new QPushButton(text("PreferencesTitle"), this);
    mPrefButton->setFlat(true);
    mPrefButton->setCursor(Qt::PointingHandCursor);
    mFade = MemoWindowFade::newSlider(this);
    auto *optionRow = new QHBoxLayout;
    optionRow->addWidget(mShowMessageOptionButton);
    optionRow->addWidget(mPrefButton);
    optionRow->addStretch(1);
    optionRow->addWidget(mFade);

    mRefButton = new QPushButton(text("RefMemo"), this);
    mReplyButton = new QPushButton(text("ReplyButtonTitle"), this);
    mReplyToAllButton = new QPushButton(text("AllReplyButtonTitle"), this);
    mForwardingButton = new QPushButton(text("ForwardButtonTitle"), this);
    mCloseButton = new QPushButton(text("CloseButtonTitle"), this);
    mReplyButton->setDefault(true);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(mRefButton);
    buttonRow->addStretch(1);
    for (QPushButton *button : {mReplyButton, mReplyToAllButton, mForwardingButton, mCloseButton})
        buttonRow->addWidget(button);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addWidget(mRefSplitView, 1);
    layout->addLayout(optionRow);
    layout->addLayout(buttonRow);

    connect(mReplyButton, &QPushButton::clicked, this, &ReceiveMessageWindowController::replyAction);
    connect(mReplyToAllButton, &QPushButton::clicked, this, &ReceiveMessageWindowController::replyToAllAction);
    connect(mForwardingButton, &QPushButton::clicked, this, &ReceiveMessageWindowController::forwardingAction);
    connect(mCloseButton, &QPushButton::clicked, this, &ReceiveMessageWindowController::closeAction);
    connect(mRefButton, &QPushButton::clicked, this, &ReceiveMessageWindowController::showRefMessagesAction);
    connect(mShowMessageOptionButton, &QCheckBox::clicked, this,
            &ReceiveMessageWindowController::showMessageOptionAction);
    connect(mPrefButton, &QPushButton::clicked, this, &ReceiveMessageWindowController::setMemoAlertAction);
    // The slider's value over 100 is the opacity: 80 gives 0.8.
    connect(mFade, &QSlider::valueChanged, this, [this](int value) { fadeAction(value / 100.0); });

    // Never narrower than the buttons need (English words are longer).
    const bool korean = KCCurrentLanguage() == QLatin1String("ko");
    // Example: an English layout needing 400 gets 450 wide, and one needing 520 gets 520.
    setMinimumSize(std::max(korean ? 300 : 450, layout->minimumSize().width()), 200);
    // The pane stays off until setInfo reads the memo's related mark.
    setEnableRefMessage(false);
}

ReceiveMessageWindowController::~ReceiveMessageWindowController()
{
    // A window destroyed without a close event still leaves the manager's list; after closeEvent,
    // mClosed keeps it from reporting twice.
    if (!mClosed)
        mManager.recvMessageWindowClosed(this);
}

QString ReceiveMessageWindowController::cookie() const
{
    return ReceivedMemo(mInfoDict, mManager.names()).cookie();
}

void ReceiveMessageWindowController::setInfo(const QVariantMap &info)
{
    mInfoDict = info;
    const ReceivedMemo memo(mInfoDict, mManager.names());
    setWindowTitle(text("ReceiveMessageTitle").arg(memo.fromName()));
    const QString date = memo.sentDate();
    // Without a date only the name shows; with one, it reads "name (date)".
    mSenderText->setText(date.isNull() ? memo.fromName() : QStringLiteral("%1 (%2)").arg(memo.fromName(), date));
    if (const PLBuddyPtr buddy = mManager.names().buddyForID(memo.fromID()))
        mEmoticonButton->setIcon(BuddyString::buddyStatusImageWithBuddy(buddy));
    mReceiverFullText = memo.receiversText();
    // Elides at the label's current width; resizeEvent does it again on every resize.
    applyReceiverToolTip();
    mMessageText->appendChatMessage(memo.receiveMessage(), QStringLiteral("AppleGothic"), 11,
                                    QString::number(0x444444), QString(), false);
    // Stores this memo as the thread's first entry, so the compose window an answer opens receives
    // it with the rest of the dictionary.
    mInfoDict.insert(QStringLiteral("cmsg"), memo.asRelatedEntry().toList());
    mThread.setCookie(memo.cookie());
    mThread.setServerHasMemos(memo.serverHasRelatedMemos());
    // Only "N" turns the pane off; a missing mark leaves it on, but the thread then asks the
    // server nothing.
    setEnableRefMessage(memo.relatedPaneEnabled());
}

bool ReceiveMessageWindowController::isReceiverTextTruncated() const
{
    return mReceiverText->fontMetrics().horizontalAdvance(mReceiverFullText) > mReceiverText->width();
}

void ReceiveMessageWindowController::applyReceiverToolTip()
{
    mReceiverText->setText(
        mReceiverText->fontMetrics().elidedText(mReceiverFullText, Qt::ElideRight, std::max(mReceiverText->width(), 1)));
    // The tooltip carries the full list only when the label was cut.
    mReceiverText->setToolTip(isReceiverTextTruncated() ? mReceiverFullText : QString());
}

void ReceiveMessageWindowController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyReceiverToolTip();
}

// --- answers

void ReceiveMessageWindowController::answer(const char *event, const QStringList &targets, const QString &message)
{
    // The event code ("RE", "AL" or "FW") travels in the dictionary beside "cmsg"; the compose
    // window is made before close(), which with WA_DeleteOnClose also deletes this window.
    mInfoDict.insert(QStringLiteral("ref-event"), QLatin1String(event));
    mManager.createMessageWindow(targets, message, mInfoDict, true);
    close();
}

void ReceiveMessageWindowController::replyAction()
{
    const ReceivedMemo memo(mInfoDict, mManager.names());
    answer("RE", memo.replyTargets(), QString());
}

void ReceiveMessageWindowController::replyToAllAction()
{
    const ReceivedMemo memo(mInfoDict, mManager.names());
    answer("AL", memo.replyAllTargets(mManager.names().myLoginID()), QString());
}

void ReceiveMessageWindowController::forwardingAction()
{
    const ReceivedMemo memo(mInfoDict, mManager.names());
    // Forward names no one and puts the quoted original, titled from its text, into the new memo.
    answer("FW", {}, memo.originalMessageString(MemoTitle::titleFromMessage(memo.receiveMessage())));
}

// --- related memos

void ReceiveMessageWindowController::setEnableRefMessage(bool flag)
{
    // Handle 1 is the divider; disabling it stops the pane from being dragged open.
    mRefSplitView->handle(1)->setEnabled(flag);
    // Disabling also hides a shown pane and sets mIsViewRefMsgs, the state in which the pane is
    // hidden.
    if (!flag && !mIsViewRefMsgs) {
        mIsViewRefMsgs = true;
        RelatedMemoPane::hide(this, mRefSplitView);
    }
    mRefMessagesText->setVisible(flag);
    mRefButton->setEnabled(flag);
}

void ReceiveMessageWindowController::showRefMessagesAction()
{
    mIsViewRefMsgs = !mIsViewRefMsgs;
    if (mIsViewRefMsgs)
        RelatedMemoPane::hide(this, mRefSplitView);
    else
        RelatedMemoPane::show(this, mRefSplitView);
    // Runs on every click, but the thread acts only on the first, or again after a request whose
    // line was lost.
    follow(mThread.firstUse());
}

// Stray or late replies give an empty step, so nothing is asked or shown.
void ReceiveMessageWindowController::setRelMemos(const QString &reply) { follow(mThread.takeReply(reply)); }

void ReceiveMessageWindowController::follow(const RelatedMemoThread::Step &step)
{
    RelatedMemoPane::follow(step, mThread, mManager.services(), mRefMessagesText, mManager.names());
}

// --- options

void ReceiveMessageWindowController::showMessageOptionAction()
{
    PrefsManager::setNoti_IsShowMemoType(mShowMessageOptionButton->isChecked() ? 0 : 1);
    mManager.services().reloadPreferences();
}

void ReceiveMessageWindowController::setMemoAlertAction() { mManager.services().openNotificationPreferences(); }

void ReceiveMessageWindowController::fadeAction(double alpha) { MemoWindowFade::apply(this, alpha); }

void ReceiveMessageWindowController::requestWebUrlOpen(KCWebView *, const QUrl &url)
{
    // Links in the memo open through the services, not in the view.
    mManager.services().openUrl(url.toString());
}

QString ReceiveMessageWindowController::bridgePageUrl(KCWebView *) { return mManager.services().bridgePageUrl(); }

void ReceiveMessageWindowController::closeEvent(QCloseEvent *event)
{
    // The pane is hidden before the manager is told, so the window it is handed no longer shows
    // the pane.
    if (!mIsViewRefMsgs) {
        mIsViewRefMsgs = true;
        RelatedMemoPane::hide(this, mRefSplitView);
    }
    // Set first, so the destructor, which runs when WA_DeleteOnClose deletes the window, does not
    // report again.
    mClosed = true;
    mManager.recvMessageWindowClosed(this);
    event->accept();
}

} // namespace parley
