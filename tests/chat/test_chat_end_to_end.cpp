// End to end: the local service in this process, alice signed in through the
// account session with the real chat-window manager and chat windows
// (offscreen), and her buddies bob and carol played by parley-headless.

#include "ChatTestSupport.h"

#include "FacadeFixture.h"
#include "HeadlessPeer.h"

#include "Chat/ChatDocument.h"
#include "Chat/ChatManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Conversation/KCWebView.h"
#include "NotificationNames.h"
#include "Sessions/PLManagerRegistry.h"
#include "FileTransfer/PLCookieManager.h"
#include "HTTPInterface/PLHTTPManager.h"
#include "Sessions/PLAccountWebQueries.h"
#include "Utils/PLEndpoints.h"
#include "WebServer.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "FileTransfer/PLP2PSessionManager.h"
#include "ScriptedAlerts.h"
#include "ChatManagement/PLChatSessionInfo.h"
#include "Sessions/PLSSSession.h"
#include "SwitchboardServer.h"
#include "TestSupport.h"
#include "Transfer/PLFileTransferPort.h"
#include "Transfer/TransferController.h"
#include "Shell/PlugIns/PlugInSide.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Web/UrlOpener.h"
#include "TranscriptLinks.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Utils/KCUtilities.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

using namespace parley;
using facade::test::HeadlessPeer;
using parley::test::waitUntil;
namespace nn = parley::notifications;

using facade::test::kAlice;
using facade::test::kBob;
using facade::test::with;
// The second buddy, used only by the group chat test, where she signs in through her own headless
// peer and must show online in alice's list before she is invited.
const QString kCarol = QStringLiteral("carol@parley.test");

// The browser: what it was asked to open.
class RecordingOpener final : public shell::UrlOpener
{
public:
    // Records each URL in call order and reports success without opening anything, so a test can
    // compare the whole sequence of opened URLs with the one it expects.
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    // Order matters: the link test compares this list as a whole, so a missing, extra or reordered
    // open fails it.
    QList<QUrl> opened;
};

// The typing notices (their flags) a buddy received after the line that ends
// with `text`.
QStringList typingFlagsAfter(HeadlessPeer &peer, const QString &text)
{
    // Walks the peer's lines in arrival order. `after` turns on at the first received message
    // whose text ends with `text` and never turns off again, and from then on each typing notice
    // adds its flag. For example, the lines [typing 1, message "…first", typing 1] give ["1"]. A
    // notice of "0" let out by the send would instead give ["0", "1"].
    QStringList flags;
    bool after = false;
    for (const QJsonObject &line : peer.lines()) {
        const QString name = line.value(QStringLiteral("name")).toString();
        const QJsonObject info = line.value(QStringLiteral("userInfo")).toObject();
        // The else keeps the matching message line, or any later one, from being read as a typing
        // notice.
        if (name == QLatin1String(nn::kChatSessionMessageReceived)
            && info.value(QStringLiteral("message")).toString().endsWith(text))
            after = true;
        else if (after && name == QLatin1String(nn::kChatSessionTypingInfoReceived))
            flags << info.value(QStringLiteral("flag")).toString();
    }
    // This is empty when no message matched or when no notice came after one.
    return flags;
}

