// Idle detection: the detector's state machine as scenarios, the chain of
// sources, and the desktop's sources against stand-ins on the private bus.
#include "Shell/Idle/DBusIdleSource.h"
#include "Shell/Idle/IdleDetector.h"
#include "Shell/Idle/IdleSourceChain.h"
#include "Shell/Idle/LogindIdleSource.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

// One step of a scenario: the input-idle seconds read, what the server did
// just before (nothing, declared idle, reported Online), and what follows.
struct IdleStep {
    // Label passed to SCOPED_TRACE, so a failing expectation names the step it came from.
    const char *what;
    // Seconds since the last input, as read at this check; a smaller value than the step before
    // means input came in between.
    double t;
    // Applied to the detector before the check, so the check sees the state the server's report
    // just set.
    enum Server { None, DeclaresIdle, ReportsOnline } server;
    // The action checkIdle is expected to return for this step.
    IdleDetector::Action action;
    // The detector's idleType expected after the check; the scenarios use 0 while active and 1, 2
    // or 3 while idle or after the server's Online.
    int idleType;
    // Seconds expected before the next check: 5 while active, 1 while idle in these scenarios.
    double nextDelay;
};

// Runs the steps in order on one detector, so state carries from step to step and across calls on
// the same detector; awayInterval is passed to every check.
void runScenario(IdleDetector &detector, const std::vector<IdleStep> &steps, double awayInterval)
{
    for (const IdleStep &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.server == IdleStep::DeclaresIdle)
            detector.goIdleFromServer(s.t);
        else if (s.server == IdleStep::ReportsOnline)
            detector.setNotiOnline(true);
        // The first argument is true in every step; passing false ends the chain, as the
        // signed-out test shows.
        const IdleDetector::Step step = detector.checkIdle(true, s.t, awayInterval);
        EXPECT_EQ(step.action, s.action);
        EXPECT_EQ(detector.idleType(), s.idleType);
        // No scenario step ends the chain.
        EXPECT_TRUE(step.continues);
        EXPECT_EQ(step.nextDelay, s.nextDelay);
    }
}

} // namespace

// Trace with a 600 s interval: 600 s is not past it, so no change; 603 s gives GoIdle and type 1
// with a 1 s delay; 0.4 s on a later check is new input, so StopIdle returns type 0 and the 5 s
// delay.
TEST(IdleDetector, AwayAfterTheIntervalAndBackAtTheNextInput)
{
    IdleDetector detector;
    // Check away on, signed in, status 1; the chain must be started before checkIdle is exercised.
    ASSERT_TRUE(detector.startChain(true, true, 1));
    using A = IdleDetector::Action;
    // Ten minutes: Away once more than 600 s passed, checked every 5 s; every second while idle.
    runScenario(detector,
                {{"active", 12, IdleStep::None, A::None, 0, 5},
                 {"at the interval", 600, IdleStep::None, A::None, 0, 5},
                 {"past it", 603, IdleStep::None, A::GoIdle, 1, 1},
                 {"still away", 604, IdleStep::None, A::None, 1, 1},
                 {"input", 0.4, IdleStep::None, A::StopIdle, 0, 5}},
                600);
}

