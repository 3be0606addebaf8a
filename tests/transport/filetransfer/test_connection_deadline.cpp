// A download whose sender never connects ends: one deadline after the relay
// request covers every way no connection comes (no answer to the request, a
// relay connection that fails, a relay that is up but the sender never
// joins). Until the deadline the download waits; at it, it fails, its
// reserved file goes, its place among those connecting is freed, and the
// sender is told as for a refusal. A sender that joins the relay late, but
// within the deadline, still gets the file through.
#include "FakeServer.h"
#include "FileRelayServer.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "TransferClient.h"
#include "Utils/PLEndpoints.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

namespace {

const QString kCarol = QStringLiteral("carol@parley.test");
constexpr double kDeadlineSeconds = 30;

// Plays alice's account session and chat rooms: her connection offers go
// nowhere, her relay requests are answered as the case says.
class SilentSenderLink : public PLTransferSessionLink, public PLTransferChatLink
{
public:
    explicit SilentSenderLink(TransferClient &client) : mClient(client) {}
    bool requestTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool acceptTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool rejectTransferFile(const QVariantMap &file, const QString &, const QString &) override
    {
        refused << file.value(QStringLiteral("fileCookie")).toString();
        return true;
    }
    bool cancelUploadFile(const QVariantMap &, const QString &, const QString &) override { return true; }
    bool requestP2PConnectToUser(const QString &userID, const QString &, const QString &fileCookie) override
    {
        connectRequests << fileCookie;
        mClient.p2p->connectOfferSent(mClient.cookies.p2pCookie(), fileCookie, mClient.userID, userID);
        return true;
    }
    void requestFRInfo(const QString &userID, const QString &fileCookie) override
    {
        relayRequests << fileCookie;
        if (answerRelay)
            answerRelay(userID, fileCookie);
    }
    void requestFRConnectForFRCookie(const QString &frCookie) override { handOvers << frCookie; }

    // The REFR answer: the relay's port and cookie.
    void connectToRelay(const QString &userID, const QString &fileCookie, int port, const QString &frCookie)
    {
        mClient.p2p->createConnectSession({{QStringLiteral("p2pCookie"), mClient.cookies.p2pCookie()},
                                           {QStringLiteral("myID"), mClient.userID},
                                           {QStringLiteral("buddyID"), userID},
                                           {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                           {QStringLiteral("portNo"), port},
                                           {QStringLiteral("isSender"), false},
                                           {QStringLiteral("frCookie"), frCookie},
                                           {QStringLiteral("fileCookie"), fileCookie}});
    }

    std::function<void(const QString &, const QString &)> answerRelay;
    QStringList connectRequests;
    QStringList relayRequests;
    QStringList handOvers;
    QStringList refused;

private:
    TransferClient &mClient;
};

QVariantMap deadlineOfferOf(const QString &from, const QString &cookie)
{
    return {{QStringLiteral("sessionKey"), QStringLiteral("room-") + from},
            {QStringLiteral("userID"), from},
            {QStringLiteral("dpKey"), QStringLiteral("dp")},
            {QStringLiteral("fileInfos"),
             QVariantList{QVariantMap{{QStringLiteral("cookie"), cookie},
                                      {QStringLiteral("fileName"), cookie.section(QLatin1Char(':'), -1) + ".bin"},
                                      {QStringLiteral("fileSize"), 10}}}}};
}

class ConnectionDeadlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PLEndpoints endpoints = saved;
        endpoints.p2pRelayTimeout = kDeadlineSeconds;
        PLEndpoints::setCurrent(endpoints);
        alice.files->setSession(&link);
        alice.files->setChatLink(&link);
        alice.p2p->setSessionLink(&link);
        alice.files->setRelayDelayTicks(2);
        alice.files->setClock([this] { return clockMs; });
    }
    void TearDown() override { PLEndpoints::setCurrent(saved); }

    // Ticks until the download has asked for the relay.
    void tickToRelay(const QString &cookie)
    {
        for (int tick = 0; tick < 3 && !link.relayRequests.contains(cookie); ++tick)
            alice.files->timeTick();
    }
    QStringList downloads() const { return folderEntries(alice.files->downloadPath()); }

