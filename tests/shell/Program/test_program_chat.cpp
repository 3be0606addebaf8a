// The chat and memo windows of the assembled program (ParleyProgram) against
// the local service, with parley-headless as bob (and carol): every kind of
// transcript link reaches the program's URL opener, the main window's "Save
// Chat" saves the chat window that was active last and says so only then, and
// a room whose window was taken over by another room keeps its lines apart.
#include "EndToEndSupport.h"
#include "ChatWindowWait.h"
#include "FakeNotifications.h"

#include "BuddyList/BuddyInviteController.h"
#include "BuddyList/BuddyListCommands.h"
#include "BuddyList/BuddyListModel.h"
#include "BuddyList/BuddyListWindow.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Conversation/KCWebView.h"
#include "Memo/MemoInstallation.h"
#include "Memo/MessageWindowController.h"
#include "Memo/MessageWindowManager.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "Memo/ReceiveMessageWindowController.h"
#include "NotificationNames.h"
#include "Shell/Notices/ToasterWindowManager.h"
#include "Shell/Web/UrlOpener.h"
#include "Transfer/TransferController.h"
#include "NotificationServer.h"
#include "SwitchboardServer.h"
#include "TranscriptLinks.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include "../../facade/HeadlessPeer.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/DockManager.h"
#include "Shell/Windows/ShellWindows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

// The desktop notices of chats, in order.
std::vector<parley::test::RecordedNotification> chatNotices(const parley::test::FakeNotifications &desktop)
{
    std::vector<parley::test::RecordedNotification> out;
    for (const parley::test::RecordedNotification &n : desktop.notifications())
        if (n.hints.value(QStringLiteral("category")).toString() == QLatin1String("Parley Chat"))
            out.push_back(n);
    return out;
}

// A peer's notice of a line said in that room that ends with `text`.
std::function<bool(const QVariantMap &)> lineIn(const QString &key, const QString &text)
{
    return [key, text](const QVariantMap &info) {
        return info.value(QStringLiteral("sessionKey")).toString() == key
               && info.value(QStringLiteral("message")).toString().endsWith(text);
    };
}

class RecordingBrowser final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

class ProgramChat : public ShellEndToEnd
{
protected:
    // The program with this browser, alice signed in, bob online in her list.
    void signIn(UrlOpener *browser)
    {
        startService();
        AppController::Options o = options();
        o.urlOpener = browser;
        mProgram = std::make_unique<ParleyProgram>(o);
        mProgram->start();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
        mBob = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
        ASSERT_TRUE(mBob->waitFor(notifications::kLoginCompleted));
        ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob); }, 15000));
    }
    void TearDown() override
    {
        mCarol.reset();
        mBob.reset();
        ShellEndToEnd::TearDown();
    }
    // A chat window with bob in the room.
    parley::ChatDocument *chatWithBob()
    {
        parley::ChatDocument *window = mProgram->chats().manager().openChatRoom({kBob});
        if (!window || !parley::test::waitUntil(
                           [&] { return window->conversation().buddyIDList() == QStringList{kBob}; }, 10000))
            return nullptr;
        return window;
    }
    static void type(parley::ChatDocument *window, const QString &text)
    {
        QTest::keyClicks(window->input(), text);
        QTest::keyClick(window->input(), Qt::Key_Return);
    }
    // Bob's row of the buddy list, selected (invalid when he has none).
    QModelIndex selectBob()
    {
        parley::BuddyListDataSource &rows = mProgram->buddyList().dataSource();
        const QList<PLGroupPtr> groups = PLBuddyManager::sharedManager().groupsContainsBuddy(kBob);
        const QModelIndex row =
            groups.isEmpty() ? QModelIndex() : rows.model()->indexForBuddy(groups.first()->groupID(), kBob);
        if (row.isValid())
            rows.mBuddyListView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect
                                                                      | QItemSelectionModel::Rows);
        return row;
    }
    // The menu's item for that action, as the menu shows it now.
    static QAction *itemOf(QMenu *menu, parley::BuddyMenuAction action)
    {
        emit menu->aboutToShow();
        for (QAction *item : menu->actions())
            if (parley::BuddyListMenus::actionOf(item) == action)
                return item;
        return nullptr;
    }
    static bool shows(QTextBrowser *view, const QString &text)
    {
        return parley::test::waitUntil([&] { return view->toPlainText().contains(text); }, 10000);
    }
    // Clicks each link (its target as written) and answers what was opened.
    static QList<QUrl> click(QTextBrowser &view, RecordingBrowser &browser, const QStringList &hrefs)
    {
        browser.opened.clear();
        for (const QString &href : hrefs)
            EXPECT_TRUE(parley::test::clickLink(view, href)) << href.toStdString();
        return browser.opened;
    }

    std::unique_ptr<facade::test::HeadlessPeer> mBob;
    std::unique_ptr<facade::test::HeadlessPeer> mCarol;
};

const QString kLinkText = QStringLiteral("see http://example.org/page?x=1&y=2 :) or kim@parley.dev, "
                                         "www.parley.dev/docs에서 <link href=\\\"bridge://G125?http://mail.parley.test/\\\">"
                                         "your mail</link>");

