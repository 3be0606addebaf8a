// The preferences window: its toolbar and pane switching, the save cycle
// signed out and signed in, the language change, and the General,
// Notification and Message panes.
#include "BuddyManagement/PLMyInfoManager.h"
#include "Preferences/GeneralPane.h"
#include "Preferences/MessagePane.h"
#include "Preferences/NotificationPane.h"
#include "Preferences/AutostartEntry.h"
#include "Preferences/FirewallPane.h"
#include "Preferences/PrefsColorWell.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "PrefsWindowFixture.h"
#include "Preferences/SoundOptionSheet.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace parley::test {
namespace {

using parley::userdefaults::defaults;

// Built once when the test program starts, not per test, so no test can change it for the others.
// Tests that never touch a key expect its value here back after a close, such as awayTimeInterval
// 10 and PrivacyEncrypt true.
const QVariantMap kNewUser = KCDefaultUserPreferences();

// Each kind of account gets the same five leading panes plus its own tail, and the window always
// opens on General with General's localized title.
TEST_F(PrefsWindowTest, ToolbarHoldsThePanesOfTheAccount)
{
    // These come first in this order for every account; the check below compares whole lists, so
    // order counts as much as membership.
    const QStringList common{"PLPREFSGeneral", "PLPREFSNotification", "PLPREFSMessage", "PLPREFSPrivacy",
                             "PLPREFSFirewall"};
    // tail is what follows the common five: portal IDs add Plugin and Orchard, sister-service IDs
    // add Plugin and VelaCom, and global mode adds Orchard alone.
    const struct {
        const char *name;
        QString userID;
        bool globalMode;
        QStringList tail;
    } cases[] = {
        {"portal ID", portalID("me"), false, {"PLPREFSPlugin", "PLPREFSOrchard"}},
        {"sister-service ID", sisterID("me"), false, {"PLPREFSPlugin", "PLPREFSVelaCom"}},
        {"global mode", sisterID("me"), true, {"PLPREFSOrchard"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before signing in and opening, so the new window's toolbar is built under this mode.
        // Every case sets it, so one case's mode never carries into the next.
        PLMyInfoManager::sharedManager().setGlobalMode(c.globalMode);
        signIn(c.userID, kNewUser);
        PrefsController *window = openWindow();
        // For the portal case this is 5 + 2 = 7 identifiers, ending in PLPREFSPlugin,
        // PLPREFSOrchard.
        EXPECT_EQ(window->toolbarItemIdentifiers(), common + c.tail);
        EXPECT_EQ(window->selectedItemIdentifier(), QStringLiteral("PLPREFSGeneral"));
        EXPECT_EQ(window->windowTitle(), KCLocalizedString(QStringLiteral("General")));
        EXPECT_EQ(window->currentPane(), window->generalPane());
        // Being in the toolbar is not enough: itemList must also hold every identifier.
        for (const QString &id : common + c.tail)
            EXPECT_TRUE(window->itemList().contains(id)) << id.toStdString();
        // Closed in each case, so the next case opens a fresh window for its own account.
        closeWindow();
    }
}

// Every switch keeps the window's top edge where the General pane left it and sizes the window
// exactly to the new pane, which cannot be resized.
TEST_F(PrefsWindowTest, SwitchingPanesKeepsTheTopEdgeAndFitsThePane)
{
    signIn(sisterID("me"), kNewUser);
    PrefsController *window = openWindow();
    // Read once with General showing; every later pane is compared with this one value.
    const int top = window->geometry().top();
    const struct {
        // A pointer to a PrefsController member, called as (window->*p.show)(), so one loop drives
        // every pane.
        void (PrefsController::*show)();
        const char *id;
        const char *title;
    } panes[] = {
        {&PrefsController::showNotification, "PLPREFSNotification", "Notification"},
        {&PrefsController::showPrivacy, "PLPREFSPrivacy", "Privacy"},
        {&PrefsController::showMessage, "PLPREFSMessage", "Message"},
        {&PrefsController::showFirewall, "PLPREFSFirewall", "Firewall"},
        {&PrefsController::showPlugin, "PLPREFSPlugin", "Plugin"},
        {&PrefsController::showVelaCom, "PLPREFSVelaCom", "Velacom"},
        {&PrefsController::showGeneral, "PLPREFSGeneral", "General"},
    };
    // The list ends back on General, so returning to the first pane is checked as well.
    for (const auto &p : panes) {
        SCOPED_TRACE(p.id);
        (window->*p.show)();
        // Lets whatever the switch queued, such as a resize, run before geometry is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->selectedItemIdentifier(), QLatin1String(p.id));
        EXPECT_EQ(window->windowTitle(), KCLocalizedString(QLatin1String(p.title)));
        EXPECT_EQ(window->geometry().top(), top) << "the window's top edge moved";
        PrefsPane *pane = window->currentPane();
        ASSERT_TRUE(pane);
        EXPECT_TRUE(pane->isVisible());
        // The pane fills the central widget exactly, is never shorter than its size hint, and min
        // equal to max means the window's size is fixed.
        EXPECT_EQ(window->centralWidget()->height(), pane->height()) << "the window does not fit the pane";
        EXPECT_GE(pane->height(), pane->sizeHint().height());
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a pane's window is not resizable";
    }
    // The pane already shown: nothing moves.
    const QRect before = window->geometry();
    // General is already the current pane here, so the geometry must not change at all.
    window->showGeneral();
    EXPECT_EQ(window->geometry(), before);
}

// With a user known but nobody signed in, a close writes only the global keys (autostart, proxy,
// P2P port) and leaves every per-user dictionary alone.
TEST_F(PrefsWindowTest, ClosingSignedOutStoresOnlyTheGlobalKeys)
{
    const QString someone = portalID("someone");
    // One known key in someone's dictionary, so any write to it during the close would show as a
    // difference.
    defaults().setUserDictionary(someone, {{"showEmoticon", true}});
    // mUser names someone while the shell reports signed out: the per-user path must follow the
    // shell, not the known user.
    mUser.id = someone; // a user is known but nobody is signed in
    mShell.signedIn = false;
    PrefsController *window = openWindow();
    window->generalPane()->autoStartButton()->setChecked(true);
    window->generalPane()->showEmoticonButton()->setChecked(false);
    FirewallPane *firewall = window->firewallPane();
    // click() turns the proxy box on through its signal, as a user would.
    firewall->useProxyButton()->click();
    firewall->proxyModePopup()->setCurrentIndex(0);
    // QComboBox::activated is emitted only for user choices, not for setCurrentIndex, so the test
    // emits it itself to reach the pane's handler.
    emit firewall->proxyModePopup()->activated(0);
    firewall->serverField()->setText(QStringLiteral("proxy.test"));
    firewall->portField()->setText(QStringLiteral("3128"));
    firewall->p2pPortField()->setText(QStringLiteral("6000"));
    closeWindow();

    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("autoStart")));
    // Turning autoStart on also writes the file at AutostartEntry::path(), not just the key.
    EXPECT_TRUE(QFile::exists(AutostartEntry::path()));
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("UseProxy")));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("ProxyServer")), QStringLiteral("proxy.test"));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("ProxyPortHTTP")), QStringLiteral("3128"));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("P2PPort")), QStringLiteral("6000"));
    EXPECT_EQ(defaults().userDictionary(someone), (QVariantMap{{"showEmoticon", true}}))
        << "the per-user dictionary is not written while signed out";
    // Signed out, nothing goes to the session.
    EXPECT_TRUE(mSession.calls.isEmpty());
    // One saved notification per close; the second close below makes it 2.
    EXPECT_EQ(savedCount(), 1);

    // And the box off removes the login item again.
    openWindow()->generalPane()->autoStartButton()->setChecked(false);
    // The box was turned off on a fresh window opened on the line above, so this close both clears
    // the key and removes the file.
    closeWindow();
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("autoStart")));
    EXPECT_FALSE(QFile::exists(AutostartEntry::path()));
    EXPECT_EQ(savedCount(), 2);
}

