// The sign-in's widget-free decisions: retry delays, the certificate
// alert's explanations and what the certificate dialog reads of a
// certificate.
#include "Shell/SignIn/CertificateSummary.h"
#include "Shell/SignIn/KCCertAlertWindow.h"
#include "Shell/SignIn/RetrySchedule.h"
#include "TestPki.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;

namespace {

// Wraps a constant as the random source, so every draw returns `value` and each expected delay
// below is fixed.
RetrySchedule::Random fixed(int value)
{
    return [value] { return value; };
}

// Runs the openssl tool with `input` on its standard input and returns what it wrote to standard
// output; a failed start or a run past 30 seconds gives what was read so far, often nothing, which
// callers check as an empty result.
QByteArray opensslBytes(const QStringList &arguments, const QByteArray &input)
{
    QProcess tool;
    tool.start(QStringLiteral(PARLEY_OPENSSL_TOOL), arguments);
    tool.write(input);
    // Closing the write side gives the tool end of input; without it a command that reads its
    // input to the end would wait out the timeout.
    tool.closeWriteChannel();
    tool.waitForFinished(30000);
    return tool.readAllStandardOutput();
}

QString openssl(const QStringList &arguments, const QByteArray &input)
{
    // Trims the newline the tool prints, so its text compares equal to the summary's strings.
    return QString::fromUtf8(opensslBytes(arguments, input)).trimmed();
}

} // namespace

TEST(RetrySchedule, DelaysGrowWithTheNumberOfTheAttempt)
{
    struct Case {
        int random;
        int expected[10]; // attempts 1..10
    };
    // With random 0 the delays step through 2, 6, 10 and 60; with random 7, attempt 1 gives 5,
    // attempt 4 gives 9 and attempt 6 gives 17; from attempt 9 every row gives 60 whatever the
    // random value.
    const Case cases[] = {
        {0, {2, 2, 2, 6, 6, 10, 10, 10, 60, 60}},
        {7, {5, 5, 5, 9, 9, 17, 17, 17, 60, 60}},
        {13, {3, 3, 3, 7, 7, 13, 13, 13, 60, 60}},
    };
    for (const Case &c : cases) {
        for (int attempt = 1; attempt <= 10; ++attempt) {
            SCOPED_TRACE(testing::Message() << "random " << c.random << ", attempt " << attempt);
            EXPECT_EQ(RetrySchedule::delaySeconds(attempt, fixed(c.random)), c.expected[attempt - 1]);
        }
    }
    // Whatever the random source says, each step stays in its range.
    for (int r = 0; r < 200; ++r) {
        EXPECT_GE(RetrySchedule::delaySeconds(1, fixed(r)), 2);
        EXPECT_LE(RetrySchedule::delaySeconds(1, fixed(r)), 5);
        EXPECT_GE(RetrySchedule::delaySeconds(5, fixed(r)), 6);
        EXPECT_LE(RetrySchedule::delaySeconds(5, fixed(r)), 9);
        EXPECT_GE(RetrySchedule::delaySeconds(8, fixed(r)), 10);
        EXPECT_LE(RetrySchedule::delaySeconds(8, fixed(r)), 19);
    }
}

TEST(RetrySchedule, RandForRangeTakesEqualBoundsAsTheLowerBound)
{
    // Equal or reversed bounds give the lower bound however large the random value; with bounds 2
    // and 6 a random 9 gives 3, and with 10 and 20 a random 19 gives 19.
    EXPECT_EQ(RetrySchedule::randForRange(4, 4, fixed(12345)), 4);
    EXPECT_EQ(RetrySchedule::randForRange(4, 3, fixed(12345)), 4);
    EXPECT_EQ(RetrySchedule::randForRange(2, 6, fixed(9)), 3);
    EXPECT_EQ(RetrySchedule::randForRange(10, 20, fixed(19)), 19);
}

TEST(KCCertAlertWindow, EachTrustResultHasItsExplanation)
{
    const struct {
        int code;
        const char *key;
    } cases[] = {
        {-2, "NameCertErr"},        {0, "InvalidCertErr"}, {1, "NoCertErr"},    {4, "NoCertErr"},
        {2, "ConfirmCertErr"},      {3, "DenyCertErr"},    {5, "RecoverableCertErr"},
        {6, "FatalCertErr"},        {7, "OtherCertErr"},   {-1, "UnknownCertErr"}, {42, "UnknownCertErr"},
    };
    // Codes 1 and 4 share one key, and any code not listed, negative or past the table, falls to
    // the unknown key.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KCCertAlertWindow::explanationKeyForCode(c.code), QLatin1String(c.key));
    }
}

TEST(CertificateSummary, ReadsWhatTheOpensslToolReads)
{
    const parley::test::TestPki &pki = parley::test::TestPki::shared();
    ASSERT_TRUE(pki.made);
    QFile pem(pki.goodChain);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    const QByteArray chain = pem.readAll();
    // The chain file holds the server certificate first, and `x509` converts only the first
    // certificate of its input, so `der` is the server's certificate alone.
    const QByteArray der = opensslBytes({"x509", "-outform", "DER"}, chain);
    ASSERT_FALSE(der.isEmpty());

    const auto summary = CertificateSummary::fromDer(der);
    ASSERT_TRUE(summary.has_value());
    const QString fingerprint = openssl({"x509", "-noout", "-fingerprint", "-sha256"}, chain);
    // The tool prefixes its output, so the summary's fingerprint must be exactly the text after
    // that prefix, in the same digest formatting.
    EXPECT_EQ(QStringLiteral("sha256 Fingerprint=") + summary->sha256, fingerprint);
    EXPECT_EQ(QStringLiteral("subject=") + summary->subject,
              openssl({"x509", "-noout", "-subject", "-nameopt", "RFC2253"}, chain));
    EXPECT_EQ(QStringLiteral("issuer=") + summary->issuer,
              openssl({"x509", "-noout", "-issuer", "-nameopt", "RFC2253"}, chain));
    EXPECT_EQ(summary->subject, QStringLiteral("CN=ns.parley.test"));
    EXPECT_EQ(summary->issuer, QStringLiteral("CN=Parley Test CA"));
    // Two days of validity, from the moment it was made.
    EXPECT_EQ(summary->notBefore.daysTo(summary->notAfter), 2);
    EXPECT_LE(summary->notBefore, QDateTime::currentDateTimeUtc());

    // Garbage, a complete certificate with one trailing byte and a truncated half are all refused,
    // so the whole input must be exactly one certificate.
    EXPECT_FALSE(CertificateSummary::fromDer(QByteArray("not a certificate")).has_value());
    EXPECT_FALSE(CertificateSummary::fromDer(der + QByteArray(1, '\0')).has_value());
    EXPECT_FALSE(CertificateSummary::fromDer(der.left(der.size() / 2)).has_value());
}
