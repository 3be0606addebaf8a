// The chat window itself: Return sends what the input holds (emoticon
// pictures as their tokens, an animicon picture as its wire form) into the
// room, lines of the room reach the transcript, the banner locks the input,
// drops are taken by kind, and a saved log reaches the message box over the
// bus.

#include "ChatTestSupport.h"

#include "FakeServer.h"

#include "BuddyList/BuddyInviteController.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatFontPanel.h"
#include "Chat/ChatManager.h"
#include "Chat/ChatToolbarConfiguration.h"
#include "ChatManagement/PLChatSessionInfo.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Conversation/KCWebView.h"
#include "DistributedNotificationCenter.h"
#include "EmoticonManager.h"
#include "KCEmoticonView.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PrivateBus.h"
#include "ScriptedAlerts.h"
#include "Sessions/PLSSSession.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/ShellWindows.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QCheckBox>
#include <QFontInfo>
#include <QFile>
#include <QLabel>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QToolBar>
#include <QToolButton>

#include <memory>

#include <sys/stat.h>

namespace chat::test {
namespace {

using parley::test::waitUntil;

// Test fixture joining a session manager, a chat manager and a fake server. Members are built in
// declaration order, so `rooms` gets a finished `center`, and `manager` gets `shellWindows`,
// `rooms`, `center` and the recording callbacks from account(). Those callbacks append to `asked`,
// `invited` and `uploads`, which are declared before `manager` and so already exist. `session`
// stays null until windowInRoom() connects a room.
class ChatDocumentTest : public ::testing::Test
{
protected:
    // Runs before every test body: a fixed identity for this user, the manager's windows as the
    // target for room events, and "1" for chat_save_opt; the closing test sets "0" itself before
    // it opens its window.
    ChatDocumentTest()
    {
        // The identity provider answers every call with the same user, so lines this user sends
        // are always attributed to one account.
        rooms.setIdentityProvider([] { return PLChatIdentity{QStringLiteral("me@parley.test"), {}}; });
        // Room events such as an invitation or a joined member reach windows only through this
        // interface. Without it, windowInRoom() would never find a document.
        rooms.setChatWindows(&manager.coreInterface());
        PLMyInfoManager::sharedManager().setProfileValue(QStringLiteral("1"), QStringLiteral("chat_save_opt"));
        // The tests tick the save queue themselves (saveChatMessages()).
        manager.stopSaveTicks();
    }
    // Members are destroyed in reverse order, so `manager` goes before `rooms`. Clearing the
    // pointer here keeps `rooms` from holding the dead manager's interface while the rest of the
    // fixture is torn down.
    ~ChatDocumentTest() override
    {
        rooms.setChatWindows(nullptr);
        forgetSaveOption();
    }

    // Builds the account callbacks the manager uses in place of a real service. Each one records
    // its request as a string and reports success, so tests can compare `asked`, `invited` and
    // `uploads` with exact lists.
    ChatManager::Account account()
    {
        ChatManager::Account calls;
        // Records the member IDs joined by commas. The room ID comes from the count after
        // appending, so the first request yields "uuid-1" and the second "uuid-2".
        calls.createRoom = [this](const QStringList &ids, QString *uuid) {
            asked << ids.join(',');
            *uuid = QStringLiteral("uuid-%1").arg(asked.size());
            return true;
        };
        // Each invitation is recorded as "<room key> <ids>", for example "R1 " followed by b2's
        // ID.
        calls.invite = [this](const QStringList &ids, const QString &key) {
            invited << key + " " + ids.join(',');
            return true;
        };
        // Each upload is recorded as "<room key> <user> <paths>", which is what the drop test
        // compares against.
        calls.upload = [this](const QStringList &paths, const QString &user, const QString &key) {
            uploads << key + " " + user + " " + paths.join(',');
            return true;
        };
        return calls;
    }
    // A window on invited room "R1" that `member` joined.
    ChatDocument *windowInRoom(const char *member)
    {
        // Announces an invitation to room "R1" on the fake server's port. The session manager
        // connects to it from this map.
        rooms.invitedToChat({{QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("key"), QStringLiteral("R1")},
                             {QStringLiteral("port"), capture.port()}});
        PLChatSessionInfo *info = rooms.sessionInfo(QStringLiteral("R1"));
        // Returns null if the room was not created or never connected, so each caller guards the
        // result with ASSERT_TRUE.
        if (!info || !waitUntil([&] { return info->session() && info->session()->isConnected(); }))
            return nullptr;
        // Kept on the fixture so tests can feed further server lines into the same room.
        session = info->session();
        // Feeds one JOIN line and one MESG line from `member`, each ended by CR LF, as if the
        // server had sent them. The tests then expect "first line" in the transcript and a window
        // under the manager.
        session->dataReceived("JOIN 0 " + id(member).toUtf8() + " n m\r\nMESG 0 " + id(member).toUtf8()
                              + " MSG Gulim%09255%09%09first%20line\r\n");
        // value(0) gives null rather than crashing when no document was opened.
        return manager.documents().value(0);
    }
    // Plain text only, so checks ignore formatting and images.
    static QString transcript(ChatDocument *window) { return window->transcript()->toPlainText(); }
    // A window on b1's room whose lines post no notice.
    ChatDocument *quietWindowWithB1()
    {
        // The member must be a buddy, and the preference is switched off before the window exists,
        // so no lines raise a notice.
        world.buddy("b1");
        world.setPreference("showMessage", false);
        return windowInRoom("b1");
    }

