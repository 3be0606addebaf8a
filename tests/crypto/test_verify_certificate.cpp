// Server certificate verification on a test PKI made at test time (once a
// day for every process of the suite): trust result codes, the host-name
// verifier, the remembered-certificate shortcut, the path on a given roots
// file and the reversed-string helpers.

#include "CofferTestSupport.h"
#include "TestSupport.h"
#include "coffer.h"
#include "coffer_verify.h"

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <cstdlib>

using namespace coffer_test;

namespace {

// The suffix every accepted host name must end in. Its 8 characters are the count that
// Verifier::check passes to strevncmp, so a different suffix needs a matching count there.
constexpr char kDomain[] = ".example";
// A certificate block whose DER is no certificate.
constexpr char kUndecodableBlock[] = "-----BEGIN CERTIFICATE-----\nMAMCAQA=\n-----END CERTIFICATE-----\n";

// The messenger's kind of verifier: the name must end in the portal's
// 8-character domain. Records every name it was asked about.
struct Verifier {
    // Every host name handed to check, in call order and with repeats kept.
    // TrustResultsFollowTheChain searches this afterwards to show that the verifier was reached
    // for a good name and for a name outside the domain.
    std::vector<std::string> names;
    // Static so that it fits a plain function-pointer callback. The context pointer is cast back
    // to Verifier unchecked, so it must point at one. For example, "talk.parley.example" returns 1
    // and "talk.parley.invalid" returns 0.
    static signed char check(const char *hostName, void *context)
    {
        // The name is recorded before the comparison, so refused names are logged as well.
        static_cast<Verifier *>(context)->names.push_back(hostName);
        // strevncmp compares from the ends of both strings. The ReversedStrings test shows that
        // "example", at 7 characters, fails against ".example" with a count of 8.
        return strevncmp(hostName, kDomain, 8) == 0;
    }
};

// Shares one copy of the test PKI across the suite and picks the roots per test through
// SSL_CERT_FILE and SSL_CERT_DIR. Each test object has its own context and verifier. Tests that
// build sessions call SetUpContext first.
class VerifyCertificateTest : public ::testing::Test {
protected:
    // sharedTestFolder is given a builder for the folder and hands back its path. An empty path
    // means the PKI could not be made.
    static void SetUpTestSuite()
    {
        // Three RSA keys and a rehash: made once and shared by every process,
        // each of which works on a copy of its own (some tests write beside it).
        const QString shared = parley::test::sharedTestFolder(
            QStringLiteral("verify-pki"), [](const QString &dir) { return makeSharedPki(dir.toStdString()); });
        ASSERT_FALSE(shared.isEmpty()) << "the test PKI could not be made";
        // The copy goes into a fresh TempDir held by the static pointer and deleted in
        // TearDownTestSuite. Tests write roots.pem, bundle.pem, untrusted.pem, leaf.pem and the
        // o-* files into it, so the shared folder is never written.
        pki = new TempDir;
        ASSERT_TRUE(parley::test::copyTree(shared, QString::fromStdString(pki->path())));
    }
    // Runs once after the suite's last test in this process.
    static void TearDownTestSuite()
    {
        // Resetting the pointer after the delete leaves no dangling pointer for a later set-up to
        // see.
        delete pki;
        pki = nullptr;
    }

    // make_test_pki.py's files in `dir`, with the root again with trust
    // settings of its own (ca-trusted.pem), an empty roots file (empty.pem),
    // a folder without certificates (nocerts), and a hashed certificate
    // directory holding the root alone (hashed).
    static bool makeSharedPki(const std::string &dir)
    {
        // Every command here is a single shell string, so each path is joined and then
        // shell-quoted.
        const auto at = [&dir](const std::string &name) { return quote(dir + "/" + name); };
        // Only the exit status counts as success; the command's output is ignored.
        const auto ok = [](const std::string &command) { return run(command).status == 0; };
        const std::string tool = quote(opensslTool());
        // The empty roots file is written outside the && chain, so its result never changes the
        // return value.
        writeFile(dir + "/empty.pem", Bytes());
        // The && chain stops at the first failure and returns false. The export needs ca.pem from
        // the script, hence the order. -addtrust and -trustout write the root with trust settings
        // attached, and rehash adds the hash-named links that OpenSSL's directory lookup uses.
        return ok(std::string(PARLEY_PYTHON) + " " + quote(PARLEY_CRYPTO_SCRIPTS "/make_test_pki.py") + " " + quote(dir))
            && ok(tool + " x509 -in " + at("ca.pem") + " -addtrust anyExtendedKeyUsage -trustout -out "
                  + at("ca-trusted.pem"))
            && ok("mkdir " + at("nocerts") + " " + at("hashed") + " && cp " + at("ca.pem") + " " + at("hashed") + " && "
                  + tool + " rehash " + at("hashed"));
    }

