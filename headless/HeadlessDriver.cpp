#include "HeadlessDriver.h"

#include "HeadlessChatCommands.h"
#include "HeadlessTransferCommands.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Sessions/PLEncrypUtil.h"
#include "Sessions/PLParleySession.h"
#include "Utils/PLEndpoints.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace headless {

namespace {
constexpr qsizetype kMaxCommandLine = 64 * 1024;
// How much of an over-long line its error shows.
constexpr qsizetype kShownStart = 40;

// "HOST:PORT" into its parts (the port 1 to 65535, in digits); false, and
// nothing set, when the text is not one.
bool splitHostAndPort(const QString &text, QString *host, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const QString name = text.left(colon);
    const QString digits = text.mid(colon + 1);
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (colon <= 0 || digits.isEmpty() || digits.size() > 5 || !std::all_of(digits.cbegin(), digits.cend(), isDigit)
        || std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace() || c == u'/'; }))
        return false;
    const uint number = digits.toUInt();
    if (number < 1 || number > 65535)
        return false;
    *host = name;
    *port = quint16(number);
    return true;
}
}

std::optional<HeadlessOptions> HeadlessOptions::parse(const QStringList &arguments,
                                                      const QString &passwordFromEnvironment, QString *error)
{
    HeadlessOptions options;
    options.password = passwordFromEnvironment;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &option = arguments[i];
        QString *target = option == QLatin1String("--user")        ? &options.userID
                        : option == QLatin1String("--password")    ? &options.password
                        : option == QLatin1String("--server")      ? &options.server
                        : option == QLatin1String("--endpoints")   ? &options.endpointsFile
                        : option == QLatin1String("--p2p-port")    ? &options.p2pPort
                        : option == QLatin1String("--p2p-fixed-port") ? &options.p2pFixedPort
                        : option == QLatin1String("--download-folder") ? &options.downloadFolder
                        : option == QLatin1String("--relay-after") ? &options.relayAfter
                        : option == QLatin1String("--http-proxy")  ? &options.httpProxy
                                                                   : nullptr;
        if (!target) {
            *error = QStringLiteral("unknown option \"%1\"").arg(option);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(option);
            return std::nullopt;
        }
        *target = arguments[++i];
    }
    if (options.userID.isEmpty()) {
        *error = QStringLiteral("--user is required");
        return std::nullopt;
    }
    if (options.password.isNull()) {
        *error = QStringLiteral("no password: give --password or set PARLEY_PASSWORD");
        return std::nullopt;
    }
    return options;
}

QString HeadlessOptions::usage()
{
    return QStringLiteral("usage: parley-headless --user ID [--password PASSWORD] [--server HOST:PORT] "
                          "[--endpoints FILE] [--p2p-port N | --p2p-fixed-port N] [--download-folder DIR] [--relay-after SECONDS]\n"
                          "                       [--http-proxy HOST:PORT]\n"
                          "The password may come from PARLEY_PASSWORD instead. --http-proxy: every line goes through "
                          "the HTTP tunnel (the endpoints' tunnel.host and tunnel.port) by way of that HTTP proxy.\n"
                          "Commands, one a line on standard input:\n")
        + HeadlessCommands::usage();
}

HeadlessDriver::HeadlessDriver(QObject *parent)
    : QObject(parent), mWebWorkers(std::make_unique<parley::PLWebWorkers>())
{
    // By descriptor: each line reaches a pipe at once, not when a buffer fills.
    mStdout.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    mOutput = std::make_unique<HeadlessOutput>(&mStdout);
    parley::PLShellServices::setShared(&mShell);
}

HeadlessDriver::~HeadlessDriver()
{
    parley::NotificationCenter::defaultCenter().removeObserver(mObserver);
    // The process-wide transfer manager outlives the account session.
    if (mSession)
        transfer::detachSession();
    // The session's last calls still reach this driver's shell.
    mContext.reset();
    mSession.reset();
    if (&parley::PLShellServices::shared() == &mShell)
        parley::PLShellServices::setShared(nullptr);
}

