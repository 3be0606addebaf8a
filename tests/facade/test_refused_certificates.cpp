// Server certificates that are refused outright: the chain is the test
// authority's (which the client trusts), but the server certificate is not
// meant for a server, its key or signature is too weak, or its signature does
// not verify. The certificate alert explains the refusal without a Continue,
// and even an alert that answers Continue does not let the sign-in go on.
#include "FacadeFixture.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "PLRecordingCertAlert.h"
#include "TestSupport.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"

#include <coffer_verify.h>

#include <QDir>
#include <QFile>

using namespace facade::test;

namespace {

struct Refusal {
    const char *name;
    int bits;
    const char *digest;
    const char *extensions; // the server certificate's, in an openssl extension file
    bool badSignature;      // its signature's last byte changed
};

void PrintTo(const Refusal &refusal, std::ostream *os) { *os << refusal.name; }

class RefusedCertificateTest : public FacadeTest, public ::testing::WithParamInterface<Refusal>
{
protected:
    void TearDown() override
    {
        parley::PLCertAlert::setShared(nullptr);
        FacadeTest::TearDown();
    }

    // Makes the server's chain (server certificate, then the authority's) and
    // key for the case; false when the openssl tool failed.
    bool makeChain(QString *chain, QString *key)
    {
        const QDir home(parley::test::isolatedHome());
        const QString base = home.filePath(QStringLiteral("refused-%1").arg(QLatin1String(GetParam().name)));
        const auto at = [&](const char *suffix) { return base + QLatin1String(suffix); };
        QFile extensions(at(".ext"));
        if (!extensions.open(QIODevice::WriteOnly))
            return false;
        extensions.write(QByteArray("[server]\nbasicConstraints = CA:FALSE\n") + GetParam().extensions);
        extensions.close();
        const QString issuerPem = home.filePath(QStringLiteral("ca.pem"));
        const QString issuerKey = home.filePath(QStringLiteral("ca.key"));
        *key = at(".key");
        const bool made =
            openssl({"req", "-new", "-newkey", QStringLiteral("rsa:%1").arg(GetParam().bits), "-nodes", "-keyout",
                     *key, "-subj", "/CN=ns.parley.test", "-out", at(".csr")})
            && openssl({"x509", "-req", "-in", at(".csr"), "-CA", issuerPem, "-CAkey", issuerKey, "-CAcreateserial",
                        "-days", "2", QStringLiteral("-%1").arg(QLatin1String(GetParam().digest)), "-extfile",
                        at(".ext"), "-extensions", "server", "-out", at(".pem")});
        if (!made)
            return false;
        if (GetParam().badSignature) {
            if (!openssl({"x509", "-in", at(".pem"), "-outform", "DER", "-out", at(".der")}))
                return false;
            QByteArray der = readAll(at(".der"));
            if (der.isEmpty())
                return false;
            der[der.size() - 1] = char(der.at(der.size() - 1) ^ 0x01);
            QFile tampered(at(".der"));
            if (!tampered.open(QIODevice::WriteOnly) || tampered.write(der) != der.size())
                return false;
            tampered.close();
            if (!openssl({"x509", "-inform", "DER", "-in", at(".der"), "-out", at(".pem")}))
                return false;
        }
        // The authority's certificate completes the chain.
        QFile file(at(".chain"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(readAll(at(".pem")) + readAll(home.filePath(QStringLiteral("ca.pem"))));
        *chain = at(".chain");
        return true;
    }
};

} // namespace

TEST_P(RefusedCertificateTest, ContinueAtTheAlertDoesNotSignIn)
{
    QString chain;
    QString key;
    ASSERT_TRUE(makeChain(&chain, &key));
    mService = std::make_unique<localservice::LocalService>();
    localservice::ServiceOptions options;
    options.certChainFile = chain;
    options.keyFile = key;
    QString error;
    ASSERT_TRUE(mService->start(options, &error)) << error.toStdString();

    parley::PLRecordingCertAlert alert;
    alert.setAnswers({parley::PLCertAlert::Continue, parley::PLCertAlert::Continue});
    parley::PLCertAlert::setShared(&alert);
    parley::PLEndpoints endpoints;
    endpoints.dispatchHost = QStringLiteral("127.0.0.1");
    endpoints.dispatchPort = mService->dispatchPort();
    parley::PLEndpoints::setCurrent(endpoints);
    mSession = std::make_unique<parley::PLParleySession>();
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});

    const auto refused = waitFor(QLatin1String(parley::notifications::kCertError), 0, 30000);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->userInfo.value(QStringLiteral("error")).toInt(), -1);
    ASSERT_EQ(alert.requests().size(), 1);
    EXPECT_EQ(alert.requests()[0].code, COFFER_TRUST_FATAL);
    EXPECT_EQ(alert.requests()[0].message, parley::KCLocalizedString(QStringLiteral("AlertCertRefused")));
    EXPECT_FALSE(alert.requests()[0].certificates.isEmpty());
    // The exchange ended at the refusal: no session key went to the server.
    for (const auto &record : mService->notificationServer()->received().all())
        for (const QString &line : record->lines)
            EXPECT_FALSE(line.startsWith(QLatin1String("PRVK"))) << line.toStdString();
    EXPECT_FALSE(waitFor(QLatin1String(parley::notifications::kLoginCompleted), 0, 0).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, RefusedCertificateTest,
    ::testing::Values(Refusal{"ClientAuthenticationOnly", 2048, "sha256", "extendedKeyUsage = clientAuth\n", false},
                      Refusal{"Rsa1024", 1024, "sha256", "", false}, Refusal{"Sha1Signature", 2048, "sha1", "", false},
                      Refusal{"BadSignature", 2048, "sha256", "", true}),
    [](const auto &info) { return std::string(info.param.name); });
