#pragma once

// The local service in this process for the buddy list's end-to-end suites:
// the shared test chain copied into the test home under the suite's own
// names, its authority the only one this client (and a parley-headless it
// starts) trusts, and the client's endpoints pointed at the service.

#include "LocalService.h"
#include "Sessions/PLEncrypUtil.h"
#include "TestPki.h"
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"

#include <QDir>
#include <QFile>

namespace buddylist::test {

class SuiteService {
public:
    // `prefix` names the suite's copies: PREFIX-ca.pem, PREFIX-server.key
    // and PREFIX-chain.pem in the test home.
    explicit SuiteService(const QString &prefix) : mPrefix(prefix) {}

    // Copies the chain (over copies an earlier run left) and trusts its
    // authority alone; answers whether it could.
    bool trustChain() const
    {
        const parley::test::TestPki &pki = parley::test::TestPki::shared();
        const std::pair<QString, QString> copies[] = {
            {pki.caPem, file("ca.pem")}, {pki.key, file("server.key")}, {pki.goodChain, file("chain.pem")}};
        bool copied = pki.made;
        for (const auto &[from, to] : copies) {
            QFile::remove(to);
            copied = copied && QFile::copy(from, to);
        }
        qputenv("SSL_CERT_FILE", file("ca.pem").toLocal8Bit());
        qputenv("SSL_CERT_DIR", parley::test::isolatedHome().toLocal8Bit());
        parley::PLEncrypUtil::install();
        return copied;
    }

    // Starts `service` on the chain with the accounts of `dataFile`, and
    // points the client at it: its dispatch server, and its web server for
    // the pages.
    bool start(localservice::LocalService &service, const QString &dataFile, QString *error) const
    {
        localservice::ServiceOptions options;
        options.dataFile = dataFile;
        options.certChainFile = file("chain.pem");
        options.keyFile = file("server.key");
        if (!service.start(options, error))
            return false;
        parley::PLEndpoints endpoints;
        endpoints.dispatchHost = QStringLiteral("127.0.0.1");
        endpoints.dispatchPort = service.dispatchPort();
        const QString web = QStringLiteral("http://127.0.0.1:%1").arg(service.webPort());
        endpoints.webMail = endpoints.webMemo = endpoints.webSister = web;
        parley::PLEndpoints::setCurrent(endpoints);
        return true;
    }

    // A file of the suite's in the test home.
    QString file(const QString &name) const
    {
        // Asked for each time: the test home is set once the tests' main runs.
        return QDir(parley::test::isolatedHome()).filePath(mPrefix + QLatin1Char('-') + name);
    }

private:
    QString mPrefix;
};

} // namespace buddylist::test
