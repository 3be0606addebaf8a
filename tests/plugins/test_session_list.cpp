// The session list: its rows as a table (the own login left out, names cut
// and escaped, keys percent-encoded in the links), which row a clicked link
// names ("12" is not "123"), and the window's questions and the logouts it
// asks for.
#include "BuddyManagement/PLMyInfoManager.h"
#include "KCAlertPresenter.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ScriptedAlerts.h"
#include "Shell/PlugIns/PLSessionManager.h"
#include "Shell/PlugIns/SessionListModel.h"
#include "Shell/Web/WebPaneLoader.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace parley;

namespace {

using parley::localized::text;

const SessionListIcons kIcons{"/r/pc.png", "/r/mobile.png", "/r/web.png", "/r/out.png"};

} // namespace

// A row is dropped when its key is the own session key or empty; a name longer than twelve
// characters keeps its first eleven and gains "...". "twelve chars" (12) stays whole, "thirteen
// char" (13) becomes "thirteen ch...", and the 13-character Korean name keeps 11 characters the
// same way.
TEST(SessionListModel, RowsLeaveOutTheOwnLoginAndCutLongNames)
{
    SessionListModel model;
    // Marks "own" as the own login, so the first case below must not appear in the list.
    model.setOwnSessionKey(QStringLiteral("own"));
    // listed says whether addList keeps the row; type is the expected enum value and shown the
    // expected displayName, both read only for listed rows.
    struct Case {
        const char *key;
        const char *name;
        QString typeName;
        bool listed;
        int type;
        const char *shown;
    };
    const Case cases[] = {
        {"own", "this one", text("TypePC"), false, 0, ""},
        {"", "no key", text("TypePC"), false, 0, ""},
        {"a", "twelve chars", text("TypePC"), true, SessionListModel::Computer, "twelve chars"},
        {"b", "thirteen char", text("TypeMobile"), true, SessionListModel::Mobile, "thirteen ch..."},
        {"c", "웹브라우저에서로그인한사람", text("TypeWeb"), true, SessionListModel::Web, "웹브라우저에서로그인한..."},
        {"d", "odd", QStringLiteral("Fridge"), true, SessionListModel::Unknown, "odd"},
    };
    // Every case is added first, then checked in the same order, so kept rows keep their adding
    // order with the dropped ones closed up.
    for (const Case &c : cases)
        model.addList(QLatin1String(c.key), QString::fromUtf8(c.name), c.typeName);
    // Counts only listed cases, so it walks the model's rows in step with them: "a" is row 0, "b"
    // row 1, "c" row 2, "d" row 3.
    qsizetype row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        if (!c.listed)
            continue;
        // Stops the case at once rather than indexing past the end when the model kept fewer rows
        // than expected.
        ASSERT_LT(row, model.list().size());
        const SessionListModel::Entry &e = model.list()[row++];
        EXPECT_EQ(e.sessionKey, QLatin1String(c.key));
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.displayName, QString::fromUtf8(c.shown));
    }
    // The model holds no row beyond the four listed ones.
    EXPECT_EQ(row, model.list().size());
    // Media type codes "1", "2" and "3" give the computer, mobile and web names.
    EXPECT_EQ(SessionListModel::typeNameForMediaType("1"), text("TypePC"));
    EXPECT_EQ(SessionListModel::typeNameForMediaType("2"), text("TypeMobile"));
    EXPECT_EQ(SessionListModel::typeNameForMediaType("3"), text("TypeWeb"));
    // A code outside those three, here "9", falls back to the computer name.
    EXPECT_EQ(SessionListModel::typeNameForMediaType("9"), text("TypePC"));
}

TEST(SessionListModel, ARowIsTheTemplateWithEscapedValues)
{
    // Entry is built in the order type, display name, session key, type name; the name carries
    // HTML characters and the key carries a space, a slash, a question mark and both quotes.
    SessionListModel::Entry entry{SessionListModel::Mobile, QStringLiteral("<b>Bob's</b> & co"),
                                  QStringLiteral("k 1/2?\"'<"), QStringLiteral("Mobile")};
    // The name is HTML-escaped after "Mobile - ", the key is percent-encoded into the link, "/"
    // included as %2F so the key stays one path segment, and the mobile and logout icons come from
    // kIcons.
    EXPECT_EQ(SessionListModel::rowHTML(entry, kIcons),
              QStringLiteral("<tr ><td><img src=\"file:///r/mobile.png\"></td><td>Mobile - &lt;b&gt;Bob&#39;s&lt;/b&gt; "
                             "&amp; co</td><td><a href=\"file://xxx/k%201%2F2%3F%22%27%3C\"><img "
                             "src=\"file:///r/out.png\"></a></td></tr>"));
    SessionListModel model;
    // With no rows the table is an empty string, not an empty table element.
    EXPECT_TRUE(model.tableHTML(kIcons).isEmpty());
    model.addList(QStringLiteral("9"), QStringLiteral("pc"), text("TypePC"));
    model.addList(QStringLiteral("8"), QStringLiteral("web"), text("TypeWeb"));
    const QString table = model.tableHTML(kIcons);
    // Rows follow the order of addList: the computer row added first opens the table right after
    // its opening tag.
    EXPECT_TRUE(table.startsWith(QStringLiteral("<table WIDTH=\"100%\"><tr ><td><img src=\"file:///r/pc.png\">")));
    EXPECT_TRUE(table.contains(QStringLiteral("<img src=\"file:///r/web.png\">")));
    EXPECT_TRUE(table.endsWith(QStringLiteral("</tr></table>")));
}

