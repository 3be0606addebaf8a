// The add-buddy window, the invite panel and the buddy-request window against
// a recording session.
#include "BuddyDialogDoubles.h"
#include "BuddyListFixture.h"

#include "BuddyList/AddBuddyRequest.h"
#include "BuddyList/BuddyController.h"
#include "BuddyList/BuddyInviteController.h"
#include "BuddyList/BuddyInviteLists.h"
#include "BuddyList/BuddyRequestController.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Shell/SignIn/DomainSheet.h"
#include "Shell/Windows/ShellWindows.h"
#include "Utils/PLEndpoints.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

namespace buddydialogs::test {
namespace {

using buddylist::test::BuddyStore;

using parley::localized::text;

class AddBuddyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.group("1", "Alpha");
        store.group("7", text("EtcGroupName"));
        friendOnList = store.buddy({"10", "Friend", "", 1, {"1"}});
        PLMyInfoManager::sharedManager().setLoginID(QStringLiteral("me@parley.test"));
        // The domain list lives in the process-wide defaults, which outlive each fixture; clearing
        // it here and in TearDown keeps a domain typed in one test (mail.example) out of the next
        // test's menu.
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(kDefaultDomainsKey));
        // The dialog is built after the groups, the listed buddy and the login ID are in place.
        // The QPointer's data() turns null once the dialog is destroyed, so TearDown's delete does
        // nothing for a dialog already gone.
        dialog = new BuddyController(session);
    }
    void TearDown() override
    {
        delete dialog.data();
        // The manager is a process-wide singleton, so the login ID is cleared rather than left for
        // the following tests.
        PLMyInfoManager::sharedManager().setLoginID(QString());
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(kDefaultDomainsKey));
    }
    // Types an ID as the user does and picks a domain.
    void type(const QString &id, const QString &domain)
    {
        // keyClicks appends to what the field already holds, so without the clear a second type()
        // would give "bobcarol".
        dialog->idField()->clear();
        QTest::keyClicks(dialog->idField(), id);
        // The domain goes to whichever control the dialog offers; in the menu, findText answers -1
        // for a missing entry, which leaves no current item.
        if (dialog->usesDomainMenu())
            dialog->emailPopupButton()->setCurrentIndex(dialog->emailPopupButton()->findText(domain));
        else
            dialog->emailField()->setText(domain);
    }

    BuddyStore store;
    RecordingSession session;
    QPointer<BuddyController> dialog;
    PLBuddyPtr friendOnList;
};

TEST_F(AddBuddyTest, TheRequestGoesToTheChosenGroupWithTheMessageInCRLF)
{
    // The domain and group checks below work through the menu, so the test stops here if the
    // dialog offers the free-text field instead.
    ASSERT_TRUE(dialog->usesDomainMenu()); // the suites run in Korean
    // With no ID typed the request button stays disabled; typing "bob" enables it.
    EXPECT_FALSE(dialog->requestBuddyButton()->isEnabled());
    type(QStringLiteral("bob"), QStringLiteral("parley.test"));
    EXPECT_TRUE(dialog->requestBuddyButton()->isEnabled());
    // At first the catch-all group is chosen.
    EXPECT_EQ(dialog->groupPopupButton()->currentText(), text("EtcGroupName"));
    dialog->textView()->setPlainText(QStringLiteral("one\ntwo\nthree"));
    dialog->requestBuddyButton()->click();
    // Each recorded call reads "request <id>@<domain> <group ID>": 7 is the catch-all group's ID
    // from SetUp, used because no other group was picked.
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("request bob@parley.test 7")});
    // The "\n" line breaks typed into the view reach the session as "\r\n".
    EXPECT_EQ(session.lastMessage, QStringLiteral("one\r\ntwo\r\nthree"));
    // pendingID holds the full ID, with the domain added, that the dialog now awaits an answer
    // for.
    EXPECT_EQ(dialog->pendingID(), QStringLiteral("bob@parley.test"));

    // Picking the title "Alpha" sends group ID 1, so the request carries the chosen group's ID
    // rather than its menu position.
    dialog->groupPopupButton()->setCurrentIndex(dialog->groupPopupButton()->findText(QStringLiteral("Alpha")));
    dialog->requestBuddyButton()->click();
    EXPECT_EQ(session.calls.last(), QStringLiteral("request bob@parley.test 1"));
}

