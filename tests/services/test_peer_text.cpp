/*
 * Checks that PLPeerText finds right-to-left letters in any Unicode plane and wraps such text as
 * isolated. Each DirectionCase pairs a labelled text with whether it counts as directional. The
 * parameterised test compares hasDirectionality() with that flag and checks that isolated() adds
 * its opening and closing marks in exactly those cases.
 */
#include "Utils/PLPeerText.h"

#include <gtest/gtest.h>

using namespace parley;

namespace {

struct DirectionCase
{
    const char *label;
    QString text;
    bool directional;
};

// Builds the text from UTF-32, so letters beyond the first plane become UTF-16 surrogate pairs in
// the QString.
QString ucs4(std::u32string_view text) { return QString::fromUcs4(text.data(), qsizetype(text.size())); }

class PeerTextDirection : public ::testing::TestWithParam<DirectionCase>
{
};

// Right-to-left letters beyond the first plane travel as surrogate pairs:
// the pair is one letter, read whole, wherever it stands in the text.
TEST_P(PeerTextDirection, RightToLeftLettersAreFoundInEveryPlane)
{
    const DirectionCase &c = GetParam();
    EXPECT_EQ(PLPeerText::hasDirectionality(c.text), c.directional) << c.label;
    // Isolated exactly when it has a direction of its own.
    const QString shown = PLPeerText::isolated(c.text);
    EXPECT_EQ(shown.startsWith(QChar(0x2068)) && shown.endsWith(QChar(0x2069)), c.directional) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Planes, PeerTextDirection,
    ::testing::Values(DirectionCase{"latin", QStringLiteral("bob"), false},
                      DirectionCase{"hangul", QStringLiteral("밥"), false},
                      DirectionCase{"an emoji beyond the first plane", ucs4(U"bob \U0001F600"), false},
                      DirectionCase{"hebrew", QStringLiteral("\u05D0\u05D1"), true},
                      DirectionCase{"adlam", ucs4(U"\U0001E900\U0001E901"), true},
                      DirectionCase{"adlam after latin", ucs4(U"bob \U0001E922"), true},
                      DirectionCase{"hanifi rohingya", ucs4(U"\U00010D00\U00010D01"), true},
                      DirectionCase{"phoenician", ucs4(U"\U00010900"), true},
                      DirectionCase{"an emoji then adlam", ucs4(U"\U0001F600\U0001E900"), true}),
    [](const ::testing::TestParamInfo<DirectionCase> &info) {
        // Test names allow only letters, digits and underscores, so every other character turns
        // into an underscore: "adlam after latin" becomes adlam_after_latin. The labels stay
        // distinct after this.
        std::string name = info.param.label;
        for (char &c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
