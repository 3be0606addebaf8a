#pragma once

// The local service in-process with a real key exchange (a throwaway chain
// made by the openssl tool), one account-session facade signed in as alice,
// and raw peers (bob, carol, a second alice) that speak the wire text by hand.

#include "LocalService.h"
#include "RawPeer.h"
#include "SignedInPeer.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "Sessions/PLParleySession.h"
#include "NotificationCenter.h"
#include "PLRecordingManagers.h"
#include "PLRecordingShell.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include <csignal>
#include <sys/types.h>

namespace facade::test {

// The two accounts most tests sign in as.
inline const QString kAlice = QStringLiteral("alice@parley.test");
inline const QString kBob = QStringLiteral("bob@parley.test");

// A filter for a notification's userInfo: true when `key` holds `value`.
inline std::function<bool(const QVariantMap &)> with(const char *key, const QVariant &value)
{
    return [key, value](const QVariantMap &info) { return info.value(QString::fromLatin1(key)) == value; };
}

// Stops a process (SIGSTOP) until thawed or gone.
class Frozen
{
public:
    explicit Frozen(qint64 pid) : mPid(pid) { ::kill(pid_t(mPid), SIGSTOP); }
    ~Frozen() { thaw(); }
    Frozen(const Frozen &) = delete;
    Frozen &operator=(const Frozen &) = delete;
    void thaw()
    {
        if (mPid > 0)
            ::kill(pid_t(mPid), SIGCONT);
        mPid = 0;
    }

private:
    qint64 mPid;
};

// Runs the openssl tool; true when it succeeded.
bool openssl(const QStringList &arguments);
// The bytes of a file; empty when it cannot be read.
QByteArray readAll(const QString &path);

struct Posted {
    QString name;
    QVariantMap userInfo;
};

using Peer = parley::test::SignedInPeer;

class FacadeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the service (with faults), points the client at it and signs
    // alice in through the facade; answers whether "ParleyLoginCompleted" came.
    bool startAndSignIn(const QStringList &faults = {}, double keepalive = 5.0);
    // The two halves: the service (with the accounts of `dataFile`, the demo
    // set when empty), then a facade signed in as alice through the dispatch
    // server on `dispatchPort` (the service's when 0).
    bool startService(const QStringList &faults = {}, const QString &endpointsFile = {},
                      const QString &dataFile = {});
    bool signIn(quint16 dispatchPort = 0, double keepalive = 5.0);
    std::unique_ptr<Peer> peer(const QByteArray &userID, const QByteArray &password);

    // The first notification of that name posted since `from`.
    std::optional<Posted> waitFor(const QString &name, qsizetype from = 0, int timeoutMs = 5000);
    qsizetype mark() const { return mPosted.size(); }

    std::unique_ptr<localservice::LocalService> mService;
    // The program's web workers, as the messenger and parley-headless own
    // them; they end after the session.
    std::unique_ptr<parley::PLWebWorkers> mWebWorkers;
    std::unique_ptr<parley::PLParleySession> mSession;
    QList<Posted> mPosted;
    parley::NotificationCenter::Token mObserver = 0;
    // What the core asked of the shell and the managers, installed for each
    // test in place of the program's.
    parley::PLRecordingShell mShell;
    parley::PLRecordingManagers mManagers;
};

} // namespace facade::test