QList<QUrl> expectedOpens(ShellWindows &windows)
{
    const QString bridge = windows.bridgePage().bridgePageUrl() + QStringLiteral("?t=")
                           + PLMyInfoManager::sharedManager().ticket()
                           + QStringLiteral("&code=G125&r_url=http://mail.parley.test/");
    QList<QUrl> urls;
    for (const QString &url : {QStringLiteral("http://example.org/page?x=1&y=2"), QStringLiteral("mailto:kim@parley.dev"),
                               QStringLiteral("http://www.parley.dev/docs"), bridge})
        urls << QUrl(url, QUrl::StrictMode);
    return urls;
}

const QStringList kHrefs{QStringLiteral("http://example.org/page?x=1&y=2"), QStringLiteral("mailto:kim@parley.dev"),
                         QStringLiteral("www.parley.dev/docs"), QStringLiteral("bridge://G125?http://mail.parley.test/")};

} // namespace

TEST_F(ProgramChat, EveryKindOfLinkInAChatWindowReachesTheBrowser)
{
    RecordingBrowser browser;
    signIn(&browser);
    parley::ChatDocument *window = chatWithBob();
    ASSERT_TRUE(window);
    const QString key = window->sessionKey();
    mBob->command(QStringLiteral("say %1 \"%2\"").arg(key, kLinkText));
    ASSERT_TRUE(shows(window->transcript(), QStringLiteral("your mail")));
    EXPECT_EQ(click(*window->transcript(), browser, kHrefs), expectedOpens(shellWindows()));

    // The server's warning with its report link, made by the shell's bridge page.
    mService->switchboardServer()->pushNotice(key, QStringLiteral("BANKWARN"), QStringLiteral("careful"));
    ASSERT_TRUE(shows(window->transcript(), KCLocalizedString(QStringLiteral("Reporting"))));
    QString report;
    for (QTextBlock block = window->transcript()->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref().contains(QLatin1String("code=A054")))
                report = it.fragment().charFormat().anchorHref();
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(click(*window->transcript(), browser, {report}), QList<QUrl>{QUrl(report, QUrl::StrictMode)});
}

TEST_F(ProgramChat, EveryKindOfLinkInAMemoWindowReachesTheBrowser)
{
    RecordingBrowser browser;
    signIn(&browser);
    PrefsManager::setNoti_IsShowMemoType(1); // a memo opens its window
    mBob->command(QStringLiteral("memo alice@parley.test \"%1\"").arg(kLinkText));
    parley::MessageWindowManager &memos = mProgram->memos().manager();
    ASSERT_TRUE(parley::test::waitUntil([&] { return !memos.recvMessageWindows().isEmpty(); }, 15000));
    parley::ReceiveMessageWindowController *window = memos.recvMessageWindows().first();
    ASSERT_TRUE(shows(window->messageText(), QStringLiteral("your mail")));
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(click(*window->messageText(), browser, kHrefs), expectedOpens(shellWindows()));
}

TEST_F(ProgramChat, TheMainWindowsSaveChatSavesTheChatActiveLastAndSaysSoOnlyThen)
{
    RecordingBrowser browser;
    signIn(&browser);
    // The item of the main window's menu bar.
    QAction *saveItem = nullptr;
    QMenu *saveMenu = nullptr;
    for (QAction *top : current().window()->menuBar()->actions())
        if (QMenu *menu = top->menu())
            for (QAction *item : menu->actions())
                if (item->text() == KCLocalizedString(QStringLiteral("SaveChat"))) {
                    saveItem = item;
                    saveMenu = menu;
                }
    ASSERT_TRUE(saveItem);
    const auto chooseSaveChat = [&] {
        current().window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(current().window()));
        emit saveMenu->aboutToShow();
        if (saveItem->isEnabled())
            saveItem->trigger();
    };

    parley::ChatDocument *window = chatWithBob();
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Nothing said yet: nothing saved, and no "saved" alert.
    mAlerts.shown.clear();
    chooseSaveChat();
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(',').toStdString();

    mBob->command(QStringLiteral("say %1 \"see you tomorrow\"").arg(window->sessionKey()));
    ASSERT_TRUE(shows(window->transcript(), QStringLiteral("see you tomorrow")));
    // The queue is read between two ticks: the test has the ticks.
    mProgram->chats().manager().stopSaveTicks();
    const int before = mProgram->chats().manager().pendingSaves();
    chooseSaveChat();
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("ChatTextSaveAlert")});
    EXPECT_EQ(mProgram->chats().manager().pendingSaves(), before + 1) << "the log went to the save queue";
}