// Each test runs alice's session with a chat-window manager built by start(), so every test calls
// startAndSignIn() and then start() before it touches mManager.
class ChatEndToEnd : public facade::test::FacadeTest
{
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        // Puts the shared chat session manager into the registry, so that code finding it through
        // the registry reaches the same singleton the tests use. TearDown takes it out again.
        PLManagerRegistry::setChatSessionManager(&PLChatSessionManager::sharedManager());
    }
    void TearDown() override
    {
        // Undoes each link installTransfers made, but only when a test made them. The cast on
        // nullptr picks the PLParleySession pointer overload of setSession.
        if (mTransfersInstalled) {
            PLFileTransferManager &files = PLFileTransferManager::sharedManager();
            files.setSession(static_cast<PLParleySession *>(nullptr));
            PLChatSessionManager::sharedManager().setFileTransferManager(nullptr);
            PLManagerRegistry::setFileTransferManager(nullptr);
            PLManagerRegistry::setP2PSessionManager(nullptr);
            PLManagerRegistry::setCookieManager(nullptr);
        }
        // The windows are deleted through a copy of the document list, so the loop does not depend
        // on what the deletions do to the manager's own list. The core interface is then detached
        // from the shared manager before the ChatManager that owns it is destroyed, so the shared
        // manager keeps no pointer into a freed object.
        if (mManager) {
            const QList<ChatDocument *> windows = mManager->documents();
            for (ChatDocument *window : windows)
                delete window;
            PLChatSessionManager::sharedManager().setChatWindows(nullptr);
            mManager.reset();
        }
        // Resets the shared chat state and the remembered save option, so that a room, window or
        // save choice from one test does not reach the next one. The base teardown runs last.
        PLChatSessionManager::resetShared();
        PLManagerRegistry::setChatSessionManager(nullptr);
        chat::test::forgetSaveOption();
        FacadeTest::TearDown();
    }
    // Alice signed in with her windows' manager, `peer` signed in and online
    // in her list.
    bool start(HeadlessPeer &peer, const QString &peerID)
    {
        // The lambdas capture `this` and read mSession only when they are called, so they stay
        // valid only while the fixture lives. Upload always goes to the shared file transfer
        // manager, even when installTransfers has not run.
        ChatManager::Account account;
        account.createRoom = [this](const QStringList &ids, QString *uuid) {
            return mSession->createNewChattingRoomWithBuddies(ids, uuid);
        };
        account.invite = [this](const QStringList &ids, const QString &key) { return mSession->inviteBuddies(ids, key); };
        account.upload = [](const QStringList &paths, const QString &user, const QString &key) {
            return PLFileTransferManager::sharedManager().uploadFiles(paths, user, key);
        };
        // Calling start() a second time would replace the manager, which is why the group test
        // waits for carol by hand.
        mManager = std::make_unique<ChatManager>(mShellWindows, PLChatSessionManager::sharedManager(),
                                                 NotificationCenter::defaultCenter(), account);
        // This is connected before waiting for the peer, so a chat that arrives once the peer is
        // online already finds alice's windows.
        PLChatSessionManager::sharedManager().setChatWindows(&mManager->coreInterface());
        // Returns false if the peer's login notice never comes, or if within 15 seconds the buddy
        // is still missing from alice's list or still has status 0, which this check counts as not
        // online.
        if (!peer.waitFor(nn::kLoginCompleted))
            return false;
        return waitUntil(
            [&] {
                const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(peerID);
                return buddy && buddy->status() != 0;
            },
            15000);
    }
    // A chat window with bob, once bob is in its room (null otherwise).
    ChatDocument *openRoomWithBob()
    {
        // openChatRoom returns its window at once, while bob joins the room asynchronously. The
        // wait requires the room's buddy list to be exactly [bob], and a null result on either
        // failure lets callers stop at their ASSERT_TRUE.
        ChatDocument *window = mManager->openChatRoom({kBob});
        if (!window
            || !waitUntil([&] { return window->conversation().buddyIDList() == QStringList{kBob}; }, 10000))
            return nullptr;
        return window;
    }
    // The transfer managers of this process, as the messenger installs them.
    void installTransfers(const QString &downloadFolder)
    {
        // Links the shared file transfer manager and the chat session manager in both directions,
        // and registers the cookie, P2P and file transfer managers. It then gives the file manager
        // alice's session and the download folder. The flag makes TearDown undo all of it.
        PLFileTransferManager &files = PLFileTransferManager::sharedManager();
        files.setChatSessionManager(&PLChatSessionManager::sharedManager());
        PLChatSessionManager::sharedManager().setFileTransferManager(&files);
        PLManagerRegistry::setCookieManager(&PLCookieManager::sharedManager());
        PLManagerRegistry::setP2PSessionManager(&PLP2PSessionManager::sharedManager());
        PLManagerRegistry::setFileTransferManager(&files);
        files.setSession(mSession.get());
        files.setDownloadPath(downloadFolder);
        mTransfersInstalled = true;
    }
    static void type(ChatDocument *window, const QString &text)
    {
        // Keys go in the way a user types them. The line is sent only on Return, after which the
        // input is cleared.
        QTest::keyClicks(window->input(), text);
        QTest::keyClick(window->input(), Qt::Key_Return);
    }
    static bool shows(ChatDocument *window, const QString &text)
    {
        // Matches against plain text, so any markup in a peer's line must show up literally for it
        // to count as shown. Gives up after 10 seconds.
        return waitUntil([&] { return window->transcript()->toPlainText().contains(text); }, 10000);
    }

    // The registry the chat windows call (nothing installed: its stand-ins answer).
    shell::ShellWindows mShellWindows;
    // Stays null until start(), which is what TearDown checks before it cleans up the windows.
    std::unique_ptr<ChatManager> mManager;
    bool mTransfersInstalled = false;
};

