// Pop-up notices, desktop notices and the tray, each on its own: recording
// doubles for what they open, a fake notification service on the private
// bus, and the shipped skins.
#include "Shell/Notices/DesktopNoticeBridge.h"
#include "DesktopNotifications.h"
#include "FakeNotifications.h"
#include "KCEmoticonView.h"
#include "Shell/Notices/KCToasterWindow.h"
#include "LauncherEntry.h"
#include "ScriptedAlerts.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "Shell/Notices/ToasterWindowManager.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Notices/TrayDockManager.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "UserDefaults.h"
#include "Utils/KCShellHooks.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLCurrentUserProvider.h"
#include "Utils/PrefsManager.h"
#include "Shell/Windows/ShellWindows.h"

#include <QSet>
#include <QAction>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

// Drives the shell's pop-up notices, desktop notices and tray from outside, using test doubles.
// NoticeTest builds a new ToasterWindowManager on each call to manager(). That manager gets
// RecordingActions, which logs every action as one string and answers myStatus, plus a skin file
// and a screen-area lambda. Preferences for the fixed user kMe are rebuilt from the defaults plus
// the case's overrides. Desktop tests pair a FakeNotifications service with a DesktopNotifications
// client on two private bus connections and poll with waitUntil, because replies arrive
// asynchronously. TrayTest gives a ShellWindows registry a Chats double whose list each test
// fills, then reads back the icon, the menus and the launcher signals built from it.
const QString kMe = QStringLiteral("alice@parley.test");

using parley::localized::text;

// Stands in for the shell's actions. Each override appends one line of text to calls, so a test
// compares the whole sequence of what a notice opened. status is what myStatus() reports, 1 unless
// a test sets it.
struct RecordingActions final : ToasterActions {
    int myStatus() override { return status; }
    // Logs the window's objectName, so a test names its window in order to recognise it in the
    // log.
    void showPopWindow(QWidget *window) override { calls << QStringLiteral("pop %1").arg(window->objectName()); }
    void showBridgePageForSVC(const QString &svc, const QString &code, int flag, const QString &url) override
    {
        calls << QStringLiteral("bridge %1 %2 %3 %4").arg(svc, code, QString::number(flag), url);
    }
    void openMemo(const QVariantMap &info) override
    {
        // Only the memo's cookie is logged; a map without one logs "memo " with nothing after it.
        calls << QStringLiteral("memo %1").arg(info.value(QStringLiteral("cookie")).toString());
    }
    void showVelaMemo() override { calls << QStringLiteral("showVelaMemo"); }
    void showVelaMail() override { calls << QStringLiteral("showVelaMail"); }
    void showConfirmMail() override { calls << QStringLiteral("showConfirmMail"); }
    void openSessionManager() override { calls << QStringLiteral("openSessionManager"); }
    void openChatRoom(const QString &id) override { calls << QStringLiteral("chat %1").arg(id); }
    // A bool passed to QString::arg prints as a number, so setMiniNookNew(true) logs "miniNook 1".
    void setMiniNookNew(bool isNew) override { calls << QStringLiteral("miniNook %1").arg(isNew); }
    void setOrchardNew(bool isNew) override { calls << QStringLiteral("orchard %1").arg(isNew); }
    QStringList calls;
    int status = 1;
};

// Reports kMe as the signed-in user, so PrefsManager reads the preferences that setPreferences
// stores under kMe.
struct Me final : PLCurrentUserProvider {
    QString currentUserID() const override { return kMe; }
};

// A fake notification service on the private bus and a client of it on another connection.
struct PrivateNoticeService {
    // The client and the service each get their own private connection, so notifications really
    // travel over the bus between two peers.
    PrivateNoticeService()
        : client(privateConnection(QStringLiteral("notices-client")))
    {
        // registered is false when the fake could not take the service on its connection; each
        // test asserts it before going on.
        registered = fake.registerOn(privateConnection(QStringLiteral("notices-service")));
    }
    // Waits until n notices reached the service and the client knows their ids.
    bool waitFor(size_t n)
    {
        // Both counts must reach n. The fake records a call as soon as it arrives, but the client
        // counts a notice only once the reply carrying its id has come back.
        return parley::test::waitUntil(
            [this, n] { return fake.notifications().size() >= n && client.pendingCount() >= int(n); });
    }
    parley::test::FakeNotifications fake;
    DesktopNotifications client;
    bool registered = false;
};

// Bob's n-th chat line, as the notice of the chat `key`.
DesktopNotificationRequest chatNotice(const QString &key, int n)
{
    // The summary carries the update's number n, so a test can tell which update reached the
    // desktop last.
    DesktopNotificationRequest request;
    request.summary = QStringLiteral("Bob (%1 new)").arg(n);
    request.body = QStringLiteral("line %1").arg(n);
    // Requests that share a replaceKey are one notice on the desktop, updated in place; an empty
    // key makes each request a notice of its own.
    request.replaceKey = key;
    // The context handed back on a click holds the kind and the key.
    request.clickContext = QVariantList{QStringLiteral("CHAT"), key};
    return request;
}

// Each test starts from fresh settings, the default preferences for kMe, the recording hooks and
// my status 1; manager() then builds the notices under test.
class NoticeTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Fresh settings come first, so the preferences written next land in them and not in an
        // earlier test's.
        mSettings = std::make_unique<FreshSettings>();
        PrefsManager::setCurrentUserProvider(&mMe);
        setPreferences({});
        // Sounds and other shell effects go to mHooks; the sister-service test reads the sound
        // that was played from it.
        KCSetShellHooks(&mHooks);
        PLMyInfoManager::sharedManager().setStatus(1);
    }
    void TearDown() override
    {
        // The manager is destroyed before the hooks, the bridge's client and the user provider are
        // cleared, so anything it does on destruction still finds them set.
        mManager.reset();
        KCSetShellHooks(nullptr);
        DesktopNoticeBridge::setNotifications(nullptr);
        PrefsManager::setCurrentUserProvider(nullptr);
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().reset();
        // Runs the deleteLater calls still queued, so notice windows closed during the test are
        // deleted before the next test begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Starts from the defaults on every call, so overrides never pile up. setPreferences({})
    // undoes a previous case's switch, and a key in changes replaces the default of the same name.
    void setPreferences(const QVariantMap &changes)
    {
        QVariantMap prefs = KCDefaultUserPreferences();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            prefs.insert(it.key(), it.value());
        UserDefaults::standardUserDefaults().setUserDictionary(kMe, prefs);
    }
    // Each call builds a new manager and drops the previous one, so every case in a loop starts
    // with no notices. A skins path that does not exist gives a manager without skins.
    ToasterWindowManager &manager(const QString &skins = QStringLiteral(PARLEY_RESOURCE_BUILD_DIR
                                                                       "/SlideWindow/SlideWindow.plist"))
    {
        mManager = std::make_unique<ToasterWindowManager>(mActions, SlideWindowSkins::load(skins),
                                                          [this] { return mArea; });
        return *mManager;
    }
    // Registers a buddy with PLBuddyManager under its CMN and sets its id and flag string;
    // dispatch finds it through the velaID in userInfo.
    static PLBuddyPtr buddy(const QString &id, const QString &cmn, const QString &flags)
    {
        PLBuddyPtr b = PLBuddyManager::sharedManager().createBuddyForCMN(cmn);
        b->setVelaID(id);
        b->setBuddyFlags(flags);
        return b;
    }
    // Returns the most recently added notice, or null when there is none; tests call it only after
    // a count above zero.
    ToasterWindowController *last() { return mManager->toasters().isEmpty() ? nullptr : mManager->toasters().last(); }

    std::unique_ptr<FreshSettings> mSettings;
    Me mMe;
    RecordingHooks mHooks;
    RecordingActions mActions;
    // The screen area notices are laid out in: 1024 by 768 from the origin unless a test changes
    // it.
    QRect mArea{0, 0, 1024, 768};
    std::unique_ptr<ToasterWindowManager> mManager;
    // The click test clears shown before each case and reads the recorded alert keys after each
    // click.
    parley::test::ScriptedAlerts mAlerts;
};

} // namespace

