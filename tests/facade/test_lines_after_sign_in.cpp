// Lines a notification server may send to a signed-in client of its own
// accord: a buddy line with a buddy's new details, its acknowledgements
// (PACK), IPRM notices and errors of its own (tid 0). Through the facade and
// parley-headless against the in-process local service, which pushes them.
#include "AccountDirectory.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "FacadeFixture.h"
#include "HeadlessPeer.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "Sessions/PLDPSession.h"
#include "Sessions/PLSession.h"
#include "TestSupport.h"
#include "WireText.h"

using namespace facade::test;
using parley::PLBuddyManager;

namespace {

class LinesAfterSignInTest : public FacadeTest
{
protected:
    // Bob's line of alice's buddy list as the server writes it, with tid 0
    // and `nickName` in place of his own.
    QByteArray bobLine(const QString &nickName)
    {
        localservice::AccountDirectory &directory = mService->notificationServer()->directory();
        const localservice::Account *bob = directory.account(kBob);
        const localservice::Account *alice = directory.account(kAlice);
        QString flags;
        for (const localservice::Buddy &buddy : alice->buddies)
            if (buddy.id == kBob)
                flags = buddy.flags;
        return localservice::wireLine(QStringLiteral("LIST"), 0,
                                      {QStringLiteral("0"), QStringLiteral("1"), flags, bob->id, bob->cmn, bob->name,
                                       nickName, bob->mobile, bob->email, bob->birthday, bob->orchardCMN,
                                       bob->birthdayTPCD, bob->authYN, bob->mimid, bob->musicDate, bob->ewerYN});
    }
    bool push(const QByteArray &lines) { return mService->notificationServer()->pushToSignedIn(kAlice, lines) == 1; }
    static QString bobsNickName()
    {
        const auto bob = PLBuddyManager::sharedManager().buddyForID(kBob);
        return bob ? bob->nickName() : QStringLiteral("(no bob)");
    }
    qsizetype count(const char *name) const
    {
        return std::count_if(mPosted.cbegin(), mPosted.cend(),
                             [&](const Posted &p) { return p.name == QLatin1String(name); });
    }
};

// The lawful notices, 1,100 of each (past the 1,000 that once closed the
// connection), then no more than the junk that still closes it.
const QByteArray kLawful = QByteArray("PACK 0 OK\r\n").repeated(1100) + QByteArray("IPRM 0 x\r\n").repeated(1100)
                         + QByteArray("911 0\r\n").repeated(1100);

} // namespace

// Bob's nickname, pushed as a buddy line after the sign-in, changes bob in
// alice's list and tells so; the sign-in's end is not run again (her status
// stays as she set it, no second "downloaded").
TEST_F(LinesAfterSignInTest, APushedBuddyLineChangesTheBuddyAndNothingElse)
{
    ASSERT_TRUE(startAndSignIn());
    ASSERT_TRUE(mSession->setMyStatus(2));
    ASSERT_EQ(parley::PLMyInfoManager::sharedManager().status(), 2);
    const qsizetype from = mark();
    ASSERT_TRUE(push(bobLine(QStringLiteral("Bobby Blue"))));
    const auto updated = waitFor(QString::fromLatin1(parley::notifications::kBuddyManagerBuddyUpdated), from);
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(updated->userInfo.value(QString::fromLatin1(parley::notifications::kKeyVelaID)), kBob);
    EXPECT_EQ(bobsNickName(), QStringLiteral("Bobby Blue"));
    EXPECT_EQ(parley::PLMyInfoManager::sharedManager().status(), 2);
    EXPECT_EQ(count(parley::notifications::kBuddyInfoDidDownloaded), 1);
    ASSERT_NE(mSession->mDPSession(), nullptr);
    EXPECT_EQ(mSession->mDPSession()->ignoredLineCount(), 0);
    EXPECT_TRUE(mSession->isLoggedIn());
}

// Acknowledgements, IPRM notices and errors of the server's own, 1,100 of
// each, count nothing: the buddy line after them still changes bob. A flood
// of 1,000 lines no server sends still closes the connection at once.
TEST_F(LinesAfterSignInTest, LawfulNoticesPassAndJunkStillCloses)
{
    ASSERT_TRUE(startAndSignIn());
    ASSERT_TRUE(push(kLawful + bobLine(QStringLiteral("After Notices"))));
    ASSERT_TRUE(parley::test::waitUntil([] { return bobsNickName() == QLatin1String("After Notices"); }, 30000));
    ASSERT_NE(mSession->mDPSession(), nullptr);
    EXPECT_TRUE(mSession->mDPSession()->isConnected());
    EXPECT_EQ(mSession->mDPSession()->ignoredLineCount(), 0);
    EXPECT_EQ(count(parley::notifications::kSessionClosed), 0);

    const qsizetype from = mark();
    ASSERT_TRUE(push(QByteArray("ZZZZ 1 junk\r\n").repeated(parley::PLSession::kMaxIgnoredLines)));
    const auto closed = waitFor(QString::fromLatin1(parley::notifications::kSessionClosed), from, 30000);
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->userInfo.value(QString::fromLatin1(parley::notifications::kSessionClosedKey)),
              QStringLiteral("DPSessionRetry"));
}

// The same through parley-headless: the notices pass, and the buddy record
// it prints shows bob's new nickname.
TEST_F(LinesAfterSignInTest, HeadlessTakesThePushedBuddyLineAfterTheNotices)
{
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"));
    ASSERT_TRUE(alice.waitFor("ParleyLoginCompleted", {}, 30000).has_value());
    ASSERT_TRUE(push(kLawful + bobLine(QStringLiteral("Headless Bob"))));
    const auto nickName = [&] {
        alice.command(QStringLiteral("buddy ") + kBob);
        const auto answer = alice.waitForLine([](const QJsonObject &line) {
            return line.value(QStringLiteral("buddy")).toObject().value(QStringLiteral("nickName")).toString()
                == QLatin1String("Headless Bob");
        }, 500);
        return answer.has_value();
    };
    EXPECT_TRUE(parley::test::waitUntil(nickName, 30000));
    EXPECT_FALSE(alice.waitFor("ParleySessionClosed", {}, 0).has_value());
    EXPECT_TRUE(alice.isRunning());
}
