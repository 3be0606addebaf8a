// The account's web queries: URLs and bodies built from the model (values
// percent-encoded), replies parsed and applied, and the counts fetched over
// HTTP on a web worker with their results handed back to the main thread.
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "FacadeFixture.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "LogCapture.h"
#include "RawHttpServer.h"
#include "Sessions/PLAccountWebQueries.h"
#include "Sessions/PLJobQueue.h"
#include "Sessions/PLParleySession.h"
#include "PLRecordingShell.h"
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using parley::PLAccountWebQueries;
using parley::PLBuddyManager;
using parley::PLMyInfoManager;

namespace {

class WebQueriesTest : public ::testing::Test {
protected:
    // Both singletons are reset before the shell is installed, so the bodies built from the buddy
    // list see only the buddies this test creates.
    void SetUp() override
    {
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().resetForTesting();
        mShell.install();
    }
    void TearDown() override
    {
        // The shell is uninstalled before the buddies are cleared; my-info is reset only in SetUp,
        // so each test still starts from an empty account.
        mShell.uninstall();
        PLBuddyManager::sharedManager().reset();
    }

    // Creates a buddy keyed by cmn, with a vela ID of the form "<cmn>@parley.test"; an empty
    // orchardCMN gives a buddy that the request-body builders leave out.
    parley::PLBuddyPtr buddyWithOrchard(const QString &cmn, const QString &orchardCMN)
    {
        auto buddy = PLBuddyManager::sharedManager().createBuddyForCMN(cmn);
        buddy->setVelaID(cmn + "@parley.test");
        buddy->setOrchardCMN(orchardCMN);
        return buddy;
    }