    // No chat font kept, while it lives (and none left behind).
    struct NoKeptFont {
        // Clears both keys when built and again when destroyed, so a test starts with no kept font
        // and leaves none for the next test.
        NoKeptFont() { forget(); }
        ~NoKeptFont() { forget(); }
        static void forget()
        {
            // These are the only keys keptFont() reads.
            for (const char *key : {"ChatFontName", "ChatFontSize"})
                UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(key));
        }
    };
    // The kept face and size.
    static std::pair<QString, double> keptFont()
    {
        const UserDefaults &defaults = UserDefaults::standardUserDefaults();
        return {defaults.stringForKey(QStringLiteral("ChatFontName")),
                defaults.objectForKey(QStringLiteral("ChatFontSize")).toDouble()};
    }
    // A window in a room with b1; b2 is a buddy too, for a next window.
    ChatDocument *windowWithB1AndB2Listed()
    {
        // Both are buddies before the room opens, so a later openChatRoom({id("b2")}) finds b2.
        world.buddy("b1");
        world.buddy("b2");
        world.setPreference("showMessage", false);
        return windowInRoom("b1");
    }

    // Declared first so that buddies and preferences exist before any window is built.
    ChatWorld world;
    parley::test::ScriptedAlerts alerts;
    // Stands in for the chat server: windowInRoom() connects to its port, and received() shows
    // what the client sent.
    parley::test::FakeServer capture;
    NotificationCenter center;
    // Takes `center`, which is declared just above it and so is already built.
    PLChatSessionManager rooms{center};
    QStringList asked, invited, uploads;
    shell::ShellWindows shellWindows;
    // Built last of the collaborators because it needs every earlier member.
    ChatManager manager{shellWindows, rooms, center, account()};
    PLSSSession *session = nullptr;
};

// Return sends the input through the live session: the fake server receives it, the transcript
// shows it, the input empties, and no new room is requested.
TEST_F(ChatDocumentTest, ALineOfTheRoomShowsAndReturnSendsTheInputIntoTheRoom)
{
    world.buddy("b1");
    world.setPreference("showMessage", false);
    ChatDocument *window = windowInRoom("b1");
    ASSERT_TRUE(window);
    window->show();
    EXPECT_TRUE(transcript(window).contains(QLatin1String("first line"))) << transcript(window).toStdString();
    EXPECT_TRUE(transcript(window).contains(QLatin1String("Name b1"))) << "the name line";

    // The tab is typed as a character, so the test sends more than a single word through the
    // input.
    QTest::keyClicks(window->input(), QStringLiteral("hello\tthere"));
    QTest::keyClick(window->input(), Qt::Key_Return);
    EXPECT_TRUE(window->input()->document()->isEmpty()) << "the input is cleared after sending";
    EXPECT_TRUE(transcript(window).contains(QLatin1String("hello"))) << transcript(window).toStdString();
    // Delivery to the fake server is asynchronous, so the test waits instead of checking at once.
    ASSERT_TRUE(waitUntil([&] { return capture.received().contains("hello"); }));
    EXPECT_TRUE(capture.received().contains("MESG")) << capture.received().constData();
    // createRoom only records into `asked`, so an empty list proves the existing session was used.
    EXPECT_TRUE(asked.isEmpty()) << "a live room needs no new one";

    // Typing flags and an empty Return that sends nothing.
    const qsizetype sent = capture.received().size();
    // A second Return on the now empty input. The size recorded just before must not grow once
    // pending events run.
    QTest::keyClick(window->input(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.received().size(), sent);
}

// A buddy who offers files and cancels them without end writes file lines
// without end: the window keeps the last kFileLinesKept of them, in its
// transcript and in its log, the oldest leaving first; every chat line stays
// where it was.
TEST_F(ChatDocumentTest, AChatKeepsItsLastFileLinesAndEveryOtherLine)
{
    // How many file lines a conversation keeps; the checks below are all written in terms of it.
    constexpr int kKept = ChatConversation::kFileLinesKept;
    ChatDocument *window = quietWindowWithB1();
    ASSERT_TRUE(window);
    ChatConversation &chat = window->conversation();
    // Each pair is three file lines: the offer, the file, its cancellation.
    constexpr int kPairs = kKept / 3 + 100;
    constexpr int kChatEvery = 50;
    // File lines are numbered in order: pair n has the offer at 3n, the file at 3n+1 and the
    // cancellation at 3n+2.
    for (int n = 0; n < kPairs; ++n) {
        chat.addFileInfoMessage(QStringLiteral("FileTransferDownloadMessage"), 0, id("b1"));
        chat.addFileInfo(QStringLiteral("photo-%1.jpg (97KB)").arg(n), 0);
        chat.addFileMessage(QStringLiteral("photo-%1.jpg was cancelled.").arg(n), 2);
        // A chat line arrives after pairs 0, 50, 100 and so on, between file lines, so trimming
        // has to skip over it.
        if (n % kChatEvery == 0)
            session->dataReceived("MESG 0 " + id("b1").toUtf8() + " MSG Gulim%09255%09%09chat%20" + QByteArray::number(n)
                                  + "\r\n");
    }
    // The file lines leave the transcript together once the pass ends.
    QCoreApplication::processEvents();
    const QString shown = transcript(window);
    const QString log = chat.chatText();
    // With 3 * kPairs file lines and kKept kept, the first kept index is their difference.
    const int firstKept = 3 * kPairs - kKept; // the index of the oldest file line kept
    int fileLinesShown = 0;
    for (int n = 0; n < kPairs; ++n) {
        SCOPED_TRACE(n);
        const QString file = QStringLiteral("photo-%1.jpg (97KB)").arg(n);
        const QString cancelled = QStringLiteral("photo-%1.jpg was cancelled.").arg(n);
        // The file line of pair n has index 3n+1, so it must be present exactly when that index is
        // at least firstKept. The same holds for the log.
        ASSERT_EQ(shown.contains(file), 3 * n + 1 >= firstKept);
        ASSERT_EQ(log.contains(file), 3 * n + 1 >= firstKept);
        ASSERT_EQ(shown.contains(cancelled), 3 * n + 2 >= firstKept);
        ASSERT_EQ(log.contains(cancelled), 3 * n + 2 >= firstKept);
        // Offers are counted separately at the end because their text carries no pair number and
        // cannot be matched to one pair.
        fileLinesShown += int(shown.contains(file)) + int(shown.contains(cancelled));
        if (n % kChatEvery == 0) {
            const QString line = QStringLiteral("chat %1").arg(n);
            ASSERT_TRUE(shown.contains(line));
            ASSERT_TRUE(log.contains(line + QLatin1Char('\n')));
            // In its place: after the file lines before it, before those after it.
            if (3 * n + 2 >= firstKept) {
                EXPECT_LT(shown.indexOf(cancelled), shown.indexOf(line));
                EXPECT_LT(log.indexOf(cancelled), log.indexOf(line));
            }
            // The next pair's file line has index 3(n+1)+1; it must come after this chat line when
            // it is kept and exists.
            if (n + 1 < kPairs && 3 * (n + 1) + 1 >= firstKept) {
                const QString next = QStringLiteral("photo-%1.jpg (97KB)").arg(n + 1);
                EXPECT_LT(shown.indexOf(line), shown.indexOf(next));
                EXPECT_LT(log.indexOf(line), log.indexOf(next));
            }
        }
    }
    const int offersShown = int(shown.count(QStringLiteral("wants to send you files")));
    // Kept file lines plus kept offers must add up to exactly kKept.
    EXPECT_EQ(fileLinesShown + offersShown, kKept) << "offers " << offersShown;
    EXPECT_EQ(int(log.count(QStringLiteral("wants to send you files"))), offersShown);
    EXPECT_EQ(window->transcript()->fileLineCount(), kKept);
    // The room's first line, before every file line.
    EXPECT_LT(shown.indexOf(QLatin1String("first line")), shown.indexOf(QLatin1String("wants to send you files")));
    EXPECT_LT(log.indexOf(QLatin1String("Name b1 says:\nfirst line\n")), log.indexOf(QLatin1String("wants to")));
    // indexOf returns -1 when the text is absent, which would pass the EXPECT_LT above by itself,
    // so this confirms the line is really there.
    EXPECT_GE(log.indexOf(QLatin1String("Name b1 says:\nfirst line\n")), 0) << log.left(120).toStdString();
}

// The log lets its oldest file lines go in batches, however it is read
// meanwhile: read at any point, it holds every chat line and the last
// kFileLinesKept file lines, in their order, and lines logged after a read
// leave as they should.
TEST_F(ChatDocumentTest, TheLogReadAnyTimeHoldsItsLastFileLinesAndEveryOtherLine)
{
    // Unlike the test above, no offers are logged, so each pair adds two file lines, numbered 2n
    // and 2n+1.
    constexpr int kKept = ChatConversation::kFileLinesKept;
    ChatDocument *window = quietWindowWithB1();
    ASSERT_TRUE(window);
    ChatConversation &chat = window->conversation();
    constexpr int kChatEvery = 7;
    // Pair n logs "photo-n.jpg (97KB)" and "photo-n.jpg was cancelled."
    // (file lines 2n and 2n + 1), and every kChatEvery pairs a chat line.
    const auto check = [&](int pairs) {
        SCOPED_TRACE(pairs);
        const QString log = chat.chatText();
        // Nothing is dropped until more than kKept file lines exist, so the first kept index is
        // clamped at 0. For example, 520 pairs give 1040 lines and firstKept = 1040 - kKept.
        const int firstKept = std::max(0, 2 * pairs - kKept);
        qsizetype at = 0;
        for (int n = 0; n < pairs; ++n) {
            for (const QString &line : {QStringLiteral("photo-%1.jpg (97KB)\n").arg(n),
                                        QStringLiteral("photo-%1.jpg was cancelled.").arg(n)}) {
                // The search text for the file line ends in '\n' and the cancellation's does not,
                // which tells apart index 2n from 2n+1.
                const bool kept = 2 * n + (line.endsWith(QLatin1Char('\n')) ? 0 : 1) >= firstKept;
                const qsizetype found = log.indexOf(line);
                ASSERT_EQ(found >= 0, kept) << line.toStdString();
                if (kept) {
                    ASSERT_GE(found, at) << line.toStdString() << " out of its place";
                    at = found;
                }
            }
            if (n % kChatEvery == 0) {
                // The '\n' keeps "chat 7" from matching the start of "chat 70". Chat lines are
                // never dropped, so they are always searched for.
                const qsizetype found = log.indexOf(QStringLiteral("chat %1\n").arg(n));
                ASSERT_GE(found, at) << n;
                at = found;
            }
        }
    };
    int pairs = 0;
    // The log is read at these pair counts. Counts close together (520 and 530, 1300 and 1301)
    // read it again after only a few new lines, and the loop only adds pairs up to each count
    // before calling check().
    for (const int readAt : {100, 480, 520, 530, 900, 1300, 1301, 2000}) {
        for (; pairs < readAt; ++pairs) {
            chat.addFileInfo(QStringLiteral("photo-%1.jpg (97KB)").arg(pairs), 0);
            chat.addFileMessage(QStringLiteral("photo-%1.jpg was cancelled.").arg(pairs), 2);
            if (pairs % kChatEvery == 0)
                session->dataReceived("MESG 0 " + id("b1").toUtf8() + " MSG Gulim%09255%09%09chat%20"
                                      + QByteArray::number(pairs) + "\r\n");
        }
        check(pairs);
    }
    // After 2000 pairs, or 4000 file lines, the conversation's own counter must show exactly the
    // kept number.
    EXPECT_EQ(chat.fileLineCount(), kKept);
}

TEST_F(ChatDocumentTest, TheInputsFontIsKeptForTheNextWindowAndTheTranscriptTakesItsSize)
{
    // No kept font exists, so the values read back can only come from this test's change.
    const NoKeptFont fresh;
    ChatDocument *window = windowWithB1AndB2Listed();
    ASSERT_TRUE(window);
    QFont font = window->input()->font();
    font.setFamily(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(15);
    window->input()->setFont(font);
    // The kept font is checked only after a key has been typed into the input with the new font
    // set.
    QTest::keyClicks(window->input(), QStringLiteral("x"));
    EXPECT_EQ(keptFont(), std::pair(QStringLiteral("DejaVu Serif"), 15.0));
    // Points become pixels at 72 points per inch. At 96 dpi, for example, 15 points is 15 * 96 /
    // 72 = 20 pixels.
    const double pixels = 15.0 * window->input()->logicalDpiY() / 72; // 15 points
    EXPECT_EQ(window->transcript()->appliedFontSize(), pixels);

    // A new window for b2 must start from the kept face and size, and its transcript from the same
    // pixel size.
    ChatDocument *next = manager.openChatRoom({id("b2")});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->input()->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(next->input()->font().pointSizeF(), 15.0);
    EXPECT_EQ(next->transcript()->appliedFontSize(), pixels);
}

// Format > Font... offers what the chat keeps, the input's face and size,
// and nothing it would drop: no style, no underline or strikeout. It opens
// on the face the input is drawn in (not another style of its family, such
// as Oblique or Condensed); the face and size chosen are the input's (also
// of what is typed already), the transcript's size and the next window's.
TEST_F(ChatDocumentTest, FormatFontOffersTheFaceAndSizeItKeepsAndOpensOnTheInputsFace)
{
    const NoKeptFont fresh;
    ChatDocument *window = windowWithB1AndB2Listed();
    ASSERT_TRUE(window);
    window->show();
    QTest::keyClicks(window->input(), QStringLiteral("typed"));
    // The menu holding the item is found by searching the menu bar, so the test checks the item's
    // placement and not just that it exists.
    QAction *item = window->fontMenuAction();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), KCLocalizedString(QStringLiteral("MenuFont")));
    QMenu *formatMenu = nullptr;
    for (QAction *top : window->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(item))
            formatMenu = top->menu();
    ASSERT_TRUE(formatMenu);
    EXPECT_EQ(formatMenu->title(), KCLocalizedString(QStringLiteral("MenuFormat")));
    // The dialog the item opens, once it shows.
    const auto openPanel = [&]() -> ChatFontPanel * {
        item->trigger();
        for (QDialog *dialog : window->findChildren<QDialog *>())
            if (dialog->isVisible()) {
                EXPECT_TRUE(dialog->findChildren<QCheckBox *>().isEmpty()) << "no underline or strikeout to drop";
                return qobject_cast<ChatFontPanel *>(dialog);
            }
        return nullptr;
    };
    // What the panel and the input draw: face and style.
    const auto drawn = [](const QFont &font) { return std::pair(QFontInfo(font).family(), QFontInfo(font).styleName()); };

    ChatFontPanel *panel = openPanel();
    ASSERT_TRUE(panel) << "a panel of the face and the size only";
    EXPECT_EQ(drawn(panel->currentFont()), drawn(window->input()->font())) << "opens on the input's face";
    EXPECT_EQ(panel->currentFont().pointSizeF(), window->input()->font().pointSizeF());
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSizeF(16);
    panel->setCurrentFont(chosen);
    panel->accept();

    EXPECT_EQ(window->input()->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(window->input()->font().pointSizeF(), 16.0);
    // Text typed before the change must take the chosen face too, not only text typed after it.
    const QTextCursor typed = window->input()->document()->find(QStringLiteral("typed"));
    EXPECT_EQ(QFontInfo(typed.charFormat().font()).family(), QFontInfo(chosen).family());
    EXPECT_EQ(keptFont(), std::pair(QStringLiteral("DejaVu Serif"), 16.0));
    // 16 points at the input's dpi; at 96 dpi, for example, this would be about 21.3 pixels.
    EXPECT_EQ(window->transcript()->appliedFontSize(), 16.0 * window->input()->logicalDpiY() / 72);
    ChatDocument *next = manager.openChatRoom({id("b2")});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->input()->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(next->input()->font().pointSizeF(), 16.0);

    // A family with several widths and slants (DejaVu Sans: Book, Oblique,
    // Condensed, ...) reopens on the one face the input is drawn in.
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        panel = openPanel();
        ASSERT_TRUE(panel);
        if (round == 1) {
            panel->setCurrentFont(QFont(QStringLiteral("DejaVu Sans"), 13));
            panel->accept();
            continue;
        }
        EXPECT_EQ(drawn(panel->currentFont()), drawn(window->input()->font()));
        EXPECT_EQ(drawn(panel->currentFont()), std::pair(QStringLiteral("DejaVu Sans"), QStringLiteral("Book")));
        panel->reject();
    }
}

// The transcript's lines are drawn at the input's size from the start: the
// first line the user types or sends changes the size of none of them.
TEST_F(ChatDocumentTest, EarlierLinesKeepTheirSizeWhenTheUserFirstSends)
{
    const NoKeptFont fresh;
    world.buddy("b1");
    world.setPreference("showMessage", false);
    ChatDocument *window = windowInRoom("b1");
    ASSERT_TRUE(window);
    window->show();
    QCoreApplication::processEvents();
    KCWebView *view = window->transcript();
    // Captures the first line's pixel size and its drawn line height, so any reflow caused by
    // sending would show up as a change.
    const auto firstLine = [view] {
        const QTextCursor line = view->document()->find(QStringLiteral("first line"));
        return std::pair(QFontInfo(line.charFormat().font()).pixelSize(), view->cursorRect(line).height());
    };
    const auto before = firstLine();
    // The line shown before the user typed anything is already at the input's size.
    EXPECT_EQ(before.first, QFontInfo(window->input()->font()).pixelSize()) << "the input's size";

    QTest::keyClicks(window->input(), QStringLiteral("hello"));
    QTest::keyClick(window->input(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(transcript(window).contains(QLatin1String("hello")));
    // Both the size and the height of the earlier line are unchanged after the first send.
    EXPECT_EQ(firstLine(), before);
    const QTextCursor sent = view->document()->find(QStringLiteral("hello"));
    EXPECT_EQ(QFontInfo(sent.charFormat().font()).pixelSize(), before.first);
}

// The header's home button opens the selected buddy's sister-service page,
// and only a buddy with a member number there has one.
class MininookRecorder final : public shell::BridgePage
{
public:
    // Every override except showBuddyMininook does nothing, so the only effect is recording the
    // buddy the button asks for.
    void bridgePageCall(const QString &, const QString &, const QString &, int) override {}
    void removeBridgeFile() override {}
    void showCertFAQ() override {}
    void showVelaJoin(bool) override {}
    void showVelaFindID(bool) override {}
    // Records the velaID of the buddy the page is asked for.
    void showBuddyMininook(const PLBuddyPtr &buddy) override { shown << buddy->velaID(); }
    QStringList shown;
};

TEST_F(ChatDocumentTest, TheHeadersHomeButtonShowsOnlyForABuddyWithASisterServicePage)
{
    MininookRecorder bridge;
    // The button talks to this recorder. It is unhooked at the end because `bridge` is a local
    // that dies before `shellWindows`.
    shellWindows.setBridgePage(&bridge);
    PLBuddyPtr withPage = world.buddy("b1");
    // Only b1 is given a member number; b2 gets none and serves as the case without a page.
    withPage->setOrchardCMN(QStringLiteral("100042"));
    world.buddy("b2");

    ChatDocument *window = manager.openChatRoom({id("b1")});
    ASSERT_TRUE(window);
    window->show();
    EXPECT_TRUE(window->orchardButton()->isVisible());
    EXPECT_EQ(window->orchardButton()->toolTip(), QStringLiteral("Visit Name b1's MiniNook"));
    window->orchardButton()->click();
    // One click opens exactly one page, the one for b1.
    EXPECT_EQ(bridge.shown, QStringList{id("b1")});

    ChatDocument *other = manager.openChatRoom({id("b2")});
    ASSERT_TRUE(other);
    other->show();
    EXPECT_FALSE(other->orchardButton()->isVisible()) << "no member number, no page";
    // Without this, `shellWindows` would keep a pointer to the destroyed `bridge` after the test.
    shellWindows.setBridgePage(nullptr);
}

// The toolbar's arrangement, chosen from its context menu, is what every
// later chat window opens with.
TEST_F(ChatDocumentTest, TheToolbarsItemsAndStyleChosenInItsMenuAreKeptForEveryWindow)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The stored arrangement is cleared so the window starts with all items shown and text beside
    // icons.
    const QString key = QLatin1String(ChatToolbarConfiguration::kDefaultsKey);
    defaults.removeObjectForKey(key);
    world.buddy("b1");
    world.buddy("b2");
    ChatDocument *window = manager.openChatRoom({id("b1")});
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->sendFileAction()->isVisible());
    EXPECT_EQ(window->toolbar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    // Finds the context menu item by its visible text and triggers it. The menu is deleted
    // afterwards because each toolbarMenu() call hands a new menu to the caller.
    const auto choose = [&](const QString &title) {
        QMenu *menu = window->toolbarMenu();
        const QList<QAction *> actions = menu->actions();
        const auto found = std::find_if(actions.begin(), actions.end(),
                                        [&](QAction *a) { return a->text() == title; });
        ASSERT_NE(found, actions.end()) << title.toStdString();
        (*found)->trigger();
        delete menu;
    };
    // Hides Send Files, then switches the style to Text Only, leaving Invite as the only item
    // shown.
    choose(QStringLiteral("Send Files"));
    choose(QStringLiteral("Text Only"));
    EXPECT_FALSE(window->sendFileAction()->isVisible());
    EXPECT_TRUE(window->inviteAction()->isVisible());
    EXPECT_EQ(window->toolbar()->toolButtonStyle(), Qt::ToolButtonTextOnly);

    {
        // The last item shown cannot be hidden: an empty toolbar would leave nothing to right-click.
        std::unique_ptr<QMenu> menu(window->toolbarMenu());
        // With Invite the only item left, the first entry in the menu is disabled and the second
        // stays enabled.
        EXPECT_FALSE(menu->actions().value(0)->isEnabled()) << menu->actions().value(0)->text().toStdString();
        EXPECT_TRUE(menu->actions().value(1)->isEnabled());
        ChatToolbarConfiguration configuration = ChatToolbarConfiguration::load();
        // Hiding the last shown item through the configuration is refused too, so Invite stays
        // shown.
        configuration.setShown(QStringLiteral("PLInviteToolbarItemIdentifier"), false);
        EXPECT_TRUE(configuration.isShown(QStringLiteral("PLInviteToolbarItemIdentifier")));
    }

    ChatDocument *next = manager.openChatRoom({id("b2")});
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->sendFileAction()->isVisible());
    EXPECT_EQ(next->toolbar()->toolButtonStyle(), Qt::ToolButtonTextOnly);
    // The stored entry lists only the item still shown.
    EXPECT_EQ(defaults.dictionaryForKey(key).value(QStringLiteral("TB Item Identifiers")).toStringList(),
              QStringList{QStringLiteral("PLInviteToolbarItemIdentifier")});

    // Choosing Send Files again brings it back both in the window and in the stored configuration.
    choose(QStringLiteral("Send Files"));
    EXPECT_TRUE(window->sendFileAction()->isVisible()) << "shown again, in its place";
    EXPECT_EQ(ChatToolbarConfiguration::load().isShown(QStringLiteral("PLFileTransToolbarItemIdentifier")), true);
    defaults.removeObjectForKey(key);
}

// A stored entry that is missing, of the wrong type or out of range falls back to the default, and
// unknown identifiers are dropped without hiding any known item.
TEST(ChatToolbarConfiguration, ADamagedEntryHidesNothingItDoesNotName)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString key = QLatin1String(ChatToolbarConfiguration::kDefaultsKey);
    struct Case
    {
        const char *what;
        QVariant stored;
        QStringList shown;
        ChatToolbarConfiguration::DisplayMode mode;
    };
    const QStringList all = ChatToolbarConfiguration::allItems();
    // Each case gives the stored value and what load() must produce from it: the items shown, in
    // allItems() order, and the display mode.
    const Case cases[] = {
        {"nothing stored", QVariant(), all, ChatToolbarConfiguration::Default},
        {"not a dictionary", QStringLiteral("junk"), all, ChatToolbarConfiguration::Default},
        {"items not a list, mode out of range",
         QVariantMap{{"TB Item Identifiers", QStringLiteral("PLInviteToolbarItemIdentifier")}, {"TB Display Mode", 9}},
         all, ChatToolbarConfiguration::Default},
        {"unknown items and a known one, mode as text",
         QVariantMap{{"TB Item Identifiers", QStringList{"Other", "PLFileTransToolbarItemIdentifier"}},
                     {"TB Display Mode", QStringLiteral("2")}},
         QStringList{"PLFileTransToolbarItemIdentifier"}, ChatToolbarConfiguration::IconOnly},
        {"an empty list shows both", QVariantMap{{"TB Item Identifiers", QVariantList{}}}, all,
         ChatToolbarConfiguration::Default},
        {"only unknown items", QVariantMap{{"TB Item Identifiers", QStringList{"Other"}}}, all,
         ChatToolbarConfiguration::Default},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An invalid QVariant in the first case stands for nothing stored.
        defaults.setObject(c.stored, key);
        const ChatToolbarConfiguration configuration = ChatToolbarConfiguration::load();
        QStringList shown;
        // Shown items are collected in allItems() order, so the expected lists have to follow that
        // order.
        for (const QString &item : all) {
            if (configuration.isShown(item))
                shown << item;
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(configuration.displayMode(), c.mode);
    }
    defaults.removeObjectForKey(key);
}

TEST_F(ChatDocumentTest, TheMessageTextHasEmoticonTokensAndTheAnimiconsWireForm)
{
    // Any token the emoticon manager knows will do; the first one is taken.
    const QString token = EmoticonManager::sharedManager().emoticonArray().value(0);
    ASSERT_FALSE(token.isEmpty());
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("a "));
    QTextImageFormat emoticon;
    // Only the token property matters for the text; the image path need not exist.
    emoticon.setName(QStringLiteral("/nowhere/e.png"));
    emoticon.setProperty(EmoticonManager::kTokenProperty, token);
    cursor.insertImage(emoticon);
    cursor.insertText(QStringLiteral(" b\nc "));
    QTextImageFormat animicon;
    // This image has no token property, so it stands for the animicon and is replaced by the wire
    // form passed in.
    animicon.setName(QStringLiteral("/cache/k_001.gif"));
    cursor.insertImage(animicon);
    EXPECT_EQ(ChatDocument::messageTextForDocument(document, QStringLiteral("<ANICO|k001|k_001.bmp|Wave|/ANICO>")),
              QStringLiteral("a ") + token + QStringLiteral(" b\nc <ANICO|k001|k_001.bmp|Wave|/ANICO>"));
    // With an empty wire form the animicon image contributes nothing, while the emoticon still
    // becomes its token.
    EXPECT_EQ(ChatDocument::messageTextForDocument(document, QString()), QStringLiteral("a ") + token + " b\nc ");
}