// Bob's new room with alice takes over alice's window with bob (the same
// members), and bob then brings carol in. Carol is invited only once alice is
// in: invited together, whoever enters first decides whether the members still
// match, and carol's client can be the quicker. Bob's private room keeps talking: its
// lines open a window of their own, alice's answer there goes to that room
// only, and closing the window that was taken over leaves no room pointing at
// it (a line for it crashed the program).
TEST_F(ProgramChat, ARoomWhoseWindowWasTakenOverByAnotherOpensItsOwnAndRepliesStayInIt)
{
    RecordingBrowser browser;
    signIn(&browser);
    mCarol = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kCarol, QStringLiteral("carol-pw"));
    ASSERT_TRUE(mCarol->waitFor(notifications::kLoginCompleted));
    ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kCarol); }, 15000));
    parley::ChatManager &chats = mProgram->chats().manager();

    QPointer<parley::ChatDocument> taken = chatWithBob();
    ASSERT_TRUE(taken);
    const QString roomA = taken->sessionKey();
    mBob->command(QStringLiteral("say %1 \"just us\"").arg(roomA));
    ASSERT_TRUE(shows(taken->transcript(), QStringLiteral("just us")));

    mBob->command(QStringLiteral("chat alice@parley.test"));
    const auto created = mBob->waitFor(notifications::kChatSessionCreated, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("sessionKey")).toString() != roomA;
    });
    ASSERT_TRUE(created);
    const QString roomB = created->value(QStringLiteral("sessionKey")).toString();
    ASSERT_TRUE(parley::test::waitUntil([&] { return taken->sessionKey() == roomB; }, 10000))
        << "the room with the same buddies takes the open window over";
    mBob->command(QStringLiteral("invite %1 %2").arg(roomB, kCarol));
    ASSERT_TRUE(mCarol->waitFor(notifications::kInvitedToChat, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("key")).toString() == roomB;
    }));
    ASSERT_TRUE(parley::test::waitUntil([&] { return taken->conversation().buddyIDList().contains(kCarol); }, 10000))
        << "carol joins the room the window now shows";

    // A line of the private room: a window of its own, not the taken one.
    mBob->command(QStringLiteral("say %1 \"only for alice\"").arg(roomA));
    QPointer<parley::ChatDocument> privateWindow = chatWindowShowing(*mProgram, roomA, QStringLiteral("only for alice"));
    EXPECT_TRUE(privateWindow);
    EXPECT_NE(privateWindow.data(), taken.data());
    EXPECT_FALSE(taken->transcript()->toPlainText().contains(QLatin1String("only for alice")));
    EXPECT_EQ(chats.chatDocumentForSessionKey(roomB), taken.data());

    // Each window's lines go to the room it shows: carol never reads alice's
    // answer to bob's private line.
    if (privateWindow) {
        privateWindow->showWindow();
        type(privateWindow, QStringLiteral("answer for bob alone"));
        EXPECT_TRUE(mBob->waitFor(notifications::kChatSessionMessageReceived,
                                  lineIn(roomA, QStringLiteral("answer for bob alone"))));
    }
    type(taken, QStringLiteral("hello you two"));
    EXPECT_TRUE(mCarol->waitFor(notifications::kChatSessionMessageReceived, lineIn(roomB, QStringLiteral("hello you two"))));
    // Carol could read the answer only in the room she shares, where it
    // would have come before the line typed after it: it is not there.
    EXPECT_FALSE(mCarol->waitFor(
        notifications::kChatSessionMessageReceived,
        [](const QVariantMap &info) {
            return info.value(QStringLiteral("message")).toString().contains(QLatin1String("answer for bob alone"));
        },
        0));

    // The taken window closes; the private room goes on talking.
    taken->close();
    ASSERT_TRUE(parley::test::waitUntil([&] { return taken.isNull(); }, 5000));
    mBob->command(QStringLiteral("say %1 \"still there?\"").arg(roomA));
    parley::ChatDocument *later = chatWindowShowing(*mProgram, roomA, QStringLiteral("still there?"));
    ASSERT_TRUE(later);
    EXPECT_EQ(later, privateWindow.data());
    EXPECT_EQ(chats.documents(), QList<parley::ChatDocument *>{later});
}

