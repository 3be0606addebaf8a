// The Privacy, Firewall, Plug-in and account-linking panes against the
// recording facade, shell and plug-in host.
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "DistributedNotificationCenter.h"
#include "Preferences/FirewallPane.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Preferences/OrchardPane.h"
#include "Preferences/PlugInPane.h"
#include "Preferences/PrefsServices.h"
#include "PrefsWindowFixture.h"
#include "Preferences/PrivacyPane.h"
#include "PrivateBus.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"
#include "Preferences/VelaComPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace parley::test {
namespace {

using parley::userdefaults::defaults;

const QVariantMap kNewUserPrefs = KCDefaultUserPreferences();

// Registers a buddy with the shared buddy manager under the given CMN, then sets its ID, display
// name and flag string. The flag string is passed through unchanged. The tests learn which Privacy
// table the buddy lands in only from the rows the pane shows afterwards.
void addBuddy(const char *cmn, const char *id, const char *name, const char *flags)
{
    const PLBuddyPtr b = PLBuddyManager::sharedManager().createBuddyForCMN(QLatin1String(cmn));
    b->setVelaID(QLatin1String(id));
    b->setName(QLatin1String(name));
    b->setBuddyFlags(QLatin1String(flags));
}

// Collects each item's text in row order, so a whole table can be compared with one QStringList.
// An empty list widget gives an empty QStringList.
QStringList rows(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The localized label of the pseudo-row that stands for everyone who is not a buddy. The Privacy
// tables list it alongside the real buddies.
QString other() { return KCLocalizedString(QStringLiteral("PrivacyOtherBuddies")); }

// The server profile says: anybody may chat, memos from anybody.
void profileAllowsEverybody()
{
    // The values go into the shared my-info manager before signIn, so the pane reads them when it
    // opens. A test that resets the manager must call this again afterwards, as the case loop
    // below does.
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    me.setProfileValue(QStringLiteral("Y"), QStringLiteral("allow_nonbuddy_chat"));
    me.setProfileValue(QStringLiteral("N"), QStringLiteral("allow_buddy_only"));
}

// Each case starts from all switches off and turns some on. setCPRF must carry exactly the profile
// keys that changed, or not be called at all when nothing changed. The mapping is inverted for
// chat: ticking "check buddy" sends allow_nonbuddy_chat=N, while ticking memos sends
// allow_buddy_only=Y.
TEST_F(PrefsWindowTest, PrivacySendsOnlyTheChangedSwitches)
{
    const struct {
        const char *name;
        bool onlyAllowed;
        bool memos;
        // The expected argument lists of the setCPRF calls. An empty list means no call. Otherwise
        // there is a single call whose only argument is a map holding just the changed keys.
        QList<QVariantList> sent;
    } cases[] = {
        {"nothing changed", false, false, {}},
        {"only allowed", true, false, {{QVariantMap{{"allow_nonbuddy_chat", "N"}}}}},
        {"memos", false, true, {{QVariantMap{{"allow_buddy_only", "Y"}}}}},
        {"both", true, true, {{QVariantMap{{"allow_nonbuddy_chat", "N"}, {"allow_buddy_only", "Y"}}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorded calls and resets the profile so every case starts from the same
        // baseline. Without the reset, the values written back by the previous case would stay in
        // the profile and change what counts as "changed".
        mSession.calls.clear();
        PLMyInfoManager::sharedManager().resetForTesting();
        profileAllowsEverybody();
        QVariantMap prefs = kNewUserPrefs;
        // Forces the encrypt preference off so its checkbox starts unchecked. The test can then
        // see the pane store it, even though it is never sent to the server.
        prefs.insert(QStringLiteral("PrivacyEncrypt"), false);
        signIn(sisterID("me"), prefs);
        PrivacyPane *pane = openWindow()->privacyPane();
        // All three start unchecked, matching the profile (nonbuddy chat Y, buddy only N) and the
        // stored preference.
        EXPECT_FALSE(pane->checkBuddyButton()->isChecked());
        EXPECT_FALSE(pane->allowNoteButton()->isChecked());
        EXPECT_FALSE(pane->encryptButton()->isChecked());
        pane->checkBuddyButton()->setChecked(c.onlyAllowed);
        pane->allowNoteButton()->setChecked(c.memos);
        // Encrypt is set in every case. It is a local preference only, so it never shows up in
        // setCPRF but is always written to the user dictionary.
        pane->encryptButton()->setChecked(true);
        // Closing the window is what commits the pane. Every expectation below reads the result of
        // this close.
        closeWindow();
        EXPECT_EQ(mSession.callsOf("setCPRF"), c.sent);
        const QVariantMap stored = defaults().userDictionary(mUser.id);
        EXPECT_TRUE(stored.value(QStringLiteral("PrivacyEncrypt")).toBool()) << "always written";
        // The stored flag is the inverse of the checkbox. For example, onlyAllowed true stores
        // false, and onlyAllowed false stores true.
        EXPECT_EQ(stored.value(QStringLiteral("PrivacyCheckBuddy")).toBool(), !c.onlyAllowed);
        // The memo preference is only checked when it was switched on. The unchanged case asserts
        // nothing about it.
        if (c.memos) {
            EXPECT_TRUE(stored.value(QStringLiteral("PrivacyAllowNote")).toBool());
        }
        // The pane writes the sent value back into the local profile. With "only allowed" ticked
        // the key reads N; otherwise the Y set by profileAllowsEverybody stays.
        EXPECT_EQ(PLMyInfoManager::sharedManager().profileValueForKey(QStringLiteral("allow_nonbuddy_chat")),
                  c.onlyAllowed ? QStringLiteral("N") : QStringLiteral("Y"));
    }
}

// Who may reach the user and how messages are encrypted are two options,
// each with its own description.
TEST_F(PrefsWindowTest, PrivacyAndEncryptionHaveTheirOwnDescriptions)
{
    signIn(sisterID("me"), kNewUserPrefs);
    PrivacyPane *pane = openWindow()->privacyPane();
    QStringList texts;
    // findChildren searches recursively by default, so labels inside nested layouts are counted
    // too.
    for (const QLabel *label : pane->findChildren<QLabel *>())
        texts << label->text();
    const QString privacy = KCLocalizedString(QStringLiteral("PrivacyGuide"));
    const QString encryption = KCLocalizedString(QStringLiteral("PrivacyEncryptGuide"));
    EXPECT_NE(privacy, encryption);
    // Requiring a count of exactly one catches both a missing guide text and a duplicated one.
    EXPECT_EQ(texts.count(privacy), 1);
    EXPECT_EQ(texts.count(encryption), 1);
}

TEST_F(PrefsWindowTest, OtherBuddiesRowMovesBetweenTheTablesWithoutSending)
{
    profileAllowsEverybody();
    signIn(sisterID("me"), kNewUserPrefs);
    PrivacyPane *pane = openWindow()->privacyPane();
    // With no buddies, the pseudo-row is the only row and starts on the allowed side because the
    // profile allows non-buddy chat.
    EXPECT_EQ(rows(pane->allowTable()), QStringList{other()});
    EXPECT_TRUE(rows(pane->denyTable()).isEmpty());
    pane->allowTable()->setCurrentRow(0);
    pane->blockButton()->click();
    // Moving the pseudo-row to the deny table is the same as ticking "check buddy", and moving it
    // back unticks it.
    EXPECT_TRUE(pane->checkBuddyButton()->isChecked());
    EXPECT_TRUE(rows(pane->allowTable()).isEmpty());
    EXPECT_EQ(rows(pane->denyTable()), QStringList{other()});
    pane->denyTable()->setCurrentRow(0);
    pane->allowButton()->click();
    EXPECT_FALSE(pane->checkBuddyButton()->isChecked());
    EXPECT_EQ(rows(pane->allowTable()), QStringList{other()});
    // The pseudo-row only changes local state, unlike a real buddy. Since the window is never
    // closed here, nothing has been sent.
    EXPECT_TRUE(mSession.calls.isEmpty());
}

TEST_F(PrefsWindowTest, BlockAndAllowAreSentAtOnce)
{
    profileAllowsEverybody();
    addBuddy("1", "ann@x.test", "Ann", "1100");
    addBuddy("2", "ben@x.test", "Ben", "0010");
    signIn(sisterID("me"), kNewUserPrefs);
    PrivacyPane *pane = openWindow()->privacyPane();
    // The pseudo-row stays first. Real buddies follow as "Name (ID)".
    EXPECT_EQ(rows(pane->allowTable()), (QStringList{other(), QStringLiteral("Ann (ann@x.test)")}));
    EXPECT_EQ(rows(pane->denyTable()), QStringList{QStringLiteral("Ben (ben@x.test)")});
    // Row 1 is Ann, because row 0 is the pseudo-row.
    pane->allowTable()->setCurrentRow(1);
    pane->blockButton()->click();
    pane->denyTable()->setCurrentRow(0);
    pane->allowButton()->click();
    // Each click sends its block or unblock right away, one call per click, in click order.
    EXPECT_EQ(mSession.calls, (QList<Call>{{QStringLiteral("blockBuddy"), {QStringLiteral("ann@x.test")}},
                                           {QStringLiteral("unblockBuddy"), {QStringLiteral("ben@x.test")}}}));

    // The tables follow the buddy manager.
    PLBuddyManager::sharedManager().buddyForID(QStringLiteral("ann@x.test"))->setBuddyFlags(QStringLiteral("1010"));
    // The update notification makes the pane rebuild both tables. After the flag change Ann is
    // expected on the deny side next to Ben, giving two rows.
    PLBuddyManager::sharedManager().postBuddyUpdatedNotification(QStringLiteral("ann@x.test"));
    EXPECT_EQ(rows(pane->denyTable()).size(), 2);

    // Not logged in: nothing goes out.
    mSession.calls.clear();
    // With the recording session marked as logged out, clicking allow must record no call at all.
    mSession.loggedIn = false;
    pane->denyTable()->setCurrentRow(0);
    pane->allowButton()->click();
    EXPECT_TRUE(mSession.calls.isEmpty());
}

TEST_F(PrefsWindowTest, PrivacyMenusActOnTheSelectedBuddy)
{
    profileAllowsEverybody();
    addBuddy("1", "ann@x.test", "Ann", "0100"); // allowed, not on my list, not on hers
    signIn(sisterID("me"), kNewUserPrefs);
    PrivacyPane *pane = openWindow()->privacyPane();
    pane->allowTable()->setCurrentRow(1);
    // Builds the context menu for the current row of the chosen table, so it must be called after
    // the row is selected.
    QMenu *menu = pane->menuFor(PrivacyLists::Table::Allowed);
    const QList<QAction *> actions = menu->actions();
    // ASSERT stops the test before actions[0] is read if the count differs.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), KCLocalizedString(QStringLiteral("ShowBuddyProfile")).arg(QStringLiteral("ann@x.test")));
    for (QAction *action : actions)
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    // Triggering all four actions in menu order. One goes to the shell (the profile); the other
    // three reach the session as showBuddy, blockBuddy and removeBuddyFlag, all for Ann's ID.
    for (QAction *action : actions)
        action->trigger();
    EXPECT_EQ(mShell.calls, QStringList{QStringLiteral("showBuddyProfile ann@x.test")});
    EXPECT_EQ(mSession.calls, (QList<Call>{{QStringLiteral("showBuddy"), {QStringLiteral("ann@x.test")}},
                                           {QStringLiteral("blockBuddy"), {QStringLiteral("ann@x.test")}},
                                           {QStringLiteral("removeBuddyFlag"),
                                            {QStringLiteral("ann@x.test"), QStringLiteral("AL")}}}));

    // The pseudo-row carries no buddy, so every action in a menu built for it is disabled.
    pane->allowTable()->setCurrentRow(0); // the other-buddies row: no buddy
    for (QAction *action : pane->menuFor(PrivacyLists::Table::Allowed)->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
}

TEST_F(PrefsWindowTest, PrivacySignedOutShowsNothingAndDisablesTheButtons)
{
    addBuddy("1", "ann@x.test", "Ann", "1100");
    // No signIn here, so the pane opens signed out.
    PrivacyPane *pane = openWindow()->privacyPane();
    // The rows still exist, one for the pseudo-row and one for Ann, but their text is blank.
    EXPECT_EQ(rows(pane->allowTable()), (QStringList{QString(), QString()}));
    EXPECT_FALSE(pane->blockButton()->isEnabled());
    EXPECT_FALSE(pane->allowButton()->isEnabled());
    EXPECT_FALSE(pane->checkBuddyButton()->isEnabled());
    EXPECT_FALSE(pane->encryptButton()->isEnabled());
}

TEST_F(PrefsWindowTest, FirewallSavesWhatTheFormSays)
{
    // Gives each proxy kind a known port, so switching the pop-up can be checked against the
    // kind's own key.
    defaults().setString(QStringLiteral("1080"), QStringLiteral("ProxyPortSocks4"));
    defaults().setString(QStringLiteral("1081"), QStringLiteral("ProxyPortSocks5"));
    defaults().setString(QStringLiteral("8080"), QStringLiteral("ProxyPortHTTP"));
    const struct {
        const char *name;
        // The 1-based value stored as ProxyIndex. The combo box index is kind - 1.
        int kind;
        const char *server;
        const char *p2p;
        // UseProxy expected after closing. It is false when the server field is empty, even though
        // the checkbox was ticked.
        bool useProxy;
        const char *portKey;
        const char *port;
        const char *user;
        // The expected P2PPort. "6000" and "7000" are kept as typed, while "0" and "abc" both end
        // up as "5004".
        const char *stored;
    } cases[] = {
        {"http", 1, "proxy.test", "6000", true, "ProxyPortHTTP", "3128", "me", "6000"},
        {"socks4 empties user and password", 2, "socks.test", "0", true, "ProxyPortSocks4", "1090", "", "5004"},
        {"socks5", 3, "socks.test", "abc", true, "ProxyPortSocks5", "1091", "me", "5004"},
        {"no server", 1, "", "7000", false, "ProxyPortHTTP", "3129", "me", "7000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FirewallPane *pane = openWindow()->firewallPane();
        // Every case starts with the proxy off because of the reset at the end of the loop, so
        // this click turns it on. The ASSERT guards that assumption.
        pane->useProxyButton()->click();
        ASSERT_TRUE(pane->useProxyButton()->isChecked());
        pane->userField()->setText(QStringLiteral("me"));
        pane->passwordField()->setText(QStringLiteral("secret"));
        QComboBox *kinds = pane->proxyModePopup();
        kinds->setCurrentIndex(c.kind - 1);
        // setCurrentIndex does not emit activated, because that signal fires only on user
        // interaction. The test emits it itself to run the handler that swaps the port field to
        // the chosen kind.
        emit kinds->activated(c.kind - 1);
        EXPECT_EQ(pane->portField()->text(), defaults().stringForKey(QLatin1String(c.portKey)))
            << "each kind shows its own port";
        pane->serverField()->setText(QLatin1String(c.server));
        pane->portField()->setText(QLatin1String(c.port));
        pane->p2pPortField()->setText(QLatin1String(c.p2p));
        // A snapshot of all three ports, joined with '/' in the same order as keys below. After
        // closing, the test checks that only the chosen kind's key changed.
        const QString othersBefore = defaults().stringForKey(QStringLiteral("ProxyPortHTTP")) + QLatin1Char('/')
            + defaults().stringForKey(QStringLiteral("ProxyPortSocks4")) + QLatin1Char('/')
            + defaults().stringForKey(QStringLiteral("ProxyPortSocks5"));
        closeWindow();
        EXPECT_EQ(defaults().boolForKey(QStringLiteral("UseProxy")), c.useProxy);
        EXPECT_EQ(defaults().integerForKey(QStringLiteral("ProxyIndex")), c.kind);
        EXPECT_EQ(defaults().stringForKey(QLatin1String(c.portKey)), QLatin1String(c.port));
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("ProxyServer")), QLatin1String(c.server));
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("ProxyUser")), QLatin1String(c.user));
        // The password is expected to be cleared exactly when the user name is, which is the
        // SOCKS4 case.
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("ProxyPassword")),
                  QLatin1String(c.user).isEmpty() ? QString() : QStringLiteral("secret"));
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("P2PPort")), QLatin1String(c.stored));
        // The password lives in the user defaults file, which only its owner can read.
        const QFile::Permissions mode = QFile::permissions(defaults().path());
        EXPECT_TRUE(mode & QFile::ReadOwner);
        EXPECT_FALSE(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
        // The other kinds' ports are as they were.
        QStringList ports = othersBefore.split(QLatin1Char('/'));
        const char *const keys[] = {"ProxyPortHTTP", "ProxyPortSocks4", "ProxyPortSocks5"};
        // Skips the chosen kind's key, which is allowed to change.
        for (int i = 0; i < 3; ++i)
            if (QLatin1String(keys[i]) != QLatin1String(c.portKey)) {
                EXPECT_EQ(defaults().stringForKey(QLatin1String(keys[i])), ports[i]) << keys[i];
            }
        // Reset the proxy for the next case.
        defaults().setBool(false, QStringLiteral("UseProxy"));
    }
}

