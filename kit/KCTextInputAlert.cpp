/*
 * Builds a dialog that asks for a secret. Its optional parts start hidden and appear when their
 * setters get non-empty text. The caller fills it and runs it, then reads clickedButton, text and
 * isChecked. Every child widget is parented to the dialog and is deleted with it. A main button
 * records its own index and accepts, while an accessory button only runs its action and leaves the
 * dialog open. text and isChecked answer empty and false for a hidden field or a hidden box,
 * whatever it holds.
 */
#include "KCTextInputAlert.h"

#include "KCAlertButtonRoles.h"
#include "KCAlertWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

KCTextInputAlert::KCTextInputAlert(QWidget *parent)
    : QDialog(parent),
      mImageView(new QLabel(this)),
      mTitleField(new QLabel(this)),
      mMessageField(new QLabel(this)),
      mFieldMessage(new QLabel(this)),
      mFieldLabel(new QLabel(this)),
      mTextField(new QLineEdit(this)),
      mAccessory(new QTextBrowser(this)),
      mAccessoryRow(new QHBoxLayout),
      mCheckBox(new QCheckBox(this)),
      mButtonRow(new QDialogButtonBox(this))
{
    setObjectName(QStringLiteral("KCTextInputAlert"));
    mImageView->setPixmap(KCAlertIcon(this));
    mImageView->setAlignment(Qt::AlignTop);
    mFieldMessage->setObjectName(QStringLiteral("fieldMessage"));
    mFieldLabel->setObjectName(QStringLiteral("fieldLabel"));
    mFieldLabel->setBuddy(mTextField);
    mFieldMessage->hide();
    mFieldLabel->hide();
    for (QLabel *label : {mTitleField, mMessageField, mFieldMessage, mFieldLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    QFont bold = mTitleField->font();
    bold.setBold(true);
    mTitleField->setFont(bold);
    mTextField->setObjectName(QStringLiteral("textField"));
    // Typed characters show as masks, since the field holds a secret.
    mTextField->setEchoMode(QLineEdit::Password);
    mAccessory->setObjectName(QStringLiteral("accessoryView"));
    mAccessory->setOpenExternalLinks(true);
    mAccessory->setFrameShape(QFrame::NoFrame);
    // The text sits on the dialog, not in a box of its own.
    QPalette accessoryPalette = mAccessory->palette();
    accessoryPalette.setColor(QPalette::Base, accessoryPalette.color(QPalette::Window));
    mAccessory->setPalette(accessoryPalette);
    // The height is capped at 90 pixels, so a longer accessory text scrolls inside the browser.
    mAccessory->setMaximumHeight(90);
    mAccessory->hide();
    mCheckBox->setObjectName(QStringLiteral("checkBox"));
    mCheckBox->hide();
    // The stretch goes in first and stays last, because addAccessoryButton inserts each button in
    // front of it; this keeps the buttons packed to the left.
    mAccessoryRow->addStretch(1);

    auto *texts = new QVBoxLayout;
    texts->addWidget(mTitleField);
    texts->addWidget(mMessageField);
    texts->addWidget(mFieldMessage);
    auto *field = new QHBoxLayout;
    field->addWidget(mFieldLabel);
    field->addWidget(mTextField, 1);
    texts->addLayout(field);
    texts->addWidget(mAccessory);
    texts->addLayout(mAccessoryRow);
    texts->addWidget(mCheckBox);
    auto *top = new QHBoxLayout;
    top->addWidget(mImageView);
    top->addLayout(texts, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mButtonRow);
    setMinimumWidth(380);
    // Focus is requested now, so that typing goes to the field once the dialog is shown.
    mTextField->setFocus();
}

void KCTextInputAlert::setTitle(const QString &title)
{
    mTitleField->setText(title);
    setWindowTitle(title);
}

void KCTextInputAlert::setMessage(const QString &message)
{
    mMessageField->setText(message);
    mMessageField->setVisible(!message.isEmpty());
}

void KCTextInputAlert::setFieldTexts(const QString &message, const QString &label)
{
    mFieldMessage->setText(message);
    mFieldMessage->setVisible(!message.isEmpty());
    mFieldLabel->setText(label);
    mFieldLabel->setVisible(!label.isEmpty());
    // Wrapping is turned off so the label stays on one line beside the field; the loop in the
    // constructor had turned it on.
    mFieldLabel->setWordWrap(false);
}

void KCTextInputAlert::setAccessoryHtml(const QString &html)
{
    mAccessory->setHtml(html);
    mAccessory->setVisible(!html.isEmpty());
}

void KCTextInputAlert::setButtons(const QStringList &titles, int cancelButton)
{
    // Deleting the earlier buttons also takes them out of the button box, so a second call
    // replaces the buttons and does not add to them.
    qDeleteAll(mButtons);
    mButtons.clear();
    // In the desktop's order, as every alert has it; the first is the default.
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles.at(i), this);
        mButtonRow->addButton(button, KCAlertButtonRole(i, cancelButton));
        // The index is captured by value, so clickedButton reports which title ended the dialog,
        // e.g. 1 for the second title.
        connect(button, &QPushButton::clicked, this, [this, i] {
            mClicked = i;
            accept();
        });
        if (i == 0)
            button->setDefault(true);
        mButtons.append(button);
    }
}

// A hidden field reads as empty, even when it still holds text.
QString KCTextInputAlert::text() const { return mTextField->isHidden() ? QString() : mTextField->text(); }

bool KCTextInputAlert::isChecked() const { return !mCheckBox->isHidden() && mCheckBox->isChecked(); }

void KCTextInputAlert::setTextFieldShown(bool shown) { mTextField->setVisible(shown); }

void KCTextInputAlert::setImage(const QPixmap &image) { mImageView->setPixmap(image); }

void KCTextInputAlert::setCheckBox(const QString &text, bool checked)
{
    mCheckBox->setText(text);
    mCheckBox->setChecked(checked);
    // Empty text hides the box, and isChecked then answers false.
    mCheckBox->setVisible(!text.isEmpty());
}

void KCTextInputAlert::addAccessoryButton(const QString &title, std::function<void()> action)
{
    auto *button = new QPushButton(title, this);
    button->setAutoDefault(false); // Return stays with the default button
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // count() - 1 is where the stretch sits, so each new button goes after the earlier ones and
    // before the stretch.
    mAccessoryRow->insertWidget(mAccessoryRow->count() - 1, button);
    mAccessoryButtons.append(button);
}