TEST_F(ChatDocumentTest, TheBannerLocksTheInputWhileTheOnlyBuddyIsOffline)
{
    PLBuddyPtr buddy = world.buddy("b1");
    ChatDocument *window = manager.openChatRoom({id("b1")});
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->banner()->isVisible());
    // Status 0 plus a buddy-updated notice is what makes the window re-read the buddy's state.
    buddy->setStatus(0);
    center.post(QLatin1String(notifications::kBuddyManagerBuddyUpdated), nullptr, {});
    EXPECT_TRUE(window->banner()->isVisible());
    EXPECT_EQ(window->banner()->emoticonString(), QStringLiteral("Name b1 is ") + BuddyString::buddyStatusStringWithStatus(0)
                                            + QStringLiteral(" right now."));
    EXPECT_TRUE(window->input()->isReadOnly());
    EXPECT_FALSE(window->emoticonButton()->isEnabled());
    EXPECT_FALSE(window->inviteAction()->isEnabled());
    // Typing into the read-only input and calling sendInput() must add nothing to the transcript.
    QTest::keyClicks(window->input(), QStringLiteral("ignored"));
    window->sendInput();
    EXPECT_FALSE(transcript(window).contains(QLatin1String("ignored")));

    // Status 1 unlocks everything again, and the header shows the buddy's name alone.
    buddy->setStatus(1);
    center.post(QLatin1String(notifications::kBuddyManagerBuddyUpdated), nullptr, {});
    EXPECT_FALSE(window->banner()->isVisible());
    EXPECT_FALSE(window->input()->isReadOnly());
    EXPECT_TRUE(window->inviteAction()->isEnabled());
    EXPECT_EQ(window->header()->emoticonString(), QStringLiteral("Name b1"));
}

