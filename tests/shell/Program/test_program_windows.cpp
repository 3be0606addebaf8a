// Small faults of the assembled program's windows (ParleyProgram, against the
// local service, parley-headless playing the others): the own-status title
// while the multi-login button shows, the row buttons on a selected row, an
// open empty group's triangle, the chat window's close questions, and the
// presence of a buddy added by a request either way.
#include "EndToEndSupport.h"

#include "BuddyList/BuddyListModel.h"
#include "BuddyList/BuddyListWindow.h"
#include "BuddyList/BuddyRequestController.h"
#include "BuddyList/KCOutlineView.h"
#include "BuddyList/KCParleyCell.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "Conversation/KCInputTextView.h"
#include "NotificationNames.h"
#include "Sessions/PLParleySession.h"
#include "Shell/MainWindow/BuddyView.h"
#include "UserDefaults.h"

#include "../../facade/HeadlessPeer.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

// The demo accounts, bob with a sister-service number (his home button is
// the enabled, blue one), alice with an empty group "Empty" (3) and, with
// `strangers`, alice on nobody's list and nobody on hers.
QString writeDataFile(const QTemporaryDir &folder, bool strangers)
{
    const QString aliceBuddies = strangers ? QString()
                                           : QStringLiteral(R"({"id": "bob@parley.test", "flags": "1101", "groups": ["1"]},
        {"id": "carol@parley.test", "flags": "1100", "groups": ["2"]})");
    const QString bobBuddies = strangers ? QString() : QStringLiteral(R"({"id": "alice@parley.test", "flags": "1101", "groups": ["1"]})");
    const QString json = QStringLiteral(R"({
  "accounts": [
    {"id": "alice@parley.test", "password": "alice-pw", "cmn": "100001", "name": "Alice Kim", "nickName": "Ally",
     "token": "token-alice", "ticket": "ticket-alice", "orchardCMN": "900001", "groupCache": 3,
     "groups": [{"id": "1", "name": "Friends"}, {"id": "2", "name": "Work"}, {"id": "3", "name": "Empty"}],
     "buddies": [%1]},
    {"id": "bob@parley.test", "password": "bob-pw", "cmn": "100002", "name": "Bob Lee", "nickName": "Bobby",
     "token": "token-bob", "ticket": "ticket-bob", "orchardCMN": "900002", "groupCache": 1,
     "groups": [{"id": "1", "name": "Friends"}], "buddies": [%2]},
    {"id": "carol@parley.test", "password": "carol-pw", "cmn": "100003", "name": "Carol Park",
     "token": "token-carol", "ticket": "ticket-carol"}
  ]
})").arg(aliceBuddies, bobBuddies);
    const QString path = folder.filePath(QStringLiteral("accounts.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(json.toUtf8());
    return path;
}

// WCAG's contrast ratio of two colours (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mean(const QList<QColor> &colours)
{
    double r = 0, g = 0, b = 0;
    for (const QColor &c : colours) {
        r += c.redF();
        g += c.greenF();
        b += c.blueF();
    }
    const double n = std::max<qsizetype>(1, colours.size());
    return QColor::fromRgbF(float(r / n), float(g / n), float(b / n));
}

class ProgramWindows : public ShellEndToEnd
{
protected:
    void signIn(const QString &dataFile = QString())
    {
        startService(parley::test::TestPki::shared().goodChain, dataFile);
        program();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    // Signed in with the accounts of writeDataFile(), kept in a folder of the test's own.
    void signInWithAccounts(bool strangers)
    {
        ASSERT_TRUE(mAccounts.isValid());
        signIn(writeDataFile(mAccounts, strangers));
    }
    BuddyView &buddyView() { return *current().window()->buddyView(); }
    std::unique_ptr<facade::test::HeadlessPeer> peer(const QString &id, const QString &password)
    {
        auto p = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), id, password);
        if (!p->waitFor(notifications::kLoginCompleted))
            return nullptr;
        return p;
    }

    QTemporaryDir mAccounts;
};

} // namespace

// A second sign-in of the account shows the multi-login button beside the
// own status: the header keeps its height, and the own-status title its
// place and its whole height.
TEST_F(ProgramWindows, TheMultiLoginButtonLeavesTheOwnStatusTitleWhole)
{
    signIn();
    current().window()->resize(280, 560);
    QWidget *title = buddyView().statusSlot();
    ASSERT_TRUE(parley::test::waitUntil([&] { return title->isVisible() && title->height() > 0; }));
    const QRect before = title->geometry();
    const int headerBefore = buddyView().nickNameView->geometry().bottom();
    const auto second = peer(kAlice, QStringLiteral("alice-pw"));
    ASSERT_TRUE(second);
    ASSERT_TRUE(parley::test::waitUntil([&] { return buddyView().sessionMgrButton->isVisible(); }, 20000));
    parley::test::runPostedEvents();
    EXPECT_EQ(title->geometry().top(), before.top());
    EXPECT_EQ(title->height(), before.height());
    EXPECT_EQ(buddyView().nickNameView->geometry().bottom(), headerBefore);
}

