// The end of the assembled program (ParleyProgram) on each way out that the
// user or the system asks for: the Quit command, SIGTERM, and the quit after
// the English interface's notice. The program runs in a process of its own
// (this binary again), with a web view open (the session list's, as another
// login of the account shows it), and its standard error is read once the
// process has ended, since the web engine releases its profile only as the
// application ends: it warns of no page still alive then, and says nothing
// of a plug-in not started because of a quit the user asked for.
#include "EndToEndSupport.h"

#include "Shell/MainWindow/MainWindow.h"
#include "Shell/PlugIns/PLSessionManager.h"
#include "Shell/Windows/SessionManagerWindow.h"
#include "Shell/Windows/ShellWindows.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <csignal>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

const char kEndWayVariable[] = "PARLEY_PROGRAM_END_WAY";

// Run by the test below in a child process; skipped otherwise. The program
// signed in to a local service of its own (in the English interface, the
// sign-in's completion asks to switch to Korean and quits), the session
// list's web view shown, then ended the way the parent names.
class ProgramEndChild : public ShellEndToEnd
{
};

TEST_F(ProgramEndChild, Run)
{
    const QByteArray way = qgetenv(kEndWayVariable);
    if (way.isEmpty())
        GTEST_SKIP() << "runs only as the child of ProgramEnd";
    if (way == "english") {
        mSettings.reset(); // before the next: its end puts the shared settings back
        mSettings = std::make_unique<FreshSettings>(QStringLiteral("en"));
        makeMessageBoxBundle(mSettings->resourceFolder(), QStringLiteral("1.0"));
    }
    startService();
    program();
    shellWindows().sessionManagerWindow().showWindow();
    ASSERT_TRUE(PLSessionManager::isAvailable());
    const QWidget *list = PLSessionManager::defaultController()->findChild<QWidget *>(QStringLiteral("otherPCList"));
    ASSERT_TRUE(list && list->inherits("QWebEngineView")) << "no web view";
    // Every question (the quit's, the English notice) is answered OK.
    if (way == "english") {
        // The English login form names the domain in a field of its own.
        login().idField->setText(QStringLiteral("alice"));
        login().domainNameField->setText(QStringLiteral("parley.test"));
        login().passwordField->setText(QStringLiteral("alice-pw"));
        login().loginButton->click();
    } else {
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    if (way == "quit")
        current().window()->quitAction->trigger();
    else if (way == "sigterm")
        ::raise(SIGTERM);
    ASSERT_TRUE(parley::test::waitUntil([this] { return mQuits > 0; }, 30000));
}

// Each way out, in a child process: it ends normally, and its standard
// error holds neither the web engine's warning nor the plug-in's line.
TEST(ProgramEnd, EveryWayOutEndsTheWebViewsBeforeTheWebEngineAndSaysNothingOfPlugIns)
{
    for (const char *way : {"quit", "sigterm", "english"}) {
        SCOPED_TRACE(way);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kEndWayVariable), QLatin1String(way));
        environment.remove(QStringLiteral("PARLEY_TRACE"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProgramEndChild.Run")});
        ASSERT_TRUE(child.waitForStarted(10000));
        if (!child.waitForFinished(240000)) {
            child.kill();
            child.waitForFinished(10000);
            ADD_FAILURE() << "the child did not end";
            continue;
        }
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << errors.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
        EXPECT_FALSE(errors.contains(QLatin1String("Release of profile requested"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QLatin1String("is not started: the messenger is quitting"))) << errors.toStdString();
    }
}

} // namespace
