/*
 * Builds the General preferences pane as a two-column grid, with captions on the left and controls
 * on the right. It moves settings between the widgets and three stores: the app-wide user
 * defaults, the context's per-user dictionary and the display name held by the signed-in account.
 * The constructor only creates widgets and wires signals. read() fills in text and values and has
 * to run before save() or saveSignedOut(), because it records the name and language index that
 * those compare against. Signed out, read() disables the per-user controls and empties their
 * pop-ups. The download-folder pop-up is rebuilt from the dictionary's "destinationPath" on each
 * read and after each use of the folder chooser.
 */
#include "GeneralPane.h"

#include "AutostartEntry.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "GeneralPaneRules.h"
#include "KCAlertPresenter.h"
#include "PrefsColorWell.h"
#include "PrefsEmoticonTextEdit.h"
#include "PrefsLanguage.h"
#include "PrefsSession.h"
#include "PrefsShell.h"
#include "PrefsWidgets.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

namespace parley {

namespace {

// Key in the context's user dictionary for the chosen download folder, shared by the pop-up
// builder and the folder chooser.
const QString kDestinationPath = QStringLiteral("destinationPath");

// Left-column caption, aligned right and top so it lines up with the first line of a taller
// control beside it; plain text so a translated string is never read as markup.
QLabel *sectionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

} // namespace

// Creates every widget with no text; captions, tooltips and accessible names are set in read(), so
// a pane read again picks up the current language.
GeneralPane::GeneralPane(PrefsContext &context, PrefsColorWell &colorWell, QWidget *parent)
    : PrefsPane(context, parent), mColorWell(colorWell)
{
    mGeneralMsgField = PrefsWidgets::titleLabel(this);
    mAutoStartButton = new QCheckBox(this);
    mShowEmoticonButton = new QCheckBox(this);
    mClickOptionMsgField = sectionLabel(this);
    mClickOptionPopupButton = new QComboBox(this);
    mReceivedFileMsgField = sectionLabel(this);
    mReceivedFileMsg2Field = PrefsWidgets::guideLabel(this);
    mReceivedFilePopupButton = new QComboBox(this);
    mReceivedFilePopupButton->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    mPersonalMsgField = sectionLabel(this);
    mPersonalMsg2Field = PrefsWidgets::guideLabel(this);
    mPersonalMessage = new PrefsEmoticonTextEdit(this);
    mPersonalMessage->setObjectName(QStringLiteral("displayName"));
    mGeneralEmoticonBtn = new QToolButton(this);
    mGeneralEmoticonBtn->setIcon(QIcon(QStringLiteral(":/parley/images/prefs_emoticon.png")));
    mStatusMsgField = sectionLabel(this);
    mCheckAwayButton = new QCheckBox(this);
    mIntervalTimeField = new QLineEdit(this);
    mIntervalTimeField->setMaximumWidth(48);
    mIntervalTimeField->setAlignment(Qt::AlignRight);
    mMinutesMsgField = new QLabel(this);
    mPrivacyMsgField = sectionLabel(this);
    mPrivacyMsg2Field = PrefsWidgets::guideLabel(this);
    mPrivacySettingButton = new QPushButton(this);
    mLanguageMsgField = sectionLabel(this);
    mLanguagePopupButton = new QComboBox(this);
    // Filled here so the pop-up has items before the first read(); read() fills it again when a
    // language index is found.
    PrefsWidgets::fillPopup(mLanguagePopupButton, PrefsLanguage::titleKeys());

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // Column 1 takes all spare width, so the captions in column 0 keep their natural width.
    grid->setColumnStretch(1, 1);
    // row is advanced only after a row's right-hand widget is placed, so a caption and its control
    // share one row.
    int row = 0;
    grid->addWidget(mGeneralMsgField, row++, 0, 1, 2);
    grid->addWidget(mAutoStartButton, row++, 1);
    grid->addWidget(mShowEmoticonButton, row++, 1);
    grid->addWidget(mClickOptionMsgField, row, 0);
    grid->addWidget(mClickOptionPopupButton, row++, 1, Qt::AlignLeft);
    grid->addWidget(mReceivedFileMsgField, row, 0);
    grid->addWidget(mReceivedFilePopupButton, row++, 1, Qt::AlignLeft);
    grid->addWidget(mReceivedFileMsg2Field, row++, 1);
    grid->addWidget(mPersonalMsgField, row, 0);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(mPersonalMessage, 1);
    nameRow->addWidget(mGeneralEmoticonBtn, 0, Qt::AlignTop);
    grid->addLayout(nameRow, row++, 1);
    grid->addWidget(mPersonalMsg2Field, row++, 1);
    grid->addWidget(mStatusMsgField, row, 0);
    auto *awayRow = new QHBoxLayout;
    // The field reads as a gap in the sentence: a blank's width on each side.
    awayRow->setSpacing(6);
    awayRow->addWidget(mCheckAwayButton);
    awayRow->addWidget(mIntervalTimeField);
    awayRow->addWidget(mMinutesMsgField);
    awayRow->addStretch(1);
    grid->addLayout(awayRow, row++, 1);
    grid->addWidget(mPrivacyMsgField, row, 0);
    grid->addWidget(mPrivacySettingButton, row++, 1, Qt::AlignLeft);
    grid->addWidget(mPrivacyMsg2Field, row++, 1);
    grid->addWidget(mLanguageMsgField, row, 0);
    grid->addWidget(mLanguagePopupButton, row++, 1, Qt::AlignLeft);
    // The stretch row after the last one keeps the rows packed at the top when the pane is taller
    // than its content.
    grid->setRowStretch(row, 1);

    // textEdited fires only on the user's typing, not on setText, so the correction made in
    // minutesEdited does not call it again.
    connect(mIntervalTimeField, &QLineEdit::textEdited, this, &GeneralPane::minutesEdited);
    connect(mPersonalMessage, &QTextEdit::textChanged, this, &GeneralPane::displayNameChanged);
    // activated fires even when the current item is picked again, so choosing the
    // other-destination entry twice opens the chooser each time.
    connect(mReceivedFilePopupButton, &QComboBox::activated, this, &GeneralPane::receivedFileActivated);
    connect(mGeneralEmoticonBtn, &QToolButton::clicked, this, [this] {
        // The palette is placed at the button's lower-left corner plus 3 pixels, in screen
        // coordinates.
        emit emoticonPaletteRequested(mGeneralEmoticonBtn->mapToGlobal(QPoint(0, mGeneralEmoticonBtn->height() + 3)));
    });
    connect(mPrivacySettingButton, &QPushButton::clicked, this, [this] {
        // Without a shell in the context the button does nothing.
        if (mContext.shell)
            mContext.shell->showMyProfileSettings();
    });
}

// Sets all captions from the current strings, then the values; signed out it returns after greying
// the per-user controls, so the dictionary is only read when signed in.
void GeneralPane::read()
{
    mGeneralMsgField->setText(PrefsWidgets::text("General"));
    mAutoStartButton->setText(PrefsWidgets::text("AutoStart"));
    mShowEmoticonButton->setText(PrefsWidgets::text("ShowEmoticon"));
    mClickOptionMsgField->setText(PrefsWidgets::text("ClickOption"));
    mReceivedFileMsgField->setText(PrefsWidgets::text("ReceviedFiles"));
    mReceivedFileMsg2Field->setText(PrefsWidgets::text("ReceviedFilesGuide"));
    mPersonalMsgField->setText(PrefsWidgets::text("DisplayName"));
    mPersonalMsg2Field->setText(PrefsWidgets::text("DisplayNameGuide"));
    mStatusMsgField->setText(PrefsWidgets::text("Status"));
    mCheckAwayButton->setText(PrefsWidgets::text("ShowAwayGuide"));
    mMinutesMsgField->setText(PrefsWidgets::text("Minutes"));
    mPrivacyMsgField->setText(PrefsWidgets::text("PrivacySettings"));
    mPrivacyMsg2Field->setText(PrefsWidgets::text("PrivacySettingsGuide"));
    mPrivacySettingButton->setText(PrefsWidgets::text("PrivacySettingMsg"));
    mLanguageMsgField->setText(PrefsWidgets::text("LanguageSetting"));
    mGeneralEmoticonBtn->setToolTip(PrefsWidgets::text("InsertEmoticon"));
    mGeneralEmoticonBtn->setAccessibleName(PrefsWidgets::text("InsertEmoticon"));
    mPersonalMessage->setAccessibleName(PrefsWidgets::text("DisplayName"));
    mIntervalTimeField->setAccessibleName(PrefsWidgets::text("Minutes"));
    // Start at login is an app-wide default, so it is read whether or not the user is signed in.
    mAutoStartButton->setChecked(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("autoStart")));

