// Memos the server refuses, through the local service: the sender hears which
// recipients a memo did not reach (parley-headless prints it as every
// notification), a memo that reached everybody tells nothing, and the job a
// memo keeps for its refusal ends with its line, or once many newer memos
// went out. A memo never refused was delivered: its job ends without a word
// in the log.
#include "FacadeFixture.h"
#include "HeadlessPeer.h"
#include "LogCapture.h"
#include "NotificationServer.h"
#include "Note/PLNote.h"
#include "NotificationNames.h"
#include "Sessions/PLParleySession.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

using namespace facade::test;
using parley::test::waitUntil;
namespace nn = parley::notifications;

namespace {

const QString kNobody = QStringLiteral("nobody@parley.test");
const QString kGhost = QStringLiteral("ghost@parley.test");

class RefusedMemosTest : public FacadeTest
{
protected:
    // The memos the facade still waits on.
    qsizetype memoJobs() const
    {
        const auto &jobs = mSession->mJobQueue().jobs();
        return std::count_if(jobs.cbegin(), jobs.cend(), [](const QVariantMap &job) {
            return job.value(QStringLiteral("desc")) == QLatin1String("CMSG");
        });
    }
    bool sendMemo(const QStringList &targets, const QString &text)
    {
        parley::PLNote note;
        note.setTargetIDs(targets);
        note.setMessage(text);
        return mSession->sendNote(&note);
    }
    qsizetype count(const char *name) const
    {
        return std::count_if(mPosted.cbegin(), mPosted.cend(),
                             [name](const Posted &p) { return p.name == QLatin1String(name); });
    }
};

} // namespace

// One memo after the other, each refusal naming only its own memo's missing
// recipients, in the order sent; bob gets the memos that named him.
TEST_F(RefusedMemosTest, TheSenderHearsWhichRecipientsEachMemoDidNotReach)
{
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"));
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(alice.waitFor(nn::kLoginCompleted));
    ASSERT_TRUE(bob.waitFor(nn::kLoginCompleted));

    struct Case {
        QStringList targets;
        QString text;
        QStringList refused; // empty: the memo reached everybody
    };
    const QList<Case> cases{
        {{kBob}, QStringLiteral("first"), {}},
        {{kNobody}, QStringLiteral("second"), {kNobody}},
        {{kBob, kNobody, kGhost}, QStringLiteral("third"), {kNobody, kGhost}},
        {{kBob}, QStringLiteral("fourth"), {}},
        {{kGhost}, QStringLiteral("fifth"), {kGhost}},
    };
    QList<QStringList> expected;
    for (const Case &c : cases) {
        alice.command(QStringLiteral("memo %1 %2").arg(c.targets.join(QLatin1Char(' ')), c.text));
        if (!c.refused.isEmpty())
            expected << c.refused;
    }
    const auto reports = [&] {
        QList<QStringList> got;
        for (const QJsonObject &line : alice.lines()) {
            if (line.value(QStringLiteral("name")).toString() != QLatin1String(nn::kSendNoteErrorReceived))
                continue;
            QStringList ids;
            for (const QJsonValue &id :
                 line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("failIDArray")).toArray())
                ids << id.toString();
            got << ids;
        }
        return got;
    };
    // The last memo's refusal comes after every earlier answer.
    ASSERT_TRUE(waitUntil([&] { return reports().size() >= expected.size(); }, 15000)) << reports().size();
    EXPECT_EQ(reports(), expected);
    for (const char *text : {"first", "third", "fourth"})
        EXPECT_TRUE(bob.waitFor(nn::kMessageReceived, [text](const QVariantMap &info) {
            return info.value(QStringLiteral("message")).toString() == QLatin1String(text);
        })) << text;
}

// An accepted memo is never answered: its job waits, and ends when its line
// closes, without a word in the log (it was delivered); a refused memo's job
// ends with the refusal.
TEST_F(RefusedMemosTest, AMemosJobEndsWithItsRefusalOrItsLine)
{
    ASSERT_TRUE(startAndSignIn());
    const qsizetype from = mark();
    ASSERT_TRUE(sendMemo({kBob}, QStringLiteral("accepted")));
    ASSERT_TRUE(sendMemo({kBob, kNobody}, QStringLiteral("half")));
    const auto refused = waitFor(QString::fromLatin1(nn::kSendNoteErrorReceived), from, 15000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->userInfo.value(QStringLiteral("failIDArray")).toStringList(), QStringList{kNobody});
    EXPECT_EQ(refused->userInfo.value(QStringLiteral("errorCode")).toString(), QStringLiteral("205"));
    // The error itself still reaches the shell, with the memo's job.
    const auto error = waitFor(QString::fromLatin1(nn::kErrorCodeReceived), from, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfo.value(QStringLiteral("jobInfo")).toMap().value(QStringLiteral("desc")),
              QStringLiteral("CMSG"));
    EXPECT_EQ(count(nn::kSendNoteErrorReceived), 1);
    EXPECT_EQ(memoJobs(), 1) << "the accepted memo still waits";

    parley::test::LogCapture log;
    mService.reset();
    ASSERT_TRUE(waitFor(QString::fromLatin1(nn::kSessionClosed), from, 15000));
    EXPECT_EQ(memoJobs(), 0);
    EXPECT_EQ(log.count(QStringLiteral("memo")), 0) << log.captured().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(nn::kSendNoteErrorReceived), 1) << "a memo whose line closed is not reported refused";
}

