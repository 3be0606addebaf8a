/*
 * Lays a grid of fixed-size slots over the available area and returns the first slot no shown
 * notice exactly occupies.
 */
#include "ToasterPlacement.h"

#include <algorithm>

namespace parley::shell {

ToasterPlacement::ToasterPlacement(const QRect &available)
    : mAvailable(available),
      mRows(std::max(1, available.height() / kSlotHeight)),
      mColumns(std::max(1, available.width() / kSlotWidth))
{
}

QRect ToasterPlacement::slotRect(int index) const
{
    // Slots fill a column first: with 4 rows, index 5 is column 1, row 1, one slot left of and one
    // slot above the corner.
    const int column = index / mRows;
    const int row = index % mRows;
    const int right = mAvailable.x() + mAvailable.width();
    const int bottom = mAvailable.y() + mAvailable.height();
    // The clamps keep each slot within the area's left and top edges.
    const int x = std::max(mAvailable.x(), right - kSlotWidth * (column + 1));
    const int y = std::max(mAvailable.y(), bottom - kSlotHeight * (row + 1));
    return QRect(x, y, kSlotWidth, kSlotHeight);
}

QRect ToasterPlacement::availableWindowRect(const QList<QRect> &shown) const
{
    for (int i = 0; i < slotCount(); ++i) {
        const QRect slot = slotRect(i);
        if (!shown.contains(slot))
            return slot;
    }
    return slotRect(0);
}

} // namespace parley::shell
