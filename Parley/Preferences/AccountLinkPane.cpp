/*
 * Builds the ID and password fields and the link button that both linking panes share, and turns a
 * press of that button into one of three things: an alert, a link request, or an unlink request
 * after a confirming question. Requests go out through the signed-in session. AccountLinking
 * decides what a press means and records the request number. The pane then attaches a waiter to
 * that request in the session's table of awaited replies, so the wait ends with the request. Error
 * replies go to AccountLinking, which answers the key of any alert to show. A subclass places the
 * three widgets in its own box through layOutAccountBox.
 */
#include "AccountLinkPane.h"

#include "KCAlertPresenter.h"
#include "PrefsSession.h"
#include "PrefsWidgets.h"
#include "Sessions/PLPendingRequests.h"
#include "Utils/KCUtilities.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace parley {

AccountLinkPane::AccountLinkPane(PrefsContext &context, AccountLinking &linking, AccountLinking::Service service,
                                 QWidget *parent)
    : PrefsPane(context, parent), mLinking(linking), mService(service)
{
    // The widgets are made with the pane as parent, so they exist before a subclass builds its
    // box; layOutAccountBox moves them into it later.
    mIDField = new QLineEdit(this);
    mPasswordField = new QLineEdit(this);
    mPasswordField->setEchoMode(QLineEdit::Password);
    mCouplingButton = new QPushButton(this);
    connect(mCouplingButton, &QPushButton::clicked, this, &AccountLinkPane::coupleAction);
}

void AccountLinkPane::coupleAction()
{
    const bool linked = isLinked();
    // pressLink answers Ignore while a request is still awaited or nobody is signed in, so
    // repeated presses send nothing.
    switch (mLinking.pressLink(mContext.signedIn, linked, mIDField->text(), mPasswordField->text())) {
    case AccountLinking::Press::Ignore:
        return;
    case AccountLinking::Press::MissingFields: {
        KCAlertRequest request;
        request.key = QStringLiteral("OrchardCouleIDPassErr");
        request.title = PrefsWidgets::text("CouplingButtonTitle");
        request.message = PrefsWidgets::text("OrchardCouleIDPassErr");
        request.buttons = {PrefsWidgets::text("OK")};
        request.parent = window();
        KCAlerts().show(request);
        return;
    }
    case AccountLinking::Press::Link: {
        // Without a session nothing can be sent: the press is dropped and no wait begins.
        if (!mContext.session)
            return;
        const qint32 tid = mService == AccountLinking::Service::Orchard
                               ? mContext.session->setOrchardInterlock(mIDField->text(), mPasswordField->text())
                               : mContext.session->setVelaInterlock(mIDField->text(), mPasswordField->text());
        // The number is recorded before awaitAnswer runs, because awaitAnswer reads the waiter
        // context that this call creates; with tid -1 no context exists and awaitAnswer does
        // nothing.
        mLinking.linkRequested(mService, tid);
        awaitAnswer(tid);
        return;
    }
    case AccountLinking::Press::AskUnlink: {
        KCAlertRequest request;
        request.key = unlinkMessageKey();
        request.title = PrefsWidgets::text("Preferences");
        request.message = KCLocalizedString(unlinkMessageKey());
        request.buttons = {PrefsWidgets::text("OK"), PrefsWidgets::text("Cancel")};
        request.cancelButton = 1;
        request.parent = window();
        // Only button 0 (OK) goes on; Cancel at index 1 leaves the link in place.
        if (KCAlerts().ask(request).button != 0 || !mContext.session)
            return;
        const qint32 tid = mService == AccountLinking::Service::Orchard ? mContext.session->resetOrchardInterlock()
                                                                        : mContext.session->resetVelaInterlock();
        mLinking.unlinkRequested(mService, tid);
        awaitAnswer(tid);
        return;
    }
    }
}

void AccountLinkPane::awaitAnswer(qint32 tid)
{
    QObject *wait = mLinking.wait();
    // Without a session or its table of awaited replies, the context made by linkRequested stays.
    // The wait then ends only with a result or an error reply that AccountLinking matches.
    PLPendingRequests *line = mContext.session ? mContext.session->awaitedReplies() : nullptr;
    if (!wait || !line)
        return;
    // Whatever ends the request ends the wait; it is never heard once the
    // wait has ended otherwise (its context goes with it).
    AccountLinking &linking = mLinking;
    line->wait(tid, wait, {}, [&linking](const PLAwaitedReply &) { linking.requestEnded(); });
}

void AccountLinkPane::errorReceived(const QVariantMap &userInfo)
{
    // The reply carries its request number as text under errorInfo. For example, tid "12" with a
    // Vela request numbered 12 and code "309" answers VelaComCoupleErrMsg and shows that alert,
    // while a match on the Orchard number ends the wait with no alert.
    const QVariantMap error = userInfo.value(QStringLiteral("errorInfo")).toMap();
    const QString key = mLinking.errorReceived(error.value(QStringLiteral("tid")).toString(),
                                               error.value(QStringLiteral("errorCode")).toString());
    if (!key.isEmpty())
        alert(key);
}

QGridLayout *AccountLinkPane::layOutAccountBox(QGroupBox *box, QLabel *idTitle, QLabel *passwordTitle,
                                              QPushButton *findIDButton)
{
    mIDField->setParent(box);
    mPasswordField->setParent(box);
    mCouplingButton->setParent(box);
    idTitle->setBuddy(mIDField);
    passwordTitle->setBuddy(mPasswordField);

    // Column 1 stretches, so the two fields take the spare width. The buddies let each title's
    // mnemonic focus its field.
    auto *grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    grid->addWidget(idTitle, 0, 0, Qt::AlignRight);
    grid->addWidget(mIDField, 0, 1);
    grid->addWidget(mCouplingButton, 0, 2);
    grid->addWidget(passwordTitle, 1, 0, Qt::AlignRight);
    grid->addWidget(mPasswordField, 1, 1);
    grid->addWidget(findIDButton, 1, 2);
    return grid;
}

void AccountLinkPane::showLinked(const QString &id)
{
    // A linked account shows its ID read-only. The password is cleared and locked behind a
    // placeholder, and the button is retitled for unlinking.
    mIDField->setText(id);
    mIDField->setReadOnly(true);
    mPasswordField->clear();
    mPasswordField->setReadOnly(true);
    mPasswordField->setPlaceholderText(PrefsWidgets::text("PasswordIsNotsave"));
    mCouplingButton->setText(PrefsWidgets::text("CouplingButtonOffTitle"));
}

void AccountLinkPane::showUnlinked()
{
    // Reverses every change showLinked makes, so a pane can switch between the two states any
    // number of times.
    mIDField->clear();
    mIDField->setReadOnly(false);
    mPasswordField->clear();
    mPasswordField->setReadOnly(false);
    mPasswordField->setPlaceholderText(QString());
    mCouplingButton->setText(PrefsWidgets::text("CouplingButtonTitle"));
}

void AccountLinkPane::alert(const QString &messageKey)
{
    KCAlertRequest request;
    // The message key also keys the alert request itself.
    request.key = messageKey;
    request.title = PrefsWidgets::text("Preferences");
    request.message = KCLocalizedString(messageKey);
    request.buttons = {PrefsWidgets::text("OK")};
    request.parent = window();
    KCAlerts().show(request);
}

} // namespace parley