// The buddy list's own ways into a chat, in the program as main() assembles
// it: a buddy's Chat, its group's chat, Buddies > New Chat (the picker's OK)
// and Buddies > Send File each open a chat window with bob in its room (Send
// File also asks for the files).
TEST_F(ProgramChat, TheBuddyListsChatGroupChatNewChatAndSendFileOpenAChatWithTheBuddy)
{
    RecordingBrowser browser;
    signIn(&browser);
    parley::BuddyListMenus &menus = mProgram->buddyCommands().menus();
    parley::BuddyListDataSource &rows = mProgram->buddyList().dataSource();
    parley::ChatManager &chats = mProgram->chats().manager();
    const QList<PLGroupPtr> groups = PLBuddyManager::sharedManager().groupsContainsBuddy(kBob);
    ASSERT_FALSE(groups.isEmpty());
    const QString groupID = groups.first()->groupID();
    const auto select = [&](const QModelIndex &row) {
        ASSERT_TRUE(row.isValid());
        rows.mBuddyListView()->selectionModel()->select(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // The item is there and enabled; choosing it opens bob's chat.
    const auto choose = [&](QMenu *menu, parley::BuddyMenuAction action) -> parley::ChatDocument * {
        QAction *item = itemOf(menu, action);
        EXPECT_TRUE(item && item->isEnabled());
        if (!item || !item->isEnabled())
            return nullptr;
        item->trigger();
        return chats.chatDocumentForBuddyIDs({kBob});
    };
    const auto withBob = [&](parley::ChatDocument *window) {
        return window && window->isVisible()
               && parley::test::waitUntil([&] { return window->conversation().buddyIDList() == QStringList{kBob}; },
                                          10000);
    };
    const auto closeAll = [&] {
        chats.closeAllChatDocuments();
        ASSERT_TRUE(parley::test::waitUntil([&] { return chats.documents().isEmpty(); }, 5000));
    };
    QMenu *buddiesMenu = current().window()->menuAt(MainWindow::BuddyMenu);

    {
        SCOPED_TRACE("a buddy's Chat");
        ASSERT_TRUE(selectBob().isValid());
        QMenu *menu = menus.menuForIndex(rows.model()->indexForBuddy(groupID, kBob));
        ASSERT_EQ(menu, menus.buddyMenu());
        EXPECT_TRUE(withBob(choose(menu, parley::BuddyMenuAction::Chat)));
        closeAll();
    }
    {
        SCOPED_TRACE("a group's chat");
        const QModelIndex group = rows.model()->indexForGroupID(groupID);
        select(group);
        QMenu *menu = menus.menuForIndex(group);
        ASSERT_EQ(menu, menus.groupMenu());
        EXPECT_TRUE(withBob(choose(menu, parley::BuddyMenuAction::Chat)));
        closeAll();
    }
    {
        SCOPED_TRACE("Buddies > New Chat");
        QAction *item = itemOf(buddiesMenu, parley::BuddyMenuAction::NewChat);
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
        parley::BuddyInviteController *panel = nullptr;
        ASSERT_TRUE(parley::test::waitUntil(
            [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (auto *found = qobject_cast<parley::BuddyInviteController *>(top); found && found->isVisible())
                        panel = found;
                return panel != nullptr;
            },
            5000));
        QAbstractItemModel *offered = panel->searchTableView()->model();
        for (int row = 0; row < offered->rowCount(); ++row)
            if (offered->index(row, 0).data().toString().contains(QLatin1String("Bob")))
                panel->searchTableView()->selectRow(row);
        panel->insertBuddy();
        ASSERT_EQ(panel->lists().invitedIDs(), QStringList{kBob});
        panel->okButton()->click();
        EXPECT_TRUE(withBob(chats.chatDocumentForBuddyIDs({kBob})));
        closeAll();
    }
    {
        SCOPED_TRACE("Buddies > Send File");
        ASSERT_TRUE(selectBob().isValid());
        parley::ChatDocument *window = choose(buddiesMenu, parley::BuddyMenuAction::SendFile);
        EXPECT_TRUE(withBob(window));
        ASSERT_TRUE(window);
        QFileDialog *files = nullptr;
        EXPECT_TRUE(parley::test::waitUntil(
            [&] {
                files = window->findChild<QFileDialog *>();
                return files && files->isVisible();
            },
            5000))
            << "the chat window asks for the files";
        if (files)
            files->reject();
        closeAll();
    }
}

// Both ways of sending a file, Buddies > Send File and the chat window's own
// item, ask for the files in the home folder: they opened in the process's
// working folder, which means nothing to the user.
TEST_F(ProgramChat, SendFileAsksForTheFilesInTheHomeFolder)
{
    RecordingBrowser browser;
    signIn(&browser);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(working); });
    ASSERT_NE(QDir(QDir::homePath()).canonicalPath(), QDir(elsewhere.path()).canonicalPath());

    ASSERT_TRUE(selectBob().isValid());
    QAction *sendFile = itemOf(current().window()->menuAt(MainWindow::BuddyMenu), parley::BuddyMenuAction::SendFile);
    ASSERT_TRUE(sendFile && sendFile->isEnabled());
    parley::ChatDocument *window = nullptr;
    // The file panel the window shows next (not one already answered).
    const auto nextPanel = [&](QFileDialog *answered) -> QFileDialog * {
        QFileDialog *panel = nullptr;
        parley::test::waitUntil(
            [&] {
                window = mProgram->chats().manager().chatDocumentForBuddyIDs({kBob});
                for (QFileDialog *found : window ? window->findChildren<QFileDialog *>() : QList<QFileDialog *>())
                    if (found != answered && found->isVisible())
                        panel = found;
                return panel != nullptr;
            },
            5000);
        return panel;
    };
    const auto folderOf = [](QFileDialog *panel) { return QDir(panel->directory()).canonicalPath().toStdString(); };
    const std::string home = QDir(QDir::homePath()).canonicalPath().toStdString();

    sendFile->trigger();
    QPointer<QFileDialog> fromTheList = nextPanel(nullptr);
    ASSERT_TRUE(fromTheList) << "Buddies > Send File asks for the files";
    EXPECT_EQ(folderOf(fromTheList), home) << "Buddies > Send File";
    fromTheList->reject();

    ASSERT_TRUE(window);
    window->sendFileAction()->trigger();
    QFileDialog *fromTheWindow = nextPanel(fromTheList);
    ASSERT_TRUE(fromTheWindow) << "the window's Send File asks for the files";
    EXPECT_EQ(folderOf(fromTheWindow), home) << "the chat window's Send File";
    fromTheWindow->reject();
}

