// The service refuses what a real server refuses: every line of every
// server is checked for its form (one space between fields, no empty field,
// no stray CR, LF or TAB, a numeric tid, the command's number of fields)
// before a handler sees it, and answered as a malformed command. It also
// keeps, per connection, every line a client sent, for tests to read.
#include "ServiceFixture.h"

#include "NotificationServer.h"
#include "SignInText.h"
#include "TestSupport.h"
#include "WireCheck.h"

using namespace localservice;
using namespace localservice::test;

namespace {

// Each test starts a fresh service, so no connection or received-line record carries over from an
// earlier case.
class StrictTest : public ServiceTest {
protected:
    void SetUp() override { startService(); }
};

// Collects Qt's warnings (the service's log) while alive.
class MessageCapture {
public:
    // The previous handler is kept so the destructor can put it back. Because the captured lines
    // live in a single static list, only one capture should be alive at a time.
    MessageCapture() { mPrevious = qInstallMessageHandler(&MessageCapture::handle); }
    ~MessageCapture()
    {
        qInstallMessageHandler(mPrevious);
        // Clearing the static list when the capture ends keeps one test's log lines out of the
        // next.
        lines().clear();
    }
    // The list is a function-local static because the installed handler is a plain function
    // pointer with no object to reach; handle and lines() share it through here.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    bool contains(const QString &text) const
    {
        for (const QString &line : lines())
            if (line.contains(text))
                return true;
        return false;
    }
    QString all() const { return lines().join(QLatin1Char('\n')); }

private:
    // Every message type is appended alike, so a reason can be found whether the service logs it
    // as a warning or as debug output.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
    QtMessageHandler mPrevious = nullptr;
};

struct LineCase {
    const char *what;
    QByteArray sent;
    QByteArray answer;
};

} // namespace

TEST_F(StrictTest, NotificationServerRefusesMalformedLines)
{
    // Faults found at the field level keep the tid that was read, as in "CONF 5  0" giving "501
    // 5". When no numeric tid can be read, the answer carries 0 instead: "PONG  5" has an empty
    // second field, giving "501 0".
    const LineCase cases[] = {
        {"two spaces", "PONG  5\r\n", "501 0"},
        {"an empty field in the middle", "CONF 5  0\r\n", "501 5"},
        {"a space at the end", "PONG 5 \r\n", "501 5"},
        {"a space at the start", " PONG 5\r\n", "501 0"},
        {"a bare line feed", "PONG 5\nPONG 6\r\n", "501 0"},
        {"a bare carriage return", "PONG 5\rX\r\n", "501 0"},
        {"a tab", "PONG\t5\r\n", "501 0"},
        {"tid not a number", "PONG five\r\n", "501 0"},
        {"a field too many", "PONG 5 x\r\n", "501 5"},
        {"a field short", "GLST 5\r\n", "501 5"},
        {"CTOC without its length", "CTOC 5 bob@parley.test\r\n", "501 5"},
        {"ADDB with one field too many", "ADDB 5 FL 1 a 0 x\r\n", "501 5"},
        {"LOUT with a field", "LOUT 5 now\r\n", "501 5"},
        {"not UTF-8", "PONG 5 \xc3\r\n", "501 5"},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto client = connectNotification();
        // The same connection is reused for the good PONG below, which proves a refusal neither
        // closes the connection nor leaves unread bytes that would spoil the next answer.
        client->send(c.sent);
        EXPECT_EQ(client->readLine(), c.answer);
        // The connection stays usable: the next good line is answered.
        client->send("PONG 9\r\n");
        EXPECT_EQ(client->readLine(), QByteArray("PONG 9"));
    }
}