// Each row sets preferences and my status, shows one notice on a fresh manager, and says whether
// it appears and with what text. The buddy rows use bob, dave or no velaID at all.
TEST_F(NoticeTest, DispatchAndTheSettingsThatGateEachKind)
{
    buddy(QStringLiteral("bob@parley.test"), QStringLiteral("100002"), QStringLiteral("1100"));
    buddy(QStringLiteral("dave@parley.test"), QStringLiteral("100004"), QStringLiteral("0001")); // not on my list
    const QVariantMap bob{{QStringLiteral("velaID"), QStringLiteral("bob@parley.test")}};
    const QVariantMap dave{{QStringLiteral("velaID"), QStringLiteral("dave@parley.test")}};
    // When the notice shows a head, the body column is compared with head and body joined by a
    // bar; otherwise with the body alone. Rows with shown false need no body.
    struct Case {
        const char *what;
        QVariantMap preferences;
        int myStatus;
        const char *type;
        QString buddyString;
        QString message;
        QVariantMap userInfo;
        bool shown;
        QString body; // the text shown (the body, or head + "|" + body)
    } const cases[] = {
        {"a buddy signs in", {}, 1, "LGIN", "Bobby", "", bob, true, text("LoginFromBuddy").arg(QStringLiteral("Bobby"))},
        {"sign-in notices off", {{"showAlertWhenConnection", false}}, 1, "LGIN", "Bobby", "", bob, false, {}},
        {"not on my list", {}, 1, "LGIN", "Dave", "", dave, false, {}},
        {"unknown buddy", {}, 1, "LGIN", "Eve", "", {}, false, {}},
        {"while Busy", {}, 2, "LGIN", "Bobby", "", bob, false, {}},
        {"while away", {}, 3, "LGIN", "Bobby", "", bob, true, text("LoginFromBuddy").arg(QStringLiteral("Bobby"))},
        {"a chat line", {}, 1, "CHAT", "Bobby", "hello", bob, true,
         text("ChatBuddyFormat").arg(QStringLiteral("Bobby")) + QStringLiteral("|hello")},
        {"a name's override and line separator stay inside the name", {}, 1, "CHAT", "\u202Ebob\u2028x", "hello", bob,
         true, text("ChatBuddyFormat").arg(QStringLiteral("\u2068\u202Ebob x\u2069")) + QStringLiteral("|hello")},
        {"the same in a sign-in notice", {}, 1, "LGIN", "\u202Ebob\u2028x", "", bob, true,
         text("LoginFromBuddy").arg(QStringLiteral("\u2068\u202Ebob x\u2069"))},
        {"a memo, announced", {{"showMemoIndex", 0}}, 1, "MEMO", "", "a memo", {{"cookie", "c1"}}, true, "a memo"},
        {"a memo, opened instead", {{"showMemoIndex", 1}}, 1, "MEMO", "", "a memo", {{"cookie", "c1"}}, false, {}},
        {"a mail", {}, 1, "MAIL", "%EA%B9%80%EB%B0%A5", "", {}, true,
         text("ReceivedMailFromBuddy").arg(QStringLiteral("김밥"))},
        {"a mail whose sender does not decode", {}, 1, "MAIL", "%FF%FEbob", "", {}, true,
         text("ReceivedMailFromBuddy").arg(QString())},
        {"mail notices off", {{"showMail", false}}, 1, "MAIL", "bob", "", {}, false, {}},
        {"a read confirmation", {}, 1, "REML", "", "read", {}, true, "read"},
        {"read confirmations follow mail", {{"showMail", false}}, 1, "REML", "", "read", {}, false, {}},
        {"another login", {}, 1, "MCNT", "x", "signed in elsewhere", {}, true, "signed in elsewhere"},
        {"a file", {}, 1, "FILE", "Bobby", "f", bob, false, {}},
        {"an unknown type", {}, 1, "ZZZZ", "Bobby", "f", bob, false, {}},
    };
    // Buddies persist from row to row, but each row resets preferences and status itself, so no
    // row's outcome rests on the row before.
    for (const Case &c : cases) {
        // In the name rows the right-to-left override is kept but fenced by U+2068 and U+2069, and
        // the line separator becomes a space, so neither can spill into the format's text around
        // the name.
        SCOPED_TRACE(c.what);
        setPreferences(c.preferences);
        // In the status rows, 2 (labelled Busy) drops a sign-in notice, while 3 (labelled away)
        // still shows it.
        PLMyInfoManager::sharedManager().setStatus(c.myStatus);
        ToasterWindowManager &notices = manager();
        // The pop window is null and the URL empty in every row. A MAIL sender arrives
        // percent-encoded and is decoded for display; one that fails to decode shows as an empty
        // name.
        notices.showToasterWindow(QLatin1String(c.type), c.buddyString, c.message, nullptr, QString(), c.userInfo);
        // An ASSERT stops the test at the first miscount, so last() is never read from an empty
        // list.
        ASSERT_EQ(notices.toasterCount(), c.shown ? 1 : 0);
        if (!c.shown)
            continue;
        ToasterWindowController *notice = last();
        EXPECT_EQ(notice->toasterType(), QLatin1String(c.type));
        const QString shown =
            notice->isHeadShown() ? notice->headText() + QLatin1Char('|') + notice->bodyText() : notice->bodyText();
        EXPECT_EQ(shown, c.body);
        // The notice keeps the userInfo it was given, which a later click reads.
        EXPECT_EQ(notice->userInfo(), c.userInfo);
        // Showing a notice leaves focus where it was: the window is not active and carries
        // WA_ShowWithoutActivating.
        EXPECT_FALSE(notice->window()->isActiveWindow());
        EXPECT_TRUE(notice->window()->testAttribute(Qt::WA_ShowWithoutActivating));
    }
}

// The count form takes a type and a map holding count, either a number or a numeric string. 3
// gives the memo count text and "12" the mail count text. LGIN has no count form and is dropped,
// so two of the three calls make notices, in call order.
TEST_F(NoticeTest, CountNoticesSayHowMany)
{
    ToasterWindowManager &notices = manager();
    notices.showToasterWindow(QStringLiteral("MEMOCNT"), {{QStringLiteral("count"), 3}});
    notices.showToasterWindow(QStringLiteral("MAIL"), {{QStringLiteral("count"), QStringLiteral("12")}});
    notices.showToasterWindow(QStringLiteral("LGIN"), {{QStringLiteral("count"), 1}});
    ASSERT_EQ(notices.toasterCount(), 2);
    EXPECT_EQ(notices.toasters().at(0)->bodyText(), text("MemoNotiMessage").arg(3));
    EXPECT_EQ(notices.toasters().at(1)->bodyText(), text("MailNotiMessage").arg(12));
    EXPECT_EQ(notices.toasters().at(1)->toasterType(), QStringLiteral("MAIL"));
}