// Return in the ID field sends the request; on the result panel it goes on
// to another buddy (each panel's button is the default while it shows).
TEST_F(AddBuddyTest, ReturnRequestsAndThenContinues)
{
    dialog->show();
    dialog->activateWindow();
    // Key events only reach an active window, so the test stops if the window never becomes active
    // instead of failing every Return below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    type(QStringLiteral("bob"), QStringLiteral("parley.test"));
    QTest::keyClick(dialog->idField(), Qt::Key_Return);
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("request bob@parley.test 7")});

    // The result panel is shown directly with a message, as an answer would show it.
    dialog->showResultBuddyTab(QStringLiteral("done"));
    QTest::keyClick(dialog->continueButton(), Qt::Key_Return);
    // Continue brings back the add panel, and the next Return there requests carol: the default
    // button follows whichever panel is shown.
    EXPECT_EQ(dialog->displayView()->currentWidget(), dialog->addBuddyView());
    type(QStringLiteral("carol"), QStringLiteral("parley.test"));
    QTest::keyClick(dialog->idField(), Qt::Key_Return);
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("request bob@parley.test 7"),
                                          QStringLiteral("request carol@parley.test 7")}));
}

TEST_F(AddBuddyTest, RefusesABuddyAlreadyListedAndTheOwnID)
{
    type(QStringLiteral("10"), QStringLiteral("parley.test"));
    dialog->requestBuddyButton()->click();
    EXPECT_EQ(dialog->displayView()->currentWidget(), dialog->resultView());
    EXPECT_EQ(dialog->resultMessage()->text(), text("AddBuddyAlreayExist").arg(QStringLiteral("10@parley.test")));
    dialog->continueButton()->click();
    EXPECT_EQ(dialog->displayView()->currentWidget(), dialog->addBuddyView());
    // Continue also empties the ID field before the next attempt.
    EXPECT_TRUE(dialog->idField()->text().isEmpty());
    type(QStringLiteral("me"), QStringLiteral("parley.test"));
    dialog->requestBuddyButton()->click();
    EXPECT_EQ(dialog->resultMessage()->text(), text("AddBuddyIsEqualToMyID"));
    EXPECT_TRUE(session.calls.isEmpty());
}

TEST_F(AddBuddyTest, WithoutGroupsTheRequestGoesToGroupZero)
{
    // The dialog is deleted and built again after the store is emptied, so the new one starts with
    // no groups; the QPointer then holds the new dialog for TearDown.
    delete dialog.data();
    store.buddies().reset();
    dialog = new BuddyController(session);
    // With no groups in the store and an empty title, the target group falls back to "0".
    EXPECT_EQ(AddBuddyRequest::targetGroupID(store.buddies(), QString()), QStringLiteral("0"));
    type(QStringLiteral("bob"), QStringLiteral("parley.test"));
    dialog->requestBuddyButton()->click();
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("request bob@parley.test 0")});
}