    // By default the root comes from ca.pem alone, because the nocerts directory holds no
    // certificates. Tests that need other roots call useRoots again.
    void SetUp() override { useRoots("ca.pem"); }
    // Clearing both variables keeps one test's roots from carrying into the next test run in the
    // same process.
    void TearDown() override
    {
        unsetenv("SSL_CERT_FILE");
        unsetenv("SSL_CERT_DIR");
    }

    // The system's CA certificates become exactly this file and directory.
    static void useRoots(const std::string &file, const std::string &directory = "nocerts")
    {
        // The overwrite flag of 1 makes each call replace the previous roots. setenv keeps its own
        // copy of the strings, so the temporary paths may go away.
        setenv("SSL_CERT_FILE", pki->file(file).c_str(), 1);
        setenv("SSL_CERT_DIR", pki->file(directory).c_str(), 1);
    }

    // A version 3 server key info written by the independent Python server.
    static std::string keyInfo(const std::string &leaf, const std::vector<std::string> &chain,
                               const std::string &algs = "6610,6801")
    {
        // The server random is fixed at 32 '5' characters rather than drawn. The --algs list
        // defaults to the pair that Init accepts elsewhere in these tests.
        std::string command = serverScript() + " keyinfo --version 3 --algs " + algs + " --random " + std::string(32, '5')
                              + " --cert " + quote(pki->file(leaf));
        // Chain files are passed in the order given; longChain supplies them from the highest
        // number down.
        for (const auto &c : chain)
            command += " --chain " + quote(pki->file(c));
        const auto result = run(command);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value. The first line is returned even on failure.
        EXPECT_EQ(result.status, 0);
        // Only the first output line is the key info. With no newline, find gives npos and substr
        // keeps the whole output.
        return result.output.substr(0, result.output.find('\n'));
    }

    // "openssl verify" of the same certificates against the same roots, with
    // the tool's further options.
    static bool opensslVerifies(const std::string &leaf, const std::vector<std::string> &chain, const std::string &roots,
                                const std::string &options = "")
    {
        const std::string tool = quote(opensslTool());
        std::string untrusted;
        // Each chain file is converted from DER to PEM. "|| true" lets a file that does not
        // convert drop out without ending the command.
        for (const auto &c : chain)
            untrusted += "(" + tool + " x509 -inform DER -in " + quote(pki->file(c)) + " 2>/dev/null || true);";
        // The braces send all the conversions into one untrusted.pem, and the trailing true keeps
        // the group valid when the chain is empty. -no-CApath limits the roots to the given file.
        // untrusted.pem and leaf.pem are overwritten on every call.
        std::string command = "{ " + untrusted + " true; } > " + quote(pki->file("untrusted.pem")) + " && " + tool
                              + " x509 -inform DER -in " + quote(pki->file(leaf)) + " -out " + quote(pki->file("leaf.pem"))
                              + " 2>/dev/null && " + tool + " verify -CAfile " + quote(pki->file(roots))
                              + " -no-CApath " + options;
        // -untrusted is added only when there is a chain; otherwise the empty untrusted.pem goes
        // unused.
        if (!chain.empty())
            command += " -untrusted " + quote(pki->file("untrusted.pem"));
        // All output is discarded, so the result rests only on the exit status of the final
        // verify.
        command += " " + quote(pki->file("leaf.pem")) + " > /dev/null 2>&1";
        return run(command).status == 0;
    }

    // Returns long-N.der down to long-1.der. For example, length 3 gives long-3.der, long-2.der,
    // long-1.der; 10 is paired with long10-leaf.der and 11 with long-leaf.der.
    static std::vector<std::string> longChain(int length)
    {
        std::vector<std::string> chain;
        for (int i = length; i >= 1; --i)
            chain.push_back("long-" + std::to_string(i) + ".der");
        return chain;
    }

    // A client session that has read the key info.
    std::unique_ptr<CNClientSession> session(const std::string &leaf, const std::vector<std::string> &chain,
                                             bool withVerifier = true)
    {
        // The session is bound to the fixture's context, so SetUpContext must have run before this
        // is called.
        auto s = std::make_unique<CNClientSession>(&context);
        // Without a verifier the session still reads the key info. ReportsTheOutcome uses this to
        // get code -2 and "Hostname Verifier is null".
        if (withVerifier)
            s->SetHostNameVerifier(&Verifier::check, &verifier);
        const std::string info = keyInfo(leaf, chain);
        // The bytes from bytesOf are a temporary that lives only for this statement, so Init must
        // be done with them on return. A failed Init is recorded but still returns the session.
        EXPECT_TRUE(s->Init(bytesOf(info).data(), unsigned(info.size()), COFFER_BLOB_BASE64, 0));
        return s;
    }

    // leaf.der with inter.der evaluated against the roots in use: whether it
    // passes, and the trust code.
    void expectVerdict(bool ok, int32_t expectedCode)
    {
        // The certificates are always leaf.der and inter.der; callers change only the roots,
        // through useRoots or by rewriting the roots file, between calls.
        auto s = session("leaf.der", {"inter.der"});
        int32_t code = 0;
        // A new session is built on each call, so every verdict comes from a fresh evaluation
        // against the roots as they stand now.
        EXPECT_EQ(s->VerifyServerCertificate(&code), ok);
        EXPECT_EQ(code, expectedCode);
    }

