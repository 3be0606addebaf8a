/*
 * Implements the reversible mirror cipher and the fixture's helpers for starting the service and
 * signing in. MirrorKeyExchange gives each connection a fresh MirrorSession, which refuses to
 * encrypt or decrypt until the peer has offered the fixed client key; the static encipher and
 * decipher do the byte work. startService must run before connectDispatch, connectNotification or
 * signIn, since they all read mService.
 */
#include "ServiceFixture.h"

#include <algorithm>

namespace localservice::test {

namespace {

class MirrorSession : public KeyExchangeSession {
public:
    QByteArray serverKeyInfo() override { return MirrorKeyExchange::serverKey(); }
    bool acceptClientKey(const QByteArray &info) override
    {
        // Recomputed on each offer, so a later wrong key turns the session off again.
        mAgreed = info == MirrorKeyExchange::clientKey();
        return mAgreed;
    }
    std::optional<QByteArray> encrypt(const QByteArray &plain) override
    {
        if (!mAgreed)
            return std::nullopt;
        return MirrorKeyExchange::encipher(plain);
    }
    std::optional<QByteArray> decrypt(const QByteArray &text) override
    {
        if (!mAgreed)
            return std::nullopt;
        return MirrorKeyExchange::decipher(text);
    }

private:
    bool mAgreed = false;
};

} // namespace

namespace {

QByteArray reversed(const QByteArray &bytes)
{
    QByteArray out = bytes;
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace

QByteArray MirrorKeyExchange::encipher(const QByteArray &plain)
{
    // Reverse, then Base64: "abc" becomes "cba" and then "Y2Jh".
    return reversed(plain).toBase64();
}

std::optional<QByteArray> MirrorKeyExchange::decipher(const QByteArray &text)
{
    // Aborting on decoding errors makes malformed text yield nullopt instead of a partial decode.
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return reversed(decoded.decoded);
}

std::unique_ptr<KeyExchangeSession> MirrorKeyExchange::newSession()
{
    return std::make_unique<MirrorSession>();
}

void ServiceTest::startService(ServiceOptions options, bool mirrorCipher)
{
    mService = std::make_unique<LocalService>();
    if (mirrorCipher)
        mService->setKeyExchange(std::make_unique<MirrorKeyExchange>());
    QString error;
    ASSERT_TRUE(mService->start(options, &error)) << error.toStdString();
    ASSERT_NE(mService->dispatchPort(), 0);
    ASSERT_NE(mService->notificationPort(), 0);
}

std::unique_ptr<RawPeer> ServiceTest::connectDispatch()
{
    auto client = std::make_unique<RawPeer>(mService->dispatchPort());
    EXPECT_TRUE(client->isConnected());
    return client;
}

std::unique_ptr<RawPeer> ServiceTest::connectNotification()
{
    auto client = std::make_unique<RawPeer>(mService->notificationPort());
    EXPECT_TRUE(client->isConnected());
    return client;
}

bool ServiceTest::signIn(RawPeer &client, const QByteArray &userID, const QByteArray &password)
{
    client.send("NCPT 1 " + userID + " PRM 0\r\n");
    const auto ncpt = client.readLine();
    // The server key follows the NCPT line as raw bytes, as long as the mirror server key, and
    // must be drained before the next command.
    if (!ncpt || !ncpt->startsWith("NCPT 1 ")
        || !client.readBytes(MirrorKeyExchange::serverKey().size()))
        return false;
    // The PRVK line gives the client key's length, and the key bytes follow with no line end.
    client.send("PRVK 2 BASE64 " + QByteArray::number(MirrorKeyExchange::clientKey().size())
                + "\r\n" + MirrorKeyExchange::clientKey());
    if (client.readLine() != QByteArray("PRVK 2 OK"))
        return false;
    client.send(lin4(3, userID, "PLN", signInText(password, "PLN")));
    const auto answer = client.readLine();
    if (!answer || !answer->startsWith("LIN4 3 "))
        return false;
    const QList<QByteArray> fields = answer->split(' ');
    // The last word of the LIN4 answer is its body's byte count; reading that body leaves the
    // stream at the next line, and success needs all of it.
    return client.readBytes(fields.last().toInt()).has_value();
}

} // namespace localservice::test