// Escape goes through the same close-and-save path as the close button: the global P2P port is
// stored and one saved notification is posted.
TEST_F(PrefsWindowTest, EscapeClosesAndSavesAsTheCloseButtonDoes)
{
    // Signed out, so only global keys are stored, and the P2P port is one of them.
    mShell.signedIn = false;
    PrefsController *window = openWindow();
    window->show();
    window->activateWindow();
    // Waiting for activation makes the key press reach the window's focus widget rather than being
    // lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->firewallPane()->p2pPortField()->setText(QStringLiteral("6001"));
    // A QPointer becomes null if the window is deleted, so a deleted window and a hidden one both
    // count as closed.
    QPointer<PrefsController> alive(window);
    // Sent to the focus widget when there is one, otherwise to the window itself.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("P2PPort")), QStringLiteral("6001"));
    EXPECT_EQ(savedCount(), 1);
}

// Signed in, a close writes the window's whole copy of the dictionary over the stored one. This
// differs from a close after sign-out, where keys written meanwhile stay.
TEST_F(PrefsWindowTest, ClosingSignedInReplacesTheUsersDictionary)
{
    const QString me = sisterID("me");
    QVariantMap prefs = kNewUser;
    // Seeded before sign-in, so it is part of the window's copy and must survive the replacement.
    prefs.insert(QStringLiteral("ExpandGroupNames"), QStringList{QStringLiteral("Friends")});
    signIn(me, prefs);
    PrefsController *window = openWindow();
    window->generalPane()->showEmoticonButton()->setChecked(false);
    // Written behind the window's back: the window's copy replaces it.
    QVariantMap meanwhile = defaults().userDictionary(me);
    // Written after the window opened; the window's copy does not hold it, so the close drops it.
    meanwhile.insert(QStringLiteral("writtenMeanwhile"), true);
    defaults().setUserDictionary(me, meanwhile);
    closeWindow();

    const QVariantMap stored = defaults().userDictionary(me);
    EXPECT_FALSE(stored.value(QStringLiteral("showEmoticon")).toBool());
    EXPECT_FALSE(stored.contains(QStringLiteral("writtenMeanwhile")));
    EXPECT_EQ(stored.value(QStringLiteral("ExpandGroupNames")).toStringList(), QStringList{QStringLiteral("Friends")});
    // Untouched defaults from kNewUser come through the replacement.
    EXPECT_EQ(stored.value(QStringLiteral("awayTimeInterval")).toInt(), 10);
    EXPECT_TRUE(stored.value(QStringLiteral("PrivacyEncrypt")).toBool());
    EXPECT_EQ(savedCount(), 1);
}