// Three separate detectors, so no state leaks between the cases.
TEST(IdleDetector, TheServersIdleAndOnlineReports)
{
    using A = IdleDetector::Action;
    {
        SCOPED_TRACE("the server declares idle while the user types");
        IdleDetector detector;
        ASSERT_TRUE(detector.startChain(true, true, 1));
        // After 30 s of no input the server declares idle at 2 s: the check reports no action but
        // idleType becomes 2 with the 1 s delay.
        runScenario(detector,
                    {{"active", 30, IdleStep::None, A::None, 0, 5},
                     {"declared, then typing", 2, IdleStep::DeclaresIdle, A::None, 2, 1}},
                    600);
        // The check after the report sees input since.
        runScenario(detector, {{"typing on", 0.5, IdleStep::None, A::StopIdle, 0, 5}}, 600);
    }
    {
        SCOPED_TRACE("the user stays away, then the server reports Online");
        IdleDetector detector;
        ASSERT_TRUE(detector.startChain(true, true, 1));
        // Trace: idle from 700 s; Online at 701 s gives StopIdle and type 3; 1300 s is under 701 +
        // 600 = 1301, so nothing; at 1302 s GoIdle returns with type 2; input at 1 s brings type
        // 0.
        runScenario(detector,
                    {{"away", 700, IdleStep::None, A::GoIdle, 1, 1},
                     {"Online by the server", 701, IdleStep::ReportsOnline, A::StopIdle, 3, 5},
                     {"not yet a full interval more", 1300, IdleStep::None, A::None, 3, 5},
                     {"a full interval more", 1302, IdleStep::None, A::GoIdle, 2, 1},
                     {"input", 1, IdleStep::None, A::StopIdle, 0, 5}},
                    600);
    }
    {
        SCOPED_TRACE("back at the keyboard after the server's Online");
        IdleDetector detector;
        ASSERT_TRUE(detector.startChain(true, true, 1));
        // Input after the server's Online only resets idleType from 3 to 0, with no StopIdle,
        // since the server already reported Online.
        runScenario(detector,
                    {{"away", 700, IdleStep::None, A::GoIdle, 1, 1},
                     {"Online by the server", 701, IdleStep::ReportsOnline, A::StopIdle, 3, 5},
                     {"input: no status change", 3, IdleStep::None, A::None, 0, 5}},
                    600);
    }
}

// startChain refuses when check away is off, when signed out or with status 2, and while a chain
// runs; a chain ended by a signed-out check can be started again.
TEST(IdleDetector, AChainStartsOnceAndEndsWhenSignedOut)
{
    IdleDetector detector;
    EXPECT_FALSE(detector.startChain(false, true, 1)); // check away off
    EXPECT_FALSE(detector.startChain(true, false, 1)); // signed out
    EXPECT_FALSE(detector.startChain(true, true, 2));  // Busy
    EXPECT_TRUE(detector.startChain(true, true, 1));
    EXPECT_FALSE(detector.startChain(true, true, 1)); // one chain at a time
    // Signed out: the check reports no action, does not continue, and checking() turns false.
    const IdleDetector::Step step = detector.checkIdle(false, 900, 600);
    EXPECT_FALSE(step.continues);
    EXPECT_EQ(step.action, IdleDetector::Action::None);
    EXPECT_FALSE(detector.checking());
    EXPECT_TRUE(detector.startChain(true, true, 1));
    // With idleType 7 the chain ends even while signed in and with fresh input.
    detector.setIdleType(7);
    EXPECT_FALSE(detector.checkIdle(true, 0, 600).continues);
}

TEST(IdleSources, LogindIdleHintsAndTheChainOrder)
{
    // A time in microseconds: 90'000'000 below it is 90 s before now.
    const qint64 now = 1'700'000'000'000'000;
    EXPECT_EQ(LogindIdleSource::idleSeconds(true, quint64(now - 90'000'000), now), 90.0);
    EXPECT_EQ(LogindIdleSource::idleSeconds(false, quint64(now - 90'000'000), now), 0.0);
    // An idle-since time after now gives 0 s rather than a negative count.
    EXPECT_EQ(LogindIdleSource::idleSeconds(true, quint64(now + 5), now), 0.0);
    // An idle-since of 0 gives no answer at all, even when the hint is false, so the zero check
    // comes before the hint.
    EXPECT_FALSE(LogindIdleSource::idleSeconds(false, 0, now)); // the desktop never sets it

    // A source that answers at once with a fixed value and counts how often it was asked.
    struct Fixed final : IdleSource {
        explicit Fixed(std::optional<double> v, int &asked) : value(v), asked(asked) {}
        void requestIdleTime(Answer answer) override
        {
            ++asked;
            answer(value);
        }
        std::optional<double> value;
        int &asked;
    };
    int askedFirst = 0;
    int askedSecond = 0;
    int askedThird = 0;
    std::vector<std::unique_ptr<IdleSource>> sources;
    sources.push_back(std::make_unique<Fixed>(std::nullopt, askedFirst));
    sources.push_back(std::make_unique<Fixed>(42.0, askedSecond));
    sources.push_back(std::make_unique<Fixed>(7.0, askedThird));
    // The chain asks its sources in order: the first gives no answer, so the second is asked and
    // its 42 s wins; the third is never reached.
    IdleSourceChain chain(std::move(sources));
    std::optional<double> got;
    // Fixed answers inside the call, so got is set before requestIdleTime returns.
    chain.requestIdleTime([&got](std::optional<double> s) { got = s; });
    EXPECT_EQ(got, 42.0);
    EXPECT_EQ(askedFirst, 1);
    EXPECT_EQ(askedThird, 0);
    // The one that answered is asked first from now on.
    chain.requestIdleTime([&got](std::optional<double> s) { got = s; });
    // The second request goes straight to index 1, so the first source stays at one ask and the
    // second reaches two.
    EXPECT_EQ(askedFirst, 1);
    EXPECT_EQ(askedSecond, 2);
    EXPECT_EQ(chain.currentIndex(), 1);
}