TEST_F(AddBuddyTest, OnlyItsOwnRequestsAnswerMovesItToTheResult)
{
    type(QStringLiteral("bob"), QStringLiteral("parley.test"));
    dialog->requestBuddyButton()->click();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Posts an error notification whose jobInfo names the ID the error concerns.
    const auto error = [&](const char *code, const char *velaID) {
        center.post(QLatin1String(notifications::kErrorCodeReceived), nullptr,
                    {{"errorInfo", QVariantMap{{"errorCode", QLatin1String(code)}}},
                     {"jobInfo", QVariantMap{{"velaID", QLatin1String(velaID)}}}});
    };
    // An error for carol (not the pending ID), code 205 for bob and an add result for carol all
    // leave the add panel showing; only code 304 for bob moves it to the result with AddBuddyFail.
    error("304", "carol@parley.test");
    error("205", "bob@parley.test");
    center.post(QLatin1String(notifications::kBuddyManagerAddBuddyResultReceived), nullptr,
                {{"userID", QStringLiteral("carol@parley.test")}});
    EXPECT_EQ(dialog->displayView()->currentWidget(), dialog->addBuddyView());
    error("304", "bob@parley.test");
    EXPECT_EQ(dialog->displayView()->currentWidget(), dialog->resultView());
    EXPECT_EQ(dialog->resultMessage()->text(), text("AddBuddyFail"));

    dialog->continueButton()->click();
    type(QStringLiteral("dave"), QStringLiteral("parley.test"));
    dialog->requestBuddyButton()->click();
    center.post(QLatin1String(notifications::kBuddyManagerAddBuddyResultReceived), nullptr,
                {{"userID", QStringLiteral("dave@parley.test")}});
    // The success text takes the added ID as both of its arguments.
    EXPECT_EQ(dialog->resultMessage()->text(),
              text("AddBuddySuccess").arg(QStringLiteral("dave@parley.test"), QStringLiteral("dave@parley.test")));
}

TEST_F(AddBuddyTest, ATypedDomainIsSavedBeforeOthersAndABlankOneNever)
{
    QComboBox *domains = dialog->emailPopupButton();
    // The saved list must come out as this list with exactly one entry added.
    const QStringList before = KCDefaultDomain();
    // The last menu entry, "Others", is the one that opens the domain sheet.
    ASSERT_EQ(domains->itemText(domains->count() - 1), text("Others"));
    domains->setCurrentIndex(domains->count() - 1);
    dialog->selectDomainAction();
    shell::DomainSheet *sheet = dialog->domainSheet();
    ASSERT_TRUE(sheet->isVisible());
    // A domain of spaces only keeps the sheet open and saves nothing, so the stored list still has
    // no value.
    sheet->domainField->setText(QStringLiteral("   "));
    sheet->domainOKButton->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(KCDefaultCurrentDomain().has_value());
    sheet->domainField->setText(QStringLiteral("mail.example"));
    sheet->domainOKButton->click();
    // The typed domain goes just before "Others", which stays last: a default list of three
    // entries, say, becomes four with mail.example at index 2.
    const QStringList saved = KCDefaultCurrentDomain().value_or(QStringList());
    ASSERT_EQ(saved.size(), before.size() + 1);
    EXPECT_EQ(saved[saved.size() - 2], QStringLiteral("mail.example"));
    EXPECT_EQ(saved.last(), text("Others"));
    EXPECT_EQ(domains->currentText(), QStringLiteral("mail.example"));

    // Cancelled: the service's own domain.
    domains->setCurrentIndex(domains->count() - 1);
    dialog->selectDomainAction();
    sheet->domainCancelButton->click();
    // Cancelling the sheet falls back to the current endpoints' portal domain instead of leaving
    // "Others" chosen.
    EXPECT_EQ(domains->currentText(), PLEndpoints::current().portalDomain);
    // domainsWith answers nullopt for a domain already in the list, and trims " b " to "b" before
    // putting it ahead of "Others".
    EXPECT_EQ(AddBuddyRequest::domainsWith({"a", "Others"}, QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(AddBuddyRequest::domainsWith({"Others"}, QStringLiteral(" b ")), (QStringList{"b", "Others"}));
}

TEST_F(AddBuddyTest, TheSearchPanelHasNoRequestOfItsOwn)
{
    dialog->showSearchBuddyTab();
    EXPECT_EQ(dialog->displayView()->currentWidget(), dialog->searchBuddyView());
    // The buttons are found by their text, so every RequestBuddy button on the search panel must
    // be disabled.
    for (QPushButton *button : dialog->searchBuddyView()->findChildren<QPushButton *>())
        if (button->text() == text("RequestBuddy")) {
            EXPECT_FALSE(button->isEnabled());
        }
}

// --- the invite panel

class InvitePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.group("1", "Alpha");
        store.group("2", "Beta");
        // ann belongs to both groups, which the all-groups list must show once; bob is the buddy
        // the online-only lists leave out.
        ann = store.buddy({"10", "ann", "", 1, {"1", "2"}});
        bob = store.buddy({"11", "Bob", "", 0, {"1"}});
        cat = store.buddy({"12", "Cathy", "", 2, {"2"}});
        noName = store.buddy({"13", "", "", 1, {"2"}});
        // The name is cleared after the buddy is made, so one buddy has a null name; it sorts
        // first ("13" leads the ViewAll list).
        noName->setName(QString());
    }
    static QStringList ids(const QList<PLBuddyPtr> &list)
    {
        QStringList out;
        for (const PLBuddyPtr &b : list)
            out << b->buddyCMN();
        return out;
    }
    BuddyStore store;
    PLBuddyPtr ann, bob, cat, noName;
};

