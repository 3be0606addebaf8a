#pragma once

// The contrast of two colours as readability is measured: from 1 (the same)
// to 21 (black on white), by their relative luminance. On plain 0xRRGGBB
// values and header only, so that the widget-free conversation rules (built
// without the kit for their fuzz targets) share it with the kit's users.

#include <algorithm>
#include <cmath>

namespace KCColor {

// The least contrast for text to read well.
inline constexpr double kReadableContrast = 4.5;

// Of a 0xRRGGBB colour (higher bits ignored), from 0 (black) to 1 (white).
inline double relativeLuminance(unsigned rgb)
{
    const auto linear = [](unsigned channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}

inline double contrast(unsigned first, unsigned second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace KCColor