TEST_F(ChatEndToEnd, AChatBothWaysBetweenAWindowAndAHeadlessBuddy)
{
    ASSERT_TRUE(startAndSignIn());
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(start(bob, kBob));

    // Opening the room invites bob, so his invitation notice and his place in the window's buddy
    // list both come asynchronously.
    ChatDocument *window = mManager->openChatRoom({kBob});
    ASSERT_TRUE(window);
    ASSERT_TRUE(bob.waitFor(nn::kInvitedToChat));
    ASSERT_TRUE(waitUntil([&] { return window->conversation().buddyIDList() == QStringList{kBob}; }, 10000));
    const QString key = window->sessionKey();
    // The window must be reachable through the key the room actually has, not only through its
    // buddy.
    EXPECT_EQ(mManager->chatDocumentForSessionKey(key), window) << "the real room key";

    type(window, QStringLiteral("hello bob"));
    // The filter on sessionKey ignores messages from any other room.
    const auto received = bob.waitFor(nn::kChatSessionMessageReceived, with("sessionKey", key));
    ASSERT_TRUE(received);
    // Only the tail after the tab is checked; the part before it is not tested here.
    EXPECT_TRUE(received->value(QStringLiteral("message")).toString().endsWith(QLatin1String("\thello bob")));
    EXPECT_EQ(received->value(QStringLiteral("velaID")), kAlice);

    // The escaped quotes keep the whole line, markup included, as one argument of bob's command.
    bob.command(QStringLiteral("say %1 \"hi <b>alice</b>\"").arg(key));
    EXPECT_TRUE(shows(window, QStringLiteral("hi <b>alice</b>"))) << "peer text stays text";

    bob.command(QStringLiteral("leave %1").arg(key));
    // After bob leaves, the buddy list empties, but lastBuddyID keeps bob, the buddy the window
    // waits for again.
    ASSERT_TRUE(waitUntil([&] { return window->conversation().buddyIDList().isEmpty(); }, 10000));
    EXPECT_EQ(window->conversation().lastBuddyID(), kBob) << "the window waits for bob again";
}

