// A sign-in step that makes no progress ends the sign-in: silence, half a
// line, or an answer that comes a byte at a time, at every step from the
// dispatch server to the buddy list. A long answer that arrives slowly but
// steadily signs in; one that never ends stops at the sign-in's overall
// bound. Through the facade against the in-process local service, with its
// faults.
#include "FacadeFixture.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "NotificationNames.h"
#include "Sessions/PLDPLSession.h"
#include "Sessions/PLDPSession.h"
#include "Sessions/PLSession.h"
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace facade::test;
using parley::PLEndpoints;

namespace {

// The time-out of the step that stalls: a few seconds, and longer than the
// slowest stalled answer takes to show no progress. The other steps have a
// minute: on a loaded machine, with the sanitizers, an answer that comes
// may still take a while.
constexpr double kStalledStepSeconds = 4.0;
constexpr double kOtherStepSeconds = 60.0;

struct StalledStep {
    const char *name;
    const char *fault;
    // Which session ends the sign-in: the dispatch or the notification server's.
    bool dispatch;
    // The step named in the error ("NCPT", "PRVK" and "LIN4" share a time-out).
    const char *step;
};

void PrintTo(const StalledStep &s, std::ostream *os) { *os << s.name; }

const StalledStep kStalledSteps[] = {
    {"SilentDispatch", "silent:PVER", true, "dispatch"},
    {"HalfALineFromDispatch", "stall:REQS", true, "dispatch"},
    {"SilentAfterNCPT", "silent:NCPT", false, "NCPT"},
    {"SilentAfterPRVK", "silent:PRVK", false, "PRVK"},
    {"SilentAfterLIN4", "silent:LIN4", false, "LIN4"},
    {"HalfALineAfterLIN4", "stall:LIN4", false, "LIN4"},
    // 0.1 s a byte: the answer's header line may come whole, its body
    // never does in time.
    {"LIN4AByteAtATime", "drip:LIN4", false, "LIN4"},
    {"SilentAfterCONF", "silent:CONF", false, "list"},
    {"SilentAfterLIST", "silent:LIST", false, "list"},
};

// Alice with `buddies` buddies, each an account of its own.
QByteArray manyBuddies(int buddies)
{
    const auto account = [](const QString &id, const QString &cmn) {
        return QJsonObject{{"id", id}, {"password", id + "-pw"}, {"cmn", cmn}, {"name", "Name " + cmn}};
    };
    QJsonObject alice = account(QStringLiteral("alice@parley.test"), QStringLiteral("100001"));
    alice["password"] = "alice-pw";
    for (const char *key : {"orchardID", "orchardCMN", "mobile", "email", "ticket", "token"})
        alice[QLatin1String(key)] = QStringLiteral("x-") + QLatin1String(key);
    QJsonArray list;
    QJsonArray accounts;
    for (int i = 0; i < buddies; ++i) {
        const QString id = QStringLiteral("b%1@parley.test").arg(i, 4, 10, QLatin1Char('0'));
        accounts.append(account(id, QString::number(200000 + i)));
        list.append(QJsonObject{{"id", id}});
    }
    alice["buddies"] = list;
    accounts.prepend(alice);
    return QJsonDocument(QJsonObject{{"accounts", accounts}}).toJson(QJsonDocument::Compact);
}

class SignInTimeoutTest : public FacadeTest
{
protected:
    // Starts the service with `faults` (and, when not empty, `data`) and a
    // sign-in as alice with those time-outs.
    bool startSignIn(const QStringList &faults, const PLEndpoints &timeouts, const QByteArray &data = {})
    {
        QString dataFile;
        if (!data.isEmpty()) {
            dataFile = mDir.filePath(QStringLiteral("data.json"));
            QFile file(dataFile);
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                return false;
        }
        if (!startService(faults, {}, dataFile))
            return false;
        PLEndpoints endpoints = timeouts;
        endpoints.dispatchHost = QStringLiteral("127.0.0.1");
        endpoints.dispatchPort = mService->dispatchPort();
        PLEndpoints::setCurrent(endpoints);
        mSession = std::make_unique<parley::PLParleySession>();
        mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
        return true;
    }
    // The error of the sign-in's failed connection, once posted.
    std::optional<QString> failure(int timeoutMs)
    {
        const auto failed = waitFor(QString::fromLatin1(parley::notifications::kSessionConnectionFailed), 0, timeoutMs);
        if (!failed)
            return std::nullopt;
        return failed->userInfo.value(QString::fromLatin1(parley::notifications::kErrorClass))
            .value<parley::AsyncSocketError>()
            .description;
    }

    QTemporaryDir mDir;
};

class StalledSignInTest : public SignInTimeoutTest, public ::testing::WithParamInterface<StalledStep>
{
};

} // namespace

