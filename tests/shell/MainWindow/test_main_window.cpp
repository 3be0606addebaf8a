// The main window's menu bar and the About box. The About box's picture
// comes from the screenshot program's scenes.
#include "BuddyManagement/PLMyInfoManager.h"
#include "Shell/App/AppController.h"
#include "Shell/MainWindow/AboutBox.h"
#include "Shell/MainWindow/MainWindow.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "Utils/KCUtilities.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

TEST(AboutBox, ShowsTheVersionAndClosesWhenItLosesTheFocusOrIsClicked)
{
    // sharedBox makes the box if none exists; the same box is returned until it is destroyed.
    AboutBox *box = AboutBox::sharedBox();
    box->showWindow();
    // Expects three dotted numbers, two spaces, then the build in parentheses with no spaces
    // inside.
    EXPECT_TRUE(box->versionField->text().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+  \\( build:\\S+ \\)$"))))
        << box->versionField->text().toStdString();
    // Signed out: the format with an empty name.
    EXPECT_EQ(box->userField->text(), KCLocalizedString(QStringLiteral("AboutUser")).arg(QString()));
    EXPECT_EQ(AboutBox::sharedBox(), box) << "one at a time";

    // A QPointer turns null when the box is deleted, which is how closing is observed.
    QPointer<AboutBox> first(box);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(box, &deactivate);
    // Losing the focus deletes the box, not just hides it, and existingBox then reports none.
    ASSERT_TRUE(parley::test::waitUntil([&] { return first.isNull(); }));
    EXPECT_EQ(AboutBox::existingBox(), nullptr);

    QPointer<AboutBox> second(AboutBox::sharedBox());
    second->showWindow();
    // A click on the white view also deletes the box.
    QTest::mouseClick(second->whiteView, Qt::LeftButton);
    ASSERT_TRUE(parley::test::waitUntil([&] { return second.isNull(); }));
}

TEST(AboutBox, NamesTheSignedInUser)
{
    FreshSettings settings;
    makeMessageBoxBundle(settings.resourceFolder(), QStringLiteral("1.0"));
    RecordingAccountSession session;
    session.loggedIn = true;
    ManualScheduler scheduler;
    FakeConnectivity net;
    AppController::Options o;
    o.session = &session;
    o.connectivity = &net;
    o.scheduler = &scheduler;
    // Used only when there is no private bus; static, so it outlives the controller.
    static DistributedNotificationCenter offline(QDBusConnection(QStringLiteral("about-offline")));
    o.plugInCenter = privateCenter() ? privateCenter() : &offline;
    o.startPowerNotifications = false;
    o.installCoreServices = false;
    o.resourceDirectory = settings.resourceFolder();
    ShellWindows windows;
    AppController controller(windows, o);
    // Drives the sign-in to completion so the box's user field takes the signed-in branch.
    controller.signInFlow().drive([](ConnectionLifecycle &c) {
        c.signIn(true);
        return c.completed();
    });
    // Angle brackets check that the name is shown as plain text, not read as markup.
    PLMyInfoManager::sharedManager().setName(QStringLiteral("Alice <Kim>"));
    controller.openAboutBox();
    AboutBox *box = AboutBox::existingBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->userField->text(), KCLocalizedString(QStringLiteral("AboutUser")).arg(QStringLiteral("Alice <Kim>")));
    EXPECT_EQ(box->userField->textFormat(), Qt::PlainText);
    box->hideWindow();
    // The info manager is shared, so the name is cleared for later tests.
    PLMyInfoManager::sharedManager().setName(QString());
}

TEST(MainWindow, EveryMenuTitleFitsTheDefaultWidthInBothLanguages)
{
    for (const char *language : {"ko", "en"}) {
        SCOPED_TRACE(language);
        FreshSettings settings{QLatin1String(language)};
        ShellWindows windows;
        MainWindow window(windows);
        // The buddy list and its view options fill these in the program.
        window.menuAt(MainWindow::BuddyMenu)->addAction(QStringLiteral("item"));
        window.menuAt(MainWindow::ViewMenu)->addAction(QStringLiteral("item"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // 300 is the width every title must fit into.
        ASSERT_EQ(window.width(), 300);
        QMenuBar *bar = window.menuBar();
        // Qt's menu bar extension button appears only when some titles do not fit.
        const QToolButton *overflow = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
        ASSERT_NE(overflow, nullptr);
        EXPECT_FALSE(overflow->isVisible()) << "a menu is hidden behind the overflow button";
        for (int i = 0; i < MainWindow::MenuCount; ++i) {
            const QAction *title = window.menuAt(MainWindow::MenuIndex(i))->menuAction();
            if (title->isVisible()) {
                // actionGeometry takes a non-const QAction, hence the cast.
                EXPECT_TRUE(bar->rect().contains(bar->actionGeometry(const_cast<QAction *>(title))))
                    << title->text().toStdString();
            }
        }
    }
}