TEST_F(PrefsWindowTest, ImportTakesTheSystemsHttpProxy)
{
    // qgetenv returns a null array when the variable is unset, which the restore below uses to
    // skip putting back a value that never existed.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://proxy.test:3128");
    // Proxy on with kind 1 (HTTP), the only kind for which the import button is shown.
    defaults().setBool(true, QStringLiteral("UseProxy"));
    defaults().setInteger(1, QStringLiteral("ProxyIndex"));
    FirewallPane *pane = openWindow()->firewallPane();
    ASSERT_TRUE(pane->importButton()->isVisibleTo(pane)) << "an HTTP proxy can be imported";
    pane->importButton()->click();
    // The import runs asynchronously. The test polls isImporting until it turns false, giving up
    // at the limit passed in.
    EXPECT_TRUE(waitUntil([pane] { return !pane->isImporting(); }, 20000));
    // Host and port come from the http_proxy URL, here proxy.test and 3128.
    EXPECT_EQ(pane->serverField()->text(), QStringLiteral("proxy.test"));
    EXPECT_EQ(pane->portField()->text(), QStringLiteral("3128"));

    // No proxy in the system: the fields stay.
    qunsetenv("http_proxy");
    // A marker value that lets the test tell whether the failed import overwrote the field.
    pane->serverField()->setText(QStringLiteral("kept.test"));
    pane->importButton()->click();
    EXPECT_TRUE(waitUntil([pane] { return !pane->isImporting(); }, 20000));
    EXPECT_EQ(pane->serverField()->text(), QStringLiteral("kept.test"));
    // Restores the caller's proxy before the SOCKS check, which does not depend on the variable.
    if (!saved.isNull())
        qputenv("http_proxy", saved);

    // A SOCKS proxy offers no import.
    pane->proxyModePopup()->setCurrentIndex(1);
    // Index 1 is kind 2, SOCKS4, matching the firewall cases above.
    emit pane->proxyModePopup()->activated(1);
    EXPECT_FALSE(pane->importButton()->isVisibleTo(pane));
}