    // One per process, shared by all tests of the suite, and set only in SetUpTestSuite.
    static TempDir *pki;
    // Each test initialises this through SetUpContext before making sessions on it.
    CCofferContext context;
    // Names pile up over every session of one test, because all of them are handed this verifier.
    Verifier verifier;

    // Init(0) must succeed before any CNClientSession is made on the context.
    void SetUpContext() { ASSERT_TRUE(context.Init(0)); }
};

// Out-of-class definition of the static; it stays null until SetUpTestSuite runs.
TempDir *VerifyCertificateTest::pki = nullptr;

} // namespace

TEST_F(VerifyCertificateTest, TrustResultsFollowTheChain)
{
    SetUpContext();
    // The trust codes seen are: 4 for a chain to ca.pem, and 1 when the anchor carries its own
    // trust settings. 5 is for expiry, a missing issuer or an unknown root. 6 is for signature,
    // extension or constraint failures and refused chains. -2 is for host-name failures after the
    // chain passes.
    const struct {
        const char *name;
        std::string leaf;
        std::vector<std::string> chain;
        const char *roots;
        bool ok;
        int32_t code;
        // True only for the 11-certificate chain and the chain with an undecodable member. For
        // these the openssl tool is not consulted, since no trust evaluation took place.
        bool refusedUnevaluated = false; // refused before any trust evaluation
    } cases[] = {
        {"valid chain", "leaf.der", {"inter.der"}, "ca.pem", true, 4},
        {"anchor with its own trust settings", "leaf.der", {"inter.der"}, "ca-trusted.pem", true, 1},
        {"ten chain certificates", "long10-leaf.der", longChain(10), "ca.pem", true, 4},
        {"expired", "expired.der", {"inter.der"}, "ca.pem", false, 5},
        {"not yet valid", "future.der", {"inter.der"}, "ca.pem", false, 5},
        {"self-signed", "selfsigned.der", {}, "ca.pem", false, 5},
        {"issuer missing", "leaf.der", {}, "ca.pem", false, 5},
        {"unknown root", "leaf.der", {"inter.der"}, "empty.pem", false, 5},
        {"bad signature", "badsig.der", {"inter.der"}, "ca.pem", false, 6},
        {"unknown critical extension", "critical.der", {"inter.der"}, "ca.pem", false, 6},
        {"issuer is not a CA", "notca-leaf.der", {"notca.der"}, "ca.pem", false, 6},
        {"path length exceeded", "pathlen-leaf.der", {"pathlen-sub.der", "pathlen0.der"}, "ca.pem", false, 6},
        {"eleven chain certificates", "long-leaf.der", longChain(11), "ca.pem", false, 6, true},
        {"chain certificate that does not decode", "leaf.der", {"inter.der", "ca.pem"}, "ca.pem", false, 6, true},
        {"wrong name", "wrongname.der", {"inter.der"}, "ca.pem", false, -2},
        {"zero byte in the name", "nulname.der", {"inter.der"}, "ca.pem", false, -2},
        {"name longer than 255 bytes", "longname.der", {"inter.der"}, "ca.pem", false, -2},
        {"no common name", "nocn.der", {"inter.der"}, "ca.pem", false, -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The roots are set before the session is built, so the whole evaluation sees the roots of
        // this case.
        useRoots(c.roots);
        auto s = session(c.leaf, c.chain);
        // 12345 is a value that no case expects, so a code left unwritten fails the check.
        int32_t code = 12345;
        ErrorLog errors;
        EXPECT_EQ(s->VerifyServerCertificate(&code), c.ok);
        EXPECT_EQ(code, c.code);
        // "Invalid Certificate" is logged exactly when the verdict is false, including the
        // host-name failures.
        EXPECT_EQ(errors.contains("Invalid Certificate"), !c.ok);
        // The openssl tool agrees on whether the chain itself is trusted.
        if (!c.refusedUnevaluated) {
            // -2 counts as trusted because the chain itself passed and only the name failed. The
            // openssl verify call is given no host name.
            const bool trusted = code == 1 || code == 4 || code == -2;
            EXPECT_EQ(opensslVerifies(c.leaf, c.chain, c.roots), trusted);
        }
    }
    // The verifier saw both the good name and a name ending in .invalid. This shows the name check
    // runs for a passing chain whether it accepts or refuses.
    EXPECT_NE(std::find(verifier.names.begin(), verifier.names.end(), "talk.parley.example"), verifier.names.end());
    EXPECT_NE(std::find(verifier.names.begin(), verifier.names.end(), "talk.parley.invalid"), verifier.names.end());
}

// Certificates made here by the openssl tool, under a root of their own: the
// server-authentication purpose is required wherever a certificate names
// purposes (a CA's too), and RSA-1024 keys and SHA-1 signatures fall below
// the security level asked for. The tool, asked for the same purpose and
// level, agrees on each.
TEST_F(VerifyCertificateTest, ServersMustBeNamedForServingAndStrongEnough)
{
    SetUpContext();
    const std::string tool = quote(opensslTool());
    // The sections give a leaf with no purposes, server only, client and server, and client only.
    // They also give a plain CA and a CA limited to client authentication, which is what makes the
    // purpose rule cover CAs too.
    writeFile(pki->file("o-ext.cnf"), bytesOf("[leaf]\nbasicConstraints = CA:FALSE\n"
                                              "[server]\nbasicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n"
                                              "[both]\nbasicConstraints = CA:FALSE\nextendedKeyUsage = clientAuth, serverAuth\n"
                                              "[client]\nbasicConstraints = CA:FALSE\nextendedKeyUsage = clientAuth\n"
                                              "[ca]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign\n"
                                              "[caclient]\nbasicConstraints = critical, CA:TRUE\n"
                                              "keyUsage = critical, keyCertSign\nextendedKeyUsage = clientAuth\n"));
    // A self-signed RSA-2048 root valid for 2 days. -nodes leaves its key unencrypted so the issue
    // lambda can sign without a passphrase.
    ASSERT_EQ(run(tool + " req -x509 -newkey rsa:2048 -nodes -keyout " + quote(pki->file("o-ca.key")) + " -out "
                  + quote(pki->file("o-ca.pem")) + " -subj /CN=Parley-OpenSSL-Root -days 2 2>/dev/null")
                  .status,
              0);
    // o-NAME.der (and .pem, .key) with a new key of `bits`, issued by `issuer`
    // with the extensions of `section`, signed with `digest`.
    const auto issue = [&](const std::string &name, int bits, const std::string &issuer, const std::string &section,
                           const std::string &digest, const std::string &cn) {
        // The base path without extension; the .key, .csr, .pem and .der files all hang off it.
        const std::string base = pki->file("o-" + name);
        // req makes the key and request, x509 -req signs it with the issuer's key and the chosen
        // digest, and a last x509 writes the DER that the session reads. -CAcreateserial creates
        // the serial file on first use.
        const auto made = run(tool + " req -new -newkey rsa:" + std::to_string(bits) + " -nodes -keyout "
                              + quote(base + ".key") + " -subj " + quote("/CN=" + cn) + " -out " + quote(base + ".csr")
                              + " 2>/dev/null && " + tool + " x509 -req -in " + quote(base + ".csr") + " -CA "
                              + quote(pki->file("o-" + issuer + ".pem")) + " -CAkey "
                              + quote(pki->file("o-" + issuer + ".key")) + " -CAcreateserial -days 2 -" + digest
                              + " -extfile " + quote(pki->file("o-ext.cnf")) + " -extensions " + section + " -out "
                              + quote(base + ".pem") + " 2>/dev/null && " + tool + " x509 -in " + quote(base + ".pem")
                              + " -outform DER -out " + quote(base + ".der"));
        // An ASSERT in a lambda returns only from the lambda, so failures are gathered and acted
        // on by the HasFatalFailure check below.
        ASSERT_EQ(made.status, 0) << name;
    };
    const std::string host = "talk.parley.example";
    // Issuers are made before the certificates they sign, because issue reads o-ISSUER.pem and
    // o-ISSUER.key.
    issue("inter", 2048, "ca", "ca", "sha256", "Parley OpenSSL Intermediate");
    issue("inter-client", 2048, "ca", "caclient", "sha256", "Parley OpenSSL Client CA");
    issue("inter-weak", 1024, "ca", "ca", "sha256", "Parley OpenSSL Weak CA");
    issue("plain", 2048, "inter", "leaf", "sha256", host);
    issue("server", 2048, "inter", "server", "sha256", host);
    issue("both", 2048, "inter", "both", "sha256", host);
    issue("client", 2048, "inter", "client", "sha256", host);
    issue("weak", 1024, "inter", "server", "sha256", host);
    issue("sha1", 2048, "inter", "server", "sha1", host);
    issue("under-client-ca", 2048, "inter-client", "server", "sha256", host);
    issue("under-weak-ca", 2048, "inter-weak", "server", "sha256", host);
    // Any failed issue stops the test here, so no case runs against missing files.
    if (HasFatalFailure())
        return;

    const struct {
        const char *name;
        std::string leaf;
        std::string inter;
        bool ok;
        int32_t code;
    } cases[] = {
        {"no purposes named", "o-plain.der", "o-inter.der", true, 4},
        {"server authentication", "o-server.der", "o-inter.der", true, 4},
        {"client and server authentication", "o-both.der", "o-inter.der", true, 4},
        {"client authentication only", "o-client.der", "o-inter.der", false, 6},
        {"a CA named for client authentication only", "o-under-client-ca.der", "o-inter-client.der", false, 6},
        {"RSA-1024 key", "o-weak.der", "o-inter.der", false, 6},
        {"SHA-1 signature", "o-sha1.der", "o-inter.der", false, 6},
        {"a CA with an RSA-1024 key", "o-under-weak-ca.der", "o-inter-weak.der", false, 6},
    };
    // Every case uses o-ca.pem as its roots, with the default nocerts directory.
    useRoots("o-ca.pem");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session(c.leaf, {c.inter});
        int32_t code = 0;
        EXPECT_EQ(s->VerifyServerCertificate(&code), c.ok);
        EXPECT_EQ(code, c.code);
        // -purpose sslserver and -auth_level 2 ask the tool for the server purpose and the
        // security level the library applies.
        EXPECT_EQ(opensslVerifies(c.leaf, {c.inter}, "o-ca.pem", "-purpose sslserver -auth_level 2"), c.ok);
        // The path on a given roots file asks the same.
        Bytes leafBytes = bytesOf(readFile(pki->file(c.leaf)));
        Bytes interBytes = bytesOf(readFile(pki->file(c.inter)));
        // The _NBLOB points into leafBytes, which must outlive the call below.
        const _NBLOB leaf{uint32_t(leafBytes.size()), leafBytes.data()};
        const _NBLOB inter{uint32_t(interBytes.size()), interBytes.data()};
        ErrorLog errors;
        // A chain count of 1 with the one intermediate. The roots file is named directly, not
        // taken from the environment.
        EXPECT_EQ(openssl_VerifyCertificate(&leaf, 1, &inter, pki->file("o-ca.pem").c_str(), &Verifier::check,
                                            &verifier),
                  c.ok);
    }
}

