/*
 * Builds the Orchard account pane on the account-linking base: an account box, a mini-nook
 * openness pop-up with a button to its page, and two alarm boxes. read() sets the texts and, when
 * signed in, shows the linked or unlinked state; when linked it also shows the options in force.
 * The options are enabled only while the account is linked, and save() sends only those that
 * differ from the ones in force. cprfResult takes the answer to a link request and updates the
 * box, the options and the stored ID. The three buttons open web pages built from the endpoint
 * servers.
 */
#include "OrchardPane.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "OrchardOptions.h"
#include "PrefsSession.h"
#include "PrefsShell.h"
#include "PrefsWidgets.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PrefsManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace parley {

// mIDField, mPasswordField and mCouplingButton, used below, come from the base; this pane adds its
// own widgets around them.
OrchardPane::OrchardPane(PrefsContext &context, AccountLinking &linking, QWidget *parent)
    : AccountLinkPane(context, linking, AccountLinking::Service::Orchard, parent)
{
    mOrchardTitle = PrefsWidgets::titleLabel(this);
    mOrchardTitleMsg = PrefsWidgets::guideLabel(this);
    mOrchardBox = new QGroupBox(this);
    mOrchardIDTitle = new QLabel(mOrchardBox);
    mOrchardPassTitle = new QLabel(mOrchardBox);
    mOrchardGuideMsg = PrefsWidgets::guideLabel(mOrchardBox);
    mMiniNookPublicTitle = PrefsWidgets::titleLabel(this);
    mMiniNookPublicGuideMsg = PrefsWidgets::guideLabel(this);
    mMiniNookPublic = new QLabel(this);
    mPopupMininookPublic = new QComboBox(this);
    mOrchardAlarmTitle = PrefsWidgets::titleLabel(this);
    mOrchardAlarm = PrefsWidgets::guideLabel(this);
    mSwitchOrTextAlarm = new QCheckBox(this);
    mSwitchOrMsgAlarm = new QCheckBox(this);
    mFindIDButton = new QPushButton(mOrchardBox);
    mOrchardJoinButton = new QPushButton(mOrchardBox);
    mMininookButton = new QPushButton(this);

    // The base lays out the account rows; the guide goes under them in row 2 across columns 0 and
    // 1, and the join button goes in column 2.
    QGridLayout *box = layOutAccountBox(mOrchardBox, mOrchardIDTitle, mOrchardPassTitle, mFindIDButton);
    box->addWidget(mOrchardGuideMsg, 2, 0, 1, 2);
    box->addWidget(mOrchardJoinButton, 2, 2, Qt::AlignTop);

    auto *publicRow = new QHBoxLayout;
    publicRow->addWidget(mMiniNookPublic);
    publicRow->addWidget(mPopupMininookPublic);
    publicRow->addStretch(1);
    // The stretch pushes the page button to the right edge.
    publicRow->addWidget(mMininookButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(mOrchardTitle);
    layout->addWidget(mOrchardTitleMsg);
    layout->addWidget(mOrchardBox);
    layout->addSpacing(6);
    layout->addWidget(mMiniNookPublicTitle);
    layout->addWidget(mMiniNookPublicGuideMsg);
    layout->addLayout(publicRow);
    layout->addSpacing(6);
    layout->addWidget(mOrchardAlarmTitle);
    layout->addWidget(mOrchardAlarm);
    layout->addWidget(mSwitchOrTextAlarm);
    layout->addWidget(mSwitchOrMsgAlarm);
    layout->addStretch(1);

    connect(mMininookButton, &QPushButton::clicked, this, &OrchardPane::miniNookAction);
    connect(mOrchardJoinButton, &QPushButton::clicked, this, &OrchardPane::joinAction);
    connect(mFindIDButton, &QPushButton::clicked, this, &OrchardPane::findIDPassAction);
}

bool OrchardPane::isLinked() const { return PrefsManager::orchard_Islinked(); }

void OrchardPane::read()
{
    mOrchardTitle->setText(PrefsWidgets::text("OrchardTitle"));
    mOrchardTitleMsg->setText(PrefsWidgets::text("OrchardTitleMsg"));
    mOrchardBox->setTitle(PrefsWidgets::text("OrchardBoxTitle"));
    mOrchardIDTitle->setText(PrefsWidgets::text("OrchardIDTitle"));
    mOrchardPassTitle->setText(PrefsWidgets::text("OrchardPassTitle"));
    mOrchardGuideMsg->setText(PrefsWidgets::text("OrchardGuideMsg"));
    mMiniNookPublicTitle->setText(PrefsWidgets::text("MininookPublicTitle"));
    mMiniNookPublicGuideMsg->setText(PrefsWidgets::text("MininookPublicGuideMsg"));
    mMiniNookPublic->setText(PrefsWidgets::text("MininookPublic"));
    mOrchardAlarmTitle->setText(PrefsWidgets::text("OrchardAlarmTitle"));
    mOrchardAlarm->setText(PrefsWidgets::text("OrchardAlarm"));
    mSwitchOrTextAlarm->setText(PrefsWidgets::text("SwitchTextAlarmTitle"));
    mSwitchOrMsgAlarm->setText(PrefsWidgets::text("SwitchMsgAlarmTitle"));
    mFindIDButton->setText(PrefsWidgets::text("FindIDButtonTitle"));
    mOrchardJoinButton->setText(PrefsWidgets::text("OrchardJoinButtonTitle"));
    mMininookButton->setText(PrefsWidgets::text("MininookButtonTitle"));
    // Refilled on each read so the titles follow the current language; index 0 is shown until the
    // options in force are shown.
    PrefsWidgets::fillPopupWithTitles(mPopupMininookPublic, OrchardOptions::openModeTitles());
    mPopupMininookPublic->setCurrentIndex(0);
    // No options are shown yet, so saveSignedOut has nothing to compare until showOptionsInForce
    // runs.
    mOptionsShown.reset();

    // Signed out, the fields are read-only and the buttons and options are disabled; the coupling
    // button gets its caption here because no link state is shown.
    if (!mContext.signedIn) {
        mIDField->setReadOnly(true);
        mPasswordField->setReadOnly(true);
        mFindIDButton->setEnabled(false);
        mCouplingButton->setEnabled(false);
        mCouplingButton->setText(PrefsWidgets::text("CouplingButtonTitle"));
        setOptionsEnabled(false);
        return;
    }
    mFindIDButton->setEnabled(true);
    mCouplingButton->setEnabled(true);
    // The linked state comes from the stored preference, and the ID shown is the one my info
    // holds.
    if (isLinked()) {
        showLinked(PLMyInfoManager::sharedManager().orchardID());
        showOptionsInForce();
        setOptionsEnabled(true);
    } else {
        showUnlinked();
        setOptionsEnabled(false);
    }
}

void OrchardPane::save()
{
    // Nothing is sent while signed out or unlinked, when the options are disabled.
    if (!mContext.signedIn || !isLinked())
        return;
    // Only what changed: an option the pop-up can't show stays as the server has it.
    const QVariantMap change = OrchardOptions::changedOptions(chosenOptions(), OrchardOptions::inForce());
    if (change.isEmpty())
        return;
    // setProfileValue takes the value first, then the key; the same map goes to the session when
    // there is one.
    for (auto it = change.cbegin(); it != change.cend(); ++it)
        PLMyInfoManager::sharedManager().setProfileValue(it.value().toString(), it.key());
    if (mContext.session)
        mContext.session->setCPRF(change, nullptr);
}

OrchardOptionValues OrchardPane::chosenOptions() const
{
    return {mPopupMininookPublic->currentIndex(), mSwitchOrTextAlarm->isChecked(), mSwitchOrMsgAlarm->isChecked()};
}

void OrchardPane::saveSignedOut(QStringList &notSaved)
{
    // Only options shown from the server can be compared; a change from them is reported, because
    // nothing is sent while signed out.
    if (mOptionsShown && !OrchardOptions::changedOptions(chosenOptions(), *mOptionsShown).isEmpty())
        notSaved << PrefsWidgets::text("UnsavedOrchardOptions");
}

void OrchardPane::cprfResult(const QVariantMap &userInfo)
{
    // The linking helper decides from the "tid" and "orcmn" values whether this answer is one it
    // handles and whether the link holds.
    const AccountLinking::Result result =
        mLinking.cprfResult(true, mContext.signedIn, userInfo.value(QStringLiteral("tid")).toString(),
                            userInfo.value(QStringLiteral("orcmn")).toString());
    if (!result.handled)
        return;
    if (result.linked) {
        // The ID is taken from the field the user typed into, and is stored as the account's
        // orchard ID.
        const QString id = mIDField->text();
        showLinked(id);
        showOptionsInForce();
        setOptionsEnabled(true);
        PLMyInfoManager::sharedManager().setOrchardID(id);
        mIDField->setFocus();
    } else {
        showUnlinked();
        setOptionsEnabled(false);
        // Cleared so that a later signed-out save does not compare against options of a link that
        // failed.
        mOptionsShown.reset();
    }
    // The alert key comes from the result in both cases.
    alert(result.alertKey);
}

void OrchardPane::setOptionsEnabled(bool enabled)
{
    mPopupMininookPublic->setEnabled(enabled);
    mSwitchOrTextAlarm->setEnabled(enabled);
    mSwitchOrMsgAlarm->setEnabled(enabled);
}

// Records what was shown, so saveSignedOut can tell an edit from the values in force.
void OrchardPane::showOptionsInForce()
{
    const OrchardOptionValues inForce = OrchardOptions::inForce();
    mOptionsShown = inForce;
    mPopupMininookPublic->setCurrentIndex(inForce.openModeIndex);
    mSwitchOrTextAlarm->setChecked(inForce.newTextAlarm);
    mSwitchOrMsgAlarm->setChecked(inForce.messageAlarm);
}

void OrchardPane::open(const QString &server, const char *path)
{
    // Without a server in the endpoints file there is no page to open.
    if (server.isEmpty() || !mContext.shell)
        return;
    // The path is appended as it stands, and each path passed in starts with a slash.
    mContext.shell->openURL(QUrl(server + QLatin1String(path)));
}

// Each button opens its page on a different endpoint server.
void OrchardPane::miniNookAction() { open(PLEndpoints::current().webSister, "/main2/preview_minicb.asp"); }

void OrchardPane::joinAction() { open(PLEndpoints::current().webSisterMember, "/main/regist/checkmember.jsp"); }

void OrchardPane::findIDPassAction() { open(PLEndpoints::current().webSisterHelp, "/id/id_main.asp"); }

} // namespace parley
