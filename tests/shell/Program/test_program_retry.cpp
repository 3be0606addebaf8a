// The program as main() assembles it (ParleyProgram) when the local service
// goes away: a lost server is retried with longer and longer waits that the
// login view tells about, until the service is back on its ports; Cancel
// ends the retries; a first sign-in with the service down ends in the
// network alert.
#include "EndToEndSupport.h"

#include "Utils/KCUtilities.h"

#include <QLabel>
#include <QPushButton>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

class ProgramRetry : public ShellEndToEnd
{
protected:
    // Stops the service; answers the options that start it again where it was.
    localservice::ServiceOptions stopService()
    {
        localservice::ServiceOptions options;
        options.certChainFile = parley::test::TestPki::shared().goodChain;
        options.keyFile = parley::test::TestPki::shared().key;
        options.dispatchPort = mService->dispatchPort();
        options.notificationPort = mService->notificationPort();
        options.switchboardPort = mService->switchboardPort();
        options.webPort = mService->webPort();
        options.relayPort = mService->relayPort();
        options.mailPort = mService->mailPort();
        options.tunnelPort = mService->tunnelPort();
        mService.reset();
        return options;
    }
    void restartService(const localservice::ServiceOptions &options)
    {
        mService = std::make_unique<localservice::LocalService>();
        QString error;
        ASSERT_TRUE(mService->start(options, &error)) << error.toStdString();
    }
    // The retry waits asked for since `from` (the scheduler's other delays,
    // the start-up's, are whole seconds too, but come before).
    QList<double> delaysSince(qsizetype from) const { return mScheduler.delays.mid(from); }
    QString retryText() { return login().retryStatusField->text(); }
};

} // namespace

TEST_F(ProgramRetry, ALostServerIsRetriedWithLongerWaitsUntilItIsBackOnItsPorts)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    const qsizetype before = mScheduler.delays.size();
    mSession.calls.clear();
    const localservice::ServiceOptions ports = stopService();

    // The spinner says the connection is lost and when the next attempt is.
    const QString firstWait = KCLocalizedString(QStringLiteral("RetryWaiting")).arg(2);
    ASSERT_TRUE(parley::test::waitUntil([&] { return retryText() == firstWait; }, 10000)) << retryText().toStdString();
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_TRUE(login().isSpinning());
    // Each failed attempt waits as long or longer (2 s three times, then 6 s, then 10 s).
    ASSERT_TRUE(parley::test::waitUntil([&] { return delaysSince(before).contains(10.0); }, 20000))
        << mScheduler.delays.size();
    const QList<double> waits = delaysSince(before);
    EXPECT_EQ(waits.mid(0, 6), (QList<double>{2, 2, 2, 6, 6, 10}));
    EXPECT_GE(mSession.callsStartingWith(QStringLiteral("login")).size(), 5);
    EXPECT_TRUE(mAlerts.keys().isEmpty());

    // Back on the same ports: the next attempt signs in.
    restartService(ports);
    ASSERT_TRUE(waitForBuddyView());
    EXPECT_TRUE(current().mIsRestored());
    EXPECT_TRUE(retryText().isEmpty());
    EXPECT_TRUE(mAlerts.keys().isEmpty());
}

TEST_F(ProgramRetry, CancelEndsTheRetriesOfALostServer)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    mSession.calls.clear();
    const localservice::ServiceOptions ports = stopService();
    // Two attempts have failed.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mSession.callsStartingWith(QStringLiteral("login")).size() >= 2
                                                  && !retryText().isEmpty(); },
                                        10000));
    login().loginCancelButton->click();
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    EXPECT_TRUE(retryText().isEmpty());
    const qsizetype attempts = mSession.callsStartingWith(QStringLiteral("login")).size();
    // The service comes back, and still nothing signs in behind the user's back.
    restartService(ports);
    // Every delay has fired, and what they left to the event loop has run.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mScheduler.pending == 0; }, 10000));
    parley::test::runPostedEvents();
    EXPECT_EQ(mScheduler.pending, 0);
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), attempts);
    EXPECT_FALSE(showsBuddyView());
}

TEST_F(ProgramRetry, AFirstSignInWithTheServerDownEndsInTheNetworkAlert)
{
    startService();
    stopService(); // the endpoints still name its ports
    program();
    typeAndSignIn();
    ASSERT_TRUE(parley::test::waitUntil([&] { return !mAlerts.keys().isEmpty(); }, 10000));
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("AlertNetworkError")});
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    EXPECT_FALSE(login().isSpinning());
    EXPECT_FALSE(current().mIsRetrying());
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), 1);
}
