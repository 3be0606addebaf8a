// The server copies of saved chats (ChatLogUploads): which answers count as
// stored, when a copy that failed goes once more (the line coming back by
// itself), when it never does (the line was up, the server refused it, the
// user signed in by hand), and what the user is told each time. The uploads
// are the test's own: it answers each when it likes.

#include "Chat/ChatLogBody.h"
#include "Shell/App/ChatLogUploads.h"

#include <gtest/gtest.h>

#include <deque>

using namespace parley;
using namespace parley::shell;

namespace {

using Line = ChatLogUploads::Line;
using Outcome = ChatLogUploads::Outcome;

QString bodyWithTicket(const QString &ticket)
{
    ChatLogFields fields;
    fields.ticket = ticket;
    fields.ownerCMN = QStringLiteral("100001");
    fields.buddys = QStringLiteral("bob@parley.test 100002 Bob\r\n");
    fields.subject = QStringLiteral("hi");
    fields.content = QStringLiteral("Bob says:\nhi\n");
    return ChatLogBody::body(fields);
}

// The uploads with the test's doubles of the services.
struct Harness
{
    Harness()
        : uploads(ChatLogUploads::Services{
              [this](QObject *, const QString &body, std::function<void(int)> done) {
                  sent << body;
                  waiting.push_back(std::move(done));
              },
              [this] { return line; }, [this] { return ticket; },
              [this](const QString &key) { notices << key; }})
    {
    }
    // Answers the oldest upload still waiting.
    void answer(int status)
    {
        ASSERT_FALSE(waiting.empty());
        auto done = std::move(waiting.front());
        waiting.pop_front();
        done(status);
    }

    Line line = Line::SignedIn;
    QString ticket = QStringLiteral("T1");
    QStringList sent;
    std::deque<std::function<void(int)>> waiting;
    QStringList notices;
    ChatLogUploads uploads;
    const QString body = bodyWithTicket(QStringLiteral("T1"));
};

class ChatLogUploadsTest : public ::testing::Test, protected Harness
{
};

const QString kWillRetry = QLatin1String(ChatLogUploads::kWillRetry);
const QString kFailed = QLatin1String(ChatLogUploads::kFailed);
const QString kSaved = QLatin1String(ChatLogUploads::kSavedOnRetry);

TEST(ChatLogUploadOutcome, OnlyAnAnswerThatNamesNoFaultOfTheCopyIsTriedAgain)
{
    const struct {
        int status;
        Outcome outcome;
    } cases[] = {{200, Outcome::Stored},     {201, Outcome::Stored},     {204, Outcome::Stored},
                 {0, Outcome::NotReached},   {500, Outcome::NotReached}, {503, Outcome::NotReached},
                 {302, Outcome::Refused},    {400, Outcome::Refused},    {404, Outcome::Refused},
                 {409, Outcome::Refused},    {199, Outcome::Refused},    {600, Outcome::Refused}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(ChatLogUploads::outcomeForStatus(c.status), c.outcome);
    }
}

// The line is lost (the program signs in again by itself): the copy waits,
// the user is told so, and it goes once the line is back, with the new
// sign-in's ticket; its success is told in the same notice.
TEST_F(ChatLogUploadsTest, ACopyThatFailedWhileTheLineWasLostGoesOnceWhenItIsBack)
{
    line = Line::ComingBack;
    uploads.upload(body);
    answer(0);
    EXPECT_EQ(notices, QStringList{kWillRetry});
    EXPECT_EQ(uploads.heldCount(), 1);
    EXPECT_EQ(sent.size(), 1);

    line = Line::SignedIn;
    ticket = QStringLiteral("T2");
    uploads.signedIn(true);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1], bodyWithTicket(QStringLiteral("T2")));
    EXPECT_EQ(uploads.heldCount(), 0);
    answer(200);
    EXPECT_EQ(notices, (QStringList{kWillRetry, kSaved}));
    // A later sign-in sends nothing more.
    uploads.signedIn(true);
    EXPECT_EQ(sent.size(), 2);
}

