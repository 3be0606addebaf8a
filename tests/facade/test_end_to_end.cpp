// The account-session facade signed in as alice against the in-process local
// service, with other accounts as raw peers: every path goes over loopback
// through the real sessions, key exchange and handlers.
#include "FacadeFixture.h"


#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "LogCapture.h"
#include "NotificationServer.h"
#include "Note/PLNote.h"
#include "Sessions/PLDPSession.h"
#include "Sessions/PLManagerRegistry.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PLNetManager.h"
#include "Utils/PLUtils.h"

#include <QFile>
#include <QTcpServer>

using namespace facade::test;
using parley::PLBuddyManager;

namespace {

// Returns an empty string when no group has this ID, so the tests can compare names with EXPECT_EQ
// without checking for a missing group first.
QString groupName(const QString &groupID)
{
    const auto group = PLBuddyManager::sharedManager().groupForID(groupID);
    return group ? group->groupName() : QString();
}

// True only when the group exists and files a buddy with this CMN; a missing group counts as not
// listing the buddy.
bool groupListsBuddy(const QString &groupID, const QString &cmn)
{
    const auto group = PLBuddyManager::sharedManager().groupForID(groupID);
    return group && group->buddyForCMN(cmn) != nullptr;
}

} // namespace

// Alice's stored list from the service should arrive whole at sign-in: two named groups, bob filed
// in group 1, carol known by her CMN, and the account's own CMN.
TEST_F(FacadeTest, SignsInToTheWholeBuddyList)
{
    ASSERT_TRUE(startAndSignIn());
    EXPECT_TRUE(mSession->isLoggedIn());
    EXPECT_EQ(groupName("1"), "Friends");
    EXPECT_EQ(groupName("2"), "Work");
    EXPECT_TRUE(groupListsBuddy("1", "100002"));
    EXPECT_EQ(PLBuddyManager::sharedManager().cmnForBuddyID("carol@parley.test"), "100003");
    // Group cache number 3 is the starting point. The group tests below expect it to rise by one
    // with each group change, as 4, 5 and 6.
    EXPECT_EQ(PLBuddyManager::sharedManager().groupCacheNo(), 3);
    EXPECT_EQ(parley::PLMyInfoManager::sharedManager().cmn(), "100001");
    // The initial status went out and its reply was matched to its job.
    const auto status = waitFor("ParleyMyStatusChanged");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->userInfo.value("status").toInt(), 1);
    // An empty job queue shows the status reply was matched to its job and the job removed. A
    // stray or unmatched reply would leave it queued.
    EXPECT_EQ(mSession->mJobQueue().count(), 0);
    // The managers heard of the new account and of the session.
    const QStringList calls = mManagers.calls();
    EXPECT_TRUE(calls.contains("setCMN 100001")) << calls.join(" | ").toStdString();
    EXPECT_TRUE(calls.contains("setSession set"));
    EXPECT_TRUE(calls.contains("setProxyMode 0  0"));

    ASSERT_TRUE(mSession->logout(true));
    EXPECT_TRUE(waitFor("ParleyLogoutCompleted"));
    EXPECT_EQ(mManagers.calls().count("reset"), 3); // cookies, chat rooms, peers
}

// A client that runs no connectivity test (the command-line client) still
// knows its address after signing in: buddies' peer connections are answered
// with it (an empty one was never sent, so their connections never came).
TEST_F(FacadeTest, WithoutAConnectivityTestTheAddressIsTheOneTheSignInLeftFrom)
{
    // No address is known before sign-in, so the address checked afterwards must have come from
    // the sign-in connection itself.
    ASSERT_TRUE(parley::PLNetManager::sharedManager().myIPAddress().isEmpty());
    ASSERT_TRUE(startAndSignIn());
    EXPECT_EQ(parley::PLMyInfoManager::sharedManager().IPAddress(), "127.0.0.1");
    EXPECT_TRUE(mManagers.calls().contains("setMyIP 127.0.0.1"));
}