// A buddy's Chat while a window with that buddy is open already brings the
// window forward with the keyboard: it was only raised, so the user's typing
// went on into the buddy list and the lines that came meanwhile stayed unread.
TEST_F(ProgramChat, ABuddysChatBringsItsOpenWindowForwardWithTheKeyboard)
{
    RecordingBrowser browser;
    signIn(&browser);
    parley::ChatDocument *window = chatWithBob();
    ASSERT_TRUE(window);
    MainWindow *main = current().window();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    mBob->command(QStringLiteral("say %1 \"are you there?\"").arg(window->sessionKey()));
    ASSERT_TRUE(shows(window->transcript(), QStringLiteral("are you there?")));
    ASSERT_TRUE(parley::test::waitUntil([&] { return window->unviewedCount() == 1; }, 5000));

    const QModelIndex bob = selectBob();
    ASSERT_TRUE(bob.isValid());
    QMenu *menu = mProgram->buddyCommands().menus().menuForIndex(bob);
    ASSERT_TRUE(menu);
    QAction *chat = itemOf(menu, parley::BuddyMenuAction::Chat);
    ASSERT_TRUE(chat && chat->isEnabled());
    chat->trigger();

    EXPECT_EQ(mProgram->chats().manager().documents(), QList<parley::ChatDocument *>{window}) << "no second window";
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_TRUE(parley::test::waitUntil([&] { return window->unviewedCount() == 0; }, 5000)) << "read";
}

// A hundred lines that arrive unseen are one desktop notice, updated in place
// with the latest line and the count (not a hundred), and the notice goes
// when the chat is read.
TEST_F(ProgramChat, UnseenLinesAreOneDesktopNoticeWithdrawnWhenTheChatIsRead)
{
    parley::test::FakeNotifications desktop;
    ASSERT_TRUE(desktop.registerOn(privateConnection(QStringLiteral("program-chat-notices"))));
    RecordingBrowser browser;
    signIn(&browser);
    mBob->command(QStringLiteral("chat alice@parley.test"));
    const auto created = mBob->waitFor(notifications::kChatSessionCreated);
    ASSERT_TRUE(created);
    const QString key = created->value(QStringLiteral("sessionKey")).toString();
    ASSERT_TRUE(mBob->waitFor(notifications::kChatSessionUserJoin));
    constexpr int kLines = 100;
    for (int n = 1; n <= kLines; ++n)
        mBob->command(QStringLiteral("say %1 \"line %2\"").arg(key).arg(n));
    parley::ChatManager &chats = mProgram->chats().manager();
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return chats.documents().size() == 1 && chats.documents().first()->unviewedCount() == kLines; }, 20000));
    parley::ChatDocument *chat = chats.documents().first();
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return !chatNotices(desktop).empty() && chatNotices(desktop).back().body.startsWith(QLatin1String("line 100\n")); },
        10000));
    const std::vector<parley::test::RecordedNotification> sent = chatNotices(desktop);
    QSet<uint> ids;
    for (const parley::test::RecordedNotification &n : sent)
        ids.insert(n.id);
    EXPECT_EQ(ids.size(), 1) << "one notice for the conversation";
    EXPECT_LT(sent.size(), size_t(kLines)) << "updates wait for the desktop's answer; only the latest goes";
    EXPECT_TRUE(sent.back().summary.contains(QString::number(kLines))) << sent.back().summary.toStdString();
    std::fprintf(stderr, "%zu Notify calls for %d unseen lines\n", sent.size(), kLines);

    chat->showWindow();
    chat->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(chat));
    EXPECT_TRUE(parley::test::waitUntil([&] { return !desktop.closeRequests().empty(); }, 5000));
    EXPECT_EQ(desktop.closeRequests(), std::vector<uint>{sent.back().id}) << "read: the notice goes";
}

