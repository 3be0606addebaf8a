// What one buddy's offers may hold: at most a bounded number of them are
// shown waiting for the user's answer, further ones wait unseen for their
// turn, and past a bound on all that wait they are refused to the buddy,
// with one log line, until the user answers some. The relay clock runs only
// while a download waits for its connection, and looks at nothing else.
#include "../LogCapture.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "TransferClient.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

namespace {

constexpr int kCap = PLFileTransferManager::kMaxPendingOffersPerBuddy;

// Plays the account session and the chat rooms: records what the manager
// sends the buddies.
class RecordingLink : public PLTransferSessionLink, public PLTransferChatLink
{
public:
    bool requestTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool acceptTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool rejectTransferFile(const QVariantMap &file, const QString &sessionKey, const QString &userID) override
    {
        refused << QStringLiteral("%1 %2 %3").arg(userID, sessionKey, file.value(QStringLiteral("fileCookie")).toString());
        return true;
    }
    bool cancelUploadFile(const QVariantMap &, const QString &, const QString &) override { return true; }
    bool requestP2PConnectToUser(const QString &, const QString &, const QString &) override { return true; }
    void requestFRInfo(const QString &, const QString &fileCookie) override { relayRequests << fileCookie; }
    void requestFRConnectForFRCookie(const QString &) override {}

    QStringList refused;
    QStringList relayRequests;
};

// An offer of `count` files from `buddy`, cookies "<buddy>:<first + i>".
QVariantMap offer(const QString &buddy, int first, int count)
{
    QVariantList files;
    for (int i = first; i < first + count; ++i)
        files.append(QVariantMap{{QStringLiteral("cookie"), QStringLiteral("%1:%2").arg(buddy).arg(i)},
                                 {QStringLiteral("fileName"), QStringLiteral("f%1.txt").arg(i)},
                                 {QStringLiteral("fileSize"), 10}});
    return {{QStringLiteral("sessionKey"), QStringLiteral("room-") + buddy},
            {QStringLiteral("userID"), buddy},
            {QStringLiteral("dpKey"), QStringLiteral("dp")},
            {QStringLiteral("fileInfos"), files}};
}

class OfferBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bob.files->setSession(&link);
        bob.files->setChatLink(&link);
    }
    int offered() const { return int(bob.files->fileCookies().size()); }

    TransferClient bob{QStringLiteral("bob@parley.test")};
    RecordingLink link;
    TransferEvents events;
};

} // namespace

// The cookies shown to the user, in order.
QStringList shownCookies(const TransferEvents &events)
{
    QStringList cookies;
    for (qsizetype i = 0; i < events.events.size(); ++i) {
        if (events.events[i].first != QLatin1String(nn::kFileDownloadRequestReceived))
            continue;
        for (const QVariant &cookie : events.userInfos[i].value(QStringLiteral("fileCookies")).toList())
            cookies.append(cookie.toString());
    }
    return cookies;
}

QStringList cookiesOf(const QString &buddy, int first, int count)
{
    QStringList cookies;
    for (int i = first; i < first + count; ++i)
        cookies.append(QStringLiteral("%1:%2").arg(buddy).arg(i));
    return cookies;
}

