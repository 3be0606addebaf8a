// The sign-in with libcoffer3 on both ends: the service's server side with the
// shared test chain, the library's client side here.
#include "ServiceFixture.h"

#include "TestPki.h"
#include "TestSupport.h"

#include <coffer.h>
#include <info_header.h>
#include <nblob.h>

#include <QDir>
#include <QFile>
#include <QSslCertificate>

using namespace localservice;
using namespace localservice::test;

namespace {

// Drives the key exchange and sign-in with libcoffer3 against a running local service that holds
// the shared test certificate chain, with the library acting as client. CofferSignInTest loads the
// certificates once per suite and starts the service with them before each test. offer sends NCPT
// and returns the base64 key information in the answer body. agree passes that to a CofferClient,
// exports the session key and sends it with PRVK, and sign-in text is then enciphered under that
// session. Other tests check that the service refuses a key made for a different certificate and
// refuses unusable files at start.
const QByteArray kCofferAliceWords =
    "100001 Alice%20Kim Ally Y 1 %00 %00 alice@parley.test 100001 alice.orchard 900001 "
    "010-1111-0001 "
    "alice@parley.test %00 N token-alice ticket-alice\r\n";

QString inHome(const QString &name)
{
    return QDir(parley::test::isolatedHome()).filePath(name);
}

// A chain file (server first) with the server's key, and the DER of the
// server certificate and of the CA's after it.
struct Certificates {
    QString chain, key;
    QByteArray serverDer, caDer;
};

// The shared test chain: the server certificate signed by the test CA.
Certificates serverCertificates()
{
    const parley::test::TestPki &pki = parley::test::TestPki::shared();
    // An empty Certificates comes back when the test PKI was not made or the chain file does not
    // hold exactly two certificates; SetUp then fails on the empty serverDer instead of starting
    // the service.
    if (!pki.made)
        return {};
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(pki.goodChain);
    if (chain.size() != 2)
        return {};
    // The chain lists the server first, so index 0 is the server certificate and index 1 is the
    // CA's.
    return {pki.goodChain, pki.key, chain[0].toDer(), chain[1].toDer()};
}

// Another server's: the test CA's own certificate alone, with a key that is
// not the server's.
Certificates otherServerCertificates()
{
    const parley::test::TestPki &pki = parley::test::TestPki::shared();
    if (!pki.made)
        return {};
    // The DER fields stay empty because only the file paths are used, to start the second service.
    return {pki.caPem, pki.caKey, {}, {}};
}

// Copies the blob's bytes into a new array; the blob itself is not freed here.
QByteArray blobBytes(const _NBLOB &blob)
{
    return QByteArray(reinterpret_cast<const char *>(blob.data), qsizetype(blob.size));
}

// The library's client side of one connection.
class CofferClient {
public:
    // mSession is given a pointer to mContext, which is declared first and so constructed first;
    // the context's Init(0) runs in the constructor body, after both members exist.
    CofferClient() : mSession(&mContext) { mContext.Init(0); }
    bool init(const QByteArray &keyInfo)
    {
        // Takes the base64 key information exactly as offer returned it and reports whether the
        // library accepted it.
        return mSession.Init(reinterpret_cast<const unsigned char *>(keyInfo.constData()),
                             unsigned(keyInfo.size()), COFFER_BLOB_BASE64, 0);
    }
    QByteArray exportedKey()
    {
        const _NBLOB *key = mSession.ExportSessionKey(COFFER_BLOB_BASE64);
        return key ? blobBytes(*key) : QByteArray();
    }
    QByteArray encrypt(const QByteArray &plain)
    {
        return take(mSession.EncryptMessage(reinterpret_cast<const unsigned char *>(plain.constData()),
                                            unsigned(plain.size()), COFFER_BLOB_BASE64));
    }
    QByteArray decrypt(const QByteArray &text)
    {
        return take(mSession.DecryptMessage(reinterpret_cast<const unsigned char *>(text.constData()),
                                            unsigned(text.size()), COFFER_BLOB_BASE64));
    }

private:
    // Copies a blob the library returned and then destroys it, so encrypt and decrypt keep nothing
    // owned; a null blob yields an empty array.
    static QByteArray take(_NBLOB *blob)
    {
        if (!blob)
            return {};
        const QByteArray bytes = blobBytes(*blob);
        DestroyBlob(blob);
        return bytes;
    }
    CCofferContext mContext;
    CNClientSession mSession;
};

class CofferSignInTest : public ServiceTest {
protected:
    static void SetUpTestSuite()
    {
        // Allocated once per suite and deleted in TearDownTestSuite, so the certificate files are
        // read once for all tests in the suite.
        sCerts = new Certificates(serverCertificates());
        sOtherCerts = new Certificates(otherServerCertificates());
    }
    static void TearDownTestSuite()
    {
        delete sCerts;
        delete sOtherCerts;
    }
    void SetUp() override
    {
        ASSERT_FALSE(sCerts->serverDer.isEmpty()) << "the openssl tool made no certificates";
        ServiceOptions options;
        options.certChainFile = sCerts->chain;
        options.keyFile = sCerts->key;
        startService(options, /*mirrorCipher=*/false);
    }
    // NCPT on a fresh connection; answers the server key information.
    QByteArray offer(RawPeer &client)
    {
        client.send("NCPT 1 alice@parley.test PRM 0\r\n");
        const auto line = client.readLine();
        // The answer line ends with the byte count of the base64 body that follows; a missing line
        // or any other prefix gives an empty result, which callers treat as a failed offer.
        if (!line || !line->startsWith("NCPT 1 PRM BASE64 "))
            return {};
        // value_or turns a short or failed read into an empty array.
        return client.readBytes(line->split(' ').last().toInt()).value_or(QByteArray());
    }
    bool agree(RawPeer &client, CofferClient &coffer)
    {
        const QByteArray info = offer(client);
        if (info.isEmpty() || !coffer.init(info))
            return false;
        const QByteArray key = coffer.exportedKey();
        // PRVK carries the exported key as a counted body: the line gives its length and the key
        // bytes follow right after the CRLF.
        client.send("PRVK 2 BASE64 " + QByteArray::number(key.size()) + "\r\n" + key);
        // Only an exact "PRVK 2 OK" counts; an empty optional from readLine compares unequal.
        return client.readLine() == QByteArray("PRVK 2 OK");
    }

