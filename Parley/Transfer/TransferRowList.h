#pragma once

// One tab's list of transfer rows: a list of plain items (which gives the
// selection, the keys and the scrolling) with each item's row view laid over
// it. Only the rows in sight are children of the list's viewport, shown and
// placed; the others wait on a hidden shelf. So a row added out of sight
// costs the same whether the list holds ten rows or ten thousand, and a
// paint walks only the rows in sight. Rows are appended at the end, and
// removed all at once or a chosen few.

#include <QList>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

namespace parley {

class TransferProgressView;

class TransferRowList : public QListWidget
{
    Q_OBJECT
public:
    explicit TransferRowList(QWidget *parent = nullptr);

    // Appends an item with the view laid over it (the list takes the view).
    void appendRow(TransferProgressView *view);
    // Scrolls the last row into sight once the offers stop coming for a
    // moment (kLastRowDelayMs): a burst scrolls once, and a flood does not
    // walk, and so build, every row it passes.
    void showLastRowSoon();
    static constexpr int kLastRowDelayMs = 100;
    // How many times the last row was scrolled to.
    int lastRowScrolls() const { return mLastRowScrolls; }
    // Null for a row out of range or whose view has gone.
    TransferProgressView *rowView(int row) const;
    // Removes every item and deletes every view.
    void clearRows();
    // Removes these rows (indexes in any order) and deletes their views; the
    // rows in sight stay where they are.
    void removeRows(QList<int> rows);
    // The rows shown now (those in sight), and how many times a row was
    // placed since the list was made.
    int shownRowCount() const;
    qint64 placements() const { return mPlacements; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Shows and places the rows in sight, hides those that left it.
    void placeRows();
    void placeRow(int row);

    // Where the rows out of sight wait (hidden, so that no paint walks them).
    QWidget *mShelf;
    QList<QPointer<TransferProgressView>> mViews;
    // The rows shown, first to last (empty when last < first).
    int mFirstShown = 0;
    int mLastShown = -1;
    qint64 mPlacements = 0;
    QTimer *mLastRowTimer;
    int mLastRowScrolls = 0;
};

} // namespace parley