    const PLEndpoints saved = PLEndpoints::current();
    TransferClient alice{QStringLiteral("alice@parley.test")};
    SilentSenderLink link{alice};
    TransferEvents events;
    qint64 clockMs = 1000;
};

enum class RelayAnswer { None, ConnectionRefused, SenderNeverJoins };

struct DeadlineCase
{
    const char *label;
    RelayAnswer answer;
};

class DeadlineCaseTest : public ConnectionDeadlineTest, public ::testing::WithParamInterface<DeadlineCase>
{
};

TEST_P(DeadlineCaseTest, TheDownloadFailsAtTheDeadlineAfterTheRelayRequest)
{
    // A relay that takes connections and never passes anything on: up, but
    // the sender never joins it.
    FakeServer relay;
    const RelayAnswer answer = GetParam().answer;
    if (answer != RelayAnswer::None) {
        const int port = answer == RelayAnswer::ConnectionRefused ? refusedLoopbackPort() : relay.port();
        link.answerRelay = [this, port](const QString &userID, const QString &fileCookie) {
            link.connectToRelay(userID, fileCookie, port, QStringLiteral("fr-1"));
        };
    }
    const QString cookie = QStringLiteral("carol:1:quiet");
    alice.files->downloadRequestReceived(deadlineOfferOf(kCarol, cookie));
    ASSERT_TRUE(alice.files->acceptDownloadFor(cookie));
    EXPECT_TRUE(downloads().contains(QStringLiteral("quiet.bin"))) << "the name is reserved";
    tickToRelay(cookie);
    ASSERT_EQ(link.relayRequests, QStringList{cookie});
    if (answer == RelayAnswer::SenderNeverJoins) {
        ASSERT_TRUE(waitUntil([&] { return relay.openCount() == 1 && link.handOvers.size() == 1; }));
    } else if (answer == RelayAnswer::ConnectionRefused) {
        ASSERT_TRUE(waitUntil([&] { return alice.p2p->liveSessionCount() == 0; }));
    }

    // Just before the deadline it still waits.
    clockMs += qint64(kDeadlineSeconds * 1000) - 1;
    alice.files->timeTick();
    EXPECT_EQ(alice.files->connectingList(), QStringList{cookie});
    EXPECT_FALSE(events.has(nn::kFileDownloadFailed, cookie));

    clockMs += 1;
    alice.files->timeTick();
    EXPECT_TRUE(events.has(nn::kFileDownloadFailed, cookie));
    EXPECT_TRUE(alice.files->connectingList().isEmpty());
    EXPECT_TRUE(downloads().isEmpty()) << downloads().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(link.refused, QStringList{cookie}) << "the sender is told";
    EXPECT_TRUE(waitUntil([&] { return relay.openCount() == 0 && alice.p2p->liveSessionCount() == 0; }))
        << "the relay connection is closed";
    // Nothing more comes of it.
    for (int tick = 0; tick < 3; ++tick)
        alice.files->timeTick();
    EXPECT_EQ(events.count(nn::kFileDownloadFailed, cookie), 1);
    EXPECT_EQ(link.relayRequests.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeadlineCaseTest,
                         ::testing::Values(DeadlineCase{"NoAnswerToTheRelayRequest", RelayAnswer::None},
                                           DeadlineCase{"TheRelayConnectionFails", RelayAnswer::ConnectionRefused},
                                           DeadlineCase{"TheSenderNeverJoinsTheRelay", RelayAnswer::SenderNeverJoins}),
                         [](const auto &info) { return std::string(info.param.label); });

// Five downloads whose sender never connects hold every place; the sixth
// starts once they have failed.
TEST_F(ConnectionDeadlineTest, FiveThatNeverConnectHoldTheSixthOnlyUntilTheirDeadline)
{
    QStringList cookies;
    for (int i = 1; i <= 6; ++i) {
        cookies << QStringLiteral("carol:%1:f%1").arg(i);
        alice.files->downloadRequestReceived(deadlineOfferOf(kCarol, cookies.last()));
        ASSERT_TRUE(alice.files->acceptDownloadFor(cookies.last()));
    }
    EXPECT_EQ(alice.files->connectingList(), cookies.mid(0, 5));
    EXPECT_EQ(alice.files->waitingList(), QStringList{cookies.last()});
    for (int tick = 0; tick < 3; ++tick)
        alice.files->timeTick();
    ASSERT_EQ(link.relayRequests, cookies.mid(0, 5));
    clockMs += qint64(kDeadlineSeconds * 1000);
    alice.files->timeTick();
    for (const QString &cookie : cookies.mid(0, 5))
        EXPECT_TRUE(events.has(nn::kFileDownloadFailed, cookie)) << cookie.toStdString();
    EXPECT_EQ(alice.files->connectingList(), QStringList{cookies.last()});
    EXPECT_EQ(link.connectRequests.last(), cookies.last());
    // Only the sixth's name is reserved now (beside its temporary file).
    const QStringList left = downloads();
    EXPECT_TRUE(left.contains(QStringLiteral("f6.bin")));
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(left.contains(QStringLiteral("f%1.bin").arg(i))) << i;
}

// Bob hands the download over to the relay only after the transfer
// connection's own time-out: the downloading side's relay connection waits
// for him as long as the download waits for the relay, and the file arrives.
class LateJoinLink : public TransferLink
{
public:
    using TransferLink::TransferLink;
    void requestFRConnectForFRCookie(const QString &frCookie) override
    {
        ++handOvers;
        QTimer::singleShot(kJoinAfterMs, &mContext, [this, frCookie] { TransferLink::requestFRConnectForFRCookie(frCookie); });
    }
    static constexpr int kJoinAfterMs = 1500;
    int handOvers = 0;

private:
    QObject mContext;
};

TEST(LateRelayJoinTest, ASenderJoiningTheRelayWithinTheDeadlineGetsThrough)
{
    const PLEndpoints saved = PLEndpoints::current();
    PLEndpoints endpoints = saved;
    endpoints.p2pTimeout = 0.5;
    endpoints.p2pRelayTimeout = kDeadlineSeconds;
    PLEndpoints::setCurrent(endpoints);
    {
        localservice::FileRelayServer relay;
        QString error;
        ASSERT_TRUE(relay.listen(0, &error)) << error.toStdString();
        TransferClient alice(QStringLiteral("alice@parley.test"));
        TransferClient bob(QStringLiteral("bob@parley.test"));
        alice.linkTo(bob, &relay);
        bob.linkTo(alice, &relay);
        // Alice's hand-overs reach bob late.
        auto late = std::make_unique<LateJoinLink>(alice, bob, &relay);
        alice.files->setSession(late.get());
        alice.files->setChatLink(late.get());
        alice.p2p->setSessionLink(late.get());
        alice.link = std::move(late);
        alice.advertiseRefusedPort();
        bob.advertiseRefusedPort();
        alice.files->setTickInterval(20);
        alice.files->setRelayDelayTicks(2);
        TransferEvents events;
        const QString source = makeFile(bob.folder.path(), QStringLiteral("late.bin"), 3 * 8191 + 11);
        ASSERT_TRUE(bob.files->uploadFiles({source}, alice.userID, QStringLiteral("room-1")));
        const QString cookie = bob.files->fileCookies().first();
        ASSERT_TRUE(waitUntil([&] { return !alice.files->fileInfoForCookie(cookie).isEmpty(); }));
        ASSERT_TRUE(alice.files->acceptDownloadFor(cookie));
        ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookie); }, 20000));
        EXPECT_EQ(sha256OfFile(QDir(alice.files->downloadPath()).filePath(QStringLiteral("late.bin"))),
                  sha256OfFile(source));
        EXPECT_FALSE(events.has(nn::kFileDownloadFailed, cookie));
        EXPECT_EQ(relay.joinedPairs(), 1);
    }
    PLEndpoints::setCurrent(saved);
}

} // namespace
