// The HTTP tunnel between real processes: the local service (its tunnel
// server serving a ticket's exchanges in parallel, or one at a time), alice
// as parley-headless behind a forward proxy that serves each connection on a
// thread of its own (holding each request before passing it on, answering
// one 502, cutting one request or its reply, refusing large ones with 413),
// and bob as parley-headless signed in straight.
#include "FacadeFixture.h"
#include "HeadlessPeer.h"
#include "NotificationNames.h"
#include "Sessions/PLParleySession.h"
#include "TestSupport.h"
#include "ThreadedHttpProxy.h"
#include "TunnelSignOutChecks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

using namespace facade::test;
using parley::test::ThreadedHttpProxy;
using parley::test::waitUntil;
namespace nn = parley::notifications;

namespace {

class TunnelHeadlessTest : public FacadeTest
{
protected:
    void TearDown() override
    {
        mAlice.reset();
        mBob.reset();
        mProxy.stop();
        if (mService.state() != QProcess::NotRunning) {
            mService.kill();
            mService.waitForFinished(5000);
        }
        FacadeTest::TearDown();
    }

    // The service as a process of its own (its tunnel server serial or
    // not), bob signed in straight, then alice through the proxy (which
    // holds nothing yet): bob has seen alice come. `endpointLines` go into
    // alice's endpoints file ("tunnel.batch = 200000").
    void signInBothThroughTheProxy(bool serial, const QByteArray &endpointLines = {})
    {
        const QString home = parley::test::isolatedHome();
        mEndpoints = QDir(home).filePath(QStringLiteral("tunnel-endpoints.conf"));
        QFile::remove(mEndpoints);
        QStringList arguments{"--endpoints", mEndpoints, "--cert-chain", QDir(home).filePath("chain.pem"), "--key",
                              QDir(home).filePath("server.key")};
        if (serial)
            arguments << QStringLiteral("--tunnel-serial");
        mService.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mService.start(QStringLiteral(LOCALSERVICE_PROGRAM), arguments);
        ASSERT_TRUE(mService.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return mService.canReadLine(); }, 15000));
        const QString listening = QString::fromUtf8(mService.readLine());
        const auto match = QRegularExpression(QStringLiteral("dispatch=(\\d+)")).match(listening);
        ASSERT_TRUE(match.hasMatch()) << listening.toStdString();
        const quint16 dispatch = match.captured(1).toUShort();
        ASSERT_TRUE(mProxy.start());
        if (!endpointLines.isEmpty()) {
            QFile file(mEndpoints);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("\n" + endpointLines + "\n");
        }