// The file lines of a chat that is not being read share the chat's one
// desktop notice with its chat lines, updated in place (each file line was a
// notice of its own, kept by the desktop and by the messenger), and it goes
// when the chat is read.
TEST_F(ProgramChat, FileLinesOfAnUnseenChatShareItsOneDesktopNotice)
{
    parley::test::FakeNotifications desktop;
    ASSERT_TRUE(desktop.registerOn(privateConnection(QStringLiteral("program-file-notices"))));
    RecordingBrowser browser;
    signIn(&browser);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
    }
    mBob->command(QStringLiteral("chat alice@parley.test"));
    const auto created = mBob->waitFor(notifications::kChatSessionCreated);
    ASSERT_TRUE(created);
    const QString key = created->value(QStringLiteral("sessionKey")).toString();
    ASSERT_TRUE(mBob->waitFor(notifications::kChatSessionUserJoin));
    mBob->command(QStringLiteral("say %1 hello").arg(key));
    QPointer<parley::ChatDocument> chat = chatWindowShowing(*mProgram, key, QStringLiteral("hello"));
    ASSERT_TRUE(chat);
    ASSERT_TRUE(parley::test::waitUntil([&] { return !chatNotices(desktop).empty(); }, 10000));

    constexpr int kOffers = 5;
    for (int n = 1; n <= kOffers; ++n)
        mBob->command(QStringLiteral("file-offer %1 alice@parley.test \"%2\"").arg(key, path));
    parley::TransferController &transfers = mProgram->chats().transfers();
    ASSERT_TRUE(parley::test::waitUntil([&] { return transfers.receiveRows().size() == kOffers; }, 20000));
    ASSERT_FALSE(chat->isActiveWindow()) << "the transfer window comes forward, the chat stays unread";
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return chatNotices(desktop).back().body.startsWith(QLatin1String("photo.jpg")); }, 10000));
    ASSERT_TRUE(desktop.roundTrip(privateConnection(QStringLiteral("program-file-notices-client"))));
    const std::vector<parley::test::RecordedNotification> sent = chatNotices(desktop);
    QSet<uint> ids;
    for (const parley::test::RecordedNotification &n : sent)
        ids.insert(n.id);
    EXPECT_EQ(ids.size(), 1) << "the chat's one notice, for its chat and file lines alike";
    EXPECT_EQ(sent.back().replacesId, sent.back().id);
    EXPECT_TRUE(sent.back().summary.contains(KCLocalizedString(QStringLiteral("FileGrowlTitleFormat")).remove(QStringLiteral("%@"))))
        << sent.back().summary.toStdString();
    for (const parley::test::RecordedNotification &n : desktop.notifications())
        EXPECT_TRUE(n.id == sent.back().id || !n.body.contains(QLatin1String("photo.jpg")))
            << "a file line's notice of its own: " << n.summary.toStdString();

    chat->showWindow();
    chat->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(chat));
    EXPECT_TRUE(parley::test::waitUntil([&] { return !desktop.closeRequests().empty(); }, 5000));
    EXPECT_EQ(desktop.closeRequests(), std::vector<uint>{sent.back().id}) << "read: the notice goes";
}

// A chat's pop-up (the messenger's own notice of the line that opened its
// window) goes once the chat is read, as its desktop notice does: it kept
// showing the line until its clock ran out. Another chat's pop-up stays.
TEST_F(ProgramChat, ReadingAChatTakesAwayItsPopUpAndNoOther)
{
    RecordingBrowser browser;
    signIn(&browser);
    mCarol = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kCarol, QStringLiteral("carol-pw"));
    ASSERT_TRUE(mCarol->waitFor(notifications::kLoginCompleted));
    // The peer opens a room with alice and says a line in it; answers the room.
    const auto sayToAlice = [](facade::test::HeadlessPeer &peer, const QString &line) -> QString {
        peer.command(QStringLiteral("chat alice@parley.test"));
        const auto created = peer.waitFor(notifications::kChatSessionCreated);
        if (!created || !peer.waitFor(notifications::kChatSessionUserJoin))
            return {};
        const QString key = created->value(QStringLiteral("sessionKey")).toString();
        peer.command(QStringLiteral("say %1 \"%2\"").arg(key, line));
        return key;
    };
    const QString bobsRoom = sayToAlice(*mBob, QStringLiteral("hello from bob"));
    const QString carolsRoom = sayToAlice(*mCarol, QStringLiteral("hello from carol"));
    ASSERT_FALSE(bobsRoom.isEmpty());
    ASSERT_FALSE(carolsRoom.isEmpty());
    QPointer<parley::ChatDocument> bobs = chatWindowShowing(*mProgram, bobsRoom, QStringLiteral("hello from bob"));
    QPointer<parley::ChatDocument> carols = chatWindowShowing(*mProgram, carolsRoom, QStringLiteral("hello from carol"));
    ASSERT_TRUE(bobs && carols);

    ToasterWindowManager *toasters = mProgram->controller().toasterWindowManager();
    ASSERT_TRUE(toasters);
    // The chat pop-up that brings that window forward; it stays until taken
    // away (its clock is stopped, so that only a withdrawal ends it).
    const auto popUpOf = [&](const parley::ChatDocument *window) -> ToasterWindowController * {
        for (ToasterWindowController *toaster : toasters->toasters())
            if (toaster->toasterType() == QLatin1String("CHAT") && toaster->popWindow() == window
                && !toaster->isClosed()) {
                toaster->setIsAutoClose(false);
                return toaster;
            }
        return nullptr;
    };
    ASSERT_TRUE(parley::test::waitUntil([&] { return popUpOf(bobs) && popUpOf(carols); }, 10000));

    bobs->showWindow();
    bobs->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bobs));
    EXPECT_TRUE(parley::test::waitUntil([&] { return !popUpOf(bobs); }, 5000)) << "read: its pop-up goes";
    EXPECT_TRUE(popUpOf(carols)) << "the unread chat's pop-up stays";
}