// A group room of people off the buddy list (b1 and b2) closes, as each
// room does at a lost line: the room forgets its members, and the window,
// whose selected member is no buddy, shows its header without asking the
// buddy list for a buddy with no ID. Nothing is logged.
TEST_F(ChatDocumentTest, AGroupRoomOfStrangersClosesWithoutAGuardLine)
{
    // Neither b1 nor b2 is made a buddy here, so both members are strangers.
    world.setPreference("showMessage", false);
    ChatDocument *window = windowInRoom("b1");
    ASSERT_TRUE(window);
    session->dataReceived("JOIN 0 " + id("b2").toUtf8() + " n2 m2\r\n");
    // The second JOIN is handled asynchronously, so the test waits until the room lists both
    // members.
    ASSERT_TRUE(waitUntil([&] { return window->conversation().buddyIDList().size() == 2; }));
    ASSERT_EQ(window->conversation().selectedBuddyID(), id("b1"));
    // Static because the sink is a lambda with no captures and can only reach storage that is not
    // on the stack.
    static QStringList logged;
    logged.clear();
    parley::setLogSink([](const QString &line) { logged << line; });
    // The guard resets the sink even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([] { parley::setLogSink(nullptr); });

    // The room key matches the "R1" invitation, so this window's conversation is the one that
    // disconnects.
    center.post(QLatin1String(notifications::kChatSessionWillClose), nullptr, {{"sessionKey", "R1"}});
    EXPECT_TRUE(window->conversation().isSessionDisconnected());
    EXPECT_TRUE(window->conversation().buddyIDList().isEmpty());
    EXPECT_EQ(logged, QStringList());
}

