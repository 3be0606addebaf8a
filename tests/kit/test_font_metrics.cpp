// The kit's corrected font metrics: fixed values for the interface font at
// 9, 11 and 13 points, the metrics' own everywhere else.
#include "KCDefaultFont.h"
#include "KCFontMetricsF.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

struct XHeightCase {
    const char *name;
    qreal pointSize;
    // The expectations compare exactly, so each fixed value is written as a float literal widened
    // to qreal.
    qreal fixed; // 0: the metrics' own
};

class FixedXHeight : public ::testing::TestWithParam<XHeightCase>
{
};

TEST_P(FixedXHeight, IsTheDrawnValueForTheInterfaceFontAtItsSizes)
{
    const XHeightCase &c = GetParam();
    const QFont font = GetDefaultFontOfSize(c.pointSize);
    const KCFontMetricsF metrics(font);
    // When the case has no fixed value, the corrected x-height must equal the metrics' own
    // xHeight().
    EXPECT_EQ(metrics.fixed_xHeight(), c.fixed > 0 ? c.fixed : metrics.xHeight());
    // The cap height is fixed only where the font reports its ascent for it.
    if (metrics.capHeight() != metrics.ascent() || c.fixed == 0) {
        EXPECT_EQ(metrics.fixed_capHeight(), metrics.capHeight());
    }
}

// Ten points has no fixed value. Eleven and a half points expects the same fixed x-height as
// eleven.
INSTANTIATE_TEST_SUITE_P(Table, FixedXHeight,
                         ::testing::Values(XHeightCase{"nine", 9, qreal(5.655762195587158f)},
                                           XHeightCase{"eleven", 11, qreal(6.912598133087158f)},
                                           XHeightCase{"thirteen", 13, qreal(8.16943359375f)},
                                           XHeightCase{"ten", 10, 0}, XHeightCase{"elevenAndAHalf", 11.4, qreal(6.912598133087158f)}),
                         [](const ::testing::TestParamInfo<XHeightCase> &info) { return std::string(info.param.name); });

TEST(FixedCapHeight, IsTheDrawnValueWhereTheInterfaceFontReportsItsAscent)
{
    const QFont font = GetDefaultFontOfSize(11);
    const KCFontMetricsF metrics(font);
    // At 11 points the corrected cap height is 8.0 exactly when capHeight() equals ascent(), and
    // the metrics' own capHeight() otherwise.
    EXPECT_EQ(metrics.fixed_capHeight(), metrics.capHeight() == metrics.ascent() ? 8.0 : metrics.capHeight());
}

TEST(FixedMetrics, AnotherFamilyKeepsItsOwn)
{
    QFont other = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    other.setPointSizeF(11);
    // If the system's fixed-width font shares the interface family, the fixed values would apply
    // to it too and the test would prove nothing.
    if (other.family() == GetDefaultFontOfSize(11).family())
        GTEST_SKIP() << "the fixed-width font is the interface font here";
    const KCFontMetricsF metrics(other);
    EXPECT_EQ(metrics.fixed_xHeight(), metrics.xHeight());
    EXPECT_EQ(metrics.fixed_capHeight(), metrics.capHeight());
}

} // namespace
