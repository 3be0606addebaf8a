/*
 * Lays out one box tab: the folder outline on the left, and the message table above the detail
 * pane on the right, in two nested splitters. User choices go to a PGHBoxDataSource: the current
 * folder, a clicked column, the selected rows and a double click. The data source's reload and
 * sort signals bring the views back in line through the follow methods. Those methods block the
 * selection models' signals while they restore a selection, so a restore is not sent back to the
 * data source as a new choice. The context menus stay silent until setMenus supplies them.
 */
#include "PGHBoxView.h"

#include "KCMsgOutlineView.h"
#include "pigeonhole/KCSplitView.h"
#include "KCTableView.h"
#include "PGHBoxDataSource.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

namespace pigeonhole {

PGHBoxView::PGHBoxView(PGHBoxDataSource &dataSource, QWidget *detailPane, QWidget *parent)
    : QWidget(parent)
    , mDataSource(dataSource)
    , mDetail(detailPane)
{
    mOutline = new KCMsgOutlineView(this);
    mOutline->setObjectName(dataSource.box() == PGHBox::Memo ? QStringLiteral("memoOutlineView")
                                                              : QStringLiteral("chatOutlineView"));
    mOutline->setModel(dataSource.folderModel());
    mTable = new KCTableView(this);
    mTable->setObjectName(dataSource.box() == PGHBox::Memo ? QStringLiteral("memoTableView")
                                                            : QStringLiteral("chatTableView"));
    mTable->setModel(dataSource.listModel());
    QHeaderView *header = mTable->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    // These are the starting widths of the first four columns. Column 1 then stretches to take the
    // table's spare width, and the others keep the width set here.
    const int widths[] = {64, 171, 143, 60};
    for (int i = 0; i < 4; ++i)
        header->resizeSection(i, widths[i]);
    header->setSectionResizeMode(1, QHeaderView::Stretch);

    mRightSplit = new KCSplitView(Qt::Vertical, this);
    mRightSplit->addWidget(mTable);
    mRightSplit->addWidget(mDetail);
    mSplit = new KCSplitView(Qt::Horizontal, this);
    mSplit->setObjectName(QStringLiteral("memoSplitView"));
    mSplit->addWidget(mOutline);
    mSplit->addWidget(mRightSplit);
    mSplit->setMinCoordinateLimit(120);
    mSplit->setMaxCoordinateLimit(320);
    // The outline starts 170 wide beside 600 for the right side. The table starts 220 high above
    // 260 for the detail pane.
    mSplit->setSizes({170, 600});
    mRightSplit->setSizes({220, 260});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mSplit);

    // The user's choices go to the data source.
    connect(mOutline->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { mDataSource.selectTreeIndex(current); });
    connect(header, &QHeaderView::sectionClicked, &mDataSource, &PGHBoxDataSource::columnClicked);
    // The rows are passed as plain row numbers, with the current row given separately. That
    // current row is -1 when the table has no current index.
    connect(mTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        QList<int> rows;
        for (const QModelIndex &index : mTable->selectionModel()->selectedRows())
            rows << index.row();
        mDataSource.setSelectedRows(rows, mTable->currentIndex().row());
    });
    // The clicked index is not passed on, so the data source acts on its own state, such as the
    // rows sent by the handler above.
    connect(mTable, &QAbstractItemView::doubleClicked, &mDataSource, [this] { mDataSource.tableDoubleClickAction(); });
    connect(mOutline, &KCMsgOutlineView::contextMenuRequested, this, [this](const QPoint &at) {
        // Until setMenus has given a menu, the request is dropped.
        if (mOutlineMenu)
            mOutlineMenu->popup(at);
    });
    connect(mTable, &KCTableView::contextMenuRequested, this, [this](const QPoint &at) {
        if (mTableMenu)
            mTableMenu->popup(at);
    });

    // The views follow the data source.
    connect(&mDataSource, &PGHBoxDataSource::treeReloaded, this, &PGHBoxView::followTree);
    connect(&mDataSource, &PGHBoxDataSource::listReloaded, this, &PGHBoxView::followList);
    connect(&mDataSource, &PGHBoxDataSource::sortChanged, this, &PGHBoxView::followSort);
    // A model reset drops the view's selection models' state; the tree comes back selected.
    connect(mDataSource.folderModel(), &QAbstractItemModel::modelReset, this, &PGHBoxView::followTree);
}

void PGHBoxView::setMenus(QMenu *outlineMenu, QMenu *tableMenu)
{
    mOutlineMenu = outlineMenu;
    mTableMenu = tableMenu;
}

void PGHBoxView::followTree()
{
    // Expanding every folder first means the selected folder is visible, however deep it lies.
    mOutline->expandAll();
    // setCurrentIndex would emit currentChanged, and the constructor's connection would send that
    // back to selectTreeIndex. The blocker keeps a restore from counting as a user choice.
    const QSignalBlocker block(mOutline->selectionModel());
    const QModelIndex selected = mDataSource.selectedTreeIndex();
    if (selected.isValid())
        mOutline->selectionModel()->setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect);
    else
        mOutline->selectionModel()->clear();
    // The blocked signals also kept the view from hearing of the change, so it is repainted by
    // hand.
    mOutline->viewport()->update();
}

void PGHBoxView::followList()
{
    QItemSelectionModel *selection = mTable->selectionModel();
    const QSignalBlocker block(selection);
    // Row numbers from before the reload may point at other messages, so the old selection goes
    // first.
    selection->clear();
    // The message on show, which the new list still holds.
    for (int row : mDataSource.selectedRows())
        selection->setCurrentIndex(mTable->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // As in followTree, the view missed the blocked signals and needs this repaint.
    mTable->viewport()->update();
}

void PGHBoxView::followSort(int section, bool ascending)
{
    // A negative section means no sort column, and the header's indicator is left as it was.
    if (section >= 0)
        mTable->horizontalHeader()->setSortIndicator(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

} // namespace pigeonhole
