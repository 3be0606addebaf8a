// parley-headless once its signed-in line is lost, between real processes:
// the local service as a process of its own, alice and bob as
// parley-headless, the tests' threaded proxy on alice's tunnel. The driver
// says once that the line was lost and from then on answers for the account
// itself. A logout or quit after the loss, or with the proxy gone, writes
// its own line first, saying whether LOUT left, then the lout line; through
// the tunnel LOUT still leaves after a lost line, and bob sees alice go.
#include "HeadlessPairFixture.h"

using namespace facade::test;

// Named, as the suite is built in batches whose anonymous namespaces are one.
namespace lost_line {
namespace {

// How alice's line is lost.
enum class Loss {
    ServiceKilled,   // on a socket: the service ends
    LineClosed,      // on a socket: the service closes it at her group-add
    ProxyGone,       // through the tunnel: the proxy stops
    ExchangeRefused, // through the tunnel: the proxy answers her group-add's exchange 502
};

const QString kNotSignedIn = QStringLiteral("not signed in any more: nothing was sent");

bool saysTheLineWasLost(const QJsonObject &line) { return line.contains(QStringLiteral("lineLost")); }

class LostLineTest : public HeadlessPairTest
{
protected:
    // Signs bob in, and alice (through the proxy for a loss of the tunnel),
    // keeping her log; then loses her line.
    void signInAndLose(Loss loss)
    {
        mAliceKeepsLog = true;
        if (loss == Loss::ProxyGone || loss == Loss::ExchangeRefused)
            signInBothThroughTheProxy(false);
        else if (loss == Loss::LineClosed)
            signInBothStraight({QStringLiteral("--fault"), QStringLiteral("drop:ADDG")});
        else
            signInBothStraight();
        if (HasFatalFailure())
            return;
        switch (loss) {
        case Loss::ServiceKilled:
            mService.kill();
            break;
        case Loss::LineClosed:
            mAlice->command(QStringLiteral("group-add Lost"));
            break;
        case Loss::ProxyGone:
            mProxy.stop();
            break;
        case Loss::ExchangeRefused:
            mProxy.dropNextContaining("ADDG ", ThreadedHttpProxy::Drop::BadGateway);
            mAlice->command(QStringLiteral("group-add Lost"));
            break;
        }
    }