TEST_F(StrictTest, DispatchAndSwitchboardRefuseMalformedLines)
{
    {
        SCOPED_TRACE("dispatch");
        auto client = connectDispatch();
        // Dispatch keeps the same rules: the double space gets 501 with tid 1, the trailing space
        // gets 501 with tid 2, and only the well-formed PVER 3 reaches its handler.
        client->send("PVER 1 1.0  ko.macm\r\n");
        EXPECT_EQ(client->readLine(), QByteArray("501 1"));
        client->send("PVER 2 1.0 3.0 ko.macm \r\n");
        EXPECT_EQ(client->readLine(), QByteArray("501 2"));
        client->send("PVER 3 1.0 3.0 ko.macm\r\n");
        EXPECT_EQ(client->readLine(), QByteArray("PVER 3 N"));
    }
    {
        SCOPED_TRACE("switchboard");
        // The switchboard is reached by a raw peer on its port with no sign-in, so these refusals
        // come from the line check alone.
        RawPeer client(mService->switchboardPort());
        ASSERT_TRUE(client.isConnected());
        client.send("MESG 4 MSG  hi\r\n");
        EXPECT_EQ(client.readLine(), QByteArray("501 4"));
        client.send("NCPT 5 u PRM\r\n");
        EXPECT_EQ(client.readLine(), QByteArray("501 5"));
    }
}

TEST_F(StrictTest, EveryRefusalIsLoggedWithItsReason)
{
    // The capture has to exist before the line is sent, so that the server's log message lands in
    // it.
    MessageCapture messages;
    auto client = connectNotification();
    client->send("CONF 5  0\r\n");
    EXPECT_EQ(client->readLine(), QByteArray("501 5"));
    // Fields are counted from 0 with the command, so in "CONF 5  0" the empty field between the
    // two spaces is field 2. all() prints the whole log when the reason is not found.
    EXPECT_TRUE(messages.contains(QStringLiteral("notification server refused a line (field 2 is empty")))
        << messages.all().toStdString();
    client->send("GLST 6\r\n");
    EXPECT_EQ(client->readLine(), QByteArray("501 6"));
    // "GLST 6" has two fields, the command and the tid, against the three GLST takes.
    EXPECT_TRUE(messages.contains(QStringLiteral("2 fields where GLST takes 3"))) << messages.all().toStdString();
}

TEST_F(StrictTest, TheVersionOfTheSignInIsTheOneOfPVER)
{
    // Runs the dispatch handshake with the given client version and reads all three answers, so
    // dispatch has taken in the version before the sign-in that follows.
    const auto dispatch = [&](const QByteArray &version) {
        auto client = connectDispatch();
        client->send("PVER 1 " + version + " 3.0 ko.macm\r\nAUTH 2 DES\r\nREQS 3 DES alice@parley.test\r\n");
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(client->readLine());
    };
    // Signs in straight to the notification server with the version inside the sign-in text
    // replaced. It returns the first six bytes of the answer, or "(nothi" when nothing arrives.
    const auto signInAnswer = [&](const QByteArray &version) {
        auto client = connectNotification();
        client->send(lin4(3, "alice@parley.test", "PLN",
                          signInText("alice-pw", "PLN").replace("ko.macm 1.0 ", "ko.macm " + version + ' ')));
        return client->readLine().value_or("(nothing)").left(6);
    };
    // After a dispatch that announced 2.5.1, a sign-in naming 1.0 is refused with the LIN4 tid,
    // and one naming 2.5.1 is accepted.
    dispatch("2.5.1");
    EXPECT_EQ(signInAnswer("1.0"), QByteArray("501 3"));
    dispatch("2.5.1");
    EXPECT_EQ(signInAnswer("2.5.1"), QByteArray("LIN4 3"));
    // A client that came straight to the notification server names its own.
    EXPECT_EQ(signInAnswer("1.0"), QByteArray("LIN4 3"));
}