TEST_F(ChatDocumentTest, DropsOfRegularFilesGoToTheMembersAndOthersAreRefused)
{
    world.buddy("b1");
    world.setPreference("showMessage", false);
    ChatDocument *window = windowInRoom("b1");
    ASSERT_TRUE(window);
    window->show();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a file.txt"));
    // Creates an empty regular file; a name with a space checks that the path survives the URL
    // round trip.
    QFile(file).open(QIODevice::WriteOnly);
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // mkfifo returns 0 on success; a FIFO is a path that exists but is not a regular file.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    struct Case {
        const char *name;
        QString path;
        bool accepted;
    } cases[] = {{"a regular file", file, true}, {"a folder", dir.path(), false}, {"a FIFO", fifo, false}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(tc.path)});
        // The drag-enter decides acceptance: only a regular file may be accepted.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        EXPECT_EQ(enter.isAccepted(), tc.accepted);
        // A refused drag is never dropped, so only the regular file can reach upload.
        if (!tc.accepted)
            continue;
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
    }
    // Exactly one upload, to room R1 for b1, carrying the file's path.
    EXPECT_EQ(uploads, QStringList{QStringLiteral("R1 ") + id("b1") + QStringLiteral(" ") + file});
}

TEST_F(ChatDocumentTest, ClosingSavesTheLogForTheUploadAndTellsTheMessageBoxOverTheBus)
{
    // The bus test needs a dbus-daemon, so it is skipped where none can be started.
    if (!parley::test::PrivateBus::available())
        GTEST_SKIP() << "no dbus-daemon";
    parley::test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Separate connections for sending and listening, so the note really crosses the bus.
    DistributedNotificationCenter poster(bus.connect(QStringLiteral("chat-poster")));
    DistributedNotificationCenter spy(bus.connect(QStringLiteral("chat-spy")));
    QList<QVariantMap> records;
    spy.addObserver(QLatin1String(notifications::kSaveChatDocument),
                    [&](const DistributedNotification &note) { records << note.userInfo; });
    manager.setPlugInCenter(&poster);

    world.buddy("b1");
    world.setPreference("showMessage", false);
    // Set before the window opens, which is when the window reads the option.
    PLMyInfoManager::sharedManager().setProfileValue(QStringLiteral("0"), QStringLiteral("chat_save_opt"));
    ChatDocument *window = windowInRoom("b1");
    ASSERT_TRUE(window);
    window->show();
    QTest::keyClicks(window->input(), QStringLiteral("-----------------------------93e41c6e209110 typed"));
    window->sendInput();
    QStringList uploaded;
    QObject observing;
    // Uploads are observed on the local center; nothing is recorded until the save queue ticks.
    center.addObserver(&observing, QLatin1String(notifications::kSaveChatMessage), nullptr,
                       [&](const Notification &note) { uploaded << note.userInfo.value(QStringLiteral("content")).toString(); });
    window->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager.documents().isEmpty());
    // Closing queues one save and sends nothing yet, since the fixture stopped the timer.
    EXPECT_EQ(manager.pendingSaves(), 1) << "the upload body waits for its tick";
    EXPECT_TRUE(uploaded.isEmpty());
    // Calling the tick by hand empties the queue and posts the upload body once.
    manager.saveChatMessages(); // the tick
    EXPECT_EQ(manager.pendingSaves(), 0);
    ASSERT_EQ(uploaded.size(), 1);
    EXPECT_TRUE(uploaded.first().contains(QLatin1String("first line")));
    // Bus delivery is asynchronous, so the test waits for the spy to receive the record.
    ASSERT_TRUE(waitUntil([&] { return !records.isEmpty(); }));
    const QVariantMap record = records.first();
    EXPECT_EQ(record.value(QStringLiteral("chatUserID")).toStringList(), QStringList{id("b1")});
    EXPECT_EQ(record.value(QStringLiteral("chatUser")).toStringList(), QStringList{QStringLiteral("Name b1")});
    EXPECT_TRUE(record.value(QStringLiteral("bodyData")).toString().contains(QLatin1String("first line")));
    EXPECT_GE(record.value(QStringLiteral("size")).toInt(), 1);
    // The closed window left its room.
    EXPECT_FALSE(rooms.isValidSessionKey(QStringLiteral("R1")));
}