        mBob = std::make_unique<HeadlessPeer>(dispatch, kBob, QStringLiteral("bob-pw"));
        ASSERT_TRUE(mBob->waitFor(nn::kLoginCompleted, {}, 30000));
        mAlice = std::make_unique<HeadlessPeer>(
            dispatch, kAlice, QStringLiteral("alice-pw"),
            QStringList{QStringLiteral("--http-proxy"), QStringLiteral("127.0.0.1:%1").arg(mProxy.port())},
            QStringList{QStringLiteral("PARLEY_ENDPOINTS=") + mEndpoints});
        ASSERT_TRUE(mAlice->waitFor(nn::kLoginCompleted, {}, 30000));
        ASSERT_TRUE(mBob->waitFor(nn::kBuddyManagerBuddyLoggedIn, isAlice(), 30000));
    }

    static std::function<bool(const QVariantMap &)> isAlice()
    {
        return [](const QVariantMap &info) { return info.value(QLatin1String(nn::kKeyVelaID)).toString() == kAlice; };
    }

    // Waits for a moment with no exchange of alice's at the proxy (a poll
    // has just been answered, the next is seconds away).
    bool aliceIdleAtTheProxy()
    {
        return waitUntil(
            [&] {
                const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
                return !requests.isEmpty()
                    && std::all_of(requests.cbegin(), requests.cend(),
                                   [](const ThreadedHttpProxy::Request &r) { return r.isAnswered(); })
                    && requests.last().body.isEmpty()
                    && ThreadedHttpProxy::Clock::now() - requests.last().answered < std::chrono::milliseconds(300);
            },
            30000);
    }

    // Alice sends each text as a memo to bob, in one write: the driver reads
    // them (and `then`, a command) at once, as one burst.
    void sendMemos(const QStringList &texts, const QString &then = {})
    {
        QStringList lines;
        for (const QString &text : texts)
            lines << QStringLiteral("memo %1 \"%2\"").arg(kBob, text);
        if (!then.isEmpty())
            lines << then;
        mAlice->command(lines.join(QLatin1Char('\n')));
    }

    // Whether a request whose body holds `text` has come to the proxy.
    bool cameToTheProxy(const QByteArray &text)
    {
        return waitUntil(
            [&] {
                const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
                return std::any_of(requests.cbegin(), requests.cend(),
                                   [&](const ThreadedHttpProxy::Request &r) { return r.body.contains(text); });
            },
            20000);
    }

    // What became of a memo: how often bob got it, how often alice was told
    // it was not (or may not have been) delivered, and whether as one that
    // may have arrived.
    struct MemoFate {
        int atBob = 0;
        int told = 0;
        bool mayHaveArrived = false;
    };
    QMap<QString, MemoFate> fates(const QStringList &texts)
    {
        QMap<QString, MemoFate> fate;
        for (const QString &text : texts)
            fate.insert(text, {});
        for (const QJsonObject &line : mBob->lines()) {
            const QString text = line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString();
            if (line.value(QStringLiteral("name")) == QLatin1String(nn::kMessageReceived) && fate.contains(text))
                ++fate[text].atBob;
        }
        // A memo is told by the beginning of its text (40 characters, then "…").
        QHash<QString, QString> byExcerpt;
        for (const QString &text : texts)
            byExcerpt.insert(text.size() <= 40 ? text : text.left(40) + QChar(0x2026), text);
        for (const QJsonObject &line : mAlice->lines()) {
            const QJsonObject info = line.value(QStringLiteral("userInfo")).toObject();
            const QString text = byExcerpt.value(info.value(QStringLiteral("excerpt")).toString());
            if (line.value(QStringLiteral("name")) == QLatin1String(nn::kSendNoteErrorReceived) && fate.contains(text)) {
                ++fate[text].told;
                fate[text].mayHaveArrived = info.value(QStringLiteral("mayHaveArrived")).toBool();
                EXPECT_TRUE(info.value(QStringLiteral("notSent")).toBool()) << text.toStdString();
                EXPECT_EQ(info.value(QStringLiteral("failIDArray")).toArray(), QJsonArray{kBob});
            }
        }
        return fate;
    }
    // Every memo sent is at bob at most once, and every memo not at bob is
    // told at alice, once.
    QMap<QString, MemoFate> expectEachAtBobOnceOrTold(const QStringList &texts, const char *what)
    {
        const QMap<QString, MemoFate> fate = fates(texts);
        int atBob = 0, told = 0;
        for (const QString &text : texts) {
            const MemoFate &f = fate[text];
            SCOPED_TRACE(text.toStdString());
            EXPECT_LE(f.atBob, 1);
            EXPECT_LE(f.told, 1);
            if (f.atBob == 0) {
                EXPECT_EQ(f.told, 1);
            }
            atBob += f.atBob > 0;
            told += f.told > 0;
        }
        std::fprintf(stderr, "%s: of %lld memos %d at bob, %d told at alice\n", what, qlonglong(texts.size()), atBob,
                     told);
        return fate;
    }
    // Alice's own line on what became of her LOUT (the sign-out's drain ended).
    QString loutLine(int timeoutMs = 20000)
    {
        const auto line = mAlice->waitForLine([](const QJsonObject &l) { return l.contains(QStringLiteral("lout")); },
                                              timeoutMs);
        return line ? line->value(QStringLiteral("lout")).toString() : QString();
    }
    // Bob sees alice leave; how long after `since` (-1: not within 20 s).
    qint64 bobSeesAliceLeave(const QElapsedTimer &since)
    {
        if (!mBob->waitFor(nn::kBuddyManagerBuddyLogout, isAlice(), 20000))
            return -1;
        return since.elapsed();
    }

    QProcess mService;
    QString mEndpoints;
    ThreadedHttpProxy mProxy;
    std::unique_ptr<HeadlessPeer> mBob;
    std::unique_ptr<HeadlessPeer> mAlice;
};

