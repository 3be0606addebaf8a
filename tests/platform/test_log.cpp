/*
 * Checks the logging guards through a replaceable sink. Each guard case runs a small function
 * built on one macro, compares its return value, and matches the single line the sink received, if
 * any, against an anchored pattern. The sink collect appends every line to gLines; the fixture
 * clears gLines and installs the sink before each case, and removes the sink after it. Two plain
 * tests cover how source paths are shortened and that trace lines appear only when PARLEY_TRACE is
 * "1".
 */
#include "Log.h"
#include "SourcePath.h"
#include "Trace.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <stdexcept>

using namespace parley;

namespace {

// Shared by the guard cases and the trace test, each of which clears it before use.
QStringList gLines;
void collect(const QString &line) { gLines.append(line); }

int guardedObject(const void *object)
{
    PL_GUARD_OBJECT(object, -1);
    return 1;
}

int guardedFlag(bool flag)
{
    PL_GUARD_FLAG(flag, -1);
    return 1;
}

int logsException(bool doThrow)
{
    int reached = 0;
    // When the throw fires, reached = 1 is skipped, so the function returns 0 and the exception
    // goes no further than the macro.
    PL_LOG_EXCEPTIONS(if (doThrow) throw std::runtime_error("bad input"); reached = 1);
    return reached;
}

struct GuardCase {
    const char *label;
    int (*run)();
    int expectedResult;
    const char *expectedPattern; // nullptr: nothing logged
};

void PrintTo(const GuardCase &c, std::ostream *os) { *os << c.label; }

class LogTest : public ::testing::TestWithParam<GuardCase> {
protected:
    void SetUp() override
    {
        gLines.clear();
        setLogSink(&collect);
    }
    void TearDown() override { setLogSink(nullptr); }
};

TEST_P(LogTest, GuardsLogTheSystemTextsWithFileAndLine)
{
    const GuardCase &c = GetParam();
    EXPECT_EQ(c.run(), c.expectedResult);
    if (!c.expectedPattern) {
        EXPECT_TRUE(gLines.isEmpty()) << gLines.join(QLatin1Char('|')).toStdString();
        return;
    }
    ASSERT_EQ(gLines.size(), 1);
    // Anchored, so the whole line must match. \d+ accepts any line number, so moving the guards
    // does not break the pattern.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(QString::fromLatin1(c.expectedPattern)));
    EXPECT_TRUE(pattern.match(gLines[0]).hasMatch()) << gLines[0].toStdString();
}

// Only its address matters, as a non-null object.
static const int x = 0;

INSTANTIATE_TEST_SUITE_P(
    Log, LogTest,
    ::testing::Values(
        GuardCase{"nilObject", [] { return guardedObject(nullptr); }, -1,
                  R"(break : object is nil \(tests/platform/test_log\.cpp, \d+\))"},
        GuardCase{"presentObject", [] { return guardedObject(&x); }, 1, nullptr},
        GuardCase{"falseFlag", [] { return guardedFlag(false); }, -1,
                  R"(break : flag is false \(tests/platform/test_log\.cpp, \d+\))"},
        GuardCase{"trueFlag", [] { return guardedFlag(true); }, 1, nullptr},
        GuardCase{"exception", [] { return logsException(true); }, 0,
                  R"(exception = bad input, \(tests/platform/test_log\.cpp, \d+\))"},
        GuardCase{"noException", [] { return logsException(false); }, 1, nullptr}),
    [](const auto &info) { return std::string(info.param.label); });

// The guards name a file by its path in the source tree, never by the
// folders of the machine that built the program; a file from elsewhere (a
// generated source) by its name alone.
TEST(LogSourcePath, RelativeToTheTreeOrTheNameAlone)
{
    EXPECT_EQ(plSourcePath(__FILE__), QStringLiteral("tests/platform/test_log.cpp"));
    EXPECT_EQ(plSourcePath("/somewhere/else/build/moc_x.cpp"), QStringLiteral("moc_x.cpp"));
    EXPECT_EQ(plSourcePath("plain.cpp"), QStringLiteral("plain.cpp"));
    // Leading "../" parts are dropped, which leaves the path from the top of the tree.
    EXPECT_EQ(plSourcePath("../../Parley/Chat/ChatDocument.cpp"), QStringLiteral("Parley/Chat/ChatDocument.cpp"));
    // A null file name gives a null QString.
    EXPECT_EQ(plSourcePath(nullptr), QString());
}

// Step-by-step lines stay out of an ordinary run's log.
TEST(LogTrace, OnlyWhenAskedFor)
{
    gLines.clear();
    setLogSink(&collect);
    const QByteArray before = qgetenv("PARLEY_TRACE");
    for (const char *value : {"", "0", "1"}) {
        qputenv("PARLEY_TRACE", value);
        // The variable changes between calls, so tracing is looked up on each call; "" and "0"
        // both leave it off.
        plTrace(QStringLiteral("step %1").arg(QLatin1String(value)));
    }
    qputenv("PARLEY_TRACE", before);
    setLogSink(nullptr);
    EXPECT_EQ(gLines, QStringList{QStringLiteral("step 1")});
}

} // namespace