// The desktop's idle sources.

namespace {

// A desktop service on the private bus that answers one method with a fixed
// reply (an invalid one answers with an error) and records what it was asked.
class FakeIdleService final : public QDBusVirtualObject
{
public:
    // An invalid reply makes every matching call fail with QDBusError::Failed.
    FakeIdleService(QString interface, QString method, QVariant reply)
        : mInterface(std::move(interface)), mMethod(std::move(method)), mReply(std::move(reply))
    {
    }
    QString introspect(const QString &) const override { return {}; }
    // Records every call, matching or not, then answers it; returning true marks the message
    // handled so the bus sends nothing else.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        asked << message.interface() + QLatin1Char('.') + message.member();
        if (message.interface() != mInterface || message.member() != mMethod)
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        else if (!mReply.isValid())
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("cannot tell")));
        else
            connection.send(message.createReply(mReply));
        return true;
    }
    QStringList asked;

private:
    QString mInterface;
    QString mMethod;
    QVariant mReply;
};

} // namespace

// Screen saver replies count seconds as a 32-bit unsigned number and GNOME's count milliseconds as
// a 64-bit one; a reply of another type, an error or an absent service all give no answer.
TEST(IdleSources, TheDesktopServicesAnswerInSecondsAndAnythingElseIsNoAnswer)
{
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    enum class Kind { ScreenSaver, Gnome };
    struct Case {
        const char *what;
        Kind kind;
        bool serviceRuns;
        QVariant reply;
        std::optional<double> seconds;
    } const cases[] = {
        {"the screen saver counts seconds", Kind::ScreenSaver, true, QVariant::fromValue(uint(90)), 90.0},
        {"the screen saver just saw input", Kind::ScreenSaver, true, QVariant::fromValue(uint(0)), 0.0},
        {"the screen saver fails", Kind::ScreenSaver, true, QVariant(), std::nullopt},
        {"the screen saver answers a text", Kind::ScreenSaver, true, QVariant(QStringLiteral("90")), std::nullopt},
        {"no screen saver", Kind::ScreenSaver, false, {}, std::nullopt},
        {"GNOME counts milliseconds", Kind::Gnome, true, QVariant::fromValue(qulonglong(1500)), 1.5},
        {"GNOME answers seconds as a 32-bit number", Kind::Gnome, true, QVariant::fromValue(uint(1500)), std::nullopt},
        {"GNOME fails", Kind::Gnome, true, QVariant(), std::nullopt},
        {"no GNOME", Kind::Gnome, false, {}, std::nullopt},
    };
    // Separate connections for service and client, so each call really crosses the private bus.
    QDBusConnection serviceBus = privateConnection(QStringLiteral("idle-service"));
    QDBusConnection clientBus = privateConnection(QStringLiteral("idle-client"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool screenSaver = c.kind == Kind::ScreenSaver;
        const DBusIdleSource::Method &idleMethod =
            screenSaver ? DBusIdleSource::kScreenSaver : DBusIdleSource::kGnomeIdleMonitor;
        const QString service = QLatin1String(idleMethod.service);
        const QString path = QLatin1String(idleMethod.path);
        const QString interface = QLatin1String(idleMethod.interface);
        // The method name is written here rather than taken from idleMethod, so a wrong name in
        // the description makes the fake answer UnknownMethod and the case fail.
        const QString method = screenSaver ? QStringLiteral("GetSessionIdleTime") : QStringLiteral("GetIdletime");
        // Made anew for each case, with the case's reply and an empty record.
        FakeIdleService fake(interface, method, c.reply);
        if (c.serviceRuns) {
            ASSERT_TRUE(serviceBus.registerVirtualObject(path, &fake));
            ASSERT_TRUE(serviceBus.registerService(service));
        }
        std::unique_ptr<IdleSource> source = std::make_unique<DBusIdleSource>(clientBus, idleMethod);
        bool answered = false;
        std::optional<double> seconds;
        source->requestIdleTime([&answered, &seconds](std::optional<double> s) {
            answered = true;
            seconds = s;
        });
        // The reply arrives over the bus asynchronously, so the test waits for the callback.
        EXPECT_TRUE(parley::test::waitUntil([&answered] { return answered; }));
        EXPECT_EQ(seconds, c.seconds);
        if (c.serviceRuns) {
            // Exactly one call was made, to the expected interface and method.
            EXPECT_EQ(fake.asked, QStringList{interface + QLatin1Char('.') + method});
            // Unregistered at the end of each case so the next case, including the ones with no
            // service, starts from a bus without it.
            serviceBus.unregisterService(service);
            serviceBus.unregisterObject(path);
        }
    }
    // Without a bus the answer comes at once.
    DBusIdleSource lonely(QDBusConnection(QStringLiteral("idle-no-bus")), DBusIdleSource::kScreenSaver);
    bool answered = false;
    lonely.requestIdleTime([&answered](std::optional<double> s) { answered = !s.has_value(); });
    EXPECT_TRUE(answered);
}

// logind's idle hint tells of the desktop's input only in a graphical
// session. A text session's hint follows its terminal: a desktop started
// from it with startx, or reached over ssh, is "idle" since the terminal
// was last typed in (the session's start), however busy the user is.
TEST(IdleSources, LogindAnswersOnlyForAGraphicalSession)
{
    // Each case answers logind's GetAll with IdleHint, IdleSinceHint and, unless null, Type.
    if (!privateCenter())
        GTEST_SKIP() << "no private bus";
    const qint64 now = 1'700'000'000'000'000;
    // 480'000'000 microseconds is 480 s, the 480.0 expected from a graphical session whose hint is
    // set.
    const quint64 eightMinutesAgo = quint64(now - 480'000'000);
    struct Case {
        const char *type; // null: the property is missing
        bool idleHint;
        quint64 idleSince;
        std::optional<double> seconds;
    } const cases[] = {
        {"x11", true, eightMinutesAgo, 480.0},
        {"wayland", true, eightMinutesAgo, 480.0},
        {"x11", false, eightMinutesAgo, 0.0},
        {"x11", true, 0, std::nullopt},
        {"tty", true, eightMinutesAgo, std::nullopt},
        {"tty", false, eightMinutesAgo, std::nullopt},
        {"unspecified", true, eightMinutesAgo, std::nullopt},
        {nullptr, true, eightMinutesAgo, std::nullopt},
    };
    QDBusConnection serviceBus = privateConnection(QStringLiteral("logind-service"));
    QDBusConnection clientBus = privateConnection(QStringLiteral("logind-client"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "no type") + (c.idleHint ? ", idle" : ", not idle"));
        // The source reads the whole property set through org.freedesktop.DBus.Properties.GetAll,
        // which the fake serves as one method.
        QVariantMap properties{{QStringLiteral("IdleHint"), c.idleHint},
                               {QStringLiteral("IdleSinceHint"), QVariant::fromValue(qulonglong(c.idleSince))}};
        if (c.type)
            properties.insert(QStringLiteral("Type"), QString::fromLatin1(c.type));
        FakeIdleService fake(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), properties);
        ASSERT_TRUE(serviceBus.registerVirtualObject(QLatin1String(LogindIdleSource::kPath), &fake));
        ASSERT_TRUE(serviceBus.registerService(QLatin1String(LogindIdleSource::kService)));
        // The clock always returns now, so the expected seconds are exact.
        LogindIdleSource source(clientBus, [now] { return now; });
        bool answered = false;
        std::optional<double> seconds;
        source.requestIdleTime([&answered, &seconds](std::optional<double> s) {
            answered = true;
            seconds = s;
        });
        EXPECT_TRUE(parley::test::waitUntil([&answered] { return answered; }));
        EXPECT_EQ(seconds, c.seconds);
        // Service and object are removed so each case registers its own fake.
        serviceBus.unregisterService(QLatin1String(LogindIdleSource::kService));
        serviceBus.unregisterObject(QLatin1String(LogindIdleSource::kPath));
    }
}