// A folder of files offered at once, past the offers a buddy may have shown
// unanswered: the further ones wait, unseen, and are shown in their order as
// the user answers the earlier ones; none is refused. What one buddy's
// offers may hold unanswered in all stays bounded: past it they are refused.
TEST_F(OfferBoundsTest, OffersPastThoseShownWaitTheirTurnAndThoseHeldAreBounded)
{
    constexpr int kHeld = PLFileTransferManager::kMaxHeldOffersPerBuddy;
    LogCapture log;
    const QString carol = QStringLiteral("carol@parley.test");
    bob.files->downloadRequestReceived(offer(carol, 0, kCap + 50));
    EXPECT_EQ(offered(), kCap);
    EXPECT_TRUE(link.refused.isEmpty()) << link.refused.first().toStdString();
    EXPECT_EQ(bob.files->heldOfferCount(carol), 50);
    EXPECT_EQ(shownCookies(events), cookiesOf(carol, 0, kCap));
    // An offer with the cookie of one waiting is not taken twice.
    bob.files->downloadRequestReceived(offer(carol, kCap + 1, 1));
    EXPECT_EQ(bob.files->heldOfferCount(carol), 50);

    // Answers make room, shown at the next pass of the event loop, in order:
    // a refusal, a cancel by either side, and an acceptance, also of
    // downloads that wait for their turn to connect.
    ASSERT_TRUE(bob.files->rejectDownloadFor(carol + QStringLiteral(":0")));
    ASSERT_TRUE(bob.files->cancelDownloadFor(carol + QStringLiteral(":1")));
    bob.files->downloadCancelled(carol + QStringLiteral(":2"));
    for (int i = 3; i < 11; ++i)
        ASSERT_TRUE(bob.files->acceptDownloadFor(carol + QStringLiteral(":%1").arg(i)));
    ASSERT_FALSE(bob.files->waitingList().isEmpty());
    EXPECT_EQ(shownCookies(events).size(), kCap);
    ASSERT_TRUE(waitUntil([&] { return shownCookies(events).size() == kCap + 11; }));
    EXPECT_EQ(shownCookies(events).mid(kCap), cookiesOf(carol, kCap, 11));
    EXPECT_EQ(bob.files->heldOfferCount(carol), 39);
    const QVariantMap shown = bob.files->fileInfoForCookie(carol + QStringLiteral(":%1").arg(kCap));
    EXPECT_EQ(shown.value(QStringLiteral("chatSessionKey")).toString(), QStringLiteral("room-") + carol);
    EXPECT_TRUE(shown.value(QStringLiteral("isWaiting")).toBool());
    EXPECT_TRUE(bob.files->acceptDownloadFor(carol + QStringLiteral(":%1").arg(kCap)));

    // The buddy cancels one that waits: it goes without a word.
    const qsizetype before = events.events.size();
    bob.files->downloadCancelled(carol + QStringLiteral(":%1").arg(kCap + 40));
    EXPECT_EQ(bob.files->heldOfferCount(carol), 38);
    EXPECT_EQ(events.events.size(), before);

    // A buddy offering without end: past kHeld unanswered in all, refused.
    const QString mallory = QStringLiteral("mallory@parley.test");
    bob.files->downloadRequestReceived(offer(mallory, 0, kHeld + 30));
    EXPECT_EQ(bob.files->heldOfferCount(mallory), kHeld - kCap);
    ASSERT_EQ(link.refused.size(), 1 + 30); // the user's own refusal, and 30
    EXPECT_EQ(link.refused.at(1), QStringLiteral("%1 room-%1 %1:%2").arg(mallory).arg(kHeld));
    for (int i = 0; i < 10; ++i)
        bob.files->downloadRequestReceived(offer(mallory, 10000 + i, 1));
    EXPECT_EQ(link.refused.size(), 1 + 40);
    EXPECT_EQ(log.count(QStringLiteral("file offers from mallory@parley.test refused")), 1);
    // Another buddy's offers are its own.
    bob.files->downloadRequestReceived(offer(QStringLiteral("dave@parley.test"), 0, 1));
    EXPECT_TRUE(waitUntil([&] { return shownCookies(events).contains(QStringLiteral("dave@parley.test:0")); }));
    // An answer makes room for one more.
    ASSERT_TRUE(bob.files->rejectDownloadFor(mallory + QStringLiteral(":0")));
    bob.files->downloadRequestReceived(offer(mallory, 20000, 2));
    EXPECT_EQ(link.refused.size(), 1 + 40 + 1 + 1);
    EXPECT_EQ(link.refused.last(), QStringLiteral("%1 room-%1 %1:20001").arg(mallory));
    EXPECT_TRUE(waitUntil([&] { return shownCookies(events).contains(mallory + QStringLiteral(":%1").arg(kCap)); }));
    EXPECT_EQ(bob.files->heldOfferCount(mallory), kHeld - kCap);
}