    // An empty result means the current language has no entry in the pop-up, which is the case
    // handled below.
    mLangIndex = PrefsLanguage::indexForLanguage(KCCurrentLanguage());
    if (mLangIndex) {
        PrefsWidgets::fillPopup(mLanguagePopupButton, PrefsLanguage::titleKeys());
        mLanguagePopupButton->setCurrentIndex(*mLangIndex);
        mLanguagePopupButton->setEnabled(true);
    } else {
        // A Korean interface never changes its language from here: the
        // pop-up shows the language in force and can't be used.
        mLanguagePopupButton->setPlaceholderText(PrefsWidgets::text("Korean"));
        mLanguagePopupButton->setCurrentIndex(-1);
        mLanguagePopupButton->setEnabled(false);
    }

    const bool signedIn = mContext.signedIn;
    mShowEmoticonButton->setEnabled(signedIn);
    mCheckAwayButton->setEnabled(signedIn);
    mPrivacySettingButton->setEnabled(signedIn);
    mGeneralEmoticonBtn->setEnabled(signedIn);
    mIntervalTimeField->setReadOnly(!signedIn);
    // The row is one sentence: its field and its last word go grey with its box.
    mIntervalTimeField->setEnabled(signedIn);
    mMinutesMsgField->setEnabled(signedIn);
    // The display-name box stays enabled but read-only, so its text can still be selected while it
    // can't be changed.
    mPersonalMessage->setReadOnly(!signedIn);
    mClickOptionPopupButton->setEnabled(signedIn);
    mReceivedFilePopupButton->setEnabled(signedIn);
    // Emptied pop-ups keep a per-user choice from an earlier signed-in read from showing.
    if (!signedIn) {
        mClickOptionPopupButton->clear();
        mReceivedFilePopupButton->clear();
        return;
    }
    const QVariantMap &prefs = mContext.userPrefs;
    mShowEmoticonButton->setChecked(prefs.value(QStringLiteral("showEmoticon")).toBool());
    buildFileDestination();
    // The name comes from the signed-in account, not from the dictionary, and is drawn in the
    // palette's text colour.
    mPersonalMessage->setEmoticonString(PLMyInfoManager::sharedManager().nickName(),
                                        palette().color(QPalette::Text));
    // Taken after setEmoticonString, so it has the same form emoticonString() returns later when
    // saveSignedOut compares against it.
    mNameAtRead = mPersonalMessage->emoticonString();
    mCheckAwayButton->setChecked(prefs.value(QStringLiteral("checkAway")).toBool());
    // A missing key gives 0 through toInt, so the field then shows "0".
    mIntervalTimeField->setText(QString::number(prefs.value(QStringLiteral("awayTimeInterval")).toInt()));
    PrefsWidgets::fillPopup(mClickOptionPopupButton, {QStringLiteral("DoChat"), QStringLiteral("SendMessage")});
    // The stored index selects DoChat (0) or SendMessage (1), the order the pop-up was just filled
    // in.
    mClickOptionPopupButton->setCurrentIndex(prefs.value(QStringLiteral("clickOptionIndex")).toInt());
}

