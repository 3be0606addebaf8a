// The box's window from the keyboard and in the interface language: Tab
// leaves the message list, the actions and their shortcuts follow the
// selection at once, the confirmations end with Escape, the undo items name
// their step in the language's order, Qt's own dialogs speak the language,
// store errors tell the user what they mean (the reason goes to the log), and
// an export starts where a folder exists.
#include "gui_WindowFixture.h"

#include "KCAlertPresenter.h"
#include "KCMsgOutlineView.h"
#include "KCTableView.h"
#include "ModalDialog.h"
#include "PGHBoxView.h"
#include "PGHExportFileName.h"
#include "PGHFolderSheet.h"
#include "PGHMainWindow.h"
#include "PGHMemoTreeDataSource.h"
#include "PGHStoreController.h"
#include "SqliteTool.h"

#include "Log.h"
#include "Utils/KCUtilities.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

using namespace pigeonhole;
using parley::KCLocalizedString;
using parley::test::waitUntil;
using WindowTest = pigeonhole::test::WindowFixture;

namespace {

QStringList gLog;

class KeyboardTest : public WindowTest
{
protected:
    // Three unread memos in the inbox, the window shown and active.
    void showThreeUnreadMemos()
    {
        login();
        for (const char *subject : {"one", "two", "three"})
            delegate->insertMemoDocument({{"msgType", "inbox"}, {"subject", subject}, {"unread", 1},
                                          {"suser", "Ann"}, {"suserID", "ann@parley.test"}, {"bodyData", subject}});
        PGHMainWindow &w = delegate->window();
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    QString unreadSubjects() const
    {
        const QString file = QDir(dir.filePath("Parley/Message")).filePath("me@parley.test.sqlite");
        return pigeonhole::test::sqliteTool(file, "SELECT group_concat(subject) FROM "
                                                  "(SELECT subject FROM MemoContext WHERE unread != 0 ORDER BY id)");
    }
    PGHFolderSheet *openSheet() const { return delegate->window().findChild<PGHFolderSheet *>(); }
    // A shortcut as typed: its keys go up again afterwards (QTest leaves the
    // modifiers held, which would turn a later row selection into a toggle).
    static void typeShortcut(QWidget *window, const QKeySequence &keys)
    {
        QTest::keySequence(window, keys);
        QTest::keyRelease(window, Qt::Key_Control);
    }
    void selectOutlineRow(int row)
    {
        KCMsgOutlineView *outline = delegate->window().memoView()->outline();
        outline->setCurrentIndex(outline->model()->index(row, 0));
    }
};

// Tab moves on to the next control and leaves every memo after the shown
// one unread; walking the rows would have shown, and so marked, each.
TEST_F(KeyboardTest, TabLeavesTheMessageListWithoutMarkingMemosRead)
{
    showThreeUnreadMemos();
    KCTableView *table = delegate->window().memoView()->table();
    table->setFocus();
    table->selectRow(0); // the newest, "three", is shown and read
    ASSERT_EQ(unreadSubjects(), "one,two");
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), table);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(unreadSubjects(), "one,two");
}

// The inbox takes no new folder; the private group ("내 폴더") does: the
// action and its shortcut follow each selection, and the marks follow the
// selected memo, without a menu being opened.
TEST_F(KeyboardTest, TheActionsAndTheirShortcutsFollowTheSelectionAtOnce)
{
    showThreeUnreadMemos();
    PGHMainWindow &w = delegate->window();
    QAction *newFolder = w.action(PGHWindowAction::NewFolder);
    const QKeySequence shortcut = newFolder->shortcut();
    ASSERT_EQ(shortcut, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));

    selectOutlineRow(2); // the private group
    EXPECT_TRUE(newFolder->isEnabled());
    selectOutlineRow(0); // the inbox
    EXPECT_FALSE(newFolder->isEnabled());
    typeShortcut(&w, shortcut);
    EXPECT_EQ(openSheet(), nullptr);

    selectOutlineRow(2);
    typeShortcut(&w, shortcut);
    ASSERT_NE(openSheet(), nullptr);
    openSheet()->reject();
    ASSERT_TRUE(waitUntil([&] { return openSheet() == nullptr; }));

    // The chat tab's chatbox takes one too, at once.
    selectOutlineRow(0);
    ASSERT_FALSE(newFolder->isEnabled());
    w.changeTab(1);
    EXPECT_TRUE(newFolder->isEnabled());
    w.changeTab(0);
    EXPECT_FALSE(newFolder->isEnabled());

    // A memo shown is read: "mark as read" goes off, "mark as unread" on.
    w.memoView()->table()->selectRow(1);
    EXPECT_FALSE(w.action(PGHWindowAction::MarkRead)->isEnabled());
    EXPECT_TRUE(w.action(PGHWindowAction::MarkUnread)->isEnabled());
    w.action(PGHWindowAction::MarkUnread)->trigger();
    EXPECT_TRUE(w.action(PGHWindowAction::MarkRead)->isEnabled());
    EXPECT_FALSE(w.action(PGHWindowAction::MarkUnread)->isEnabled());
}

