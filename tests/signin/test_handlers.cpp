// The sign-in handlers fed server lines on a connected session: what reaches
// the delegate, the login state, and what the session sends next. Each reply
// answers a request the session sent first, as in a sign-in.
#include "SessionOnSink.h"

#include "TestSupport.h"

using namespace parley;
using namespace parley::test;

namespace {

// Records every delegate call as a name plus its details map in two parallel lists, in call order,
// so names[i] and details_[i] always belong to the same call.
class DetailsDelegate : public PLDPSessionDelegate
{
public:
    void dpSessionMyInfoReceived(PLDPSession *, const QVariantMap &d) override { add("myInfo", d); }
    void dpSessionGroupInfoReceived(PLDPSession *, const QVariantMap &d) override { add("groupInfo", d); }
    void dpSessionBuddyInfoReceived(PLDPSession *, const QVariantMap &d) override { add("buddyInfo", d); }
    void dpSessionNoBuddyInfoReceived(PLDPSession *, const QVariantMap &d) override { add("noBuddyInfo", d); }
    void dpSessionLoginCompleted(PLDPSession *, const QVariantMap &d) override { add("loginCompleted", d); }
    void dpSessionErrorCodeReceived(PLDPSession *, const QVariantMap &d) override { add("errorCode", d); }
    void dpSessionLoptReceived(PLDPSession *, const QVariantMap &d) override { add("lopt", d); }
    void dpSessionTokenReceived(PLDPSession *, const QVariantMap &d) override { add("token", d); }
    void dpSessionConfReceived(PLDPSession *, const QVariantMap &d) override { add("conf", d); }
    void dpSessionPublicKeyReceived(PLDPSession *, const QVariantMap &d) override { add("publicKey", d); }
    // Appends to both lists together; feed and lastDetails index one list by positions found in
    // the other, so the two must stay the same length.
    void add(const char *name, const QVariantMap &details)
    {
        names.append(QLatin1String(name));
        details_.append(details);
    }
    QStringList names;
    QList<QVariantMap> details_;
};

class HandlerTest : public SignInOnSinkTest
{
protected:
    // The delegate is set only after the base SetUp has run. Every test then starts with the key
    // "KEY"; tests that need a key the replies cannot be deciphered under replace it themselves.
    void SetUp() override
    {
        SignInOnSinkTest::SetUp();
        mSession->setDelegate(&mDetails);
        mSession->setEncryptKey(QStringLiteral("KEY"));
    }
    // Sends the sign-in request of `word`, as the account session does;
    // answers its tid as its reply carries it.
    QByteArray ask(const char *word)
    {
        const QByteArray w(word);
        // Starts true because the LIST request's result is not taken, so LIST and any other word
        // pass the check below.
        bool sent = true;
        if (w == "NCPT")
            sent = mSession->sendNCPTPacket(mSession->userID());
        else if (w == "LIN4")
            sent = mSession->sendLIN4Packet(QStringLiteral("PLN"));
        else if (w == "LSIN")
            sent = mSession->sendLSINPacket();
        else if (w == "CONF")
            sent = mSession->requestCONFData(0);
        else if (w == "LIST")
            mSession->sendLISTPacket();
        EXPECT_TRUE(sent) << word;
        // The tid is read back after sending and given as signed decimal text, so the reply built
        // from it carries the same tid the request did.
        return QByteArray::number(qint32(mSession->recentTid()));
    }
    // Feeds server bytes, then a token notice of the server's own whose
    // report shows that everything before it was handled; answers the calls
    // before it.
    QStringList feed(const QByteArray &bytes)
    {
        // Calls made before this feed are left out of the answer.
        const qsizetype before = mDetails.names.size();
        // The appended notice is TOKN with tid 0, type PLN and a 10-byte body ("sync mark\n" is
        // 4+1+4+1 bytes). It reports the token "sync", and since lines are handled in order, its
        // report shows that every byte before it was handled.
        mSink.write(bytes + "TOKN 0 PLN 10\r\nsync mark\n");
        // Searches only from `before`, and gives -1 while the marker has not yet been reported.
        const auto marker = [&] {
            for (qsizetype i = before; i < mDetails.details_.size(); ++i)
                if (mDetails.details_[i].value(QStringLiteral("token")) == QLatin1String("sync"))
                    return i;
            return qsizetype(-1);
        };
        // On time-out the answer {"timeout"} makes the caller's comparison fail visibly rather
        // than pass on a partial list.
        if (!waitUntil([&] { return marker() >= 0; }))
            return {QStringLiteral("timeout")};
        // The marker's entry is removed from both lists, so tests see only the calls their own
        // bytes caused, and a later lastDetails("token") finds a real token.
        const qsizetype at = marker();
        mDetails.names.remove(at);
        mDetails.details_.remove(at);
        return mDetails.names.mid(before);
    }
    // Searches backwards, so the latest call of that name wins. An empty map comes back when there
    // was no such call.
    QVariantMap lastDetails(const char *name) const
    {
        for (qsizetype i = mDetails.names.size() - 1; i >= 0; --i)
            if (mDetails.names[i] == QLatin1String(name))
                return mDetails.details_[i];
        return {};
    }
    DetailsDelegate mDetails;
};

// Seventeen space-separated words with no line end; callers add "\r\n". %20 is decoded to a space,
// giving the name "Alice Kim".
const QByteArray kWords17 = "100001 Alice%20Kim Ally Y 1 dpk-1 %00 alice@parley.test 100001 alice.o 900001 010 "
                            "alice@parley.test %00 N tok tic";

// The length in the header is the body's byte count, so the session reads exactly the body and
// nothing after it. For example, kWords17 plus "\r\n" announces that length including the two
// line-end bytes.
QByteArray lin4(const QByteArray &tid, const QByteArray &encType, const QByteArray &body)
{
    return "LIN4 " + tid + " alice@parley.test " + encType + " " + QByteArray::number(body.size()) + "\r\n" + body;
}

} // namespace