// The shipped skins give the window a background image and an icon, and place the body at 46,24,
// 122 by 92.
TEST_F(NoticeTest, SkinsAndTheirAbsence)
{
    ToasterWindowManager &skinned = manager();
    skinned.showToasterText(QStringLiteral("LGIN"), QStringLiteral("skinned"));
    KCToasterWindow *window = last()->window();
    EXPECT_FALSE(window->backgroundImage().isNull());
    EXPECT_FALSE(window->iconView()->pixmap().isNull());
    EXPECT_EQ(window->bodyView()->geometry(), QRect(46, 24, 122, 92));

    // Without skins the window keeps its own layout and no icon is set.
    ToasterWindowManager &plain = manager(QStringLiteral("/nonexistent/SlideWindow.plist"));
    plain.showToasterText(QStringLiteral("LGIN"), QStringLiteral("plain"));
    window = last()->window();
    EXPECT_TRUE(window->backgroundImage().isNull());
    EXPECT_TRUE(window->iconView()->pixmap().isNull());
    // Without skins the body sits at 44,34, 124 by 82: two pixels wider and ten lower than the
    // skinned one.
    EXPECT_EQ(window->bodyView()->geometry(), QRect(44, 34, 124, 82));
}

// A long name and a 400-character line overflow both lines. The head is cut inside the name,
// keeping its start and the format's trailing words; the body is cut at its end.
TEST_F(NoticeTest, TextsTooLongForTheirLineEndInDots)
{
    ToasterWindowManager &notices = manager();
    const QString longName = QStringLiteral("Bartholomew Maximilian Fitzgerald-Huntington");
    const QString longText = QString(400, QLatin1Char('w'));
    notices.showToasterWindow(QStringLiteral("CHAT"), longName, longText, nullptr, QString(), {});
    ToasterWindowController *notice = last();
    EXPECT_TRUE(notice->headText().contains(QStringLiteral("...")));
    EXPECT_TRUE(notice->headText().startsWith(QStringLiteral("Bart")));
    // The format's own words stay whole.
    const QString format = text("ChatBuddyFormat");
    // format.mid(indexOf("%1") + 2) is the format's text after the placeholder. The head must end
    // with it whole, so the dots fall inside the name.
    EXPECT_TRUE(notice->headText().endsWith(format.mid(format.indexOf(QStringLiteral("%1")) + 2)));
    EXPECT_TRUE(notice->bodyText().endsWith(QStringLiteral("...")));
    // The dotted body is shorter than the text it came from.
    EXPECT_LT(notice->bodyText().size(), longText.size());
    EXPECT_FALSE(notice->window()->bodyView()->setEmoticonString(notice->bodyText())); // it fits
}

// The notice's text is the buddy list's rows' size, and the head line takes
// its whole row up to the close button (the chat skin puts its icon below
// it): a name and the format around it are not cut in either language.
TEST_F(NoticeTest, TheTextIsElevenPointsAndTheHeadLineUsesItsWholeRow)
{
    // The language list is saved here and restored at the end, because the loop changes it in the
    // shared settings.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QVariant languages = defaults.objectForKey(QLatin1String(kAppleLanguagesKey));
    // Runs the skinned and the unskinned layout, each in English and Korean: four windows in all.
    for (const char *skins : {PARLEY_RESOURCE_BUILD_DIR "/SlideWindow/SlideWindow.plist", "/nonexistent/SlideWindow.plist"}) {
        for (const char *language : {"en", "ko"}) {
            SCOPED_TRACE(std::string(skins) + " " + language);
            defaults.setObject(QStringList{QLatin1String(language)}, QLatin1String(kAppleLanguagesKey));
            ToasterWindowManager &notices = manager(QLatin1String(skins));
            notices.showToasterWindow(QStringLiteral("CHAT"), QStringLiteral("Carol Park"), QStringLiteral("hi"),
                                      nullptr, QString(), {});
            KCToasterWindow *window = last()->window();
            EXPECT_EQ(window->headView()->textFont().pointSizeF(), 11);
            EXPECT_EQ(window->bodyView()->textFont().pointSizeF(), 11);
            const QRect head = window->headView()->geometry();
            // The head begins 10 pixels from the window's left edge.
            EXPECT_EQ(head.left(), 10);
            // QRect::right() is the last pixel inside the rectangle, so right()+1 is the head's
            // outer edge; it stops two pixels before the close button.
            EXPECT_EQ(head.right() + 1, window->closeButton()->geometry().left() - 2);
            EXPECT_FALSE(head.intersects(window->bodyView()->geometry()));
            // Only a skinned window has an icon to stay clear of; without skins the icon's pixmap
            // is null.
            if (!window->iconView()->pixmap().isNull()) {
                EXPECT_FALSE(head.intersects(window->iconView()->geometry()));
            }
            // The name and the format's words all fit: the head equals the format with the name
            // put in, with no dots.
            EXPECT_EQ(last()->headText(),
                      text("ChatBuddyFormat").replace(QStringLiteral("%1"), QStringLiteral("Carol Park")));
        }
    }
    defaults.setObject(languages, QLatin1String(kAppleLanguagesKey));
}

// Slots fill from the bottom right upward, and a closed notice's slot goes to the next notice. All
// fading runs on the manager's tick, which refreshTimer() advances by hand.
TEST_F(NoticeTest, NoticesTakeFreeSlotsAndFadeOnOneMainThreadTimer)
{
    mArea = QRect(100, 0, 350, 375); // six slots, beside a left panel
    ToasterWindowManager &notices = manager();
    EXPECT_FALSE(notices.isTicking());
    notices.showToasterText(QStringLiteral("MCNT"), QStringLiteral("one"));
    notices.showToasterText(QStringLiteral("MCNT"), QStringLiteral("two"));
    ASSERT_EQ(notices.toasterCount(), 2);
    EXPECT_TRUE(notices.isTicking());
    // The area spans x 100 to 449 and y 0 to 374. A 175 by 125 notice in the bottom-right slot
    // sits at 100+350-175 = 275 and 0+375-125 = 250; the second goes one height up, at 125.
    EXPECT_EQ(notices.toasters().at(0)->window()->geometry(), QRect(275, 250, 175, 125));
    EXPECT_EQ(notices.toasters().at(1)->window()->geometry(), QRect(275, 125, 175, 125));
    // isToastWindow recognises the manager's own notice windows and answers false for null.
    EXPECT_TRUE(notices.isToastWindow(notices.toasters().at(1)->window()));
    EXPECT_FALSE(notices.isToastWindow(nullptr));

    // Closing the first notice frees the bottom slot, while the second keeps its own.
    notices.toasters().at(0)->closeAction();
    ASSERT_EQ(notices.toasterCount(), 1);
    notices.showToasterText(QStringLiteral("MCNT"), QStringLiteral("three"));
    // The third notice is second in the list but takes the freed bottom slot at 250.
    EXPECT_EQ(notices.toasters().at(1)->window()->geometry(), QRect(275, 250, 175, 125));

    // Ticks fade in, hold and fade out; each notice closes by itself and the
    // clock stops one tick after the last.
    for (int i = 0; i < 20; ++i)
        notices.refreshTimer();
    // After 20 ticks the oldest notice is halfway faded in.
    EXPECT_NEAR(notices.toasters().at(0)->window()->windowOpacity(), 0.5, 0.02);
    int ticks = 20;
    // Keeps ticking until no notice is left, with 1000 as a cap so a notice that never closes
    // cannot hang the test.
    while (notices.toasterCount() > 0 && ticks < 1000) {
        notices.refreshTimer();
        ++ticks;
    }
    // About 181 ticks in all, counting the 20 before the loop, close the last notice.
    EXPECT_NEAR(ticks, 181, 1);
    // The clock still runs on the tick that closed the last notice; the next tick finds none and
    // stops it.
    EXPECT_TRUE(notices.isTicking());
    notices.refreshTimer();
    EXPECT_FALSE(notices.isTicking());
}