// "prefix-001" ... (each followed by `padding` letters).
QStringList memoTexts(const char *prefix, int count, int padding = 0)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts << QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(i, 3, 10, QLatin1Char('0'))
                     + (padding > 0 ? QLatin1Char(' ') + QString(padding, QLatin1Char('p')) : QString());
    return texts;
}

// The sign-out's bound, with room for a loaded machine's own delays in
// seeing it at bob.
constexpr qint64 kSignOutSeenWithinMs = parley::PLParleySession::kTunnelSignOutWaitMs + 2000;

struct TunnelSignOutCase {
    const char *name;
    bool serial;
    const char *command;
};

void PrintTo(const TunnelSignOutCase &c, std::ostream *os) { *os << c.name; }

class TunnelSignOutTest : public TunnelHeadlessTest, public ::testing::WithParamInterface<TunnelSignOutCase>
{
};

} // namespace

// A sign-out while the poll is held at the tunnel server (its hold is
// 1.5 s): LOUT does not wait for the poll's reply, it leaves at once on a
// POST of its own and reaches the tunnel server while the poll is still
// held there. The parallel tunnel server passes it on as it comes (so that
// it answers the held poll); the serial one once the poll's hold ends,
// within the sign-out's bound. Bob sees alice leave either way, and "quit"
// ends the driver.
TEST_P(TunnelSignOutTest, LOUTGoesBesideTheHeldPollAndBobSeesAliceLeave)
{
    const TunnelSignOutCase &c = GetParam();
    signInBothThroughTheProxy(c.serial);
    if (HasFatalFailure())
        return;
    mProxy.setDelay(kTunnelProxyDelay);
    const qsizetype poll = waitForAFreshHeldPoll(mProxy);
    ASSERT_GE(poll, 0);
    QElapsedTimer signOut;
    signOut.start();
    mAlice->command(QLatin1String(c.command));
    ASSERT_TRUE(mBob->waitFor(nn::kBuddyManagerBuddyLogout, isAlice(), 20000));
    const qint64 seen = signOut.elapsed();

    std::fprintf(stderr, "%s: bob saw alice leave %lld ms after the sign-out\n", c.name, qlonglong(seen));
    expectLOUTBesideTheHeldPoll(mProxy, poll, !c.serial, c.name);
    // Generous: the proxy's delay and the serial server's hold are 2.1 s.
    EXPECT_LT(seen, parley::PLParleySession::kTunnelSignOutWaitMs + 2000);
    if (QLatin1String(c.command) == QLatin1String("quit")) {
        EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
    }
}

INSTANTIATE_TEST_SUITE_P(Tunnel, TunnelSignOutTest,
                         ::testing::Values(TunnelSignOutCase{"logout, parallel tunnel server", false, "logout"},
                                           TunnelSignOutCase{"logout, serial tunnel server", true, "logout"},
                                           TunnelSignOutCase{"quit, parallel tunnel server", false, "quit"},
                                           TunnelSignOutCase{"quit, serial tunnel server", true, "quit"}),
                         [](const auto &info) { return parley::test::caseName(info.param.name); });