    static Certificates *sCerts;
    static Certificates *sOtherCerts;
};

Certificates *CofferSignInTest::sCerts = nullptr;
Certificates *CofferSignInTest::sOtherCerts = nullptr;

} // namespace

TEST_F(CofferSignInTest, OffersTheGivenCertificateAndChain)
{
    auto client = connectNotification();
    // The offer is base64 text, so it is decoded before DecodeKeyInfo, which takes the raw bytes.
    const QByteArray info = QByteArray::fromBase64(offer(*client));
    ASSERT_FALSE(info.isEmpty());
    _COFFER_KEYINFO keyInfo{};
    ASSERT_TRUE(DecodeKeyInfo(&keyInfo, reinterpret_cast<const unsigned char *>(info.constData()),
                              unsigned(info.size()), /*allowMissingHash=*/0));
    EXPECT_EQ(keyInfo.version, 3u);
    EXPECT_EQ(keyInfo.header.hash.size, 16u); // the server random
    // The payload is the server certificate, and the header holds the rest of the chain, here the
    // CA alone.
    EXPECT_EQ(blobBytes(keyInfo.payload), sCerts->serverDer);
    ASSERT_EQ(keyInfo.header.certCount, 1);
    EXPECT_EQ(blobBytes(keyInfo.header.pCerts[0]), sCerts->caDer);
    // Releases what DecodeKeyInfo filled in before the second connection is opened.
    FreeKeyInfo(&keyInfo);

    // Each connection draws its own server random.
    auto second = connectNotification();
    EXPECT_NE(offer(*second), QByteArray());
}

