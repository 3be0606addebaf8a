#include "TransferRowList.h"

#include "TransferProgressView.h"
#include "TransferRowLayout.h"

#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace parley {

TransferRowList::TransferRowList(QWidget *parent)
    : QListWidget(parent), mShelf(new QWidget(this)), mLastRowTimer(new QTimer(this))
{
    mShelf->hide();
    mLastRowTimer->setSingleShot(true);
    mLastRowTimer->setInterval(kLastRowDelayMs);
    connect(mLastRowTimer, &QTimer::timeout, this, [this] {
        if (count() == 0)
            return;
        ++mLastRowScrolls;
        scrollToItem(item(count() - 1), QAbstractItemView::PositionAtBottom);
    });
    // Every item is a row's height: laying out the list is arithmetic.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TransferRowList::appendRow(TransferProgressView *view)
{
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(1, TransferRowLayout::rowHeight()));
    addItem(item);
    view->setParent(mShelf);
    mViews.append(view);
    const int row = int(mViews.size()) - 1;
    // A row below the last one in sight waits until it is scrolled to.
    const int top = verticalScrollBar()->value();
    if (row * TransferRowLayout::rowHeight() < top + viewport()->height()) {
        placeRow(row);
        mLastShown = row;
        if (mLastShown == 0)
            mFirstShown = 0;
    }
}

void TransferRowList::showLastRowSoon() { mLastRowTimer->start(); }

TransferProgressView *TransferRowList::rowView(int row) const
{
    return row >= 0 && row < mViews.size() ? mViews.at(row).data() : nullptr;
}

void TransferRowList::clearRows()
{
    const QList<QPointer<TransferProgressView>> views = std::exchange(mViews, {});
    for (const QPointer<TransferProgressView> &view : views) {
        if (view) {
            view->setParent(mShelf);
            view->deleteLater(); // it may be the one whose button is being pressed
        }
    }
    clear();
    mFirstShown = 0;
    mLastShown = -1;
}

void TransferRowList::removeRows(QList<int> rows)
{
    // The rows after a removed one move up: everything in sight is placed
    // again from the shelf.
    for (int row = mFirstShown; row <= mLastShown; ++row)
        if (TransferProgressView *view = rowView(row))
            view->setParent(mShelf);
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int h = TransferRowLayout::rowHeight();
    const int top = verticalScrollBar()->value();
    int above = 0;
    for (const int row : std::as_const(rows)) {
        if (row < 0 || row >= mViews.size())
            continue;
        // Rows wholly above the top of the list: what is in sight stays.
        above += (row + 1) * h <= top ? 1 : 0;
        delete takeItem(row);
        if (const QPointer<TransferProgressView> view = mViews.takeAt(row))
            view->deleteLater(); // it may be the one whose button is being pressed
    }
    mFirstShown = 0;
    mLastShown = -1;
    if (above > 0)
        verticalScrollBar()->setValue(std::max(0, top - above * h));
    placeRows();
}

int TransferRowList::shownRowCount() const
{
    int shown = 0;
    for (int row = mFirstShown; row <= mLastShown; ++row)
        shown += rowView(row) && rowView(row)->isVisible() ? 1 : 0;
    return shown;
}

void TransferRowList::placeRow(int row)
{
    TransferProgressView *view = rowView(row);
    if (!view)
        return;
    const int h = TransferRowLayout::rowHeight();
    if (view->parentWidget() != viewport())
        view->setParent(viewport());
    view->setGeometry(0, row * h - verticalScrollBar()->value(), viewport()->width(), h);
    if (!view->isVisible())
        view->show();
    ++mPlacements;
}

void TransferRowList::placeRows()
{
    const int h = TransferRowLayout::rowHeight();
    const int top = verticalScrollBar()->value();
    const int first = top / h;
    const int last = std::min(int(mViews.size()) - 1, (top + std::max(viewport()->height(), 1) - 1) / h);
    for (int row = mFirstShown; row <= mLastShown; ++row) {
        if (row < first || row > last)
            if (TransferProgressView *view = rowView(row))
                view->setParent(mShelf);
    }
    for (int row = first; row <= last; ++row)
        placeRow(row);
    mFirstShown = first;
    mLastShown = last;
}

void TransferRowList::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    placeRows();
}

void TransferRowList::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    placeRows();
}

} // namespace parley