// Choosing another language asks first; OK stores it and ends the program, Cancel keeps the old
// one, and neither the same entry nor a Korean interface asks anything.
TEST_F(PrefsWindowTest, ChangingTheLanguageAsksThenQuits)
{
    // choose is a popup index; by these cases index 1 stores "ja" and index 2 is "de". answer is
    // the alert button pressed, 0 for OK and 1 for Cancel.
    const struct {
        const char *name;
        const char *language;
        int choose;
        int answer; // -1: no alert expected
        const char *stored;
        bool quits;
    } cases[] = {
        {"OK stores the language and quits", "en", 1, 0, "ja", true},
        {"Cancel keeps the language", "en", 4, 1, "en", false},
        {"the same entry asks nothing", "de", 2, -1, "de", false},
        {"a Korean interface is never compared", "ko", 1, -1, "ko", false},
    };
    // For instance the first case: "en", index 1, OK pressed, so the language becomes "ja" and
    // terminateApplication is recorded.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before opening, so the popup starts from this language.
        setLanguage(c.language);
        mShell.calls.clear();
        mAlerts->shown.clear();
        // savedCount keeps growing across cases, so each case measures against its own start.
        const int saved = savedCount();
        PrefsController *window = openWindow();
        QComboBox *popup = window->generalPane()->languagePopup();
        // The popup is disabled only under a Korean interface; setCurrentIndex still moves it, but
        // nothing is asked or stored.
        EXPECT_EQ(popup->isEnabled(), QLatin1String(c.language) != QLatin1String("ko"));
        popup->setCurrentIndex(c.choose);
        // The alert comes during closeWindow, so its answer has to be queued before the close.
        if (c.answer >= 0)
            mAlerts->answer(c.answer);
        closeWindow();
        EXPECT_EQ(mAlerts->keys(),
                  c.answer >= 0 ? QStringList{QStringLiteral("ChangeLangAlertMessage")} : QStringList{});
        EXPECT_EQ(KCCurrentLanguage(), QLatin1String(c.stored));
        EXPECT_EQ(mShell.calls.contains(QStringLiteral("terminateApplication")), c.quits);
        // Even a cancelled or unasked change posts exactly one saved notification.
        EXPECT_EQ(savedCount(), saved + 1) << "the saved notification is posted in every case";
    }
}

// The away field keeps only 1 to 999 minutes; anything else, letters and an emptied field
// included, turns into 10.
TEST_F(PrefsWindowTest, MinutesFieldCorrectsWhatIsTyped)
{
    signIn(sisterID("me"), kNewUser);
    QLineEdit *field = openWindow()->generalPane()->intervalTimeField();
    const struct {
        const char *typed;
        const char *shown;
    } cases[] = {{"0", "10"}, {"1000", "10"}, {"1", "1"}, {"999", "999"}, {"abc", "10"}};
    // keyClicks presses keys one by one, so the correction runs on typed input; "1000" passes
    // through 1, 10 and 100 before its last key turns it into 10.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        field->clear();
        QTest::keyClicks(field, QLatin1String(c.typed));
        EXPECT_EQ(field->text(), QLatin1String(c.shown));
    }
    // setText is not corrected in this test, so it can put 25 in place for the backspace check and
    // the stored value.
    field->setText(QStringLiteral("25"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("10")) << "an emptied field shows 10";
    field->setText(QStringLiteral("25"));
    closeWindow();
    // The stored value is the field's text as a number: 25.
    EXPECT_EQ(defaults().userDictionary(mUser.id).value(QStringLiteral("awayTimeInterval")).toInt(), 25);
}