// A memo typed 0.3 s after a status change whose POST the proxy then cuts
// (read, never passed on, no reply): the memo waited for that exchange, so
// it never left. The driver accepted it ("sent": true); once the line is
// lost it is told as not sent, once, with its receiver and its text, and it
// never reaches the proxy nor bob.
TEST_F(TunnelHeadlessTest, AMemoTypedAfterAFaultedExchangeIsToldNotSent)
{
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    mProxy.setDelay(kTunnelProxyDelay);
    mProxy.dropNextContaining("ONST ", ThreadedHttpProxy::Drop::Cut);
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mAlice->command(QStringLiteral("status 2"));
    // The user types the memo meanwhile.
    waitUntil([] { return false; }, 300);
    mAlice->command(QStringLiteral("memo %1 \"typed after the status\"").arg(kBob));
    const auto told = mAlice->waitFor(
        nn::kSendNoteErrorReceived, [](const QVariantMap &info) { return info.value(QStringLiteral("notSent")).toBool(); },
        20000);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->value(QStringLiteral("failIDArray")).toStringList(), QStringList{kBob});
    EXPECT_EQ(told->value(QStringLiteral("excerpt")).toString(), QStringLiteral("typed after the status"));
    EXPECT_TRUE(mAlice->waitForLine([](const QJsonObject &line) {
        return line.value(QStringLiteral("command")) == QLatin1String("memo") && line.value(QStringLiteral("sent")).toBool();
    }));
    // The status's POST was the one cut: the memo was not in it.
    const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
    const auto cut = std::find_if(requests.cbegin(), requests.cend(),
                                  [](const ThreadedHttpProxy::Request &r) { return r.dropped; });
    ASSERT_NE(cut, requests.cend());
    EXPECT_FALSE(cut->body.contains("typed after the status"));

    // Told once, and never sent by itself.
    EXPECT_FALSE(mBob->waitFor(nn::kMessageReceived, {}, 3000));
    EXPECT_EQ(mAlice->posted(nn::kSendNoteErrorReceived), 1);
    for (const ThreadedHttpProxy::Request &request : mProxy.requests())
        EXPECT_FALSE(request.body.contains("typed after the status"));
}

namespace {

// A tunnel exchange that carries memos fails while the line is signed in.
struct FailedExchangeCase {
    const char *name;
    ThreadedHttpProxy::Drop how;
    // Whether the proxy passed the memos on (they are at bob even so).
    bool passedOn;
};

void PrintTo(const FailedExchangeCase &c, std::ostream *os) { *os << c.name; }

class FailedExchangeTest : public TunnelHeadlessTest, public ::testing::WithParamInterface<FailedExchangeCase>
{
};

} // namespace

// Thirty memos, the other 29 typed while the first is on its way: they wait
// and go together in the next exchange, which fails: the proxy answers it 502,
// cuts it (never passed on) or passes it on and cuts its reply. The line is
// lost; each of the 29 is told once, as one that may not have arrived (the
// client cannot tell whether the tunnel server passed it on), and none is
// sent again: bob has each at most once. Alice then quits: LOUT still goes
// through the lost tunnel, and bob sees her leave within the bound.
TEST_P(FailedExchangeTest, EveryMemoOfTheFailedExchangeIsToldOnceAndNoneGoesTwice)
{
    const FailedExchangeCase &c = GetParam();
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.dropNextContaining("memo-002", c.how);
    const QStringList texts = memoTexts("memo", 30);
    // The first is on its way (the tunnel server holds it) when the others
    // are typed: they wait, and go together in the next exchange.
    sendMemos(texts.mid(0, 1));
    ASSERT_TRUE(cameToTheProxy("memo-001"));
    sendMemos(texts.mid(1));
    ASSERT_TRUE(mAlice->waitFor(nn::kSessionClosed, {}, 30000));
    if (c.passedOn) {
        // The memos reached the server before the reply was cut: bob has them.
        ASSERT_TRUE(mBob->waitFor(nn::kMessageReceived, [](const QVariantMap &info) {
            return info.value(QStringLiteral("message")) == QLatin1String("memo-030");
        }, 20000));
    }
    const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
    const auto dropped = std::find_if(requests.cbegin(), requests.cend(),
                                      [](const ThreadedHttpProxy::Request &r) { return r.dropped; });
    ASSERT_NE(dropped, requests.cend());
    EXPECT_EQ(dropped->passedOn, c.passedOn);
    EXPECT_TRUE(dropped->body.contains("memo-030"));

    QElapsedTimer quitting;
    quitting.start();
    mAlice->command(QStringLiteral("quit"));
    EXPECT_EQ(loutLine(), QStringLiteral("left"));
    const qint64 seen = bobSeesAliceLeave(quitting);
    std::fprintf(stderr, "%s: bob saw alice leave %lld ms after the quit\n", c.name, qlonglong(seen));
    EXPECT_GE(seen, 0);
    EXPECT_LT(seen, kSignOutSeenWithinMs);
    EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));

    const QMap<QString, MemoFate> fate = expectEachAtBobOnceOrTold(texts, c.name);
    EXPECT_EQ(fate["memo-001"].atBob, 1);
    EXPECT_EQ(fate["memo-001"].told, 0);
    for (const QString &text : texts.mid(1)) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(fate[text].told, 1);
        EXPECT_TRUE(fate[text].mayHaveArrived);
        EXPECT_EQ(fate[text].atBob, c.passedOn ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tunnel, FailedExchangeTest,
    ::testing::Values(FailedExchangeCase{"the proxy answers 502", ThreadedHttpProxy::Drop::BadGateway, false},
                      FailedExchangeCase{"the proxy cuts the request", ThreadedHttpProxy::Drop::Cut, false},
                      FailedExchangeCase{"the proxy cuts the reply", ThreadedHttpProxy::Drop::CutReply, true}),
    [](const auto &info) { return parley::test::caseName(info.param.name); });

