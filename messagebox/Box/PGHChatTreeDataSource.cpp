/*
 * Implements the chat box on top of PGHBoxDataSource: one folder tree with a single root, a list
 * model mList filled page by page from a store listing, and a detail pane driven by chatShown.
 * fetchList starts the listing and loads the first page; the model's fetcher calls fetchPage for
 * each further page, which then lets pageAppended select the message on show. isListed and
 * listedIds ask the store about rows not loaded yet while mList reports more pages. insertMessage
 * files an arriving chat record and lists the folder again.
 */
#include "PGHChatTreeDataSource.h"

#include "PGHChatTable.h"
#include "PGHMessageStore.h"
#include "PGHReadPayload.h"
#include "PGHStoreController.h"

#include "Log.h"
#include "Utils/KCUtilities.h"

namespace pigeonhole {

using parley::KCLocalizedString;

PGHChatTreeDataSource::PGHChatTreeDataSource(PGHStoreController &stores, QUndoStack &undo, QObject *parent)
    : PGHBoxDataSource(PGHBox::Chat, stores, undo,
                       PGHSortFlags({{"chatUser", true}, {"bodyData", true}, {"date", false}, {"size", true}},
                                    QStringLiteral("date")),
                       QStringLiteral("contents"), QLatin1String(PGHChatListModel::kDragType), parent)
{
    // The list model forwards the rows the user starts dragging, and asks for the next page when
    // the view scrolls to it.
    mList.setDragHandler([this](const QList<int> &rows) { dragStarted(rows); });
    mList.setFetcher([this] { fetchPage(); });
}

QStringList PGHChatTreeDataSource::searchTemplates() const { return {"contents", "chatuser"}; }

QList<PGHTreeNode> PGHChatTreeDataSource::buildTree(const QList<PGHFolder> &folders) const
{
    // One root entry, the lowest serial number ("chatbox"), holding the rest.
    if (folders.isEmpty())
        return {};
    const auto nodeOf = [](const PGHFolder &folder) {
        // Folders with a serial number up to 2 have their stored name looked up as a localization
        // key; the others show the name as stored.
        const QString label = folder.snValue() <= 2 ? KCLocalizedString(folder.folderName) : folder.folderName;
        return PGHTreeNode{PGHTreeNode::Kind::Folder, folder, label, QStringLiteral("chatBox"), {}};
    };
    // The first folder read becomes the root and every other folder a direct child; e.g. three
    // folders give one root with two children and no deeper levels.
    PGHTreeNode root = nodeOf(folders.first());
    for (qsizetype i = 1; i < folders.size(); ++i)
        root.children << nodeOf(folders.at(i));
    return {root};
}

bool PGHChatTreeDataSource::fetchList(PGHMessageStore &store, const PGHFolder &folder, const PGHListQuery &query)
{
    // The first page now, the rest as the view scrolls to it.
    PGHChatTable chats = store.chats();
    std::optional<PGHChatListing> listing = chats.startListing(folder.id, query);
    // A failed start leaves an empty listing; page is then nullopt, the list is emptied with no
    // more pages, and false is returned.
    mListing = listing.value_or(PGHChatListing());
    const std::optional<QList<PGHChat>> page = listing ? chats.nextPage(mListing, kPageSize) : std::nullopt;
    mList.setRows(page.value_or(QList<PGHChat>()), page && !mListing.atEnd());
    return page.has_value();
}

void PGHChatTreeDataSource::fetchPage()
{
    PGHMessageStore *s = store();
    // With no store or a failed read the error is reported and an empty page is appended with no
    // more pages, which stops further fetching.
    const std::optional<QList<PGHChat>> page = s ? s->chats().nextPage(mListing, kPageSize) : std::nullopt;
    if (!page)
        reportError(QStringLiteral("cannot list the folder"));
    mList.appendRows(page.value_or(QList<PGHChat>()), page && !mListing.atEnd());
    pageAppended();
}

bool PGHChatTreeDataSource::isListed(qint64 id) const
{
    if (PGHBoxDataSource::isListed(id))
        return true;
    // Only while pages remain is the store asked whether the listing contains the id; otherwise
    // the loaded rows are the whole list.
    PGHMessageStore *s = mList.hasMore() ? mStores.store() : nullptr;
    return s && s->chats().lists(mListing, id);
}

std::optional<QList<qint64>> PGHChatTreeDataSource::listedIds() const
{
    if (!mList.hasMore())
        return PGHBoxDataSource::listedIds();
    PGHMessageStore *s = mStores.store();
    // Reads the whole listing in one go with the same folder and query, so a clear while pages
    // remain covers unloaded rows too.
    const std::optional<QList<PGHChat>> chats = s ? s->chats().list(mListing.folderId, mListing.query) : std::nullopt;
    if (!chats)
        return std::nullopt;
    QList<qint64> ids;
    for (const PGHChat &chat : *chats)
        ids << chat.id;
    return ids;
}

void PGHChatTreeDataSource::clearList()
{
    mListing = PGHChatListing();
    mList.setRows({});
}

QString PGHChatTreeDataSource::searchKeyFor(const QString &templateKey) const
{
    // Any template other than "contents" searches the chatUser attribute.
    return templateKey == QLatin1String("contents") ? QStringLiteral("bodyData") : QStringLiteral("chatUser");
}

qint64 PGHChatTreeDataSource::idOfRow(int row) const { return mList.rows().at(row).id; }

void PGHChatTreeDataSource::folderSelected()
{
    clearDetail();
    // Listed by date at once. The tree stays as it is: this runs while the
    // outline reports the user's click.
    queryMessageForKeyword(false, QStringLiteral("date"), false);
}

void PGHChatTreeDataSource::rowsSelected(int current)
{
    PGHMessageStore *s = store();
    // An out-of-range row leaves the pane as it was; so does a chat the store no longer has.
    if (!s || current < 0 || current >= mList.rows().size())
        return;
    if (const std::optional<PGHChat> chat = s->chats().chat(mList.rows().at(current).id)) {
        mShownId = chat->id;
        Q_EMIT chatShown(*chat);
    }
}

void PGHChatTreeDataSource::clearDetail()
{
    mShownId = 0;
    // An empty PGHChat tells the pane to show nothing.
    Q_EMIT chatShown(PGHChat());
}

std::optional<PGHExportText> PGHChatTreeDataSource::exportSelection()
{
    PGHMessageStore *s = mSelectedRows.isEmpty() ? nullptr : store();
    if (!s)
        return std::nullopt;
    // mSelectedRows is kept sorted, so this is the lowest selected row. The export proposes no
    // file name.
    const std::optional<PGHChat> chat = s->chats().chat(mList.rows().at(mSelectedRows.first()).id);
    if (!chat)
        return std::nullopt;
    return PGHExportText{QString(), chat->bodyData};
}

void PGHChatTreeDataSource::tableDoubleClickAction()
{
    PGHMessageStore *s = mSelectedRows.isEmpty() ? nullptr : store();
    if (!s)
        return;
    if (const std::optional<PGHChat> chat = s->chats().chat(mList.rows().at(mSelectedRows.first()).id))
        Q_EMIT readRequested(PGHReadPayload::of(*chat));
}

bool PGHChatTreeDataSource::insertMessage(const QVariantMap &record, const QString &deliveryID)
{
    PGHMessageStore *s = store();
    if (!s) {
        reportError(QStringLiteral("a chat log could not be filed"));
        return false;
    }
    bool alreadyFiled = false;
    // A delivery already filed returns true without listing again.
    const std::optional<QList<qint64>> filed = s->chats().file(record, deliveryID, &alreadyFiled);
    if (alreadyFiled)
        return true;
    if (!filed || filed->isEmpty())
        parley::plLog(QStringLiteral("Pigeonhole: a chat record was not filed"));
    refrash();
    queryMessageForKeyword(false, QStringLiteral("date"), false);
    // True whenever the store answered, even with no record filed (which is only logged).
    return filed.has_value();
}

void PGHChatTreeDataSource::lastChatForUserID(const QString &userID)
{
    // The search field and template are set to the user id and "chatuser", so searchKeyFor yields
    // chatUser and the folder is listed by date filtered to that user.
    const bool oldestFirst = mSort.ascending(QStringLiteral("date"));
    mSearchText = userID;
    Q_EMIT searchTextReset(mSearchText);
    mTemplate = QStringLiteral("chatuser");
    queryMessageForKeyword(true, QStringLiteral("date"), oldestFirst);
}

} // namespace pigeonhole