TEST_F(NoticeTest, ANoticeThatDoesNotCloseByItselfStaysNearlyTransparent)
{
    ToasterWindowManager &notices = manager();
    notices.showToasterText(QStringLiteral("MCNT"), QStringLiteral("stay"));
    ToasterWindowController *notice = last();
    // With auto-close off, the notice survives 400 ticks, more than twice the roughly 181 an
    // ordinary notice lasts.
    notice->setIsAutoClose(false);
    for (int i = 0; i < 400; ++i)
        notices.refreshTimer();
    EXPECT_EQ(notices.toasterCount(), 1);
    // A showTime of -1 marks a notice with no closing time.
    EXPECT_EQ(notice->showTime(), -1.0f);
    EXPECT_LT(notice->window()->windowOpacity(), 0.05);
    // reset() removes the notice, since it never goes by itself.
    notices.reset();
    EXPECT_EQ(notices.toasterCount(), 0);
}

TEST_F(NoticeTest, AClickOpensWhatTheNoticeIsAbout)
{
    // Named so that RecordingActions logs "pop chatWindow" when the chat notice brings it up.
    QWidget chatWindow;
    chatWindow.setObjectName(QStringLiteral("chatWindow"));
    // Each row gives the kind, what the notice carries and my status, plus the one action a click
    // on it must call, if any. staysOpen rows expect the notice to stay and an offline-chat alert
    // to appear instead.
    struct Case {
        const char *what;
        const char *type;
        QVariantMap userInfo;
        QWidget *popWindow;
        QString url;
        int myStatus;
        QString call;
        bool staysOpen;
    } const cases[] = {
        {"a chat with its window", "CHAT", {{"velaID", "bob@parley.test"}}, &chatWindow, {}, 1, "pop chatWindow", false},
        {"a chat without", "CHAT", {{"velaID", "bob@parley.test"}}, nullptr, {}, 1, "chat bob@parley.test", false},
        {"a buddy's sign-in", "LGIN", {{"velaID", "bob@parley.test"}}, nullptr, {}, 1, "chat bob@parley.test", false},
        {"a sign-in while appearing offline", "LGIN", {{"velaID", "bob@parley.test"}}, nullptr, {}, 0, {}, true},
        {"a memo", "MEMO", {{"cookie", "c-17"}}, nullptr, {}, 1, "memo c-17", false},
        {"the memo count", "MEMOCNT", {}, nullptr, {}, 1, "showVelaMemo", false},
        {"a mail", "MAIL", {}, nullptr, {}, 1, "showVelaMail", false},
        {"a read confirmation", "REML", {}, nullptr, {}, 1, "showConfirmMail", false},
        {"another login", "MCNT", {}, nullptr, {}, 1, "openSessionManager", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mActions.calls.clear();
        // The status is set in both places, the actions' myStatus and PLMyInfoManager, so the
        // row's status holds whichever one the click path reads.
        mActions.status = c.myStatus;
        PLMyInfoManager::sharedManager().setStatus(c.myStatus);
        mAlerts.shown.clear();
        ToasterWindowManager &notices = manager();
        // Memo index 0 makes MEMO notices appear instead of opening the memo, as the dispatch
        // table shows.
        setPreferences({{QStringLiteral("showMemoIndex"), 0}});
        // bob is registered before showing, so the LGIN notice, which needs a buddy on my list,
        // appears.
        buddy(QStringLiteral("bob@parley.test"), QStringLiteral("100002"), QStringLiteral("1100"));
        // MEMOCNT is shown through the count form; every other kind through the buddy-string form.
        if (qstrcmp(c.type, "MEMOCNT") == 0) // the count form
            notices.showToasterWindow(QLatin1String(c.type), {{QStringLiteral("count"), 2}});
        else
            notices.showToasterWindow(QLatin1String(c.type), QStringLiteral("Bobby"), QStringLiteral("x"), c.popWindow,
                                      c.url, c.userInfo);
        ASSERT_EQ(notices.toasterCount(), 1);
        // The click at 90,100 falls inside the body area of both layouts.
        QTest::mouseClick(last()->window(), Qt::LeftButton, {}, QPoint(90, 100));
        // Closed notices are deleted later; this runs the deletion before the count is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A chat notice pops its window when it has one and otherwise opens a chat by the buddy's
        // id; a sign-in opens a chat the same way.
        EXPECT_EQ(mActions.calls, c.call.isEmpty() ? QStringList{} : QStringList{c.call});
        EXPECT_EQ(notices.toasterCount(), c.staysOpen ? 1 : 0);
        // With status 0, labelled appearing offline, a click on a sign-in opens no chat, raises
        // the ChatErrorForOffline alert and leaves the notice open.
        EXPECT_EQ(mAlerts.keys(), c.staysOpen ? QStringList{QStringLiteral("ChatErrorForOffline")} : QStringList{});
    }

    // The close button only closes.
    mActions.calls.clear();
    ToasterWindowManager &notices = manager();
    notices.showToasterText(QStringLiteral("MCNT"), QStringLiteral("x"));
    // A click on the close button removes the notice and calls no action.
    last()->window()->closeButton()->click();
    EXPECT_EQ(notices.toasterCount(), 0);
    EXPECT_TRUE(mActions.calls.isEmpty());
}

// A notice's title names a buddy as the buddy wrote the name: its separators
// would break the title's one line.
TEST_F(NoticeTest, ADesktopNoticesTitleStaysOneLine)
{
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    PrivateNoticeService desktop;
    ASSERT_TRUE(desktop.registered);
    DesktopNoticeBridge::setNotifications(&desktop.client);
    // The title holds a line separator, a paragraph separator and a CR LF pair, and each becomes
    // one space: "Bob x y z". The body keeps its newline.
    DesktopNoticeBridge::notifyWithTitle(QStringLiteral("Bob\u2028x\u2029y\r\nz"), QStringLiteral("a memo\nfrom Bob"),
                                         QStringLiteral("Parley Memo"), QStringLiteral("ToastIconMemo"), 0, false, {});
    ASSERT_TRUE(desktop.waitFor(1));
    EXPECT_EQ(desktop.fake.notifications().at(0).summary, QStringLiteral("Bob x y z"));
    EXPECT_EQ(desktop.fake.notifications().at(0).body, QStringLiteral("a memo\nfrom Bob"));
}

TEST_F(NoticeTest, SisterServiceNewsIsFilteredMarksTheButtonsAndGoesToTheDesktop)
{
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    PrivateNoticeService desktop;
    ASSERT_TRUE(desktop.registered);
    DesktopNoticeBridge::setNotifications(&desktop.client);

    // Sets up a sign-in with login type N. orchard decides whether a CMN is set, which the asserts
    // show turns orchard_Islinked off and on. newTextAlarm sets the orchard_noti1 profile value.
    const auto linked = [this](bool orchard, bool newTextAlarm) {
        PLMyInfoManager &me = PLMyInfoManager::sharedManager();
        // Signed in with the sister service's own account, which has a home.
        me.setLoginType(QStringLiteral("N"));
        me.setMOrchardCMN(orchard ? QStringLiteral("555") : QString());
        me.setProfileValue(newTextAlarm ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("orchard_noti1"));
        // soundForMiniNook is on, so a notice that is shown plays the minicubby sound.
        setPreferences({{QStringLiteral("soundForMiniNook"), true}});
    };
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();

    // Not linked: nothing at all.
    linked(false, true);
    ToasterWindowManager &notices = manager();
    ASSERT_FALSE(PrefsManager::orchard_Islinked());
    // While unlinked, an ORRP notice makes no pop-up and lights no mark.
    notices.showToasterWindow(QStringLiteral("ORRP"), {}, QStringLiteral("a reply"), nullptr, QStringLiteral("http://o/1"), {});
    EXPECT_EQ(notices.toasterCount(), 0);
    EXPECT_TRUE(mActions.calls.isEmpty());

    linked(true, true);
    ASSERT_TRUE(PrefsManager::orchard_Islinked());
    // A classic notice hides in Q7 mode.
    me.setQ7Mode(true);
    notices.showToasterWindow(QStringLiteral("ORRP"), {}, QStringLiteral("a reply"), nullptr, QStringLiteral("http://o/1"), {});
    EXPECT_EQ(notices.toasterCount(), 0);
    me.setQ7Mode(false);
    // Shown, lighting the sister service's mark, with a desktop notice and a sound.
    notices.showToasterWindow(QStringLiteral("ORRP"), {}, QStringLiteral("a reply"), nullptr, QStringLiteral("http://o/1"), {});
    ASSERT_EQ(notices.toasterCount(), 1);
    // setOrchardNew(true) logs as "orchard 1", and the hooks record exactly one sound.
    EXPECT_EQ(mActions.calls, QStringList{QStringLiteral("orchard 1")});
    EXPECT_EQ(mHooks.sounds, QStringList{QStringLiteral("minicubby")});
    QTest::mouseClick(last()->window(), Qt::LeftButton, {}, QPoint(90, 100));
    // The click goes to the bridge page with the type as service, an empty code, flag -1 and the
    // notice's URL.
    EXPECT_EQ(mActions.calls.last(), QStringLiteral("bridge ORRP  -1 http://o/1"));

    // One about the own home passes the own-home filter only from the own CMN.
    mActions.calls.clear();
    // In Q7 mode a Q7HP notice is shown only when its from value equals my MQ7CMN: 778 is dropped
    // with no action, while 777 marks the mini nook.
    me.setQ7Mode(true);
    me.setMQ7CMN(QStringLiteral("777"));
    notices.showToasterWindow(QStringLiteral("Q7HP"), {}, QStringLiteral("a visit"), nullptr, QString(),
                              {{QStringLiteral("from"), QStringLiteral("778")}});
    EXPECT_TRUE(mActions.calls.isEmpty());
    notices.showToasterWindow(QStringLiteral("Q7HP"), {}, QStringLiteral("a visit"), nullptr, QString(),
                              {{QStringLiteral("from"), QStringLiteral("777")}});
    EXPECT_EQ(mActions.calls, QStringList{QStringLiteral("miniNook 1")});
    ASSERT_EQ(notices.toasterCount(), 1); // the first closed on its click

    // Without the new-post alarm there is no pop-up, but the mark and the desktop notice stay.
    linked(true, false);
    me.setQ7Mode(false);
    // TNRP is news from the sister service. With orchard_noti1 at 0 it adds no pop-up, so the
    // count stays at Q7HP's one.
    notices.showToasterWindow(QStringLiteral("TNRP"), {}, QStringLiteral("news"), nullptr, QString(), {});
    EXPECT_EQ(notices.toasterCount(), 1);

    // The third desktop notice is TNRP's, so TNRP went to the desktop even though it made no
    // pop-up.
    ASSERT_TRUE(desktop.waitFor(3));
    const auto &sent = desktop.fake.notifications();
    EXPECT_EQ(sent.at(0).summary, text("MinicubbyNotify"));
    EXPECT_EQ(sent.at(0).body, QStringLiteral("a reply"));
    // The desktop notice has the MinicubbyNotify title, the message as body, a category hint and
    // the orchard icon as image path.
    EXPECT_EQ(sent.at(0).hints.value(QStringLiteral("category")).toString(), QStringLiteral("Parley MiniCubby"));
    EXPECT_TRUE(sent.at(0).hints.value(QStringLiteral("image-path")).toString().endsWith(QStringLiteral("ToastIconOrchard.png")));
    EXPECT_EQ(sent.at(2).body, QStringLiteral("news"));

    // The click contexts end before their first missing value: our skins carry no bridge code.
    QVariantList clicked;
    // The handler is installed after the notices went out; it still receives the context of any
    // notice clicked later.
    desktop.client.setClickHandler([&clicked](const QVariant &context) { clicked = context.toList(); });
    // The fake emits the default action for the first notice, and the client turns it into a call
    // of the handler.
    desktop.fake.invokeAction(sent.at(0).id, QStringLiteral("default"));
    ASSERT_TRUE(parley::test::waitUntil([&clicked] { return !clicked.isEmpty(); }));
    EXPECT_EQ(clicked, (QVariantList{QStringLiteral("ORRP"), QStringLiteral("ORRP")}));
}

// Desktop notices.

TEST(DesktopNotifications, SendsTheNoticeAndHandsBackItsClickContext)
{
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    PrivateNoticeService desktop;
    ASSERT_TRUE(desktop.registered);
    QList<QVariant> clicks;
    desktop.client.setClickHandler([&clicks](const QVariant &context) { clicks.append(context); });

    // A notice with markup-like text in both fields, an icon, a category and an action label.
    DesktopNotificationRequest notice;
    notice.summary = QStringLiteral("Bob <b>&</b>");
    notice.body = QStringLiteral("<a href='x'>signed in</a> & more");
    notice.imagePath = QStringLiteral("/tmp/icon.png");
    notice.category = QStringLiteral("Parley Login");
    notice.actionLabel = QStringLiteral("Open");
    notice.clickContext = QVariantList{QStringLiteral("LGIN"), QStringLiteral("bob@parley.test")};
    desktop.client.notify(notice);
    // A sticky copy with priority 2 and its own click context, used to compare hints and timeouts.
    DesktopNotificationRequest sticky = notice;
    sticky.isSticky = true;
    sticky.priority = 2;
    sticky.clickContext = QVariantList{QStringLiteral("MCNT")};
    desktop.client.notify(sticky);
    ASSERT_TRUE(desktop.waitFor(2));

    const parley::test::RecordedNotification &sent = desktop.fake.notifications().at(0);
    // The app name is filled in by the client; the request never sets it.
    EXPECT_EQ(sent.appName, QStringLiteral("Parley"));
    // The summary goes out unchanged; only the body is escaped.
    EXPECT_EQ(sent.summary, QStringLiteral("Bob <b>&</b>"));
    // Servers read the body as markup: ours is text.
    EXPECT_EQ(sent.body, QStringLiteral("&lt;a href='x'&gt;signed in&lt;/a&gt; &amp; more"));
    // Actions go out as id and label pairs: the default action's id, then the label given.
    EXPECT_EQ(sent.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    EXPECT_EQ(sent.hints.value(QStringLiteral("image-path")).toString(), QStringLiteral("/tmp/icon.png"));
    EXPECT_EQ(sent.hints.value(QStringLiteral("category")).toString(), QStringLiteral("Parley Login"));
    // In the notification spec, urgency 1 is normal and a timeout of -1 leaves expiry to the
    // server. The sticky notice has timeout 0, which never expires, and its priority 2 becomes
    // urgency 2.
    EXPECT_EQ(sent.hints.value(QStringLiteral("urgency")).toInt(), 1);
    EXPECT_EQ(sent.expireTimeout, -1);
    EXPECT_EQ(desktop.fake.notifications().at(1).expireTimeout, 0);
    EXPECT_EQ(desktop.fake.notifications().at(1).hints.value(QStringLiteral("urgency")).toInt(), 2);

    // Another action, another client's id: nothing. The default action: the context.
    desktop.fake.invokeAction(sent.id, QStringLiteral("other"));
    // Only the default action on one of this client's ids counts; "other" and id 999 are ignored.
    desktop.fake.invokeAction(999, QStringLiteral("default"));
    desktop.fake.invokeAction(sent.id, QStringLiteral("default"));
    ASSERT_TRUE(parley::test::waitUntil([&clicks] { return !clicks.isEmpty(); }));
    // roundTrip ensures every signal the fake sent has reached the client before counting, so a
    // late second click cannot slip past.
    ASSERT_TRUE(desktop.fake.roundTrip(privateConnection(QStringLiteral("notices-client"))));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.front().toList(), (QVariantList{QStringLiteral("LGIN"), QStringLiteral("bob@parley.test")}));

    // A closed notice is forgotten.
    desktop.fake.closeNotification(sent.id, 2);
    // Reason 2 is a dismissal by the user. The client drops the notice, its pending count falls
    // from 2 to 1, and a later action on that id does nothing.
    ASSERT_TRUE(parley::test::waitUntil([&desktop] { return desktop.client.pendingCount() == 1; }));
    desktop.fake.invokeAction(sent.id, QStringLiteral("default"));
    ASSERT_TRUE(desktop.fake.roundTrip(privateConnection(QStringLiteral("notices-client"))));
    EXPECT_EQ(clicks.size(), 1);
}

// A burst of updates to one notice is one notice on the desktop: each update
// waits for the service's answer to the last and only the latest goes, with
// the id it replaces; withdrawn, it is closed, and a later one is new.
TEST(DesktopNotifications, NoticesOfOneKeyAreOneNoticeUpdatedInPlaceAndWithdrawn)
{
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    PrivateNoticeService desktop;
    ASSERT_TRUE(desktop.registered);
    // A hundred updates of chat-1 go out back to back, then one notice for chat-2.
    for (int n = 1; n <= 100; ++n)
        desktop.client.notify(chatNotice(QStringLiteral("chat-1"), n));
    desktop.client.notify(chatNotice(QStringLiteral("chat-2"), 1));
    // Waits until the latest recorded summary is the given one and the client knows the ids of
    // both chats' notices.
    const auto last = [&](const QString &summary) {
        return parley::test::waitUntil([&] {
            return !desktop.fake.notifications().empty() && desktop.fake.notifications().back().summary == summary
                   && desktop.client.pendingCount() == 2;
        });
    };
    ASSERT_TRUE(last(QStringLiteral("Bob (100 new)")));
    const std::vector<parley::test::RecordedNotification> &sent = desktop.fake.notifications();
    // At most three sends reach the service: chat-1's first update, chat-2's notice and chat-1's
    // last update. Updates in between are replaced before they go.
    EXPECT_LE(sent.size(), 3u) << "the first, the other chat's, the latest";
    // Collects the ids of all recorded chat notices. Updates of one chat reuse its id, so two ids
    // remain, one per chat.
    QSet<uint> chatOne;
    for (const parley::test::RecordedNotification &n : sent)
        if (n.summary.startsWith(QLatin1String("Bob (")) && n.body.startsWith(QLatin1String("line")))
            chatOne.insert(n.id);
    EXPECT_EQ(chatOne.size(), 2) << "one notice for each chat";
    const uint id = sent.back().id;
    // The last update names as replacesId the id it keeps, which is chat-1's notice on the
    // desktop.
    EXPECT_EQ(sent.back().replacesId, id);
    EXPECT_EQ(sent.back().body, QStringLiteral("line 100"));

    // withdraw asks the service to close chat-1's notice by its id.
    desktop.client.withdraw(QStringLiteral("chat-1"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return !desktop.fake.closeRequests().empty(); }));
    EXPECT_EQ(desktop.fake.closeRequests(), std::vector<uint>{id});
    // After the withdrawal chat-1's key has no id, so its next notice replaces nothing.
    desktop.client.notify(chatNotice(QStringLiteral("chat-1"), 1));
    ASSERT_TRUE(last(QStringLiteral("Bob (1 new)")));
    EXPECT_EQ(desktop.fake.notifications().back().replacesId, 0u) << "a new notice after the withdrawn one";

    // Withdrawn before the service answered: the notice goes as soon as its id is known.
    desktop.client.notify(chatNotice(QStringLiteral("chat-3"), 1));
    // chat-3's second update and its withdrawal come before the first has an id. The second is
    // never sent, and the first is closed once its id arrives.
    desktop.client.notify(chatNotice(QStringLiteral("chat-3"), 2));
    desktop.client.withdraw(QStringLiteral("chat-3"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return desktop.fake.closeRequests().size() == 2; }));
    EXPECT_EQ(desktop.fake.notifications().back().summary, QStringLiteral("Bob (1 new)"));
    EXPECT_EQ(desktop.fake.closeRequests().back(), desktop.fake.notifications().back().id);
}