bool HeadlessDriver::start(const HeadlessOptions &options, QString *error)
{
    QString proxyHost;
    quint16 proxyPort = 0;
    if (!options.httpProxy.isNull() && !splitHostAndPort(options.httpProxy, &proxyHost, &proxyPort)) {
        *error = QStringLiteral("--http-proxy must be HOST:PORT (a port from 1 to 65535), not \"%1\"")
                     .arg(options.httpProxy);
        return false;
    }
    // The tunnel reaches its proxy over IPv4: an IPv6 address would fail at
    // every exchange.
    if (proxyHost.contains(QLatin1Char('[')) || proxyHost.contains(QLatin1Char(']'))
        || proxyHost.contains(QLatin1Char(':'))) {
        *error = QStringLiteral("--http-proxy: the HTTP tunnel reaches its proxy over IPv4; give a host name or an "
                                "IPv4 address, not \"%1\"")
                     .arg(proxyHost);
        return false;
    }
    parley::PLEndpoints endpoints = parley::PLEndpoints::current();
    if (!options.endpointsFile.isEmpty()) {
        QString why;
        const auto loaded = parley::PLEndpoints::fromFile(options.endpointsFile, &why);
        if (!loaded) {
            *error = QStringLiteral("endpoints file %1: %2").arg(options.endpointsFile, why);
            return false;
        }
        endpoints = *loaded;
    }
    if (!options.server.isEmpty()
        && !splitHostAndPort(options.server, &endpoints.dispatchHost, &endpoints.dispatchPort)) {
        *error = QStringLiteral("--server must be HOST:PORT");
        return false;
    }
    parley::PLEndpoints::setCurrent(endpoints);
    parley::PLEncrypUtil::install();

    mObserver = parley::NotificationCenter::defaultCenter().addObserver(
        QString(), nullptr, [this](const parley::Notification &n) {
            // As the shell does: the keepalive may run once the buddy list is in.
            if (n.name == QLatin1String("ParleyBuddyInfoDidDownloaded") && mSession)
                mSession->setIsAvailablePONG(true);
            if (n.name == QLatin1String("ParleyLoginCompleted") && mContext)
                mContext->signInCompleted = true;
            mOutput->notification(n.name, n.userInfo);
            noteLineLost(n);
        });

    chat::installChatManager();
    transfer::TransferOptions transferOptions;
    bool ok = true;
    transferOptions.p2pPortFixed = !options.p2pFixedPort.isEmpty();
    const QString &port = transferOptions.p2pPortFixed ? options.p2pFixedPort : options.p2pPort;
    if (!port.isEmpty())
        transferOptions.p2pPort = port.toInt(&ok);
    if (!ok || transferOptions.p2pPort < 0 || transferOptions.p2pPort > 65535) {
        *error = QStringLiteral("--p2p-port and --p2p-fixed-port need a number from 0 to 65535");
        return false;
    }
    if (!options.relayAfter.isEmpty()) {
        // Ten ticks, as the client counts them, make up the delay.
        const double seconds = options.relayAfter.toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 3600) {
            *error = QStringLiteral("--relay-after needs a number of seconds from 0 to 3600");
            return false;
        }
        transferOptions.tickMs = qMax(1, int(seconds * 100));
    }
    transferOptions.downloadFolder = options.downloadFolder;
    transfer::installTransferManagers(transferOptions);
    mSession = std::make_unique<parley::PLParleySession>();
    // As the messenger's proxy setting does: the sign-in's lines and then the
    // signed-in line's and the rooms' go as POSTs through the proxy.
    if (!proxyHost.isEmpty())
        mSession->setProxyMode(1, proxyHost, proxyPort, {}, {});
    transfer::attachSession(*mSession);
    connect(mSession.get(), &parley::PLParleySession::signOutDelivered, this,
            [this](parley::PLParleySession::SignOutDelivery delivery) {
                using Delivery = parley::PLParleySession::SignOutDelivery;
                // The command comes first, and says whether LOUT left.
                if (!mSignOutCommand.isEmpty())
                    mOutput->commandResult(std::exchange(mSignOutCommand, QString()), delivery != Delivery::NotSent);
                mOutput->signOut(delivery == Delivery::Left             ? QStringLiteral("left")
                                 : delivery == Delivery::MayNotHaveLeft ? QStringLiteral("may not have left")
                                                                        : QStringLiteral("not sent"));
            });
    mContext = std::make_unique<HeadlessContext>(
        HeadlessContext{*mSession, *mOutput, [this] {
            mQuitting = true;
            // No web query's answer is wanted any more: they end now, beside
            // the sign-out, and the program's end does not wait for them.
            mWebWorkers->abandonAll();
            // A sign-out still being written goes out first (within the
            // account session's bounded wait), or the server never hears it.
            if (mSession->isSignOutInProgress())
                connect(mSession.get(), &parley::PLParleySession::signOutFinished, qApp, &QCoreApplication::quit,
                        Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        [this](const QString &command) { return signOut(command); }});

    mStdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(mStdinNotifier, &QSocketNotifier::activated, this, &HeadlessDriver::readCommands);
    return mSession->loginWithUserID(options.userID, options.password, {});
}

int HeadlessDriver::exitStatus() const
{
    return mContext && mContext->signInCompleted ? 0 : kSignInNeverCompleted;
}

void HeadlessDriver::noteLineLost(const parley::Notification &n)
{
    namespace nn = parley::notifications;
    if (!mContext || !mContext->signInCompleted || mContext->lineLost || n.name != QLatin1String(nn::kSessionClosed)
        || !mSession->mDPSession() || n.sender != static_cast<const void *>(mSession->mDPSession())
        || parley::infoText(n, nn::kSessionClosedKey) != QLatin1String("DPSessionRetry"))
        return;
    // The driver signs in no more: the account is left for good.
    mContext->lineLost = true;
    mOutput->lineLost(QStringLiteral("the line to the server was lost: not signed in any more"));
}

bool HeadlessDriver::signOut(const QString &command)
{
    mSignOutCommand = command;
    mContext->lineWrittenLater = true;
    const bool sent = mSession->logout(true);
    // No sign-out came of it (nor will its end): the line is written now.
    if (!sent && !mSignOutCommand.isEmpty())
        mOutput->commandResult(std::exchange(mSignOutCommand, QString()), false);
    return sent;
}

void HeadlessDriver::readCommands()
{
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // End of input: sign out and end, as "quit" does.
        mStdinNotifier->setEnabled(false);
        if (!mQuitting)
            HeadlessCommands::run(*mContext, QStringLiteral("quit"));
        return;
    }
    mPending.append(buffer, count);
    qsizetype end;
    while ((end = mPending.indexOf('\n')) >= 0) {
        // An over-long line is dropped whole: its tail is no command of its own.
        const bool overLong = mDroppingLine || end > kMaxCommandLine;
        if (overLong && !mDroppingLine)
            reportOverLongLine();
        mDroppingLine = false;
        const QString line = overLong ? QString() : QString::fromUtf8(mPending.left(end)).remove(QLatin1Char('\r'));
        mPending.remove(0, end + 1);
        if (!overLong && !mQuitting)
            HeadlessCommands::run(*mContext, line);
    }
    if (mPending.size() > kMaxCommandLine) {
        // No end yet: what is read of it is let go, the rest up to its end too.
        if (!mDroppingLine)
            reportOverLongLine();
        mDroppingLine = true;
        mPending.clear();
    }
}

void HeadlessDriver::reportOverLongLine()
{
    mOutput->error(QStringLiteral("command line longer than %1 bytes: dropped whole").arg(kMaxCommandLine),
                   QString::fromUtf8(mPending.left(kShownStart)) + QStringLiteral("..."));
}

} // namespace headless
