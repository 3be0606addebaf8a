/*
 * Runs an OK/Cancel alert with a bold title, a message and one check box, and turns the outcome
 * into one of three answers. showAlertPanel builds a panel on the stack, fills it, runs exec and
 * then reads answer. mIsChecked is kept current both by the box's toggled signal and by
 * setOptionMessage. clickOK and clickCancel record whether OK was clicked before they close the
 * dialog with done.
 */
#include "SwitchOptionAlertController.h"

#include "KCAlertWindow.h"
#include "Utils/KCUtilities.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using parley::KCLocalizedString;

SwitchOptionAlertController::SwitchOptionAlertController(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QString());

    mImageView = new QLabel(this);
    mImageView->setPixmap(KCAlertIcon(this));
    mImageView->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    mTitleField = new QLabel(this);
    mTitleField->setTextFormat(Qt::PlainText);
    mTitleField->setWordWrap(true);
    QFont bold = mTitleField->font();
    bold.setBold(true);
    mTitleField->setFont(bold);
    mMessageField = new QLabel(this);
    mMessageField->setTextFormat(Qt::PlainText);
    mMessageField->setWordWrap(true);
    mMessageField->setMinimumWidth(300);
    mCheckButton = new QCheckBox(this);
    mCancelButton = new QPushButton(KCLocalizedString(QStringLiteral("Cancel")), this);
    // This button is not auto-default, so Return reaches OK, which is the default button.
    mCancelButton->setAutoDefault(false);
    mOKButton = new QPushButton(KCLocalizedString(QStringLiteral("OK")), this);
    mOKButton->setDefault(true);

    connect(mCheckButton, &QCheckBox::toggled, this, [this](bool on) { mIsChecked = on; });
    connect(mOKButton, &QPushButton::clicked, this, &SwitchOptionAlertController::clickOK);
    connect(mCancelButton, &QPushButton::clicked, this, &SwitchOptionAlertController::clickCancel);

    auto *texts = new QVBoxLayout;
    texts->addWidget(mTitleField);
    texts->addWidget(mMessageField);
    texts->addSpacing(6);
    texts->addWidget(mCheckButton);
    auto *top = new QHBoxLayout;
    top->addWidget(mImageView, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    // The desktop's order, as every alert has it.
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(mOKButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(mCancelButton, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
}

int SwitchOptionAlertController::showAlertPanel(const QString &title, const QString &message,
                                                const QString &optionMessage, bool optionChecked, const QPixmap &image,
                                                QWidget *parent)
{
    SwitchOptionAlertController panel(parent);
    panel.setTitle(title);
    panel.setMessage(message);
    panel.setOptionMessage(optionMessage, optionChecked);
    panel.setImage(image);
    // With a parent, the panel blocks only that window; without one, exec makes it modal to the
    // whole application.
    if (parent)
        panel.setWindowModality(Qt::WindowModal);
    panel.exec();
    // The result is built from the stored flags and not from exec's return code.
    return panel.answer();
}

void SwitchOptionAlertController::setTitle(const QString &title) { mTitleField->setText(title); }

void SwitchOptionAlertController::setMessage(const QString &message) { mMessageField->setText(message); }

void SwitchOptionAlertController::setOptionMessage(const QString &optionMessage, bool checked)
{
    mCheckButton->setText(optionMessage);
    mCheckButton->setChecked(checked);
    // mIsChecked is also set directly, because setChecked emits toggled only when the state
    // changes; an unchanged box would otherwise leave an old value.
    mIsChecked = checked;
}

void SwitchOptionAlertController::setImage(const QPixmap &image)
{
    // A null image keeps the alert icon the constructor set.
    if (!image.isNull())
        mImageView->setPixmap(image);
}

int SwitchOptionAlertController::answer() const
{
    // Only clickOK sets mIsResultOK true, so an OK answer needs the OK button; Escape goes through
    // reject and changes neither flag.
    if (!mIsResultOK)
        return Cancelled;
    return mIsChecked ? OKChecked : OKUnchecked;
}

void SwitchOptionAlertController::clickOK()
{
    mIsResultOK = true;
    // The flag is set before done, so answer sees it once exec returns.
    done(OKCode);
}

void SwitchOptionAlertController::clickCancel()
{
    mIsResultOK = false;
    done(CancelCode);
}