// The keys are prefixes of one another, so a link must match a whole decoded key: "12" names row 0
// and not "123", and "1234", "2" or no key at all name no row, given as -1.
TEST(SessionListModel, ALinkNamesTheRowOfExactlyItsKey)
{
    SessionListModel model;
    // Rows in order: 0 "12", 1 "123", 2 "1", 3 "a b", 4 "x/y"; each key doubles as the name.
    for (const char *key : {"12", "123", "1", "a b", "x/y"})
        model.addList(QLatin1String(key), QLatin1String(key), text("TypePC"));
    struct Case {
        const char *link;
        qsizetype row;
    };
    // "%20" decodes to a space and names row 3; "%2F" decodes to "/" and names row 4.
    const Case cases[] = {
        {"file://xxx/123", 1}, {"file://xxx/12", 0},  {"file://xxx/1", 2},     {"file://xxx/a%20b", 3},
        {"file://xxx/x%2Fy", 4}, {"file://xxx/1234", -1}, {"file://xxx/2", -1}, {"file://xxx/", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(model.indexForLink(QUrl(QLatin1String(c.link))), c.row);
    }
    // Each row's own link names that row.
    for (qsizetype i = 0; i < model.list().size(); ++i) {
        const QString row = SessionListModel::rowHTML(model.list()[i], kIcons);
        // Adding 6 skips the six characters of `href="`; the link then runs to the next double
        // quote.
        const qsizetype at = row.indexOf(QStringLiteral("href=\"")) + 6;
        // The link each row writes leads back through indexForLink to that same row, so escaping
        // in rowHTML and decoding in indexForLink stay in agreement.
        EXPECT_EQ(model.indexForLink(QUrl(row.mid(at, row.indexOf(QLatin1Char('"'), at) - at))), i);
    }
}

namespace {

// Each test gets fresh settings, an own login key "1" with PC name "desk", a window holding
// sessions "1", "12" and "123", and a record of every session-kill notification posted.
class SessionWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mSettings = std::make_unique<shell::test::FreshSettings>();
        PLMyInfoManager::sharedManager().resetForTesting();
        // Key "1" is the own login, so the window lists only "12" and "123".
        PLMyInfoManager::sharedManager().setDpKey(QStringLiteral("1"));
        PLMyInfoManager::sharedManager().setDpPCName(QStringLiteral("desk"));
        // The observer captures this, so TearDown removes it before the fixture is destroyed.
        mToken = NotificationCenter::defaultCenter().addObserver(
            QLatin1String(notifications::kSessionKill), nullptr, [this](const Notification &n) { kills.append(n.userInfo); });
        // Held in a QPointer because closing the window deletes it, as ClosingKeepsTheChoices
        // shows; the pointer then reads null.
        mWindow = PLSessionManager::defaultController();
        for (const char *key : {"1", "12", "123"})
            mWindow->addList(QLatin1String(key), "1", "0", "ko.macm", QStringLiteral("pc-") + QLatin1String(key), text("TypePC"));
        // Builds the shown HTML from the list; shownHTML is read from it in the tests.
        mWindow->reloadSessionList();
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(mToken);
        // The window may already be gone when a test closed it itself.
        if (mWindow)
            mWindow->close();
        parley::test::runPostedEvents();
        // Reset last, after the window is closed, so the next test starts from a blank info
        // manager.
        PLMyInfoManager::sharedManager().resetForTesting();
    }

    std::unique_ptr<shell::test::FreshSettings> mSettings;
    // Answers the window's questions: answer(1) cancels and answer(0) goes ahead; shown records
    // each question's title and parent, and keys() the text keys asked.
    parley::test::ScriptedAlerts mAlerts;
    QPointer<PLSessionManager> mWindow;
    QList<QVariantMap> kills;
    NotificationCenter::Token mToken = 0;
};

} // namespace