TEST_F(ChatDocumentTest, SaveChatInTheWindowsFileMenuHandsTheLogToTheSaveQueue)
{
    world.buddy("b1");
    world.buddy("b2");
    world.setPreference("showMessage", false);
    ChatDocument *window = windowInRoom("b1");
    ASSERT_TRUE(window);
    window->show();
    QAction *save = window->saveChatMenuAction();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->text(), KCLocalizedString(QStringLiteral("SaveChat")));
    // Ctrl+S is bound to the item, which is checked by pressing the keys below.
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_FALSE(window->toolbar()->actions().contains(save)) << "the toolbar holds invite and send file only";
    QMenu *fileMenu = nullptr;
    for (QAction *item : window->menuBar()->actions())
        if (item->menu() && item->menu()->actions().contains(save))
            fileMenu = item->menu();
    ASSERT_TRUE(fileMenu);
    EXPECT_EQ(fileMenu->title(), KCLocalizedString(QStringLiteral("MenuFile")));

    // The window must be active for the shortcut to reach it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    alerts.shown.clear();
    // Pressing the keys queues one save and shows one alert, parented to this window.
    QTest::keyClick(window->input(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(manager.pendingSaves(), 1) << "Ctrl+S saved the chat";
    // ... and the window says so, over itself, as the main window's item does.
    ASSERT_EQ(alerts.keys(), QStringList{QStringLiteral("ChatTextSaveAlert")});
    EXPECT_EQ(alerts.shown.front().parent, window);
    EXPECT_EQ(alerts.shown.front().title, KCLocalizedString(QStringLiteral("SaveDialog")));
    // saveChatAction() returns true when it queued a save, which brings the count to two.
    EXPECT_TRUE(window->saveChatAction());
    EXPECT_EQ(manager.pendingSaves(), 2);

    // A window that showed no line has nothing to save and says nothing.
    ChatDocument *empty = manager.openChatRoom({id("b2")});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->saveChatAction());
    alerts.shown.clear();
    // Triggering the menu item on that window shows nothing and queues nothing.
    empty->saveChatMenuAction()->trigger();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(manager.pendingSaves(), 2);
}