// Two chat lines typed in a room whose tunnel exchange then fails (the
// proxy answers 502 to the first; the second waited for it): the room ends
// as a lost room does, and the driver prints one line naming the room and
// how many lines may not have arrived. Bob has neither.
TEST_F(TunnelHeadlessTest, ARoomsFailedExchangeSaysHowManyLinesMayNotHaveArrived)
{
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    mAlice->command(QStringLiteral("chat %1").arg(kBob));
    const auto created = mAlice->waitFor(nn::kChatSessionCreated, {}, 30000);
    ASSERT_TRUE(created);
    const QString key = created->value(QStringLiteral("sessionKey")).toString();
    ASSERT_TRUE(mAlice->waitFor(nn::kChatSessionUserJoin, [](const QVariantMap &info) {
        return info.value(QStringLiteral("velaID")).toString() == kBob;
    }, 30000));
    // The first line's exchange is held at the proxy while the second is
    // typed. (By count: in an encrypted room the text is not in the body.)
    mProxy.setDelay(kTunnelProxyDelay);
    mProxy.dropNthLine(1, ThreadedHttpProxy::Drop::BadGateway);
    mAlice->command(QStringLiteral("say %1 roomlineA\nsay %1 roomlineB").arg(key));
    const auto uncertain = mAlice->waitFor(nn::kChatSessionLinesMayNotHaveArrived, {}, 20000);
    ASSERT_TRUE(uncertain);
    EXPECT_EQ(uncertain->value(QStringLiteral("sessionKey")).toString(), key);
    EXPECT_EQ(uncertain->value(QStringLiteral("count")).toInt(), 2);
    EXPECT_TRUE(mAlice->waitFor(nn::kChatSessionWillClose, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("sessionKey")) == key;
    }, 20000));
    EXPECT_EQ(mAlice->posted(nn::kChatSessionLinesMayNotHaveArrived), 1);
    for (const QJsonObject &line : mBob->lines())
        EXPECT_FALSE(line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString()
                         .contains(QStringLiteral("roomline")));
}