    // Records each shell call as a string such as "setMailCount 7", which the tests look up with
    // calls().contains.
    parley::PLRecordingShell mShell;
};

// The count is the number in the second colon-separated field, and only under the "unseen" tag:
// "unseen:12:extra" still gives 12, while a wrong tag, a missing colon or an empty reply give no
// count.
TEST(WebReplies, MailCount)
{
    const struct {
        QString reply;
        std::optional<int> count;
    } cases[] = {{"unseen:3", 3}, {"unseen:0", 0}, {"seen:5", std::nullopt}, {"unseen", std::nullopt},
                 {"", std::nullopt}, {"unseen:12:extra", 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        EXPECT_EQ(PLAccountWebQueries::mailCountFromReply(c.reply), c.count);
    }
}

// The count is read only from a body that follows a blank line after the head, and only after
// "result=cnt=": without the head, or without "result=", the reply gives no count.
TEST(WebReplies, MemoCount)
{
    const struct {
        QString reply;
        std::optional<int> count;
    } cases[] = {{"HEAD\n\nresult=cnt=4", 4}, {"HEAD\n\nresult=cnt=0", 0}, {"HEAD\n\nnothing here", std::nullopt},
                 {"result=cnt=4", std::nullopt}, {"HEAD\n\ncnt=4", std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        EXPECT_EQ(PLAccountWebQueries::memoCountFromReply(c.reply), c.count);
    }
}

TEST(WebRequests, ValuesArePercentEncoded)
{
    EXPECT_EQ(PLAccountWebQueries::mailCountURL("http://mail", "a b&c@parley.test"),
              "http://mail/ParleyStart.php?id=a%20b%26c");
    EXPECT_EQ(PLAccountWebQueries::mailCountURL("http://mail", "plain"), "http://mail/ParleyStart.php?id=plain");
    EXPECT_TRUE(PLAccountWebQueries::mailCountURL("http://mail", "").isNull());
    EXPECT_TRUE(PLAccountWebQueries::mailCountURL("", "a@b").isNull());
    EXPECT_EQ(PLAccountWebQueries::memoCountBody("1&2", "t=1 +"), "owner_cmn=1%262&ticket=t%3D1%20%2B");
}

// With no orchard CMN of its own the account sends an empty encoded_value. The buddy without an
// orchard CMN is dropped, and the others are joined by ';', sent as the lowercase "%3b", with
// "o&1" encoded as "o%261".
TEST_F(WebQueriesTest, MainAccountBodyListsTheBuddiesSisterServiceNumbers)
{
    PLMyInfoManager::sharedManager().setOrchardCMN("");
    buddyWithOrchard("100", "o&1");
    buddyWithOrchard("200", "o2");
    buddyWithOrchard("300", "");
    EXPECT_EQ(PLAccountWebQueries::mainAccountBody(), "encoded_value=&buddy_list=o%261%3bo2");
}

// Records are separated by "<BR>" and read as name:CMN:mode. Here the first record gives the
// account Q7 mode with CMN q7own, mode 2 gives a buddy Q7 mode, mode 3 gives tarn mode, and the
// field-less "bad" record is skipped.
TEST_F(WebQueriesTest, MainAccountReplySetsTheModes)
{
    auto q7 = buddyWithOrchard("100", "ob1");
    auto tarn = buddyWithOrchard("200", "ob2");
    auto last = buddyWithOrchard("300", "ob3");
    PLAccountWebQueries::applyMainAccountReply("own:q7own:2<BR>ob1:q7b:2<BR>ob2:x:3<BR>bad<BR>ob3:q7c:2");
    EXPECT_TRUE(PLMyInfoManager::sharedManager().isQ7Mode());
    EXPECT_EQ(PLMyInfoManager::sharedManager().q7CMN(), "q7own");
    EXPECT_TRUE(q7->isQ7Mode());
    EXPECT_EQ(q7->q7CMN(), "q7b");
    EXPECT_TRUE(tarn->isTarnMode());
    EXPECT_FALSE(last->isQ7Mode()); // the part after the last separator is not a record
}

// The first record, "ERROR" here, is taken for the account itself and carries no flag. A third
// field of 1 marks a new post and 0 marks none. A reply without any separator ("me:x:1") is a
// single record for the account.
TEST_F(WebQueriesTest, NewPostReplyMarksGuestBooks)
{
    auto withPost = buddyWithOrchard("100", "ob1");
    auto without = buddyWithOrchard("200", "ob2");
    PLAccountWebQueries::applyNewPostReply("ERROR<BR>ob1:x:1<BR>ob2:x:0<BR>");
    EXPECT_FALSE(PLMyInfoManager::sharedManager().isOrchardGuestBookHasNewPost());
    EXPECT_TRUE(withPost->isOrchardGuestBookHasNewPost());
    EXPECT_FALSE(without->isOrchardGuestBookHasNewPost());
    PLAccountWebQueries::applyNewPostReply("me:x:1");
    EXPECT_TRUE(PLMyInfoManager::sharedManager().isOrchardGuestBookHasNewPost());
}

// A Q7 buddy is sent as orchard:q7CMN:2, and a plain buddy as orchard:orchard:1. ':' is encoded as
// %3a and ';' as %3b, and the body ends with CRLF. Once the account's own orchard CMN is cleared,
// the whole body is empty.
TEST_F(WebQueriesTest, NewPostBodyCarriesEachBuddysMode)
{
    PLMyInfoManager::sharedManager().setOrchardCMN("own");
    auto q7 = buddyWithOrchard("100", "ob1");
    q7->setQ7Mode(true);
    q7->setQ7CMN("q7b");
    buddyWithOrchard("200", "ob2");
    const QString body = PLAccountWebQueries::newPostBody();
    EXPECT_TRUE(body.startsWith("encoded_value="));
    EXPECT_TRUE(body.endsWith("&buddy_list=ob1%3aq7b%3a2%3bob2%3aob2%3a1\r\n")) << body.toStdString();
    PLMyInfoManager::sharedManager().setOrchardCMN("");
    EXPECT_TRUE(PLAccountWebQueries::newPostBody().isEmpty());
}

// Both hosts point at the local server. chopped(1) drops the trailing '/' so the builders' paths
// do not double it. The mail ID "alice" comes from the vela ID, and the memo body shows the space
// in the CMN and the '&' in the ticket encoded.
TEST_F(WebQueriesTest, CountsAreFetchedAndGivenToTheShell)
{
    parley::test::RawHttpServer server;
    server.answer("/ParleyStart.php?id=alice", "unseen:7");
    server.answer("/client/CountMessage.do", "HEAD\n\nresult=cnt=2");
    parley::PLEndpoints endpoints;
    endpoints.webMail = server.url("/").chopped(1);
    endpoints.webMemo = server.url("/").chopped(1);
    parley::PLEndpoints::setCurrent(endpoints);
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    me.setVelaID("alice@parley.test");
    me.setCMN("100 1");
    me.setTicket("t&k");
    parley::PLRecordingShell &shell = mShell;

    // The queries run on the web workers, so they must exist before the session asks. The test
    // then polls until both results have reached the shell, which also gets a toaster for the memo
    // count.
    parley::PLWebWorkers workers;
    parley::PLParleySession session;
    session.getMailCount();
    session.getMemoCount();
    ASSERT_TRUE(parley::test::waitUntil([&] {
        return shell.calls().contains("setMailCount 7") && shell.calls().contains("setMemoCount 2");
    }));
    EXPECT_TRUE(shell.calls().contains("showToasterWindow MEMOCNT 2"));
    const auto requests = server.received();
    const auto memo = std::find_if(requests.cbegin(), requests.cend(),
                                   [](const auto &r) { return r.path == "/client/CountMessage.do"; });
    ASSERT_NE(memo, requests.cend());
    EXPECT_EQ(memo->body, "owner_cmn=100%201&ticket=t%26k");
    // Cleared so that later tests do not use this server's URLs after it is destroyed at the end
    // of this scope.
    parley::PLEndpoints::setCurrent({});
}

TEST(JobQueue, ACommandThatWasNotSentLeavesTheQueueAsItWas)
{
    // The queue keeps its jobs with the line's requests: command 5 went out.
    parley::PLPendingRequests line;
    // Command 5 is registered as sent; record's last argument says whether the send went out. A
    // refused send, or an empty tid, stores nothing and returns false, and take() removes the job
    // so the count ends at zero.
    line.add(5, QStringLiteral("ADDG"), {});
    QObject facade;
    parley::PLJobQueue jobs(&facade, [&line] { return &line; });
    EXPECT_TRUE(jobs.record("5", {{"desc", "AddGroup"}}, true));
    // A refused send reports the previous tid: its job must stay.
    EXPECT_FALSE(jobs.record("5", {{"desc", "ChangeStatus"}}, false));
    ASSERT_TRUE(jobs.job("5"));
    EXPECT_EQ(jobs.job("5")->value("desc"), "AddGroup");
    EXPECT_EQ(jobs.take("5")->value("desc"), "AddGroup");
    EXPECT_FALSE(jobs.job("5"));
    EXPECT_FALSE(jobs.record("", {{"desc", "x"}}, true));
    EXPECT_EQ(jobs.count(), 0);
}

} // namespace

namespace {

struct LeaveCase {
    const char *name;
    // The leaving step gets the unique_ptr itself, so that "SessionGone" can destroy the session
    // rather than only call into it.
    std::function<void(std::unique_ptr<parley::PLParleySession> &)> leave;
};

// gtest prints the parameter by its case name in failure messages instead of its raw bytes.
void PrintTo(const LeaveCase &c, std::ostream *os) { *os << c.name; }

class WebQueriesOfASignInTest : public facade::test::FacadeTest, public ::testing::WithParamInterface<LeaveCase>
{
};

} // namespace

// Once the account signs out (or gives up, or the session goes) nobody wants
// the answers of its web queries: the ones in flight are aborted, whatever
// the server is still sending, and the ones not yet started never start.
TEST_P(WebQueriesOfASignInTest, LeavingAbandonsTheQueriesInFlight)
{
    // trickle keeps each reply open, so the queries stay in flight. The test waits until at least
    // one query has reached the server before leaving; otherwise it could pass without aborting
    // anything.
    ASSERT_TRUE(startAndSignIn());
    parley::test::RawHttpServer web;
    web.trickle("/ParleyStart.php?id=alice");
    web.trickle("/client/CountMessage.do");
    parley::PLEndpoints endpoints = parley::PLEndpoints::current();
    endpoints.webMail = endpoints.webMemo = web.url(QString());
    parley::PLEndpoints::setCurrent(endpoints);
    mSession->getMailCount();
    ASSERT_TRUE(parley::test::waitUntil([&] { return web.tricklesInFlight() >= 1; }, 30000));

    GetParam().leave(mSession);
    // Both sides must reach zero: the server's open trickles and the workers' live requests, so a
    // query that never started also counts as left running.
    EXPECT_TRUE(parley::test::waitUntil(
        [&] { return web.tricklesInFlight() == 0 && mWebWorkers->liveRequests() == 0; }, 30000))
        << web.tricklesInFlight() << " queries left running";
}

// The last lambda names each instance after its case, such as
// Ways/WebQueriesOfASignInTest.LeavingAbandonsTheQueriesInFlight/SignOut.
INSTANTIATE_TEST_SUITE_P(
    Ways, WebQueriesOfASignInTest,
    ::testing::Values(LeaveCase{"SignOut", [](auto &session) { ASSERT_TRUE(session->logout(true)); }},
                      LeaveCase{"StopLogin", [](auto &session) { session->stopLogin(); }},
                      LeaveCase{"SessionGone", [](auto &session) { session.reset(); }}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

class AccountPagesTest : public facade::test::FacadeTest
{
};

} // namespace

// Without a web host for the account's pages (parley-headless given only a
// server, say), the sign-in asks nothing of them and says nothing, as the
// mail count without its host.
TEST_F(AccountPagesTest, WithoutTheirWebHostTheSignInAsksNothingAndLogsNothing)
{
    ASSERT_TRUE(startService());
    parley::test::RawHttpServer memo;
    memo.answer("/client/CountMessage.do", "HEAD\n\nresult=cnt=0");
    // The endpoints are built from scratch, so only the dispatch host and port and the memo host
    // are set, and webMail stays empty.
    parley::PLEndpoints endpoints;
    endpoints.dispatchHost = QStringLiteral("127.0.0.1");
    endpoints.dispatchPort = mService->dispatchPort();
    endpoints.webMemo = memo.url("/").chopped(1);
    parley::PLEndpoints::setCurrent(endpoints);
    // The capture starts before the session is created, so every line logged during sign-in is
    // caught, and the test expects none.
    const parley::test::LogCapture log;
    mSession = std::make_unique<parley::PLParleySession>();
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 15000));
    // The memo count is asked in the same step as the account's pages: once
    // it has come, their turn is over.
    ASSERT_TRUE(parley::test::waitUntil([&] { return memo.receivedCount() >= 1; }, 15000));
    EXPECT_EQ(log.captured(), QStringList()) << log.captured().join(QLatin1Char('\n')).toStdString();
    parley::PLEndpoints::setCurrent({});
}