TEST_F(HandlerTest, APlainSignInReplyDeliversTheSeventeenFields)
{
    const QByteArray tid = ask("LIN4");
    EXPECT_EQ(feed(lin4(tid, "PLN", kWords17 + "\r\n")), QStringList({"myInfo"}));
    const QVariantMap info = lastDetails("myInfo");
    EXPECT_EQ(info.value("name").toString(), QStringLiteral("Alice Kim"));
    EXPECT_EQ(info.value("dpKey").toString(), QStringLiteral("dpk-1"));
    EXPECT_EQ(info.value("ticket").toString(), QStringLiteral("tic"));
    EXPECT_EQ(info.value("tid").toString(), QString::fromLatin1(tid));
    // Eighteen entries: the seventeen fields plus the tid of the reply.
    EXPECT_EQ(info.size(), 18);
    EXPECT_EQ(mSession->dpState(), PLDPSession::SignedIn);
}

TEST_F(HandlerTest, ASignInReplyThatYieldsNoFieldsLeavesTheState)
{
    // Each case fails in a different way: a body not decipherable under the key, an encoding type
    // the session does not know, and a plain body one word short of seventeen.
    const struct {
        const char *name;
        QByteArray encType;
        QByteArray body;
    } cases[] = {
        {"undecipherable", "NE3", "bm90IGEgc2Vzc2lvbg=="},
        {"unknownType", "XYZ", kWords17},
        {"sixteenWords", "PLN", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"},
    };
    mSession->setEncryptKey(QStringLiteral("never-exported"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The state is reset for each case, so every case starts where a real sign-in reply would
        // find it. A reply that yields no fields still moves the state to LIN4Replied, but makes
        // no report.
        mSession->setDpState(PLDPSession::KeyExchangeStarted);
        EXPECT_EQ(feed(lin4(ask("LIN4"), c.encType, c.body)), QStringList());
        EXPECT_EQ(mSession->dpState(), PLDPSession::LIN4Replied);
    }
}

TEST_F(HandlerTest, AnUnchangedGroupCacheAsksForTheBuddiesAtOnce)
{
    // The client's group cache number is 3. A reply carrying the same number means the cache is
    // current, so no group lines follow.
    ASSERT_TRUE(mSession->requestGLSTData(3));
    EXPECT_EQ(feed("GLST 1 3\r\n"), QStringList({"groupInfo"}));
    EXPECT_EQ(lastDetails("groupInfo"), QVariantMap({{"type", "Cache"}, {"groupCacheNo", 3u}, {"willDownloadGroup", false}}));
    EXPECT_EQ(mSession->dpState(), PLDPSession::BuddyListRequested);
    // The buddy list is requested straight after the cache reply, with the next tid (2).
    EXPECT_EQ(waitForLines(2), QStringList({"GLST 1 3", "LIST 2"}));
}

TEST_F(HandlerTest, AChangedGroupCacheWaitsForTheLastGroupLine)
{
    ASSERT_TRUE(mSession->requestGLSTData(3));
    // The reply number 4 differs from 3, so group lines follow. The number is stored, and the
    // buddy list waits for the line marked last.
    EXPECT_EQ(feed("GLST 1 4\r\nGLST 1 0 2 Y 1 Friends 0\r\n"), QStringList({"groupInfo", "groupInfo"}));
    EXPECT_EQ(lastDetails("groupInfo"),
              QVariantMap({{"type", "Group"}, {"isLast", false}, {"groupId", "1"}, {"groupName", "Friends"}}));
    EXPECT_EQ(mSession->dpState(), PLDPSession::GroupCacheCurrent);
    EXPECT_EQ(mSession->mGroupCacheNo(), 4u);
    // In these lines the word after the tid gives isLast (0 or 1), and Y or N selects a Group or a
    // Buddy line. Only the line marked last sends LIST.
    EXPECT_EQ(feed("GLST 1 1 2 N 100002 1\r\n"), QStringList({"groupInfo"}));
    EXPECT_EQ(lastDetails("groupInfo"),
              QVariantMap({{"type", "Buddy"}, {"isLast", true}, {"buddyCMN", "100002"}, {"groupId", "1"}}));
    EXPECT_EQ(mSession->dpState(), PLDPSession::BuddyListRequested);
    EXPECT_EQ(waitForLines(2), QStringList({"GLST 1 3", "LIST 2"}));
}

TEST_F(HandlerTest, TheLastBuddyLineCompletesTheLoginOnce)
{
    // Builds one buddy line for any tid. Its "0 1" after the tid is the form that ends the list,
    // as the login completing on it shows.
    const auto bob = [](const QByteArray &tid) {
        return "LIST " + tid + " 0 1 1101 bob@parley.test 100002 Bob%20Lee Bobby 010 bob@parley.test %00 %00 %00 Y "
                               "%00 %00 N\r\n";
    };
    const QByteArray first = ask("LIST");
    EXPECT_EQ(feed(bob(first)), QStringList({"buddyInfo", "loginCompleted"}));
    EXPECT_EQ(lastDetails("buddyInfo").value("velaID").toString(), QStringLiteral("bob@parley.test"));
    EXPECT_EQ(lastDetails("buddyInfo").value("name").toString(), QStringLiteral("Bob Lee"));
    EXPECT_EQ(mSession->dpState(), PLDPSession::LoggedIn);
    // A list fetched again after login completes nothing.
    EXPECT_EQ(feed(bob(ask("LIST"))), QStringList({"buddyInfo"}));
    // Nor does a line the server sends of its own accord once signed in (a
    // buddy's new details), whatever its tid; it is no stray line.
    const int ignored = mSession->ignoredLineCount();
    EXPECT_EQ(feed(bob("0")), QStringList({"buddyInfo"}));
    EXPECT_EQ(feed(bob(first)), QStringList({"buddyInfo"}));
    EXPECT_EQ(mSession->ignoredLineCount(), ignored);
    EXPECT_EQ(mSession->dpState(), PLDPSession::LoggedIn);
}

TEST_F(HandlerTest, AnEmptyBuddyListCompletesTheLogin)
{
    // A list of zero buddies reports noBuddyInfo, then completes the login just as the last buddy
    // line does.
    EXPECT_EQ(feed("LIST " + ask("LIST") + " 0 0\r\n"), QStringList({"noBuddyInfo", "loginCompleted"}));
    EXPECT_TRUE(mSession->isLoggedIn());
}

TEST_F(HandlerTest, ErrorRepliesCarryTheirDetails)
{
    // No request precedes these lines: the numeric word is the code and the next word is the tid.
    // The two-word form also carries the raw line. The longer form adds a sub-code and a
    // %20-decoded message.
    EXPECT_EQ(feed("301 5\r\n"), QStringList({"errorCode"}));
    EXPECT_EQ(lastDetails("errorCode"),
              QVariantMap({{"tid", "5"}, {"errorCode", "301"}, {"receivedData", "301 5"}}));
    EXPECT_EQ(feed("999 6 12 try%20later\r\n"), QStringList({"errorCode"}));
    EXPECT_EQ(lastDetails("errorCode"),
              QVariantMap({{"tid", "6"}, {"errorCode", "999"}, {"subCode", "12"}, {"message", "try later"}}));
}

TEST_F(HandlerTest, TheShortFormOfNCPTAnnouncesNothing)
{
    // Without its range the line reports nothing and waits for no body.
    EXPECT_EQ(feed("NCPT " + ask("NCPT") + " BASE64 4\r\n"), QStringList());
    EXPECT_TRUE(mSession->isConnected());
}

TEST_F(HandlerTest, EachAnnouncedBodyReachesItsParser)
{
    // Both requests go out before any reply is fed, so each reply finds its own tid outstanding.
    const QByteArray ncpt = ask("NCPT");
    const QByteArray conf = ask("CONF");
    const struct {
        const char *name;
        QByteArray wire;
        const char *call;
        QVariantMap details;
    } cases[] = {
        {"NCPT", "NCPT " + ncpt + " PRM BASE64 4\r\nQUJD", "publicKey",
         {{"tid", QString::fromLatin1(ncpt)}, {"range", "PRM"}, {"encodeType", "BASE64"}, {"publicKey", QByteArray("QUJD")}}},
        {"CONF", "CONF " + conf + " 7 11\r\nmemo_ipml=x", "conf", {{"version", 7u}, {"conf", QByteArray("memo_ipml=x")}}},
        // The server's own notice: no request of the client's.
        {"TOKN", "TOKN 9 PLN 9\r\ntok tic\r\n", "token", {{"tid", "9"}, {"token", "tok"}, {"ticket", "tic"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(feed(c.wire), QStringList({QLatin1String(c.call)}));
        EXPECT_EQ(lastDetails(c.call), c.details);
    }
    // The TOKN notice does not change the state that the CONF reply set. The CONF body is kept in
    // the cache.
    EXPECT_EQ(mSession->dpState(), PLDPSession::ConfReceived);
    EXPECT_EQ(mSession->mConfCache(), QByteArray("memo_ipml=x"));
}

TEST_F(HandlerTest, AnOlderSignInReplyThatCannotBeDecipheredDeliversNothing)
{
    mSession->setEncryptKey(QStringLiteral("never-exported"));
    // An older-form sign-in reply that cannot be deciphered still moves the state to LSINReplied,
    // but reports nothing.
    EXPECT_EQ(feed("LSIN " + ask("LSIN") + " bm90IGEgc2Vzc2lvbg==\r\n"), QStringList());
    EXPECT_EQ(mSession->dpState(), PLDPSession::LSINReplied);
}