TEST_F(VerifyCertificateTest, RootsComeFromTheCertificateFileThenTheDirectory)
{
    SetUpContext();
    const struct {
        const char *name;
        const char *file;
        const char *directory;
        bool ok;
        int32_t code;
    } cases[] = {
        {"root in the directory only", "empty.pem", "hashed", true, 4},
        {"no certificate file", "none.pem", "hashed", true, 4},
        {"root in neither", "empty.pem", "nocerts", false, 5},
        {"the file's anchor comes first", "ca-trusted.pem", "hashed", true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The directory names are folders in the PKI copy: hashed holds the rehashed root and
        // nocerts holds nothing.
        useRoots(c.file, c.directory);
        expectVerdict(c.ok, c.code);
    }
}

TEST_F(VerifyCertificateTest, RootsFileIsReadAgainForEachEvaluation)
{
    SetUpContext();
    const std::string root = readFile(pki->file("ca.pem"));
    const std::string trustedRoot = readFile(pki->file("ca-trusted.pem"));
    // A certificate block that does not decode makes the whole file unusable.
    const std::string broken = kUndecodableBlock;
    // A file's line ends at a zero byte: what follows it on the line is not read.
    std::string withZeroByte = root;
    // The second newline ends the first base64 line, and 10 bytes before it lies inside that line.
    // For a 27-character BEGIN line and a 64-character base64 line, the newlines sit at 27 and 92,
    // so byte 82 becomes zero.
    withZeroByte[root.find('\n', root.find('\n') + 1) - 10] = '\0';
    std::string zeroAfterTheEnd = root;
    // Inserted just before the final newline, after the END marker on its line. The explicit
    // length 15 is needed because the literal begins with a zero byte, where the const char *
    // constructor would stop.
    zeroAfterTheEnd.insert(root.rfind('\n'), std::string("\0 trailing text", 15));
    const struct {
        const char *name;
        std::string content;
        bool ok;
        int32_t code;
    } steps[] = {
        {"the root", root, true, 4},
        {"nothing, at the same size", std::string(root.size(), '\n'), false, 5},
        {"the root again", root, true, 4},
        {"the root with trust settings", trustedRoot, true, 1},
        {"an empty file", "", false, 5},
        {"a broken certificate, then the root", broken + root, false, 5},
        {"the root, then a broken certificate", root + broken, false, 5},
        {"a zero byte within a line of the root", withZeroByte, false, 5},
        {"a zero byte and text after the end line", zeroAfterTheEnd, true, 4},
        {"the root once more", root, true, 4},
    };
    // The variable stays fixed while the file under it is rewritten for each step.
    useRoots("roots.pem");
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Written before each verdict, and expectVerdict makes a new session, so every step reads
        // the file as it is now.
        writeFile(pki->file("roots.pem"), bytesOf(step.content));
        expectVerdict(step.ok, step.code);
    }
}