TEST_F(InvitePanelTest, AllGroupsListEachBuddyOnceSortedByName)
{
    BuddyInviteLists lists(store.buddies(), false);
    lists.searchGroup(text("ViewAll"));
    // "ann" comes before "Bob", so the sort does not go by character codes, where 'B' precedes
    // 'a'.
    EXPECT_EQ(ids(lists.searchList()), (QStringList{"13", "10", "11", "12"}));
    lists.searchGroup(QStringLiteral("Beta"));
    EXPECT_EQ(ids(lists.searchList()), (QStringList{"13", "10", "12"}));
    // A title that matches no group gives an empty list.
    lists.searchGroup(QStringLiteral("Gone"));
    EXPECT_TRUE(lists.searchList().isEmpty());
}

TEST_F(InvitePanelTest, OnlineOnlyKeepsOfflineBuddiesOutOfBothLists)
{
    BuddyInviteLists lists(store.buddies(), true);
    lists.searchGroup(text("ViewAll"));
    EXPECT_FALSE(ids(lists.searchList()).contains(QStringLiteral("11")));
    // insertIDs answers false when nothing was added, here because bob is offline.
    EXPECT_FALSE(lists.insertIDs({bob->velaID()}));
    // It answers true when at least one ID was added; the unknown ghost ID is skipped.
    EXPECT_TRUE(lists.insertIDs({ann->velaID(), QStringLiteral("ghost@parley.test")}));
    EXPECT_EQ(lists.invitedIDs(), QStringList{ann->velaID()});
}

TEST_F(InvitePanelTest, PickingTwiceKeepsOneEntry)
{
    BuddyInviteLists lists(store.buddies(), false);
    lists.searchGroup(text("ViewAll"));
    // insert takes rows of the search list ("13", "10", "11", "12"): rows 1 and 3 are ann and
    // Cathy, and the repeated 1 and the out-of-range 99 and -1 are skipped.
    EXPECT_TRUE(lists.insert({1, 1, 3, 99, -1}));
    // Rows or IDs already invited add nothing, so both calls answer false.
    EXPECT_FALSE(lists.insert({1}));
    EXPECT_FALSE(lists.insertIDs({ann->velaID(), cat->velaID()}));
    EXPECT_EQ(lists.invitedIDs(), (QStringList{ann->velaID(), cat->velaID()}));
    // remove takes rows of the invited list: row 0 is ann, leaving Cathy.
    EXPECT_TRUE(lists.remove({0}));
    EXPECT_EQ(lists.invitedIDs(), QStringList{cat->velaID()});
}

TEST_F(InvitePanelTest, TheNameSearchIsCaseSensitiveAnywhereInTheName)
{
    BuddyInviteLists lists(store.buddies(), false);
    lists.searchName(QStringLiteral("a"), text("ViewAll"));
    // In group order: Alpha's, then Beta's; "Bob" has no small a.
    EXPECT_EQ(ids(lists.searchList()), (QStringList{"10", "12"}));
    lists.searchName(QStringLiteral("A"), text("ViewAll"));
    EXPECT_TRUE(lists.searchList().isEmpty());
    // An empty search gives no buddies rather than all of them.
    lists.searchName(QString(), text("ViewAll"));
    EXPECT_TRUE(lists.searchList().isEmpty());
    // "th" is inside Cathy, but Cathy is only in Beta, so searching Alpha finds nobody.
    lists.searchName(QStringLiteral("th"), QStringLiteral("Alpha"));
    EXPECT_TRUE(lists.searchList().isEmpty());
}