// Every way back to an open chat brings its window up again when it was
// minimized: the window was shown and raised but stayed on the taskbar
// (only the Window menu's entry restored it).
TEST_F(ProgramChat, EveryWayBackToAChatRestoresItsMinimizedWindow)
{
    RecordingBrowser browser;
    signIn(&browser);
    parley::ChatDocument *window = chatWithBob();
    ASSERT_TRUE(window);
    QMenu *buddiesMenu = current().window()->menuAt(MainWindow::BuddyMenu);
    ToasterWindowManager *toasters = mProgram->controller().toasterWindowManager();
    ASSERT_TRUE(toasters);
    const auto trigger = [](QAction *item) {
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
    };
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"the buddy's Chat",
         [&] {
             const QModelIndex bob = selectBob();
             ASSERT_TRUE(bob.isValid());
             trigger(itemOf(mProgram->buddyCommands().menus().menuForIndex(bob), parley::BuddyMenuAction::Chat));
         }},
        {"Buddies > Send File",
         [&] {
             ASSERT_TRUE(selectBob().isValid());
             trigger(itemOf(buddiesMenu, parley::BuddyMenuAction::SendFile));
             QFileDialog *files = nullptr;
             ASSERT_TRUE(parley::test::waitUntil(
                 [&] {
                     files = window->findChild<QFileDialog *>();
                     return files && files->isVisible();
                 },
                 5000));
             files->reject();
         }},
        {"the tray's chat list",
         [&] {
             std::unique_ptr<QMenu> menu(shellWindows().dockManager().dockMenu());
             ASSERT_FALSE(menu->actions().isEmpty());
             QMenu *chats = menu->actions().first()->menu();
             ASSERT_TRUE(chats && chats->actions().size() == 1);
             trigger(chats->actions().first());
         }},
        {"a desktop notice of the chat",
         [&] { current().growlNotificationWasClicked({QStringLiteral("CHAT"), kBob}); }},
        {"the chat's pop-up",
         [&] {
             toasters->showToasterWindow(QStringLiteral("CHAT"), QStringLiteral("Bobby"), QStringLiteral("hello"),
                                         window, QString(), {});
             ASSERT_FALSE(toasters->toasters().isEmpty());
             toasters->toasters().last()->clickAction();
         }},
    };
    for (const auto &[way, bringBack] : ways) {
        SCOPED_TRACE(way);
        window->showMinimized();
        ASSERT_TRUE(parley::test::waitUntil([&] { return window->isMinimized(); }, 5000));
        bringBack();
        EXPECT_TRUE(parley::test::waitUntil([&] { return !window->isMinimized(); }, 5000)) << "still minimized";
        EXPECT_TRUE(window->isVisible());
    }
}

// A memo whose recipients are set opens with the keyboard in its text, for a
// new memo and a reply alike: the receivers button had it, so what the user
// typed was lost and the first blank opened the buddy picker. A memo to no
// one yet opens in the receivers field.
TEST_F(ProgramChat, AMemoWithItsRecipientsOpensWithTheKeyboardInItsText)
{
    RecordingBrowser browser;
    signIn(&browser);
    parley::MessageWindowManager &memos = mProgram->memos().manager();
    // The compose window opened after `count` others, once it is active.
    const auto composeWindow = [&](qsizetype count) -> parley::MessageWindowController * {
        if (!parley::test::waitUntil([&] { return memos.sendMessageWindows().size() > count; }, 10000))
            return nullptr;
        parley::MessageWindowController *window = memos.sendMessageWindows().last();
        return QTest::qWaitForWindowActive(window) ? window : nullptr;
    };
    const QString sentence = QStringLiteral("see you at five");

    {
        SCOPED_TRACE("the buddy's Send Memo");
        const QModelIndex bob = selectBob();
        ASSERT_TRUE(bob.isValid());
        QAction *send = itemOf(mProgram->buddyCommands().menus().menuForIndex(bob), parley::BuddyMenuAction::SendMessage);
        ASSERT_TRUE(send && send->isEnabled());
        send->trigger();
        parley::MessageWindowController *window = composeWindow(0);
        ASSERT_TRUE(window);
        ASSERT_EQ(window->tokenizeTargetIDs(), QStringList{kBob});
        EXPECT_EQ(QApplication::focusWidget(), window->messageText());
        QTest::keyClicks(QApplication::focusWidget(), sentence);
        EXPECT_EQ(window->textForm(), sentence);
        // A Tab in the text is one character: two of the 4,000 bytes, as the memo's length counts it.
        QTest::keyClick(window->messageText(), Qt::Key_Tab);
        EXPECT_EQ(window->textForm(), sentence + QLatin1Char('\t'));
        EXPECT_EQ(window->usedBytesField()->text(), QStringLiteral("%1/4000").arg((sentence.size() + 1) * 2));
    }
    {
        SCOPED_TRACE("Reply");
        PrefsManager::setNoti_IsShowMemoType(1); // a memo opens its window
        mBob->command(QStringLiteral("memo alice@parley.test \"lunch?\""));
        ASSERT_TRUE(parley::test::waitUntil([&] { return !memos.recvMessageWindows().isEmpty(); }, 15000));
        parley::ReceiveMessageWindowController *received = memos.recvMessageWindows().first();
        const qsizetype before = memos.sendMessageWindows().size();
        received->replyAction();
        parley::MessageWindowController *window = composeWindow(before);
        ASSERT_TRUE(window);
        ASSERT_EQ(window->tokenizeTargetIDs(), QStringList{kBob});
        EXPECT_EQ(QApplication::focusWidget(), window->messageText());
        QTest::keyClicks(QApplication::focusWidget(), sentence);
        EXPECT_EQ(window->textForm(), sentence);
    }
    {
        SCOPED_TRACE("a memo to no one yet");
        const qsizetype before = memos.sendMessageWindows().size();
        memos.writeMemoDocument(QString());
        parley::MessageWindowController *window = composeWindow(before);
        ASSERT_TRUE(window);
        EXPECT_EQ(QApplication::focusWidget(), window->receiversField());
    }
}