TEST_F(ChatEndToEnd, EveryKindOfTranscriptLinkOpensInTheBrowser)
{
    ASSERT_TRUE(startAndSignIn());
    RecordingOpener browser;
    // The shell's bridge page (it also makes the server's report links).
    shell::PlugInSide plugInSide(mShellWindows, &browser);
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(start(bob, kBob));
    // Set after start() because mManager does not exist before it.
    mManager->setUrlOpener(&browser);
    ChatDocument *window = openRoomWithBob();
    ASSERT_TRUE(window);
    const QString key = window->sessionKey();

    // One line holds a URL with a query and an ampersand followed by an emoticon, a mail address,
    // a bare www host followed by Korean text with no space between them, and a markup link with
    // the bridge scheme.
    bob.command(QStringLiteral("say %1 \"see http://example.org/page?x=1&y=2 :) or kim@parley.dev, "
                               "www.parley.dev/docs에서 <link href=\\\"bridge://G125?http://mail.parley.test/\\\">"
                               "your mail</link>\"")
                    .arg(key));
    // The markup link comes last in the line, so seeing its text means the whole line has been
    // rendered.
    ASSERT_TRUE(shows(window, QStringLiteral("your mail")));
    // The notice is pushed straight from the switchboard server, and the window answers it with a
    // localized "Reporting" link.
    mService->switchboardServer()->pushNotice(key, QStringLiteral("BANKWARN"), QStringLiteral("careful"));
    ASSERT_TRUE(shows(window, KCLocalizedString(QStringLiteral("Reporting"))));
    QString reportLink;
    // Walks every fragment of every block for an anchor whose href carries that code. The last one
    // found wins, and an empty result means the notice produced no such link.
    for (QTextBlock block = window->transcript()->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref().contains(QLatin1String("code=A054")))
                reportLink = it.fragment().charFormat().anchorHref();
    ASSERT_FALSE(reportLink.isEmpty());

    // Taken here because the expected bridge URL includes it.
    const QString ticket = PLMyInfoManager::sharedManager().ticket();
    const std::pair<QString, QString> links[] = {
        {QStringLiteral("http://example.org/page?x=1&y=2"), QStringLiteral("http://example.org/page?x=1&y=2")},
        {QStringLiteral("mailto:kim@parley.dev"), QStringLiteral("mailto:kim@parley.dev")},
        {QStringLiteral("www.parley.dev/docs"), QStringLiteral("http://www.parley.dev/docs")},
        {QStringLiteral("bridge://G125?http://mail.parley.test/"),
         mShellWindows.bridgePage().bridgePageUrl() + QStringLiteral("?t=") + ticket
             + QStringLiteral("&code=G125&r_url=http://mail.parley.test/")},
        {reportLink, reportLink},
    };
    QList<QUrl> expected;
    // SCOPED_TRACE names the href in any failure. Building `expected` in click order means the
    // final comparison also checks that each click opened exactly one URL.
    for (const auto &[href, opened] : links) {
        SCOPED_TRACE(href.toStdString());
        EXPECT_TRUE(parley::test::clickLink(*window->transcript(), href));
        expected << QUrl(opened, QUrl::StrictMode);
    }
    EXPECT_EQ(browser.opened, expected);
    // `browser` is destroyed at the end of the test, but the manager lives on until TearDown, so
    // the opener is cleared to leave the manager no pointer to it.
    mManager->setUrlOpener(nullptr);
}

TEST_F(ChatEndToEnd, ASentLineSendsNoTypingNoticeForTheClearedInput)
{
    ASSERT_TRUE(startAndSignIn());
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(start(bob, kBob));
    ChatDocument *window = openRoomWithBob();
    ASSERT_TRUE(window);
    const QString key = window->sessionKey();

    QTest::keyClicks(window->input(), QStringLiteral("first"));
    // Typing into an empty input sends bob a notice with flag "1".
    ASSERT_TRUE(bob.waitFor(nn::kChatSessionTypingInfoReceived, with("flag", QStringLiteral("1"))));
    QTest::keyClick(window->input(), Qt::Key_Return);
    ASSERT_TRUE(bob.waitFor(nn::kChatSessionMessageReceived, with("sessionKey", key)));
    // Return both sends the line and clears the input.
    EXPECT_TRUE(window->input()->document()->isEmpty());
    // The next keystroke's notice comes after anything the send let out.
    QTest::keyClicks(window->input(), QStringLiteral("s"));
    // First waits for at least one notice after the sent line. The exact list then rules out any
    // "0" or extra notice caused by the cleared input.
    ASSERT_TRUE(waitUntil([&] { return !typingFlagsAfter(bob, QStringLiteral("first")).isEmpty(); }, 10000));
    EXPECT_EQ(typingFlagsAfter(bob, QStringLiteral("first")), QStringList{QStringLiteral("1")});
}