TEST_F(FacadeTest, StatusChangesAreSeenByTheOthers)
{
    ASSERT_TRUE(startAndSignIn());
    // A raw peer signed in as bob. Its sign-in is what produces the logged-in notification awaited
    // next.
    auto bob = peer("bob@parley.test", "bob-pw");
    // bob's sign-in announced him online to alice.
    const auto loggedIn = waitFor("ParleyBuddyManagerBuddyLoggedIn");
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(loggedIn->userInfo.value("velaID"), "bob@parley.test");
    EXPECT_EQ(PLBuddyManager::sharedManager().buddyForID("bob@parley.test")->status(), 1);

    // alice goes busy: bob hears it.
    ASSERT_TRUE(mSession->setMyStatus(2));
    // Status 2 goes out to bob as "B" in the NTFY line. The test matches the whole line, including
    // the trailing fields, exactly.
    EXPECT_EQ(bob->lineStartingWith("NTFY 0 alice@parley.test "),
              QByteArray("NTFY 0 alice@parley.test B 0 %00 1 ko.macm"));

    // bob leaves: alice sees him log out.
    const qsizetype before = mark();
    // Destroying the peer closes bob's connection. The server then reports his logout to alice.
    bob.reset();
    const auto logout = waitFor("ParleyBuddyManagerBuddyLogout", before);
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->userInfo.value("velaID"), "bob@parley.test");
}

TEST_F(FacadeTest, BuddyRequestAndAcceptance)
{
    ASSERT_TRUE(startAndSignIn());
    auto carol = peer("carol@parley.test", "carol-pw");
    // The fields are tid 5, the REQST kind, alice's CMN and ID, group 0, and the message escaped
    // as "hello%20there". The notification at the end carries it decoded as "hello there".
    carol->send("ADSB 5 REQST 100001 alice@parley.test 0 hello%20there\r\n");
    EXPECT_TRUE(carol->lineStartingWith("ADSB 5 REQST 100001 Alice%20Kim "));
    const auto request = waitFor("ParleyBuddyManagerRequestedAddBuddy");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->userInfo.value("fromID"), "carol@parley.test");
    EXPECT_EQ(request->userInfo.value("fromCMN"), "100003");
    EXPECT_EQ(request->userInfo.value("message"), "hello there");
    const auto carolRecord = PLBuddyManager::sharedManager().buddyForCMN("100003");
    ASSERT_TRUE(carolRecord);
    // The fourth flag turned to '1' on carol's request, before alice has answered.
    EXPECT_EQ(carolRecord->buddyFlags().at(3), QLatin1Char('1')); // she lists us now

    const qint32 cacheBefore = PLBuddyManager::sharedManager().groupCacheNo();
    // The reply is asynchronous, so the test waits for the queue to empty before checking its
    // effects.
    ASSERT_TRUE(mSession->acceptAddBuddy("carol@parley.test", "100003", "1"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return mSession->mJobQueue().count() == 0; }));
    // Accepting into a group is a group change, so the cache number rises by exactly one. Carol's
    // first two flags both become '1'.
    EXPECT_EQ(PLBuddyManager::sharedManager().groupCacheNo(), cacheBefore + 1);
    EXPECT_TRUE(groupListsBuddy("1", "100003"));
    EXPECT_EQ(carolRecord->buddyFlags().left(2), "11");
}

TEST_F(FacadeTest, GroupsAreAddedRenamedAndRemovedWithTheGroupCacheNumber)
{
    ASSERT_TRUE(startAndSignIn());
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    ASSERT_TRUE(mSession->addGroup("Family"));
    // The group appears only when the server's reply is handled, so the test polls for both the ID
    // and the name.
    ASSERT_TRUE(parley::test::waitUntil([&] { return buddies.groupForID("3") != nullptr && groupName("3") == "Family"; }));
    EXPECT_EQ(buddies.groupCacheNo(), 4);

    ASSERT_TRUE(mSession->renameGroup("3", "Kin"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return groupName("3") == "Kin"; }));
    EXPECT_EQ(buddies.groupCacheNo(), 5);

    ASSERT_TRUE(mSession->removeGroup("3"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return buddies.groupForID("3") == nullptr; }));
    EXPECT_EQ(buddies.groupCacheNo(), 6);
    EXPECT_EQ(mSession->mJobQueue().count(), 0);
}

