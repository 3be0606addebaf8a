#pragma once

// The window of one buddy request from another user: who asks and the
// message they wrote (plain text), the group to put them in, Accept, Reject,
// Cancel (no answer), and the asker's profile page. The shell keeps one per
// asker, made by the factory the program's assembly installs.

#include "Shell/Windows/BuddyRequestController.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace parley::shell {
class ShellWindows;
}

namespace parley {

class BuddySession;

class BuddyRequestWindow : public QDialog
{
    Q_OBJECT

public:
    // `windows`: where the profile's bridge page is found (outliving the window).
    BuddyRequestWindow(shell::ShellWindows &windows, BuddySession &session, const QString &fromID,
                       const QString &fromCMN, const QString &requestMessage, QWidget *parent = nullptr);

    void buddyAcceptAction();
    void buddyRejectAction();
    void buddyCancelAction();
    void buddyProfileAction();
    // Fills the group pop-up in the buddy store's own order.
    void reloadGroups();

    QLabel *mainMessage() const { return mMainMessage; }
    QPlainTextEdit *requestMessageView() const { return mRequestMessageView; }
    QComboBox *groupSelectButton() const { return mGroupSelectButton; }
    QPushButton *acceptButton() const { return mAcceptButton; }
    QPushButton *rejectButton() const { return mRejectButton; }
    QPushButton *cancelButton() const { return mCancelButton; }
    QPushButton *profileButton() const { return mProfileButton; }

private:
    shell::ShellWindows &mShellWindows;
    BuddySession &mSession;
    QString mFromID;
    QString mFromCMN;
    QLabel *mMainMessage;
    QLabel *mRequestMessageTitle;
    QPlainTextEdit *mRequestMessageView;
    QLabel *mGroupAddTitle1;
    QLabel *mGroupAddTitle2;
    QComboBox *mGroupSelectButton;
    QPushButton *mProfileButton;
    QPushButton *mAcceptButton;
    QPushButton *mRejectButton;
    QPushButton *mCancelButton;
};

class BuddyRequestController final : public shell::BuddyRequestController
{
public:
    // `windows` outlives the windows it makes.
    BuddyRequestController(shell::ShellWindows &windows, BuddySession &session)
        : mShellWindows(windows), mSession(session)
    {
    }
    ~BuddyRequestController() override;

    void showBuddyRequestWindow(const QString &requesterID, const QString &fromCMN,
                                const QString &requestMessage) override;
    void close() override;
    void setClosedHandler(std::function<void()> handler) override { mClosed = std::move(handler); }

    BuddyRequestWindow *window() const { return mWindow; }

private:
    shell::ShellWindows &mShellWindows;
    BuddySession &mSession;
    QPointer<BuddyRequestWindow> mWindow;
    std::function<void()> mClosed;
    QMetaObject::Connection mClosedConnection;
};

} // namespace parley
