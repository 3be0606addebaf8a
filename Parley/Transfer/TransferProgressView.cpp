/*
 * Implements one transfer row. The row keeps its texts, progress, button set and phase in plain
 * fields, and builds its child controls only when it is first shown or a control getter asks. Each
 * setter writes its field and, once the controls exist, passes the value on. makeControls then
 * copies every stored value into the new controls, so setters may run before or after it in any
 * order. Each resize lays the controls out from TransferRowLayout::frames. endProgress, completed
 * and stopProgress move the row from running to finished, with an optional single-shot timer
 * between the bar and the date.
 */
#include "TransferProgressView.h"

#include "TransferButtonTable.h"
#include "TransferRowLayout.h"
#include "TransferTextLine.h"

#include "Chat/ChatText.h"
#include "KCDefaultFont.h"
#include "KCImageButton.h"
#include "Utils/KCUtilities.h"

#include <QDateTime>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <atomic>

namespace parley {

namespace {

// Held atomically, so setCompletionDelay may run on a thread other than the one that starts the
// timers. The value is read only when a completion timer starts, so a change affects later timers,
// not running ones.
std::atomic<int> gCompletionDelay{TransferProgressView::kCompletionDelayMs};
// Rows are made on the main thread only.
qint64 gControlsMade = 0;

// The selected image is the same name with "Sel" appended, so "OpenButton" gives "OpenButtonSel".
// The tip is a key passed through KCLocalizedString.
KCImageButton *makeButton(const char *image, const char *tip, QWidget *parent)
{
    auto *button = new KCImageButton(QLatin1String(image), QLatin1String(image) + QStringLiteral("Sel"), parent);
    button->setToolTipText(KCLocalizedString(QLatin1String(tip)));
    return button;
}

// A null button, such as the mail button in global mode, is skipped, so callers need not check for
// it.
void apply(KCImageButton *button, const TransferButtonState &state)
{
    if (!button)
        return;
    button->setVisible(state.visible);
    button->setEnabled(state.enabled);
}

} // namespace

void TransferProgressView::setCompletionDelay(int milliseconds) { gCompletionDelay = milliseconds; }

qint64 TransferProgressView::controlsMade() { return gControlsMade; }

TransferProgressView::TransferProgressView(bool globalMode, QWidget *parent)
    : QWidget(parent), mGlobalMode(globalMode)
{
    // Starts at the layout's default width and the shared row height, the same size that sizeHint
    // reports.
    resize(TransferRowLayout::kDefaultWidth, TransferRowLayout::rowHeight());
}

QSize TransferProgressView::sizeHint() const { return {TransferRowLayout::kDefaultWidth, TransferRowLayout::rowHeight()}; }

void TransferProgressView::setVisible(bool visible)
{
    // Made before the row shows, so that they show with it.
    if (visible)
        makeControls();
    QWidget::setVisible(visible);
}

// Lets the const getters in the header build the controls on demand; makeControls returns at once
// if they already exist.
void TransferProgressView::controls() const { const_cast<TransferProgressView *>(this)->makeControls(); }

void TransferProgressView::makeControls()
{
    // mIndicator marks that the controls exist: it is assigned first below, and every helper that
    // touches a control tests it.
    if (mIndicator)
        return;
    // Counts each row once, since the guard above returns on every later call.
    ++gControlsMade;
    mIndicator = new QProgressBar(this);
    mOpenButton = makeButton("OpenButton", "ToolTipOpen", this);
    mAcceptButton = makeButton("DownButton", "ToolTipAccept", this);
    mRejectButton = makeButton("StopButton", "ToolTipReject", this);
    mTextIDInfo = new TransferTextLine(this);
    mTextFileInfo = new TransferTextLine(this);
    mTextTransferInfo = new TransferTextLine(this);
    mTextDateInfo = new TransferTextLine(this);
    // The mail button exists only outside global mode.
    if (!mGlobalMode)
        mMailButton = makeButton("MailButton", "ToolTipMail", this);
    mIndicator->setTextVisible(false);
    // A long file name gives up its middle: its end says what the file is.
    mTextFileInfo->setElideMode(Qt::ElideMiddle);
    // Connects a button's click to a delegate method. The inner lambda reads mDelegate and
    // mFileCookie at click time, so a delegate or cookie set after the controls were made still
    // applies. The null test skips the mail button in global mode.
    const auto report = [this](KCImageButton *button, void (TransferProgressViewDelegate::*call)(TransferProgressView *, const QString &)) {
        if (button)
            connect(button, &QAbstractButton::clicked, this, [this, call] {
                if (mDelegate)
                    (mDelegate->*call)(this, mFileCookie);
            });
    };
    report(mAcceptButton, &TransferProgressViewDelegate::transferViewAccept);
    report(mRejectButton, &TransferProgressViewDelegate::transferViewReject);
    report(mOpenButton, &TransferProgressViewDelegate::transferViewOpen);
    report(mMailButton, &TransferProgressViewDelegate::transferViewMail);
    // Copies what the setters stored while the controls did not exist yet.
    mTextIDInfo->setText(mIDText);
    mTextFileInfo->setText(mFileText);
    mTextTransferInfo->setText(mTransferText);
    mTextDateInfo->setText(mDateText);
    mTextDateInfo->setVisible(mDateShown);
    applyIndicator();
    // Does nothing if no button type has applied yet, so every button stays visible as made.
    applyButtons();
    restyle();
    // Needed here because any resize before this point returned early in layoutControls.
    layoutControls();
}

void TransferProgressView::resizeEvent(QResizeEvent *) { layoutControls(); }

void TransferProgressView::layoutControls()
{
    if (!mIndicator)
        return;
    // Recomputed from the current width on every call.
    const TransferRowFrames f = TransferRowLayout::frames(width());
    mTextTransferInfo->setGeometry(f.transferText);
    mIndicator->setGeometry(f.indicator);
    mTextDateInfo->setGeometry(f.dateText);
    mTextFileInfo->setGeometry(f.fileText);
    mTextIDInfo->setGeometry(f.idText);
    mAcceptButton->setGeometry(f.accept);
    // The mail button is null in global mode, so its frame goes unused.
    if (mMailButton)
        mMailButton->setGeometry(f.mail);
    mRejectButton->setGeometry(f.reject);
    mOpenButton->setGeometry(f.open);
}

void TransferProgressView::setIconImage(const QIcon &icon)
{
    mIconImage = icon;
    update();
}

void TransferProgressView::setTranferButtonType(int type)
{
    // The type is recorded before the lookup, so an unknown type still becomes current and a
    // repeat of it returns here. mButtons keeps the last set that was found.
    if (type == mTransferButtonType)
        return;
    mTransferButtonType = type;
    const std::optional<TransferButtons> buttons = TransferButtons::forType(type);
    if (!buttons)
        return;
    mButtons = buttons;
    applyButtons();
}

void TransferProgressView::applyButtons()
{
    if (!mIndicator || !mButtons)
        return; // a new row's buttons all show
    apply(mAcceptButton, mButtons->accept);
    apply(mRejectButton, mButtons->reject);
    apply(mOpenButton, mButtons->open);
    apply(mMailButton, mButtons->mail);
}

void TransferProgressView::setIDText(const QString &text)
{
    mIDText = text;
    if (mTextIDInfo)
        mTextIDInfo->setText(text);
}

void TransferProgressView::setFileText(const QString &text)
{
    mFileText = text;
    if (mTextFileInfo)
        mTextFileInfo->setText(text);
}

void TransferProgressView::setTransferText(const QString &text)
{
    mTransferText = text;
    if (mTextTransferInfo)
        mTextTransferInfo->setText(text);
    // Only a visible row asks its parent to repaint; a hidden row skips it.
    if (parentWidget() && isVisible())
        parentWidget()->update();
}

QString TransferProgressView::idText() const { return mIDText; }
QString TransferProgressView::fileText() const { return mFileText; }
QString TransferProgressView::transferText() const { return mTransferText; }
QString TransferProgressView::dateText() const { return mDateText; }

void TransferProgressView::startProgressWithMax(double maximum)
{
    // Truncated toward zero: a maximum of 0.9 gives 0, which makes the bar indeterminate (see
    // isProgressIndeterminate).
    mIndicatorMaximum = int(maximum);
    applyIndicator();
}

void TransferProgressView::setProgress(double value)
{
    mProgress = value;
    applyIndicator();
}

void TransferProgressView::applyIndicator()
{
    if (!mIndicator)
        return;
    // In Qt a range of 0 to 0 shows a busy bar. The value is set only for a real range, so an
    // indeterminate bar keeps its busy look.
    mIndicator->setRange(0, mIndicatorMaximum);
    if (mIndicatorMaximum > 0)
        mIndicator->setValue(int(mProgress));
    mIndicator->setVisible(mIndicatorShown);
}

bool TransferProgressView::isProgressVisible() const { return mIndicatorShown; }

bool TransferProgressView::isProgressIndeterminate() const { return mIndicatorMaximum == 0; }

void TransferProgressView::endProgress(bool animate)
{
    if (!animate) {
        completed();
        return;
    }
    // The row counts as completed at once, and the bar turns indeterminate for the delay.
    mIsCompleted = true;
    mIndicatorMaximum = 0;
    applyIndicator();
    // One timer per row, made on first use; a second endProgress(true) restarts it rather than
    // adding another.
    if (!mCompletionTimer) {
        mCompletionTimer = new QTimer(this);
        mCompletionTimer->setSingleShot(true);
        connect(mCompletionTimer, &QTimer::timeout, this, &TransferProgressView::completed);
    }
    // Reads the delay at this point: 2000 ms unless setCompletionDelay changed it.
    mCompletionTimer->start(gCompletionDelay.load());
}

void TransferProgressView::completed()
{
    // Works with or without controls: the date is stored, and makeControls shows it later through
    // mDateShown.
    mDateShown = true;
    mIndicatorShown = false;
    // The date is the moment of completion, formatted by ChatText and localized with the
    // FileDateTime key.
    mDateText = ChatText::localized("FileDateTime", {ChatText::dateString(QDateTime::currentDateTime(), false)});
    if (mIndicator) {
        mIndicator->hide();
        mTextDateInfo->setText(mDateText);
        mTextDateInfo->show();
    }
    mIsCompleted = true;
    update();
}

void TransferProgressView::stopProgress()
{
    // Stops a pending completion, so the date never replaces the bar and mDateShown stays false.
    if (mCompletionTimer)
        mCompletionTimer->stop();
    mIndicatorShown = false;
    applyIndicator();
    mIsCompleted = true;
    update();
}

bool TransferProgressView::isDateShown() const { return mDateShown; }

void TransferProgressView::setSelectedView(bool selected)
{
    mIsSelected = selected;
    restyle();
}

void TransferProgressView::restyle()
{
    if (!mIndicator)
        return;
    // A selected row draws all its text white; otherwise names are black and details dark gray.
    const QColor text = mIsSelected ? QColor(Qt::white) : QColor(Qt::black);
    const QColor detail = mIsSelected ? QColor(Qt::white) : QColor(Qt::darkGray);
    mTextIDInfo->setStyle(TransferRowLayout::nameFont(), text);
    mTextFileInfo->setStyle(TransferRowLayout::nameFont(), text);
    mTextTransferInfo->setStyle(TransferRowLayout::detailFont(), detail);
    mTextDateInfo->setStyle(TransferRowLayout::detailFont(), detail);
}

void TransferProgressView::paintEvent(QPaintEvent *)
{
    // Only the icon is painted here; the texts, bar and buttons are child widgets.
    if (mIconImage.isNull())
        return;
    QPainter painter(this);
    const QSize size(32, 32);
    const QPixmap pixmap = mIconImage.pixmap(size);
    // Drawn at x 5 and centred vertically by the pixmap's height in device-independent pixels. On
    // a 2x screen a 64-pixel pixmap counts as 32, so in a row of height H its top is (H - 32) / 2.
    painter.drawPixmap(5, (height() - pixmap.height() / int(pixmap.devicePixelRatio())) / 2, pixmap);
}

} // namespace parley
