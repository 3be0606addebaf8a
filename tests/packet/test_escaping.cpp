/*
 * Checks the wire escaping of text and the leading-number reader. A table of cases is encoded and
 * decoded both ways, decoding edge cases are checked on their own, and every three-character
 * string over a small alphabet must round-trip. The last test checks plIntValue against
 * leading-decimal inputs.
 */
#include "Utils/ParleyStringAdditions.h"

#include <gtest/gtest.h>

using namespace parley;

// One table row: name becomes the test's suffix, text is the plain string and wire its expected
// encoded form.
struct EscapeCase {
    const char *name;
    const char *text;
    const char *wire;
};

class EscapingTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapingTest, EncodesAndDecodesBothWays)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const QString wire = QString::fromUtf8(GetParam().wire);
    EXPECT_EQ(stringByParleyEncoding(text), wire);
    EXPECT_EQ(stringByParleyDecoding(wire), text);
}

// The lambda uses each row's name as the test name, so names must stay unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, EscapingTest,
                         ::testing::Values(EscapeCase{"percentAndBlanks", "50% of a b", "50%25%20of%20a%20b"},
                                           EscapeCase{"escapedBlank", "%20", "%2520"},
                                           EscapeCase{"escapedNul", "%00", "%2500"},
                                           EscapeCase{"escapedTab", "%09", "%2509"},
                                           EscapeCase{"tab", "a\tb", "a%09b"},
                                           EscapeCase{"lineBreak", "line\r\nnext", "line%0D%0Anext"},
                                           EscapeCase{"percentsAroundAnEscape", "%%20 %", "%25%2520%20%25"},
                                           EscapeCase{"plain", "plain", "plain"},
                                           EscapeCase{"hangul", "한글 text", "한글%20text"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Escaping, DecodingSpecialCases)
{
    // A decoded %00 vanishes instead of becoming a character, so "a%00b" reads as "ab". The
    // escapedNul row shows that a literal "%00" survives by encoding its percent as %25.
    EXPECT_EQ(stringByParleyDecoding(QStringLiteral("%00")), QString());
    EXPECT_EQ(stringByParleyDecoding(QStringLiteral("a%00b")), QStringLiteral("ab"));
    // Lower-case hex is no escape, and an unknown or cut escape stays.
    EXPECT_EQ(stringByParleyDecoding(QStringLiteral("%0d%0a")), QStringLiteral("%0d%0a"));
    EXPECT_EQ(stringByParleyDecoding(QStringLiteral("%41%")), QStringLiteral("%41%"));
    EXPECT_EQ(stringByParleyDecoding(QStringLiteral("100%")), QStringLiteral("100%"));
}

TEST(Escaping, RoundTripOfEveryEscapableCombination)
{
    // Every string of length 3 over the characters that matter.
    const QString alphabet = QStringLiteral("% \r\n\t02A59D");
    // The 11 characters give 1331 strings, and neighbouring picks form real escapes such as %20,
    // %0D or %09 as well as stray percents.
    for (QChar a : alphabet)
        for (QChar b : alphabet)
            for (QChar c : alphabet) {
                const QString text = QString(a) + b + c;
                const QString wire = stringByParleyEncoding(text);
                EXPECT_FALSE(wire.contains(QLatin1Char(' ')) || wire.contains(QLatin1Char('\r'))
                             || wire.contains(QLatin1Char('\n')) || wire.contains(QLatin1Char('\t')));
                EXPECT_EQ(stringByParleyDecoding(wire), text) << text.toStdString();
            }
}

TEST(IntValue, ReadsLeadingDecimalLikeTheWireModel)
{
    // Out-of-range input clamps to the qint32 limits, leading blanks are skipped, a sign is read,
    // and reading stops at the first non-digit. "/" and ":" sit just outside '0' to '9' in ASCII.
    const struct {
        const char *text;
        qint32 value;
    } cases[] = {{"12", 12}, {"-7", -7}, {"+3", 3}, {"  42x", 42}, {"x42", 0}, {"", 0},
                 {"0", 0},   {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
                 // Around the plain-digits shortcut: nine digits, ten, the limit, a digit of another script.
                 {"123456789", 123456789}, {"000000012", 12}, {"1234567890", 1234567890}, {"2147483647", 2147483647},
                 {"2147483648", 2147483647}, {"12a", 12}, {"1 2", 1}, {"7\xd9\xa3", 7}, {"\xd9\xa3", 0}, {"/", 0}, {":", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plIntValue(QString::fromUtf8(c.text)), c.value);
    }
}