TEST_F(CofferSignInTest, SignsInUnderTheAgreedKey)
{
    auto client = connectNotification();
    CofferClient coffer;
    ASSERT_TRUE(agree(*client, coffer));
    // The password is enciphered first and placed in the sign-in text, and that whole text is
    // enciphered again to form the LIN4 body.
    const QByteArray body = coffer.encrypt(signInText(coffer.encrypt("alice-pw"), "NE3"));
    client->send(lin4(3, "alice@parley.test", "NE3", body));
    const auto line = client->readLine();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->startsWith("LIN4 3 alice@parley.test NE3 ")) << line->toStdString();
    // The body length is the last word of the LIN4 line; decrypting the body under the same
    // session must give Alice's account words exactly.
    const auto answer = client->readBytes(line->split(' ').last().toInt());
    ASSERT_TRUE(answer);
    EXPECT_EQ(coffer.decrypt(*answer), kCofferAliceWords);
}

TEST_F(CofferSignInTest, RefusesAWrongPasswordAndAKeyMadeForAnotherServer)
{
    auto client = connectNotification();
    CofferClient coffer;
    ASSERT_TRUE(agree(*client, coffer));
    client->send(lin4(3, "alice@parley.test", "NE3",
                      coffer.encrypt(signInText(coffer.encrypt("bob-pw"), "NE3"))));
    // Under a good session, the wrong password is answered with 301 and the transaction number 3.
    EXPECT_EQ(client->readLine(), QByteArray("301 3"));

    // A client that answered another server's offer: its session key is
    // enciphered to a certificate whose private key we do not hold.
    LocalService other;
    ServiceOptions options;
    options.certChainFile = sOtherCerts->chain;
    options.keyFile = sOtherCerts->key;
    QString error;
    // A second service runs with the CA certificate and the CA key as its pair; its offer is used
    // only to make a session key that the service under test cannot open.
    ASSERT_TRUE(other.start(options, &error)) << error.toStdString();
    RawPeer otherClient(other.notificationPort());
    CofferClient stray;
    ASSERT_TRUE(stray.init(offer(otherClient)));
    const QByteArray strayKey = stray.exportedKey();

    auto victim = connectNotification();
    // This connection gets its own offer first and is then sent the key made for the other
    // service; the answer is 502 with transaction number 2.
    ASSERT_FALSE(offer(*victim).isEmpty());
    victim->send("PRVK 2 BASE64 " + QByteArray::number(strayKey.size()) + "\r\n" + strayKey);
    EXPECT_EQ(victim->readLine(), QByteArray("502 2"));
}

TEST(CofferKeyExchangeFiles, RefusesFilesItCannotUse)
{
    const QString empty = inHome(QStringLiteral("empty.pem"));
    {
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no certificate here\n");
    }
    // The good chain and key supply the usable half of each case, so every case has exactly one
    // missing, empty or unreadable file, or a missing key.
    const Certificates certs = serverCertificates();
    ASSERT_FALSE(certs.chain.isEmpty());
    struct Case {
        QString chain, key;
        const char *error;
    } const cases[] = {
        {inHome(QStringLiteral("missing.pem")), certs.key, "missing.pem"},
        {empty, certs.key, "holds no PEM certificate"},
        {certs.chain, inHome(QStringLiteral("missing.key")), "cannot read the private key"},
        {certs.chain, QString(), "--cert-chain and --key go together"},
    };
    // Each case starts a fresh service; the error must start with the key exchange prefix and name
    // the specific problem, such as the missing file's name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        LocalService service;
        ServiceOptions options;
        options.certChainFile = c.chain;
        options.keyFile = c.key;
        QString error;
        EXPECT_FALSE(service.start(options, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("key exchange: "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
}
