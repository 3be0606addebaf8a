// What the core finds when no shell or manager is installed: before the
// program installs its own and after it removed them at shutdown. A program
// that runs for weeks must not pile up what it was asked, and a late call (a
// sign-out after the windows closed) must still find an object.
#include "FacadeFixture.h"
#include "PLRecordingManagers.h"
#include "PLRecordingShell.h"
#include "Sessions/PLManagerRegistry.h"
#include "Sessions/PLShellServices.h"

#include <malloc.h>

#include <memory>

using namespace facade::test;
using parley::PLManagerRegistry;
using parley::PLShellServices;

namespace {

// Distinct calls, each with a few hundred bytes of text: a stand-in that kept
// them would grow by megabytes.
constexpr int kCalls = 20000;
constexpr qint64 kAllowedGrowth = 256 * 1024;

qint64 heapInUse() { return qint64(mallinfo2().uordblks); }

TEST(StandIns, TheShellLeftAfterShutdownAnswersNoAndKeepsNothing)
{
    {
        // The program's shell comes, is called, and goes at shutdown.
        auto program = std::make_unique<parley::PLRecordingShell>();
        PLShellServices::setShared(program.get());
        PLShellServices::shared().setMailCount(1);
        EXPECT_EQ(program->calls(), QStringList{"setMailCount 1"});
        PLShellServices::setShared(nullptr);
    }
    PLShellServices &late = PLShellServices::shared();
    // Nobody is closing or signing out an application that is not there.
    late.setIsLogoutApplication(true);
    EXPECT_FALSE(late.isLogoutApplication());
    EXPECT_FALSE(late.isCloseApplication());

    const QString text(200, QLatin1Char('x'));
    const qint64 before = heapInUse();
    for (int i = 0; i < kCalls; ++i) {
        const QString n = QString::number(i);
        late.setCookie(text + n, n);
        late.showToasterWindow(QStringLiteral("MEMOCNT"), {{QStringLiteral("count"), i}});
        late.showInformationalAlert(text, n, QStringLiteral("OK"));
        late.bridgePageCall(n, text, QString(), -1);
        late.setMailCount(i);
        late.removeAddBuddyWidget(n);
    }
    EXPECT_LT(heapInUse() - before, kAllowedGrowth);
}

TEST(StandIns, TheManagersLeftAfterShutdownAnswerNothingAndKeepNothing)
{
    {
        auto program = std::make_unique<parley::PLRecordingManagers>();
        PLManagerRegistry::setP2PSessionManager(program.get());
        PLManagerRegistry::setCookieManager(program.get());
        PLManagerRegistry::setChatSessionManager(program.get());
        PLManagerRegistry::setFileTransferManager(program.get());
        PLManagerRegistry::setMailTransferManager(program.get());
        PLManagerRegistry::cookieManager().setCMN(QStringLiteral("100"));
        EXPECT_EQ(program->calls(), QStringList{"setCMN 100"});
        PLManagerRegistry::setP2PSessionManager(nullptr);
        PLManagerRegistry::setCookieManager(nullptr);
        PLManagerRegistry::setChatSessionManager(nullptr);
        PLManagerRegistry::setFileTransferManager(nullptr);
        PLManagerRegistry::setMailTransferManager(nullptr);
    }
    auto &p2p = PLManagerRegistry::p2pSessionManager();
    auto &cookies = PLManagerRegistry::cookieManager();
    auto &chats = PLManagerRegistry::chatSessionManager();
    auto &files = PLManagerRegistry::fileTransferManager();
    auto &mail = PLManagerRegistry::mailTransferManager();

    const QString text(200, QLatin1Char('x'));
    const qint64 before = heapInUse();
    for (int i = 0; i < kCalls; ++i) {
        const QString n = QString::number(i);
        p2p.setMyIP(text + n);
        p2p.setFileCookie(text, n);
        p2p.connectOfferSent(n, text, n, n);
        EXPECT_FALSE(p2p.createConnectSession({{QStringLiteral("subCmd"), QStringLiteral("NEW")},
                                               {QStringLiteral("cookie"), text + n}}));
        cookies.setCMN(text + n);
        chats.setProxyMode(1, text + n, i);
        EXPECT_FALSE(files.isP2PSessionExist(text + n));
        mail.reset();
        p2p.reset();
    }
    EXPECT_LT(heapInUse() - before, kAllowedGrowth);
    // Nothing there: no address, port, cookie, room or file.
    EXPECT_TRUE(p2p.myIP().isEmpty());
    EXPECT_EQ(p2p.p2pPortNo(), 0);
    EXPECT_TRUE(cookies.p2pCookie().isEmpty());
    EXPECT_TRUE(chats.ipForSession(QStringLiteral("room")).isEmpty());
    EXPECT_EQ(chats.portForSession(QStringLiteral("room")), 0);
    EXPECT_TRUE(files.fileInfoForCookie(QStringLiteral("cookie")).isEmpty());
}

// The program removed its shell and managers; then a late status reply asks
// whether the application is closing, and the account session signs out:
// both reach the stand-ins, never the objects that went away.
TEST_F(FacadeTest, ASignOutAfterShutdownFindsTheStandIns)
{
    ASSERT_TRUE(startAndSignIn());
    mShell.uninstall();
    mManagers.uninstall();
    mShell.clear();
    mManagers.clear();
    EXPECT_EQ(&PLShellServices::shared(), &PLShellServices::standIn());

    const qsizetype from = mark();
    mSession->dpSessionChangeStatusResultReceived(mSession->mDPSession(), {});
    EXPECT_FALSE(waitFor(QStringLiteral("ParleyClose"), from, 0));
    EXPECT_FALSE(waitFor(QStringLiteral("ParleyLogout"), from, 0));
    ASSERT_TRUE(mSession->logout(true));
    EXPECT_TRUE(waitFor(QStringLiteral("ParleyLogoutCompleted"), from));
    EXPECT_FALSE(mSession->isLoggedIn());
    EXPECT_TRUE(mShell.calls().isEmpty()) << mShell.calls().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(mManagers.calls().isEmpty()) << mManagers.calls().join(QLatin1Char('|')).toStdString();
}

} // namespace
