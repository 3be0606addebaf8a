#pragma once

// Where a transfer row's controls go, for a row of a given width, in Qt's
// top-left coordinates. Across, the row keeps the classic measures: texts
// and bar from x 40, the ID, file and date lines and the bar w - 155 wide,
// the transfer line w - 120, and the four 16 x 16 buttons at w - 77, w - 58,
// w - 39 and w - 20. Down, each line is as tall as its font needs for
// Korean and Latin text alike, stacked without overlap:
//
//   ID line        (10 points)
//   file line      (10 points)
//   progress bar   15 high; the date line takes its place at the end
//   transfer line  (9 points)
//
// with a margin above and below, so that a selected row's highlight holds
// the whole of its last line. The buttons are centred on the row's height.

#include <QRect>

class QFont;

namespace parley {

struct TransferRowFrames
{
    QRect transferText, indicator, dateText, fileText, idText;
    QRect accept, mail, reject, open;
};

class TransferRowLayout
{
public:
    TransferRowLayout() = delete;

    static constexpr int kDefaultWidth = 400;
    static constexpr int kBarHeight = 15;

    // The fonts of the row's lines: ID and file, then transfer and date.
    static QFont nameFont();
    static QFont detailFont();
    // The height a line of that font needs, Korean or Latin.
    static int lineHeight(const QFont &font);
    // The height of every row (the same for all: the list lays them out by it).
    static int rowHeight();

    static TransferRowFrames frames(int width);
};

} // namespace parley