// Adds a private D-Bus for the plug-in pane. Quit requests cross that bus, while the answering
// quit notification is posted on the in-process default center.
class PlugInPaneTest : public PrefsWindowTest
{
protected:
    void SetUp() override
    {
        PrefsWindowTest::SetUp();
        // The whole fixture is skipped when no bus daemon can be started.
        if (!PrivateBus::available() || !mBus.isRunning())
            GTEST_SKIP() << "no dbus-daemon";
        // Two connections on one private bus. mCenter plays the messenger and is handed to
        // PrefsServices; mListener plays the plug-in side and records the object of each quit
        // request in quits.
        mCenter = std::make_unique<DistributedNotificationCenter>(mBus.connect(QStringLiteral("prefs-messenger")));
        mListener = std::make_unique<DistributedNotificationCenter>(mBus.connect(QStringLiteral("prefs-plugin")));
        mListener->addObserver(QLatin1String(notifications::kQuitPlugInProcess),
                               [this](const DistributedNotification &n) { quits << n.object; });
        // Passes a raw pointer. TearDown clears it before the fixture's unique_ptr destroys the
        // center.
        PrefsServices::setDistributedCenter(mCenter.get());
        // Two entries: the message box with a pending newVersion, and another plug-in without one.
        mHost.entries = {{{"id", QLatin1String(notifications::kMessageBoxPlugInID)},
                          {"name", "Pigeonhole"},
                          {"description", "Memos and chats"},
                          {"version", "1.0"},
                          {"newVersion", "1.2"}},
                         {{"id", "other-plugin"}, {"name", "Other"}, {"description", "Another"}, {"version", "2.0"}}};
        mHost.facts[QLatin1String(notifications::kMessageBoxPlugInID)] = {true, true, true, true};
        mHost.facts[QStringLiteral("other-plugin")] = {false, true, false, false};
        // Sign-in and pane opening come after the host is filled, so the table is built from these
        // entries.
        signIn(sisterID("me"), kNewUserPrefs);
        mPane = openWindow()->plugInPane();
    }
    void TearDown() override
    {
        PrefsServices::setDistributedCenter(nullptr);
        PrefsWindowTest::TearDown();
    }
    // Simulates the plug-in's reply. The pane acts only when both the id and the key match a
    // request it made.
    void postQuit(const QString &id, const char *key)
    {
        NotificationCenter::defaultCenter().post(QLatin1String(notifications::kPlugInQuit), nullptr,
                                                 {{QStringLiteral("id"), id}, {QStringLiteral("key"), QLatin1String(key)}});
    }

