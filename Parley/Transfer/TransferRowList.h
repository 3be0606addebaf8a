#pragma once

// One tab's list of transfer rows: a list of plain items (which gives the
// selection, the keys and the scrolling) with each item's row view laid over
// it. Only the rows in sight are children of the list's viewport, shown and
// placed; the others wait on a hidden shelf. So a row added out of sight
// costs the same whether the list holds ten rows or ten thousand, and a
// paint walks only the rows in sight. Rows are appended at the end, and
// removed all at once or a chosen few.
//
// Rows added and removed are placed once the pass of the event loop ends,
// all together: a row that comes and goes within one pass (a flood of offers
// cancelled at once) is never shown, so never builds its controls, and a
// removal costs the same however many rows are in sight.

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

    // Appends an item with the view laid over it (the list takes the view);
    // it shows, when in sight, once the pass ends.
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
    // placed (shown, or moved) since the list was made.
    int shownRowCount() const;
    qint64 placements() const { return mPlacements; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Shows and places the rows in sight, hides those that left it.
    void placeRows();
    // The same once the pass ends (once, however often asked).
    void placeRowsSoon();
    void placeRow(int row);
    // Deletes a removed row's view.
    void dropView(TransferProgressView *view);

    // Where the rows out of sight wait (hidden, so that no paint walks them).
    QWidget *mShelf;
    QList<QPointer<TransferProgressView>> mViews;
    // The views on the viewport, shown.
    QList<QPointer<TransferProgressView>> mShown;
    bool mPlacementPending = false;
    qint64 mPlacements = 0;
    QTimer *mLastRowTimer;
    int mLastRowScrolls = 0;
};

} // namespace parley