    // The place of alice's first output line that satisfies `match` (-1: none).
    qsizetype aliceLineIndex(const std::function<bool(const QJsonObject &)> &match)
    {
        const QList<QJsonObject> lines = mAlice->lines();
        const auto found = std::find_if(lines.cbegin(), lines.cend(), match);
        return found == lines.cend() ? -1 : found - lines.cbegin();
    }
};

// --- The line at the loss, and the commands after it

struct LossCase {
    const char *what;
    Loss loss;
};

void PrintTo(const LossCase &c, std::ostream *os) { *os << c.what; }

class TheDriverAfterALostLine : public LostLineTest, public ::testing::WithParamInterface<LossCase>
{
};

const LossCase kLosses[] = {
    {"the service killed", Loss::ServiceKilled},
    {"the line closed by the service", Loss::LineClosed},
    {"the proxy gone", Loss::ProxyGone},
    {"the tunnel exchange refused by the proxy", Loss::ExchangeRefused},
};

// At the loss the driver writes one line saying so. The commands typed
// after it that need the account are answered by the driver, each with the
// error that nothing was sent: no command line, and no guard of the
// session's in the log.
TEST_P(TheDriverAfterALostLine, SaysSoOnceAndAnswersForTheAccount)
{
    signInAndLose(GetParam().loss);
    if (HasFatalFailure())
        return;
    const auto lost = mAlice->waitForLine(saysTheLineWasLost, 30000);
    ASSERT_TRUE(lost) << "no line of the driver's own at the loss";
    EXPECT_FALSE(lost->value(QStringLiteral("lineLost")).toString().isEmpty());
    ASSERT_TRUE(mAlice->caughtUp());
    const qsizetype logBefore = mAlice->log().size();
    const qsizetype linesBefore = mAlice->lines().size();

    const QStringList typed{QStringLiteral("status 2"), QStringLiteral("nickname Later"),
                            QStringLiteral("memo bob@parley.test \"after the loss\""), QStringLiteral("group-add Later"),
                            QStringLiteral("chat bob@parley.test"), QStringLiteral("buddy bob@parley.test")};
    mAlice->command(typed.join(QLatin1Char('\n')));
    for (const QString &line : typed) {
        SCOPED_TRACE(line.toStdString());
        const auto answer = mAlice->waitForLine(
            [&](const QJsonObject &l) { return l.value(QStringLiteral("line")).toString() == line; });
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->value(QStringLiteral("error")).toString(), kNotSignedIn);
    }
    ASSERT_TRUE(mAlice->caughtUp());
    const QList<QJsonObject> lines = mAlice->lines();
    EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(), saysTheLineWasLost), 1);
    for (qsizetype i = linesBefore; i < lines.size(); ++i)
        EXPECT_FALSE(lines[i].contains(QStringLiteral("command")))
            << QJsonDocument(lines[i]).toJson(QJsonDocument::Compact).constData();
    const QString log = mAlice->log().mid(logBefore);
    EXPECT_FALSE(log.contains(QLatin1String("break : "))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Loss, TheDriverAfterALostLine, ::testing::ValuesIn(kLosses),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// --- logout and quit after the loss

struct SignOutCase {
    const char *what;
    Loss loss;
    const char *command; // "logout" or "quit"
    // Typed once the loss was told (ParleySessionClosed), else at once.
    bool afterTheLoss;
    const char *lout;
};

void PrintTo(const SignOutCase &c, std::ostream *os) { *os << c.what; }

class SignOutAfterALostLine : public LostLineTest, public ::testing::WithParamInterface<SignOutCase>
{
};

const SignOutCase kSignOuts[] = {
    {"logout after the socket line was lost", Loss::ServiceKilled, "logout", true, "not sent"},
    {"quit after the socket line was lost", Loss::ServiceKilled, "quit", true, "not sent"},
    {"logout with the proxy gone", Loss::ProxyGone, "logout", false, "not sent"},
    {"quit with the proxy gone", Loss::ProxyGone, "quit", false, "not sent"},
    {"logout after the tunnel was lost", Loss::ExchangeRefused, "logout", true, "left"},
    {"quit after the tunnel was lost", Loss::ExchangeRefused, "quit", true, "left"},
};

// The command's line comes before the lout line, once, and says LOUT was
// sent exactly when the lout line does not say it was not. Through the
// tunnel LOUT leaves after a lost line: bob sees alice go within the
// sign-out's bound (the tunnel server would keep her an idle line's five
// minutes).
TEST_P(SignOutAfterALostLine, TheCommandsLineComesFirstAndIsTrue)
{
    const SignOutCase &c = GetParam();
    signInAndLose(c.loss);
    if (HasFatalFailure())
        return;
    if (c.afterTheLoss) {
        ASSERT_TRUE(mAlice->waitFor(nn::kSessionClosed, {}, 30000));
    }
    QElapsedTimer since;
    since.start();
    mAlice->command(QLatin1String(c.command));
    EXPECT_EQ(loutLine(30000), QLatin1String(c.lout));
    const QString command = QLatin1String(c.command);
    const auto isCommand = [&](const QJsonObject &l) { return l.value(QStringLiteral("command")).toString() == command; };
    const qsizetype commandAt = aliceLineIndex(isCommand);
    const qsizetype loutAt = aliceLineIndex([](const QJsonObject &l) { return l.contains(QStringLiteral("lout")); });
    ASSERT_GE(commandAt, 0) << "no line for the command";
    EXPECT_LT(commandAt, loutAt) << "the lout line came before the command's";
    EXPECT_EQ(mAlice->lines()[commandAt].value(QStringLiteral("sent")).toBool(), QLatin1String(c.lout) != QLatin1String("not sent"));
    if (command == QLatin1String("quit")) {
        EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
    } else {
        EXPECT_TRUE(mAlice->caughtUp());
    }
    const QList<QJsonObject> lines = mAlice->lines();
    EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(), isCommand), 1);
    if (QLatin1String(c.lout) == QLatin1String("left")) {
        const qint64 seen = bobSeesAliceLeave(since);
        EXPECT_GE(seen, 0) << "bob did not see alice leave";
        EXPECT_LE(seen, kSignOutSeenWithinMs);
    }
}

INSTANTIATE_TEST_SUITE_P(SignOut, SignOutAfterALostLine, ::testing::ValuesIn(kSignOuts),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

} // namespace
} // namespace lost_line