    PrivateBus mBus;
    std::unique_ptr<DistributedNotificationCenter> mCenter;
    std::unique_ptr<DistributedNotificationCenter> mListener;
    QStringList quits;
    PlugInPane *mPane = nullptr;
};

TEST_F(PlugInPaneTest, RowsAndButtonsOfTheSelectedPlugIn)
{
    QTableWidget *table = mPane->table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), KCLocalizedString(QStringLiteral("Pigeonhole"))) << "the box in the interface language";
    // Row 1 column 1 shows the not-installed label.
    EXPECT_EQ(table->item(1, 1)->text(), KCLocalizedString(QStringLiteral("NotInstalled"))) << "no file at its path";
    // With no row selected, the buttons are disabled and the name field is empty.
    EXPECT_FALSE(mPane->installButton()->isEnabled());
    EXPECT_TRUE(mPane->nameField()->text().isEmpty());

    table->selectRow(0);
    EXPECT_FALSE(mPane->installButton()->isEnabled());
    EXPECT_TRUE(mPane->updateButton()->isEnabled());
    EXPECT_FALSE(mPane->removeButton()->isEnabled()) << "the message box is never removed here";
    EXPECT_TRUE(mPane->autoStartButton()->isEnabled());
    EXPECT_TRUE(mPane->autoStartButton()->isChecked());
    EXPECT_EQ(mPane->nameField()->text(), KCLocalizedString(QStringLiteral("Pigeonhole"))) << "the box in the interface language";
    EXPECT_TRUE(mPane->descriptionField()->text().contains(QStringLiteral("1.2")));

    table->selectRow(1);
    EXPECT_FALSE(mPane->autoStartButton()->isEnabled());
    EXPECT_FALSE(mPane->autoStartButton()->isChecked());
    EXPECT_FALSE(mPane->updateButton()->isEnabled());
    EXPECT_TRUE(mPane->removeButton()->isEnabled());
    // Changing a fact does not refresh the buttons on its own. Selecting row 0 and then row 1
    // reruns the selection handler, which enables auto-start, so the click sends
    // setPluginAutoLaunch with 1.
    mHost.facts[QStringLiteral("other-plugin")].enableAutoLaunch = true;
    table->selectRow(0);
    table->selectRow(1);
    mPane->autoStartButton()->click();
    EXPECT_EQ(mHost.calls, QStringList{QStringLiteral("setPluginAutoLaunch other-plugin 1")});

    // Clearing the selection disables Remove and blanks the name again.
    table->clearSelection();
    EXPECT_FALSE(mPane->removeButton()->isEnabled());
    EXPECT_TRUE(mPane->nameField()->text().isEmpty());
}

