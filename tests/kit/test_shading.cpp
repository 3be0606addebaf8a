// Path shadings, path shapes and derived colours of the skins.
#include "KCBezierPath.h"
#include "KCColor.h"
#include "KCShading.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace {

// Paints the path's gradient on a white image (10 x 100 unless a size is given), so white marks
// every pixel the fill did not reach.
QImage shaded(const QPainterPath &path, bool bilinear, QColor a, QColor b, QSize size = {10, 100})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (bilinear)
        KCShading::bilinearGradientFill(painter, path, a, b);
    else
        KCShading::linearGradientFill(painter, path, a, b);
    return image;
}

QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

TEST(Shading, LinearRunsFromTheStartColourAtTheBottomToTheEndAtTheTop)
{
    // Start colour black, end colour white: the top row is nearly white, the bottom row nearly
    // black, and row 50 is about half-way at 0.5.
    const QImage image = shaded(rectPath({0, 0, 10, 100}), false, Qt::black, Qt::white);
    EXPECT_GE(image.pixelColor(5, 0).red(), 250);
    EXPECT_LE(image.pixelColor(5, 99).red(), 5);
    EXPECT_NEAR(image.pixelColor(5, 50).redF(), 0.5, 0.02);
}

TEST(Shading, BilinearPutsTheInnerColourOnTheEdgesAndTheOuterInTheMiddle)
{
    // The inner colour (white) sits on both the top and bottom edges and the outer colour (black)
    // at row 49. Row 25, a quarter of the way down, is half-way between the two at about 0.5.
    const QImage image = shaded(rectPath({0, 0, 10, 100}), true, /*outer*/ Qt::black, /*inner*/ Qt::white);
    EXPECT_GE(image.pixelColor(5, 0).red(), 245);
    EXPECT_GE(image.pixelColor(5, 99).red(), 245);
    EXPECT_LE(image.pixelColor(5, 49).red(), 8);
    EXPECT_NEAR(image.pixelColor(5, 25).redF(), 0.5, 0.03);
}

TEST(Shading, StaysInsideThePath)
{
    // Both colours are red, so any red pixel is fill. Orientation 0 points up, so the corner next
    // to the apex stays white.
    const QImage image = shaded(KCBezierPath::triangleInRect({0, 0, 40, 40}, 0), false, Qt::red, Qt::red, {40, 40});
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white)); // beside the apex
    EXPECT_EQ(image.pixelColor(20, 35), QColor(Qt::red)); // above the base
}

struct TriangleCase {
    int orientation;
    QPointF apexSide;  // just inside the apex
    QPointF baseSide;  // a corner of the base side
    QPointF outside;   // a corner the triangle leaves out
};

// A case's name: the way its orientation points.
std::string triangleName(const ::testing::TestParamInfo<TriangleCase> &info)
{
    // Orientations 0 to 3 get their direction's name; any other value becomes "other" plus the
    // number, for example "other7".
    const char *const ways[] = {"up", "down", "left", "right"};
    const int orientation = info.param.orientation;
    return orientation >= 0 && orientation < 4 ? std::string(ways[orientation]) : "other" + std::to_string(orientation);
}

class Triangles : public ::testing::TestWithParam<TriangleCase>
{
};

TEST_P(Triangles, PointTheApexTheWayTheirOrientationSays)
{
    const TriangleCase &c = GetParam();
    // The sample points lie two or three points in from the 100 x 100 rect's edges, clear of the
    // outline itself.
    const QPainterPath path = KCBezierPath::triangleInRect({0, 0, 100, 100}, c.orientation);
    EXPECT_TRUE(path.contains(c.apexSide)) << c.orientation;
    EXPECT_TRUE(path.contains(c.baseSide)) << c.orientation;
    EXPECT_FALSE(path.contains(c.outside)) << c.orientation;
}

INSTANTIATE_TEST_SUITE_P(Table, Triangles,
                         ::testing::Values(TriangleCase{0, {50, 3}, {2, 98}, {2, 2}},    // up
                                           TriangleCase{1, {50, 97}, {2, 2}, {2, 98}},   // down
                                           TriangleCase{2, {3, 50}, {98, 2}, {2, 2}},    // left
                                           TriangleCase{3, {97, 50}, {2, 2}, {98, 2}},   // right
                                           TriangleCase{7, {97, 50}, {2, 98}, {98, 98}}), // any other: right
                         triangleName);

TEST(Paths, RoundedRectCutsItsCornersAndNeedsAHeight)
{
    // With radius 10, the corner points (1,1) and (99,59) fall outside the rounded corners, while
    // (5,30) at the middle of the left side and (50,1) at the middle of the top stay inside. A
    // zero height gives an empty path.
    const QPainterPath path = KCBezierPath::roundedRect({0, 0, 100, 60}, 10);
    EXPECT_FALSE(path.contains(QPointF(1, 1)));
    EXPECT_FALSE(path.contains(QPointF(99, 59)));
    EXPECT_TRUE(path.contains(QPointF(5, 30)));
    EXPECT_TRUE(path.contains(QPointF(50, 1)));
    EXPECT_NEAR(path.boundingRect().width(), 100, 0.01);
    EXPECT_TRUE(KCBezierPath::roundedRect({0, 0, 100, 0}, 10).isEmpty());
}