// The display name comes in with its emoticon tokens as text, is cut to 127 characters while
// typing, and reaches the session only when it differs from the current one.
TEST_F(PrefsWindowTest, DisplayNameIsCutWhileTypingAndSentOnlyWhenChanged)
{
    PLMyInfoManager::sharedManager().setNickName(QStringLiteral("Ally /smile/"));
    signIn(sisterID("me"), kNewUser);
    PrefsController *window = openWindow();
    PrefsEmoticonTextEdit *name = window->generalPane()->displayNameView();
    EXPECT_EQ(name->emoticonString(), QStringLiteral("Ally /smile/"));
    EXPECT_FALSE(name->isReadOnly());
    closeWindow();
    // Open and close with no edit: setMyNickName is never called.
    EXPECT_TRUE(mSession.callsOf("setMyNickName").isEmpty()) << "an unchanged name sends nothing";

    window = openWindow();
    name = window->generalPane()->displayNameView();
    name->setPlainText(QString(130, QLatin1Char('x')));
    // 130 characters in, the first 127 kept.
    EXPECT_EQ(name->emoticonString(), QString(127, QLatin1Char('x')));
    name->setPlainText(QStringLiteral("New "));
    name->moveCursor(QTextCursor::End);
    QTest::keyClicks(name, QStringLiteral("name"));
    closeWindow();
    // One call with one argument, the whole edited name, sent at close and not per keystroke.
    EXPECT_EQ(mSession.callsOf("setMyNickName"), (QList<QVariantList>{{QStringLiteral("New name")}}));
}

// An emptied display name is not sent (buddies would see no name): the
// name stays as it was, and the user is told so, with the name kept.
TEST_F(PrefsWindowTest, AnEmptiedDisplayNameIsKeptAndTheUserIsTold)
{
    PLMyInfoManager::sharedManager().setNickName(QStringLiteral("Ally /smile/"));
    signIn(sisterID("me"), kNewUser);
    PrefsEmoticonTextEdit *name = openWindow()->generalPane()->displayNameView();
    // Selecting everything and deleting it empties the name, as a user would.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    // Asserted first, so the checks below are about an empty name and not one left half edited.
    ASSERT_TRUE(name->emoticonString().isEmpty());
    closeWindow();
    EXPECT_TRUE(mSession.callsOf("setMyNickName").isEmpty());
    // The manager still holds the old name, tokens included.
    EXPECT_EQ(PLMyInfoManager::sharedManager().nickName(), QStringLiteral("Ally /smile/"));
    ASSERT_EQ(mAlerts->keys(), QStringList{QStringLiteral("EmptyDisplayNameKept")});
    // The alert's text carries the name that was kept.
    EXPECT_TRUE(mAlerts->shown.front().message.contains(QLatin1String("Ally /smile/")));
}

// The emoticon palette puts its token into the text of the pane being shown, as a picture if one
// exists and as plain text if not.
TEST_F(PrefsWindowTest, ChosenEmoticonGoesIntoTheShownPanesText)
{
    PLMyInfoManager::sharedManager().setNickName(QStringLiteral("Ally"));
    QVariantMap prefs = kNewUser;
    // The away message view is read-only while neither away nor busy box is on, as the away test
    // checks, so this box lets the palette write into it later.
    prefs.insert(QStringLiteral("showAwayMsg"), true);
    signIn(sisterID("me"), prefs);
    PrefsController *window = openWindow();
    window->generalPane()->emoticonButton()->click();
    // mPalette records each time the palette opens; exactly one opening here.
    ASSERT_EQ(mPalette.shownAt.size(), 1);
    // Cursor at the end, so the token is added straight after "Ally", with no space:
    // "Ally/smile/".
    window->generalPane()->displayNameView()->moveCursor(QTextCursor::End);
    mPalette.choose(QStringLiteral("/smile/"));
    PrefsEmoticonTextEdit *name = window->generalPane()->displayNameView();
    EXPECT_EQ(name->emoticonString(), QStringLiteral("Ally/smile/"));
    EXPECT_TRUE(name->toHtml().contains(QLatin1String("<img"))) << "the token is shown as its picture";
    QTest::keyClicks(name, QStringLiteral("x"));
    // Typing after the picture adds plain text, and emoticonString returns the token and the typed
    // text together.
    EXPECT_EQ(name->emoticonString(), QStringLiteral("Ally/smile/x")) << "what is typed after a picture is text";

    // Now Message is the shown pane, so the palette's next choice goes into its away message view,
    // not the display name.
    window->showMessage();
    window->messagePane()->emoticonButton()->click();
    mPalette.choose(QStringLiteral("/nosuchtoken/"));
    EXPECT_EQ(window->messagePane()->awayMessageView()->emoticonString(), QStringLiteral("/nosuchtoken/"))
        << "a token without a picture goes in as text";
    closeWindow();
    // Closing the window also closes the palette, once.
    EXPECT_EQ(mPalette.closed, 1) << "closing the window closes the palette";
}

