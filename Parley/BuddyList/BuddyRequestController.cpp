/*
 * Builds the dialog that answers one incoming buddy request, and the controller that holds one
 * such dialog at a time. The window shows the asker's ID and message, a group pop-up filled from
 * the shared buddy manager, and four buttons. Accept and Reject hand the answer to the
 * BuddySession and then close, Cancel only closes, and Profile goes to the shell's bridge page.
 * When a new request is shown, the controller drops any earlier window, then centres and raises
 * the new one. When the dialog finishes, the controller calls its closed handler.
 */
#include "BuddyRequestController.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddySession.h"
#include "KCDefaultFont.h"
#include "Utils/KCUtilities.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/ShellWindows.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace parley {

namespace {

using parley::localized::text;

// Plain-text format keeps markup in the peer's ID from being interpreted, and word wrap lets long
// text fold within the dialog's width.
QLabel *plainLabel(const QString &value, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(value);
    return label;
}

} // namespace

BuddyRequestWindow::BuddyRequestWindow(shell::ShellWindows &windows, BuddySession &session, const QString &fromID,
                                       const QString &fromCMN, const QString &requestMessage, QWidget *parent)
    : QDialog(parent), mShellWindows(windows), mSession(session), mFromID(fromID), mFromCMN(fromCMN)
{
    setObjectName(QStringLiteral("BuddyRequestController"));
    setFont(GetDefaultFontOfSize(11));
    setWindowTitle(text("BuddyRequestTitle"));
    auto *layout = new QVBoxLayout(this);
    // The asker's ID and message are the peer's text.
    mMainMessage = plainLabel(text("BuddyRequestMessage").arg(fromID), this);
    mMainMessage->setObjectName(QStringLiteral("mainMessage"));
    QFont bold = mMainMessage->font();
    bold.setBold(true);
    mMainMessage->setFont(bold);
    mRequestMessageTitle = plainLabel(text("BuddyRequestMessageTitle"), this);
    mRequestMessageView = new QPlainTextEdit(this);
    mRequestMessageView->setObjectName(QStringLiteral("requestMessageView"));
    mRequestMessageView->setReadOnly(true);
    // setPlainText shows the peer's message verbatim, never as rich text.
    mRequestMessageView->setPlainText(requestMessage);
    // Longer messages scroll inside the view instead of growing the dialog.
    mRequestMessageView->setMaximumHeight(90);
    mGroupAddTitle1 = plainLabel(text("GroupAddTitle1"), this);
    mGroupAddTitle2 = plainLabel(text("GroupAddTitle2"), this);
    mGroupSelectButton = new QComboBox(this);
    mGroupSelectButton->setObjectName(QStringLiteral("groupSelectButton"));
    mProfileButton = new QPushButton(text("ShowProfile"), this);
    mAcceptButton = new QPushButton(text("Accept"), this);
    mAcceptButton->setObjectName(QStringLiteral("acceptButton"));
    // As the default button, Accept is what Return presses.
    mAcceptButton->setDefault(true);
    mRejectButton = new QPushButton(text("Reject"), this);
    mRejectButton->setObjectName(QStringLiteral("rejectButton"));
    mCancelButton = new QPushButton(text("Cancel"), this);
    mCancelButton->setObjectName(QStringLiteral("cancelButton"));

    layout->addWidget(mMainMessage);
    layout->addWidget(mRequestMessageTitle);
    layout->addWidget(mRequestMessageView);
    layout->addSpacing(6);
    layout->addWidget(mGroupAddTitle1);
    auto *group = new QHBoxLayout;
    // Equal stretch factors split the row evenly between the caption and the pop-up.
    group->addWidget(mGroupAddTitle2, 1);
    group->addWidget(mGroupSelectButton, 1);
    layout->addLayout(group);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(mProfileButton);
    // The stretch keeps Profile at the left and pushes the answer buttons to the right.
    buttons->addStretch(1);
    buttons->addWidget(mCancelButton);
    buttons->addWidget(mRejectButton);
    buttons->addWidget(mAcceptButton);
    layout->addLayout(buttons);

    connect(mAcceptButton, &QPushButton::clicked, this, &BuddyRequestWindow::buddyAcceptAction);
    connect(mRejectButton, &QPushButton::clicked, this, &BuddyRequestWindow::buddyRejectAction);
    connect(mCancelButton, &QPushButton::clicked, this, &BuddyRequestWindow::buddyCancelAction);
    connect(mProfileButton, &QPushButton::clicked, this, &BuddyRequestWindow::buddyProfileAction);
    reloadGroups();
    // The width is fixed at 400, and the height comes from the laid-out contents, pop-up included.
    resize(400, sizeHint().height());
}

