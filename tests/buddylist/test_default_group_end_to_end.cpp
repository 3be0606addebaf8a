// End to end: carol, an account without groups of the local service, signed
// in through the account session with the buddy list and the add-buddy
// window shown. The window offers the catch-all group for her request; bob,
// filed in the default group, moves out of it into a new group; the list
// then shows what her next sign-in shows. Beside her as she is, carol with a
// list that names the default group itself.

#include "BuddyListFixture.h"
#include "SuiteService.h"

#include "BuddyList/BuddyController.h"
#include "BuddyList/BuddyListDataSource.h"
#include "BuddyList/BuddyListModel.h"
#include "BuddyList/BuddyListView.h"
#include "BuddyList/KCOutlineView.h"
#include "LocalService.h"
#include "NotificationNames.h"
#include "Sessions/PLEncrypUtil.h"
#include "Sessions/PLParleySession.h"
#include "Shell/Adapters/FacadeBuddySession.h"
#include "TestPki.h"
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PLUtils.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace buddylist::test {
namespace {

const QString kDefaultGroupCarol = QStringLiteral("carol@parley.test");
const QString kDefaultGroupBob = QStringLiteral("bob@parley.test");

// carol and bob; carol's list names the default group "0" as the catch-all
// group when `listNamesIt`, else no group at all (as the demo set has her).
QByteArray defaultGroupAccounts(bool listNamesIt)
{
    QJsonObject carol{{"id", kDefaultGroupCarol}, {"password", "carol-pw"}, {"cmn", "100003"}, {"name", "Carol Park"}};
    if (listNamesIt)
        carol["groups"] = QJsonArray{QJsonObject{{"id", "0"}, {"name", KCLocalizedString(QStringLiteral("EtcGroupName"))}}};
    const QJsonObject bob{{"id", kDefaultGroupBob}, {"password", "bob-pw"}, {"cmn", "100002"}, {"name", "Bob Lee"}};
    const QJsonObject configuration{{"version", 1}, {"values", QJsonObject{{"memo_ipml", "http://127.0.0.1/memo"}}}};
    return QJsonDocument(QJsonObject{{"configuration", configuration}, {"accounts", QJsonArray{carol, bob}}}).toJson();
}

struct DefaultGroupCase {
    const char *label;
    bool listNamesIt;
    QStringList afterTheMove; // the list's group lines once bob is in Friends ("ETC": the catch-all group)
};

void PrintTo(const DefaultGroupCase &c, std::ostream *out) { *out << c.label; }

class DefaultGroupEndToEnd : public ::testing::TestWithParam<DefaultGroupCase> {
protected:
    static void SetUpTestSuite() { gReady = gService.trustChain(); }

    void SetUp() override
    {
        ASSERT_TRUE(gReady) << "the certificates could not be copied";
        const QString data = gService.file(QStringLiteral("data.json"));
        QFile file(data);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(file.write(defaultGroupAccounts(GetParam().listNamesIt)), 0);
        file.close();
        // A list stored by an earlier sign-in is not this account's.
        QFile::remove(parley::PLGroupCachePathForUser(kDefaultGroupCarol));
        QString error;
        ASSERT_TRUE(gService.start(service, data, &error)) << error.toStdString();
        NotificationCenter &center = NotificationCenter::defaultCenter();
        for (const char *name : {notifications::kLoginCompleted, notifications::kLogoutCompleted})
            center.addObserver(&service, QLatin1String(name), nullptr,
                               [this, name](const Notification &) { posted << QLatin1String(name); });
    }
    void TearDown() override
    {
        delete dialog.data();
        session.reset();
        parley::test::runPostedEvents();
        QFile::remove(parley::PLGroupCachePathForUser(kDefaultGroupCarol));
    }

    bool signIn()
    {
        const qsizetype from = posted.size();
        session->loginWithUserID(kDefaultGroupCarol, QStringLiteral("carol-pw"), {});
        return parley::test::waitUntil([&] { return posted.mid(from).contains(notifications::kLoginCompleted); }, 60000);
    }
    bool answered()
    {
        return parley::test::waitUntil([&] { return session->mJobQueue().count() == 0; }, 20000);
    }
    // The group lines of the list as shown.
    QStringList groupLines() const
    {
        QStringList lines;
        for (int row = 0; row < source->model()->rowCount(); ++row)
            lines << source->model()->index(row, 0).data().toString();
        return lines;
    }

    static inline const SuiteService gService{QStringLiteral("dg")};
    static inline bool gReady = false;
    BuddyStore store;
    localservice::LocalService service;
    std::unique_ptr<PLParleySession> session = std::make_unique<PLParleySession>();
    QStringList posted;
    RecordingShell shell;
    std::unique_ptr<BuddyListDataSource> source;
    QPointer<BuddyController> dialog;
};

TEST_P(DefaultGroupEndToEnd, TheRequestOffersTheCatchAllGroupAndTheEmptiedOneIsShownAsAtSignIn)
{
    const QString etc = KCLocalizedString(QStringLiteral("EtcGroupName"));
    QStringList expected = GetParam().afterTheMove;
    expected.replaceInStrings(QStringLiteral("ETC"), etc);
    ASSERT_TRUE(signIn());
    // The shell's part: the list has arrived, show it; rebuild it at every
    // change of the groups.
    BuddyListManager::setBuddyListType(BuddyListManager::AllBuddies);
    source = std::make_unique<BuddyListDataSource>(BuddyListManager::sharedManager());
    source->setShell(&shell);
    source->setStatusListPoster([](const QVariantMap &) { return true; });
    BuddyListView view;
    source->setMBuddyListView(view.outlineView());
    view.resize(260, 400);
    view.show();
    source->setIsLoginCompleted(true);
    source->reloadBuddyData(true);
    NotificationCenter::defaultCenter().addObserver(&view, QLatin1String(notifications::kBuddyManagerGroupUpdated),
                                                    nullptr, [&](const Notification &) { source->reloadBuddyData(true); });
    const QStringList before = GetParam().listNamesIt ? QStringList{etc + QStringLiteral(" (0/0)")} : QStringList();
    ASSERT_EQ(groupLines(), before);

    // The window offers the catch-all group, chosen; the request files bob there.
    FacadeBuddySession requests([&] { return session.get(); });
    dialog = new BuddyController(requests);
    dialog->show();
    EXPECT_EQ(dialog->groupPopupButton()->count(), 1);
    EXPECT_EQ(dialog->groupPopupButton()->itemText(0), etc);
    EXPECT_EQ(dialog->groupPopupButton()->currentText(), etc);
    QTest::keyClicks(dialog->idField(), QStringLiteral("bob"));
    dialog->emailPopupButton()->setCurrentIndex(dialog->emailPopupButton()->findText(QStringLiteral("parley.test")));
    dialog->requestBuddyButton()->click();
    ASSERT_TRUE(parley::test::waitUntil([&] { return dialog->displayView()->currentWidget() == dialog->resultView(); },
                                        20000));
    ASSERT_TRUE(answered());
    EXPECT_EQ(groupLines(), QStringList{etc + QStringLiteral(" (0/1)")});
    EXPECT_TRUE(source->model()->indexForBuddy(QStringLiteral("0"), kDefaultGroupBob).isValid());
    dialog->close();

    // A group of her own, and bob moved into it.
    ASSERT_TRUE(requests.addGroup(QStringLiteral("Friends")));
    ASSERT_TRUE(answered());
    ASSERT_TRUE(requests.moveBuddies({QVariantMap{
        {"buddyCMN", "100002"}, {"buddyID", kDefaultGroupBob}, {"fromGID", "0"}, {"targetGID", "1"}}}));
    ASSERT_TRUE(answered());
    EXPECT_TRUE(source->model()->indexForBuddy(QStringLiteral("1"), kDefaultGroupBob).isValid());
    const QStringList afterTheMove = groupLines();
    EXPECT_EQ(afterTheMove, expected);

    // The next sign-in shows the same.
    ASSERT_TRUE(session->logout(true));
    ASSERT_TRUE(parley::test::waitUntil([&] { return posted.contains(notifications::kLogoutCompleted); }));
    ASSERT_TRUE(signIn());
    source->reloadBuddyData(true);
    EXPECT_EQ(groupLines(), afterTheMove) << "as the next sign-in shows it";
    EXPECT_EQ(groupLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DefaultGroupEndToEnd,
    ::testing::Values(
        DefaultGroupCase{"WithoutGroups", false, {"Friends (0/1)"}},
        DefaultGroupCase{"NamingTheDefaultGroup", true, {"Friends (0/1)", "ETC (0/0)"}}),
    [](const ::testing::TestParamInfo<DefaultGroupCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace buddylist::test
