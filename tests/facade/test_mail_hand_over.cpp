// The hand-over of a file by mail, seen from the uploader (alice, through the
// facade): bob asks for the file by mail, alice answers START, the upload
// runs, and its end goes back to bob as END. Meanwhile another user's memo or
// line reaches alice; the END must still go to bob, and nothing to her.
#include "FacadeFixture.h"

#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Sessions/PLManagerRegistry.h"
#include "TestSupport.h"

using namespace facade::test;
namespace nn = parley::notifications;

namespace {

const QByteArray kCookie = "3:100001:417";

struct ThirdUserCase {
    const char *label;
    QByteArray (*wire)(); // what carol sends alice during the upload
};

QByteArray memo()
{
    const QByteArray body = "alice@parley.test\r\nIMSG\r\nTitle:hi\r\n\r\nlunch?";
    return "CMSG 7 Y " + QByteArray::number(body.size()) + "\r\n" + body;
}

QByteArray chatLine()
{
    const QByteArray body = "IMSG\r\nTitle:hi\r\n\r\nlunch?";
    return "CTOC 7 alice@parley.test N " + QByteArray::number(body.size()) + "\r\n" + body;
}

const ThirdUserCase kThirdUser[] = {{"Memo", memo}, {"ChatLine", chatLine}};

void PrintTo(const ThirdUserCase &c, std::ostream *out)
{
    *out << c.label;
}

// The body of the next CTOC line that `peer` receives from alice.
std::optional<QByteArray> nextMessageFromAlice(Peer &peer)
{
    const auto line = peer.lineStartingWith("CTOC 0 alice@parley.test ");
    if (!line)
        return std::nullopt;
    return peer.readBytes(line->split(' ').last().toInt());
}

class MailHandOverTest : public FacadeTest, public ::testing::WithParamInterface<ThirdUserCase> {
};

TEST_P(MailHandOverTest, EndGoesToTheRequesterWhoeverSpokeSince)
{
    ASSERT_TRUE(startAndSignIn());
    parley::PLRecordingManagers &managers = mManagers;
    managers.setAnswer("fileInfoForCookie", QVariantMap{{"fileSize", 5000}});
    managers.setAnswer("ipForSession", "127.0.0.1");
    managers.setAnswer("portForSession", 7001);
    auto bob = peer("bob@parley.test", "bob-pw");
    auto carol = peer("carol@parley.test", "carol-pw");

    // bob asks for alice's file by mail; alice starts the upload.
    const QByteArray request = "MAIL 1 bob@parley.test FILE REQUEST\tbob@parley.test\t1\t" + kCookie;
    bob->send("CTOC 8 alice@parley.test U " + QByteArray::number(request.size()) + "\r\n" + request);
    const auto started = waitFor(QLatin1String(nn::kMailUploadStart));
    ASSERT_TRUE(started);
    EXPECT_EQ(nextMessageFromAlice(*bob), "MAIL 1 alice@parley.test FILE START\t1\t" + kCookie);

    // carol speaks to alice while the upload runs.
    const qsizetype before = mark();
    carol->send(GetParam().wire());
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyMessageReceived"), before));

    // The upload ends (as the mail manager reports it), then alice invites
    // both into a room: each one's next message from alice shows whether
    // the END reached them.
    parley::NotificationCenter::defaultCenter().post(
        QLatin1String(nn::kMailUploadEnd), nullptr,
        {{"packet", started->userInfo.value("packet")}, {"fileCookie", QString::fromLatin1(kCookie)}});
    ASSERT_TRUE(mSession->inviteBuddies({"bob@parley.test", "carol@parley.test"}, "room-1"));
    EXPECT_EQ(nextMessageFromAlice(*bob), "MAIL 1 alice@parley.test FILE END\t1\t" + kCookie);
    EXPECT_EQ(nextMessageFromAlice(*carol), QByteArray("INVT alice@parley.test 127.0.0.1 7001 room-1"));
}

INSTANTIATE_TEST_SUITE_P(ThirdUser, MailHandOverTest, ::testing::ValuesIn(kThirdUser),
                         [](const ::testing::TestParamInfo<ThirdUserCase> &info) { return std::string(info.param.label); });

} // namespace
