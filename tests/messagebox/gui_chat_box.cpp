// The chat box: one root holding the user's folders, the log's second line
// as its title, "chatbox" never deleted nor a drop target, searching the text
// or the partners, and a user's last chats.
#include "gui_BoxFixture.h"

#include "PGHMenuValidation.h"
#include "PGHSqliteDatabase.h"
#include "PGHTransaction.h"

#include <QMimeData>

using namespace pigeonhole;
using namespace pigeonhole::test;

namespace {

// Adds no members of its own, so each test below runs on the BoxFixture's chat box, alert script,
// undo stack and store.
class ChatBoxTest : public BoxFixture
{
};

TEST_F(ChatBoxTest, OneRootThatHoldsTheUserFolders)
{
    const PGHFolderTreeModel &tree = *chat->folderModel();
    ASSERT_EQ(tree.rowCount(), 1);
    EXPECT_EQ(tree.rowCount(tree.index(0, 0)), 0);
    EXPECT_EQ(chat->selectedFolder()->folderName, "chatbox");
    // An empty name is accepted: the new folder takes the localized default chat folder name and
    // sits under the single root, not beside it.
    ASSERT_TRUE(chat->createFolder(""));
    ASSERT_EQ(tree.rowCount(), 1);
    ASSERT_EQ(tree.rowCount(tree.index(0, 0)), 1);
    EXPECT_EQ(tree.data(tree.index(0, 0, tree.index(0, 0))).toString(), "새 대화함");
}

TEST_F(ChatBoxTest, LogsAreFiledIntoChatboxAndTitledByTheirSecondLine)
{
    // A user folder exists, but filing still puts every log into chatbox, as the DISTINCT query
    // below shows.
    ASSERT_TRUE(chat->createFolder("friends"));
    fileChat("About lunch", "Ann", 1);
    fileChat("About the trip", "Bo", 2);
    // The log filed second comes first in the list.
    EXPECT_EQ(chatTitles(), (QStringList{"About the trip", "About lunch"})); // newest first
    EXPECT_EQ(chat->chatList().data(chat->chatList().index(0, 1)).toString(), "About the trip");
    EXPECT_EQ(read("SELECT DISTINCT f.folderName FROM ChatContext c JOIN ChatFolder f ON f.id = c.chatFolder"), "chatbox");
    PGHChat shown;
    QObject::connect(chat.get(), &PGHChatTreeDataSource::chatShown, [&](const PGHChat &c) { shown = c; });
    // Row 1 in newest-first order is the lunch log, so chatShown must carry it, with its body's
    // first line naming the partner and its title taken from the second line.
    chat->setSelectedRows({1}, 1);
    EXPECT_EQ(shown.title, "About lunch");
    EXPECT_TRUE(shown.bodyData.startsWith("Chat with Ann\n"));
}

TEST_F(ChatBoxTest, ChatboxIsNeverDeletedNorADropTarget)
{
    ASSERT_TRUE(chat->createFolder("old"));
    fileChat("t", "Ann");
    undo.clear();
    // Scripts the first button for the coming question, so the refusal must come after the user
    // agrees, not from a cancel.
    alerts.answer(0);
    chat->deleteMessageBox(); // asked, then refused
    EXPECT_EQ(alerts.keys(), QStringList{"deletechatbox"});
    EXPECT_EQ(read("SELECT count(*) FROM ChatFolder"), "2");
    EXPECT_EQ(undo.count(), 0);

    const PGHFolderTreeModel &tree = *chat->folderModel();
    std::unique_ptr<QMimeData> data(chat->chatList().mimeData({chat->chatList().index(0, 0)}));
    ASSERT_TRUE(data);
    const QModelIndex chatbox = tree.index(0, 0);
    // A chat drag is turned away by the chatbox root itself but taken by its child user folder.
    EXPECT_FALSE(tree.canDropMimeData(data.get(), Qt::MoveAction, -1, 0, chatbox));
    EXPECT_TRUE(tree.canDropMimeData(data.get(), Qt::MoveAction, -1, 0, tree.index(0, 0, chatbox)));
    // A memo drag is not a chat drag.
    QMimeData memoDrag;
    // Carries only the memo format, so the same user folder must reject it.
    memoDrag.setData("PLFromEntryToMemo", "1");
    EXPECT_FALSE(tree.canDropMimeData(&memoDrag, Qt::MoveAction, -1, 0, tree.index(0, 0, chatbox)));
}

TEST_F(ChatBoxTest, SearchesTheTextByDefaultAndThePartnersOnRequest)
{
    fileChat("Dinner at Ann's", "Bo", 1);
    fileChat("Plans", "Ann", 2);
    fileChat("x", "Cy", 3);
    EXPECT_EQ(chat->searchTemplate(), "contents");
    // Sets the template and text, runs the search, then sorts the titles so the expectations do
    // not depend on the list's sort order.
    const auto search = [&](const char *templateKey, const char *text) {
        chat->setSearchTemplate(templateKey);
        chat->setSearchText(text);
        chat->search();
        QStringList titles = chatTitles();
        titles.sort();
        return titles;
    };
    EXPECT_EQ(search("contents", "Ann"), (QStringList{"Dinner at Ann's", "Plans"})); // "Chat with Ann" too
    EXPECT_EQ(search("contents", "Dinner"), QStringList{"Dinner at Ann's"});
    // The lowercase word finds nothing, so the text search is case-sensitive.
    EXPECT_EQ(search("contents", "dinner"), QStringList());
    // The partner template ignores the text: only the log whose partner is Ann matches, not the
    // one that mentions her.
    EXPECT_EQ(search("chatuser", "Ann"), QStringList{"Plans"});
    EXPECT_EQ(search("chatuser", "bo@parley"), QStringList{"Dinner at Ann's"}); // IDs too
}

TEST_F(ChatBoxTest, LastChatsOfAUserAreListedNewestFirst)
{
    fileChat("first", "Ann", 1);
    fileChat("other", "Bo", 2);
    fileChat("second", "Ann", 3);
    // Clicking the date column reverses it, and the assertion confirms that before the user
    // lookup.
    chat->columnClicked(2); // oldest first now
    ASSERT_EQ(chatTitles().first(), "first");
    QString field;
    QObject::connect(chat.get(), &PGHBoxDataSource::searchTextReset, [&](const QString &t) { field = t; });
    // Puts the ID into the search field through searchTextReset and switches to the partner
    // template. Only Ann's two logs are listed, newest first again, even after the column click.
    chat->lastChatForUserID("ann@parley.test");
    EXPECT_EQ(field, "ann@parley.test");
    EXPECT_EQ(chat->searchTemplate(), "chatuser");
    EXPECT_EQ(chatTitles(), (QStringList{"second", "first"}));
}

// A long search result is read a page at a time as the view scrolls; the
// pages join into the scan's answer, and what acts on the whole list (Clear,
// the detail pane's check) still sees all of it.
TEST_F(ChatBoxTest, ALongSearchComesAPageAtATimeAndClearTakesAllOfIt)
{
    const int page = PGHChatTreeDataSource::kPageSize;
    // The total is even, so exactly total / 2 logs (the odd i) hold "주간 회의" and the rest hold
    // "점심".
    const int total = page * 5 + 20; // every other log holds the text
    // The id of the first chat folder, which the inserts below file each log into.
    const qint64 chatbox = stores->store()->folders(PGHBox::Chat).all()->first().id;
    {
        PGHSqliteDatabase &db = stores->store()->database();
        PGHTransaction transaction(db);
        // Direct inserts in one transaction skip the filing path. Each body's second line "cNNNN"
        // becomes the title, and dates rise one minute per i, so the highest i is the newest.
        PGHSqliteStatement insert =
            db.prepare("INSERT INTO ChatContext (mid, date, chatFolder, bodyData) VALUES (?, ?, ?, ?)");
        for (int i = 0; i < total; ++i) {
            insert.reset();
            insert.bind(1, PGHMessageStore::formatID(1000 + i)).bind(2, qint64(1'700'000'000'000) + i * 60'000LL);
            insert.bind(3, chatbox).bind(4, QString::asprintf("head\nc%04d\n", i) + (i % 2 ? "주간 회의" : "점심"));
            ASSERT_TRUE(insert.exec());
        }
        ASSERT_TRUE(transaction.commit());
    }
    for (const QString text : {"주간 회의", "회의"}) { // through the index, and scanned
        SCOPED_TRACE(text.toStdString());
        // Resets the list before each search, so the second pass does not start from the first
        // pass's pages.
        chat->refrash();
        chat->setSearchText(text);
        chat->search();
        QAbstractItemModel &model = *chat->listModel();
        // After the search only a first page is loaded, fewer than all the matches.
        EXPECT_LT(model.rowCount(), total / 2);
        EXPECT_EQ(chatTitles().first(), QString::asprintf("c%04d", total - 1)); // newest first
        // Fetching until none remain must join the pages into every odd i, from highest to lowest.
        ASSERT_TRUE(model.canFetchMore({}));
        while (model.canFetchMore({}))
            model.fetchMore({});
        QStringList expected;
        for (int i = total - 1; i >= 0; --i)
            if (i % 2)
                expected << QString::asprintf("c%04d", i);
        EXPECT_EQ(chatTitles(), expected);
    }

    // The log on show lies past the first page: an arrival keeps it.
    chat->search();
    // Three rows beyond those loaded; the fetch on the next line loads the page that holds it, so
    // the row exists before it is selected.
    const int past = int(chat->chatList().rows().size()) + 3;
    chat->listModel()->fetchMore({});
    PGHChat shown;
    QObject::connect(chat.get(), &PGHChatTreeDataSource::chatShown, [&](const PGHChat &c) { shown = c; });
    const QString pastTitle = chat->chatList().rows().at(past).title;
    chat->setSelectedRows({past}, past);
    ASSERT_EQ(shown.title, pastTitle);
    // A new log arrives while the selected row lies past the first page, and the log on show must
    // stay the same one.
    fileChat("arrived", "Ann", 1);
    EXPECT_EQ(shown.title, pastTitle);

    // Clear deletes every log the search listed, fetched or not.
    chat->setSearchText("회의");
    chat->search();
    // Confirms that part of the result is still unfetched, so the clear has to reach rows the view
    // never loaded.
    ASSERT_TRUE(chat->listModel()->canFetchMore({}));
    alerts.answer(0);
    chat->clearMessageBox();
    // What is left is the total / 2 logs without "회의" plus the arrived log.
    EXPECT_EQ(read("SELECT count(*) FROM ChatContext"), QString::number(total - total / 2 + 1));
    undo.undo();
    // Undo brings back every cleared log, all total + 1.
    EXPECT_EQ(read("SELECT count(*) FROM ChatContext"), QString::number(total + 1));
}

// Each case builds a menu context from a tab, a selection kind, sn, the selected marks and the
// read-only flag, then checks whether validate enables the action.
TEST(MenuValidation, FromTheSelectedFolderAndTheSelectedMarks)
{
    using S = PGHMenuContext::Selected;
    using A = PGHMenuAction;
    struct Case {
        PGHBox tab;
        S selected;
        qint64 sn;
        QList<int> marks;
        A action;
        bool enabled;
        // Defaults to false, so only the read-only block at the end gives a seventh field.
        bool readOnly = false;
    };
    const Case cases[] = {
        {PGHBox::Memo, S::Folder, 0, {}, A::CreateFolder, false},
        {PGHBox::Memo, S::Folder, 1, {}, A::RenameFolder, false},
        {PGHBox::Memo, S::Folder, 1, {}, A::DeleteFolder, false},
        {PGHBox::Memo, S::Folder, 0, {}, A::ClearBox, true},
        {PGHBox::Memo, S::Group, -1, {}, A::CreateFolder, true},
        {PGHBox::Memo, S::Group, -1, {}, A::RenameFolder, false},
        {PGHBox::Memo, S::Group, -1, {}, A::ClearBox, false},
        {PGHBox::Memo, S::Nothing, -1, {}, A::ClearBox, false},
        {PGHBox::Chat, S::Folder, 2, {}, A::CreateFolder, true},
        {PGHBox::Chat, S::Folder, 2, {}, A::DeleteFolder, false},
        {PGHBox::Chat, S::Folder, 2, {}, A::ClearBox, true},
        {PGHBox::Memo, S::Folder, 3, {}, A::RenameFolder, true},
        {PGHBox::Memo, S::Folder, 3, {}, A::DeleteFolder, true},
        {PGHBox::Chat, S::Folder, 7, {}, A::DeleteFolder, true},
        {PGHBox::Memo, S::Folder, 0, {}, A::Other, true},
        // Marks: mixed selections allow both, otherwise the one that changes something.
        {PGHBox::Memo, S::Folder, 0, {1, 0}, A::MarkRead, true},
        {PGHBox::Memo, S::Folder, 0, {1, 0}, A::MarkUnread, true},
        {PGHBox::Memo, S::Folder, 0, {1, 2}, A::MarkRead, true},
        {PGHBox::Memo, S::Folder, 0, {1, 2}, A::MarkUnread, false},
        {PGHBox::Memo, S::Folder, 0, {0}, A::MarkRead, false},
        {PGHBox::Memo, S::Folder, 0, {0}, A::MarkUnread, true},
        {PGHBox::Memo, S::Folder, 0, {}, A::MarkRead, false},
        {PGHBox::Memo, S::Folder, 0, {}, A::MarkUnread, true},
        // In the chat tab they act on the memo box, and stay on.
        {PGHBox::Chat, S::Folder, 2, {}, A::MarkRead, true},
        {PGHBox::Chat, S::Folder, 2, {}, A::MarkUnread, true},
        // While the store is only read (being brought up to date) nothing
        // that changes it is on; the rest stays.
        {PGHBox::Memo, S::Group, -1, {}, A::CreateFolder, false, true},
        {PGHBox::Chat, S::Folder, 2, {}, A::CreateFolder, false, true},
        {PGHBox::Memo, S::Folder, 3, {}, A::RenameFolder, false, true},
        {PGHBox::Memo, S::Folder, 3, {}, A::DeleteFolder, false, true},
        {PGHBox::Chat, S::Folder, 2, {}, A::ClearBox, false, true},
        {PGHBox::Memo, S::Folder, 0, {1, 0}, A::MarkRead, false, true},
        {PGHBox::Memo, S::Folder, 0, {1, 0}, A::MarkUnread, false, true},
        {PGHBox::Chat, S::Folder, 2, {}, A::MarkRead, false, true},
        {PGHBox::Memo, S::Folder, 0, {}, A::Other, true, true},
    };
    for (const Case &c : cases) {
        // Prints the enums as integers, so a failing case can be found in the table above.
        SCOPED_TRACE(::testing::Message() << int(c.tab) << " " << int(c.selected) << " sn " << c.sn << " action "
                                          << int(c.action) << " marks " << c.marks.size() << " read-only " << c.readOnly);
        const PGHMenuState state = PGHMenuValidation::validate(c.action, {c.tab, c.selected, c.sn, c.marks, c.readOnly});
        EXPECT_EQ(state.enabled, c.enabled);
        // The read item keeps the same title key whether it is on or off.
        if (c.action == A::MarkRead) {
            EXPECT_EQ(state.titleKey, "tvread");
        }
    }
}

} // namespace