TEST_F(PlugInPaneTest, UpgradeAsksThePlugInToQuitThenUpdates)
{
    const QString box = QLatin1String(notifications::kMessageBoxPlugInID);
    mPane->table()->selectRow(0);
    mPane->updateButton()->click();
    // Updating starts by asking the host to quit the plug-in with the updatePlugIn_Preference key.
    // The request also reaches the listener over the bus.
    EXPECT_EQ(mHost.calls, QStringList{QStringLiteral("quitPlugin %1 updatePlugIn_Preference").arg(box)});
    // Bus delivery is asynchronous, hence the wait.
    EXPECT_TRUE(waitUntil([this] { return !quits.isEmpty(); }));
    EXPECT_EQ(quits, QStringList{box});
    mHost.calls.clear();
    postQuit(box, "updatePlugIn_Preference");
    // Only after the matching quit reply does the pane update the plug-in and then show the
    // updater, with the flags as recorded.
    EXPECT_EQ(mHost.calls, (QStringList{QStringLiteral("updatePlugIn %1 1").arg(box),
                                        QStringLiteral("showPlugInUpdater %1 0").arg(box)}));
    mHost.calls.clear();
    postQuit(box, "updatePlugIn_App");
    EXPECT_TRUE(mHost.calls.isEmpty()) << "another window's key is not ours";
}