TEST_F(ChatEndToEnd, AfterTheServerClosedTheRoomTheNextLineReopensItWithTheBuddy)
{
    ASSERT_TRUE(startAndSignIn());
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(start(bob, kBob));
    ChatDocument *window = openRoomWithBob();
    ASSERT_TRUE(window);
    const QString first = window->sessionKey();

    // The switchboard server closes the room on its own, so the client learns of it only from the
    // server.
    mService->switchboardServer()->closeRoom(first);
    ASSERT_TRUE(waitUntil([&] { return window->conversation().isSessionDisconnected(); }, 10000));
    EXPECT_FALSE(PLChatSessionManager::sharedManager().isValidSessionKey(first));
    EXPECT_TRUE(window->isVisible()) << "the window stays open";

    type(window, QStringLiteral("are you still there"));
    // The new room's key is not known yet, so the message is matched by its text.
    const auto received = bob.waitFor(nn::kChatSessionMessageReceived, [](const QVariantMap &info) {
        return info.value(QStringLiteral("message")).toString().endsWith(QLatin1String("are you still there"));
    });
    ASSERT_TRUE(received) << "the queued line goes out once bob joined the new room";
    const QString second = received->value(QStringLiteral("sessionKey")).toString();
    // The reopened room has a new key, the same window adopts it, and no second window is created.
    EXPECT_NE(second, first);
    EXPECT_EQ(window->sessionKey(), second);
    EXPECT_EQ(mManager->documents().size(), 1);
}

TEST_F(ChatEndToEnd, AnEncryptedRoomCarriesTheLinesBothWays)
{
    ASSERT_TRUE(startAndSignIn());
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(start(bob, kBob));
    // Set before the room is opened, so the room is created encrypted, and switched off again at
    // the end of the test.
    PLChatSessionManager::sharedManager().setEncryptMode(true);
    ChatDocument *window = openRoomWithBob();
    ASSERT_TRUE(window);
    const QString key = window->sessionKey();
    // Looks up the session object behind the room's key in order to inspect its encryption state.
    PLSSSession *room = PLChatSessionManager::sharedManager().sessionInfo(key)->session();
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->isEncrypted());
    // The key exchange finishes asynchronously, and alice types only once it has.
    EXPECT_TRUE(waitUntil([&] { return !room->encryptKey().isEmpty(); }, 10000)) << "the key was exchanged";
    type(window, QStringLiteral("secret plans"));
    EXPECT_TRUE(bob.waitFor(nn::kChatSessionMessageReceived, [](const QVariantMap &info) {
        return info.value(QStringLiteral("message")).toString().endsWith(QLatin1String("secret plans"));
    }));
    bob.command(QStringLiteral("say %1 \"secret answer\"").arg(key));
    EXPECT_TRUE(shows(window, QStringLiteral("secret answer")));
    PLChatSessionManager::sharedManager().setEncryptMode(false);
}

TEST_F(ChatEndToEnd, TheLogSavedOnCloseIsUploadedToTheMemoServer)
{
    ASSERT_TRUE(startAndSignIn());
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(start(bob, kBob));
    // The shell's part: each log the manager posts is uploaded off the main thread.
    NotificationCenter::defaultCenter().addObserver(
        mManager.get(), QLatin1String(nn::kSaveChatMessage), nullptr, [&](const Notification &note) {
            PLHTTPManager::setSaveChatURL(PLAccountWebQueries::saveChatURL(PLEndpoints::current().webMemo));
            const QString body = note.userInfo.value(QStringLiteral("content")).toString();
            std::thread([body] { PLHTTPManager::sharedManager().saveChatPOST(body); }).detach();
        });
    // Set before the window opens, so it applies to this window's log.
    mManager->setSaveInterval(50);
    // Asked whether to save (no settings of a signed-in user: ask), the user says OK.
    parley::test::ScriptedAlerts alerts;
    alerts.answer(0);

    ChatDocument *window = openRoomWithBob();
    ASSERT_TRUE(window);
    bob.command(QStringLiteral("say %1 \"see you tomorrow\"").arg(window->sessionKey()));
    ASSERT_TRUE(shows(window, QStringLiteral("see you tomorrow")));
    // Closing the window asks the scripted question, and exactly one alert, the save prompt, may
    // appear.
    window->close();
    EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("SaveChatMsg")});
    // Waits for the memo server to record a posted log, then checks the multipart body. It must
    // hold a content field containing the line, a subject field equal to bob's line, and a final
    // boundary ending in two dashes.
    ASSERT_TRUE(waitUntil([&] { return !mService->web()->savedChatLogs().isEmpty(); }, 15000));
    const QByteArray body = mService->web()->savedChatLogs().first();
    EXPECT_TRUE(body.contains("name=\"content\"\r\n\r\n")) << body.constData();
    EXPECT_TRUE(body.contains("see you tomorrow"));
    EXPECT_TRUE(body.contains("name=\"subject\"\r\n\r\nsee you tomorrow\r\n"));
    EXPECT_TRUE(body.endsWith("-----------------------------93e41c6e209110--"));
}