void BuddyRequestWindow::reloadGroups()
{
    // Clearing first keeps a repeated call from listing the groups twice.
    mGroupSelectButton->clear();
    const PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    for (qsizetype i = 0; i < buddies.groupCount(); ++i) {
        // Null groups are skipped, so a pop-up row need not match the manager's index; that is why
        // Accept looks the group up by its name.
        if (const PLGroupPtr group = buddies.groupAtIndex(i))
            mGroupSelectButton->addItem(group->groupName());
    }
}

void BuddyRequestWindow::buddyAcceptAction()
{
    // An empty pop-up gives an empty current text.
    const PLGroupPtr group = PLBuddyManager::sharedManager().groupForName(mGroupSelectButton->currentText());
    // The groups changed under the window: the user chooses again.
    if (!group)
        return;
    // The session gets the group's ID, not the name shown in the pop-up.
    mSession.acceptAddBuddy(mFromID, mFromCMN, group->groupID());
    close();
}

void BuddyRequestWindow::buddyRejectAction()
{
    mSession.rejectAddBuddy(mFromID, mFromCMN);
    close();
}

void BuddyRequestWindow::buddyCancelAction() { close(); }

void BuddyRequestWindow::buddyProfileAction()
{
    // The window stays open: the asker's fromCMN, an empty string and -1 are passed to the bridge
    // page together with the fixed call code.
    mShellWindows.bridgePage().bridgePageCall(QStringLiteral("F009"), mFromCMN, QString(), -1);
}

BuddyRequestController::~BuddyRequestController()
{
    // Cutting the connection first means the lambda, which captures this controller, can no longer
    // run once the controller is gone.
    QObject::disconnect(mClosedConnection);
    // The QPointer is null when the window is already gone. deleteLater waits until the event
    // loop, in case the window is still inside its own event handling.
    if (mWindow)
        mWindow->deleteLater();
}

void BuddyRequestController::showBuddyRequestWindow(const QString &requesterID, const QString &fromCMN,
                                                    const QString &requestMessage)
{
    // The replaced window's finished signal is cut so that it cannot call the closed handler on
    // the new request's behalf.
    QObject::disconnect(mClosedConnection);
    if (mWindow)
        mWindow->deleteLater();
    // No parent is given, so the window is top-level, and the controller reaches it only through
    // the QPointer.
    mWindow = new BuddyRequestWindow(mShellWindows, mSession, requesterID, fromCMN, requestMessage);
    // Closing ends the dialog (finished), whichever button or the close box did it.
    mClosedConnection = QObject::connect(mWindow, &QDialog::finished, mWindow, [this] {
        // No handler may be set, in which case nothing is called.
        if (mClosed)
            mClosed();
    });
    // Centred in the visible part of the main screen.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // For example, a 1920×1040 available area at (0,0) and a 400×300 window give a position of
        // (760, 370).
        const QRect visible = screen->availableGeometry();
        mWindow->move(visible.x() + (visible.width() - mWindow->width()) / 2,
                      visible.y() + (visible.height() - mWindow->height()) / 2);
    }
    mWindow->show();
    // raise brings the window above the program's other windows when it was already shown behind
    // them.
    mWindow->raise();
}

void BuddyRequestController::close()
{
    // With no window, or one already deleted, this does nothing; otherwise the close ends the
    // dialog, and that runs the closed handler.
    if (mWindow)
        mWindow->close();
}

} // namespace parley