TEST_F(PlugInPaneTest, RemoveAsksTheUserThenThePlugIn)
{
    mPane->table()->selectRow(1);
    // Queues the answer for the next alert, so the click below is cancelled.
    mAlerts->answer(1); // Cancel
    mPane->removeButton()->click();
    EXPECT_EQ(mAlerts->keys(), QStringList{QStringLiteral("PlugInRemoveMsg")});
    // The confirmation message names the plug-in being removed.
    EXPECT_TRUE(mAlerts->shown.front().message.contains(QStringLiteral("Other")));
    EXPECT_TRUE(mHost.calls.isEmpty());

    mAlerts->answer(0);
    mPane->removeButton()->click();
    EXPECT_EQ(mHost.calls, QStringList{QStringLiteral("quitPlugin other-plugin removePlugIn_Preference")});
    EXPECT_TRUE(waitUntil([this] { return !quits.isEmpty(); }));
    EXPECT_EQ(quits, QStringList{QStringLiteral("other-plugin")});
    mHost.calls.clear();
    // The host entry is dropped before the reply, so re-reading the table after removal shows one
    // row.
    mHost.entries.removeLast();
    postQuit(QStringLiteral("other-plugin"), "removePlugIn_Preference");
    EXPECT_EQ(mHost.calls, QStringList{QStringLiteral("removePlugIn other-plugin")});
    EXPECT_EQ(mPane->table()->rowCount(), 1) << "the table is read again";
}

