// A sign-in step whose answer never comes whole ends the sign-in: silence,
// half a line, or an answer that comes a byte at a time, at every step from
// the dispatch server to the buddy list. Through the facade against the
// in-process local service, with its faults.
#include "FacadeFixture.h"

#include "NotificationNames.h"
#include "Sessions/PLDPLSession.h"
#include "Sessions/PLDPSession.h"
#include "Sessions/PLSession.h"
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"

using namespace facade::test;
using parley::PLEndpoints;

namespace {

struct StalledStep {
    const char *name;
    const char *fault;
    // Which session ends the sign-in: the dispatch or the notification server's.
    bool dispatch;
    // The step named in the error.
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
    {"LIN4AByteAtATime", "drip:LIN4", false, "LIN4"},
    {"SilentAfterCONF", "silent:CONF", false, "list"},
    {"SilentAfterLIST", "silent:LIST", false, "list"},
};

class StalledSignInTest : public FacadeTest, public ::testing::WithParamInterface<StalledStep>
{
};

} // namespace

TEST_P(StalledSignInTest, EndsAsAFailedConnectionOfThatStep)
{
    const StalledStep &stalled = GetParam();
    ASSERT_TRUE(startService({QString::fromLatin1(stalled.fault)}));
    PLEndpoints endpoints;
    endpoints.dispatchHost = QStringLiteral("127.0.0.1");
    endpoints.dispatchPort = mService->dispatchPort();
    // Short, and shorter than what a dripping LIN4 answer takes (about 0.1 s
    // a byte) or the old 60 s reply wait.
    endpoints.signinDispatchTimeout = endpoints.signinLoginTimeout = endpoints.signinListTimeout = 1.5;
    PLEndpoints::setCurrent(endpoints);
    mSession = std::make_unique<parley::PLParleySession>();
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
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    const auto failed = waitFor(QString::fromLatin1(parley::notifications::kSessionConnectionFailed), 0, 15000);
    parley::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(failed.has_value());
    const auto error = failed->userInfo.value(QString::fromLatin1(parley::notifications::kErrorClass))
                           .value<parley::AsyncSocketError>();
    EXPECT_TRUE(error.description.contains(QStringLiteral("sign-in step %1 ").arg(QLatin1String(stalled.step))))
        << error.description.toStdString();
    EXPECT_FALSE(waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 10).has_value());
    EXPECT_FALSE(mSession->isLoggedIn());
    // The stalled session is gone: a late answer moves nothing on.
    EXPECT_EQ(stalled.dispatch ? static_cast<parley::PLSession *>(mSession->mDPLSession())
                               : static_cast<parley::PLSession *>(mSession->mDPSession()),
              nullptr);
}

INSTANTIATE_TEST_SUITE_P(Steps, StalledSignInTest, ::testing::ValuesIn(kStalledSteps),
                         [](const auto &info) { return std::string(info.param.name); });