TEST_F(FacadeTest, AnotherLoginSeesGroupChangesWithTidZero)
{
    ASSERT_TRUE(startAndSignIn());
    auto alice2 = peer("alice@parley.test", "alice-pw");
    // Sent from a second login of alice: tid 9, cache number 3, group name "Pals". The reply "ADDG
    // 9 4 3" gives the new cache number 4 and the new group's ID 3, and alice's session must take
    // up the same change.
    alice2->send("ADDG 9 3 Pals\r\n");
    EXPECT_EQ(alice2->lineStartingWith("ADDG 9 "), QByteArray("ADDG 9 4 3"));
    ASSERT_TRUE(parley::test::waitUntil([] { return groupName("3") == "Pals"; }));
    EXPECT_EQ(PLBuddyManager::sharedManager().groupCacheNo(), 4);
}

TEST_F(FacadeTest, BulkMoveAppliesOnlyTheEntriesTheServerAccepted)
{
    ASSERT_TRUE(startAndSignIn());
    const qint32 cacheBefore = PLBuddyManager::sharedManager().groupCacheNo();
    const QVariantList items{
        QVariantMap{{"buddyCMN", "100002"}, {"buddyID", "bob@parley.test"}, {"fromGID", "1"}, {"targetGID", "2"}},
        // carol is not in group 1: the server refuses this entry.
        QVariantMap{{"buddyCMN", "100003"}, {"buddyID", "carol@parley.test"}, {"fromGID", "1"}, {"targetGID", "2"}}};
    // Only the first entry is valid. The second names a source group carol is not in.
    ASSERT_TRUE(mSession->moveBuddies(items));
    ASSERT_TRUE(parley::test::waitUntil([&] { return mSession->mJobQueue().count() == 0; }));
    EXPECT_TRUE(groupListsBuddy("2", "100002"));
    EXPECT_FALSE(groupListsBuddy("1", "100002"));
    // Carol must not end up filed twice, and she stays in group 2, where the list already had her.
    EXPECT_FALSE(groupListsBuddy("2", "100003") && groupListsBuddy("1", "100003"));
    EXPECT_TRUE(groupListsBuddy("2", "100003")); // where she was all along
    // The reply's new group-cache number is the one later group commands carry.
    EXPECT_EQ(PLBuddyManager::sharedManager().groupCacheNo(), cacheBefore + 1);
}

TEST_F(FacadeTest, MemosTravelBothWays)
{
    ASSERT_TRUE(startAndSignIn());
    auto bob = peer("bob@parley.test", "bob-pw");
    parley::PLNote note;
    note.addTargetID("bob@parley.test");
    note.setMessage("lunch?");
    // The CMSG line ends with the body's byte count. The next lines read exactly that many bytes.
    ASSERT_TRUE(mSession->sendNote(&note));
    const auto line = bob->lineStartingWith("CMSG 0 alice@parley.test ");
    ASSERT_TRUE(line);
    const auto body = bob->readBytes(line->split(' ').last().toInt());
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->startsWith("IMSG\r\n"));
    EXPECT_TRUE(body->endsWith("\r\n\r\nlunch?"));

    const QByteArray memo = "IMSG\r\nTitle:hi\r\n\r\nfirst\r\nsecond";
    bob->send("CMSG 7 Y " + QByteArray::number(memo.size() + 19) + "\r\nalice@parley.test\r\n" + memo);
    const auto received = waitFor("ParleyMessageReceived");
    ASSERT_TRUE(received);
    EXPECT_EQ(received->userInfo.value("command"), "IMSG");
    EXPECT_EQ(received->userInfo.value("Title"), "hi");
    EXPECT_EQ(received->userInfo.value("message"), "first\r\nsecond");
}

TEST_F(FacadeTest, InvitationsToAChatRoom)
{
    ASSERT_TRUE(startAndSignIn());
    auto bob = peer("bob@parley.test", "bob-pw");
    parley::PLRecordingManagers &managers = mManagers;
    managers.setAnswer("ipForSession", "127.0.0.1");
    managers.setAnswer("portForSession", 7001);
    ASSERT_TRUE(mSession->inviteBuddies({"bob@parley.test"}, "room-1"));
    const auto line = bob->lineStartingWith("CTOC 0 alice@parley.test ");
    ASSERT_TRUE(line);
    EXPECT_EQ(bob->readBytes(line->split(' ').last().toInt()),
              QByteArray("INVT alice@parley.test 127.0.0.1 7001 room-1"));

    const QByteArray invitation = "INVT bob@parley.test 127.0.0.1 7002 room-2";
    // Bob's CTOC carries the INVT body after its byte count. The invitation's port and key fields
    // reach the notification unchanged.
    bob->send("CTOC 8 alice@parley.test N " + QByteArray::number(invitation.size()) + "\r\n" + invitation);
    const auto invited = waitFor("ParleyInvitedToChat");
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->userInfo.value("velaID"), "bob@parley.test");
    EXPECT_EQ(invited->userInfo.value("port"), "7002");
    EXPECT_EQ(invited->userInfo.value("key"), "room-2");
}