TEST_F(InvitePanelTest, TheCatchAllGroupIsOfferedOnce)
{
    BuddyInviteLists lists(store.buddies(), false);
    // The catch-all title ends the list even with no such group, and adding a group with that
    // title does not offer it twice.
    EXPECT_EQ(lists.groupTitles(), (QStringList{text("ViewAll"), "Alpha", "Beta", text("EtcGroupName")}));
    store.group("3", text("EtcGroupName"));
    EXPECT_EQ(lists.groupTitles().count(text("EtcGroupName")), 1);
}

TEST_F(InvitePanelTest, DragDataIsCheckedBeforeItIsTaken)
{
    // IDs survive the trip through dragData and back, in order.
    EXPECT_EQ(BuddyInviteLists::idsFromDragData(BuddyInviteLists::dragData({ann, cat})),
              (QStringList{ann->velaID(), cat->velaID()}));
    // A JSON object, non-string elements, an empty string, non-JSON text and data one byte over
    // kMaxDragBytes are all refused; the message shows the start of the failing case.
    for (const QByteArray &bad : {QByteArray("{}"), QByteArray("[1, 2]"), QByteArray("[\"\"]"), QByteArray("not json"),
                                  QByteArray(BuddyInviteLists::kMaxDragBytes + 1, ' ')})
        EXPECT_FALSE(BuddyInviteLists::idsFromDragData(bad)) << bad.left(20).toStdString();
}

