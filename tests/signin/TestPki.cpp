/*
 * Builds the sign-in test PKI by running the openssl command-line tool and describes it by file
 * paths. `sharedTestFolder` is given `makeIn` to fill the folder; `make` turns the returned folder
 * into a `TestPki`, and `shared` keeps that first result for the rest of the process.
 */
#include "TestPki.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace parley::test {

namespace {

bool openssl(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(PARLEY_OPENSSL_TOOL), arguments);
    // True only when the tool finished within 60 seconds, normally, with status 0; its output is
    // not read.
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only when every byte was written; an empty input writes zero bytes and so succeeds,
    // as index.txt needs.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes every file of the chain in `dir`.
bool makeIn(const QString &dir)
{
    const auto at = [&](const char *name) { return QDir(dir).filePath(QLatin1String(name)); };
    // Each leaf gets a request `<pem>.csr` from the one server key, kept on disk because the
    // expired certificate is later issued from good.pem's request.
    const auto signedBy = [&](const char *cn, const char *pem) {
        const QString csr = at(pem) + QStringLiteral(".csr");
        return openssl({"req", "-new", "-key", at("server.key"), "-subj", QStringLiteral("/CN=%1").arg(QLatin1String(cn)),
                        "-out", csr})
            && openssl({"x509", "-req", "-in", csr, "-CA", at("ca.pem"), "-CAkey", at("ca.key"), "-CAcreateserial",
                        "-days", "2", "-out", at(pem)});
    };
    // The `ca` command reads its database, folder for new certificates and serial file from this
    // config; the policy asks only for a supplied common name.
    const QByteArray caConfig = "[ca]\ndefault_ca = test\n[test]\ndatabase = " + at("index.txt").toUtf8()
        + "\nnew_certs_dir = " + dir.toUtf8() + "\nserial = " + at("serial").toUtf8()
        + "\ndefault_md = sha256\npolicy = any\nunique_subject = no\n[any]\ncommonName = supplied\n";

    // Steps stop at the first failure and run in the order they need: the CA before any signing,
    // the server key before the requests, and the config, index and serial before `ca`, whose
    // fixed past start and end dates make the expired certificate.
    const bool made =
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("ca.key"), "-out", at("ca.pem"),
                 "-subj", "/CN=Parley Test CA", "-days", "2"})
        && openssl({"genrsa", "-out", at("server.key"), "2048"}) && signedBy("ns.parley.test", "good.pem")
        && signedBy("ns.evilparley.test", "wrongname.pem") && write(at("ca.cnf"), caConfig)
        && write(at("index.txt"), {}) && write(at("serial"), "1000\n")
        && openssl({"ca", "-batch", "-config", at("ca.cnf"), "-cert", at("ca.pem"), "-keyfile", at("ca.key"), "-in",
                    at("good.pem") + QStringLiteral(".csr"), "-out", at("expired.pem"), "-startdate",
                    "20200101000000Z", "-enddate", "20200201000000Z", "-notext"})
        && openssl({"req", "-x509", "-new", "-key", at("server.key"), "-subj", "/CN=ns.parley.test", "-days", "2",
                    "-out", at("selfsigned.pem")});
    if (!made)
        return false;
    const QByteArray ca = readAll(at("ca.pem"));
    // A chain file is the leaf followed by the CA certificate, except the self-signed one, which
    // carries no CA.
    const auto chain = [&](const char *leaf, bool withCA) {
        return write(at(leaf) + QStringLiteral(".chain"), readAll(at(leaf)) + (withCA ? ca : QByteArray()));
    };
    return chain("good.pem", true) && chain("wrongname.pem", true) && chain("expired.pem", true)
        && chain("selfsigned.pem", false);
}

TestPki make()
{
    TestPki pki;
    // Every test runs in a process of its own, and making two RSA keys was
    // most of what a signed-in test cost: the chain (its certificates last two
    // days) is made once a day.
    const QString dir = sharedTestFolder(QStringLiteral("signin-pki"), makeIn);
    // Without a folder `made` stays false and every path empty; callers assert `made`.
    if (dir.isEmpty())
        return pki;
    const auto at = [&](const char *name) { return QDir(dir).filePath(QLatin1String(name)); };
    pki.caPem = at("ca.pem");
    pki.caKey = at("ca.key");
    pki.key = at("server.key");
    pki.goodChain = at("good.pem.chain");
    pki.wrongNameChain = at("wrongname.pem.chain");
    pki.expiredChain = at("expired.pem.chain");
    pki.selfSignedChain = at("selfsigned.pem.chain");
    pki.made = true;
    return pki;
}

} // namespace

const TestPki &TestPki::shared()
{
    // Made on first use only, so a failed build is kept for the whole process too.
    static const TestPki pki = make();
    return pki;
}

} // namespace parley::test