// However many memos go out unanswered, only the newest wait; those let go
// and those a sign-out ends were delivered, and the log says nothing of them.
TEST_F(RefusedMemosTest, OnlyTheNewestMemosWaitAndASignOutEndsThem)
{
    ASSERT_TRUE(startAndSignIn());
    constexpr qsizetype kMax = parley::PLParleySession::kMaxMemoJobs;
    parley::test::LogCapture log;
    for (qsizetype i = 0; i < kMax + 3; ++i)
        ASSERT_TRUE(sendMemo({kBob}, QStringLiteral("memo %1").arg(i)));
    EXPECT_EQ(memoJobs(), kMax);
    EXPECT_EQ(log.count(QStringLiteral("memo")), 0) << log.captured().join(QLatin1Char('\n')).toStdString();
    // The newest still meets its refusal.
    const qsizetype from = mark();
    ASSERT_TRUE(sendMemo({kGhost}, QStringLiteral("late")));
    const auto refused = waitFor(QString::fromLatin1(nn::kSendNoteErrorReceived), from, 15000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->userInfo.value(QStringLiteral("failIDArray")).toStringList(), QStringList{kGhost});

    ASSERT_TRUE(mSession->logout(true));
    EXPECT_EQ(memoJobs(), 0);
    EXPECT_EQ(log.count(QStringLiteral("memo")), 0) << log.captured().join(QLatin1Char('\n')).toStdString();
}

// The line that tells of a real loss stays: a refusal that comes for a memo
// no longer awaited (let go for the newer ones sent before the refusal could
// be read) cannot be shown, and the log names that memo.
TEST_F(RefusedMemosTest, ARefusalThatCanNoLongerBeShownIsSaidInTheLog)
{
    ASSERT_TRUE(startAndSignIn());
    constexpr qsizetype kMax = parley::PLParleySession::kMaxMemoJobs;
    parley::test::LogCapture log;
    ASSERT_TRUE(sendMemo({kGhost}, QStringLiteral("refused")));
    // No event is handled in between: the refusal is read only after these.
    for (qsizetype i = 0; i < kMax; ++i)
        ASSERT_TRUE(sendMemo({kBob}, QStringLiteral("memo %1").arg(i)));
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("not shown: the memo is no longer awaited")); },
                          15000))
        << log.captured().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(nn::kSendNoteErrorReceived), 0);
}

// A memo is answered only when refused: a burst of memos is followed by one
// PONG, whose answer shows that the server read them, so that a line lost
// later tells none of them. A memo the server read just before it cut the
// line (the service drops it at the group's addition), with no answer after
// it, may not have arrived: it is told so, once, before its job ends with
// the line.
TEST_F(RefusedMemosTest, AnAnswerAfterABurstConfirmsItsMemosAndALostLineTellsTheOthers)
{
    ASSERT_TRUE(startAndSignIn({QStringLiteral("drop:ADDG")}));
    mSession->setIsAvailablePONG(true);
    const qsizetype from = mark();
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(sendMemo({kBob}, QStringLiteral("burst %1").arg(i)));
    const auto sentByAlice = [&] {
        const auto records = mService->notificationServer()->received().of(kAlice);
        return records.isEmpty() ? QStringList() : records.last()->lines;
    };
    const auto pongs = [&] {
        const QStringList lines = sentByAlice();
        return std::count_if(lines.cbegin(), lines.cend(),
                             [](const QString &line) { return line.startsWith(QLatin1String("PONG ")); });
    };
    ASSERT_TRUE(waitUntil([&] { return pongs() == 1 && !mSession->awaitedReplies()->hasWord(u"PONG"); }, 15000));
    EXPECT_TRUE(sentByAlice().last().startsWith(QLatin1String("PONG "))) << "the PONG follows the burst";
    EXPECT_EQ(std::count_if(sentByAlice().cbegin(), sentByAlice().cend(),
                            [](const QString &line) { return line.startsWith(QLatin1String("CMSG ")); }),
              3);

    ASSERT_TRUE(sendMemo({kBob}, QStringLiteral("read, then the line cut")));
    ASSERT_TRUE(mSession->addGroup(QStringLiteral("cut")));
    ASSERT_TRUE(waitFor(QString::fromLatin1(nn::kSessionClosed), from, 15000));
    EXPECT_TRUE(sentByAlice().filter(QStringLiteral("CMSG ")).size() == 4) << "the server read the last memo";
    QStringList told;
    for (const Posted &posted : mPosted.mid(from)) {
        if (posted.name != QLatin1String(nn::kSendNoteErrorReceived))
            continue;
        EXPECT_TRUE(posted.userInfo.value(QStringLiteral("notSent")).toBool());
        EXPECT_TRUE(posted.userInfo.value(QStringLiteral("mayHaveArrived")).toBool());
        told << posted.userInfo.value(QStringLiteral("excerpt")).toString();
    }
    EXPECT_EQ(told, QStringList{QStringLiteral("read, then the line cut")});
    EXPECT_EQ(pongs(), 1) << "one PONG a burst";
    EXPECT_EQ(memoJobs(), 0);
}
