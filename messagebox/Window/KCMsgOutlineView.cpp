/*
 * A single-selection folder tree whose rows are drawn by KCMsgOutlineCell; it accepts moves
 * dropped onto its folders and reports context-menu requests as a screen position. Focus changes
 * repaint the viewport because the cell picks its selection colours from the focus. drawBranches
 * paints the same gradient under the indentation, so a selected row is highlighted from edge to
 * edge.
 */
#include "KCMsgOutlineView.h"

#include "KCMsgOutlineCell.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>

namespace pigeonhole {

KCMsgOutlineView::KCMsgOutlineView(QWidget *parent)
    : QTreeView(parent)
{
    setItemDelegate(new KCMsgOutlineCell(this));
    setHeaderHidden(true);
    // One column as wide as the outline, so a selection spans the row.
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDefaultDropAction(Qt::MoveAction);
    setFrameShape(QFrame::NoFrame);
    setIndentation(14);
    QPalette p = palette();
    p.setColor(QPalette::Base, backgroundColor());
    p.setColor(QPalette::Window, backgroundColor());
    setPalette(p);
    setAutoFillBackground(true);
}

void KCMsgOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return; // below the last row: no menu
    // A right click on an unselected row makes that row current first, so the menu's actions apply
    // to the row under the pointer. A click on the selected row leaves the selection alone.
    if (!selectionModel()->isSelected(index))
        setCurrentIndex(index);
    // Repaints now so the new current row is drawn selected before the menu opens over it.
    viewport()->update();
    Q_EMIT contextMenuRequested(event->globalPos());
}

// The selection's colours follow the focus.
void KCMsgOutlineView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void KCMsgOutlineView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void KCMsgOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // The selection's gradient runs under the branch area too.
    if (selectionModel()->isSelected(index)) {
        KCMsgOutlineCell::paintSelection(painter, rect, KCMsgOutlineCell::colorsFor(this));
    } else {
        // Unselected rows get the outline's own background under the branch area, matching the
        // palette set in the constructor.
        painter->fillRect(rect, backgroundColor());
    }
    // The base call draws the expand arrows, so it must come after the fill or the fill would
    // cover them.
    QTreeView::drawBranches(painter, rect, index);
}

} // namespace pigeonhole