TEST_F(FacadeTest, InvitationWithAHostNameInsteadOfAnAddressIsDropped)
{
    ASSERT_TRUE(startAndSignIn());
    auto bob = peer("bob@parley.test", "bob-pw");
    // A host name stands where an address belongs. The test checks that no invitation notification
    // follows.
    const QByteArray invitation = "INVT bob@parley.test evil.example 7002 room-2";
    bob->send("CTOC 8 alice@parley.test N " + QByteArray::number(invitation.size()) + "\r\n" + invitation);
    const QByteArray memo = "IMSG\r\n\r\nafter";
    // The memo sent after the invitation serves as an ordering point. Once the memo arrives, the
    // invitation sent before it has been handled, so a zero-timeout check for the invitation is
    // conclusive.
    bob->send("CMSG 9 Y " + QByteArray::number(memo.size() + 19) + "\r\nalice@parley.test\r\n" + memo);
    ASSERT_TRUE(waitFor("ParleyMessageReceived")); // both have been handled by now
    EXPECT_FALSE(waitFor("ParleyInvitedToChat", 0, 0));
}

TEST_F(FacadeTest, AnErrorReplyFindsTheJobThatCausedIt)
{
    ASSERT_TRUE(startAndSignIn());
    // No group 42 exists, so the server answers with error 206. The error must carry the job that
    // caused it, and that job must have left the queue.
    ASSERT_TRUE(mSession->renameGroup("42", "Nowhere"));
    const auto error = waitFor("ParleyErrorCodeReceived");
    ASSERT_TRUE(error);
    const QVariantMap job = error->userInfo.value("jobInfo").toMap();
    EXPECT_EQ(job.value("desc"), "RenameGroup");
    EXPECT_EQ(job.value("groupID"), "42");
    EXPECT_EQ(error->userInfo.value("errorInfo").toMap().value("errorCode"), "206");
    EXPECT_EQ(mSession->mJobQueue().count(), 0);
}

TEST_F(FacadeTest, AForcedLogoutEndsTheSessionAndClearsTheJobs)
{
    parley::PLRecordingShell &shell = mShell;
    ASSERT_TRUE(startAndSignIn());
    // Clears the calls recorded during sign-in, so the checks below see only what the forced
    // logout produced.
    shell.clear();
    // A job that will never get its reply: the server is not told of it.
    ASSERT_TRUE(mSession->mDPSession());
    auto alice2 = peer("alice@parley.test", "alice-pw");
    // Sent from a second login: tid 5, kind A, aimed at alice. The second login gets "KILS 5 100"
    // back, and the facade's session is told it was killed.
    alice2->send("KILS 5 A alice@parley.test\r\n");
    EXPECT_EQ(alice2->lineStartingWith("KILS 5 "), QByteArray("KILS 5 100"));
    ASSERT_TRUE(waitFor("ParleyMyIDLoggedInOtherPlace"));
    EXPECT_TRUE(waitFor("ParleySessionKilled"));
    EXPECT_EQ(mSession->mJobQueue().count(), 0);
    // The notification-server session is dropped asynchronously, so the test polls until it is
    // gone.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mSession->mDPSession() == nullptr; }));
    EXPECT_FALSE(mSession->isLoggedIn());
    // A KILL without a bridge code tells the user in an alert (its button the localized "OK").
    EXPECT_EQ(shell.calls().filter("showInformationalAlert"),
              QStringList{"showInformationalAlert Parley "
                          + parley::KCLocalizedString(QStringLiteral("LoginedAtTheOtherPlace")) + " "
                          + parley::KCLocalizedString(QStringLiteral("OK"))});
    EXPECT_TRUE(shell.calls().filter("bridgePageCall").isEmpty());
}