TEST_F(PlugInPaneTest, FinishedUpdateRefreshesTheSelectedRow)
{
    const QString box = QLatin1String(notifications::kMessageBoxPlugInID);
    mPane->table()->selectRow(0);
    EXPECT_TRUE(mPane->updateButton()->isEnabled());
    // Makes the host report the box as up to date, with 1.2 now as the installed version.
    mHost.facts[box].needUpdate = false;
    mHost.entries[0].remove(QStringLiteral("newVersion"));
    mHost.entries[0].insert(QStringLiteral("version"), QStringLiteral("1.2"));
    // The update-completed notification makes the pane re-read the selected row, disabling Update.
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kUpdateControllerCompleted));
    EXPECT_FALSE(mPane->updateButton()->isEnabled());
    EXPECT_TRUE(mPane->descriptionField()->text().contains(QStringLiteral("1.2")));
}

TEST_F(PrefsWindowTest, LinkButtonSendsOneRequestUntilTheAnswer)
{
    signIn(sisterID("me"), kNewUserPrefs);
    VelaComPane *pane = openWindow()->velaComPane();
    pane->couplingButton()->click();
    // An empty ID raises the error alert and sends nothing.
    EXPECT_EQ(mAlerts->keys(), QStringList{QStringLiteral("OrchardCouleIDPassErr")}) << "an empty ID";
    EXPECT_TRUE(mSession.calls.isEmpty());

    pane->idField()->setText(QStringLiteral("dana"));
    pane->passwordField()->setText(QStringLiteral("dana-pw"));
    pane->couplingButton()->click();
    // The second click comes while the first request is still waiting and is ignored, so exactly
    // one setVelaInterlock call is recorded.
    pane->couplingButton()->click();
    EXPECT_EQ(mSession.callsOf("setVelaInterlock"),
              (QList<QVariantList>{{QStringLiteral("dana"), QStringLiteral("dana-pw")}}));
    // The window keeps the transaction id the recording session handed out, 7 here, to match the
    // answer.
    EXPECT_EQ(mWindow->linking().velaTID(), 7);
}

TEST_F(PrefsWindowTest, ALinkThatWentNowhereLeavesTheButtonLive)
{
    // A negative transaction id means the request never got started. The window does not wait, so
    // both clicks send.
    mSession.nextTid = -1;
    signIn(portalID("me"), kNewUserPrefs);
    OrchardPane *pane = openWindow()->orchardPane();
    pane->idField()->setText(QStringLiteral("erin"));
    pane->passwordField()->setText(QStringLiteral("pw"));
    pane->couplingButton()->click();
    pane->couplingButton()->click();
    EXPECT_EQ(mSession.callsOf("setOrchardInterlock").size(), 2);
    EXPECT_FALSE(mWindow->linking().isWaiting());
}

