#pragma once

// The test mains' side of QtThreadWarnings.h: a cross-thread warning fails
// the test that runs when it comes, naming the warning; one that comes
// outside any test (while the binary starts or ends) fails the binary.

#include "QtThreadWarnings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace parley::test {

namespace detail {
inline std::atomic<int> gThreadWarningsOutsideTests{0};

inline void failTestOnThreadWarning(const QString &message)
{
    if (::testing::UnitTest::GetInstance()->current_test_info()) {
        ADD_FAILURE() << "Qt warned of an object used from a thread it does not belong to: "
                      << message.toStdString();
        return;
    }
    ++gThreadWarningsOutsideTests;
    std::fprintf(stderr, "FAILED: outside any test, Qt warned of an object used from a thread it does not belong "
                         "to: %s\n",
                 qPrintable(message));
}
} // namespace detail

// Installed by every test main before the application object is made.
inline void failTestsOnQtThreadWarnings() { watchQtThreadWarnings(&detail::failTestOnThreadWarning); }

// The exit status of a test main: RUN_ALL_TESTS()'s, or 1 after a warning
// that came outside any test.
inline int withThreadWarningsOutsideTests(int result)
{
    return detail::gThreadWarningsOutsideTests.load() > 0 ? 1 : result;
}

} // namespace parley::test