// The received-file chooser opens at the folder in the user's dictionary and, once accepted, puts
// the new folder first in the popup and in the dictionary.
TEST_F(PrefsWindowTest, FolderChooserStartsAtTheUsersFolderAndStoresTheChoice)
{
    const QString mine = mFolder.filePath(QStringLiteral("My Files"));
    const QString other = mFolder.filePath(QStringLiteral("Other"));
    QDir().mkpath(mine);
    QDir().mkpath(other);
    QVariantMap prefs = kNewUser;
    // The user's own destinationPath, set before sign-in.
    prefs.insert(QStringLiteral("destinationPath"), mine);
    signIn(sisterID("me"), prefs);
    // A global key of that name is no longer where the chooser starts.
    defaults().setString(QDir::rootPath(), QStringLiteral("destinationPath"));
    GeneralPane *general = openWindow()->generalPane();
    QComboBox *popup = general->receivedFilePopup();
    // Three entries: the folder by its last name, an index 1 this test leaves unchecked, and the
    // entry that opens the chooser.
    ASSERT_EQ(popup->count(), 3);
    EXPECT_EQ(popup->itemText(0), QStringLiteral("My Files"));
    EXPECT_EQ(popup->itemText(2), KCLocalizedString(QStringLiteral("OtherDestination")));

    general->selectDownloadPath();
    QFileDialog *chooser = general->folderChooser();
    ASSERT_TRUE(chooser);
    // The chooser starts at the user's folder and not at the global root written above.
    EXPECT_EQ(QDir(chooser->directory()).absolutePath(), QDir(mine).absolutePath());
    chooser->selectFile(other);
    // Runs the dialog's accept slot by name, as pressing OK would.
    QMetaObject::invokeMethod(chooser, "accept");
    // The popup shows only the folder's last name; the full path is what gets stored.
    EXPECT_EQ(popup->itemText(0), QStringLiteral("Other"));
    closeWindow();
    EXPECT_EQ(defaults().userDictionary(mUser.id).value(QStringLiteral("destinationPath")).toString(), other);
}