TEST_F(ChatEndToEnd, AHeadlessBuddysFirstMessageOpensAWindowThatAnswers)
{
    ASSERT_TRUE(startAndSignIn());
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(start(bob, kBob));

    // Bob opens the room, which gives its key, and alice joins it before he speaks, so his line
    // goes into a room she is already in.
    bob.command(QStringLiteral("chat %1").arg(kAlice));
    const auto created = bob.waitFor(nn::kChatSessionCreated);
    ASSERT_TRUE(created);
    const QString key = created->value(QStringLiteral("sessionKey")).toString();
    ASSERT_TRUE(bob.waitFor(nn::kChatSessionUserJoin, with("velaID", kAlice)));
    bob.command(QStringLiteral("say %1 \"knock knock\"").arg(key));
    ASSERT_TRUE(waitUntil([&] { return mManager->documents().size() == 1; }, 10000));
    ChatDocument *window = mManager->documents().first();
    EXPECT_TRUE(shows(window, QStringLiteral("knock knock")));
    EXPECT_EQ(window->sessionKey(), key);
    // A window created for an incoming line stays hidden until something shows it.
    EXPECT_FALSE(window->isVisible()) << "a message alone shows no window";
    // Asking for a room with bob returns this existing window instead of opening a new one.
    EXPECT_EQ(mManager->openChatRoom({kBob}), window) << "the chat with bob is this window";

    type(window, QStringLiteral("who is there"));
    ASSERT_TRUE(bob.waitFor(nn::kChatSessionMessageReceived, [](const QVariantMap &info) {
        return info.value(QStringLiteral("message")).toString().endsWith(QLatin1String("who is there"));
    }));
}

TEST_F(ChatEndToEnd, AnInvitationMakesAGroupChat)
{
    ASSERT_TRUE(startAndSignIn());
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    HeadlessPeer carol(mService->dispatchPort(), kCarol, QStringLiteral("carol-pw"));
    ASSERT_TRUE(start(bob, kBob));
    // start() is not called for carol, because it would build a second manager. Her login and
    // online status are waited for here instead.
    ASSERT_TRUE(carol.waitFor(nn::kLoginCompleted));
    ASSERT_TRUE(waitUntil(
        [] {
            const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(kCarol);
            return buddy && buddy->status() != 0;
        },
        15000));

    ChatDocument *window = openRoomWithBob();
    ASSERT_TRUE(window);
    // Bob, who is already in the room, is invited again together with carol. The size of 2 below
    // shows he is not counted twice and that the same room, with the same key, grows.
    window->conversation().buddyInvitePanelDidEnd({kCarol, kBob});
    const QString key = window->sessionKey();
    ASSERT_TRUE(carol.waitFor(nn::kInvitedToChat, with("key", key)));
    ASSERT_TRUE(waitUntil([&] { return window->conversation().buddyIDList().size() == 2; }, 10000));
    EXPECT_TRUE(window->conversation().buddyIDList().contains(kCarol));

    carol.command(QStringLiteral("say %1 \"hello both\"").arg(key));
    EXPECT_TRUE(shows(window, QStringLiteral("hello both")));
    // One line typed in the window has to reach both buddies.
    type(window, QStringLiteral("welcome carol"));
    EXPECT_TRUE(bob.waitFor(nn::kChatSessionMessageReceived, [](const QVariantMap &info) {
        return info.value(QStringLiteral("message")).toString().endsWith(QLatin1String("welcome carol"));
    }));
    EXPECT_TRUE(carol.waitFor(nn::kChatSessionMessageReceived, [](const QVariantMap &info) {
        return info.value(QStringLiteral("message")).toString().endsWith(QLatin1String("welcome carol"));
    }));
}