TEST_F(SessionWindowTest, ALinkLogsOutThatLoginAfterAsking)
{
    // The own PC name "desk" is formatted into the TypeMyPC text.
    EXPECT_EQ(mWindow->myPCName->text(), text("TypeMyPC").arg("desk"));
    // Two rows: "12" and "123".
    ASSERT_EQ(mWindow->model().list().size(), 2); // not the own "1"
    // Cancel leaves everything as it was.
    mAlerts.answer(1);
    // With cancel scripted, the question is asked but no kill is posted and no row goes.
    mWindow->linkClicked(QUrl(QStringLiteral("file://xxx/123")));
    EXPECT_TRUE(kills.isEmpty());
    EXPECT_EQ(mWindow->model().list().size(), 2);
    EXPECT_EQ(mAlerts.shown[0].title, text("OtherLocLogout").arg("pc-123"));
    // The question is raised over the session window itself.
    EXPECT_EQ(mAlerts.shown[0].parent, mWindow.data());

    mAlerts.answer(0);
    mWindow->linkClicked(QUrl(QStringLiteral("file://xxx/123")));
    ASSERT_EQ(kills.size(), 1);
    // A single logout posts the key, kill type "U" and that login's PC name.
    EXPECT_EQ(kills[0], (QVariantMap{{"killKey", "123"}, {"killType", "U"}, {"PCName", "pc-123"}}));
    // The logged-out row leaves the model and the shown HTML, leaving only "12".
    ASSERT_EQ(mWindow->model().list().size(), 1);
    EXPECT_EQ(mWindow->model().list()[0].sessionKey, QStringLiteral("12"));
    EXPECT_FALSE(mWindow->shownHTML().contains(QStringLiteral("pc-123")));
    // A link that names no row asks nothing.
    mWindow->linkClicked(QUrl(QStringLiteral("file://xxx/1234")));
    EXPECT_EQ(mAlerts.shown.size(), 2u);
}

// "Log out all" posts one kill: the first listed key, "12" since the own "1" is left out, kill
// type "E" and an empty PC name; cancel posts nothing.
TEST_F(SessionWindowTest, LogOutAllSendsTheFirstKeyWithE)
{
    mAlerts.answer(1);
    mWindow->allLogoutButton->click();
    EXPECT_TRUE(kills.isEmpty());
    EXPECT_EQ(mAlerts.keys(), QStringList{"AllLocLogout"});
    mAlerts.answer(0);
    mWindow->allLogoutButton->click();
    ASSERT_EQ(kills.size(), 1);
    EXPECT_EQ(kills[0], (QVariantMap{{"killKey", "12"}, {"killType", "E"}, {"PCName", ""}}));
    // An empty list shows its text and asks nothing.
    mWindow->removeAllList();
    EXPECT_TRUE(mWindow->shownHTML().contains(text("NoLoginDevice")));
    mWindow->allLogoutButton->click();
    EXPECT_EQ(mAlerts.shown.size(), 2u);
}

TEST_F(SessionWindowTest, ClosingKeepsTheChoices)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The status box offers seven choices; index 3 is the one kept.
    EXPECT_EQ(mWindow->status->count(), 7);
    mWindow->status->setCurrentIndex(3);
    mWindow->viewAgain->setChecked(false);
    mWindow->close();
    // Closing only posts the window's deletion; delivering that deletion here lets the QPointer
    // clear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(mWindow.isNull());
    // With the window gone, no shared window is reported available.
    EXPECT_FALSE(PLSessionManager::isAvailable());
    // The status index goes to statusSessionManager, the checkbox to viewSessionManager and to the
    // info manager's auto-view flag.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("statusSessionManager")), 3);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("viewSessionManager")));
    EXPECT_FALSE(PLMyInfoManager::sharedManager().isAutoViewSessionManager());
    // The next window reads them back.
    mWindow = PLSessionManager::defaultController();
    EXPECT_EQ(mWindow->status->currentIndex(), 3);
    EXPECT_FALSE(mWindow->viewAgain->isChecked());
    EXPECT_EQ(mWindow->oldStatus(), 3);
}

// The program that showed the window ends with it open: the window goes
// with the program (its web view is ended then) and keeps what was chosen.
TEST_F(SessionWindowTest, TheProgramsEndTakesTheWindowAndKeepsTheChoices)
{
    mWindow->status->setCurrentIndex(2);
    mWindow->viewAgain->setChecked(false);
    { SessionManagerWindowHost host; }
    // The host made and destroyed in the block above takes the shared window with it, and the
    // choices are written as on a normal close.
    EXPECT_TRUE(mWindow.isNull()) << "the window outlived the program";
    EXPECT_FALSE(PLSessionManager::isAvailable());
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("statusSessionManager")), 2);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("viewSessionManager")));
}