// With no folder in the dictionary, the popup has only the chooser entry and the chooser starts in
// the Downloads folder.
TEST_F(PrefsWindowTest, FolderChooserWithoutAFolderStartsAtTheDownloads)
{
    QVariantMap prefs = kNewUser;
    prefs.remove(QStringLiteral("destinationPath"));
    signIn(sisterID("me"), prefs);
    // Created first so the Downloads folder exists when the chooser opens on it.
    ASSERT_TRUE(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
    GeneralPane *general = openWindow()->generalPane();
    EXPECT_EQ(general->receivedFilePopup()->count(), 1) << "only the entry that opens the chooser";
    general->selectDownloadPath();
    ASSERT_TRUE(general->folderChooser());
    EXPECT_EQ(QDir(general->folderChooser()->directory()).absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absolutePath());
    // Rejecting adds nothing: still one entry.
    general->folderChooser()->reject();
    EXPECT_EQ(general->receivedFilePopup()->count(), 1);
}

// The chosen sound file becomes a global key at once, the chooser remembers its folder, and boxes
// edited but not yet saved stay as edited.
TEST_F(PrefsWindowTest, TheSoundFileChooserStoresTheGlobalPathAndKeepsTheUnsavedBoxes)
{
    signIn(sisterID("me"), kNewUser);
    const QString wav = mFolder.filePath(QStringLiteral("ding.wav"));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the four RIFF header letters; the file just has to exist to be chosen.
    file.write("RIFF");
    file.close();
    PrefsController *window = openWindow();
    window->showNotification();
    NotificationPane *pane = window->notificationPane();
    const bool mail = pane->showMailButton()->isChecked();
    // Flipped but not saved, so the check after choosing can show that the pane reads the file
    // choice without resetting this box.
    pane->showMailButton()->click(); // not saved yet
    ASSERT_TRUE(pane->soundFileButton()->isVisibleTo(pane));
    EXPECT_EQ(pane->soundFileButton()->text(), KCLocalizedString(QStringLiteral("SelectSoundFile")));

    // Cancel stores nothing.
    pane->soundFileButton()->click();
    ASSERT_TRUE(pane->soundFileChooser());
    const QString start = QDir(pane->soundFileChooser()->directory()).absolutePath();
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Either the home folder or, if it exists, the music folder.
    EXPECT_TRUE(start == QDir::home().absolutePath() || (QFileInfo(music).isDir() && start == QDir(music).absolutePath()))
        << "the music or home folder, not where the program started: " << start.toStdString();
    pane->soundFileChooser()->reject();
    // Cancel leaves the global key absent, not empty.
    EXPECT_FALSE(defaults().objectForKey(QStringLiteral("soundFilePath")).isValid());

    pane->soundFileButton()->click();
    QFileDialog *chooser = pane->soundFileChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile) << "one file, no folders";
    EXPECT_EQ(chooser->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(chooser->nameFilters().join(QLatin1Char(' ')).contains(QLatin1String("*.wav")));
    // The folder is set and the file selected, then accepted, so the chooser's folder is the
    // file's own folder.
    chooser->setDirectory(mFolder.path());
    chooser->selectFile(wav);
    QMetaObject::invokeMethod(chooser, "accept");
    // Stored as the full path at once, before any close.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("soundFilePath")), wav) << "global, at once";
    pane->soundFileButton()->click();
    ASSERT_TRUE(pane->soundFileChooser());
    EXPECT_EQ(QDir(pane->soundFileChooser()->directory()).absolutePath(), QDir(mFolder.path()).absolutePath())
        << "next time where the chosen file is";
    pane->soundFileChooser()->reject();
    // The field shows the file's name, not its path.
    EXPECT_EQ(pane->soundFileField()->text(), QStringLiteral("ding.wav"));
    EXPECT_EQ(pane->showMailButton()->isChecked(), !mail) << "reading again keeps what is being edited";
    closeWindow();
    // The box flipped before choosing reaches the user's dictionary at close.
    EXPECT_EQ(defaults().userDictionary(mUser.id).value(QStringLiteral("showMail")).toBool(), !mail);
}

// With nobody signed in, only global controls such as autostart stay usable; per-user boxes are
// disabled, text views read-only, and the per-user popups empty.
TEST_F(PrefsWindowTest, SignedOutPanesDisableWhatEditsTheUsersValues)
{
    PrefsController *window = openWindow();
    GeneralPane *general = window->generalPane();
    EXPECT_TRUE(general->autoStartButton()->isEnabled());
    EXPECT_FALSE(general->showEmoticonButton()->isEnabled());
    EXPECT_FALSE(general->checkAwayButton()->isEnabled());
    EXPECT_TRUE(general->intervalTimeField()->isReadOnly());
    EXPECT_TRUE(general->displayNameView()->isReadOnly());
    EXPECT_EQ(general->clickOptionPopup()->count(), 0);
    EXPECT_EQ(general->receivedFilePopup()->count(), 0);
    EXPECT_FALSE(general->privacySettingButton()->isEnabled());
    NotificationPane *notification = window->notificationPane();
    EXPECT_FALSE(notification->useSoundButton()->isEnabled());
    EXPECT_FALSE(notification->advancedButton()->isEnabled());
    EXPECT_EQ(notification->memoActionPopup()->count(), 0);
    MessagePane *message = window->messagePane();
    EXPECT_FALSE(message->showAwayMsgButton()->isEnabled());
    EXPECT_TRUE(message->awayMessageView()->isReadOnly());
    EXPECT_EQ(message->saveDialogPopup()->count(), 0);
}

// "Switch to Away when idle for [10] minutes" is one sentence: a gap on
// each side of the field, and its last word greys with the rest of the row.
TEST_F(PrefsWindowTest, AwayRowReadsAsOneSentence)
{
    // Signed out first: no sign-in has happened yet, so the first round sees the signed-out panes.
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        if (signedIn)
            signIn(sisterID("me"), kNewUser);
        GeneralPane *general = openWindow()->generalPane();
        general->resize(640, 600);
        // Resizing and running the layout places the widgets, so their x positions are real before
        // they are compared.
        general->layout()->activate();
        QLineEdit *field = general->intervalTimeField();
        QLabel *minutes = general->minutesMsgField();
        EXPECT_EQ(general->checkAwayButton()->isEnabled(), signedIn);
        EXPECT_EQ(field->isEnabled(), signedIn);
        EXPECT_EQ(minutes->isEnabled(), signedIn);
        // A disabled label takes the Disabled colour group, so the last word greys with the rest
        // of the row.
        EXPECT_EQ(minutes->palette().currentColorGroup() == QPalette::Disabled, !signedIn);
        const int blank = minutes->fontMetrics().horizontalAdvance(QLatin1Char(' '));
        // If the field ends at x = 200 and a space is 4 pixels wide, the label must start at 204
        // or later.
        EXPECT_GE(minutes->x() - (field->x() + field->width()), blank);
        closeWindow();
    }
}

