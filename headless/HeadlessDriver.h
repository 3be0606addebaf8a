#pragma once

// parley-headless: signs one account in through the account-session facade,
// prints every notification as a JSON line and runs the commands it reads on
// standard input (HeadlessCommands). For tests and diagnosis.

#include "HeadlessCommands.h"
#include "HeadlessOutput.h"
#include "Sessions/PLHeadlessShell.h"

#include <QFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QSocketNotifier;

namespace parley {
class PLParleySession;
class PLWebWorkers;
struct Notification;
}

namespace headless {

struct HeadlessOptions {
    QString userID;
    QString password;
    QString server;        // HOST:PORT, overrides the endpoints' dispatch server
    QString endpointsFile; // overrides $PARLEY_ENDPOINTS
    QString p2pFixedPort;   // that port only, announced even when taken (a closed firewall: transfers relay)
    QString p2pPort;        // the file-transfer listening port (default 0: the kernel chooses)
    QString downloadFolder; // where accepted files go
    QString relayAfter;     // seconds in "connecting" before a relay is asked for (default 10)
    QString httpProxy;      // HOST:PORT of an HTTP proxy: the lines go through the HTTP tunnel (proxy mode 1)

    // Parses the arguments (without the program name); on failure answers
    // nothing and sets `error`.
    static std::optional<HeadlessOptions> parse(const QStringList &arguments, const QString &passwordFromEnvironment,
                                                QString *error);
    static QString usage();
};

class HeadlessDriver : public QObject {
    Q_OBJECT
public:
    explicit HeadlessDriver(QObject *parent = nullptr);
    ~HeadlessDriver() override;

    // Applies the endpoints, then starts the sign-in and reading commands.
    bool start(const HeadlessOptions &options, QString *error);

    // The program's exit status once it has run: kSignInNeverCompleted when
    // its sign-in never completed (refused, the server not reached, or the
    // program ended before it came through), so that a script can tell.
    static constexpr int kSignInNeverCompleted = 3;
    int exitStatus() const;

private:
    void readCommands();
    void reportOverLongLine();
    // Says so, once, when the notification tells that the signed-in line
    // was lost: from then on the driver answers for the account itself.
    void noteLineLost(const parley::Notification &n);
    // Signs out for the command (logout, quit): answers whether LOUT went.
    bool signOut(const QString &command);

    QFile mStdout;
    // Installed while the driver lives: a driver meant to run for hours
    // keeps no record of the shell's calls.
    parley::PLHeadlessShell mShell;
    std::unique_ptr<HeadlessOutput> mOutput;
    // Ends after the session that makes its requests.
    std::unique_ptr<parley::PLWebWorkers> mWebWorkers;
    std::unique_ptr<parley::PLParleySession> mSession;
    std::unique_ptr<HeadlessContext> mContext;
    QSocketNotifier *mStdinNotifier = nullptr;
    QByteArray mPending;
    // Inside an over-long line: everything up to its end is dropped.
    bool mDroppingLine = false;
    quint64 mObserver = 0;
    bool mQuitting = false;
    // The logout or quit whose line waits for what became of its LOUT.
    QString mSignOutCommand;
};

} // namespace headless