TEST(Paths, PlateIsACapsuleOfHalfTheHeight)
{
    // For a 40-high rect the ends are half-circles of radius 20 centred at (20,20). (3,3) lies
    // about 24 from that centre, so it is outside; (3,20) lies 17 from it, so it is inside. A
    // negative height gives an empty path.
    const QPainterPath path = KCBezierPath::plateInRect({0, 0, 100, 40});
    EXPECT_FALSE(path.contains(QPointF(3, 3)));
    EXPECT_TRUE(path.contains(QPointF(3, 20)));
    EXPECT_TRUE(path.contains(QPointF(50, 1)));
    EXPECT_FALSE(path.contains(QPointF(97, 37)));
    EXPECT_NEAR(path.boundingRect().width(), 100, 0.01);
    EXPECT_TRUE(KCBezierPath::plateInRect({0, 0, 100, -1}).isEmpty());
}

struct LighterCase {
    const char *name;
    QColor in;
    // The saturation and brightness lighterColor() must produce for the input.
    float saturation, brightness; // expected
};

class Lighter : public ::testing::TestWithParam<LighterCase>
{
};

TEST_P(Lighter, FollowsTheBrightnessSteps)
{
    const LighterCase &c = GetParam();
    float h = 0, s = 0, v = 0, a = 0, inHue = 0, inS = 0, inV = 0, inA = 0;
    KCColor::lighterColor(c.in).getHsvF(&h, &s, &v, &a);
    c.in.getHsvF(&inHue, &inS, &inV, &inA);
    EXPECT_NEAR(s, c.saturation, 0.01) << c.name;
    EXPECT_NEAR(v, c.brightness, 0.01) << c.name;
    // Alpha must come through unchanged; the "middle" case starts at 0.5.
    EXPECT_NEAR(a, inA, 0.01) << c.name;
    // Hue is compared only when both colours have saturation, because QColor reports hue -1 for
    // greys.
    if (inS > 0 && s > 0) {
        EXPECT_NEAR(h, inHue, 0.01) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Lighter,
                         ::testing::Values(LighterCase{"dark", QColor::fromHsvF(0.5f, 0.6f, 0.2f), 0.6f, 0.6f},
                                           LighterCase{"atPointFour", QColor::fromHsvF(0.5f, 0.6f, 0.4f), 0.6f, 0.6f},
                                           LighterCase{"middle", QColor::fromHsvF(0.3f, 0.5f, 0.5f, 0.5f), 0.5f, 0.75f},
                                           LighterCase{"brightSaturated", QColor::fromHsvF(0.1f, 0.5f, 0.95f), 0.15f, 1.0f},
                                           LighterCase{"brightPale", QColor::fromHsvF(0.1f, 0.1f, 0.95f), 0.35f, 1.0f}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Colors, AccentHalvesTheBrightnessAtFullSaturation)
{
    float h = 0, s = 0, v = 0, a = 0;
    // Input hue 0.6, saturation 0.3, brightness 0.8, alpha 0.7. The result keeps the hue and
    // alpha, goes to saturation 1, and halves the brightness to 0.4.
    KCColor::accentColor(QColor::fromHsvF(0.6f, 0.3f, 0.8f, 0.7f)).getHsvF(&h, &s, &v, &a);
    EXPECT_NEAR(h, 0.6f, 0.01);
    EXPECT_NEAR(s, 1.0f, 0.01);
    EXPECT_NEAR(v, 0.4f, 0.01);
    EXPECT_NEAR(a, 0.7f, 0.01);
}

TEST(Colors, AccentOfADarkColourTakesTheHighlightHueAtFullBrightness)
{
    float h = 0, s = 0, v = 0, a = 0, hh = 0, hs = 0, hv = 0, ha = 0;
    // The highlight hue is clamped at 0 because a grey highlight reports hue -1.
    QGuiApplication::palette().color(QPalette::Highlight).getHsvF(&hh, &hs, &hv, &ha);
    KCColor::accentColor(QColor::fromHsvF(0.1f, 0.9f, 0.2f)).getHsvF(&h, &s, &v, &a);
    // The dark input's own hue of 0.1 is replaced by the highlight's.
    EXPECT_NEAR(h, std::max(hh, 0.0f), 0.01);
    EXPECT_NEAR(s, 1.0f, 0.01);
    EXPECT_NEAR(v, 1.0f, 0.01);
}

TEST(Colors, DisabledHalvesTheRealAlpha)
{
    // Opaque alpha 1.0 becomes 0.5.
    EXPECT_NEAR(KCColor::disabledColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f)).alphaF(), 0.5, 0.005);
    // A translucent colour keeps half its alpha rather than dropping to none.
    EXPECT_NEAR(KCColor::disabledColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.6f)).alphaF(), 0.3, 0.005);
    // rgb() leaves out alpha, so this checks that the colour channels themselves are untouched.
    EXPECT_EQ(KCColor::disabledColor(QColor(10, 20, 30)).rgb(), QColor(10, 20, 30).rgb());
}

TEST(Colors, LightYellowIsAPaleYellow)
{
    float h = 0, s = 0, v = 0, a = 0;
    KCColor::lightYellowColor().getHsvF(&h, &s, &v, &a);
    EXPECT_NEAR(h, 0.2f, 0.01);
    EXPECT_NEAR(s, 0.2f, 0.01);
    EXPECT_NEAR(v, 1.0f, 0.01);
}

} // namespace