// True only if the file opened for writing and every byte was written. Opening WriteOnly truncates
// any existing file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable or missing file reads as empty. The tests compare with non-empty contents, so a
// missing file fails them.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ChatEndToEnd, FilesBothWaysWithRowsAndChatLinesAndAHostileNameRefused)
{
    ASSERT_TRUE(startAndSignIn());
    QTemporaryDir aliceRoot, bobFolder;
    // Alice's downloads go into a subfolder, so a name that climbs one level up would land in
    // aliceRoot, which the hostile-name check looks at.
    const QString aliceFolder = aliceRoot.filePath(QStringLiteral("downloads"));
    ASSERT_TRUE(QDir().mkpath(aliceFolder));
    installTransfers(aliceFolder);
    // Created before the transfers start, so any alert they raise is captured.
    parley::test::ScriptedAlerts alerts;
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"),
                     {QStringLiteral("--download-folder"), bobFolder.path()});
    ASSERT_TRUE(start(bob, kBob));
    // The controller keeps the send and receive rows that the test inspects and accepts through.
    PLFileTransferPort port(PLFileTransferManager::sharedManager());
    TransferController transfers(mShellWindows, port, mManager.get(), NotificationCenter::defaultCenter());

    ChatDocument *window = openRoomWithBob();
    ASSERT_TRUE(window);
    const QString key = window->sessionKey();

    // Alice to bob, from the window's file panel.
    const QString outgoing = aliceRoot.filePath(QStringLiteral("to bob.txt"));
    ASSERT_TRUE(writeFile(outgoing, "for bob\n"));
    // Bob's offer notice lists a cookie for each file, and the first one names this file in his
    // accept command and in the end notice.
    window->sendFiles({outgoing});
    const auto offered = bob.waitFor(nn::kFileDownloadRequestReceived);
    ASSERT_TRUE(offered);
    const QString sent = offered->value(QStringLiteral("fileCookies")).toList().value(0).toString();
    ASSERT_EQ(transfers.sendRows().size(), 1);
    bob.command(QStringLiteral("file-accept \"%1\"").arg(sent));
    ASSERT_TRUE(bob.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", sent), 30000));
    EXPECT_EQ(readFile(QDir(bobFolder.path()).filePath(QStringLiteral("to bob.txt"))), QByteArray("for bob\n"));
    // Once bob has the file, the send row's button type leaves 0.
    EXPECT_TRUE(waitUntil([&] { return transfers.sendRows().value(0).view->buttonType() != 0; }, 10000));
    EXPECT_TRUE(shows(window, QStringLiteral("to bob.txt"))) << window->transcript()->toPlainText().toStdString();

    // Bob to alice, accepted in the transfer window's row.
    const QString incoming = QDir(bobFolder.path()).filePath(QStringLiteral("from bob.txt"));
    ASSERT_TRUE(writeFile(incoming, "for alice\n"));
    // The offer goes into alice's room, so she gets both a receive row and a line in the
    // transcript.
    bob.command(QStringLiteral("file-offer %1 %2 \"%3\"").arg(key, kAlice, incoming));
    ASSERT_TRUE(waitUntil([&] { return transfers.receiveRows().size() == 1; }, 10000));
    const TransferController::Row row = transfers.receiveRows().first();
    EXPECT_TRUE(shows(window, QStringLiteral("from bob.txt")));
    transfers.transferViewAccept(row.view, row.fileCookie);
    ASSERT_TRUE(waitUntil([&] { return readFile(QDir(aliceFolder).filePath(QStringLiteral("from bob.txt"))) == "for alice\n"; },
                          30000));

    // A peer of the test's own offers, in the room, a name that reads as
    // "../" once its escapes are read: refused with an alert.
    PLSSSession *room = PLChatSessionManager::sharedManager().sessionInfo(key)->session();
    ASSERT_TRUE(room);
    alerts.answer(0);
    room->dataReceived("WHSP 0 " + kBob.toUtf8() + "|x|y FILE REQUEST%091%09%252E%252e%252fescape.txt|6|hostile1\r\n");
    // On failure, this prints the alert keys, the number of receive rows and the transcript.
    ASSERT_TRUE(waitUntil([&] { return alerts.keys().contains(QStringLiteral("InvalidFileErrorTitle")); }, 10000))
        << alerts.keys().join(',').toStdString() << " rows " << transfers.receiveRows().size() << "\n"
        << window->transcript()->toPlainText().toStdString();
    // Nothing may be written above the download folder, and the folder must still hold only bob's
    // earlier file.
    EXPECT_FALSE(QFile::exists(aliceRoot.filePath(QStringLiteral("escape.txt"))));
    EXPECT_EQ(QDir(aliceFolder).entryList(QDir::Files), QStringList{QStringLiteral("from bob.txt")});
}