// Writes the app-wide setting first, then the user's dictionary and the display name, then points
// the transfer manager at the download folder.
void GeneralPane::save()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(mAutoStartButton->isChecked(), QStringLiteral("autoStart"));
    // Applies the login-start choice to the system as well as storing it.
    AutostartEntry::apply(mAutoStartButton->isChecked());

    saveKeptLocally();
    saveDisplayName();
    // The folder stored before this save, as the transfer manager's readers take it.
    PLFileTransferManager::sharedManager().setDownloadPath(PrefsManager::general_DownloadFolder());
}

// Minutes text that is not a number is stored as 0, since QString::toInt returns 0 when it fails.
void GeneralPane::saveKeptLocally()
{
    QVariantMap &prefs = mContext.userPrefs;
    prefs.insert(QStringLiteral("showEmoticon"), mShowEmoticonButton->isChecked());
    prefs.insert(QStringLiteral("checkAway"), mCheckAwayButton->isChecked());
    prefs.insert(QStringLiteral("awayTimeInterval"), mIntervalTimeField->text().toInt());
    prefs.insert(QStringLiteral("clickOptionIndex"), mClickOptionPopupButton->currentIndex());
}

// Signed out only the dictionary keys can be saved; a display name edited since read() is reported
// in notSaved rather than sent.
void GeneralPane::saveSignedOut(QStringList &notSaved)
{
    saveKeptLocally();
    if (mPersonalMessage->emoticonString() != mNameAtRead)
        notSaved << PrefsWidgets::text("UnsavedDisplayName");
}