// On a selected row the text turns white; the row's buttons stand out from
// the blue band as well: the home button's blue outline contrasts with what
// surrounds it as much as text must (3:1), as it does on an unselected row.
TEST_F(ProgramWindows, TheRowButtonsStandOutOnTheSelectionBand)
{
    signInWithAccounts(false);
    current().window()->resize(280, 560);
    parley::BuddyListDataSource &rows = mProgram->buddyList().dataSource();
    KCOutlineView *outline = rows.mBuddyListView();
    QModelIndex row;
    ASSERT_TRUE(parley::test::waitUntil([&] {
        row = rows.model()->indexForBuddy(QStringLiteral("1"), kBob);
        return row.isValid();
    }, 20000));
    outline->expand(row.parent());
    const PLBuddyPtr bob = row.data(BuddyListModel::BuddyRole).value<PLBuddyPtr>();
    ASSERT_TRUE(bob && KCParleyCell::isOrButtonEnabled(bob.get()));
    const QRect rowRect = outline->visualRect(row);
    const QRect home = rows.cell()->geometryForRow(rowRect, bob.get()).orchardRect;
    ASSERT_FALSE(home.isEmpty());
    const auto render = [&](bool selected) {
        outline->selectionModel()->clearSelection();
        if (selected)
            outline->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return outline->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = render(false);
    const QImage chosen = render(true);
    // The outline's pixels: the icon's blue on the plain row; around them,
    // within two pixels, those that were the row's own background.
    const QColor blue(0x2f, 0x7f, 0xd0);
    const auto near = [](const QColor &a, const QColor &b, int by) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= by;
    };
    const QColor background = plain.pixelColor(home.left() - 1, home.top());
    QList<QPoint> outlinePixels, around;
    for (int y = home.top(); y <= home.bottom(); ++y)
        for (int x = home.left(); x <= home.right(); ++x)
            if (near(plain.pixelColor(x, y), blue, 60))
                outlinePixels << QPoint(x, y);
    ASSERT_GE(outlinePixels.size(), 10);
    for (int y = home.top() - 2; y <= home.bottom() + 2; ++y)
        for (int x = home.left() - 2; x <= home.right() + 2; ++x) {
            if (!rowRect.contains(x, y) || !near(plain.pixelColor(x, y), background, 6))
                continue;
            for (const QPoint &p : std::as_const(outlinePixels))
                if (std::abs(p.x() - x) <= 2 && std::abs(p.y() - y) <= 2) {
                    around << QPoint(x, y);
                    break;
                }
        }
    ASSERT_GE(around.size(), 10);
    const auto colours = [](const QImage &image, const QList<QPoint> &points) {
        QList<QColor> out;
        for (const QPoint &p : points)
            out << image.pixelColor(p);
        return out;
    };
    const double onPlain = contrast(mean(colours(plain, outlinePixels)), mean(colours(plain, around)));
    const double onBand = contrast(mean(colours(chosen, outlinePixels)), mean(colours(chosen, around)));
    EXPECT_GE(onPlain, 3.0);
    EXPECT_GE(onBand, 3.0) << "the outline " << mean(colours(chosen, outlinePixels)).name().toStdString()
                           << " on " << mean(colours(chosen, around)).name().toStdString();
}

// Every group can be opened and closed, an empty one too: its triangle shows
// open and closed alike, and a click on it closes it as any group's does.
TEST_F(ProgramWindows, AnOpenEmptyGroupShowsItsTriangle)
{
    signInWithAccounts(false);
    current().window()->resize(280, 560);
    parley::BuddyListDataSource &rows = mProgram->buddyList().dataSource();
    KCOutlineView *outline = rows.mBuddyListView();
    QModelIndex empty;
    QModelIndex friends;
    ASSERT_TRUE(parley::test::waitUntil([&] {
        empty = rows.model()->indexForGroupID(QStringLiteral("3"));
        friends = rows.model()->indexForGroupID(QStringLiteral("1"));
        return empty.isValid() && friends.isValid();
    }, 20000));
    ASSERT_EQ(rows.model()->rowCount(empty), 0);
    // The triangle's place: left of the row's text.
    const auto branch = [&](const QModelIndex &group) {
        const QRect item = outline->visualRect(group);
        return QRect(0, item.top(), item.left(), item.height());
    };
    // The pixels of the triangle's place that are not the list's background.
    const auto marked = [&](const QModelIndex &group) {
        outline->selectionModel()->clearSelection();
        const QImage image = outline->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = branch(group);
        const QColor background = image.pixelColor(area.topLeft());
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += image.pixelColor(x, y) != background;
        return count;
    };
    outline->expand(friends);
    const int openFull = marked(friends);
    ASSERT_GT(openFull, 0);
    outline->collapse(empty);
    const int closedEmpty = marked(empty);
    EXPECT_GT(closedEmpty, 0);
    outline->expand(empty);
    // As it stays open through the list's rebuilds (a buddy's update).
    rows.reloadBuddyData(false);
    QCoreApplication::processEvents();
    empty = rows.model()->indexForGroupID(QStringLiteral("3"));
    ASSERT_TRUE(outline->isExpanded(empty));
    EXPECT_EQ(marked(empty), openFull) << "the same triangle as an open group with buddies";

    // A click on it closes it, and another opens it again.
    const QPoint triangle = branch(empty).center();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, triangle);
    EXPECT_FALSE(outline->isExpanded(empty));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, triangle);
    EXPECT_TRUE(outline->isExpanded(empty));
}