// The pane's sound box and the sheet's option button are opposites: one off turns the other on and
// disables all six event boxes, and Cancel restores the sheet as it was.
TEST_F(PrefsWindowTest, SoundSwitchesFollowEachOther)
{
    signIn(sisterID("me"), kNewUser);
    NotificationPane *pane = openWindow()->notificationPane();
    SoundOptionSheet *sheet = pane->soundOptionSheet();
    // Adding each bool counts the enabled boxes: 6 means all are usable.
    const auto eventsEnabled = [sheet] {
        int enabled = 0;
        for (QCheckBox *box : sheet->eventButtons())
            enabled += box->isEnabled();
        return enabled;
    };
    EXPECT_TRUE(pane->useSoundButton()->isChecked());
    EXPECT_FALSE(sheet->optionButton()->isChecked());
    EXPECT_EQ(eventsEnabled(), 6);

    pane->useSoundButton()->click();
    // Turning the pane's box off turns the sheet's option on, which disables every event box.
    EXPECT_TRUE(sheet->optionButton()->isChecked());
    EXPECT_EQ(eventsEnabled(), 0);

    pane->advancedButton()->click();
    ASSERT_TRUE(sheet->isVisible());
    // The button that opens it ends in dots; the window's title does not.
    EXPECT_TRUE(pane->advancedButton()->text().startsWith(sheet->windowTitle()));
    EXPECT_FALSE(sheet->windowTitle().isEmpty());
    EXPECT_FALSE(sheet->windowTitle().endsWith(QLatin1Char('.')));
    sheet->optionButton()->click();
    // The opposite way round: the sheet's option off turns the pane's box back on.
    EXPECT_TRUE(pane->useSoundButton()->isChecked());
    EXPECT_EQ(eventsEnabled(), 6);
    sheet->eventButtons().at(1)->click(); // memos: off
    sheet->cancelButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(sheet->optionButton()->isChecked()) << "Cancel puts the sheet back as it was";
    EXPECT_TRUE(sheet->eventButtons().at(1)->isChecked());
    // After Cancel the pane's box follows the restored option again: off.
    EXPECT_FALSE(pane->useSoundButton()->isChecked());
    EXPECT_EQ(eventsEnabled(), 0);

    pane->advancedButton()->click();
    sheet->optionButton()->click();
    sheet->eventButtons().at(1)->click();
    // The second round goes through OK: option off, memo sound off, and these are what get stored.
    sheet->okButton()->click();
    closeWindow();
    const QVariantMap stored = defaults().userDictionary(mUser.id);
    // useSound on, useAllSound off, the memo sound off and the buddy sound still on.
    EXPECT_TRUE(stored.value(QStringLiteral("useSound")).toBool());
    EXPECT_FALSE(stored.value(QStringLiteral("useAllSound")).toBool());
    EXPECT_FALSE(stored.value(QStringLiteral("soundForMemo")).toBool());
    EXPECT_TRUE(stored.value(QStringLiteral("soundForBuddy")).toBool());
}

// Every notification box starts checked with the memo popup at index 1, and each change reaches
// its own key in the user's dictionary.
TEST_F(PrefsWindowTest, NotificationPaneStoresEveryBox)
{
    signIn(sisterID("me"), kNewUser);
    NotificationPane *pane = openWindow()->notificationPane();
    const struct {
        QCheckBox *box;
        const char *key;
    } boxes[] = {
        {pane->showAlertButton(), "showAlertWhenConnection"},
        {pane->showMessageButton(), "showMessage"},
        {pane->showBounceButton(), "showBounce"},
        {pane->showMailButton(), "showMail"},
    };
    for (const auto &b : boxes)
        EXPECT_TRUE(b.box->isChecked()) << b.key;
    EXPECT_EQ(pane->memoActionPopup()->currentIndex(), 1);
    for (const auto &b : boxes)
        if (QLatin1String(b.key) != QLatin1String("showMessage"))
            b.box->setChecked(false);
    pane->memoActionPopup()->setCurrentIndex(2);
    closeWindow();
    const QVariantMap stored = defaults().userDictionary(mUser.id);
    for (const auto &b : boxes)
        EXPECT_EQ(stored.value(QLatin1String(b.key)).toBool(), QLatin1String(b.key) == QLatin1String("showMessage"))
            << b.key;
    EXPECT_EQ(stored.value(QStringLiteral("showMemoIndex")).toInt(), 2);
}