// A notice that has gone from the desktop (expired, dismissed) leaves
// nothing behind, one of a replace key too: the chat windows' keys are new
// for each window, and a notice updated a thousand times is still one.
TEST(DesktopNotifications, ANoticeThatHasGoneLeavesNothingBehind)
{
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    PrivateNoticeService desktop;
    ASSERT_TRUE(desktop.registered);
    const auto client = privateConnection(QStringLiteral("notices-client"));
    // keys 0 means notices without a replace key. reason follows the spec's numbering: 1 is
    // expired, 2 dismissed.
    struct Case {
        const char *what;
        int keys;
        int updates;
        uint reason;
    } const cases[] = {
        {"notices of their own, expired", 0, 1, 1},
        {"one key's notice, dismissed", 1, 1, 2},
        {"twenty keys' notices, each updated, expired", 20, 50, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const size_t sentBefore = desktop.fake.notifications().size();
        // With no keys one notice is sent; with keys, one per key. count is the number of distinct
        // notices expected.
        const int count = std::max(c.keys, 1);
        // Twenty keys with fifty updates each make a thousand requests, which must still end as
        // twenty notices.
        for (int u = 1; u <= c.updates; ++u)
            for (int k = 0; k < count; ++k)
                desktop.client.notify(chatNotice(c.keys ? QStringLiteral("chat-%1").arg(k) : QString(), u));
        // Each notice's latest text has reached the desktop, and its answer the client.
        const QString latest = QStringLiteral("line %1").arg(c.updates);
        // Since this case began, exactly count recorded notices carry the latest body, and the
        // client holds count ids.
        ASSERT_TRUE(parley::test::waitUntil([&] {
            const auto sent = desktop.fake.notifications();
            return std::count_if(sent.begin() + qsizetype(sentBefore), sent.end(),
                                 [&](const parley::test::RecordedNotification &n) { return n.body == latest; })
                       == count
                   && desktop.client.pendingCount() == count;
        }));
        QSet<uint> shown;
        for (size_t i = sentBefore; i < desktop.fake.notifications().size(); ++i)
            shown.insert(desktop.fake.notifications().at(i).id);
        // All updates of a key share one id, so the distinct ids equal the number of notices.
        EXPECT_EQ(int(shown.size()), count);
        // Closes each id as the desktop would on expiry or dismissal.
        for (const uint id : std::as_const(shown))
            desktop.fake.closeNotification(id, c.reason);
        ASSERT_TRUE(desktop.fake.roundTrip(client));
        // heldCount is what the client still keeps; after every notice has gone it is 0, keys
        // included.
        EXPECT_EQ(desktop.client.heldCount(), 0) << "nothing kept for notices gone";
    }
    // A key's next notice is a new one.
    desktop.client.notify(chatNotice(QStringLiteral("chat-0"), 1));
    // Waits until the client has this notice's id before checking what was sent.
    ASSERT_TRUE(parley::test::waitUntil([&] { return desktop.client.pendingCount() == 1; }));
    ASSERT_TRUE(desktop.fake.roundTrip(client));
    EXPECT_EQ(desktop.fake.notifications().back().replacesId, 0u);
    EXPECT_EQ(desktop.client.heldCount(), 2) << "the notice shown and its key";
}

TEST(DesktopNotifications, WithoutANotificationServiceNothingIsShownOrReported)
{
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    // No service is registered anywhere this connection can reach, so the call gets no answer.
    DesktopNotifications client(privateConnection(QStringLiteral("notices-lonely")));
    DesktopNotificationRequest notice;
    notice.summary = QStringLiteral("nobody listens");
    client.notify(notice);
    // The notice counts as pending while its call is out, and it goes when the call fails: 1 at
    // once, 0 later.
    EXPECT_EQ(client.pendingCount(), 1);
    ASSERT_TRUE(parley::test::waitUntil([&client] { return client.pendingCount() == 0; }));
    // A QDBusConnection made from a name alone attaches to an existing connection of that name.
    // None exists here, so it is not connected and notify keeps nothing pending.
    DesktopNotifications offline(QDBusConnection(QStringLiteral("notices-no-bus")));
    offline.notify(notice);
    EXPECT_EQ(offline.pendingCount(), 0);
}

// The tray.

namespace {

// A chat double. Its window is a plain widget with the given title. unread answers
// isExistNewMessage, count answers unviewedCount, and shown counts calls of showWindow.
struct Chat final : ChatDocument {
    Chat(const QString &title, bool unread) : unread(unread)
    {
        widget.setWindowTitle(title);
    }
    void showWindow() override
    {
        ++shown;
        widget.show();
    }
    QWidget *window() override { return &widget; }
    bool isExistNewMessage() override { return unread; }
    int unviewedCount() override { return count; }
    QWidget widget;
    bool unread;
    int count = 0;
    int shown = 0;
};

// Only the two list methods matter here, and both return list, which each test fills; the rest do
// nothing or return null or empty.
struct Chats final : ChatManager {
    ChatDocument *chatDocumentForBuddyIDs(const QStringList &) override { return nullptr; }
    QString getChatText(const QString &) override { return {}; }
    void closeChatRoom(const QString &) override {}
    void saveChatMessages() override {}
    QList<ChatDocument *> visibleChatDocumentList() override { return list; }
    QList<ChatDocument *> chatDocumentList() override { return list; }
    void closeAllChatDocuments() override {}
    void closeAllChatDocumentsWithoutAsking() override {}
    void activeNewMessageChatRoom() override {}
    ChatDocument *openChatRoom(const QStringList &) override { return nullptr; }
    void reset() override {}
    QList<ChatDocument *> list;
};

class TrayTest : public ::testing::Test
{
public:
    // The registry reads its chats through mChats from the start of every test.
    void SetUp() override { mRegistry.setChatManager(&mChats); }
    ShellWindows mRegistry;
    Chats mChats;
    // The main window handed to each dock through a lambda; the icon test reads its window icon.
    QWidget mMain;
    // Counts calls of the reopen callback given to the dock.
    int mReopens = 0;
};

} // namespace

TEST_F(TrayTest, TheIconCountsChatsWithUnreadMessages)
{
    // The connection name has no open connection behind it, so the dock has no bus to send on.
    TrayDockManager dock(mRegistry, [this] { return &mMain; }, [this] { ++mReopens; },
                         QDBusConnection(QStringLiteral("tray-no-bus")));
    Chat a(QStringLiteral("Bob"), true);
    Chat b(QStringLiteral("Carol"), true);
    Chat c(QStringLiteral("Dave"), false);
    const QImage plain = dock.iconImage();
    ASSERT_FALSE(plain.isNull());
    dock.dockIconUpdate();
    // With no chats the update leaves the plain icon, converted to premultiplied ARGB for the
    // comparison.
    EXPECT_EQ(dock.iconImage(), plain.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    mChats.list = {&a, &b, &c};
    // a and b have unread lines and c has none, so the count is 2.
    EXPECT_EQ(dock.newMessageCount(), 2);
    dock.dockIconUpdate();
    const QImage two = dock.iconImage();
    EXPECT_NE(two, plain.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Each unseen line asks again: the same count keeps the icon it has.
    const qint64 windowIcon = mMain.windowIcon().cacheKey();
    dock.dockIconUpdate();
    EXPECT_EQ(dock.iconImage().cacheKey(), two.cacheKey());
    EXPECT_EQ(mMain.windowIcon().cacheKey(), windowIcon);
    // The main window wears the same icon.
    EXPECT_FALSE(mMain.windowIcon().isNull());
    // With one unread chat the icon changes again; with no chats it is plain once more.
    mChats.list = {&a, &c};
    dock.dockIconUpdate();
    EXPECT_NE(dock.iconImage(), two);
    mChats.list.clear();
    dock.dockIconUpdate();
    EXPECT_EQ(dock.iconImage(), plain.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Offscreen there is no tray, and nothing fails for it.
    EXPECT_EQ(dock.trayIcon() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
}

TEST_F(TrayTest, TheMenuListsTheOpenChatsAndAnEntryKeepsItsOwnChat)
{
    TrayDockManager dock(mRegistry, [this] { return &mMain; }, [] {},
                         QDBusConnection(QStringLiteral("tray-no-bus")));
    // dockMenu hands over a new menu that the test deletes, so it lives in a unique_ptr that is
    // reset on each rebuild.
    std::unique_ptr<QMenu> menu(dock.dockMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), text("ChatListMenuTitle"));
    EXPECT_EQ(menu->actions().front()->menu(), nullptr);
    EXPECT_FALSE(menu->actions().front()->isEnabled()) << "no chat: the title is no item to choose";

    auto bob = std::make_unique<Chat>(QStringLiteral("Bob & Co"), false);
    Chat carol(QStringLiteral("Carol"), false);
    mChats.list = {bob.get(), &carol};
    menu.reset(dock.dockMenu());
    QMenu *chats = menu->actions().front()->menu();
    ASSERT_NE(chats, nullptr);
    EXPECT_TRUE(menu->actions().front()->isEnabled());
    ASSERT_EQ(chats->actions().size(), 2);
    // An ampersand in a QAction's text marks a shortcut, so the title's & is doubled to show as
    // itself.
    EXPECT_EQ(chats->actions().at(0)->text(), QStringLiteral("Bob && Co"));
    EXPECT_EQ(chats->actions().at(1)->text(), QStringLiteral("Carol"));

    // Triggering Carol's entry shows her chat once.
    chats->actions().at(1)->trigger();
    EXPECT_EQ(carol.shown, 1);
    // Bob's chat closes: its entry opens nothing, least of all Carol's, now first in the list.
    QAction *bobEntry = chats->actions().at(0);
    mChats.list = {&carol};
    // The list drops Bob before his chat is destroyed, so the manager never hands out a destroyed
    // chat.
    bob.reset();
    // The entry is bound to Bob's chat, not to a position in the list. With that chat gone it
    // shows nothing, and Carol's count stays 1.
    bobEntry->trigger();
    EXPECT_EQ(carol.shown, 1);
}

// What a dock offers by itself: the main window and Quit, under the chat list.
TEST_F(TrayTest, TheMenuShowsTheMainWindowAndQuits)
{
    // quits counts calls of the optional quit callback, passed as the dock's last argument.
    int quits = 0;
    TrayDockManager dock(mRegistry, [this] { return &mMain; }, [this] { ++mReopens; },
                         QDBusConnection(QStringLiteral("tray-no-bus")), [&quits] { ++quits; });
    Chat bob(QStringLiteral("Bob"), false);
    mChats.list = {&bob};
    std::unique_ptr<QMenu> menu(dock.dockMenu());
    QStringList titles;
    // Separators are read as "-" so that the whole menu compares as one list.
    for (QAction *item : menu->actions())
        titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
    ASSERT_EQ(titles, (QStringList{text("ChatListMenuTitle"), QStringLiteral("-"), text("TrayShowParley"), text("Quit")}));
    ASSERT_NE(menu->actions().front()->menu(), nullptr) << "the chat entries stay";

    // Show Parley calls the reopen callback and does not quit.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(mReopens, 1);
    EXPECT_EQ(quits, 0);
    menu->actions().at(3)->trigger();
    // Quit may run later through the event loop, so the count is awaited; it leaves the reopen
    // count alone.
    EXPECT_TRUE(parley::test::waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(mReopens, 1);
}

TEST_F(TrayTest, TheAttentionTimerStartsOnceAndStopsWhenAllIsRead)
{
    TrayDockManager dock(mRegistry, [this] { return &mMain; }, [] {},
                         QDBusConnection(QStringLiteral("tray-no-bus")));
    Chat a(QStringLiteral("Bob"), true);
    mChats.list = {&a};
    // A timer starts only when none is running, as the second call shows.
    dock.dockIconBounce();
    EXPECT_TRUE(dock.isBouncing());
    dock.dockIconBounce(); // no second timer
    EXPECT_TRUE(dock.isBouncing());
    // Each tick while a chat is unread requests attention once: two ticks, two requests.
    dock.dockIconBounceTimer();
    dock.dockIconBounceTimer();
    EXPECT_EQ(dock.attentionRequests(), 2);
    a.unread = false;
    // Once nothing is unread, the next tick stops the timer without a request; a later bounce
    // starts it again.
    dock.dockIconBounceTimer();
    EXPECT_FALSE(dock.isBouncing());
    EXPECT_EQ(dock.attentionRequests(), 2);
    dock.dockIconBounce();
    EXPECT_TRUE(dock.isBouncing());
}

TEST_F(TrayTest, TheLauncherEntryHearsTheCount)
{
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    // Records every Update signal from any sender that matches the launcher entry's path and
    // interface, listening on a second private connection.
    DBusSignalRecorder recorder;
    QDBusConnection listener = privateConnection(QStringLiteral("launcher-listener"));
    ASSERT_TRUE(listener.connect(QString(), QLatin1String(LauncherEntry::kPath), QLatin1String(LauncherEntry::kInterface),
                                 QStringLiteral("Update"), &recorder, SLOT(record(QDBusMessage))));
    // The dock sends from its own private connection, separate from the listener's.
    TrayDockManager dock(mRegistry, [this] { return &mMain; }, [] {},
                         privateConnection(QStringLiteral("launcher-sender")));
    Chat a(QStringLiteral("Bob"), true);
    Chat b(QStringLiteral("Carol"), true);
    mChats.list = {&a, &b};
    dock.dockIconUpdate();
    // Waits until the last Update's second argument demarshals to a known type, so the properties
    // can be read.
    ASSERT_TRUE(parley::test::waitUntil([&recorder] {
        return !recorder.messages.isEmpty()
            && recorder.messages.last().arguments().value(1).value<QDBusArgument>().currentType() >= 0;
    }));
    // The second argument is the properties dictionary, read back as a QVariantMap.
    const auto properties = [](const QDBusMessage &m) {
        return qdbus_cast<QVariantMap>(m.arguments().at(1).value<QDBusArgument>());
    };
    const QDBusMessage last = recorder.messages.last();
    // The first argument names the application by the entry's URI.
    EXPECT_EQ(last.arguments().at(0).toString(), QLatin1String(LauncherEntry::kAppUri));
    // Two unread chats give count 2, shown.
    EXPECT_EQ(properties(last).value(QStringLiteral("count")).toLongLong(), 2);
    EXPECT_TRUE(properties(last).value(QStringLiteral("count-visible")).toBool());

    mChats.list.clear();
    // The message count taken before the update lets the wait catch the next signal, not one
    // already recorded.
    const qsizetype before = recorder.messages.size();
    dock.dockIconUpdate();
    ASSERT_TRUE(parley::test::waitUntil([&recorder, before] { return recorder.messages.size() > before; }));
    // With no chats the count is 0 and hidden.
    EXPECT_EQ(properties(recorder.messages.last()).value(QStringLiteral("count")).toLongLong(), 0);
    EXPECT_FALSE(properties(recorder.messages.last()).value(QStringLiteral("count-visible")).toBool());
}

// The main window's Window menu lists the application's windows by itself:
// chats, then the other titled windows by title; a chat kept hidden is there
// only while it holds unread lines, with a bullet and their count.
TEST_F(TrayTest, TheWindowMenuListsTheOpenWindowsAndHiddenChatsWithUnreadLines)
{
    // MainWindow builds its menus against the same registry the fixture's chats are set on.
    MainWindow main(mRegistry);
    QMenu &menu = *main.menuAt(MainWindow::WindowMenu);
    // Bob's chat is shown, Carol's is hidden with three unread lines, and Dave's is hidden with
    // none; Dave, the tool window and the main window must not be listed.
    Chat shown(QStringLiteral("Bob"), false);
    shown.widget.show();
    Chat hidden(QStringLiteral("Carol & Co"), true);
    hidden.count = 3;
    Chat quiet(QStringLiteral("Dave"), false);
    mChats.list = {&shown, &hidden, &quiet};
    QWidget memo;
    memo.setWindowTitle(QStringLiteral("Lunch?"));
    memo.show();
    QWidget transfer;
    transfer.setWindowTitle(QStringLiteral("File Transfers"));
    transfer.show();
    QWidget notice(nullptr, Qt::Tool);
    notice.setWindowTitle(QStringLiteral("A notice"));
    notice.show();
    main.setWindowTitle(QStringLiteral("Parley"));
    main.show();

    const auto titles = [&menu] {
        QStringList texts;
        for (QAction *action : menu.actions())
            texts << action->text();
        return texts;
    };
    // The menu's own items, then the windows.
    QStringList expected{text("MenuMinimize"), text("MenuMainWindow"), text("MenuTransfer"), QString()};
    // Chats come first in list order, then other windows sorted by title: File Transfers before
    // Lunch?, though Lunch? was shown first.
    expected << QStringLiteral("Bob") << QStringLiteral("\u2022 Carol && Co (3)") << QStringLiteral("File Transfers")
             << QStringLiteral("Lunch?");
    // The menu is opened twice; the window part is rebuilt each time and must not grow.
    for (int opening = 0; opening < 2; ++opening) {
        emit menu.aboutToShow();
        // Titles that could only come from this test's own windows are kept, so a stray Dave, A
        // notice or Parley still fails the comparison.
        QStringList ours = titles();
        // Windows left open by other tests of this program are not ours to check.
        ours.removeIf([&expected](const QString &t) { return !expected.contains(t) && t != QLatin1String("Dave")
                                                             && t != QLatin1String("A notice")
                                                             && t != QLatin1String("Parley"); });
        EXPECT_EQ(ours, expected) << "opening " << opening;
    }
    // Index 5 is Carol's entry, after the three items, the separator and Bob's entry.
    menu.actions().at(5)->trigger();
    EXPECT_EQ(hidden.shown, 1);
    EXPECT_TRUE(hidden.widget.isVisible());
    // The list is emptied before the chats and the main window go out of scope, so nothing reads a
    // destroyed chat from it.
    mChats.list.clear();
}