// A chat window's questions as it closes (leave the group chat? save it?)
// stand over that window, not in the middle of the screen: with two chat
// windows open, the question of one stood over the other.
TEST_F(ProgramWindows, AChatWindowsCloseQuestionsAreAttachedToIt)
{
    signIn();
    QVariantMap prefs = UserDefaults::standardUserDefaults().userDictionary(kAlice);
    prefs.insert(QStringLiteral("saveDialogIndex"), 2); // ask
    UserDefaults::standardUserDefaults().setUserDictionary(kAlice, prefs);
    const auto bob = peer(kBob, QStringLiteral("bob-pw"));
    const auto carol = peer(kCarol, QStringLiteral("carol-pw"));
    ASSERT_TRUE(bob && carol);
    ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob) && isOnline(kCarol); }, 15000));
    parley::ChatManager &chats = mProgram->chats().manager();
    QPointer<parley::ChatDocument> pair = chats.openChatRoom({kBob});
    ASSERT_TRUE(pair);
    ASSERT_TRUE(parley::test::waitUntil([&] { return pair && pair->conversation().buddyIDList().size() == 1; }, 15000));
    QPointer<parley::ChatDocument> group = chats.openChatRoom({kBob, kCarol});
    ASSERT_TRUE(group);
    ASSERT_TRUE(
        parley::test::waitUntil([&] { return group && group->conversation().buddyIDList().size() == 2; }, 15000));
    pair->showWindow();
    group->showWindow();
    pair->move(40, 40);
    group->move(500, 300);

    for (const QPointer<parley::ChatDocument> &window : {group, pair}) {
        // Something said: there is a log to ask about.
        QTest::keyClicks(window->input(), QStringLiteral("see you at eight"));
        QTest::keyClick(window->input(), Qt::Key_Return);
        mAlerts.shown.clear();
        window->close();
        ASSERT_TRUE(parley::test::waitUntil([&] { return window.isNull() || !window->isVisible(); }, 10000));
        const QStringList expected = window == group
            ? QStringList{QStringLiteral("AlertMsgForChat"), QStringLiteral("SaveChatMsg")}
            : QStringList{QStringLiteral("SaveChatMsg")};
        ASSERT_EQ(mAlerts.keys(), expected);
        for (const KCAlertRequest &request : mAlerts.shown)
            EXPECT_EQ(request.parent, static_cast<QWidget *>(window.data())) << request.key.toStdString();
    }
}

// A buddy added by a request shows as he is, either way the request went:
// bob asks alice, who accepts in the request window; alice asks carol, who
// accepts. Both are signed in all along and change nothing after.
TEST_F(ProgramWindows, ABuddyAddedByARequestShowsHisPresenceEitherWay)
{
    signInWithAccounts(true);
    const auto bob = peer(kBob, QStringLiteral("bob-pw"));
    const auto carol = peer(kCarol, QStringLiteral("carol-pw"));
    ASSERT_TRUE(bob && carol);
    EXPECT_FALSE(PLBuddyManager::sharedManager().buddyForID(kBob));

    bob->command(QStringLiteral("request %1 0 hello").arg(kAlice));
    BuddyRequestWindow *request = nullptr;
    ASSERT_TRUE(parley::test::waitUntil([&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<BuddyRequestWindow *>(window); found && found->isVisible())
                request = found;
        return request != nullptr;
    }, 20000));
    request->acceptButton()->click();
    EXPECT_TRUE(parley::test::waitUntil([] { return isOnline(kBob); }, 20000)) << "bob, whose request alice accepted";

    ASSERT_TRUE(mSession.facade()->requestAddBuddy(kCarol, QStringLiteral("1"), QStringLiteral("hi")));
    ASSERT_TRUE(carol->waitFor(notifications::kBuddyManagerRequestedAddBuddy));
    carol->command(QStringLiteral("accept %1").arg(kAlice));
    EXPECT_TRUE(parley::test::waitUntil([] { return isOnline(kCarol); }, 20000)) << "carol, who accepted alice's request";
}