// tunnel.batch at 200,000: the burst's second POST (199 memos of 200
// characters, about 100 KB) is over the local tunnel server's 64-KiB limit,
// which refuses it with 413 before passing anything on. The line is kept and the memos go again in
// requests that fit: all 200 reach bob, once each and in order, none is
// told, and the sign-out after them reaches bob within the bound.
TEST_F(TunnelHeadlessTest, ABurstTheTunnelServerRefusesAsTooLargeGoesAgainInRequestsThatFit)
{
    signInBothThroughTheProxy(false, "tunnel.batch = 200000");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(aliceIdleAtTheProxy());
    const QStringList texts = memoTexts("burst", 200, 190);
    sendMemos(texts);
    ASSERT_TRUE(mBob->waitFor(nn::kMessageReceived, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("message")) == texts.last();
    }, 60000));
    QElapsedTimer quitting;
    quitting.start();
    mAlice->command(QStringLiteral("quit"));
    EXPECT_EQ(loutLine(), QStringLiteral("left"));
    const qint64 seen = bobSeesAliceLeave(quitting);
    EXPECT_GE(seen, 0);
    EXPECT_LT(seen, kSignOutSeenWithinMs);

    const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [](const ThreadedHttpProxy::Request &r) { return r.status == 413; }))
        << "no request was refused: the test no longer shows the refusal";
    EXPECT_EQ(mAlice->posted(nn::kSessionClosed), 0);
    const QMap<QString, MemoFate> fate = expectEachAtBobOnceOrTold(texts, "a burst refused as too large");
    QStringList inOrder;
    for (const QJsonObject &line : mBob->lines())
        if (line.value(QStringLiteral("name")) == QLatin1String(nn::kMessageReceived))
            inOrder << line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString();
    EXPECT_EQ(inOrder, texts);
    for (const QString &text : texts)
        EXPECT_EQ(fate[text].told, 0) << text.toStdString();
}

// One memo too large for the way (a proxy that refuses bodies over 4,000
// bytes with 413): it never left, and is told as not sent, once; the line is
// kept and the memo after it reaches bob. The driver itself refuses a text
// over the messenger's limit (2,000 UTF-16 units) with an error naming it.
TEST_F(TunnelHeadlessTest, AMemoTooLargeForTheTunnelIsToldNotSentAndTheLineIsKept)
{
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    mAlice->command(QStringLiteral("memo %1 \"%2\"").arg(kBob, QString(2001, QLatin1Char('x'))));
    const auto refused = mAlice->waitForLine([](const QJsonObject &line) { return line.contains(QStringLiteral("error")); });
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->value(QStringLiteral("error")).toString().contains(QStringLiteral("2000")))
        << refused->value(QStringLiteral("error")).toString().toStdString();
    EXPECT_FALSE(mAlice->waitForLine([](const QJsonObject &line) {
        return line.value(QStringLiteral("command")) == QLatin1String("memo");
    }, 0));

    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.setBodyLimit(4000);
    // 2,000 Hangul syllables: within the messenger's limit, over 4,000 bytes on the wire.
    const QString large = QStringLiteral("large-") + QString(1990, QChar(0xD55C));
    sendMemos({large, QStringLiteral("after-the-large-one")});
    const auto told = mAlice->waitFor(nn::kSendNoteErrorReceived, {}, 20000);
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->value(QStringLiteral("notSent")).toBool());
    EXPECT_FALSE(told->value(QStringLiteral("mayHaveArrived")).toBool());
    EXPECT_TRUE(told->value(QStringLiteral("excerpt")).toString().startsWith(QStringLiteral("large-")));
    EXPECT_TRUE(mBob->waitFor(nn::kMessageReceived, [](const QVariantMap &info) {
        return info.value(QStringLiteral("message")) == QLatin1String("after-the-large-one");
    }, 20000));
    EXPECT_EQ(mAlice->posted(nn::kSessionClosed), 0);
    EXPECT_EQ(mAlice->posted(nn::kSendNoteErrorReceived), 1);
    for (const QJsonObject &line : mBob->lines())
        EXPECT_FALSE(line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString()
                         .startsWith(QStringLiteral("large-")));
}

namespace {

// A sign-out while memos are on their way through the tunnel.
struct DrainCase {
    const char *name;
    std::chrono::milliseconds delay; // the proxy holds each request so long
    const char *command;             // "logout" or "quit"
    int memos;
    // The first memo's exchange fails (-1: none fails).
    int dropHow;
    QByteArray endpointLines;
    // What the driver says of LOUT, and whether bob sees alice leave.
    const char *lout;
    bool bobSeesTheSignOut;
    int padding = 0; // letters after each memo's number
};

void PrintTo(const DrainCase &c, std::ostream *os) { *os << c.name; }

class TunnelDrainTest : public TunnelHeadlessTest, public ::testing::WithParamInterface<DrainCase>
{
};

} // namespace