// Compares against the name the account holds, not mNameAtRead, so an unchanged name sends
// nothing; a non-empty change goes out through the session when there is one.
void GeneralPane::saveDisplayName()
{
    const QString nickName = mPersonalMessage->emoticonString();
    const QString current = PLMyInfoManager::sharedManager().nickName();
    if (nickName == current)
        return;
    if (!nickName.isEmpty()) {
        if (mContext.session)
            mContext.session->setMyNickName(nickName);
        return;
    }
    // Buddies would see no name at all: the name stays as it was, and the
    // user is told so beside the window, which is closing.
    KCAlertRequest request;
    request.key = QStringLiteral("EmptyDisplayNameKept");
    request.title = PrefsWidgets::text("Parley");
    request.message = PrefsWidgets::text("EmptyDisplayNameKept").arg(current);
    KCAlerts().show(request);
}

// Gives -1 while the pop-up shows only the placeholder.
int GeneralPane::selectedLanguageIndex() const { return mLanguagePopupButton->currentIndex(); }

bool GeneralPane::isAutoStartOn() const { return mAutoStartButton->isChecked(); }

// With a folder stored, the list is the folder (its icon, the last part of its path, and the full
// path as item data), a separator, then the other-destination entry; without a folder it holds
// only that entry. For example, a stored folder gives items 0 folder, 1 separator and 2 other.
void GeneralPane::buildFileDestination()
{
    mReceivedFilePopupButton->clear();
    const QString folder = mContext.userPrefs.value(kDestinationPath).toString();
    if (!folder.isEmpty()) {
        QFileIconProvider icons;
        const QIcon icon = icons.icon(QFileInfo(folder));
        mReceivedFilePopupButton->addItem(icon.pixmap(16, 16), QFileInfo(folder).fileName(), folder);
        // insertSeparator(1) puts the separator right after the folder item and before the entry
        // added next.
        mReceivedFilePopupButton->insertSeparator(1);
    }
    // Also without a folder yet, so that one can be chosen at all.
    mReceivedFilePopupButton->addItem(PrefsWidgets::text("OtherDestination"));
    // Index 0 is the folder when one exists, otherwise the other-destination entry.
    mReceivedFilePopupButton->setCurrentIndex(0);
}

void GeneralPane::receivedFileActivated(int index)
{
    // The last item is always the other-destination entry: with a folder the count is 3, so index
    // 2 opens the chooser; without one the count is 1, so index 0 does.
    if (index == mReceivedFilePopupButton->count() - 1)
        selectDownloadPath();
}

void GeneralPane::selectDownloadPath()
{
    // mFolderChooser is a QPointer that clears when the dialog deletes itself on close, so this
    // returns only while a chooser is open.
    if (mFolderChooser)
        return;
    // The user's own folder, or the download folder when none is stored yet.
    QString start = mContext.userPrefs.value(kDestinationPath).toString();
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Parented to the window so the window-modal dialog attaches to it; open() returns at once and
    // the answer arrives through finished.
    auto *chooser = new QFileDialog(window(), QString(), start);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setWindowModality(Qt::WindowModal);
    mFolderChooser = chooser;
    connect(chooser, &QFileDialog::finished, this, [this, chooser](int result) {
        // A chosen folder is stored normalised by cleanPath, with no trailing separator or doubled
        // separators; a cancel stores nothing.
        if (result == QDialog::Accepted && !chooser->selectedFiles().isEmpty())
            mContext.userPrefs.insert(kDestinationPath, QDir::cleanPath(chooser->selectedFiles().constFirst()));
        // Rebuilt on cancel as well, so the pop-up leaves the other-destination entry and shows
        // the stored folder again.
        buildFileDestination();
    });
    chooser->open();
}

void GeneralPane::minutesEdited(const QString &text)
{
    // correctedMinutes yields a value only when the text must change, and setText then replaces
    // what the user typed.
    if (const auto corrected = GeneralPaneRules::correctedMinutes(text))
        mIntervalTimeField->setText(*corrected);
}

void GeneralPane::displayNameChanged()
{
    // Set while this method rewrites the text, because setEmoticonString emits textChanged again;
    // the guard makes that inner call return at once.
    if (mTruncating)
        return;
    const auto cut = GeneralPaneRules::truncatedDisplayName(mPersonalMessage->emoticonString());
    if (!cut)
        return;
    mTruncating = true;
    mPersonalMessage->setEmoticonString(*cut, mColorWell.color());
    // Rewriting the text moves the cursor, so it is put back at the end, where the user was
    // typing.
    mPersonalMessage->moveCursor(QTextCursor::End);
    mTruncating = false;
}

} // namespace parley