TEST_F(ChatEndToEnd, OfferedNamesWithPercentSignsArriveAsNamed)
{
    ASSERT_TRUE(startAndSignIn());
    QTemporaryDir aliceRoot, bobFolder;
    const QString aliceFolder = aliceRoot.filePath(QStringLiteral("downloads"));
    ASSERT_TRUE(QDir().mkpath(aliceFolder));
    installTransfers(aliceFolder);
    parley::test::ScriptedAlerts alerts;
    // Answers the one refusal alert expected below.
    alerts.answer(0);
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"),
                     {QStringLiteral("--download-folder"), bobFolder.path()});
    ASSERT_TRUE(start(bob, kBob));
    PLFileTransferPort port(PLFileTransferManager::sharedManager());
    TransferController transfers(mShellWindows, port, mManager.get(), NotificationCenter::defaultCenter());
    ChatDocument *window = openRoomWithBob();
    ASSERT_TRUE(window);
    const QString key = window->sessionKey();

    // Real files of bob's, offered under their own names; the last reads as
    // "../" once its percent escapes are read and so is still refused.
    const QStringList names = {QStringLiteral("50% off %1 %2.txt"), QStringLiteral("100%25 sure.txt"),
                               QStringLiteral("%2E%2e%2fescape.txt")};
    QStringList quoted;
    for (const QString &name : names) {
        const QString path = QDir(bobFolder.path()).filePath(name);
        ASSERT_TRUE(writeFile(path, "six b\n"));
        // Each path is quoted because the names contain spaces.
        quoted.append(QLatin1Char('"') + path + QLatin1Char('"'));
    }
    bob.command(QStringLiteral("file-offer %1 %2 ").arg(key, kAlice) + quoted.join(QLatin1Char(' ')));
    // All three names get a receive row, including the refused one, whose row still carries the
    // name exactly as offered.
    ASSERT_TRUE(waitUntil([&] { return transfers.receiveRows().size() == 3; }, 10000));
    QStringList arrived;
    for (const TransferController::Row &row : transfers.receiveRows())
        arrived.append(PLFileTransferManager::sharedManager().fileInfoForCookie(row.fileCookie)
                           .value(QStringLiteral("fileName"))
                           .toString());
    EXPECT_EQ(arrived, names);
    // Only the third name raises an alert, and its message names the file as offered.
    ASSERT_EQ(alerts.keys(), QStringList{QStringLiteral("InvalidFileErrorTitle")});
    EXPECT_TRUE(alerts.shown[0].message.contains(names[2])) << alerts.shown[0].message.toStdString();

    // An accepted one is saved under the very name it was offered with.
    const TransferController::Row first = transfers.receiveRows().first();
    transfers.transferViewAccept(first.view, first.fileCookie);
    // The accepted file is saved under its name as offered, with no escapes read, and it is the
    // only file in the folder.
    ASSERT_TRUE(waitUntil([&] { return readFile(QDir(aliceFolder).filePath(names[0])) == "six b\n"; }, 30000));
    EXPECT_EQ(QDir(aliceFolder).entryList(QDir::Files), QStringList{names[0]});
}

} // namespace
