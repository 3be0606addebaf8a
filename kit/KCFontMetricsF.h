#pragma once

// Font metrics with the kit's corrections for the interface font: at 9, 11
// and 13 points its cap height (where the font reports its ascent instead)
// and its x-height are the values the kit's layouts were drawn with. Any
// other font, or size, answers as QFontMetricsF does.

#include <QFont>
#include <QFontMetricsF>

class KCFontMetricsF : public QFontMetricsF
{
public:
    explicit KCFontMetricsF(const QFont &font);

    qreal fixed_capHeight() const;
    qreal fixed_xHeight() const;

private:
    bool isInterfaceFamily() const;

    QFont mFont;
};