TEST_F(PrefsWindowTest, CancellingTheUnlinkQuestionKeepsTheLink)
{
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    // A login type, an Orchard CMN and an ID together make the pane show the linked state. That
    // means a read-only ID, the unlink title on the button and an enabled public pop-up.
    me.setLoginType(QStringLiteral("N"));
    me.setOrchardCMN(QStringLiteral("900001"));
    me.setOrchardID(QStringLiteral("erin@orchard"));
    signIn(portalID("me"), kNewUserPrefs);
    OrchardPane *pane = openWindow()->orchardPane();
    EXPECT_EQ(pane->idField()->text(), QStringLiteral("erin@orchard"));
    EXPECT_TRUE(pane->idField()->isReadOnly());
    EXPECT_EQ(pane->couplingButton()->text(), KCLocalizedString(QStringLiteral("CouplingButtonOffTitle")));
    EXPECT_TRUE(pane->publicPopup()->isEnabled());
    // The first click is cancelled at the unlink question, so no reset is sent. The second click
    // is confirmed.
    mAlerts->answer(1);
    pane->couplingButton()->click();
    EXPECT_EQ(mAlerts->keys(), QStringList{QStringLiteral("OrchardCoupleOffMsg")});
    EXPECT_TRUE(mSession.calls.isEmpty());
    mAlerts->answer(0);
    pane->couplingButton()->click();
    EXPECT_EQ(mSession.callsOf("resetOrchardInterlock").size(), 1);
    // After a confirmed unlink, the window waits for the server's answer.
    EXPECT_TRUE(mWindow->linking().isWaiting());
}

TEST_F(PrefsWindowTest, SisterServiceOptionsAreSentOnlyWhenChanged)
{
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    me.setLoginType(QStringLiteral("N"));
    me.setOrchardCMN(QStringLiteral("900001"));
    // A value the pop-up can't show.
    me.setProfileValue(QStringLiteral("N"), QStringLiteral("orchard_open_mode"));
    me.setProfileValue(QStringLiteral("Y"), QStringLiteral("orchard_noti1"));
    signIn(portalID("me"), kNewUserPrefs);
    OrchardPane *pane = openWindow()->orchardPane();
    // The pop-up has three entries. The stored N is shown at index 2.
    EXPECT_EQ(pane->publicPopup()->count(), 3);
    EXPECT_EQ(pane->publicPopup()->currentIndex(), 2);
    // orchard_noti1=Y shows as the text alarm being checked.
    EXPECT_TRUE(pane->textAlarmButton()->isChecked());
    closeWindow();
    // Closing without touching anything sends nothing, so the server's original value is not
    // replaced by what the pop-up shows.
    EXPECT_TRUE(mSession.callsOf("setCPRF").isEmpty()) << "the server's N stays";

    pane = openWindow()->orchardPane();
    // Only the message alarm changes, so the map holds just orchard_noti2. The open mode stays N
    // both on the server and locally.
    pane->messageAlarmButton()->setChecked(true);
    closeWindow();
    EXPECT_EQ(mSession.callsOf("setCPRF"), (QList<QVariantList>{{QVariantMap{{"orchard_noti2", "Y"}}}}));
    EXPECT_EQ(me.profileValueForKey(QStringLiteral("orchard_noti2")), QStringLiteral("Y"));
    EXPECT_EQ(me.profileValueForKey(QStringLiteral("orchard_open_mode")), QStringLiteral("N"));
}

TEST_F(PrefsWindowTest, SisterServicePagesOpenAtTheEndpointsHosts)
{
    PLEndpoints endpoints = PLEndpoints::current();
    // A copy put back at the end, so later tests see the original endpoints.
    const PLEndpoints saved = endpoints;
    endpoints.webSister = QStringLiteral("http://sister.test");
    endpoints.webSisterMember = QStringLiteral("http://member.sister.test:81");
    endpoints.webSisterHelp = QStringLiteral("http://help.sister.test");
    PLEndpoints::setCurrent(endpoints);
    signIn(portalID("me"), kNewUserPrefs);
    OrchardPane *pane = openWindow()->orchardPane();
    pane->miniNookButton()->click();
    pane->joinButton()->click();
    pane->findIDButton()->click();
    // Each button opens its own endpoint's host, port included, with a fixed path appended.
    EXPECT_EQ(mShell.urls, (QList<QUrl>{QUrl(QStringLiteral("http://sister.test/main2/preview_minicb.asp")),
                                        QUrl(QStringLiteral("http://member.sister.test:81/main/regist/checkmember.jsp")),
                                        QUrl(QStringLiteral("http://help.sister.test/id/id_main.asp"))}));
    closeWindow();
    signIn(sisterID("me"), kNewUserPrefs);
    VelaComPane *vela = openWindow()->velaComPane();
    vela->joinButton()->click();
    vela->findIDButton()->click();
    // The Vela pane opens no URLs itself. It asks the shell to show its join and find-ID pages,
    // each with argument 1.
    EXPECT_EQ(mShell.calls, (QStringList{QStringLiteral("showVelaJoin 1"), QStringLiteral("showVelaFindID 1")}));
    PLEndpoints::setCurrent(saved);
}

} // namespace
} // namespace parley::test
