/*
 * Builds the Message preferences pane: an away-message group with two show boxes and emoticon and
 * colour buttons, and a chat-saving group with one pop-up. read() loads the boxes and away text
 * from the context's user dictionary and sets the shared colour well to the stored absent-message
 * colour. It also picks the chat-saving index from the locally stored choice and the server
 * profile's choice. The colour well's colorChanged signal recolours the away text and the button's
 * swatch. save() writes the dictionary keys and passes the chat-saving choice to the profile and
 * the session, while saveSignedOut keeps only what is local.
 */
#include "MessagePane.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "ChatSaveOption.h"
#include "PrefsColorWell.h"
#include "PrefsEmoticonTextEdit.h"
#include "PrefsSession.h"
#include "PrefsWidgets.h"
#include "Utils/PrefsManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace parley {

namespace {

// Key of the chat-saving choice, both in the context's dictionary and in the stored user
// preferences.
const QString kSaveDialogIndex = QStringLiteral("saveDialogIndex");

// The components go to fromRgbF, so they are taken as fractions from 0 to 1.
QColor colorFromPrefs()
{
    const PLRGBColor c = PrefsManager::msg_AbsentMsgFontColor();
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

} // namespace

// Widgets inside the two group boxes are parented to them, so each box's own layout arranges them.
MessagePane::MessagePane(PrefsContext &context, PrefsColorWell &colorWell, QWidget *parent)
    : PrefsPane(context, parent), mColorWell(colorWell)
{
    mMessageTitleMsgField = PrefsWidgets::titleLabel(this);
    mMsgBox = new QGroupBox(this);
    mShowMsgButton = new QCheckBox(mMsgBox);
    mShowAwayMsgButton = new QCheckBox(mMsgBox);
    mAwayMessage = new PrefsEmoticonTextEdit(mMsgBox);
    mAwayMessage->setObjectName(QStringLiteral("awayMessage"));
    mMemoEmoticonBtn = new QToolButton(mMsgBox);
    mMemoEmoticonBtn->setIcon(QIcon(QStringLiteral(":/parley/images/prefs_emoticon.png")));
    mMemoFontBtn = new QToolButton(mMsgBox);
    mDialogBox = new QGroupBox(this);
    mDialogMsgField = new QLabel(mDialogBox);
    mDialogPopupButton = new QComboBox(mDialogBox);

    auto *msgLayout = new QVBoxLayout(mMsgBox);
    msgLayout->addWidget(mShowMsgButton);
    msgLayout->addWidget(mShowAwayMsgButton);
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(mAwayMessage, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(mMemoEmoticonBtn);
    buttons->addWidget(mMemoFontBtn);
    buttons->addStretch(1);
    textRow->addLayout(buttons);
    msgLayout->addLayout(textRow);
    auto *dialogLayout = new QHBoxLayout(mDialogBox);
    dialogLayout->addWidget(mDialogMsgField);
    dialogLayout->addWidget(mDialogPopupButton);
    dialogLayout->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(mMessageTitleMsgField);
    layout->addWidget(mMsgBox);
    layout->addWidget(mDialogBox);
    layout->addStretch(1);

    // clicked fires only on user clicks, so read() calls toggleAwayMessage itself after setting
    // the boxes.
    connect(mShowMsgButton, &QCheckBox::clicked, this, &MessagePane::toggleAwayMessage);
    connect(mShowAwayMsgButton, &QCheckBox::clicked, this, &MessagePane::toggleAwayMessage);
    connect(mMemoFontBtn, &QToolButton::clicked, this, &MessagePane::showColorPanel);
    // The well is also handed to the General pane; any colour it reports recolours this pane's
    // away text.
    connect(&mColorWell, &PrefsColorWell::colorChanged, this, &MessagePane::fontColorChanged);
    connect(mMemoEmoticonBtn, &QToolButton::clicked, this, [this] {
        emit emoticonPaletteRequested(mMemoEmoticonBtn->mapToGlobal(QPoint(0, mMemoEmoticonBtn->height() + 3)));
    });
}

void MessagePane::read()
{
    mMessageTitleMsgField->setText(PrefsWidgets::text("Dialog"));
    mMsgBox->setTitle(PrefsWidgets::text("AwayMsg"));
    mShowMsgButton->setText(PrefsWidgets::text("ShowAwayMsg"));
    mShowAwayMsgButton->setText(PrefsWidgets::text("ShowBusyMsg"));
    mDialogBox->setTitle(PrefsWidgets::text("SaveDialog"));
    mDialogMsgField->setText(PrefsWidgets::text("AutoSaveMsg"));
    mMemoEmoticonBtn->setToolTip(PrefsWidgets::text("InsertEmoticon"));
    mMemoEmoticonBtn->setAccessibleName(PrefsWidgets::text("InsertEmoticon"));
    mMemoFontBtn->setToolTip(PrefsWidgets::text("AwayMessageColor"));
    mMemoFontBtn->setAccessibleName(PrefsWidgets::text("AwayMessageColor"));
    mAwayMessage->setAccessibleName(PrefsWidgets::text("AwayMsg"));

    const bool signedIn = mContext.signedIn;
    for (QWidget *control : {static_cast<QWidget *>(mShowMsgButton), static_cast<QWidget *>(mShowAwayMsgButton),
                             static_cast<QWidget *>(mDialogPopupButton), static_cast<QWidget *>(mMemoEmoticonBtn),
                             static_cast<QWidget *>(mMemoFontBtn)})
        control->setEnabled(signedIn);
    // Signed out, the away text is read-only whatever the boxes show, and the swatch still shows
    // the well's current colour.
    if (!signedIn) {
        mAwayMessage->setReadOnly(true);
        mDialogPopupButton->clear();
        updateColorButton();
        return;
    }
    const QVariantMap &prefs = mContext.userPrefs;
    // The well is set before the text so that the swatch drawn below shows the stored colour.
    mColorWell.setColor(colorFromPrefs());
    mShowMsgButton->setChecked(prefs.value(QStringLiteral("showAwayMsg")).toBool());
    mShowAwayMsgButton->setChecked(prefs.value(QStringLiteral("showBusyMsg")).toBool());
    // The read-only state follows the boxes just set, before the text is loaded.
    toggleAwayMessage();
    mAwayMessage->setEmoticonString(prefs.value(QStringLiteral("mAwayMessage")).toString(), colorFromPrefs());
    updateColorButton();

    PrefsWidgets::fillPopup(mDialogPopupButton, {QStringLiteral("AutoSaveDialog"), QStringLiteral("NotAutoSaveDialog"),
                                                 QStringLiteral("ConfirmAutoSave")});
    const auto stored = PrefsManager::userPreferences();
    std::optional<int> storedIndex;
    // A stored index counts only when the key exists; otherwise indexToShow gets none.
    if (stored && stored->contains(kSaveDialogIndex))
        storedIndex = stored->value(kSaveDialogIndex).toInt();
    const QString serverChoice = PLMyInfoManager::sharedManager().profileValueForKey(QStringLiteral("chat_save_opt"));
    const int index = ChatSaveOption::indexToShow(storedIndex, serverChoice);
    // Written into the dictionary at once, so the index shown is what a later save starts from.
    mContext.userPrefs.insert(kSaveDialogIndex, index);
    mDialogPopupButton->setCurrentIndex(index);
    mSaveIndexAtRead = index;
    // A server value read back as a null string means the profile held no choice.
    mServerHeldSaveChoice = !serverChoice.isNull();
}

void MessagePane::saveKeptLocally()
{
    QVariantMap &prefs = mContext.userPrefs;
    prefs.insert(QStringLiteral("showAwayMsg"), mShowMsgButton->isChecked());
    prefs.insert(QStringLiteral("showBusyMsg"), mShowAwayMsgButton->isChecked());
    prefs.insert(QStringLiteral("mAwayMessage"), mAwayMessage->emoticonString());
    const QColor color = mColorWell.color();
    prefs.insert(QStringLiteral("AbsentMessageFontColorR"), color.redF());
    prefs.insert(QStringLiteral("AbsentMessageFontColorG"), color.greenF());
    prefs.insert(QStringLiteral("AbsentMessageFontColorB"), color.blueF());
}

int MessagePane::chosenSaveIndex() const
{
    const int chosen = mDialogPopupButton->currentIndex();
    // 0 and 1 pass through; 2 and anything else, such as -1 from an emptied pop-up, become 2.
    return chosen == 0 || chosen == 1 ? chosen : 2;
}

void MessagePane::saveSignedOut(QStringList &notSaved)
{
    saveKeptLocally();
    const int index = chosenSaveIndex();
    // Unchanged since read(), so there is nothing to store or report.
    if (index == mSaveIndexAtRead)
        return;
    // Without a choice on the server the local one is in force, and is
    // kept; stored beside the server's it would show a choice not in force.
    if (mServerHeldSaveChoice)
        notSaved << PrefsWidgets::text("SaveDialog");
    else
        mContext.userPrefs.insert(kSaveDialogIndex, index);
}

// The index is stored locally in every case; when profileChange gives a map, each pair goes into
// my info's profile and the whole map goes to the session if there is one.
void MessagePane::save()
{
    saveKeptLocally();
    QVariantMap &prefs = mContext.userPrefs;
    const int index = chosenSaveIndex();
    prefs.insert(kSaveDialogIndex, index);
    if (const auto change = ChatSaveOption::profileChange(index, PrefsManager::msg_saveChatType())) {
        for (auto it = change->cbegin(); it != change->cend(); ++it)
            PLMyInfoManager::sharedManager().setProfileValue(it.value().toString(), it.key());
        if (mContext.session)
            mContext.session->setCPRF(*change, nullptr);
    }
}

void MessagePane::toggleAwayMessage()
{
    // Editable while either box is checked; with both off the text is read-only.
    mAwayMessage->setReadOnly(!(mShowMsgButton->isChecked() || mShowAwayMsgButton->isChecked()));
}

void MessagePane::showColorPanel() { mColorWell.activate(window()); }

void MessagePane::fontColorChanged(const QColor &color)
{
    mAwayMessage->setTextColorOfAll(color);
    updateColorButton();
}

// Draws a 16-pixel square of the well's colour with a one-pixel border in the palette's mid tone,
// and uses it as the colour button's icon.
void MessagePane::updateColorButton()
{
    QPixmap swatch(16, 16);
    swatch.fill(mColorWell.color());
    QPainter painter(&swatch);
    painter.setPen(palette().color(QPalette::Mid));
    // A 15-by-15 rectangle drawn with a one-pixel pen covers pixels 0 to 15, the swatch's outer
    // edge.
    painter.drawRect(0, 0, 15, 15);
    // The painter is ended before the pixmap is used as an icon.
    painter.end();
    mMemoFontBtn->setIcon(swatch);
}

} // namespace parley
