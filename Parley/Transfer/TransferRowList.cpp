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
    placeRowsSoon();
}

void TransferRowList::showLastRowSoon() { mLastRowTimer->start(); }

TransferProgressView *TransferRowList::rowView(int row) const
{
    return row >= 0 && row < mViews.size() ? mViews.at(row).data() : nullptr;
}

void TransferRowList::dropView(TransferProgressView *view)
{
    if (!view)
        return;
    // A row that never showed has no button that could be in a press: it
    // goes now, not after the pass (a flood ends thousands in one).
    if (!view->hasControls()) {
        delete view;
        return;
    }
    view->hide();
    view->deleteLater(); // it may be the one whose button is being pressed
}

void TransferRowList::clearRows()
{
    const QList<QPointer<TransferProgressView>> views = std::exchange(mViews, {});
    mShown.clear();
    for (const QPointer<TransferProgressView> &view : views)
        dropView(view);
    clear();
}

void TransferRowList::removeRows(QList<int> rows)
{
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
        const QPointer<TransferProgressView> view = mViews.takeAt(row);
        mShown.removeAll(view);
        dropView(view);
    }
    // The rows after a removed one move up: those in sight are placed again
    // once the pass ends, together, however many rows went meanwhile.
    placeRowsSoon();
    if (above > 0)
        verticalScrollBar()->setValue(std::max(0, top - above * h));
}

int TransferRowList::shownRowCount() const
{
    return int(std::count_if(mShown.cbegin(), mShown.cend(),
                             [](const QPointer<TransferProgressView> &view) { return view && view->isVisible(); }));
}

void TransferRowList::placeRow(int row)
{
    TransferProgressView *view = rowView(row);
    if (!view)
        return;
    const int h = TransferRowLayout::rowHeight();
    const QRect where(0, row * h - verticalScrollBar()->value(), viewport()->width(), h);
    if (view->parentWidget() == viewport() && view->geometry() == where && view->isVisible())
        return;
    if (view->parentWidget() != viewport())
        view->setParent(viewport());
    view->setGeometry(where);
    if (!view->isVisible())
        view->show();
    ++mPlacements;
}

void TransferRowList::placeRowsSoon()
{
    if (mPlacementPending)
        return;
    mPlacementPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (mPlacementPending)
                placeRows();
        },
        Qt::QueuedConnection);
}

void TransferRowList::placeRows()
{
    mPlacementPending = false;
    const int h = TransferRowLayout::rowHeight();
    const int top = verticalScrollBar()->value();
    const int first = top / h;
    const int last = std::min(int(mViews.size()) - 1, (top + std::max(viewport()->height(), 1) - 1) / h);
    QList<QPointer<TransferProgressView>> shown;
    for (int row = first; row <= last; ++row)
        if (TransferProgressView *view = rowView(row))
            shown.append(view);
    for (const QPointer<TransferProgressView> &view : std::as_const(mShown))
        if (view && !shown.contains(view))
            view->setParent(mShelf);
    for (int row = first; row <= last; ++row)
        placeRow(row);
    mShown = std::move(shown);
}

void TransferRowList::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    placeRows();
}

void TransferRowList::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    // Rows that went above the top while a flood ends them move the list
    // back: placed with the rest once the pass ends.
    if (!mPlacementPending)
        placeRows();
}

} // namespace parley