// Memos typed, then at once a sign-out: the drain lasts while an exchange
// that carries memos or LOUT is under way, within one bound. An exchange
// that fails on the way (502, cut) costs only its memos, told as ones that
// may not have arrived, and LOUT still goes after it; a slow proxy (2 s a
// request) and a request refused as too large (413) lose nothing. Every memo
// is at bob at most once and every memo not at bob is told at alice once,
// before the driver's own line on LOUT; bob sees the sign-out within the
// bound. A proxy that holds each request 8 s outlasts the bound: the memo
// under way is told as one that may not have arrived, those waiting as not
// sent, and the driver says LOUT was not sent.
TEST_P(TunnelDrainTest, EveryMemoOfTheDrainIsAtBobOrToldAndBobSeesTheSignOut)
{
    const DrainCase &c = GetParam();
    signInBothThroughTheProxy(false, c.endpointLines);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.setDelay(c.delay);
    const QStringList texts = memoTexts("drain", c.memos, c.padding);
    if (c.dropHow >= 0)
        mProxy.dropNextContaining("drain-001", ThreadedHttpProxy::Drop(c.dropHow));
    // The first memo is on its way (the proxy holds it) when the rest and
    // the sign-out are typed: they wait for its exchange.
    sendMemos(texts.mid(0, 1));
    ASSERT_TRUE(cameToTheProxy(texts.first().left(9).toUtf8()));
    QElapsedTimer signOut;
    signOut.start();
    sendMemos(texts.mid(1), QLatin1String(c.command));
    EXPECT_EQ(loutLine(30000), QLatin1String(c.lout));
    const qint64 drained = signOut.elapsed();
    std::fprintf(stderr, "%s: the drain ended %lld ms after the sign-out\n", c.name, qlonglong(drained));
    EXPECT_LT(drained, kSignOutSeenWithinMs);
    if (c.bobSeesTheSignOut) {
        const qint64 seen = bobSeesAliceLeave(signOut);
        std::fprintf(stderr, "%s: bob saw alice leave %lld ms after the sign-out\n", c.name, qlonglong(seen));
        EXPECT_GE(seen, 0);
        EXPECT_LT(seen, kSignOutSeenWithinMs);
    }
    if (QLatin1String(c.command) == QLatin1String("quit")) {
        EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
    }
    if (!c.endpointLines.isEmpty()) {
        const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
        EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                                [](const ThreadedHttpProxy::Request &r) { return r.status == 413; }))
            << "no request was refused: the case no longer shows the refusal";
    }
    // Whatever the proxy still passes on has reached bob.
    EXPECT_TRUE(waitUntil([&] {
        const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
        return std::all_of(requests.cbegin(), requests.cend(), [](const ThreadedHttpProxy::Request &r) {
            return r.isAnswered();
        });
    }, 30000));
    EXPECT_TRUE(mBob->caughtUp());
    const QMap<QString, MemoFate> fate = expectEachAtBobOnceOrTold(texts, c.name);
    if (c.dropHow >= 0) {
        EXPECT_EQ(fate[texts.first()].told, 1);
        EXPECT_TRUE(fate[texts.first()].mayHaveArrived);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tunnel, TunnelDrainTest,
    ::testing::Values(
        DrainCase{"logout, the memo before it answered 502", kTunnelProxyDelay, "logout", 2,
                  int(ThreadedHttpProxy::Drop::BadGateway), {}, "left", true},
        DrainCase{"quit, the memo before it cut", kTunnelProxyDelay, "quit", 2, int(ThreadedHttpProxy::Drop::Cut), {},
                  "left", true},
        DrainCase{"quit, 50 memos through a proxy that holds each request 2 s", std::chrono::milliseconds(2000),
                  "quit", 50, -1, {}, "left", true},
        DrainCase{"quit, 200 memos refused as too large", std::chrono::milliseconds(0), "quit", 200, -1,
                  "tunnel.batch = 200000", "left", true, 190},
        DrainCase{"logout, a proxy that holds each request 8 s", std::chrono::milliseconds(8000), "logout", 2, -1, {},
                  "not sent", false}),
    [](const auto &info) { return parley::test::caseName(info.param.name); });
