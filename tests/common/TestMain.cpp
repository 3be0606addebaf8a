// Common main of every test binary: every folder the program may write to is
// pointed at a fresh temporary folder before Qt or anything else reads the
// environment, so no test touches the real home folder; Qt's warnings of an
// object used from another thread fail the test.
#include "TestSupport.h"
#include "TestThreadWarnings.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Before the test list is made: the cases of a parameterized suite are
    // made then, and may read the settings (a localized text does).
    parley::test::isolateHomeFolders();
    ::testing::InitGoogleTest(&argc, argv);
    parley::test::failTestsOnQtThreadWarnings();
    QCoreApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    parley::test::removeIsolatedHome();
    return parley::test::withThreadWarningsOutsideTests(result);
}