// A bundle of many roots is read without its keys, and a root decoded in full
// when an evaluation asks for its subject: every outcome must be the one the
// openssl tool gives with the same bundle, wherever the root sits in it and
// whatever else shares its name.
TEST_F(VerifyCertificateTest, ABundleOfRootsTrustsAsTheOpensslToolDoes)
{
    SetUpContext();
    const std::string fillers = readFile(pki->file("fillers.pem"));
    const std::string root = readFile(pki->file("ca.pem"));
    const std::string broken = kUndecodableBlock;
    // The split falls on the first block start at or after the middle of fillers, so the root is
    // inserted between whole blocks.
    const size_t half = fillers.find("-----BEGIN", fillers.size() / 2);
    const struct {
        const char *name;
        std::string bundle;
        bool ok;
        int32_t code;
    } cases[] = {
        {"the root among others", fillers.substr(0, half) + root + fillers.substr(half), true, 4},
        {"others only", fillers, false, 5},
        // Without key identifiers the first of the name in the file is taken,
        // as the tool takes it: the order of the file is kept.
        {"the root after one of its name with another key",
         fillers + readFile(pki->file("impostor-ca.pem")) + root, false, 6},
        {"the root before one of its name with another key",
         fillers + root + readFile(pki->file("impostor-ca.pem")), true, 4},
        {"the root with trust settings among others", fillers + readFile(pki->file("ca-trusted.pem")), true, 1},
        {"a block that does not decode", fillers + broken + root, false, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(pki->file("bundle.pem"), bytesOf(c.bundle));
        useRoots("bundle.pem");
        // Each round builds its own session on the unchanged file, so the second round shows a
        // repeated read gives the same verdict.
        for (int round = 0; round < 2; ++round) { // the second reads the same content again
            expectVerdict(c.ok, c.code);
        }
        // The tool is asked once per case, with the same bundle file that was just evaluated.
        EXPECT_EQ(opensslVerifies("leaf.der", {"inter.der"}, "bundle.pem"), c.ok);
    }
}

TEST_F(VerifyCertificateTest, ReportsTheOutcome)
{
    SetUpContext();
    {
        auto s = session("leaf.der", {"inter.der"});
        ErrorLog errors;
        int32_t code = 0;
        EXPECT_TRUE(s->VerifyServerCertificate(&code));
        // A passing evaluation logs this exact trust-setting text.
        EXPECT_TRUE(errors.contains("The user did not specify a trust setting. This value is termed 'Use System "
                                    "Policy.' This is the default user setting."));
    }
    {
        auto s = session("expired.der", {"inter.der"});
        ErrorLog errors;
        int32_t code = 0;
        EXPECT_FALSE(s->VerifyServerCertificate(&code));
        EXPECT_TRUE(errors.contains("Verifying certificate is failed."));
        // rfind with position 0 checks that the first logged message starts with this text.
        EXPECT_EQ(errors.messages().front().rfind("Trust denied; retry after changing settings.", 0), 0u);
    }
    {
        auto s = session("wrongname.der", {"inter.der"});
        ErrorLog errors;
        int32_t code = 0;
        EXPECT_FALSE(s->VerifyServerCertificate(&code));
        EXPECT_TRUE(errors.contains("Invalid certificate's hostname."));
    }
    {
        auto s = session("leaf.der", {"inter.der"}, false);
        ErrorLog errors;
        int32_t code = 0;
        EXPECT_FALSE(s->VerifyServerCertificate(&code));
        // Without a verifier the result is -2 even though this chain passes in the other tests.
        EXPECT_EQ(code, -2);
        EXPECT_TRUE(errors.contains("Hostname Verifier is null"));
    }
    {
        CNClientSession notStarted(&context);
        int32_t code = 42;
        EXPECT_FALSE(notStarted.VerifyServerCertificate(&code));
        // A session that never read a key info refuses and overwrites the code with 0.
        EXPECT_EQ(code, 0);
    }
}

TEST_F(VerifyCertificateTest, AcceptedCertificatesPassUnevaluatedNextTime)
{
    SetUpContext();
    // The self-signed certificate comes with inter.der as its chain, and the evaluation below
    // refuses it with 5.
    const std::string info = keyInfo("selfsigned.der", {"inter.der"});
    CNClientSession s(&context);
    s.SetHostNameVerifier(&Verifier::check, &verifier);
    ASSERT_TRUE(s.Init(bytesOf(info).data(), unsigned(info.size()), COFFER_BLOB_BASE64, 0));
    int32_t code = 0;
    EXPECT_FALSE(s.VerifyServerCertificate(&code));
    EXPECT_EQ(code, 5);

    // After this call, the same certificate that was just refused passes with code 1 and logs
    // nothing.
    s.IgnoreNextSameCertError();
    // Created only now, so the earlier refusal's messages are not in this log; it keeps collecting
    // through the later checks.
    ErrorLog errors;
    code = 0;
    EXPECT_TRUE(s.VerifyServerCertificate(&code));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(errors.messages().empty());

    // Other certificates with a chain of the same length get a normal evaluation.
    const std::string otherInfo = keyInfo("expired.der", {"inter.der"});
    // The same session object reads a new key info, replacing the certificate that was let
    // through.
    ASSERT_TRUE(s.Init(bytesOf(otherInfo).data(), unsigned(otherInfo.size()), COFFER_BLOB_BASE64, 0));
    code = 0;
    EXPECT_FALSE(s.VerifyServerCertificate(&code));
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(errors.contains("Verifying certificate is failed."));
    // And a good certificate passes on its own merits.
    const std::string goodInfo = keyInfo("leaf.der", {"inter.der"});
    ASSERT_TRUE(s.Init(bytesOf(goodInfo).data(), unsigned(goodInfo.size()), COFFER_BLOB_BASE64, 0));
    // code still holds 5 from before; the call overwrites it with 4.
    EXPECT_TRUE(s.VerifyServerCertificate(&code));
    EXPECT_EQ(code, 4);
}

TEST_F(VerifyCertificateTest, EvaluatesTheCertificateOfTheLastKeyInfoRead)
{
    SetUpContext();
    // Bytes after the server certificate: the session takes the certificate,
    // the evaluation refuses it as undecodable.
    Bytes trailing = bytesOf(readFile(pki->file("leaf.der")));
    // A single zero byte after the DER is enough for the evaluation to refuse the certificate.
    trailing.push_back(0);
    writeFile(pki->file("leaf-trailing.der"), trailing);
    {
        auto s = session("leaf-trailing.der", {"inter.der"});
        int32_t code = 0;
        EXPECT_FALSE(s->VerifyServerCertificate(&code));
        // The same code 6 given for other refused certificates.
        EXPECT_EQ(code, 6);
    }
    // A key info refused for its algorithms still replaces the one read before.
    const struct {
        const char *name;
        std::string first;
        std::string second;
        bool ok;
        int32_t code;
    } cases[] = {
        {"good, then expired", "leaf.der", "expired.der", false, 5},
        {"expired, then good", "expired.der", "leaf.der", true, 4},
        {"good, then trailing bytes", "leaf.der", "leaf-trailing.der", false, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session(c.first, {"inter.der"});
        // This algorithm list makes Init fail, as the next line expects. The verdicts below show
        // that the certificate of this refused key info is the one evaluated.
        const std::string refused = keyInfo(c.second, {"inter.der"}, "6602");
        EXPECT_FALSE(s->Init(bytesOf(refused).data(), unsigned(refused.size()), COFFER_BLOB_BASE64, 0));
        int32_t code = 0;
        EXPECT_EQ(s->VerifyServerCertificate(&code), c.ok);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(VerifyCertificateTest, TooLongAChainIsNeverRemembered)
{
    SetUpContext();
    auto s = session("long-leaf.der", longChain(11));
    int32_t code = 0;
    EXPECT_FALSE(s->VerifyServerCertificate(&code));
    EXPECT_EQ(code, 6);
    // The remembered-certificate shortcut does not apply to this chain: the second evaluation
    // still refuses with 6.
    s->IgnoreNextSameCertError();
    EXPECT_FALSE(s->VerifyServerCertificate(&code));
    EXPECT_EQ(code, 6);
    // No certificate array is kept for this refused chain.
    EXPECT_EQ(s->GetCertificateCFArray(), nullptr);
}

TEST_F(VerifyCertificateTest, CertificateArrayHoldsTheServerCertificateThenTheChain)
{
    SetUpContext();
    const struct {
        std::string leaf;
        std::vector<std::string> chain;
    } cases[] = {{"leaf.der", {"inter.der"}}, {"selfsigned.der", {}}, {"long10-leaf.der", longChain(10)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.leaf);
        auto s = session(c.leaf, c.chain);
        // The caller owns the returned stack and frees it and its certificates with
        // sk_X509_pop_free below.
        STACK_OF(X509) *array = s->GetCertificateCFArray();
        ASSERT_NE(array, nullptr);
        // The stack holds the leaf plus one entry per chain file, e.g. 11 for the ten-certificate
        // chain.
        ASSERT_EQ(size_t(sk_X509_num(array)), c.chain.size() + 1);
        for (int i = 0; i < sk_X509_num(array); ++i) {
            unsigned char *der = nullptr;
            // With der null, i2d_X509 allocates the buffer itself, which is why OPENSSL_free
            // follows.
            const int length = i2d_X509(sk_X509_value(array, i), &der);
            // Entry 0 is the server certificate and entry i is chain[i-1], byte for byte, so the
            // order of the key info is kept.
            EXPECT_EQ(Bytes(der, der + length), bytesOf(readFile(pki->file(i == 0 ? c.leaf : c.chain[size_t(i - 1)]))));
            OPENSSL_free(der);
        }
        sk_X509_pop_free(array, X509_free);
    }
}

TEST_F(VerifyCertificateTest, VerifiesAgainstAGivenRootsFile)
{
    // The returned _NBLOB points into storage, so each Bytes is declared outside the lambda and
    // outlives every call.
    auto blob = [](const std::string &file, Bytes &storage) {
        storage = bytesOf(readFile(pki->file(file)));
        return _NBLOB{uint32_t(storage.size()), storage.data()};
    };
    Bytes leafBytes, interBytes, wrongBytes;
    const _NBLOB leaf = blob("leaf.der", leafBytes);
    const _NBLOB inter = blob("inter.der", interBytes);
    const _NBLOB wrong = blob("wrongname.der", wrongBytes);
    const struct {
        const char *name;
        const _NBLOB *cert;
        uint16_t chainCount;
        std::string roots;
        bool withVerifier;
        bool ok;
        const char *reason;
    } cases[] = {
        {"valid", &leaf, 1, pki->file("ca.pem"), true, true, ""},
        {"no intermediate", &leaf, 0, pki->file("ca.pem"), true, false, "Can not verify certificate chain."},
        {"other roots", &leaf, 1, pki->file("empty.pem"), true, false, "Can not verify certificate chain."},
        {"missing roots file", &leaf, 1, pki->file("none.pem"), true, false, "Can not load root CA certficates file."},
        {"wrong name", &wrong, 1, pki->file("ca.pem"), true, false, "Invalid Hostname."},
        {"no verifier", &leaf, 1, pki->file("ca.pem"), false, false, "Hostname Verifier is null"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog errors;
        // With withVerifier false the callback is null while the context is still passed.
        EXPECT_EQ(openssl_VerifyCertificate(c.cert, c.chainCount, &inter, c.roots.c_str(),
                                            c.withVerifier ? &Verifier::check : nullptr, &verifier),
                  c.ok);
        if (!c.ok) {
            EXPECT_TRUE(errors.contains(c.reason));
        }
    }
    ErrorLog errors;
    // No chain at all, with a null chain pointer and a count of 0, so the leaf's issuer cannot be
    // found.
    EXPECT_FALSE(openssl_VerifyCertificate(&leaf, 0, nullptr, pki->file("ca.pem").c_str(), &Verifier::check, &verifier));
    // The callback names the certificate and OpenSSL's reason.
    bool named = false;
    for (const auto &m : errors.messages())
        named = named || m.rfind("error 20 at 0 depth lookup: unable to get local issuer certificate", 0) == 0;
    EXPECT_TRUE(named);
}

TEST_F(VerifyCertificateTest, ReadsCertificateFiles)
{
    STACK_OF(X509) *stack = nullptr;
    // On success a new stack is returned; the caller frees it with sk_X509_pop_free.
    EXPECT_TRUE(openssl_ReadCertsFromFile(pki->file("ca.pem").c_str(), &stack));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(sk_X509_num(stack), 1);
    sk_X509_pop_free(stack, X509_free);
    X509 *cert = nullptr;
    EXPECT_TRUE(openssl_ReadCertFromFile(pki->file("ca.pem").c_str(), &cert));
    char name[256];
    // The common name is written into the caller's buffer, which is bounded by the size passed.
    EXPECT_TRUE(coffer_GetCommonName(cert, name, sizeof name));
    EXPECT_STREQ(name, "Parley Test Root");
    X509_free(cert);
    ErrorLog errors;
    EXPECT_FALSE(openssl_ReadCertFromFile(pki->file("none.pem").c_str(), &cert));
    EXPECT_TRUE(errors.contains("Can not read certficate from file: " + pki->file("none.pem")));
    // Null arguments are refused with a log message instead of a store operation.
    EXPECT_FALSE(openssl_InsertCertsIntoStore(nullptr, nullptr));
    EXPECT_TRUE(errors.contains("Certificate store file name is null"));
    const Bytes garbage = fromHex("300102");
    // The _NBLOB's pointer is non-const, so const_cast is needed; the bytes named garbage are only
    // read.
    const _NBLOB bad = {uint32_t(garbage.size()), const_cast<unsigned char *>(garbage.data())};
    EXPECT_FALSE(openssl_ReadCertsFromMemory(1, &bad, &stack));
    // On failure the output is set to null, replacing the pointer left over from the earlier
    // sk_X509_pop_free.
    EXPECT_EQ(stack, nullptr);
    EXPECT_TRUE(errors.contains("Can not read cert from memory."));
}

TEST(ReversedStrings, CompareNameSuffixes)
{
    const struct {
        const char *a;
        const char *b;
        int n;
        bool equal;
    } cases[] = {
        {"talk.parley.example", ".example", 8, true},
        {"x.example", ".example", 8, true},
        {"example", ".example", 8, false},
        {"talk.parley.invalid", ".example", 8, false},
        {"talk.parley.example", ".example", 4, true},
        {"abc", "xbc", 2, true},
        {"abc", "xbc", 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // strevncmp compares only the last n characters: "abc" and "xbc" match for n 2 and differ
        // for n 3, where the differing first character comes in.
        EXPECT_EQ(strevncmp(c.a, c.b, c.n) == 0, c.equal);
    }
    char buffer[16] = "abc";
    // Reversing with the same buffer as source and destination works in place and returns the
    // destination.
    EXPECT_STREQ(streverse(buffer, buffer), "cba");
    char out[16] = "zzz";
    // An empty source gives an empty result, overwriting the "zzz" already in out.
    EXPECT_STREQ(streverse("", out), "");
    EXPECT_STREQ(streverse("hello", out), "olleh");
}