// A buddy who offers files and cancels them without end, and the user's own
// offers cancelled: the records of what ended are kept to a bound, the
// oldest forgotten first; what has not ended is never forgotten, however old.
TEST_F(OfferBoundsTest, RecordsOfEndedOffersAreBounded)
{
    constexpr int kKept = PLFileTransferManager::kEndedRemembered;
    const QString mallory = QStringLiteral("mallory@parley.test");
    bob.files->downloadRequestReceived(offer(QStringLiteral("carol@parley.test"), 0, 1));
    const QString waiting = QStringLiteral("carol@parley.test:0");
    const QString source = makeFile(bob.folder.path(), QStringLiteral("offered.bin"), 10);
    int most = 0;
    for (int i = 0; i < 10 * kKept; ++i) {
        bob.files->downloadRequestReceived(offer(mallory, i, 1));
        bob.files->downloadCancelled(QStringLiteral("%1:%2").arg(mallory).arg(i));
        if (i % 10 == 0) {
            ASSERT_TRUE(bob.files->uploadFiles({source}, mallory, QStringLiteral("room")));
            ASSERT_TRUE(bob.files->cancelUploadFor(bob.files->fileCookies().last()));
        }
        most = qMax(most, offered());
    }
    EXPECT_LE(most, 2 * kKept + 2);
    EXPECT_FALSE(bob.files->fileInfoForCookie(waiting).isEmpty()) << "an offer still waiting is forgotten";
    EXPECT_TRUE(bob.files->fileInfoForCookie(mallory + QStringLiteral(":0")).isEmpty());
    EXPECT_FALSE(bob.files->fileInfoForCookie(QStringLiteral("%1:%2").arg(mallory).arg(10 * kKept - 1)).isEmpty());
    // What the user has not answered still is answered.
    EXPECT_TRUE(bob.files->acceptDownloadFor(waiting));
}

// One cancellation of a buddy naming files: those it knows are cancelled,
// and however many it does not know, they are one log line (each named in
// the trace, PARLEY_TRACE).
TEST_F(OfferBoundsTest, TheFilesACancellationNamesUnknownAreOneLogLineEachTraced)
{
    const QString carol = QStringLiteral("carol@parley.test");
    bob.files->downloadRequestReceived(offer(carol, 0, 2));
    QStringList cookies = cookiesOf(carol, 0, 2);
    for (int i = 0; i < 6; ++i)
        cookies << QStringLiteral("gone:%1").arg(i);
    for (const bool tracing : {false, true}) {
        SCOPED_TRACE(tracing);
        const QByteArray was = qgetenv("PARLEY_TRACE");
        qputenv("PARLEY_TRACE", tracing ? "1" : "0");
        const auto restore = qScopeGuard([&] { qputenv("PARLEY_TRACE", was); });
        LogCapture log;
        bob.files->downloadsCancelled(cookies);
        EXPECT_EQ(log.captured().count(QStringLiteral("fileInfo not exist")), 1);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(log.contains(QStringLiteral("fileInfo not exist: gone:%1").arg(i)), tracing);
        EXPECT_EQ(log.captured().size(), tracing ? 7 : 1);
    }
    EXPECT_EQ(events.count(nn::kFileDownloadCancelled), 2);
    for (const QString &cookie : cookiesOf(carol, 0, 2))
        EXPECT_TRUE(bob.files->fileInfoForCookie(cookie).value(QStringLiteral("isCancelled")).toBool());
}

// Ten thousand offers waiting for an answer cost the relay clock nothing: it
// starts with the first download that waits for its connection and stops
// once none does.
TEST_F(OfferBoundsTest, TheRelayClockRunsOnlyForDownloadsWaitingForTheirConnection)
{
    bob.files->setRelayDelayTicks(2);
    for (int b = 0; b < 10000 / kCap; ++b)
        bob.files->downloadRequestReceived(offer(QStringLiteral("b%1@parley.test").arg(b), 0, kCap));
    ASSERT_EQ(offered(), 10000);
    EXPECT_FALSE(bob.files->isTicking());

    const QString cookie = QStringLiteral("b7@parley.test:3");
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    EXPECT_EQ(bob.files->connectingList(), QStringList{cookie});
    EXPECT_TRUE(bob.files->isTicking());
    for (int tick = 0; tick < 3; ++tick)
        bob.files->timeTick();
    EXPECT_EQ(link.relayRequests, QStringList{cookie});

    ASSERT_TRUE(bob.files->cancelDownloadFor(cookie));
    bob.files->timeTick();
    EXPECT_FALSE(bob.files->isTicking());
}