TEST_F(FacadeTest, AForcedLogoutWithABridgeCodeOpensTheBridgePageInsteadOfAnAlert)
{
    parley::PLRecordingShell &shell = mShell;
    ASSERT_TRUE(startAndSignIn());
    shell.clear();
    // Calls the kill handler directly with bridge fields. The shell should then get exactly one
    // bridgePageCall, and no alert.
    mSession->dpSessionKillReceived(mSession->mDPSession(), {{"brcode", "2"}, {"brparam", "abc"}});
    EXPECT_EQ(shell.calls(), QStringList{"bridgePageCall 2 abc  -1"});
    // The notification is already recorded when the direct call returns, so the test checks it
    // with no wait.
    ASSERT_TRUE(waitFor("ParleyMyIDLoggedInOtherPlace", 0, 0));
}

TEST_F(FacadeTest, SessionListOfTheOtherLogins)
{
    ASSERT_TRUE(startAndSignIn());
    auto alice2 = peer("alice@parley.test", "alice-pw");
    // With the second login signed in, the list holds exactly one entry, and that entry has five
    // fields.
    ASSERT_TRUE(mSession->requestSessionList("alice@parley.test"));
    const auto list = waitFor("ParleySessionList");
    ASSERT_TRUE(list);
    const QVariantList lines = list->userInfo.value("list").toList();
    ASSERT_EQ(lines.size(), 1);
    // Session key, media type, equipment type, language/OS, escaped display
    // name: the peer signed in second, so it has the account's second key.
    const QStringList fields = lines[0].toStringList();
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0], "100001-2");
    EXPECT_EQ(fields[1], "1");
    EXPECT_EQ(fields[2], "0");
    EXPECT_EQ(fields[3], "ko.macm");
    EXPECT_EQ(fields[4], "host");
}

TEST_F(FacadeTest, AServerThatStopsAnsweringTimesOut)
{
    // The shell allows the keepalive once the buddy list is in; the service
    // goes deaf at the first keepalive; ticks come every 20 ms.
    const auto allow = parley::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ParleyBuddyInfoDidDownloaded"), nullptr,
        [this](const parley::Notification &) { mSession->setIsAvailablePONG(true); });
    ASSERT_TRUE(startAndSignIn({"silent:PONG"}, 0.02));
    // Removed once sign-in is done, so the observer cannot fire again on a later download.
    parley::NotificationCenter::defaultCenter().removeObserver(allow);
    // With 20 ms ticks, the missing PONG should be noticed well within the 10-second wait.
    EXPECT_TRUE(waitFor("ParleyServerDidNotResponse", 0, 10000));
}

TEST_F(FacadeTest, StoppingALoginInProgressStopsTheDispatchToo)
{
    // The service is started without signing in, and the endpoints are set by hand, so the login
    // can be stopped while it is still at the dispatch stage.
    ASSERT_TRUE(startService());
    parley::PLEndpoints endpoints;
    endpoints.dispatchHost = "127.0.0.1";
    endpoints.dispatchPort = mService->dispatchPort();
    parley::PLEndpoints::setCurrent(endpoints);
    mSession = std::make_unique<parley::PLParleySession>();
    ASSERT_TRUE(mSession->loginWithUserID("alice@parley.test", "alice-pw", {}));
    // The dispatch-stage session exists while the login is in progress. Stopping the login must
    // clear it at once.
    ASSERT_TRUE(mSession->mDPLSession());
    EXPECT_TRUE(mSession->stopLogin());
    EXPECT_EQ(mSession->mDPLSession(), nullptr);
    EXPECT_TRUE(waitFor("ParleyLoginStoppedNotification", 0, 0));
    // Nothing of the stopped login goes on to the notification server: a
    // second sign-in goes all the way (by then the service has long answered
    // whatever the first one sent), and it is the only one the notification
    // server saw.
    EXPECT_EQ(mSession->mDPSession(), nullptr);
    const qsizetype before = mark();
    ASSERT_TRUE(mSession->loginWithUserID("alice@parley.test", "alice-pw", {}));
    ASSERT_TRUE(waitFor("ParleyLoginCompleted", before, 30000));
    // The notification server saw a single sign-in, the second one, so nothing from the stopped
    // login reached it.
    EXPECT_EQ(mService->notificationServer()->received().all().size(), 1);
}