// The real dialogs: a delete's confirmation ends with Escape as Cancel (the
// memo stays); the desktop titles it with the box's name in the interface
// language.
TEST_F(KeyboardTest, AConfirmationEndsWithEscapeAndCarriesTheBoxsLocalizedName)
{
    showThreeUnreadMemos();
    KCSetAlertPresenter(nullptr); // the kit's dialogs, not the script
    const auto restore = qScopeGuard([this] { KCSetAlertPresenter(&alerts); });
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), KCLocalizedString("Pigeonhole"));
    PGHMainWindow &w = delegate->window();
    w.memoView()->table()->selectRow(0);
    QString headline;
    bool escaped = false;
    const auto replying = parley::test::whenModalDialog([&](QWidget *modal) {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            ADD_FAILURE() << "another dialog is up";
            modal->close();
            return;
        }
        headline = box->text();
        QTest::keyClick(box, Qt::Key_Escape);
        escaped = waitUntil([&] { return !box || !box->isVisible(); });
        if (!escaped) // ended otherwise, so that the test goes on
            box->done(-1);
    });
    w.action(PGHWindowAction::Delete)->trigger(); // asks, and waits for the answer
    EXPECT_TRUE(escaped) << "Escape left the question up";
    EXPECT_EQ(headline, KCLocalizedString("Pigeonhole"));
    EXPECT_EQ(delegate->memoTreeDataSource().messageCount(), 3);
}

// Qt's own texts (the export's file dialog, "Show Details...") are Korean
// in the Korean interface.
TEST_F(KeyboardTest, QtsOwnDialogsSpeakTheInterfaceLanguage)
{
    ASSERT_EQ(parley::KCCurrentLanguage(), "ko");
    EXPECT_NE(QCoreApplication::translate("QMessageBox", "Show Details..."), "Show Details...");
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Save As"), "Save As");
}

// "읽지 않음 표시 실행 취소", not "실행 취소 읽지 않음 표시": the step's name
// goes where the language puts it.
TEST_F(KeyboardTest, TheUndoAndRedoItemsNameTheirStep)
{
    showThreeUnreadMemos();
    PGHMainWindow &w = delegate->window();
    QAction *undo = w.action(PGHWindowAction::Undo);
    QAction *redo = w.action(PGHWindowAction::Redo);
    EXPECT_EQ(undo->text(), KCLocalizedString("undo"));
    EXPECT_FALSE(undo->isEnabled());
    w.memoView()->table()->selectRow(0);
    w.action(PGHWindowAction::MarkUnread)->trigger();
    const QString step = KCLocalizedString("editMarkUnread");
    EXPECT_EQ(undo->text(), KCLocalizedString("undoStep").arg(step));
    EXPECT_EQ(undo->text(), step + " 실행 취소");
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(redo->text(), step + " 다시 실행");
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(undo->text(), KCLocalizedString("undo"));
    EXPECT_FALSE(undo->isEnabled());
    typeShortcut(&w, QKeySequence::Redo);
    EXPECT_EQ(undo->text(), step + " 실행 취소");
}

// A store that cannot be opened: the user reads what it means, in the
// interface language; the technical reason with the file's path goes to the log.
TEST_F(KeyboardTest, AStoreErrorTellsTheUserItsMeaningAndTheLogItsReason)
{
    gLog.clear();
    parley::setLogSink([](const QString &line) { gLog << line; });
    const auto unhook = qScopeGuard([] { parley::setLogSink(nullptr); });
    const QString store = dir.filePath("Parley/Message/me@parley.test.sqlite");
    ASSERT_TRUE(QDir().mkpath(store)); // a folder where the file should be
    delegate->currentUserInfo("me@parley.test");
    alerts.answer(0);
    alerts.answer(0);
    delegate->showMyWindow();
    ASSERT_TRUE(alerts.keys().contains("storeError")) << alerts.keys().join(",").toStdString();
    const KCAlertRequest &told = alerts.shown.at(alerts.keys().indexOf("storeError"));
    EXPECT_EQ(told.message, KCLocalizedString("storeError"));
    EXPECT_FALSE(told.message.contains(store));
    EXPECT_TRUE(std::any_of(gLog.begin(), gLog.end(), [&](const QString &line) {
        return line.contains("storeError") && line.contains(store);
    })) << gLog.join("\n").toStdString();
}

// Where the export's dialog starts: in the documents folder while it exists,
// else in the home folder; with no proposed name, in the folder itself.
TEST(ExportStartPath, FallsBackToTheHomeFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString documents = home.filePath("Documents");
    const QString missing = home.filePath("Missing");
    ASSERT_TRUE(QDir().mkpath(documents));
    struct Case {
        QString documents;
        QString name;
        QString start;
    };
    const Case cases[] = {
        {documents, "plan.txt", documents + "/plan.txt"},
        {missing, "plan.txt", home.path() + "/plan.txt"},
        {QString(), "plan.txt", home.path() + "/plan.txt"},
        {documents, QString(), documents + "/"},
        {missing, QString(), home.path() + "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.documents + " | " + c.name).toStdString());
        EXPECT_EQ(PGHExportFileName::startPath(c.documents, home.path(), c.name), c.start);
    }
}

} // namespace