// A memo the server refuses for some of its recipients: the compose window
// closed as the memo went, so a notice that waits for nobody names those it
// did not reach, and only them; the others get the memo, and a memo that
// reaches everybody shows nothing.
TEST_F(ProgramChat, AMemoRefusedForSomeRecipientsNamesThemInANoticeThatWaitsForNobody)
{
    RecordingBrowser browser;
    signIn(&browser);
    parley::MessageWindowManager &memos = mProgram->memos().manager();
    const QString kNobody = QStringLiteral("nobody@parley.test");
    const auto send = [&](const QStringList &targets, const QString &text) {
        const qsizetype before = memos.sendMessageWindows().size();
        memos.createMessageWindowWithTargets(targets, QString());
        if (!parley::test::waitUntil([&] { return memos.sendMessageWindows().size() > before; }, 10000))
            return false;
        QPointer<parley::MessageWindowController> window = memos.sendMessageWindows().last();
        QTest::keyClicks(window->messageText(), text);
        QTest::mouseClick(window->sendButton(), Qt::LeftButton);
        return parley::test::waitUntil([&] { return !window || !window->isVisible(); }, 10000);
    };
    const auto refusals = [&] {
        std::vector<KCAlertRequest> found;
        for (const KCAlertRequest &request : mAlerts.shown)
            if (request.key == QLatin1String("FailSendMessageIDs"))
                found.push_back(request);
        return found;
    };

    ASSERT_TRUE(send({kBob}, QStringLiteral("everybody")));
    ASSERT_TRUE(send({kBob, kNobody}, QStringLiteral("somebody")));
    ASSERT_TRUE(parley::test::waitUntil([&] { return !refusals().empty(); }, 15000));
    for (const char *text : {"everybody", "somebody"})
        EXPECT_TRUE(mBob->waitFor(notifications::kMessageReceived, [text](const QVariantMap &info) {
            return info.value(QStringLiteral("message")).toString() == QLatin1String(text);
        })) << text;
    const std::vector<KCAlertRequest> shown = refusals();
    ASSERT_EQ(shown.size(), 1u) << "the memo that reached everybody showed a notice";
    EXPECT_TRUE(shown[0].message.contains(kNobody)) << shown[0].message.toStdString();
    EXPECT_FALSE(shown[0].message.contains(kBob)) << shown[0].message.toStdString();
    EXPECT_EQ(shown[0].parent, nullptr) << "a notice over a window, or a window gone";
    EXPECT_EQ(std::count(mAlerts.asked.cbegin(), mAlerts.asked.cend(), QStringLiteral("FailSendMessageIDs")), 0)
        << "the notice held the program up until answered";
}

// The line drops while a group chat is open. A lost connection is not the
// user leaving the room: the room closes without the question "leave this
// group chat?" (or any other), and the retry is not held by it: it starts,
// signs in again, and the list comes back.
TEST_F(ProgramChat, AGroupChatOpenWhenTheLineDropsClosesWithoutAQuestionAndTheRetrySignsInAgain)
{
    RecordingBrowser browser;
    signIn(&browser);
    mCarol = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kCarol, QStringLiteral("carol-pw"));
    ASSERT_TRUE(mCarol->waitFor(notifications::kLoginCompleted));
    ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kCarol); }, 15000));
    QPointer<parley::ChatDocument> room = mProgram->chats().manager().openChatRoom({kBob, kCarol});
    ASSERT_TRUE(room);
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return room && room->conversation().buddyIDList().size() == 2; }, 10000));
    room->showWindow();
    // Should anything ask, the answer keeps the window (Cancel).
    mAlerts.fallback = {1, false, {}};
    mSession.calls.clear();

    ASSERT_EQ(mService->notificationServer()->dropSignedIn(QStringLiteral("alice@parley.test")), 1);
    ASSERT_TRUE(parley::test::waitUntil([&] { return current().lifecycle().isRetryRunning(); }, 10000));
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(parley::test::waitUntil([&] { return room.isNull() || !room->isVisible(); }, 10000));
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return showsBuddyView() && current().lifecycle().isRestored() && !current().lifecycle().isRetryRunning(); }, 20000));
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), 1);
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
}