// Each failure and the path after it, from the moment the upload ends.
TEST(ChatLogUploads, WhenACopyIsTriedAgainAndWhatTheUserIsTold)
{
    struct Case {
        const char *name;
        Line lineAtEnd;
        int status;
        int signInsMeanwhile; // completed while the upload ran
        bool restored;        // those sign-ins were automatic
        int sentInAll;        // after the end, before any later sign-in
        int held;
        QStringList notices;
    } const cases[] = {
        {"stored", Line::ComingBack, 200, 0, false, 1, 0, {}},
        {"refused while the line is lost", Line::ComingBack, 400, 0, false, 1, 0, {kFailed}},
        {"server failing while the line is lost", Line::ComingBack, 503, 0, false, 1, 1, {kWillRetry}},
        {"no answer, the line up", Line::SignedIn, 0, 0, false, 1, 0, {kFailed}},
        {"no answer, signed out", Line::Down, 0, 0, false, 1, 0, {kFailed}},
        {"no answer, the line came back meanwhile", Line::SignedIn, 0, 1, true, 2, 0, {}},
        {"no answer, signed in by hand meanwhile", Line::SignedIn, 0, 1, false, 1, 0, {kFailed}},
        {"no answer, signed out after the line came back", Line::Down, 0, 1, true, 1, 0, {kFailed}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Harness fresh;
        fresh.line = Line::ComingBack;
        fresh.uploads.upload(fresh.body);
        for (int i = 0; i < c.signInsMeanwhile; ++i)
            fresh.uploads.signedIn(c.restored);
        fresh.line = c.lineAtEnd;
        fresh.answer(c.status);
        EXPECT_EQ(fresh.sent.size(), c.sentInAll);
        EXPECT_EQ(fresh.uploads.heldCount(), c.held);
        EXPECT_EQ(fresh.notices, c.notices);
    }
}

// A copy sent the second time is never sent a third: a second failure is
// told as final, whatever the line does next.
TEST_F(ChatLogUploadsTest, TheSecondTryIsTheLast)
{
    line = Line::ComingBack;
    uploads.upload(body);
    answer(0);
    line = Line::SignedIn;
    uploads.signedIn(true);
    line = Line::ComingBack; // lost again while the second try runs
    answer(0);
    EXPECT_EQ(notices, (QStringList{kWillRetry, kFailed}));
    EXPECT_EQ(uploads.heldCount(), 0);
    uploads.signedIn(true);
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(uploads.pendingCount(), 0);
}

// The user gives up the retry and signs in by hand (or signs out and in):
// the copies waiting are dropped, not sent behind the user's back.
TEST_F(ChatLogUploadsTest, ASignInByHandDropsTheCopiesWaiting)
{
    line = Line::ComingBack;
    uploads.upload(body);
    uploads.upload(body);
    answer(0);
    answer(0);
    EXPECT_EQ(uploads.heldCount(), 2);
    uploads.signedIn(false);
    EXPECT_EQ(uploads.heldCount(), 0);
    uploads.signedIn(true);
    EXPECT_EQ(sent.size(), 2);
}

TEST(ChatLogBodyTicket, ACopySentAgainCarriesTheNewTicketAndNothingElseChanges)
{
    EXPECT_EQ(ChatLogBody::withTicket(bodyWithTicket(QStringLiteral("old")), QStringLiteral("new")),
              bodyWithTicket(QStringLiteral("new")));
    EXPECT_EQ(ChatLogBody::withTicket(bodyWithTicket(QString()), QStringLiteral("x")), bodyWithTicket(QStringLiteral("x")));
    // Something else is left as it is.
    for (const QString &other : {QString(), QStringLiteral("not a form"), QStringLiteral("-----x\r\n")})
        EXPECT_EQ(ChatLogBody::withTicket(other, QStringLiteral("new")), other);
}

} // namespace