TEST_F(InvitePanelTest, OKHandsThePickedIDsAndCancelNothing)
{
    QList<QStringList> results;
    BuddyInviteController *panel = BuddyInviteController::runBuddyInvitePanel(
        nullptr, true, [&](const QStringList &picked) { results << picked; }, store.buddies());
    QPointer<BuddyInviteController> alive(panel);
    ASSERT_EQ(panel->viewByGroupButton()->currentText(), text("ViewAll"));
    // With true the search table holds 3 rows: the four buddies less the offline bob.
    ASSERT_EQ(panel->searchTableView()->model()->rowCount(), 3);
    // A drop of a known, an offline and an unknown ID on the right table.
    QMimeData data;
    data.setData(QLatin1String(BuddyInviteLists::kDragType),
                 BuddyInviteLists::dragData({cat, bob}).replace("]", ",\"ghost@x.y\"]"));
    // The drop is taken because cat lands; bob is offline and ghost unknown.
    EXPECT_TRUE(panel->inviteTableView()->model()->dropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    EXPECT_FALSE(panel->searchTableView()->model()->canDropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    // Without bob the search rows are "13", "10", "12", so row 1 is ann, and the invite table ends
    // with two rows.
    panel->searchTableView()->selectRow(1);
    panel->insertBuddy();
    EXPECT_EQ(panel->inviteTableView()->model()->rowCount(), 2);
    panel->okButton()->click();
    // The panel deletes itself later on OK; sending the deferred deletes runs that now so alive
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    ASSERT_EQ(results.size(), 1);
    // The IDs come in the order they were added: cat by the drop, then ann.
    EXPECT_EQ(results[0], (QStringList{cat->velaID(), ann->velaID()}));

    panel = BuddyInviteController::runBuddyInvitePanel(
        nullptr, false, [&](const QStringList &picked) { results << picked; }, store.buddies());
    panel->cancelButton()->click();
    // Cancel never calls back, while OK with nothing picked does, with an empty list.
    EXPECT_EQ(results.size(), 1);
    panel = BuddyInviteController::runBuddyInvitePanel(
        nullptr, false, [&](const QStringList &picked) { results << picked; }, store.buddies());
    panel->okButton()->click();
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[1].isEmpty());
}

// --- the buddy-request window

struct RequestCase {
    const char *name;
    const char *button;  // objectName
    const char *group;   // chosen title
    QStringList calls;
    // Whether the window is still visible after the button is clicked.
    bool stillOpen;
};

class BuddyRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(BuddyRequest, Answers)
{
    BuddyStore store;
    store.group("5", "Zeta");
    store.group("2", "Work");
    RecordingSession session;
    parley::shell::ShellWindows windows;
    BuddyRequestWindow window(windows, session, QStringLiteral("eve@parley.test"), QStringLiteral("500"),
                              QStringLiteral("<b>hi</b> & welcome"));
    window.show();
    // The store's own order, not sorted.
    QStringList titles;
    // The menu keeps the store's group order (Zeta, then Work, as added).
    for (int i = 0; i < window.groupSelectButton()->count(); ++i)
        titles << window.groupSelectButton()->itemText(i);
    QStringList stored;
    for (qsizetype i = 0; i < store.buddies().groupCount(); ++i)
        stored << store.buddies().groupAtIndex(i)->groupName();
    EXPECT_EQ(titles, stored);
    EXPECT_EQ(window.requestMessageView()->toPlainText(), QStringLiteral("<b>hi</b> & welcome"));
    // The sender's text is shown as typed, so markup and ampersands in it are not interpreted.
    EXPECT_EQ(window.mainMessage()->textFormat(), Qt::PlainText);

    // For the "gone" case the Work group is removed after the menu was built: Work is still
    // offered, but accepting into it sends nothing and the window stays open.
    if (QLatin1String(GetParam().group) == QLatin1String("gone"))
        store.buddies().removeGroupWithID(QStringLiteral("2"));
    window.groupSelectButton()->setCurrentIndex(window.groupSelectButton()->findText(QStringLiteral("Work")));
    // Each case's button is found by its objectName.
    window.findChild<QPushButton *>(QLatin1String(GetParam().button))->click();
    EXPECT_EQ(session.calls, GetParam().calls) << GetParam().name;
    EXPECT_EQ(window.isVisible(), GetParam().stillOpen) << GetParam().name;
}

// Accept sends eve's ID, 500 and Work's group ID 2; reject omits a group; cancel closes without a
// call.
INSTANTIATE_TEST_SUITE_P(
    BuddyList, BuddyRequest,
    ::testing::Values(RequestCase{"accept", "acceptButton", "Work", {"accept eve@parley.test 500 2"}, false},
                      RequestCase{"accept into a group gone", "acceptButton", "gone", {}, true},
                      RequestCase{"reject", "rejectButton", "Work", {"reject eve@parley.test 500"}, false},
                      RequestCase{"cancel", "cancelButton", "Work", {}, false}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so "accept into a group gone"
        // becomes "accept_into_a_group_gone".
        std::string n = info.param.name;
        for (char &c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST(BuddyRequestController, TwoRequestsOpenTwoWindows)
{
    BuddyStore store;
    RecordingSession session;
    parley::shell::ShellWindows windows;
    // Two controllers sharing the windows and session each keep their own window, so rejecting the
    // first hides only it.
    BuddyRequestController first(windows, session);
    BuddyRequestController second(windows, session);
    first.showBuddyRequestWindow(QStringLiteral("a@parley.test"), QStringLiteral("1"), QStringLiteral("hi"));
    second.showBuddyRequestWindow(QStringLiteral("b@parley.test"), QStringLiteral("2"), QStringLiteral("hey"));
    ASSERT_TRUE(first.window() && second.window());
    first.window()->buddyRejectAction();
    EXPECT_FALSE(first.window()->isVisible());
    EXPECT_TRUE(second.window()->isVisible());
    // Closing the second hides its window without a call, leaving the first's reject as the only
    // one recorded.
    second.close();
    EXPECT_FALSE(second.window()->isVisible());
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("reject a@parley.test 1")});
}

} // namespace
} // namespace buddydialogs::test