TEST_F(StrictTest, KeepsEveryLineEachConnectionSentInOrder)
{
    auto alice = connectNotification();
    ASSERT_TRUE(signIn(*alice, "alice@parley.test", "alice-pw"));
    // Three lines go in one write: a good PONG, a malformed one answered "501 0", and LOUT, after
    // which the server closes the connection.
    alice->send("PONG 7\r\nPONG  8\r\nLOUT 9\r\n");
    EXPECT_EQ(alice->readLine(), QByteArray("PONG 7"));
    EXPECT_EQ(alice->readLine(), QByteArray("501 0"));
    EXPECT_TRUE(alice->waitForClose());
    // Bob signs in afterwards, so there is a second record that is still open to set against
    // alice's closed one.
    auto bob = connectNotification();
    ASSERT_TRUE(signIn(*bob, "bob@parley.test", "bob-pw"));

    // Records are grouped by account. Alice's single connection gives exactly one record, and it
    // is marked closed because LOUT ended it.
    const auto records = mService->notificationServer()->received().of(QStringLiteral("alice@parley.test"));
    ASSERT_EQ(records.size(), 1);
    const ReceivedRecord &record = *records.first();
    EXPECT_TRUE(record.closed);
    // Bodies are left out; a refused line is kept as it came.
    const QString lin4Line = QStringLiteral("LIN4 3 alice@parley.test PLN %1").arg(signInText("alice-pw", "PLN").size());
    // The record starts with the handshake lines the signIn helper sent. The LIN4 line ends in its
    // body length, the byte count of the sign-in text, because bodies themselves are not kept. The
    // malformed "PONG  8" is stored as it came.
    EXPECT_EQ(record.lines, QStringList({"NCPT 1 alice@parley.test PRM 0", "PRVK 2 BASE64 16", lin4Line, "PONG 7",
                                         "PONG  8", "LOUT 9"}));
    EXPECT_FALSE(mService->notificationServer()->received().of(QStringLiteral("bob@parley.test")).first()->closed);
}

TEST(SignInTextReading, ReadsTheFieldsAServerChecks)
{
    // signInText builds a sign-in body with known fields, and read must give each of them back; on
    // failure, why holds the reason.
    const QByteArray good = signInText("pw", "PLN");
    QString why;
    const auto text = SignInText::read(good, &why);
    ASSERT_TRUE(text) << why.toStdString();
    EXPECT_EQ(text->password, "pw");
    EXPECT_EQ(text->passwordType, "PLN");
    EXPECT_EQ(text->clientVersion, "1.0");
    EXPECT_EQ(text->pcid, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(text->locKey, "Ab3G");
    // "%00" is a word like any other: an empty value as the client writes it.
    EXPECT_TRUE(SignInText::read(QByteArray(good).replace("pw PLN", "%00 PLN"), &why)) << why.toStdString();
    // Upper-case hex in the PC ID makes read fail. The reason quotes the whole 32-character ID as
    // it was sent.
    EXPECT_FALSE(SignInText::read(QByteArray(good).replace("0123456789abcdef\r", "0123456789ABCDEF\r"), &why));
    EXPECT_EQ(why, "the PC ID \"0123456789abcdef0123456789ABCDEF\" is not 32 lower-case hex digits");
}

TEST(WireCheck, CountsFieldsByCommand)
{
    // Each case pairs a line with the fault lineFault reports for it; an empty fault means the
    // line is accepted.
    struct Case {
        QString line;
        QString fault;
    } const cases[] = {
        {"ADDB 1 FL 1 a 0", ""},
        {"ADDB 1 AL 1 a", ""},
        {"ADDB 1 AL 1", "4 fields where ADDB takes 5 to 6"},
        {"CTOC 1 me 12", ""},
        {"CTOC 1 bob N key 12", ""},
        {"CTOC 1 bob N key 12 x", "7 fields where CTOC takes 4 to 6"},
        {"ZZZZ 1 a b c", ""}, // not a command of this server: its handler answers it
        {"LIST", "no tid"},
        {"LIST 1  ", "field 2 is empty (two spaces, or a space at an end)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The fields are the line split on single spaces, so the empty fields left by double or
        // trailing spaces survive for lineFault to find. For example, "LIST 1  " splits into
        // "LIST", "1", "" and "".
        EXPECT_EQ(lineFault(c.line, c.line.split(QLatin1Char(' ')), notificationShapes()), c.fault);
    }
}