TEST_F(FacadeTest, AfterSignInTheCountsAndSisterServiceRepliesComeFromTheWeb)
{
    parley::PLRecordingShell &shell = mShell;
    shell.clear();
    ASSERT_TRUE(startAndSignIn());
    // Both counts are set from replies that arrive at different times, so the test polls until
    // both calls are present.
    EXPECT_TRUE(parley::test::waitUntil([&] {
        return shell.calls().contains("setMailCount 0") && shell.calls().contains("setMemoCount 0");
    }));
    EXPECT_TRUE(waitFor("ParleyOrchardMainAccountInfoReceived"));
    EXPECT_TRUE(waitFor("ParleyOrchardNewArticleInfoReceived"));
}

// The sign-in's account queries go to a web server that is gone: each
// failed request tells itself in its own line ("request failed: ..."), and
// nothing more is logged for it.
TEST_F(FacadeTest, AnAccountQueryThatFailsAtTheSignInIsToldByItsRequestAlone)
{
    ASSERT_TRUE(startService());
    // The test listens and then closes, to get a local port with nothing listening on it. Requests
    // to it fail to connect.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 gone = closed.serverPort();
    closed.close();
    parley::PLEndpoints endpoints;
    endpoints.dispatchHost = QStringLiteral("127.0.0.1");
    endpoints.dispatchPort = mService->dispatchPort();
    // Mail and memo still reach the service's web port. Only the sister-service queries go to the
    // closed port.
    endpoints.webMail = endpoints.webMemo = QStringLiteral("http://127.0.0.1:%1").arg(mService->webPort());
    endpoints.webSister = QStringLiteral("http://127.0.0.1:%1").arg(gone);
    parley::PLEndpoints::setCurrent(endpoints);
    parley::test::LogCapture log;
    mSession = std::make_unique<parley::PLParleySession>();
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 15000));
    // The test waits for the failed query's own log line before counting lines, and prints the
    // whole log if it never appears.
    ASSERT_TRUE(parley::test::waitUntil([&] { return log.contains(QStringLiteral("parley_get_mainid.asp: ")); }, 15000))
        << log.captured().join(QLatin1Char('\n')).toStdString();
    // Its result handed back and taken: the worker let it go after posting it.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mWebWorkers->liveRequests() == 0; }, 15000));
    // Delivers the results the workers posted, so any line their handling logs is already captured
    // when the loop below runs.
    parley::test::runPostedEvents();
    for (const QString &line : log.captured())
        EXPECT_FALSE(line.startsWith(QStringLiteral("break :"))) << line.toStdString();
    // Exactly one failed-request line for the closed port: the failure is logged once, not
    // repeated by its handler.
    EXPECT_EQ(log.count(QStringLiteral("request failed: POST http://127.0.0.1:%1/").arg(gone)), 1)
        << log.captured().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FacadeTest, APeerConnectionOfferIsTakenAndAnswered)
{
    ASSERT_TRUE(startAndSignIn());
    auto bob = peer("bob@parley.test", "bob-pw");
    parley::PLRecordingManagers &managers = mManagers;
    // The recorded managers accept the connection session and report 6004 as the peer port. That
    // port is what the answer carries.
    managers.setAnswer("createConnectSession", true);
    managers.setAnswer("p2pPortNo", 6004);
    parley::PLMyInfoManager::sharedManager().setIPAddress("127.0.0.1");
    const QByteArray offer = "REQC NEW 127.0.0.1:7000 ck-1\r\n";
    bob->send("CTOC 8 alice@parley.test N bobkey " + QByteArray::number(offer.size()) + "\r\n" + offer);
    const auto answer = bob->lineStartingWith("CTOC 0 alice@parley.test ");
    ASSERT_TRUE(answer);
    EXPECT_EQ(bob->readBytes(answer->split(' ').last().toInt()), QByteArray("REQC RES 127.0.0.1:6004 ck-1\r\n"));
    const QStringList calls = managers.calls();
    const auto created = std::find_if(calls.cbegin(), calls.cend(),
                                      [](const QString &c) { return c.startsWith("createConnectSession "); });
    ASSERT_NE(created, calls.cend());
    EXPECT_TRUE(created->contains("buddyID=bob@parley.test"));
    EXPECT_TRUE(created->contains("ip=127.0.0.1"));
    EXPECT_TRUE(created->contains("portNo=7000"));
    // The session is created for bob, with his offered address and port, and with isSender set to
    // true.
    EXPECT_TRUE(created->contains("isSender=true"));
}