// A stored chat-saving index above 2 yields to the server's choice: 3 is replaced by the server's
// "1", in the popup, in the window's copy and in the dictionary.
TEST_F(PrefsWindowTest, StoredChatSavingAboveTwoTakesTheServersChoice)
{
    QVariantMap prefs = kNewUser;
    prefs.insert(QStringLiteral("saveDialogIndex"), 3);
    PLMyInfoManager::sharedManager().setProfileValue(QStringLiteral("1"), QStringLiteral("chat_save_opt"));
    signIn(sisterID("me"), prefs);
    PrefsController *window = openWindow();
    EXPECT_EQ(window->messagePane()->saveDialogPopup()->currentIndex(), 1);
    EXPECT_EQ(window->userPrefs().value(QStringLiteral("saveDialogIndex")).toInt(), 1);
    closeWindow();
    EXPECT_EQ(defaults().userDictionary(mUser.id).value(QStringLiteral("saveDialogIndex")).toInt(), 1);
    // The server already holds 1, so nothing is sent.
    EXPECT_TRUE(mSession.callsOf("setCPRF").isEmpty()) << "the choice in force sends nothing";
}

// A changed chat-saving index is sent as its own number, as a string in one setCPRF call, and then
// is also held in the profile and the dictionary.
TEST_F(PrefsWindowTest, ChatSavingGoesToTheServerOnlyWhenChanged)
{
    PLMyInfoManager::sharedManager().setProfileValue(QStringLiteral("1"), QStringLiteral("chat_save_opt"));
    signIn(sisterID("me"), kNewUser);
    openWindow()->messagePane()->saveDialogPopup()->setCurrentIndex(2);
    closeWindow();
    // The popup went from 1 to 2, so chat_save_opt goes as "2".
    EXPECT_EQ(mSession.callsOf("setCPRF"), (QList<QVariantList>{{QVariantMap{{"chat_save_opt", "2"}}}}));
    EXPECT_EQ(PLMyInfoManager::sharedManager().profileValueForKey(QStringLiteral("chat_save_opt")), QStringLiteral("2"));
    EXPECT_EQ(defaults().userDictionary(mUser.id).value(QStringLiteral("saveDialogIndex")).toInt(), 2);
}

// The away message loads with its tokens, is editable only while the away or busy box is on, and
// stores its colour as three components from 0 to 1.
TEST_F(PrefsWindowTest, AwayMessageItsColourAndItsBoxes)
{
    QVariantMap prefs = kNewUser;
    prefs.insert(QStringLiteral("mAwayMessage"), QStringLiteral("Out for lunch /smile/"));
    prefs.insert(QStringLiteral("AbsentMessageFontColorR"), 1.0);
    prefs.insert(QStringLiteral("AbsentMessageFontColorG"), 0.0);
    prefs.insert(QStringLiteral("AbsentMessageFontColorB"), 0.0);
    signIn(sisterID("me"), prefs);
    MessagePane *pane = openWindow()->messagePane();
    EXPECT_EQ(pane->awayMessageView()->emoticonString(), QStringLiteral("Out for lunch /smile/"));
    // Neither box is on here, so the view is read-only; the busy box alone toggles it below.
    EXPECT_TRUE(pane->awayMessageView()->isReadOnly()) << "neither box is on";
    pane->showBusyMsgButton()->click();
    EXPECT_FALSE(pane->awayMessageView()->isReadOnly());
    pane->showBusyMsgButton()->click();
    EXPECT_TRUE(pane->awayMessageView()->isReadOnly());
    // The away box is now on, so the view can be cleared.
    pane->showAwayMsgButton()->click();
    pane->awayMessageView()->clear();
    mWindow->colorWell()->setColor(QColor(0, 0, 255));
    closeWindow();
    const QVariantMap stored = defaults().userDictionary(mUser.id);
    EXPECT_TRUE(stored.value(QStringLiteral("showAwayMsg")).toBool());
    EXPECT_FALSE(stored.value(QStringLiteral("showBusyMsg")).toBool());
    // Cleared, the message is stored as an empty string, not removed.
    EXPECT_EQ(stored.value(QStringLiteral("mAwayMessage")), QVariant(QStringLiteral("")));
    EXPECT_EQ(stored.value(QStringLiteral("AbsentMessageFontColorR")).toDouble(), 0.0);
    // QColor(0, 0, 255) is stored as red 0.0 and blue 255 / 255 = 1.0.
    EXPECT_EQ(stored.value(QStringLiteral("AbsentMessageFontColorB")).toDouble(), 1.0);
}

} // namespace
} // namespace parley::test