TEST_F(ChatDocumentTest, TheMainWindowsSaveChatActsOnTheChatWindowActiveLast)
{
    world.buddy("b1");
    world.setPreference("showMessage", false);
    // The main window's save reaches chat windows through this manager, so it must be set before
    // any window activates.
    shellWindows.setChatManager(&manager);
    ChatDocument *window = windowInRoom("b1");
    ASSERT_TRUE(window);
    window->show();
    EXPECT_EQ(manager.lastActiveChatDocument(), nullptr) << "never active yet";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The main window comes forward to open its menu.
    QWidget mainWindow;
    mainWindow.show();
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    EXPECT_EQ(shellWindows.chatManager().lastActiveChatDocument(), window);
    window->close();
    QCoreApplication::processEvents();
    // Closing the window clears the record, so the main window's save has no window to act on.
    EXPECT_EQ(shellWindows.chatManager().lastActiveChatDocument(), nullptr);
    // Unhooked before `manager` and `shellWindows` are destroyed at the end of the test.
    shellWindows.setChatManager(nullptr);
}

TEST_F(ChatDocumentTest, TheInviteButtonOpensTheBuddyListsInvitePanelOfOnlineBuddies)
{
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    buddies.createGroupForID(QStringLiteral("1"))->setGroupName(QStringLiteral("Friends"));
    // b1 and b2 are online (status 1) and b3 is offline (status 0); all three go into group "1".
    for (const auto &[cmn, status] : {std::pair{"b1", 1}, std::pair{"b2", 1}, std::pair{"b3", 0}}) {
        world.buddy(cmn, status);
        buddies.addBuddy(QLatin1String(cmn), QStringLiteral("1"));
    }
    world.setPreference("showMessage", false);
    ChatDocument *window = windowInRoom("b1");
    ASSERT_TRUE(window);
    window->show();
    window->inviteAction()->trigger();
    auto *panel = window->findChild<BuddyInviteController *>();
    ASSERT_TRUE(panel) << "the panel with groups and search";
    EXPECT_TRUE(panel->isVisible());
    QStringList offered;
    // Column 0 of each row of the search table, which is what the panel offers.
    for (int row = 0; row < panel->searchTableView()->model()->rowCount(); ++row)
        offered << panel->searchTableView()->model()->index(row, 0).data().toString();
    // Online buddies who are not in the chat yet: b1 is in it, b3 offline.
    EXPECT_EQ(offered.size(), 1) << offered.join(',').toStdString();
    EXPECT_FALSE(offered.join(',').contains(QLatin1String("b3")));
    EXPECT_FALSE(offered.join(',').contains(QLatin1String("b1")));
    // Nor can a member be dropped onto the picked side.
    EXPECT_FALSE(panel->lists().admits(buddies.buddyForID(id("b1"))));
    // Selects b2's row wherever it sorts, then moves it to the picked side before OK.
    for (int row = 0; row < offered.size(); ++row)
        if (offered[row].contains(QLatin1String("b2")))
            panel->searchTableView()->selectRow(row);
    panel->insertBuddy();
    panel->okButton()->click();
    // OK sends one invite for room R1 with b2 alone.
    EXPECT_EQ(invited, QStringList{QStringLiteral("R1 ") + id("b2")});
}

TEST_F(ChatDocumentTest, ANewChatAskedForByAnotherProcessOpensTheInvitePanel)
{
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    buddies.createGroupForID(QStringLiteral("1"))->setGroupName(QStringLiteral("Friends"));
    world.buddy("b1");
    buddies.addBuddy(QStringLiteral("b1"), QStringLiteral("1"));
    // An empty argument asks for a new chat with nobody chosen yet, which opens the invite panel
    // instead of a window.
    manager.conversationWindowRequested(QString());
    BuddyInviteController *panel = nullptr;
    // The panel is a top-level window here, not a child of a chat window, so it is found among the
    // top-level widgets.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<BuddyInviteController *>(top); found && found->isVisible())
            panel = found;
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->searchTableView()->model()->rowCount(), 1);
    panel->searchTableView()->selectRow(0);
    panel->insertBuddy();
    panel->okButton()->click();
    // Confirming the panel asks for one new room with the chosen buddy and opens one window for
    // it.
    EXPECT_EQ(asked, QStringList{id("b1")}) << "a room with the chosen buddy";
    EXPECT_EQ(manager.documents().size(), 1);
}

} // namespace
} // namespace chat::test