TEST_P(StalledSignInTest, EndsAsAFailedConnectionOfThatStep)
{
    const StalledStep &stalled = GetParam();
    PLEndpoints timeouts;
    const QLatin1String step(stalled.step);
    timeouts.signinDispatchTimeout = step == QLatin1String("dispatch") ? kStalledStepSeconds : kOtherStepSeconds;
    timeouts.signinListTimeout = step == QLatin1String("list") ? kStalledStepSeconds : kOtherStepSeconds;
    timeouts.signinLoginTimeout = !stalled.dispatch && step != QLatin1String("list") ? kStalledStepSeconds
                                                                                     : kOtherStepSeconds;
    const parley::PLSession *dispatch = nullptr;
    const parley::PLSession *notification = nullptr;
    // Which session posts is known only while it lives: note each.
    const auto token = parley::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(parley::notifications::kSessionConnectionFailed), nullptr, [&](const parley::Notification &n) {
            dispatch = mSession->mDPLSession();
            notification = mSession->mDPSession();
            EXPECT_TRUE(n.sender == dispatch || n.sender == notification);
            EXPECT_EQ(n.sender == dispatch, stalled.dispatch);
        });
    ASSERT_TRUE(startSignIn({QString::fromLatin1(stalled.fault)}, timeouts));
    const std::optional<QString> error = failure(120000);
    parley::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("no progress in the sign-in step %1 ").arg(step))) << error->toStdString();
    EXPECT_FALSE(waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 0).has_value()) << "the sign-in failed before it";
    EXPECT_FALSE(mSession->isLoggedIn());
    // The stalled session is gone: a late answer moves nothing on.
    EXPECT_EQ(stalled.dispatch ? static_cast<parley::PLSession *>(mSession->mDPLSession())
                               : static_cast<parley::PLSession *>(mSession->mDPSession()),
              nullptr);
}

INSTANTIATE_TEST_SUITE_P(Steps, StalledSignInTest, ::testing::ValuesIn(kStalledSteps),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// 300 buddies: about 27 KB of buddy lines, which take about 9 s at 3,000
// bytes a second, twice the list step's time-out.
constexpr int kBuddies = 300;
constexpr double kListStepSeconds = 4.0;

} // namespace

// A slow but steady link: the buddy list comes a line every few tens of
// milliseconds and takes longer than the list step's time-out. The step
// is not stalled: the sign-in completes with every buddy.
TEST_F(SignInTimeoutTest, ASlowButSteadyListSignsIn)
{
    PLEndpoints timeouts;
    timeouts.signinListTimeout = kListStepSeconds;
    ASSERT_TRUE(startSignIn({QStringLiteral("throttle:LIST:3000")}, timeouts, manyBuddies(kBuddies)));
    const auto completed = waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 120000);
    ASSERT_TRUE(completed.has_value()) << failure(0).value_or(QStringLiteral("(no failure)")).toStdString();
    EXPECT_FALSE(failure(0).has_value());
    EXPECT_NE(parley::PLBuddyManager::sharedManager().buddyForID(QStringLiteral("b0299@parley.test")), nullptr);
    EXPECT_TRUE(mSession->isLoggedIn());
}

// A server that keeps sending but never finishes (here, a list far slower
// than the sign-in's overall bound allows) ends at that bound, in the step
// it was in, however steadily its lines come.
TEST_F(SignInTimeoutTest, AListThatNeverEndsStopsAtTheOverallBound)
{
    PLEndpoints timeouts;
    timeouts.signinListTimeout = kListStepSeconds;
    timeouts.signinTotalTimeout = 6.0;
    ASSERT_TRUE(startSignIn({QStringLiteral("throttle:LIST:1000")}, timeouts, manyBuddies(kBuddies)));
    const std::optional<QString> error = failure(120000);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("sign-in step list was still going"))) << error->toStdString();
    EXPECT_FALSE(waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 0).has_value()) << "the sign-in failed before it";
    EXPECT_EQ(mSession->mDPSession(), nullptr);
}

namespace {

// A step whose answer the service sends a few seconds late, while the test
// moves the clock of the sign-in's steps on by 45 s.
struct SlowStep {
    const char *name;
    const char *fault;
    parley::PLSignInWatch::Step step;
};

void PrintTo(const SlowStep &s, std::ostream *os) { *os << s.name; }

const SlowStep kSlowSteps[] = {
    {"Dispatch", "delay:REQS:3000", parley::PLSignInWatch::Step::Dispatch},
    {"LIN4", "delay:LIN4:3000", parley::PLSignInWatch::Step::Account},
};

class SlowAnswerTest : public SignInTimeoutTest, public ::testing::WithParamInterface<SlowStep>
{
};

} // namespace

// A correct server may take up to a minute to answer a command, during the
// sign-in as at any other time: at the default time-outs, a step it answers
// after 45 s is no stall, and the sign-in completes.
TEST_P(SlowAnswerTest, AStepAnsweredAfter45SecondsSignsInAtTheDefaults)
{
    const SlowStep &slow = GetParam();
    ASSERT_TRUE(startSignIn({QString::fromLatin1(slow.fault)}, PLEndpoints()));
    parley::PLSignInWatch &watch = mSession->signInWatch();
    // The answer is on its way: 45 s pass for the step.
    ASSERT_TRUE(parley::test::waitUntil([&] { return watch.step() == slow.step; }, 30000));
    watch.setClockForTesting([] { return parley::PLSignInWatch::Clock::now() + std::chrono::seconds(45); });
    watch.checkNow();
    EXPECT_EQ(watch.step(), slow.step);
    EXPECT_FALSE(failure(0).has_value()) << failure(0).value_or(QString()).toStdString();
    // Then it comes, and the sign-in goes on to its end.
    const auto completed = waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 60000);
    ASSERT_TRUE(completed.has_value()) << failure(0).value_or(QStringLiteral("(no failure)")).toStdString();
    EXPECT_FALSE(failure(0).has_value());
    EXPECT_TRUE(mSession->isLoggedIn());
}

INSTANTIATE_TEST_SUITE_P(Steps, SlowAnswerTest, ::testing::ValuesIn(kSlowSteps),
                         [](const auto &info) { return std::string(info.param.name); });