namespace {

// Every group with its name and the CMNs it files on and off the list, and
// every buddy's ID, name and flags.
QStringList buddyListSnapshot()
{
    const PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    QStringList lines;
    // Groups are walked in index order, each listing the CMNs of buddies on and off the list. A
    // second sign-in must rebuild the same order and membership to compare equal.
    for (qsizetype i = 0; i < buddies.groupCount(); ++i) {
        const auto group = buddies.groupAtIndex(i);
        lines << QStringLiteral("group %1 %2 listed %3 unlisted %4")
                     .arg(group->groupID(), group->groupName(), group->mUserListDict().keys().join(','),
                          group->mNotFLBuddyDict().keys().join(','));
    }
    for (const auto &buddy : buddies.mBuddyDict())
        lines << QStringLiteral("buddy %1 %2 %3 %4")
                     .arg(buddy->buddyCMN(), buddy->velaID(), buddy->name(), buddy->buddyFlags());
    return lines;
}

} // namespace

TEST_F(FacadeTest, ASecondSignInWithTheSameGroupCacheRebuildsTheListFromTheCache)
{
    // Earlier sign-ins of this run left a current cache: start without one.
    QFile::remove(parley::PLGroupCachePathForUser(QStringLiteral("alice@parley.test")));
    ASSERT_TRUE(startAndSignIn());
    ASSERT_TRUE(waitFor("ParleyGroupInfoWillDownload"));
    const QStringList first = buddyListSnapshot();
    ASSERT_GE(first.size(), 4);
    ASSERT_TRUE(mSession->logout(true));
    ASSERT_TRUE(waitFor("ParleyLogoutCompleted"));

    const qsizetype again = mark();
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitFor("ParleyLoginCompleted", again, 15000));
    // The server's number matched the file's: the groups came from the file.
    EXPECT_FALSE(waitFor("ParleyGroupInfoWillDownload", again, 0));
    EXPECT_TRUE(waitFor("ParleyGroupInfoDidDownloaded", again, 0));
    EXPECT_EQ(buddyListSnapshot(), first);
    EXPECT_EQ(PLBuddyManager::sharedManager().groupCacheNo(), 3);
}

TEST_F(FacadeTest, ASavedTokenHandedOverAsThePasswordGoesOutAsAToken)
{
    // The auto-login's second try hands the token over without the auto-login
    // flag; the one handed over goes, whatever the settings hold.
    ASSERT_TRUE(startAndSignIn());
    ASSERT_TRUE(mSession->logout(true));
    parley::UserDefaults &defaults = parley::UserDefaults::standardUserDefaults();
    // The four settings are saved here and written back at the end. Only EXPECT checks come after
    // this point, so the restore always runs once saving has happened.
    const QVariantMap saved{{"accountname", defaults.objectForKey("accountname")},
                            {"accountDomain", defaults.objectForKey("accountDomain")},
                            {"accountToken", defaults.objectForKey("accountToken")},
                            {"accountToken:alice@parley.test", defaults.objectForKey("accountToken:alice@parley.test")}};
    // Stale tokens in the settings must not be sent. The sign-in below has to use the token handed
    // over in its call.
    defaults.setObjects({{"accountname", "alice"},
                         {"accountDomain", "parley.test"},
                         {"accountToken", "token-stale"},
                         {"accountToken:alice@parley.test", "token-stale"}});
    const qsizetype again = mark();
    // kPasswordEncrypted set to true marks the password argument as a saved token, not a plain
    // password.
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("token-alice"),
                              {{QLatin1String(parley::PLParleySession::kPasswordEncrypted), true}});
    EXPECT_TRUE(waitFor("ParleyLoginCompleted", again, 15000));
    // No error reply means the server accepted the token handed over, not the stale ones in the
    // settings.
    EXPECT_FALSE(waitFor("ParleyErrorCodeReceived", again, 0));
    defaults.setObjects(saved);
}
