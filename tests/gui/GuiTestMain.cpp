// Common main of every GUI test binary: offscreen platform, every folder the
// program may write to in a fresh temporary folder, the Korean interface, and
// then one QApplication for the whole binary, where a window that takes no
// focus stays inactive as on a desktop. Qt's warnings of an object used
// from another thread fail the test.
#include "NoFocusWindowsStayInactive.h"
#include "TestSupport.h"
#include "TestThreadWarnings.h"
#include "WebEngineSanitizerOptions.h"

#include "UserDefaults.h"
#include "Utils/KCUtilities.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    // Before the test list is made: the cases of a parameterized suite are
    // made then, and may read the settings (a localized text does), which
    // would bind them to the real home folder for the whole run.
    parley::test::isolateHomeFolders();
    ::testing::InitGoogleTest(&argc, argv);
    parley::test::failTestsOnQtThreadWarnings();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    ::setenv("PARLEY_RESOURCE_DIR", PARLEY_RESOURCE_BUILD_DIR, 0);
    // Settings bound to the real home folder (read before the isolation,
    // say by a static object) would be shared by every test run at once.
    const QString settings = parley::UserDefaults::standardUserDefaults().path();
    if (!settings.startsWith(parley::test::isolatedHome() + QLatin1Char('/'))) {
        std::fprintf(stderr, "the settings were read before the test folders were made: %s\n", qPrintable(settings));
        return 1;
    }
    parley::UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("ko")},
                                                           QLatin1String(parley::kAppleLanguagesKey));
    QApplication app(argc, argv);
    parley::test::keepNoFocusWindowsInactive(app);
    const int result = RUN_ALL_TESTS();
    parley::test::removeIsolatedHome();
    return parley::test::withThreadWarningsOutsideTests(result);
}
