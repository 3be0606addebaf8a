/*
 * Wraps QFontMetricsF and keeps the font, so that the corrected cap and x heights can check
 * whether the font is the interface family and round its point size to pick a fixed value.
 */
#include "KCFontMetricsF.h"

#include "KCDefaultFont.h"

#include <cmath>

KCFontMetricsF::KCFontMetricsF(const QFont &font) : QFontMetricsF(font), mFont(font) {}

bool KCFontMetricsF::isInterfaceFamily() const
{
    // A pixel-sized font reports no point size, so 13 points is used only to look up the family.
    return mFont.family() == GetDefaultFontOfSize(mFont.pointSizeF() > 0 ? mFont.pointSizeF() : 13).family();
}

qreal KCFontMetricsF::fixed_capHeight() const
{
    const qreal cap = capHeight();
    if (cap != ascent() || !isInterfaceFamily())
        return cap;
    switch (int(std::lround(mFont.pointSizeF()))) {
    case 9: return 7.0;
    case 11: return 8.0;
    case 13: return 9.5;
    default: return cap;
    }
}

qreal KCFontMetricsF::fixed_xHeight() const
{
    if (!isInterfaceFamily())
        return xHeight();
    // Single-precision values, as the layouts were measured.
    switch (int(std::lround(mFont.pointSizeF()))) {
    case 9: return qreal(5.655762195587158f);
    case 11: return qreal(6.912598133087158f);
    case 13: return qreal(8.16943359375f);
    default: return xHeight();
    }
}
